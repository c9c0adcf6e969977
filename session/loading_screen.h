#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/sequence.h"

namespace tessellon {

class RoomCodeScreen;
class SessionManager;
class Text;

// The create-room page: creates a room on the backend service and ends on the room code screen.
class LoadingScreen : public Component {
public:
    Handle<SessionManager> sessionManager;
    Handle<Text> loadingText;
    Handle<GameObject> backButton;
    Handle<RoomCodeScreen> roomCodeScreen;

    // Starts the create sequence unless one runs (true: it goes on). Refused (false, logged)
    // while the session refuses joins: a created room is there to be joined.
    bool CreateRoom(const std::string& roomName);
    // Why CreateRoom would refuse now; empty when it would not.
    std::string CreateRefusal() const;
    bool creating() const { return static_cast<bool>(_createGuard); }
    // The last creation ended on the room code screen (not in an error).
    bool created() const { return _created; }

private:
    Sequence Create(std::string roomName);
    void Fail(const std::string& text);
    SequenceHandle _createGuard;
    bool _created = false;
};

// The page shown after a room was created: its code, and a button that joins it.
class RoomCodeScreen : public Component {
public:
    Handle<Text> text;
    Handle<SessionManager> sessionManager;
    Handle<GameObject> loadingScreen;

    void SetRoomCode(const std::string& code);
    const std::string& code() const { return _code; }
    // The join button: hides this page, shows the loading page and joins the room.
    void JoinRoom();

private:
    std::string _code;
};

}  // namespace tessellon
