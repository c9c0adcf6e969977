// The console's own promises, over commands of the test's making: one answer per command,
// pending commands answered once (or by their time-out), later commands waiting for them.
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/headless_console.h"
#include "common/game_events.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace tessellon::testing {
namespace {

// Drives a HeadlessConsole by hand over a manual clock, with its output caught in a string stream.
// The console log is a global switch, so the destructor turns it back on for whatever runs after.
class HeadlessConsoleTest : public ::testing::Test {
protected:
    HeadlessConsoleTest() { Log::SetConsoleEnabled(false); }
    ~HeadlessConsoleTest() override { Log::SetConsoleEnabled(true); }

    HeadlessConsole& Console() {
        // The console is made on first use, which lets each test register its commands before the
        // console exists.
        if (!console) console = std::make_unique<HeadlessConsole>(scene, out, commands);
        return *console;
    }
    // Runs frames of a tenth of a second each until the console wants to stop (or 100 frames).
    int Run(int frames = 100) {
        // Counts only the frames after which the console wanted to go on. A result equal to the
        // argument therefore means it never asked to stop.
        int ran = 0;
        for (; ran < frames; ++ran) {
            // The clock and the scene move by the same step, so time-outs and frames stay in
            // proportion.
            clock.Advance(0.1);
            scene.Frame(0.1f);
            if (!Console().AfterFrame()) break;
        }
        return ran;
    }
    // Splits what has been printed so far into lines. A final newline adds no empty entry, so the
    // size is the number of lines printed.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The order matters: the scene is given the clock's address, and the console is built over the
    // scene, the stream and the registry. Members are destroyed in reverse, so the console goes
    // first.
    ManualClock clock;
    Scene scene{&clock};
    std::ostringstream out;
    ConsoleCommandRegistry commands;
    std::unique_ptr<HeadlessConsole> console;
};

TEST_F(HeadlessConsoleTest, EveryCommandIsAnsweredOnceInOrderWhateverItDoes) {
    int polls = 0;
    commands.Add({"now", "", "answers at once",
                  [](ConsoleCommandContext&) { return ConsoleReply::Now(R"({"event":"now"})"); }});
    commands.Add({"later", "", "answers on the third frame", [&](ConsoleCommandContext&) {
                      return ConsoleReply::Later([&]() -> std::optional<std::string> {
                          // The first two polls return nothing, which keeps the command pending;
                          // the third gives the answer.
                          if (++polls < 3) return std::nullopt;
                          return R"({"event":"later"})";
                      });
                  }});
    commands.Add({"never", "", "never answers", [](ConsoleCommandContext&) {
                      // Its poll never yields a value, so only the time-out of 1.0 can end it.
                      // That is about ten of Run's frames, well inside the limit of 100.
                      return ConsoleReply::Later([] { return std::optional<std::string>(); }, 1.0);
                  }});
    // The return type has to be written out: a body that only throws would otherwise be deduced as
    // returning void.
    commands.Add({"throws", "", "throws", [](ConsoleCommandContext&) -> ConsoleReply {
                      throw std::runtime_error("boom");
                  }});
    commands.Add({"echo", "ARGS", "echoes", [](ConsoleCommandContext& c) {
                      return ConsoleReply::Now("{\"rest\":\"" + c.rest + "\"}");
                  }});
    // Seven lines give six answers, as the empty one is passed over. "NOW" finds the command
    // "now", and echo receives "a b" without the spaces around it.
    for (const char* line :
         {"later", "NOW", "", "never", "throws", "nonsense x", "  echo  a b  "}) {
        Console().Push(line);
    }
    Console().CloseInput();
    Run();
    const std::vector<std::string> expected = {
        R"({"event":"later"})",
        R"({"event":"now"})",
        R"({"event":"error","message":"never did not finish in time"})",
        R"({"event":"error","message":"throws failed: boom"})",
        R"j({"event":"error","message":"unknown command \"nonsense\" (help lists the commands)"})j",
        R"({"rest":"a b"})",
    };
    EXPECT_EQ(Lines(), expected);
    // The poll is not called again once it has answered.
    EXPECT_EQ(polls, 3);
}

TEST_F(HeadlessConsoleTest, CommandsWaitUntilTheGameIsReadyButQuitEndsAtOnce) {
    bool ready = false;
    commands.Add({"ping", "", "",
                  [](ConsoleCommandContext&) { return ConsoleReply::Now(R"({"event":"pong"})"); }});
    // The console asks through this callback, so changing the local variable below is enough to
    // let the commands through.
    Console().SetReady([&] { return ready; });
    Console().Push("ping");
    // All five frames ran and nothing was printed: the command is held back, neither dropped nor
    // refused.
    EXPECT_EQ(Run(5), 5);
    EXPECT_TRUE(Lines().empty());
    ready = true;
    // The ping queued before this still gets its answer, the one after it gets none, and quitting
    // prints nothing itself. No CloseInput is needed for the run to end.
    Console().Push("QUIT");
    Console().Push("ping");
    Run();
    EXPECT_EQ(Lines(), std::vector<std::string>{R"({"event":"pong"})"});
}

TEST_F(HeadlessConsoleTest, AnUnknownLineIsRepeatedOnlyInPart) {
    Console().Push(std::string(100000, '7'));
    Console().Push("\xc3\xa9" + std::string(50, 'x'));  // not cut inside the first character
    Console().CloseInput();
    Run();
    // Ends the test here on a wrong count, since the checks below index both lines.
    ASSERT_EQ(Lines().size(), 2u);
    // The second literal needs the j delimiter because its text contains a parenthesis followed by
    // a quote, which would end a plain raw string early.
    const std::string cut = R"({"event":"error","message":"unknown command \")" +
                            std::string(40, '7') + R"j(...\" (help lists the commands)"})j";
    EXPECT_EQ(Lines()[0], cut);
    // The accented letter takes two bytes in UTF-8, so 2 + 38 makes the same 40 as above: the
    // limit counts bytes, not characters.
    EXPECT_NE(Lines()[1].find("\xc3\xa9" + std::string(38, 'x') + "...\\\""), std::string::npos)
        << Lines()[1];
}

// The game's notices come out when they happen, between the answers, told apart by their key.
TEST_F(HeadlessConsoleTest, NoticesArePrintedWhenTheyHappenAndOnlyWhileTheConsoleLives) {
    int polls = 0;
    commands.Add({"wait", "", "answers on the third frame, telling on the second",
                  [&](ConsoleCommandContext&) {
                      // Sent while the command is still being started, so its notice comes before
                      // anything the polls produce.
                      GameEvents::Emit("started");
                      return ConsoleReply::Later([&]() -> std::optional<std::string> {
                          // Only this line advances the counter. On the second poll the notice
                          // goes out and the next line still returns nothing; on the third the
                          // answer follows.
                          if (++polls == 2) GameEvents::Emit("error", MessageNotice{"bad \"x\""});
                          if (polls < 3) return std::nullopt;
                          return R"({"event":"waited"})";
                      });
                  }});
    Console().Push("wait");
    Console().CloseInput();
    Run();
    const std::vector<std::string> expected = {
        R"({"notice":"started"})",
        R"({"notice":"error","message":"bad \"x\""})",
        R"({"event":"waited"})",
    };
    EXPECT_EQ(Lines(), expected);

    // Destroying the console ends its listening. The stream belongs to the fixture and outlives
    // it, so the lines can still be compared after the last Emit.
    console.reset();
    EXPECT_FALSE(GameEvents::Listening());
    GameEvents::Emit("error", MessageNotice{"after the console"});
    EXPECT_EQ(Lines(), expected);
}

TEST_F(HeadlessConsoleTest, HelpListsEveryCommandWithItsArguments) {
    commands.Add({"join", "CODE", "joins a room",
                  [](ConsoleCommandContext&) { return ConsoleReply::Now("{}"); }});
    Console().Push("help");
    Console().CloseInput();
    Run();
    ASSERT_EQ(Lines().size(), 1u);
    const std::string help = Lines()[0];
    // Matches the exact text, so the order of the keys counts as well as their values.
    EXPECT_NE(help.find(R"({"name":"join","arguments":"CODE","help":"joins a room"})"),
              std::string::npos)
        << help;
    // The test registered only "join", so this entry comes from the console's side.
    EXPECT_NE(help.find(R"("name":"quit")"), std::string::npos);
}

}  // namespace
}  // namespace tessellon::testing
