/*
 * Starts the services together with the object, hands out one client process per requested user
 * and talks to each in lines of text: a command goes out, then lines are read until one looks like
 * the answer. Answers carry no link to their command, so they have to be read in the order the
 * commands were sent. Rooms can also be filled and listed straight through the backend, which lets
 * a benchmark prepare targets before anyone joins and compare the clients with the stored bricks
 * afterwards.
 */
#pragma once

// The real services and console clients of a building scenario: a backend and a room service
// on loopback, clients as separate processes, and the few requests the scenarios make.

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/json.h"
#include "tests/support/console_answer.h"
#include "tests/support/loopback_services.h"

namespace tessellon::bench {

using namespace std::chrono_literals;

using testing::ChildProcess;

// Every key any console answer of the scenarios carries.
struct ConsoleAnswer {
    std::string event;
    std::string code;
    std::string uuid;
    std::string message;
    std::string status;
    bool snapped = false;
    std::int64_t frame = 0;
    // Starts at -1 because 0 could be a real frame number.
    std::int64_t messageFrame = -1;
    // The latency benchmark subtracts a NowMs() reading from this, so the client has to report it
    // on the same monotonic clock.
    double ms = 0;
    template <class V>
    void Fields(V& v) {
        // The visitor receives each JSON key with a reference to its member, so a new field needs
        // a line here as well.
        v("event", event);
        v("code", code);
        v("uuid", uuid);
        v("message", message);
        v("status", status);
        v("snapped", snapped);
        v("frame", frame);
        v("messageFrame", messageFrame);
        v("ms", ms);
    }
};

struct StoredBrick {
    std::string uuid;
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
    }
};
// Serves both the console's "bricks" answer and the backend's response body; of each brick only
// the uuid is taken.
struct BrickList {
    std::vector<StoredBrick> bricks;
    template <class V>
    void Fields(V& v) {
        v("bricks", bricks);
    }
};

// The epoch of the steady clock is arbitrary, so only differences between readings mean anything.
inline double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class BuildingProcesses {
public:
    BuildingProcesses() {
        // A failed start ends the whole process, so callers need no check of their own after
        // construction.
        if (!_services.started()) {
            std::fprintf(stderr, "%s\n", _services.error().c_str());
            std::exit(1);
        }
        backendUrl = _services.backendUrl();
        roomsAddress = _services.roomsAddress();
    }

    std::unique_ptr<ChildProcess> Client(const std::string& user) { return _services.Client(user); }

    static ConsoleAnswer Read(ChildProcess& client, std::chrono::milliseconds timeout = 60s) {
        // Notices (what happens unasked) come between the answers; an answer has an "event".
        auto answer = testing::ReadConsoleAnswer<ConsoleAnswer>(
            client.ReadLineContaining("\"event\"", timeout));
        // The error text takes the place of the event name, so a caller comparing with "joined" or
        // "seen" treats a failed read as a wrong answer.
        if (!answer.ok()) answer.value.event = answer.error;
        return answer.value;
    }
    static ConsoleAnswer Ask(ChildProcess& client, const std::string& command,
                             std::chrono::milliseconds timeout = 60s) {
        // An unread answer to an earlier command would be returned as the answer to this one.
        client.WriteLine(command);
        return Read(client, timeout);
    }
    static std::vector<std::string> StoreUuids(ChildProcess& client) {
        // This answer is recognised by its "bricks" key instead of "event", so it bypasses Read.
        client.WriteLine("bricks");
        return Uuids(client.ReadLineContaining("\"bricks\"", 30s));
    }

    // Stores a 4x2 in the room through the backend, as a client's submission does.
    bool SubmitBrick(const std::string& code, const std::string& uuid, float x, float z) {
        return _services.SubmitBrick({.room = code,
                                      .uuid = uuid,
                                      .x = x,
                                      .y = 0.0f,
                                      .z = z,
                                      .color = -16776961,
                                      .userId = "bench-owner-01"}) == "done";
    }
    std::vector<std::string> StoredUuids(const std::string& code) {
        const std::string body = _services.FetchBricks(code, "bench-reader");
        return body.empty() ? std::vector<std::string>{} : Uuids(body);
    }

    // The index fills the last twelve digits, so 200045 ends in 000000200045. Equal indices give
    // equal ids, so callers must keep them distinct. The 36 characters and the terminator fit in
    // the buffer.
    static std::string Uuid(int index) {
        char text[40];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", index);
        return text;
    }

    std::string backendUrl;
    std::string roomsAddress;

private:
    static std::vector<std::string> Uuids(const std::optional<std::string>& line) {
        std::vector<std::string> uuids;
        for (const auto& b : testing::ReadConsoleAnswer<BrickList>(line).value.bricks)
            uuids.push_back(b.uuid);
        return uuids;
    }

    // Declared before the services because they take its path when constructed; members are
    // destroyed in reverse order, so the folder also outlives them.
    testing::TemporaryFolder _folder{"tessellon-building-bench"};
    testing::LoopbackServices _services{_folder.path(),
                                        {.ticketSecret = testing::TestTicketSecret}};
};

}  // namespace tessellon::bench
