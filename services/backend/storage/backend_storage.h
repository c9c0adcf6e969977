#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend/storage/storage_error.h"
#include "services/backend/storage/storage_types.h"

namespace tessellon {

// Everything the backend keeps: rooms, their bricks (with the timestamp of each brick's last
// change, removed bricks kept as markers so that a late older submit cannot bring them back),
// nicknames, exception reports, presence from the analytics ping and export jobs. Every
// brick change it accepts is also kept in the room's append-only brick history, written in
// the transaction of the change itself.
//
// Apply() is called from at most ConcurrentWriters() threads at a time; the readers may be
// called from any number of threads at once. Every method throws StorageError when the database
// fails.
class BackendStorage {
public:
    virtual ~BackendStorage() = default;

    // Applies the changes in order inside one transaction and commits it durably (synced)
    // before returning; result i belongs to change i. When the transaction as a whole fails,
    // each change is tried again in a transaction of its own so that one bad change cannot
    // take the others down; such a change gets Failed.
    virtual std::vector<ChangeResult> Apply(std::span<const StorageChange> changes) = 0;
    // How many Apply() calls may run at once, each in a transaction of its own (1: one at a
    // time). Batches that run beside another hold only brick submits and removals, whose
    // outcome the bricks' timestamps decide whatever the order.
    virtual int ConcurrentWriters() const { return 1; }

    virtual std::optional<RoomRecord> FindRoom(std::string_view code) = 0;
    virtual std::int64_t CountBricks(std::string_view code) = 0;
    // The room's present bricks, in a stable order.
    virtual void ForEachBrick(std::string_view code,
                              const std::function<void(const BrickValues&)>& visit) = 0;
    // The JSON text of each present brick's record (as the client reads it), same order.
    virtual void ForEachBrickRecord(std::string_view code,
                                    const std::function<void(std::string_view)>& visit) = 0;
    virtual std::optional<ExportRecord> LatestExport(std::string_view code) = 0;
    virtual void FinishExport(std::int64_t id, bool succeeded) = 0;
    virtual std::optional<std::string> FindNickname(std::string_view userId) = 0;
    virtual std::vector<PresenceRecord> PresenceInRoom(std::string_view code) = 0;
    virtual std::vector<ExceptionRecord> RecentExceptions(int limit) = 0;
    virtual ReportTotals StoredReportTotals() = 0;
    // The room's brick history, newest first: `limit` entries after skipping `offset`.
    virtual std::vector<HistoryEntry> RoomHistory(std::string_view code, std::int64_t offset,
                                                  int limit) = 0;
    virtual std::int64_t CountHistory(std::string_view code) = 0;
};

}  // namespace tessellon
