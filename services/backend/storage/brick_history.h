#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "services/backend/storage/sql_connection.h"
#include "services/backend/storage/storage_types.h"

namespace tessellon {

// The rooms' brick history on SQL: one row per accepted brick change (placed, removed, or
// either by a restore), never changed once written. It holds the values a placed brick had,
// not its record text, which a restore writes anew from them.
namespace BrickHistory {

// The table and its index, with the same placeholders as the rest of the schema and
// HISTORY_ID: the rowid on SQLite; on PostgreSQL a number from a sequence without an index of
// its own, as nothing looks an entry up by it (the room's index orders them).
inline constexpr std::string_view SchemaTemplate = R"(
CREATE TABLE IF NOT EXISTS brick_history (
    id HISTORY_ID,
    room TEXT NOT NULL,
    ts DOUBLE NOT NULL,
    user_id TEXT NOT NULL,
    kind INTEGER NOT NULL,
    uuid TEXT NOT NULL,
    type TEXT NOT NULL,
    mat_id INTEGER NOT NULL,
    color INTEGER NOT NULL,
    px DOUBLE NOT NULL, py DOUBLE NOT NULL, pz DOUBLE NOT NULL,
    rx DOUBLE NOT NULL, ry DOUBLE NOT NULL, rz DOUBLE NOT NULL, rw DOUBLE NOT NULL,
    head_client_id INTEGER NOT NULL,
    zero_signs INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS brick_history_room ON brick_history (room, id);
)";
// Gives the bricks of a database made before the history was kept one entry each, so that
// a restore keeps them.
inline constexpr std::string_view BaselineSql =
    "INSERT INTO brick_history (room, ts, user_id, kind, uuid, type, mat_id, color, px, py, pz, "
    "rx, ry, rz, rw, head_client_id, zero_signs) "
    "SELECT room, ts, user_id, 0, uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, "
    "head_client_id, 0 FROM bricks WHERE removed = 0 ORDER BY room, ts, uuid";

// One entry to append, its text borrowed from the caller.
struct Row {
    std::string_view room;
    double time = 0;
    std::string_view userId;
    HistoryKind kind = HistoryKind::Submit;
    std::string_view uuid;
    std::string_view type;
    const BrickValues* brick = nullptr;  // the values placed; none for a removal
};

// Appends the rows in order, inside the caller's transaction. `multiRow`: in statements of
// many rows each (one round trip for many, for a server); else one statement per row.
void Append(SqlConnection& db, std::span<const Row> rows, bool multiRow);

struct RestoreCounts {
    std::int64_t placed = 0;
    std::int64_t removed = 0;
    double stampedAt = 0;
};
// Writes the differences between the room's bricks now and their state at change.at (the
// latest history entry of each brick at or before it) to the bricks and to the history,
// inside the caller's transaction. The caller has checked the room and its owner.
RestoreCounts Restore(SqlConnection& db, const RestoreRoomChange& change, bool multiRow);

std::vector<HistoryEntry> Page(SqlConnection& db, std::string_view room, std::int64_t offset,
                               int limit);
std::int64_t Count(SqlConnection& db, std::string_view room);

}  // namespace BrickHistory
}  // namespace tessellon
