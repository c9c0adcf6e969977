#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend/backend_client_settings.h"
#include "common/brick.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/sequence.h"

namespace tessellon {

class PlacedBrickWorld;
class RoomConnection;
class Text;

// Downloads a room's stored bricks when the player joins and makes them placed bricks, spread
// over frames: the creation pass waits a frame after every (8 x multiplier)th created brick
// (index 0 included), the second pass (connectors, then geometry) after every (16 x
// multiplier)th, each wait followed by a status line counting the zero-based index. The
// multiplier is chosen by platform (PCQualitySettings) and is 1 unless set. The chunked renderer is
// off while bricks are made. Head-parented records are set aside and placed by
// LoadBricksParentedToHeads once the room service has connected and the avatars are known. Sits on
// the room-service object.
//
// Idle -> fetching -> creating -> optimising -> done (isDoneDownloading). A network error or
// time-out (45 s) of the fetch sets connectivityError, an error status upstreamError; an answer
// that cannot be read although the fetch succeeded also counts as upstreamError (logged).
// Either way no brick is made and the download is done at once.
class DownloadBricksOnLoad final : public Component {
public:
    // The fetch answer.
    struct FetchAllBricksResponse {
        std::vector<Brick> bricks;
        std::string ownerShortIdPrefix;
        // Only in the owner's answer: the ticket that proves ownership to the room service.
        std::string roomServiceTicket;

        template <class V>
        void Fields(V& v) {
            v("bricks", bricks);
            v("ownerShortIdPrefix", ownerShortIdPrefix);
            v("roomServiceTicket", roomServiceTicket);
        }
    };

    // Scene settings.
    BackendHosts hosts;
    Handle<Component> chunkedRenderer;
    std::shared_ptr<PlacedBrickWorld> world;

    bool upstreamError = false;
    bool connectivityError = false;
    bool isDoneDownloading = false;
    std::vector<Brick> bricksParentedToHeads;

    bool Errored() const { return upstreamError || connectivityError; }

    void Reset();
    // Starts the download of the room (its room-service room name); the status lines go to
    // statusText. The caller waits for isDoneDownloading.
    void StartLoading(const std::string& roomName, Text* statusText);
    // Places the set-aside head-parented bricks; once, right after the connection.
    void LoadBricksParentedToHeads();

    // Scales both batch sizes; below 1 counts as 1. Read when a download starts.
    void SetDownloadSpeedMultiplier(std::int32_t multiplier);
    std::int32_t downloadSpeedMultiplier() const { return _downloadSpeedMultiplier; }

    void Start() override;

    static constexpr double FetchTimeoutSeconds = 45;
    static constexpr int MaxBricksParentedToHeads = 1000;

private:
    // The fetch answer as the worker read it.
    struct ReadAnswer;

    Sequence Fetch(std::string roomName);
    Sequence Download(std::string roomName);
    void SetStatus(const std::string& text);
    Component* Create(const Brick& record);
    RoomConnection* Connection();

    Handle<RoomConnection> _roomConnection;
    std::string _roomDataJson;
    std::shared_ptr<ReadAnswer> _readAnswer;
    Handle<Text> _joiningStatusText;
    std::int32_t _downloadSpeedMultiplier = 1;
};

}  // namespace tessellon
