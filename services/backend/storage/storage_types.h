#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tessellon {

// The values of one placed brick as the client submits them and reads them back.
struct BrickValues {
    std::string uuid;
    std::string type;
    std::int32_t matId = 0;
    std::int32_t color = 0;
    float posX = 0, posY = 0, posZ = 0;
    float rotX = 0, rotY = 0, rotZ = 0, rotW = 1;
    std::int32_t headClientId = -1;
};

struct RoomRecord {
    std::string code;
    std::string name;
    std::string ownerUserId;
    std::string minorVersion;
    bool locked = false;
    // Grows with every committed batch that changed the room's bricks or lock; an answer
    // built at one revision is still the room's answer while the revision is unchanged.
    std::int64_t revision = 0;
};

struct ExportRecord {
    enum class State { Running, Finished, Failed };
    std::int64_t id = 0;
    std::string roomCode;
    State state = State::Running;
    double requestedAt = 0;  // seconds since the Unix epoch
};

struct PresenceRecord {
    std::string userId;
    std::string roomCode;
    std::string minorVersion;
    double firstSeen = 0;
    double lastSeen = 0;
};

struct ExceptionRecord {
    std::string room, userId, version, condition, stackTrace, type;
    double at = 0;

    // What a report counts against the reports' storage budget.
    std::int64_t Bytes() const {
        return static_cast<std::int64_t>(room.size() + userId.size() + version.size() +
                                         condition.size() + stackTrace.size() + type.size());
    }
};

// The bytes of the reports kept, and how many were dropped to keep within the budget.
struct ReportTotals {
    std::int64_t bytes = 0;
    std::int64_t dropped = 0;
};

// The changes that go through the group commit. Each is checked and applied inside the one
// transaction of its batch, so that a check (the lock, the brick's last timestamp, the export
// cool-down) and the write it guards can never be split by another change.
struct CreateRoomChange {
    RoomRecord room;
    double at = 0;
};
struct SubmitBrickChange {
    std::string roomCode;
    std::string userId;
    BrickValues brick;
    double timestamp = 0;  // the room clock of the change
};
struct RemoveBrickChange {
    std::string roomCode;
    std::string userId;
    std::string uuid;
    double timestamp = 0;
};
struct SetLockedChange {
    std::string roomCode;
    std::string userId;
    bool locked = false;
};
struct SetNicknameChange {
    std::string userId;
    std::string nickname;
    double at = 0;
};
struct ReportExceptionChange {
    ExceptionRecord report;
    // Bytes of reports kept at most (0: no limit); the oldest are dropped to make room.
    std::int64_t budgetBytes = 0;
};
struct RecordPingChange {
    PresenceRecord presence;  // lastSeen is the time of this ping
};
struct BeginExportChange {
    std::string roomCode;
    double at = 0;
    double cooldownSeconds = 300;
};
// Brings the room's bricks back to their state at `at` (room clock), as the brick history
// tells it, by writing the differences as new changes of their own: so that a restore is in
// the history too, and restoring to a moment before it undoes it. The owner's only. `at`
// must not be after `now`; the new changes carry `now`, or a moment after the room's newest
// change when that is later (a brick stamped by a clock that runs ahead still gives way).
struct RestoreRoomChange {
    std::string roomCode;
    std::string userId;
    double at = 0;
    double now = 0;
};

using StorageChange = std::variant<CreateRoomChange, SubmitBrickChange, RemoveBrickChange,
                                   SetLockedChange, SetNicknameChange, ReportExceptionChange,
                                   RecordPingChange, BeginExportChange, RestoreRoomChange>;

enum class ChangeOutcome {
    Done,
    NoSuchRoom,
    NotPermitted,  // the room is locked against this user, or the user is not the owner
    Outdated,      // a newer change of the same brick is already stored
    CodeTaken,     // create-room raced another creator for the code
    EmptyRoom,
    RateLimited,
    Failed,  // the database refused; nothing of this change was written
};

struct ChangeResult {
    ChangeOutcome outcome = ChangeOutcome::Failed;
    std::int64_t exportId = 0;  // for BeginExportChange that is Done
    // The revision the committed batch took the change's room to, when this change altered
    // the room's bricks or lock; 0 when it altered nothing (refused, outdated, or a submit
    // older than the stored brick).
    std::int64_t roomRevision = 0;
    // For RestoreRoomChange that is Done: the bricks it placed (or changed back) and removed,
    // and the room clock its new history entries carry.
    std::int64_t restoredPlaced = 0;
    std::int64_t restoredRemoved = 0;
    double restoredAt = 0;
};

// What the brick history keeps of one accepted change.
enum class HistoryKind { Submit = 0, Remove = 1, RestoreSubmit = 2, RestoreRemove = 3 };

struct HistoryEntry {
    double time = 0;  // the room clock of the change
    std::string userId;
    HistoryKind kind = HistoryKind::Submit;
    std::string uuid;
    std::string type;  // of the brick placed or removed; empty for a brick never seen
};

}  // namespace tessellon
