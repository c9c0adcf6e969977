#pragma once

#include <functional>
#include <string>

#include "backend/analytics_token.h"
#include "backend/backend_client_settings.h"
#include "platform/engine/component.h"

namespace tessellon {

// Tells the website, every 10 s of game time while the player is in a room, which user is in
// which room with which minor version: a GET of the ping path that nobody waits for (no
// time-out, the answer is not read, nothing is retried), so it never holds up a frame. The
// first ping goes out in the first frame in which the player is connected.
class AnalyticsController final : public Component {
public:
    static constexpr double PingInterval = 10.0;

    // Whether the player is in a room, and the bare room code; the session manager's, wired by
    // the scene. Without them nothing is sent.
    std::function<bool()> connected;
    std::function<std::string()> roomCode;
    BackendHosts hosts;
    AnalyticsTokenSecret secret;

    void Update() override;

private:
    double _nextUpdate = 0;
};

}  // namespace tessellon
