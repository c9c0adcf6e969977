#include "app/session_console_commands.h"

#include <memory>
#include <vector>

#include "app/console_command.h"
#include "catalogue/color_int.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "session/loading_error.h"
#include "session/loading_screen.h"
#include "session/session_manager.h"
#include "snapping/brick_attach.h"
#include "world/brick_store.h"

namespace tessellon {
namespace {

// ---- answers ----------------------------------------------------------------------------------

struct EventOnly {
    std::string event;
    template <class V>
    void Fields(V& v) {
        v("event", event);
    }
};
struct CodeEvent {
    std::string event;
    std::string code;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
    }
};
struct StatusEvent {
    std::string event;
    std::string status;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("status", status);
    }
};
struct JoinedEvent {
    std::string event = "joined";
    std::string code;
    int clientId = -1;
    int bricks = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
        v("clientId", clientId);
        v("bricks", bricks);
    }
};
struct BrickLine {
    std::string uuid;
    std::string type;
    std::vector<float> pos;
    std::vector<float> rot;
    int color = 0;
    int headClientId = -1;
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("type", type);
        v("pos", pos);
        v("rot", rot);
        v("color", color);
        v("headClientId", headClientId);
    }
};
struct BricksEvent {
    std::string event = "bricks";
    std::vector<BrickLine> bricks;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("bricks", bricks);
    }
};
struct StatusLineEvent {
    std::string event = "status";
    bool connected = false;
    bool loading = false;
    std::string room;
    int clientId = -1;
    int bricks = 0;
    int players = 0;
    std::string status;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("connected", connected);
        v("loading", loading);
        v("room", room);
        v("clientId", clientId);
        v("bricks", bricks);
        v("players", players);
        v("status", status);
    }
};

// ---- helpers ----------------------------------------------------------------------------------

std::string PlainText(const Handle<Text>& text) {
    return text ? text->PlainText() : "";
}

bool Shown(const Handle<GameObject>& object) {
    return object && object->activeInHierarchy();
}

SessionManager* FindSession(Scene& scene) {
    return scene.FindObjectOfType<SessionManager>(true);
}

int StoredBricks() {
    const BrickStore* store = BrickStore::GetInstance();
    return store ? static_cast<int>(store->Count()) : 0;
}

// ---- commands ---------------------------------------------------------------------------------

ConsoleReply Create(ConsoleCommandContext& c) {
    SessionManager* session = FindSession(c.scene);
    auto* page = c.scene.FindObjectOfType<LoadingScreen>(true);
    if (!session || !page)
        return ConsoleReply::Now(ToJson(StatusEvent{"create-failed", "no create-room page"}));
    if (page->roomCodeScreen) page->roomCodeScreen->gameObject().SetActive(false);
    session->DisableAllMenus();
    page->gameObject().SetActive(true);
    page->CreateRoom(c.rest.empty() ? "My World" : c.rest);
    Scene& scene = c.scene;
    const int reloads = scene.reloadCount();
    return ConsoleReply::Later([&scene, reloads]() -> std::optional<std::string> {
        auto* current = scene.FindObjectOfType<LoadingScreen>(true);
        if (scene.reloadCount() != reloads || !current) {
            return ToJson(StatusEvent{"create-failed", "the scene was reloaded"});
        }
        if (current->roomCodeScreen && current->roomCodeScreen->gameObject().activeSelf()) {
            return ToJson(CodeEvent{"room-created", current->roomCodeScreen->code()});
        }
        if (Shown(current->backButton)) {
            return ToJson(StatusEvent{"create-failed", PlainText(current->loadingText)});
        }
        return std::nullopt;
    });
}

ConsoleReply Join(ConsoleCommandContext& c) {
    if (c.rest.empty()) return ConsoleReply::Now(ConsoleError("join needs a room code"));
    SessionManager* session = FindSession(c.scene);
    if (!session) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    session->DisableAllMenus();
    if (session->loadingPage) session->loadingPage->SetActive(true);
    const std::string code = c.rest;
    session->JoinRoomWrapper(code);
    Scene& scene = c.scene;
    const int reloads = scene.reloadCount();
    auto framesWaited = std::make_shared<int>(0);
    return ConsoleReply::Later([&scene, reloads, code,
                                framesWaited]() -> std::optional<std::string> {
        ++*framesWaited;
        SessionManager* s = FindSession(scene);
        if (scene.reloadCount() != reloads || !s) {
            const auto& error = LoadingError::GetError();
            return ToJson(StatusEvent{"join-failed", error ? *error : "the scene was reloaded"});
        }
        if (Shown(s->joiningBackButton)) {
            return ToJson(StatusEvent{"join-failed", PlainText(s->joiningStatusText)});
        }
        if (s->Connected() && !s->Loading() && !s->joinGuardHeld() && *framesWaited > 1) {
            JoinedEvent joined;
            joined.code = code;
            joined.clientId = s->roomService->clientID();
            joined.bricks = StoredBricks();
            return ToJson(joined);
        }
        return std::nullopt;
    });
}

ConsoleReply Leave(ConsoleCommandContext& c) {
    SessionManager* session = FindSession(c.scene);
    if (!session) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    session->BackToMenuWrapper();
    Scene& scene = c.scene;
    const int reloads = scene.reloadCount();
    return ConsoleReply::Later([&scene, reloads]() -> std::optional<std::string> {
        if (scene.reloadCount() == reloads) return std::nullopt;
        return ToJson(EventOnly{"left"});
    });
}

ConsoleReply Bricks(ConsoleCommandContext&) {
    BricksEvent answer;
    if (BrickStore* store = BrickStore::GetInstance()) {
        for (const auto& [uuid, handle] : store->Values()) {
            GameObject* brick = handle.Get();
            if (!brick) continue;
            auto* attach = brick->GetComponent<BrickAttach>();
            const bool onHead = attach && attach->headClientId != -1;
            const Transform& t = brick->transform();
            const glm::vec3 p = onHead ? t.localPosition() : t.position();
            const glm::quat r = onHead ? t.localRotation() : t.rotation();
            answer.bricks.push_back({uuid,
                                     attach ? attach->normalPrefabName : brick->name(),
                                     {p.x, p.y, p.z},
                                     {r.x, r.y, r.z, r.w},
                                     attach ? ColorInt::Color32ToInt(attach->Color()) : -1,
                                     attach ? attach->headClientId : -1});
        }
    }
    return ConsoleReply::Now(ToJson(answer));
}

ConsoleReply Status(ConsoleCommandContext& c) {
    SessionManager* session = FindSession(c.scene);
    if (!session) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    RoomConnection* room = session->roomService.Get();
    StatusLineEvent status;
    status.connected = session->Connected();
    status.loading = session->Loading();
    status.room = session->GetRoomName();
    status.clientId = room ? room->clientID() : -1;
    status.bricks = StoredBricks();
    status.players = room ? static_cast<int>(room->avatarRegistry().avatars().size()) : 0;
    status.status = PlainText(session->joiningStatusText);
    return ConsoleReply::Now(ToJson(status));
}

}  // namespace

void AddSessionConsoleCommands(ConsoleCommandRegistry& registry) {
    registry.Add({"create", "[NAME]",
                  "creates a room (default name \"My World\") and shows its code", Create});
    registry.Add({"join", "CODE", "joins the room with the 6- or 8-digit code", Join});
    registry.Add({"leave", "", "leaves the room for the main menu", Leave});
    registry.Add({"bricks", "", "lists the placed bricks with their poses and colours", Bricks});
    registry.Add({"status", "", "tells the room, the connection and what the player sees", Status});
}

}  // namespace tessellon
