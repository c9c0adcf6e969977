/*
 * Starts the two service programs as child processes on loopback, learns each address from the
 * line the service prints, and passes these on to console clients and HTTP requests. The
 * LoopbackServices constructor starts the backend, waits for its announcement or the time-out, and
 * then does the same for the room service, collecting failures in _error. Callers check started()
 * first, since the clients and requests are built from the announced addresses.
 */
#include "tests/support/loopback_services.h"

#include <httplib.h>

#include <random>
#include <system_error>

namespace tessellon::testing {

StartedService StartService(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& stderrPath, std::chrono::milliseconds timeout) {
    // Port 0 asks the system for a free port, so the real one is known only from the announcement.
    std::vector<std::string> all{"--listen", "127.0.0.1:0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    StartedService service;
    service.process = std::make_unique<ChildProcess>(program, all, stderrPath);
    const auto line = service.process->ReadLineContaining("listening on", timeout);
    // The process is still handed over, so its owner ends it; the empty url marks the failure.
    if (!line) return service;
    service.url = line->substr(line->rfind(' ') + 1);
    const auto scheme = service.url.find("//");
    if (scheme == std::string::npos) return service;
    service.address = service.url.substr(scheme + 2);
    const auto colon = service.address.rfind(':');
    if (colon != std::string::npos) {
        service.port = static_cast<std::uint16_t>(
            std::strtoul(service.address.c_str() + colon + 1, nullptr, 10));
    }
    return service;
}

TemporaryFolder::TemporaryFolder(const std::string& prefix)
    : _path(std::filesystem::temp_directory_path() /
            (prefix + "-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(_path);
}

TemporaryFolder::~TemporaryFolder() {
    // With an error code remove_all reports a failure here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

LoopbackServices::LoopbackServices(std::filesystem::path folder, const LoopbackOptions& options)
    : _folder(std::move(folder)) {
    std::vector<std::string> backend{"--data", (_folder / "backend").string()};
    std::vector<std::string> rooms;
    if (!options.ticketSecret.empty()) {
        // Both must get the same secret, or the tickets one signs would not pass the other's
        // check.
        for (auto* arguments : {&backend, &rooms}) {
            arguments->push_back("--room-ticket-secret");
            arguments->push_back(options.ticketSecret);
        }
    }
    backend.insert(backend.end(), options.backendArguments.begin(), options.backendArguments.end());
    rooms.insert(rooms.end(), options.roomsArguments.begin(), options.roomsArguments.end());
    _backend = StartService(TESSELLON_BACKEND_EXE, backend, (_folder / "backend.log").string());
    _rooms = StartService(TESSELLON_ROOMS_EXE, rooms, (_folder / "rooms.log").string());
    // The backend is judged by its url, which the HTTP requests use, and the room service by its
    // address, which the clients get without a scheme.
    if (_backend.url.empty()) _error += "the backend did not start; ";
    if (_rooms.address.empty()) _error += "the room service did not start; ";
    if (!_error.empty()) _error += "logs in " + _folder.string();
}

// The user names both the data folder and the log, so clients running side by side need different
// users. A second client of the same user gets the same data folder and empties the earlier log.
// The name "backend" would collide with that service's own files.
std::unique_ptr<ChildProcess> LoopbackServices::Client(
    const std::string& user, const std::vector<std::string>& extra) const {
    std::vector<std::string> arguments{"--headless",
                                       "--console",
                                       "--skip-tutorial",
                                       "--user-id",
                                       user,
                                       "--data",
                                       (_folder / user).string(),
                                       "--backend",
                                       backendUrl(),
                                       "--rooms",
                                       roomsAddress()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return std::make_unique<ChildProcess>(TESSELLON_CLIENT_EXE, arguments,
                                          (_folder / (user + ".log")).string());
}

std::string LoopbackServices::SubmitBrick(const SubmittedBrick& brick) const {
    httplib::Client http(backendUrl());
    // The rotation is the identity quaternion (0, 0, 0, 1). std::to_string writes floats with six
    // decimals, so z = 0.5 goes out as "0.500000".
    const httplib::Params form{{"posx", std::to_string(brick.x)},
                               {"posy", std::to_string(brick.y)},
                               {"posz", std::to_string(brick.z)},
                               {"rotx", "0"},
                               {"roty", "0"},
                               {"rotz", "0"},
                               {"rotw", "1"},
                               {"type", brick.type},
                               {"matId", "0"},
                               {"color", std::to_string(brick.color)},
                               {"room", "v0.2-" + brick.room},
                               {"brickid", brick.uuid},
                               {"userid", brick.userId},
                               {"headClientId", "-1"},
                               {"timestamp", "1000"}};
    auto answer = http.Post("/brick-submit2", form);
    // Only a request without any response gives the empty string here; an HTTP error status still
    // returns its body.
    return answer ? answer->body : std::string();
}

std::string LoopbackServices::FetchBricks(const std::string& code,
                                          const std::string& userId) const {
    httplib::Client http(backendUrl());
    // The room takes the same "v0.2-" prefix as in SubmitBrick, or the bricks would not be found.
    // Both values go into the query unescaped, so they must not contain characters such as '&'.
    auto answer = http.Get("/fetch-bricks?room=v0.2-" + code + "&userid=" + userId);
    return answer ? answer->body : std::string();
}

}  // namespace tessellon::testing
