// Which address a request counts against behind a balancer.

#include <gtest/gtest.h>

#include "services/backend/http/forwarded_client.h"

namespace tessellon {
namespace {

TEST(TrustedProxiesTest, OnlyATrustedBalancersLastEntryNamesTheClient) {
    const TrustedProxies proxies(" 10.0.0.2 ,127.0.0.1,");
    struct Case {
        const char* peer;
        const char* forwardedFor;
        const char* counted;
    };
    const std::string tooLong(65, '1');
    const Case cases[] = {
        {"127.0.0.1", "203.0.113.7", "203.0.113.7"},
        {"10.0.0.2", "203.0.113.7", "203.0.113.7"},
        // A client's own header comes first; the balancer adds its entry last.
        {"127.0.0.1", "198.51.100.1, 203.0.113.7", "203.0.113.7"},
        {"127.0.0.1", "198.51.100.1,203.0.113.7 ", "203.0.113.7"},
        {"127.0.0.1", "2001:db8::1", "2001:db8::1"},
        {"127.0.0.1", "", "127.0.0.1"},
        {"127.0.0.1", "203.0.113.7, ", "127.0.0.1"},
        {"127.0.0.1", tooLong.c_str(), "127.0.0.1"},
        // Anyone else's header is the sender's word only.
        {"198.51.100.9", "203.0.113.7", "198.51.100.9"},
        {"10.0.0.20", "203.0.113.7", "10.0.0.20"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(proxies.ClientOf(c.peer, c.forwardedFor), c.counted)
            << c.peer << " forwarding " << c.forwardedFor;
    }
    EXPECT_EQ(TrustedProxies("").ClientOf("127.0.0.1", "203.0.113.7"), "127.0.0.1");
}

}  // namespace
}  // namespace tessellon
