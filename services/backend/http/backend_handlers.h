#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "services/backend/backend_settings.h"
#include "services/backend/export/export_worker.h"
#include "services/backend/http/form_fields.h"
#include "services/backend/http/http_answer.h"
#include "services/backend/http/input_checks.h"
#include "services/backend/http/version_rule.h"
#include "services/backend/storage/backend_storage.h"
#include "services/backend/storage/group_committer.h"

namespace tessellon {

// One function per path of the service. Each checks its fields first and refuses bad input
// with a 4xx status and a one-line reason before anything is written; changes go through the
// group commit, so "done" is only answered once they are durable. Thread-safe.
class BackendHandlers {
public:
    using Clock = std::function<double()>;  // seconds since the Unix epoch

    BackendHandlers(const BackendSettings& settings, VersionRule versions, BackendStorage& storage,
                    GroupCommitter& committer, ExportWorker& exports, Clock clock);

    HttpAnswer VersionSupported(const FormFields& form);
    HttpAnswer CreateRoom(const FormFields& form);
    HttpAnswer RoomInfo(const FormFields& form);
    HttpAnswer FetchBricks(const FormFields& query);
    // The brick changes answer once their commit is durable, through `answered` (called
    // once, perhaps on another thread), so that no thread waits for the commit meanwhile.
    using Answered = std::function<void(HttpAnswer)>;
    void SubmitBrick(const FormFields& form, Answered answered);
    void RemoveBrick(const FormFields& form, Answered answered);
    // Whether a brick change of this form needs no database read before its commit (its room
    // is one already found), so that it may run where nothing may wait.
    bool RoomAlreadyFound(const FormFields& form);
    HttpAnswer SetLocked(const FormFields& form);
    HttpAnswer SetNickname(const FormFields& form);
    HttpAnswer ReportException(const FormFields& form);
    HttpAnswer BeginExport(const FormFields& form);
    HttpAnswer Ping(const FormFields& query);
    HttpAnswer ExportPage(const std::string& roomCode);
    HttpAnswer ExportFile(const std::string& roomCode, const std::string& fileName);
    // GET /rooms/CODE/history: a page of the room's brick history, newest first.
    HttpAnswer RoomHistory(const std::string& roomCode, const FormFields& query);
    // POST /rooms/CODE/restore: the owner brings the room back to its state at "time".
    HttpAnswer RestoreRoom(const std::string& roomCode, const FormFields& form);

    // The website address export links start with (no trailing slash).
    void SetPublicUrl(std::string publicUrl) { _publicUrl = std::move(publicUrl); }

private:
    bool RoomExists(const RoomServiceName& name);
    ChangeResult Commit(StorageChange change);
    // Commits a brick change and answers it in the client's words.
    void CommitBrickChange(StorageChange change, Answered answered);
    // Carries the kept room answers along with a committed batch.
    void FollowCommitted(std::span<const StorageChange> changes,
                         std::span<const ChangeResult> results);

    BackendSettings _settings;
    VersionRule _versions;
    BackendStorage& _storage;
    RoomAnswerCache _roomAnswers;
    GroupCommitter& _committer;
    ExportWorker& _exports;
    Clock _clock;
    std::string _publicUrl;
    // Rooms are never deleted and their minor version never changes, so a room once found
    // stays found: every brick change would otherwise read the database before its commit.
    std::mutex _knownRoomsMutex;
    std::unordered_map<std::string, std::string> _knownRooms;  // code -> minor version
};

}  // namespace tessellon
