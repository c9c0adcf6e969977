/*
 * Provides two room commands that start work in one frame and poll it after later ones. Each
 * checks its argument and the scene first and answers at once when something is wrong; otherwise
 * it returns a Later reply whose check gives nullopt while the work runs and one JSON line at its
 * end. History owns its backend request through a shared handle, while Restore leaves the work to
 * the scene's RoomRestorer and looks that object up again at each check.
 */
#include "app/history_console_commands.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/console_command.h"
#include "backend/brick_server_interface.h"
#include "backend/room_history_answers.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "session/room_restorer.h"
#include "session/session_manager.h"

namespace tessellon {
namespace {

// History fills this by position, so the order of the members must match its initialiser; the same
// goes for FailedEvent and RestoredEvent.
struct HistoryEvent {
    std::string event = "history";
    std::int32_t page = 0;
    std::int32_t size = 0;
    std::int64_t total = 0;
    std::vector<RoomHistoryEntry> entries;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("page", page);
        v("size", size);
        v("total", total);
        v("entries", entries);
    }
};
struct FailedEvent {
    std::string event;
    std::string message;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("message", message);
    }
};
struct RestoredEvent {
    std::string event = "restored";
    double time = 0;
    std::int64_t placed = 0;
    std::int64_t removed = 0;
    std::int32_t announced = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("time", time);
        v("placed", placed);
        v("removed", removed);
        v("announced", announced);
    }
};

// The whole text as a finite number.
std::optional<double> Seconds(const std::string& text) {
    double value = 0;
    // from_chars skips no leading space and stops at the first character that does not fit, so
    // "12.5s" fails the end test and an empty text fails with an error code. It does accept "inf"
    // and "nan", which isfinite then refuses.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

ConsoleReply History(ConsoleCommandContext& c) {
    std::int32_t page = 1;
    if (!c.rest.empty()) {
        const auto [end, ec] = std::from_chars(c.rest.data(), c.rest.data() + c.rest.size(), page);
        // Refuses "0", "-1", "2x" and numbers too large for 32 bits, which from_chars reports
        // through ec. Without an argument the page stays 1.
        if (ec != std::errc{} || end != c.rest.data() + c.rest.size() || page < 1) {
            return ConsoleReply::Now(ConsoleError("history takes a page number from 1"));
        }
    }
    auto* session = c.scene.FindObjectOfType<SessionManager>(true);
    BrickServerInterface* server = BrickServerInterface::GetInstance();
    if (!session || !server) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    if (session->GetRoomName().empty()) return ConsoleReply::Now(ConsoleError("not in a room"));
    // The handle keeps the request's state (and its answer) alive whatever happens to the scene.
    auto request = std::make_shared<SequenceHandle>(
        server->StartSequence(server->RoomHistory(session->GetRoomName(), page)));
    // The check owns a share of the request and touches neither the scene nor the server. After 30
    // seconds the console answers with a time-out instead.
    return ConsoleReply::Later(
        [request]() -> std::optional<std::string> {
            if (request->IsRunning()) return std::nullopt;
            const auto* answer = request->LastValueAs<RoomHistoryResponse>();
            // The request has ended by now, so a missing value means that it stopped without
            // giving a RoomHistoryResponse. An error from the backend arrives inside a response
            // and is handled next.
            if (!answer) return ToJson(FailedEvent{"history-failed", "the request was stopped"});
            if (!answer->error.empty()) {
                return ToJson(FailedEvent{"history-failed", answer->error});
            }
            return ToJson(HistoryEvent{"history", answer->page, answer->size, answer->total,
                                       answer->entries});
        },
        30);
}

ConsoleReply Restore(ConsoleCommandContext& c) {
    const std::optional<double> time = Seconds(c.rest);
    if (!time) {
        return ConsoleReply::Now(
            ConsoleError("restore takes a time: the room clock in seconds, as history shows"));
    }
    auto* restorer = c.scene.FindObjectOfType<RoomRestorer>();
    if (!restorer) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    // False means that the restore did not start; the reason is read from the restorer at once.
    if (!restorer->Restore(*time)) {
        return ConsoleReply::Now(ToJson(FailedEvent{"restore-failed", restorer->error()}));
    }
    Scene& scene = c.scene;
    // Remembered so that the check can tell this scene from a reloaded one, whose restorer would
    // know nothing of this restore.
    const int reloads = scene.reloadCount();
    return ConsoleReply::Later(
        [&scene, reloads]() -> std::optional<std::string> {
            // Looked up afresh each time, because a pointer kept from the start would dangle after
            // a reload.
            auto* current = scene.FindObjectOfType<RoomRestorer>();
            if (scene.reloadCount() != reloads || !current) {
                return ToJson(FailedEvent{"restore-failed", "the scene was reloaded"});
            }
            switch (current->state()) {
                case RoomRestorer::State::Running:
                // Idle counts as not finished yet, so a restorer that stays idle is ended by the
                // 180 second time-out.
                case RoomRestorer::State::Idle:
                    return std::nullopt;
                case RoomRestorer::State::Failed:
                    return ToJson(FailedEvent{"restore-failed", current->error()});
                case RoomRestorer::State::Done:
                    break;
            }
            const RoomRestoreResponse& answer = current->answer();
            // placed and removed come from the backend's answer, while announced is the restorer's
            // own count: 12 creates and 3 removals announced give 15.
            return ToJson(
                RestoredEvent{"restored", answer.time, answer.placed, answer.removed,
                              current->announcedCreates() + current->announcedRemovals()});
        },
        180);
}

}  // namespace

void AddHistoryConsoleCommands(ConsoleCommandRegistry& registry) {
    // The argument and help texts here are what the console's help command prints.
    registry.Add({"history", "[PAGE]",
                  "lists a page (from 1, newest first) of the room's brick history", History});
    registry.Add({"restore", "TIME",
                  "restores the room (its owner only) to its state at TIME, the room clock in "
                  "seconds as history shows; everyone in the room sees it",
                  Restore});
}

}  // namespace tessellon
