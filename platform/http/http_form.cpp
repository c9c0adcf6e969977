/*
 * Joins name/value pairs into one URL-encoded string, passing each name and value through
 * PercentEncode so that the only bare "&" and "=" in the result are the separators Encode adds.
 */
#include "platform/http/http_form.h"

namespace tessellon {

std::string PercentEncode(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that a byte above 0x7F gives a table index of 0 to 15: 0xC3 becomes "%C3",
        // where a negative char would shift to a negative index.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(Hex[byte >> 4]);
            out.push_back(Hex[byte & 0xF]);
        }
    }
    return out;
}

std::string HttpForm::Encode() const {
    std::string out;
    for (const auto& [name, value] : _fields) {
        if (!out.empty()) out.push_back('&');
        out += PercentEncode(name);
        out.push_back('=');
        out += PercentEncode(value);
    }
    return out;
}

}  // namespace tessellon
