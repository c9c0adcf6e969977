/*
 * Sends a ping from Update at most once per PingInterval. User id and room code are each read
 * once, so the token is computed from the same values the URL carries.
 */
#include "backend/analytics_controller.h"

#include "backend/user_id.h"
#include "common/release_version.h"
#include "platform/engine/scene.h"
#include "platform/http/http_client.h"

namespace tessellon {

void AnalyticsController::Update() {
    if (scene().time().time < _nextUpdate) return;
    if (!connected || !roomCode || !connected()) return;
    // Moved on only once connected, so a disconnected player is checked again each frame.
    _nextUpdate = scene().time().time + PingInterval;
    const std::string code = roomCode();
    const std::string userId = UserId::Get();
    const std::string url =
        AnalyticsUrl(BackendHosts::Url(hosts.websiteHost, "api/rooms/ping"), userId, code,
                     AnalyticsToken(secret, userId, code), ReleaseVersion::MinorString());
    HttpClient::For(scene()).Get(url);
}

}  // namespace tessellon
