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

    // Starts the create sequence unless one runs.
    void CreateRoom(const std::string& roomName);
    bool creating() const { return static_cast<bool>(_createGuard); }

private:
    Sequence Create(std::string roomName);
    void Fail(const std::string& text);
    SequenceHandle _createGuard;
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
