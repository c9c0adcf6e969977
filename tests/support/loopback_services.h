#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace tessellon::testing {

// The secret both services sign and check room owner tickets with, where a run wants tickets.
inline constexpr const char* TestTicketSecret = "the secret of this run, 32 bytes";

// A service program started with "--listen 127.0.0.1:0" and more arguments, and the address it
// announced ("... listening on SCHEME://ADDRESS"); empty when it announced none in time.
struct StartedService {
    std::unique_ptr<ChildProcess> process;
    std::string url;      // "http://127.0.0.1:PORT", "udp://127.0.0.1:PORT"
    std::string address;  // "127.0.0.1:PORT"
    std::uint16_t port = 0;
};

StartedService StartService(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& stderrPath,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A fresh folder under the temporary directory, removed with everything in it when the object
// goes.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

struct LoopbackOptions {
    // Given to both services as --room-ticket-secret when not empty.
    std::string ticketSecret;
    std::vector<std::string> backendArguments;
    std::vector<std::string> roomsArguments;
};

// A brick as a client submits it to the backend (/brick-submit2).
struct SubmittedBrick {
    std::string room;  // the room's code, without the version prefix
    std::string uuid;
    std::string type = "4x2";
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.5f;
    int color = -65536;
    std::string userId = "e2e-owner-01";
};

// The backend and the room service, each its own process on loopback, with their data and logs
// in `folder` ("backend", "backend.log", "rooms.log"), and headless console clients of them.
class LoopbackServices {
public:
    LoopbackServices(std::filesystem::path folder, const LoopbackOptions& options = {});

    // Both services announced their address; else error() says which did not.
    bool started() const { return _error.empty(); }
    const std::string& error() const { return _error; }

    const std::string& backendUrl() const { return _backend.url; }
    const std::string& roomsAddress() const { return _rooms.address; }
    const std::filesystem::path& folder() const { return _folder; }

    // A headless console client of both services, as `user`, starting at the main menu (the
    // tutorial skipped), with its data in folder/user and its standard error in folder/user.log.
    std::unique_ptr<ChildProcess> Client(const std::string& user,
                                         const std::vector<std::string>& extra = {}) const;

    // The backend's answer to the submission ("done" when stored), empty when it gave none.
    std::string SubmitBrick(const SubmittedBrick& brick) const;
    // The backend's /fetch-bricks answer for the room, empty when it gave none.
    std::string FetchBricks(const std::string& code, const std::string& userId) const;

private:
    std::filesystem::path _folder;
    StartedService _backend;
    StartedService _rooms;
    std::string _error;
};

}  // namespace tessellon::testing
