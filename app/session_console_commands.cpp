/*
 * Runs the room commands of the console and answers them in JSON. A handler either answers at once
 * or hands back a check, which returns nullopt until the outcome is known. Create and join first
 * pass through AfterStartUp, then begin their work on the session's own pages. A scene reload
 * replaces the session and its pages, so the checks look these up on each call and compare
 * scene.reloadCount() with the value noted at the beginning. For create and join a changed count
 * means failure, for leave it means success.
 */
#include "app/session_console_commands.h"

#include <functional>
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
        // The visitor receives each JSON key with its value; the other answer structs list their
        // keys in the same way.
        v("event", event);
    }
};
// Answers a create that succeeded, with the code players need to join.
struct CodeEvent {
    std::string event;
    std::string code;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
    }
};
// Answers a create or join that failed; status holds the reason in words.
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
    // Stays -1 when the session has no room service to ask.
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
    // x, y, z in world space, or relative to the parent transform when headClientId is not -1.
    std::vector<float> pos;
    // A quaternion in the order x, y, z, w, in the same space as pos.
    std::vector<float> rot;
    int color = 0;
    // The client whose head carries the brick, or -1 for a brick on no head.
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
    // A fixed word from StageName, suited to scripts, while status below is the wording the player
    // reads.
    std::string stage;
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
        v("stage", stage);
        v("status", status);
    }
};

// ---- helpers ----------------------------------------------------------------------------------

std::string PlainText(const Handle<Text>& text) {
    // A missing text reads like an empty one, so callers need not test the handle.
    return text ? text->PlainText() : "";
}

// An object that is active itself but sits under an inactive parent does not count as shown.
bool Shown(const Handle<GameObject>& object) {
    return object && object->activeInHierarchy();
}

SessionManager* FindSession(Scene& scene) {
    return scene.FindObjectOfType<SessionManager>(true);
}

// Gives 0 while no store exists, the same as for an empty store.
int StoredBricks() {
    const BrickStore* store = BrickStore::GetInstance();
    return store ? static_cast<int>(store->Count()) : 0;
}

// What the player reads at the moment: the page that is up and its text.
std::string WhatThePlayerSees(Scene& scene, SessionManager& session) {
    // Only the Menu stage leaves the switch. The tests after it run in order of precedence, so
    // with several pages active the first match decides: tutorial, error page, create-room page,
    // nickname page, and the main menu when nothing else fits.
    switch (session.stage()) {
        case SessionManager::Stage::InRoom: {
            // Code 123456, name Castle and an open menu give "In room 123456: Castle (menu open)";
            // without a name the colon is left out too.
            std::string seen = "In room " + PlainText(session.menuRoomCodeDisplay);
            const std::string name = PlainText(session.roomNameLabel);
            if (!name.empty()) seen += ": " + name;
            return session.InGameMenuUp() ? seen + " (menu open)" : seen;
        }
        case SessionManager::Stage::Leaving:
            return "Leaving the room...";
        case SessionManager::Stage::Joining:
        case SessionManager::Stage::JoinFailed:
            return PlainText(session.joiningStatusText);
        case SessionManager::Stage::Menu:
            break;
    }
    // The tutorial keeps the session on its menu stage while the player is in its room.
    if (session.tutorialStarted()) {
        if (!session.Connected()) return "Starting the tutorial...";
        const std::string seen = "In the tutorial, room " + session.CurrentRoom();
        return session.InGameMenuUp() ? seen + " (menu open)" : seen;
    }
    if (session.errorMenu && session.errorMenu->activeSelf()) {
        const std::string reason = PlainText(session.errorReasonText);
        return reason.empty() ? "Error page" : "Error page: " + reason;
    }
    if (auto* page = scene.FindObjectOfType<LoadingScreen>(true)) {
        // The code screen goes before the page's loading text, so once a room's code is up, that
        // is what gets reported.
        if (page->roomCodeScreen && page->roomCodeScreen->gameObject().activeSelf())
            return PlainText(page->roomCodeScreen->text);
        if (page->gameObject().activeSelf()) return PlainText(page->loadingText);
    }
    if (Shown(session.enterNamePage)) return "Enter a nickname";
    return "Main menu";
}

// The tutorial has no stage of its own: it is the Menu stage with tutorialStarted() set, so it
// must be tested before the switch, which would call it "menu".
const char* StageName(const SessionManager& session) {
    const SessionManager::Stage stage = session.stage();
    if (stage == SessionManager::Stage::Menu && session.tutorialStarted()) return "tutorial";
    switch (stage) {
        case SessionManager::Stage::Menu:
            return "menu";
        case SessionManager::Stage::Joining:
            return "joining";
        case SessionManager::Stage::JoinFailed:
            return "join-failed";
        case SessionManager::Stage::InRoom:
            return "in-room";
        case SessionManager::Stage::Leaving:
            return "leaving";
    }
    return "?";
}

// ---- commands ---------------------------------------------------------------------------------

// Whether the session has started up: its main menu is up, or it handed over to the tutorial.
bool StartedUp(const SessionManager& session) {
    return session.menuReady() || session.tutorialStarted();
}

// Runs `begin` once the scene's session has started up. Right after a leave the scene holds a
// fresh session whose start-up has not run yet; that start-up forgets any room code, so a
// command that begins a join waits for it. `begin` answers at once or hands back the check of
// what it began.
ConsoleReply AfterStartUp(Scene& scene, std::function<ConsoleReply(SessionManager&)> begin) {
    SessionManager* session = FindSession(scene);
    if (!session) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    if (StartedUp(*session)) return begin(*session);
    // One check with two phases. Until start-up is done it returns nullopt; then it runs begin a
    // single time and keeps the resulting check in begun, to which later calls go directly.
    // Without begun, each further call would begin the create or join again.
    return ConsoleReply::Later(
        [&scene, begin = std::move(begin),
         begun = ConsoleReply::Check()]() mutable -> std::optional<std::string> {
            if (begun) return begun();
            // Looked up on each call, because a reload during the wait puts another session in the
            // scene.
            SessionManager* s = FindSession(scene);
            if (!s || !StartedUp(*s)) return std::nullopt;
            ConsoleReply reply = begin(*s);
            // A refusal, for instance, is final, so there is nothing left to wait for.
            if (!reply.pending()) return reply.answer();
            begun = reply.check();
            return begun();
        });
}

ConsoleReply BeginCreate(Scene& scene, SessionManager& session, const std::string& name) {
    auto* page = scene.FindObjectOfType<LoadingScreen>(true);
    if (!page)
        return ConsoleReply::Now(ToJson(StatusEvent{"create-failed", "no create-room page"}));
    // Asked before any page is switched, so a refused create leaves the player's screen as it was.
    if (const std::string refusal = page->CreateRefusal(); !refusal.empty()) {
        return ConsoleReply::Now(
            ToJson(StatusEvent{"create-failed", "Not creating a room: " + refusal}));
    }
    // A code screen still up from an earlier create would take precedence over the loading text in
    // WhatThePlayerSees and show the old code.
    if (page->roomCodeScreen) page->roomCodeScreen->gameObject().SetActive(false);
    session.DisableAllMenus();
    page->gameObject().SetActive(true);
    page->CreateRoom(name);
    const int reloads = scene.reloadCount();
    // The scene is held by reference and must outlive the check; the reload count is a copy, fixed
    // at this moment.
    return ConsoleReply::Later([&scene, reloads]() -> std::optional<std::string> {
        auto* current = scene.FindObjectOfType<LoadingScreen>(true);
        // After a reload the page found is not the one that began creating, so its flags say
        // nothing about this create.
        if (scene.reloadCount() != reloads || !current) {
            return ToJson(StatusEvent{"create-failed", "the scene was reloaded"});
        }
        // Must be tested before created(): while the page is still at work, a missing result is
        // not yet a failure.
        if (current->creating()) return std::nullopt;
        if (current->created() && current->roomCodeScreen) {
            return ToJson(CodeEvent{"room-created", current->roomCodeScreen->code()});
        }
        // Neither creating nor created means the attempt ended without a room; the page's loading
        // text gives the reason.
        return ToJson(StatusEvent{"create-failed", PlainText(current->loadingText)});
    });
}

ConsoleReply Create(ConsoleCommandContext& c) {
    Scene& scene = c.scene;
    const std::string name = c.rest.empty() ? "My World" : c.rest;
    // Tested before the wait, so a scene without the page answers at once. BeginCreate looks for
    // the page again, since the scene may have been reloaded by then.
    if (!FindSession(scene) || !scene.FindObjectOfType<LoadingScreen>(true))
        return ConsoleReply::Now(ToJson(StatusEvent{"create-failed", "no create-room page"}));
    // The name is copied into the lambda, which may run long after this handler has returned.
    return AfterStartUp(scene, [&scene, name](SessionManager& session) {
        return BeginCreate(scene, session, name);
    });
}

ConsoleReply BeginJoin(Scene& scene, SessionManager& session, const std::string& code) {
    // Asked before the menus are hidden, so a refused join changes nothing on screen.
    if (const std::string refusal = session.JoinRefusal(); !refusal.empty()) {
        return ConsoleReply::Now(ToJson(StatusEvent{"join-failed", "Not joining: " + refusal}));
    }
    session.DisableAllMenus();
    if (session.loadingPage) session.loadingPage->SetActive(true);
    session.JoinRoomWrapper(code);
    const int reloads = scene.reloadCount();
    return ConsoleReply::Later([&scene, reloads]() -> std::optional<std::string> {
        SessionManager* s = FindSession(scene);
        // Has to come before the switch, which would otherwise judge the join by the stage of a
        // new session that never took part in it.
        if (scene.reloadCount() != reloads || !s) {
            // The join ended in a return to the menu (the room never connected, or dropped).
            const auto& error = LoadingError::GetError();
            return ToJson(StatusEvent{"join-failed", error ? *error : "the scene was reloaded"});
        }
        // Joining and Leaving keep the check waiting, InRoom is success, and JoinFailed or Menu
        // without a reload counts as failure, with the joining page's text as the reason.
        switch (s->stage()) {
            case SessionManager::Stage::Joining:
            case SessionManager::Stage::Leaving:  // the reload comes next
                return std::nullopt;
            case SessionManager::Stage::InRoom: {
                JoinedEvent joined;
                joined.code = s->GetRoomName();
                joined.clientId = s->roomService ? s->roomService->clientID() : -1;
                joined.bricks = StoredBricks();
                return ToJson(joined);
            }
            case SessionManager::Stage::JoinFailed:
            case SessionManager::Stage::Menu:
                break;
        }
        return ToJson(StatusEvent{"join-failed", PlainText(s->joiningStatusText)});
    });
}

ConsoleReply Join(ConsoleCommandContext& c) {
    if (c.rest.empty()) return ConsoleReply::Now(ConsoleError("join needs a room code"));
    Scene& scene = c.scene;
    // Captures a copy of the code and not c, which is only a reference to the caller's context.
    return AfterStartUp(scene, [&scene, code = c.rest](SessionManager& session) {
        return BeginJoin(scene, session, code);
    });
}

ConsoleReply Leave(ConsoleCommandContext& c) {
    SessionManager* session = FindSession(c.scene);
    if (!session) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    // A leave already under way is not started a second time; the command then just waits for its
    // reload.
    if (session->stage() != SessionManager::Stage::Leaving) {
        // A guarded join keeps the leave from starting; it would never come.
        if (session->joinGuardHeld()) {
            return ConsoleReply::Now(ConsoleError("a join is running: leave once it has ended"));
        }
        session->BackToMenuWrapper();
    }
    Scene& scene = c.scene;
    const int reloads = scene.reloadCount();
    return ConsoleReply::Later([&scene, reloads]() -> std::optional<std::string> {
        // The reload completes the leave, so a changed count is the whole test. With a count of 3
        // noted above, the answer comes once it reads 4.
        if (scene.reloadCount() == reloads) return std::nullopt;
        return ToJson(EventOnly{"left"});
    });
}

ConsoleReply Bricks(ConsoleCommandContext&) {
    BricksEvent answer;
    if (BrickStore* store = BrickStore::GetInstance()) {
        for (const auto& [uuid, handle] : store->Values()) {
            GameObject* brick = handle.Get();
            // An entry whose object is gone is left out, so this list can be shorter than the
            // brick count that status reports.
            if (!brick) continue;
            auto* attach = brick->GetComponent<BrickAttach>();
            // A brick on a head is given relative to its parent, others in world space. The reader
            // tells the two apart by headClientId, so the pose and that field must follow the same
            // condition.
            const bool onHead = attach && attach->headClientId != -1;
            const Transform& t = brick->transform();
            const glm::vec3 p = onHead ? t.localPosition() : t.position();
            const glm::quat r = onHead ? t.localRotation() : t.rotation();
            // An object without BrickAttach is still listed: its own name serves as the type, and
            // colour and head client are -1.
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
    // May be null, in which case the client id is reported as -1 and the players as 0.
    RoomConnection* room = session->roomService.Get();
    StatusLineEvent status;
    status.connected = session->Connected();
    status.loading = session->Loading();
    status.room = session->CurrentRoom();
    status.clientId = room ? room->clientID() : -1;
    status.bricks = StoredBricks();
    status.players = room ? static_cast<int>(room->avatarRegistry().avatars().size()) : 0;
    status.stage = StageName(*session);
    status.status = WhatThePlayerSees(c.scene, *session);
    return ConsoleReply::Now(ToJson(status));
}

}  // namespace

// Each entry pairs a command word, its argument hint and its help text with a handler above.
void AddSessionConsoleCommands(ConsoleCommandRegistry& registry) {
    registry.Add({"create", "[NAME]",
                  "creates a room (default name \"My World\") and shows its code", Create});
    registry.Add({"join", "CODE", "joins the room with the 6- or 8-digit code", Join});
    registry.Add({"leave", "", "leaves the room for the main menu", Leave});
    registry.Add({"bricks", "", "lists the placed bricks with their poses and colours", Bricks});
    registry.Add({"status", "", "tells the room, the connection and what the player sees", Status});
}

}  // namespace tessellon
