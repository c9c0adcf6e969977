// tessellon-rooms: the real-time room service.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/release_version.h"
#include "platform/engine/log.h"
#include "services/rooms/room_server.h"

namespace {

// The handler is given no context, so it reaches the server through this pointer, which is null
// until Start() succeeds and again once Run() returns.
tessellon::RoomServer* g_server = nullptr;

void OnStopSignal(int) {
    if (g_server != nullptr) g_server->RequestStop();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessellon;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed =
        ParseRoomServerSettings(args, [](const char* name) { return std::getenv(name); });
    if (parsed.help) {
        std::fputs(RoomServerUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.version) {
        std::printf("tessellon-rooms %s\n", ReleaseVersion::Text);
        return 0;
    }
    if (!parsed.settings) {
        std::fprintf(stderr, "tessellon-rooms: %s\ntessellon-rooms --help lists the options\n",
                     parsed.error.c_str());
        return 2;
    }
    RoomServer server(*parsed.settings);
    if (!server.Start()) return 1;
    // Set before the handlers are installed, so a signal that comes before Run() already finds the
    // server.
    g_server = &server;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::printf("tessellon-rooms listening on udp://%s:%u\n", server.Host().c_str(),
                static_cast<unsigned>(server.Port()));
    // Piped stdout is block-buffered; without the flush the line could stay unseen while the
    // server runs.
    std::fflush(stdout);
    server.Run();
    // The server is destroyed on return, and a late signal must not reach it then.
    g_server = nullptr;
    return 0;
}
