// tessellon-rooms as a program: readiness line, serving, SIGTERM.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "platform/engine/log.h"
#include "tests/services/rooms/room_test_support.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;

// The program with its stdout on a pipe; killed if a test leaves it running.
class RoomsProcess {
public:
    // If pipe fails, _pid stays -1 and _out null, so ReadLine returns an empty string and the
    // destructor does nothing.
    explicit RoomsProcess(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        _pid = fork();
        if (_pid == 0) {
            // The child goes with the test, also when the test itself crashes.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Only the copy on stdout stays open in the child. With the originals closed, the
            // program's exit closes its write end and the parent can read end of file.
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            std::string program = TESSELLON_ROOMS_BINARY;
            argv.push_back(program.data());
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // inherited from the test program, which would otherwise run or be flushed a second
            // time.
            _exit(127);
        }
        // If the parent kept its write end, fgets would block for good on a child that exits
        // without printing.
        close(fds[1]);
        _out = fdopen(fds[0], "r");
    }
    ~RoomsProcess() {
        // A reaped pid may already belong to another process, so only an unreaped child is killed.
        // The waitpid then keeps it from staying behind as a zombie.
        if (_pid > 0 && !_reaped) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        if (_out) fclose(_out);
    }
    // Blocks until a line or end of file arrives. The newline is kept, so an empty result means
    // that no line came at all.
    std::string ReadLine() {
        char line[512];
        if (!_out || !fgets(line, sizeof line, _out)) return {};
        return line;
    }
    void Signal(int signal) { kill(_pid, signal); }
    // The exit status, or -1 when it did not end in time.
    int WaitExit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _reaped = true;
                // Death by a signal is reported as 128 plus its number, as shells do: SIGKILL is 9
                // and gives 137, which cannot be mistaken for the exit codes 0, 1 and 2 expected
                // below.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(5ms);
        }
        return -1;
    }

private:
    pid_t _pid = -1;
    FILE* _out = nullptr;
    bool _reaped = false;
};

// Waits for the readiness line and takes the port from it, so clients connect only after the
// server says it listens. A line of another form fails the test and gives 0, on which the callers
// stop.
std::uint16_t ReadyPort(RoomsProcess& process) {
    const std::string line = process.ReadLine();
    std::smatch match;
    const std::regex ready(R"(^tessellon-rooms listening on udp://127\.0\.0\.1:(\d+)\n$)");
    if (!std::regex_match(line, match, ready)) {
        ADD_FAILURE() << "readiness line was: " << line;
        return 0;
    }
    return static_cast<std::uint16_t>(std::stoi(match[1]));
}

TEST(RoomProcessTest, PrintsItsAddressServesAndTellsClientsOnSigterm) {
    Log::SetConsoleEnabled(false);
    RoomsProcess process({"--listen", "127.0.0.1:0"});
    const std::uint16_t port = ReadyPort(process);
    ASSERT_NE(port, 0);
    auto a = testing::MakeClient(port);
    auto b = testing::MakeClient(port);
    ASSERT_TRUE(testing::ConnectAll({a.get(), b.get()}, "v0.2-123456"));
    int disconnects = 0;
    a->disconnected.Add([&] { ++disconnects; });
    b->disconnected.Add([&] { ++disconnects; });

    process.Signal(SIGTERM);
    // Told, not timed out: well inside the clients' 5 s transport timeout.
    EXPECT_TRUE(testing::PumpUntil(
        {a.get(), b.get()}, [&] { return disconnects == 2; }, 2000ms));
    EXPECT_EQ(process.WaitExit(3000ms), 0);
    Log::SetConsoleEnabled(true);
}

TEST(RoomProcessTest, AKilledServerIsNoticedByTheTransportTimeout) {
    Log::SetConsoleEnabled(false);
    RoomsProcess process({"--listen=127.0.0.1:0"});
    const std::uint16_t port = ReadyPort(process);
    ASSERT_NE(port, 0);
    auto a = testing::MakeClient(port, 500);
    ASSERT_TRUE(testing::ConnectAll({a.get()}, "room"));
    int disconnects = 0;
    a->disconnected.Add([&] { ++disconnects; });
    // SIGKILL cannot be handled, so the server sends no goodbye. The client's own timeout, set to
    // 500 ms above, has to end the connection.
    process.Signal(SIGKILL);
    EXPECT_TRUE(testing::PumpUntil(
        {a.get()}, [&] { return disconnects == 1; }, 4000ms));
    Log::SetConsoleEnabled(true);
}

TEST(RoomProcessTest, BadArgumentsExitWithUsage) {
    RoomsProcess process({"--listen", "nowhere"});
    EXPECT_EQ(process.WaitExit(3000ms), 2);
}

// A server of a group that is not in the group's list serves nothing: it would take rooms the
// others send elsewhere.
TEST(RoomProcessTest, AServerMissingFromItsOwnListExitsWithoutServing) {
    struct Case {
        std::vector<std::string> args;
        int exit;
    };
    // args[3] is the server list in each case and names it in failures. A list without the
    // server's own address ends with 1; a list with the same address twice ends with 2, like the
    // bad arguments above.
    const std::vector<Case> cases = {
        {{"--listen", "127.0.0.1:0", "--servers", "127.0.0.1:1,127.0.0.1:2"}, 1},
        {{"--listen", "127.0.0.1:0", "--servers", "127.0.0.1:1", "--self", "127.0.0.1:3"}, 1},
        {{"--listen", "127.0.0.1:0", "--servers", "127.0.0.1:1,127.0.0.1:1"}, 2},
    };
    for (const auto& c : cases) {
        RoomsProcess process(c.args);
        EXPECT_EQ(process.ReadLine(), "") << c.args[3] << ": nothing was said to listen";
        EXPECT_EQ(process.WaitExit(3000ms), c.exit) << c.args[3];
    }
}

}  // namespace
}  // namespace tessellon
