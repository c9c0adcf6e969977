#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon {

// The fields of an URL-encoded form body or query string. Parse() refuses malformed input
// (a bad %-escape, a repeated key, more than maxFields fields) with a one-line reason.
class FormFields {
public:
    static std::optional<FormFields> Parse(std::string_view encoded, std::string* error,
                                           std::size_t maxFields = 64);

    // Adds a decoded field; false (and nothing added) when the key is already there.
    bool Insert(std::string key, std::string value);

    // The decoded value, or null when the key is absent.
    const std::string* Find(std::string_view key) const;

private:
    std::map<std::string, std::string, std::less<>> _fields;
};

}  // namespace tessellon
