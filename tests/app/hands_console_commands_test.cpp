// The hands' console commands: a press of a given length is the press the game sees, and every
// malformed or impossible request is refused with a reason.
#include "tests/snapping/hands_fixture.h"

namespace tessellon::testing {
namespace {

// One shape reads both outcomes: the press test looks at state, while the refusal test looks at
// event and message. Fields hands each member to the visitor under its JSON key.
struct ButtonAnswer {
    std::string event;
    std::string state;
    std::string message;
    std::int64_t frames = 0;
    std::int64_t frame = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("state", state);
        v("message", message);
        v("frames", frames);
        v("frame", frame);
    }
};

using HandsConsoleTest = HandsTest;

TEST_F(HandsConsoleTest, APressOfNFramesIsSeenDownForExactlyNFrames) {
    int downFrames = 0;
    bool wasDown = false;
    int presses = 0;
    // Counted as the game counts them: once per frame, after the input is latched.
    auto count = [&] {
        const bool down = input->GetButton(Hand::Left, ControllerButton::LowerButton);
        if (down) ++downFrames;
        // A press is counted on the change from up to down, so a button that let go for one frame
        // and came back would count as two.
        if (down && !wasDown) ++presses;
        wasDown = down;
    };
    for (const int frames : {1, 5, 31}) {
        SCOPED_TRACE(frames);
        // wasDown is not cleared here: each round must end with the button up, or the next press
        // would have no edge to count.
        downFrames = presses = 0;
        const auto command = ParseConsoleLine("button lower " + std::to_string(frames) + " left");
        ConsoleCommandContext context{scene, command->rest};
        // The command is run directly, not through Run, so that the button can be sampled on each
        // step while the reply is pending.
        ConsoleReply reply = commands.Find("button")->run(context);
        std::optional<std::string> answer;
        ASSERT_TRUE(StepUntil([&] {
            // Sampling comes before the poll, so the step on which the answer arrives is counted
            // too.
            count();
            return (answer = reply.check()()).has_value();
        }));
        const ButtonAnswer a = Read<ButtonAnswer>(*answer);
        EXPECT_EQ(a.state, "pressed");
        EXPECT_EQ(downFrames, frames);
        EXPECT_EQ(presses, 1);
        EXPECT_FALSE(input->GetButton(Hand::Left, ControllerButton::LowerButton));
    }
    // Down and up as two commands.
    EXPECT_EQ(Read<ButtonAnswer>(Run("button grip down")).state, "down");
    // The command named no hand, and it is the right one that closes.
    EXPECT_TRUE(input->GetButton(Hand::Right, ControllerButton::Grip));
    EXPECT_FLOAT_EQ(input->Controller(Hand::Right).grip, 1.0f);
    EXPECT_EQ(Read<ButtonAnswer>(Run("button grip up")).state, "up");
    EXPECT_FALSE(input->GetButton(Hand::Right, ControllerButton::Grip));
}

TEST_F(HandsConsoleTest, MalformedRequestsAreRefusedWithAReason) {
    // Leaves the button held for the "button upper 5" case below, which is refused only because of
    // this.
    Run("button upper down");
    struct Case {
        const char* line;
        const char* reason;
    };
    // Each reason is a fragment to be found in the message, not the whole text. The lengths cover
    // zero, a negative, a number too large for 32 bits and digits followed by a letter.
    for (const Case c :
         {Case{"button", "button needs"}, Case{"button grip", "button needs"},
          Case{"button thumb down", "unknown button"}, Case{"button grip 0", "a press lasts"},
          Case{"button grip -3", "a press lasts"}, Case{"button grip 99999999999", "a press lasts"},
          Case{"button grip 5x", "a press lasts"}, Case{"button upper 5", "already down"},
          Case{"hover up", "only a hand"}, Case{"ghost", "holds no brick"},
          Case{"haptics both", "only a hand"}, Case{"favourites x", "only a hand"},
          Case{"dispensers all", "takes nothing"}}) {
        SCOPED_TRACE(c.line);
        const ButtonAnswer a = Read<ButtonAnswer>(Run(c.line));
        EXPECT_EQ(a.event, "error");
        EXPECT_NE(a.message.find(c.reason), std::string::npos) << a.message;
    }
}

}  // namespace
}  // namespace tessellon::testing
