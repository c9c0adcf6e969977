#include "backend/download_bricks_on_load.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "backend/avatar_registry_lookup.h"
#include "backend/brick_server_interface.h"
#include "backend/placed_brick_world.h"
#include "backend/room_rules.h"
#include "backend/user_id.h"
#include "platform/engine/game_object.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/http/http_client.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"

namespace tessellon {

struct DownloadBricksOnLoad::ReadAnswer {
    std::optional<FetchAllBricksResponse> answer;
    std::string error;  // why a successful answer could not be read
    std::string json;   // the body of a successful answer, taken over from the request
    // One empty slot per record for the bricks made from them, allocated with the records:
    // a big block taken on the main thread can cost the heap milliseconds of tidying.
    std::vector<Handle<Component>> created;
};

void DownloadBricksOnLoad::Start() {
    _roomConnection = gameObject().GetComponent<RoomConnection>();
}

RoomConnection* DownloadBricksOnLoad::Connection() {
    if (!_roomConnection) _roomConnection = gameObject().GetComponent<RoomConnection>();
    return _roomConnection.Get();
}

void DownloadBricksOnLoad::Reset() {
    isDoneDownloading = false;
    upstreamError = false;
    connectivityError = false;
}

void DownloadBricksOnLoad::StartLoading(const std::string& roomName, Text* statusText) {
    if (!world) Log::Error("The room download has no placed-brick world: no brick will be made");
    _joiningStatusText = statusText;
    StartSequence(Download(roomName));
}

void DownloadBricksOnLoad::SetDownloadSpeedMultiplier(std::int32_t multiplier) {
    _downloadSpeedMultiplier = std::max<std::int32_t>(1, multiplier);
}

void DownloadBricksOnLoad::SetStatus(const std::string& text) {
    if (Text* status = _joiningStatusText.Get()) status->SetText(text);
}

Sequence DownloadBricksOnLoad::Fetch(std::string roomName) {
    // The room name and user id are sent as query values; both are plain text of digits,
    // letters and "-", which encoding leaves as they are.
    HttpForm query{{"room", roomName}, {"userid", UserId::Get()}};
    auto read = std::make_shared<ReadAnswer>();
    _readAnswer = read;
    // Runs on the worker; `read` is the main thread's again once the request is done.
    auto reader = [read](HttpRequestState& state) {
        if (state.result != HttpResult::Success) return;
        auto parsed = FromJson<FetchAllBricksResponse>(state.body);
        if (parsed) {
            read->answer = std::move(parsed).Value();
            read->created.resize(read->answer->bricks.size());
        } else {
            read->error = parsed.Error();
        }
        read->json = std::move(state.body);
        ReleaseThreadJsonBuffers();
    };
    HttpRequest request = HttpClient::For(scene()).GetOffMainThread(
        BackendHosts::Url(hosts.functionsHost, "fetch-bricks"), query, FetchTimeoutSeconds,
        std::move(reader));
    co_await request;
    connectivityError = request.IsNetworkError();
    upstreamError = request.IsHttpError();
    // Taken over, not copied: the answer of a big room is several megabytes.
    if (request.result() == HttpResult::Success) {
        _roomDataJson = std::move(read->json);
    } else {
        _roomDataJson = request.text();
    }
}

Component* DownloadBricksOnLoad::Create(const Brick& record) {
    try {
        Component* brick = world ? world->CreateFromBrickObject(record, false) : nullptr;
        // The creator refuses a record it cannot make (an unknown type, a colour outside the
        // palette) by logging why and making nothing; the room's log says which one it was.
        if (!brick) Log::Error("Failed To load a brick " + record.type + " - " + record.uuid);
        return brick;
    } catch (const std::exception& e) {
        Log::Error("Failed To load a brick " + record.type + " - " + record.uuid);
        Log::Exception(e.what(), "DownloadBricksOnLoad");
    } catch (...) {
        Log::Error("Failed To load a brick " + record.type + " - " + record.uuid);
        Log::Exception("unknown exception", "DownloadBricksOnLoad");
    }
    return nullptr;
}

Sequence DownloadBricksOnLoad::Download(std::string roomName) {
    SetStatus("Status: Fetching bricks from database...");
    co_await Fetch(roomName);
    if (upstreamError || connectivityError) {
        isDoneDownloading = true;
        co_return;
    }

    const std::shared_ptr<ReadAnswer> read = std::exchange(_readAnswer, nullptr);
    if (!read || !read->answer) {
        // Going on would show an empty room that looks loaded; the player gets the error text
        // and the back button instead.
        Log::Error("Could not read the room's bricks: " +
                   (read ? read->error : std::string("no answer was read")));
        upstreamError = true;
        isDoneDownloading = true;
        co_return;
    }
    const FetchAllBricksResponse* answer = &*read->answer;
    const std::vector<Brick>& records = answer->bricks;
    const std::string count = std::to_string(records.size());
    const size_t createBatch = static_cast<size_t>(8 * _downloadSpeedMultiplier);
    const size_t optimiseBatch = static_cast<size_t>(16 * _downloadSpeedMultiplier);
    std::vector<Handle<Component>>& created = read->created;
    bool reserved = false;
    // Found while the scene is still small: at the end a search would walk every object of the
    // room (over 800,000 in a big one).
    Handle<GameObject> rulesObject = scene().FindWithTag("RoomOwnershipSync");
    const bool hadRules = static_cast<bool>(rulesObject);
    if (Component* renderer = chunkedRenderer.Get()) renderer->SetEnabled(false);

    for (size_t i = 0; i < records.size(); ++i) {
        const Brick& record = records[i];
        if (IsHeadParented(record)) {
            bricksParentedToHeads.push_back(record);
        } else {
            created[i] = Create(record);
        }
        if (created[i] && i % createBatch == 0) {
            co_await NextFrame{};
            // After the answer's frame, which has enough to do; before the store is big.
            if (!reserved && world) world->ReserveBricks(records.size());
            reserved = true;
            SetStatus("Status: Loaded " + std::to_string(i) + "/" + count + " bricks...");
        }
    }

    for (size_t i = 0; i < records.size(); ++i) {
        Component* brick = created[i].Get();
        if (!brick) continue;
        world->RecalculateEnabledConnectors(*brick);
        world->RecalculateRenderedGeometry(*brick);
        if (i % optimiseBatch == 0) {
            co_await NextFrame{};
            SetStatus("Status: Optimized " + std::to_string(i) + "/" + count + " bricks...");
        }
    }

    if (Component* renderer = chunkedRenderer.Get()) renderer->SetEnabled(true);
    if (RoomConnection* connection = Connection()) {
        connection->ownerTicket = answer->roomServiceTicket;
    }
    // The scene makes the rules object when it is composed; only if that one went meanwhile
    // is it looked for again.
    GameObject* rulesHolder = rulesObject.Get();
    if (hadRules &&
        (!rulesHolder || rulesHolder->destroyPending() || !rulesHolder->activeInHierarchy())) {
        rulesHolder = scene().FindWithTag("RoomOwnershipSync");
    }
    if (rulesHolder) {
        if (auto* rules = rulesHolder->GetComponent<RoomRules>())
            rules->SetOwnerIdPrefix(answer->ownerShortIdPrefix);
    }
    isDoneDownloading = true;
}

void DownloadBricksOnLoad::LoadBricksParentedToHeads() {
    if (bricksParentedToHeads.size() > static_cast<size_t>(MaxBricksParentedToHeads)) {
        Log::Error("Found an absurd number of bricks to parent, something is wrong");
        return;
    }
    RoomConnection* connection = Connection();
    AvatarRegistry* avatars = AvatarRegistryLookup::Get();
    const std::int32_t self = connection ? connection->clientID() : -1;
    std::vector<Handle<Component>> created;
    for (const Brick& record : bricksParentedToHeads) {
        if (record.headClientId != self && avatars && avatars->GetAvatar(record.headClientId)) {
            if (Component* brick = Create(record)) created.emplace_back(brick);
            continue;
        }
        // Its player has left, or the client id is this client's now: the brick is stale.
        BrickServerInterface* server = BrickServerInterface::GetInstance();
        if (server && connection) {
            server->RemoveBrick(record.uuid, *connection);
        } else {
            Log::Error("Cannot remove the stale head brick " + record.uuid);
        }
    }
    for (const Handle<Component>& handle : created) {
        if (Component* brick = handle.Get()) {
            world->RecalculateEnabledConnectors(*brick);
            world->RecalculateRenderedGeometry(*brick);
        }
    }
    bricksParentedToHeads.clear();
}

}  // namespace tessellon
