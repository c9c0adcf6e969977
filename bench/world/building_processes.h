#pragma once

// The real services and console clients of a building scenario: a backend and a room service
// on loopback, clients as separate processes, and the few requests the scenarios make.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <httplib.h>

#include "platform/engine/json.h"
#include "tests/e2e/child_process.h"

namespace tessellon::bench {

using namespace std::chrono_literals;

// The secret both services sign and check room owner tickets with.
inline constexpr const char* Secret = "the secret of this run, 32 bytes";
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
    std::int64_t messageFrame = -1;
    double ms = 0;
    template <class V>
    void Fields(V& v) {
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
struct BrickList {
    std::vector<StoredBrick> bricks;
    template <class V>
    void Fields(V& v) {
        v("bricks", bricks);
    }
};

inline double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class BuildingProcesses {
public:
    BuildingProcesses() {
        _dir = std::filesystem::temp_directory_path() /
               ("tessellon-building-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(_dir);
        _backend.emplace(TESSELLON_BACKEND_EXE,
                         std::vector<std::string>{"--listen", "127.0.0.1:0", "--room-ticket-secret",
                                                  Secret, "--data", (_dir / "backend").string()},
                         (_dir / "backend.log").string());
        backendUrl = LastWord(_backend->ReadLineContaining("listening on", 20s));
        _rooms.emplace(
            TESSELLON_ROOMS_EXE,
            std::vector<std::string>{"--listen", "127.0.0.1:0", "--room-ticket-secret", Secret},
            (_dir / "rooms.log").string());
        roomsAddress = LastWord(_rooms->ReadLineContaining("listening on", 20s));
        roomsAddress = roomsAddress.substr(roomsAddress.find("//") + 2);
        if (backendUrl.empty() || roomsAddress.empty()) {
            std::fprintf(stderr, "the services did not start (logs in %s)\n", _dir.c_str());
            std::exit(1);
        }
    }
    ~BuildingProcesses() {
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }

    std::unique_ptr<ChildProcess> Client(const std::string& user) {
        return std::make_unique<ChildProcess>(
            TESSELLON_CLIENT_EXE,
            std::vector<std::string>{"--headless", "--console", "--skip-tutorial", "--user-id",
                                     user, "--data", (_dir / user).string(), "--backend",
                                     backendUrl, "--rooms", roomsAddress},
            (_dir / (user + ".log")).string());
    }

    static ConsoleAnswer Read(ChildProcess& client, std::chrono::milliseconds timeout = 60s) {
        // Notices (what happens unasked) come between the answers; an answer has an "event".
        const auto line = client.ReadLineContaining("\"event\"", timeout);
        ConsoleAnswer failed;
        failed.event = line ? "unreadable: " + *line : "no answer";
        if (!line) return failed;
        auto parsed = FromJson<ConsoleAnswer>(*line);
        return parsed.Ok() ? parsed.Value() : failed;
    }
    static ConsoleAnswer Ask(ChildProcess& client, const std::string& command,
                             std::chrono::milliseconds timeout = 60s) {
        client.WriteLine(command);
        return Read(client, timeout);
    }
    static std::vector<std::string> StoreUuids(ChildProcess& client) {
        client.WriteLine("bricks");
        const auto line = client.ReadLineContaining("\"bricks\"", 30s);
        auto parsed = line ? FromJson<BrickList>(*line) : FromJson<BrickList>("x");
        std::vector<std::string> uuids;
        if (parsed.Ok())
            for (const auto& b : parsed->bricks) uuids.push_back(b.uuid);
        return uuids;
    }

    // Stores a 4x2 in the room through the backend, as a client's submission does.
    bool SubmitBrick(const std::string& code, const std::string& uuid, float x, float z) {
        httplib::Client http(backendUrl);
        httplib::Params form{{"posx", std::to_string(x)},
                             {"posy", "0"},
                             {"posz", std::to_string(z)},
                             {"rotx", "0"},
                             {"roty", "0"},
                             {"rotz", "0"},
                             {"rotw", "1"},
                             {"type", "4x2"},
                             {"matId", "0"},
                             {"color", "-16776961"},
                             {"room", "v0.2-" + code},
                             {"brickid", uuid},
                             {"userid", "bench-owner-01"},
                             {"headClientId", "-1"},
                             {"timestamp", "1000"}};
        auto answer = http.Post("/brick-submit2", form);
        return answer && answer->body == "done";
    }
    std::vector<std::string> StoredUuids(const std::string& code) {
        httplib::Client http(backendUrl);
        auto answer = http.Get("/fetch-bricks?room=v0.2-" + code + "&userid=bench-reader");
        std::vector<std::string> uuids;
        if (!answer) return uuids;
        auto parsed = FromJson<BrickList>(answer->body);
        if (parsed.Ok())
            for (const auto& b : parsed->bricks) uuids.push_back(b.uuid);
        return uuids;
    }

    static std::string Uuid(int index) {
        char text[40];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", index);
        return text;
    }

    std::string backendUrl;
    std::string roomsAddress;

private:
    static std::string LastWord(const std::optional<std::string>& line) {
        if (!line) return {};
        return line->substr(line->rfind(' ') + 1);
    }

    std::filesystem::path _dir;
    std::optional<ChildProcess> _backend;
    std::optional<ChildProcess> _rooms;
};

}  // namespace tessellon::bench
