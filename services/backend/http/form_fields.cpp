/*
 * Splits a form body or query string at each "&", decodes both halves of each pair and keeps them
 * in a map with one value per key. Splitting comes before decoding, so an escaped "&" or "=" (%26,
 * %3D) stays part of a key or value. The first bad pair ends the parse with a reason and no
 * fields.
 */
#include "services/backend/http/form_fields.h"

namespace tessellon {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Returns nothing when a "%" lacks two hex digits after it: "%41+b" gives "A b", while "%4" and
// "%zz" are refused.
std::optional<std::string> Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<FormFields> FormFields::Parse(std::string_view encoded, std::string* error,
                                            std::size_t maxFields) {
    FormFields form;
    std::size_t start = 0;
    while (start < encoded.size()) {
        std::size_t end = encoded.find('&', start);
        if (end == std::string_view::npos) {
            end = encoded.size();
        }
        const std::string_view pair = encoded.substr(start, end - start);
        start = end + 1;
        // Empty pairs, as in "a=1&&b=2", are skipped and do not count as fields.
        if (pair.empty()) {
            continue;
        }
        const std::size_t equals = pair.find('=');
        auto key = Decode(pair.substr(0, equals));
        // A pair without "=" is a key with an empty value. Only the first "=" splits, so "a=b=c"
        // gives "a" the value "b=c".
        auto value =
            Decode(equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1));
        if (!key || !value) {
            *error = "malformed %-escape in the form";
            return std::nullopt;
        }
        if (form._fields.size() >= maxFields) {
            *error = "too many form fields";
            return std::nullopt;
        }
        if (!form._fields.emplace(std::move(*key), std::move(*value)).second) {
            *error = "a form field is repeated";
            return std::nullopt;
        }
    }
    return form;
}

bool FormFields::Insert(std::string key, std::string value) {
    return _fields.emplace(std::move(key), std::move(value)).second;
}

// The pointer goes into the map, so it lasts no longer than this object.
const std::string* FormFields::Find(std::string_view key) const {
    auto found = _fields.find(key);
    return found == _fields.end() ? nullptr : &found->second;
}

}  // namespace tessellon
