#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessellon {

// The balancers whose word on a request's client the service takes.
class TrustedProxies {
public:
    // From the setting's comma-separated addresses (spaces aside; empty: none).
    explicit TrustedProxies(std::string_view list);

    // The address a request counts against: for a request from a trusted balancer, the last
    // entry of its X-Forwarded-For lines (the one the balancer itself added; earlier ones are
    // the client's to forge); otherwise, or when that entry is empty or too long to be an
    // address, the peer's own.
    std::string ClientOf(const std::string& peer, std::string_view forwardedFor) const;

private:
    std::vector<std::string> _addresses;
};

}  // namespace tessellon
