// The addresses of the room service a client is given: one server, or a group's list.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/room/client/room_client.h"

namespace tessellon {
namespace {

TEST(RoomServiceAddressTest, ListsAreParsedWholeOrRefused) {
    const auto list = ParseRoomServiceAddresses("127.0.0.1:8421,rooms-2.example:9000");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].host, "127.0.0.1");
    EXPECT_EQ((*list)[0].port, 8421);
    EXPECT_EQ((*list)[1].host, "rooms-2.example");
    EXPECT_EQ((*list)[1].port, 9000);
    for (const char* bad : {"", ",", "a:1,", ",a:1", "a:1,,b:2", "a:1,b", "a:0", "a:65536", "a"}) {
        EXPECT_FALSE(ParseRoomServiceAddresses(bad)) << bad;
    }
}

TEST(RoomServiceAddressTest, TheEnvironmentGivesTheFirstServerAndTheOthersInTurn) {
    const char* saved = std::getenv("TESSELLON_ROOMS_ADDRESS");
    const std::string kept = saved ? saved : "";
    setenv("TESSELLON_ROOMS_ADDRESS", "10.0.0.1:1,10.0.0.2:2,10.0.0.3:3", 1);
    EXPECT_EQ(RoomServiceAddressFromEnvironment().host, "10.0.0.1");
    const auto alternates = AlternateRoomServiceAddressesFromEnvironment();
    ASSERT_EQ(alternates.size(), 2u);
    EXPECT_EQ(alternates[0].port, 2);
    EXPECT_EQ(alternates[1].port, 3);
    // A list with a bad entry is not half taken: the default server, no others.
    setenv("TESSELLON_ROOMS_ADDRESS", "10.0.0.1:1,oops", 1);
    EXPECT_EQ(RoomServiceAddressFromEnvironment().host, DefaultRoomHost);
    EXPECT_EQ(RoomServiceAddressFromEnvironment().port, DefaultRoomPort);
    EXPECT_TRUE(AlternateRoomServiceAddressesFromEnvironment().empty());
    if (saved) {
        setenv("TESSELLON_ROOMS_ADDRESS", kept.c_str(), 1);
    } else {
        unsetenv("TESSELLON_ROOMS_ADDRESS");
    }
}

}  // namespace
}  // namespace tessellon
