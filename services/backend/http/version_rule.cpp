/*
 * Parses a comma-separated list of versions into entries and tests a client's version against
 * them. Both sides go through ParseTriple, so the rule and the client's text obey the same strict
 * three-number format. Spaces around an entry are trimmed in the rule but not in a client's
 * version.
 */
#include "services/backend/http/version_rule.h"

#include <array>
#include <charconv>

namespace tessellon {
namespace {

std::optional<std::array<long, 3>> ParseTriple(std::string_view text) {
    std::array<long, 3> parts{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Requiring a digit here keeps out a minus sign, which from_chars would accept. Text with
        // more than 32 characters left is refused too.
        if (at == end || *at < '0' || *at > '9' || end - at > 32) {
            return std::nullopt;
        }
        const auto [next, ec] = std::from_chars(at, end, parts[i]);
        // Digits were already seen, so what fails here is a number too large for a long.
        if (ec != std::errc()) {
            return std::nullopt;
        }
        at = next;
        if (i < 2) {
            if (at == end || *at != '.') {
                return std::nullopt;
            }
            ++at;
        }
    }
    if (at != end) {
        return std::nullopt;
    }
    return parts;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::optional<VersionRule> VersionRule::Parse(std::string_view rule, std::string* error) {
    VersionRule parsed;
    std::size_t start = 0;
    // The bound is inclusive so that an empty last entry is still parsed and refused: in "0.2.40,"
    // start becomes 7, equal to the size, and the empty rest fails. An empty rule fails the same
    // way.
    while (start <= rule.size()) {
        std::size_t end = rule.find(',', start);
        if (end == std::string_view::npos) {
            end = rule.size();
        }
        const std::string_view entry = Trim(rule.substr(start, end - start));
        const auto triple = ParseTriple(entry);
        if (!triple) {
            *error = "supported versions must be MAJOR.MINOR.PATCH entries separated by commas";
            return std::nullopt;
        }
        parsed._entries.push_back({(*triple)[0], (*triple)[1], (*triple)[2]});
        start = end + 1;
    }
    return parsed;
}

std::optional<bool> VersionRule::Supports(std::string_view version) const {
    const std::size_t dash = version.find('-');
    if (dash != std::string_view::npos) {
        version = version.substr(0, dash);
    }
    const auto triple = ParseTriple(version);
    if (!triple) {
        return std::nullopt;
    }
    // One matching entry is enough. With the rule "0.2.40", 0.2.41 passes, while 0.3.0 fails on
    // its minor number although it is newer.
    for (const Entry& entry : _entries) {
        if ((*triple)[0] == entry.major && (*triple)[1] == entry.minor &&
            (*triple)[2] >= entry.minPatch) {
            return true;
        }
    }
    return false;
}

}  // namespace tessellon
