/*
 * Creates a room on the backend and leads on to the page that joins it. CreateRoom asks the
 * session for a refusal and then starts Create, which checks the version, sends the request and
 * ends either in Fail or on the room code screen. _createGuard marks a running creation and is
 * cleared at each of these ends, while _created is set by success alone. RoomCodeScreen keeps the
 * code until its button passes it to the session manager.
 */
#include "session/loading_screen.h"

#include "backend/backend_answers.h"
#include "backend/brick_server_interface.h"
#include "common/coroutine_with_data.h"
#include "common/game_events.h"
#include "platform/engine/log.h"
#include "platform/ui/widgets.h"
#include "session/room_codes.h"
#include "session/session_manager.h"
#include "session/version_check.h"

namespace tessellon {

std::string LoadingScreen::CreateRefusal() const {
    return sessionManager ? sessionManager->JoinRefusal() : std::string();
}

bool LoadingScreen::CreateRoom(const std::string& roomName) {
    if (_createGuard) return true;  // the running creation goes on
    if (const std::string refusal = CreateRefusal(); !refusal.empty()) {
        Log::Warning("Not creating a room: " + refusal);
        return false;
    }
    _created = false;
    SequenceHandle create = StartSequence(Create(roomName));
    // Create may finish inside StartSequence if it has nothing to wait for, and it has then
    // cleared the guard itself. Storing the handle of a finished sequence would undo that.
    if (create.IsRunning()) _createGuard = create;
    return true;
}

// The shared end of a failed creation. The guard is cleared before the event goes out, so a
// listener that calls CreateRoom again is not taken for the creation that just failed.
void LoadingScreen::Fail(const std::string& message) {
    if (loadingText) loadingText->SetText(message);
    if (backButton) backButton->SetActive(true);
    _createGuard = {};
    GameEvents::Emit("error", MessageNotice{message});
}

Sequence LoadingScreen::Create(std::string roomName) {
    if (loadingText) loadingText->SetText("Status: Creating room...");
    if (backButton) backButton->SetActive(false);
    BrickServerInterface* server = BrickServerInterface::GetInstance();
    std::string versionFailure;
    co_await CheckVersion(server, versionFailure);
    // CheckVersion reports through this string; an empty one lets the creation go on.
    if (!versionFailure.empty()) {
        Fail(versionFailure);
        co_return;
    }
    CoroutineWithData create(*server, server->CreateRoom(roomName));
    co_await create.coroutine;
    const auto* answer = create.ResultAs<CreateRoomResponse>();
    // A missing answer is shown as a network failure, like connectivityError; upstreamError has
    // its own text, which carries the community link.
    if (!answer || answer->connectivityError || answer->upstreamError) {
        const std::string link = sessionManager ? sessionManager->communityLink : std::string();
        Fail(answer && answer->upstreamError ? SessionManager::UpstreamText(link)
                                             : std::string(SessionManager::NetworkText));
        co_return;
    }
    // An error field that is present but empty counts as success.
    if (!answer->error || answer->error->empty()) {
        if (roomCodeScreen) {
            roomCodeScreen->SetRoomCode(answer->code.value_or(""));
            roomCodeScreen->gameObject().SetActive(true);
        }
        gameObject().SetActive(false);
        _created = true;
        _createGuard = {};
        co_return;
    }
    Fail("Upstream error: " + *answer->error);
}

void RoomCodeScreen::SetRoomCode(const std::string& code) {
    // The plain code is kept beside the label, because the label shows a text built from it and
    // JoinRoom needs the code itself.
    _code = code;
    if (text) text->SetText(RoomCodes::RoomCodeScreenText(code));
}

void RoomCodeScreen::JoinRoom() {
    gameObject().SetActive(false);
    if (loadingScreen) loadingScreen->SetActive(true);
    if (sessionManager) sessionManager->JoinRoomWrapper(_code);
}

}  // namespace tessellon
