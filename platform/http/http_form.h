#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessellon {

// Percent-encodes everything but the unreserved characters (letters, digits, "-", ".", "_",
// "~"), so any text is safe as a form value or a query value; a space becomes "%20".
std::string PercentEncode(std::string_view text);

// Name/value pairs kept in the order they were added; used both for URL-encoded POST bodies and
// for GET queries. The same name may appear more than once.
class HttpForm {
public:
    using Field = std::pair<std::string, std::string>;

    HttpForm() = default;
    HttpForm(std::initializer_list<Field> fields) : _fields(fields) {}

    void AddField(std::string name, std::string value) {
        _fields.emplace_back(std::move(name), std::move(value));
    }
    const std::vector<Field>& fields() const { return _fields; }
    bool empty() const { return _fields.empty(); }

    // "name=value&name=value", names and values percent-encoded, in the order added.
    std::string Encode() const;

private:
    std::vector<Field> _fields;
};

}  // namespace tessellon
