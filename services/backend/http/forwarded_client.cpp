/*
 * Decides which address a request is counted against. The constructor splits the setting into a
 * list, and ClientOf compares the connection's own address with it as plain text, so an entry has
 * to be spelled just as the peer address is.
 */
#include "services/backend/http/forwarded_client.h"

#include <algorithm>

namespace tessellon {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Longer than any IPv6 address in text.
constexpr std::size_t MaxAddressBytes = 64;

}  // namespace

TrustedProxies::TrustedProxies(std::string_view list) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view entry = Trimmed(list.substr(0, comma));
        if (!entry.empty()) {
            _addresses.emplace_back(entry);
        }
        // A last entry has no comma after it and empties the list, which ends the loop.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
}

std::string TrustedProxies::ClientOf(const std::string& peer, std::string_view forwardedFor) const {
    if (forwardedFor.empty() ||
        std::find(_addresses.begin(), _addresses.end(), peer) == _addresses.end()) {
        return peer;
    }
    // From "a, b" this takes "b"; with no comma the whole value is the last entry.
    const std::size_t comma = forwardedFor.rfind(',');
    const std::string_view last =
        Trimmed(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
    if (last.empty() || last.size() > MaxAddressBytes) {
        return peer;
    }
    return std::string(last);
}

}  // namespace tessellon
