/*
 * Has the backend restore a room to a given time and tells the connected players what changed.
 * Restore checks the conditions and starts RestoreSequence, which reads the bricks, requests the
 * restore, reads the bricks again and sends the differences as create and destroy messages. The
 * outcome is left in _state, _error, _answer and the two counters, which all runs share, so only
 * one may run at a time.
 */
#include "session/room_restorer.h"

#include <unordered_map>
#include <vector>

#include "backend/brick_server_interface.h"
#include "common/coroutine_with_data.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/room/room_connection.h"
#include "session/session_manager.h"
#include "world/brick_swapper.h"
#include "world/room_message.h"
#include "world/room_rpc.h"

namespace tessellon {

namespace {

// What a finished backend call yielded, or R with the error "no answer" when it yielded nothing.
template <class R>
R AnswerOf(const CoroutineWithData& call) {
    if (const auto* answer = call.ResultAs<R>()) return *answer;
    R none;
    none.error = "no answer";
    return none;
}

}  // namespace

// True means only that the restore has started; how it ends shows in the state and error later. A
// refusal sets the error but leaves the state as it was.
bool RoomRestorer::Restore(double time) {
    if (_state == State::Running) {
        _error = "a restore is running";
        return false;
    }
    SessionManager* session = sessionManager.Get();
    RoomConnection* connection = session ? session->roomService.Get() : nullptr;
    if (!session || !connection || !connection->connected() || session->GetRoomName().empty()) {
        _error = "not in a room";
        return false;
    }
    // The state and the cleared results come before the start, because the sequence can fail at
    // once and its Failed must not be overwritten.
    _state = State::Running;
    _answer = {};
    _announcedCreates = 0;
    _announcedRemovals = 0;
    _error.clear();
    // The names are passed by value, so the sequence keeps to the room it started with. The
    // restore call takes the code, the brick reads take the connection's room name.
    StartSequence(RestoreSequence(session->GetRoomName(), connection->roomName(), time));
    return true;
}

void RoomRestorer::Fail(std::string error) {
    // Logged first, as the next line moves the text away.
    Log::Error("Room restore: " + error);
    _error = std::move(error);
    _state = State::Failed;
}

Sequence RoomRestorer::RestoreSequence(std::string roomCode, std::string roomName, double time) {
    BrickServerInterface* server = BrickServerInterface::GetInstance();
    if (!server) {
        Fail("no backend client");
        co_return;
    }
    RoomBricksResponse before;
    {
        // Has to be read before the restore, since the differences are worked out against this
        // copy.
        CoroutineWithData fetch(*this, server->FetchRoomBricks(roomName));
        co_await fetch.coroutine;
        before = AnswerOf<RoomBricksResponse>(fetch);
    }
    if (!before.error.empty()) {
        Fail("the room's bricks could not be read: " + before.error);
        co_return;
    }
    {
        CoroutineWithData restore(*this, server->RestoreRoom(roomCode, time));
        co_await restore.coroutine;
        _answer = AnswerOf<RoomRestoreResponse>(restore);
    }
    if (!_answer.error.empty()) {
        Fail(_answer.error);
        co_return;
    }
    RoomBricksResponse after;
    {
        CoroutineWithData fetch(*this, server->FetchRoomBricks(roomName));
        co_await fetch.coroutine;
        after = AnswerOf<RoomBricksResponse>(fetch);
    }
    if (!after.error.empty()) {
        // By now the backend has restored the room, and no player has been told.
        Fail("restored, but the room could not be read again: " + after.error);
        co_return;
    }

    // What the restore changed, record by record.
    std::unordered_map<std::string, std::string> was;
    // Bricks are compared by their JSON text, so a difference in any field written there counts as
    // a change.
    for (const Brick& brick : before.bricks) was.emplace(brick.uuid, ToJson(brick));
    std::vector<RPCMessage> messages;
    for (const Brick& brick : after.bricks) {
        const auto found = was.find(brick.uuid);
        // With A and B before, and a changed A and a new C after, this sends create for A and C. A
        // changed brick gets no destroy first.
        if (found == was.end() || found->second != ToJson(brick)) {
            messages.push_back({"create", brick});
        }
        // Erasing what still exists leaves in the map just the bricks that are gone, B in that
        // example, for the loop below.
        if (found != was.end()) was.erase(found);
    }
    for (const Brick& brick : before.bricks) {
        if (was.contains(brick.uuid)) messages.push_back({"destroy", brick});
    }

    int sentThisFrame = 0;
    for (const RPCMessage& message : messages) {
        // Looked up again for every message, because the waits between batches give time to leave
        // the room or join another.
        SessionManager* session = sessionManager.Get();
        RoomConnection* connection = session ? session->roomService.Get() : nullptr;
        if (!connection || !connection->connected() || connection->roomName() != roomName) {
            Fail("restored, but the room was left before every player was told");
            co_return;
        }
        BrickSwapper::SendMessageOverRPC(message, *connection);
        // Here as in every other client: through the room messages' own receiver.
        if (auto* receiver = scene().FindObjectOfType<RoomRpc>()) {
            receiver->Receive(RoomMessage::Encode(message), connection->clientID());
        }
        (message.type == "create" ? _announcedCreates : _announcedRemovals) += 1;
        // Spreads a large restore over several frames: with a limit of 10, 25 messages would pause
        // after the 10th and the 20th.
        if (++sentThisFrame == MessagesPerFrame) {
            sentThisFrame = 0;
            co_await NextFrame{};
        }
    }
    Log::Info("Room " + roomCode + " restored: " + std::to_string(_announcedCreates) +
              " bricks placed and " + std::to_string(_announcedRemovals) + " removed");
    // Reached only when all messages are out; a restore that changed nothing gets here with both
    // counters at 0.
    _state = State::Done;
}

}  // namespace tessellon
