/*
 * Checks how room codes are shown, typed and generated, and how room names are put into title
 * case. The functions work on plain strings, so no scene or server is needed, and most cases are
 * tables of input and expected text.
 */
#include <set>

#include <gtest/gtest.h>

#include "session/room_codes.h"

namespace tessellon {
namespace {

TEST(RoomCodesTest, FormatsCodesGroupedAndPadded) {
    struct Case {
        const char* code;
        const char* grouped;
        const char* padded;
    };
    // Digits are grouped in pairs. The padded form fills up to eight places with underscores, so
    // "12345" becomes "12 34 5_ __" and keeps its width while a code is being typed.
    const Case cases[] = {
        {"", "", "<mspace=0.6em>__ __ __ __</mspace>"},
        {"12", "12", "<mspace=0.6em>12 __ __ __</mspace>"},
        {"1234", "12 34", "<mspace=0.6em>12 34 __ __</mspace>"},
        {"12345", "12 34 5", "<mspace=0.6em>12 34 5_ __</mspace>"},
        {"123456", "12 34 56", "<mspace=0.6em>12 34 56 __</mspace>"},
        {"1234567", "12 34 56 7", "<mspace=0.6em>12 34 56 7_</mspace>"},
        {"12345678", "12 34 56 78", "<mspace=0.6em>12 34 56 78</mspace>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoomCodes::FormatRoomNameAnyLenNoMono(c.code), c.grouped) << c.code;
        EXPECT_EQ(RoomCodes::FormatRoomName(c.code), c.padded) << c.code;
    }
}

// Deleting from an empty code is accepted and leaves it empty; a digit beyond the eighth is
// refused, which the return value reports.
TEST(RoomCodesTest, NumberPadStopsAtEightDigitsAndDeletes) {
    std::string code;
    EXPECT_TRUE(RoomCodes::PressNumberKey(code, "<"));
    EXPECT_EQ(code, "");
    for (const char* d : {"1", "2", "3", "4", "5", "6", "7", "8"})
        RoomCodes::PressNumberKey(code, d);
    EXPECT_FALSE(RoomCodes::PressNumberKey(code, "9")) << "a ninth digit changes nothing";
    EXPECT_EQ(code, "12345678");
    RoomCodes::PressNumberKey(code, "<");
    EXPECT_EQ(code, "1234567");
}

TEST(RoomCodesTest, PrefixAndRandomCodes) {
    EXPECT_EQ(RoomCodes::RoomPrefix("0.2.40"), "v0.2-");
    EXPECT_EQ(RoomCodes::RoomPrefix("1.10.3"), "v1.10-");
    // A fixed seed makes each run draw the same codes.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        const std::string code = RoomCodes::RandomRoomName(random);
        ASSERT_EQ(code.size(), 6u);
        const int value = std::stoi(code);
        // Starting at 100000 keeps six digits without a leading zero. The upper bound is
        // exclusive, so 999999 is not expected.
        ASSERT_GE(value, 100000);
        ASSERT_LT(value, 999999);
    }
    EXPECT_EQ(RoomCodes::RoomCodeScreenText("123456"),
              "Your room code is <b>12 34 56</b>. You can also find this code in the room "
              "menu.\n\nShare this code with friends to play together!");
}

TEST(RoomDisplayNameTest, TitleCaseByTheCulturesRules) {
    struct Case {
        const char* name;
        const char* shown;
    };
    // Capitals inside a word are lowered and spaces kept. A hyphen starts a new word, but an
    // apostrophe or a digit does not: "It's", "42b".
    const Case cases[] = {
        {"", "Unnamed Room"},
        {"my COOL room", "My Cool Room"},
        {"  two  spaces ", "  Two  Spaces "},
        {"it's bob's-place", "It's Bob's-Place"},
        {"ÉCOLE élève", "École Élève"},
        {"room 42b", "Room 42b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoomDisplayName::DisplayNameForRoomName(c.name), c.shown) << c.name;
    }
}

}  // namespace
}  // namespace tessellon
