/*
 * Pins down the text form of scripted input from both sides. One script is parsed and then drained
 * by frame, and a table of malformed lines is held against the message expected for it. On failure
 * Parse and Load return something that tests false and put the reason in the string passed in. The
 * last test walks the key enum, so two keys sharing a name would show up there.
 */
#include "platform/input/input_script.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

TEST(InputScriptTest, ReadsEveryKindOfEventAndHandsThemOutByFrame) {
    std::string error;
    // The comment line, the empty line, the trailing comment, the \r\n ending and the missing last
    // newline must add no entries.
    auto script = InputScript::Parse(
        "# a demo\n\n"
        "0 key down LeftShift\n"
        "3 key up 1   # a digit\n"
        "3 mouse down right\n"
        "7 move 40 -10.5\r\n"
        "9 wheel -2\n"
        "12 focus lost",
        error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->entries.size(), 6u);
    EXPECT_EQ(script->entries[0].event.key, Key::LeftShift);
    EXPECT_TRUE(script->entries[0].event.down);
    EXPECT_EQ(script->entries[1].event.key, Key::Digit1);
    EXPECT_FALSE(script->entries[1].event.down);
    EXPECT_EQ(script->entries[2].event.button, MouseButton::Right);
    EXPECT_EQ(script->entries[3].event.delta, glm::vec2(40, -10.5f));
    EXPECT_EQ(script->entries[4].event.delta.y, -2.0f);
    EXPECT_EQ(script->entries[5].event.type, InputEvent::Type::Focus);
    EXPECT_FALSE(script->entries[5].event.down);

    EXPECT_EQ(script->Take(0).size(), 1u);
    // Frame 0 was taken above, so of the entries left at 3, 3, 7, 9 and 12 only the two at 3 are
    // due by frame 5.
    EXPECT_EQ(script->Take(5).size(), 2u);
    EXPECT_EQ(script->Take(5).size(), 0u) << "each event once";
    EXPECT_EQ(script->Take(100).size(), 3u) << "a late frame takes everything due";
}

TEST(InputScriptTest, RefusesMalformedLinesWithTheirNumber) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"x key down A", "line 1: a line starts with a frame number"},
        {"-1 key down A", "line 1: a line starts with a frame number"},
        {"1 key down A\n\n0 key up A", "line 3: frame 0 comes before frame 1"},
        {"1", "line 1: a frame number needs an event"},
        {"1 key press A", "line 1: expected \"key down|up NAME\""},
        {"1 key down Hyper", "line 1: unknown key \"Hyper\""},
        {"1 mouse down fourth", "line 1: unknown mouse button \"fourth\""},
        {"1 move 3", "line 1: expected \"move DX DY\""},
        {"1 move 3 four", "line 1: expected \"move DX DY\""},
        {"1 wheel", "line 1: expected \"wheel NOTCHES\""},
        {"1 focus maybe", "line 1: expected \"focus lost|gained\""},
        {"1 jump", "line 1: unknown event \"jump\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(InputScript::Parse(c.text, error)) << c.text;
        // rfind from position 0 can match only at the start, so this is a prefix test and the
        // message may go on after the expected text.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
    }
    std::string error;
    EXPECT_FALSE(InputScript::Load("/nonexistent/script.txt", error));
    EXPECT_NE(error.find("/nonexistent/script.txt"), std::string::npos);
}

TEST(InputScriptTest, EveryKeyNameReadsBack) {
    // Relies on the Key values running from 0 to Count - 1 without gaps, as each number is cast to
    // a Key.
    for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
        const Key key = static_cast<Key>(i);
        ASSERT_FALSE(KeyName(key).empty());
        EXPECT_EQ(KeyFromName(KeyName(key)), key) << KeyName(key);
    }
}

}  // namespace
}  // namespace tessellon
