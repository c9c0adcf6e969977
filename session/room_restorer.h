#pragma once

#include <cstdint>
#include <string>

#include "backend/room_history_answers.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/sequence.h"

namespace tessellon {

class SessionManager;

// Brings the room the session is in back to an earlier moment, for its owner, and shows every
// player in the room the result live: it reads the room's stored bricks, asks the backend to
// restore, reads them again, and announces each difference with the room messages the room
// already speaks ("create" for a brick placed or changed back, "destroy" for one removed),
// applying each here through the same receiver the other players use. The backend tells
// nobody itself, so a player who is not in the room finds the restored room on joining.
//
// Idle -> running -> done or failed; one restore at a time.
class RoomRestorer final : public Component {
public:
    enum class State { Idle, Running, Done, Failed };

    Handle<SessionManager> sessionManager;  // the room's code and its connection

    // Starts a restore to `time` (the room clock, Unix seconds); false, with error() set,
    // when none can start (not in a room, or one is running).
    bool Restore(double time);

    State state() const { return _state; }
    // After Done: the backend's answer; the messages sent (and applied here).
    const RoomRestoreResponse& answer() const { return _answer; }
    std::int32_t announcedCreates() const { return _announcedCreates; }
    std::int32_t announcedRemovals() const { return _announcedRemovals; }
    // After Failed: why, in one line.
    const std::string& error() const { return _error; }

    // Messages sent in one frame at most, so that a large restore keeps to the room
    // service's budgets and the frame rate.
    static constexpr int MessagesPerFrame = 64;

private:
    Sequence RestoreSequence(std::string roomCode, std::string roomName, double time);
    void Fail(std::string error);

    State _state = State::Idle;
    RoomRestoreResponse _answer;
    std::int32_t _announcedCreates = 0;
    std::int32_t _announcedRemovals = 0;
    std::string _error;
};

}  // namespace tessellon
