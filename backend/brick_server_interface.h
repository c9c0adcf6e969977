#pragma once

#include <cstdint>
#include <string>

#include "backend/backend_answers.h"
#include "backend/backend_client_settings.h"
#include "common/brick.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/sequence.h"

namespace tessellon {

class RoomConnection;
class RoomRules;
class HttpForm;

// The one place where requests to the backend service are made (the room download and the
// analytics ping send their own). Every request is a sequence on this component that goes on
// when its HTTP request has completed; nothing is retried. Submits and removes that fail are
// counted, and the sixth counted failure reloads the scene, which brings the player back to
// the main menu.
//
// Form values are text: floats and the room clock in their shortest round-trip form with "."
// as decimal point, integers in decimal, booleans "True"/"False". "room" is the room-service
// room name of the given connection; "userid" is UserId::Get(); "timestamp" is the
// connection's room clock when the form is filled.
//
// The fire-and-forget requests hold the connection weakly: gone by the time the form is
// filled, the request is dropped with an error in the log.
class BrickServerInterface final : public Component {
public:
    // The component on the scene object tagged "SendBrickToServer", found once and kept.
    static BrickServerInterface* GetInstance();

    // The room rules component (implements RoomRules): locked when the service says the room
    // is locked against this user.
    Handle<Component> roomOwnershipSync;
    BackendHosts hosts;

    // --- fire and forget ------------------------------------------------------------------
    // Stores a placed brick (brick-submit2 on the second region host, no time-out).
    void SendBrick(const Brick& brick, RoomConnection& roomService);
    // Deletes a stored brick (remove-bricks, no time-out).
    void RemoveBrick(const std::string& uuid, RoomConnection& roomService);
    // Stores the room's lock (set-locked, no time-out).
    void SetLocked(bool locked, RoomConnection& roomService);
    // Stores the user's nickname (setnickname, 15 s).
    void SetNickname(const std::string& nickname);

    // --- sequences whose last yielded value is the answer (run them with CoroutineWithData) -
    // Yields an IsVersionSupportedResponse, or nothing when the answer cannot be read (10 s).
    Sequence GetIsVersionSupported();
    // Always yields a CreateRoomResponse (15 s).
    Sequence CreateRoom(std::string roomName);
    // Always yields a RoomInfoResponse (15 s).
    Sequence RoomInfo(std::string roomServiceRoomName);
    // Always yields a StartExportResponse (15 s).
    Sequence StartExport(std::string roomCode);
    // Reports a log line; yields nothing (20 s).
    Sequence SendException(std::string condition, std::string stacktrace, std::string type);
    // Always yields a RoomHistoryResponse: a page (from 1) of the room's history (15 s).
    Sequence RoomHistory(std::string roomCode, std::int32_t page);
    // Always yields a RoomRestoreResponse: the room back to its state at `time` (the room
    // clock), which only its owner may ask for (60 s: a large room takes a while).
    Sequence RestoreRoom(std::string roomCode, double time);
    // Always yields a RoomBricksResponse: the room's stored bricks (45 s).
    Sequence FetchRoomBricks(std::string roomServiceRoomName);

    int failedBricks() const { return _failedBricks; }

    // The text of form values.
    static std::string FormText(float value);
    static std::string FormText(double value);
    static std::string FormText(std::int32_t value) { return std::to_string(value); }
    static std::string FormText(bool value) { return value ? "True" : "False"; }

private:
    Sequence SendBrickSequence(Brick brick, Handle<RoomConnection> roomService);
    Sequence RemoveBrickSequence(std::string uuid, Handle<RoomConnection> roomService);
    Sequence SetLockedSequence(bool locked, Handle<RoomConnection> roomService);
    Sequence SetNicknameSequence(std::string nickname);

    void LockRoomFromAnswer();
    void CountFailure();

    std::int32_t _failedBricks = 0;
};

}  // namespace tessellon
