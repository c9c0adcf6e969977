#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "services/backend/storage/sql_connection.h"
#include "services/backend/storage/sql_storage.h"
#include "services/backend/storage/storage_types.h"

namespace tessellon {

// The rooms' brick history on SQL: one row per accepted brick change (placed, removed, or
// either by a restore), never changed once written. It holds the values a placed brick had,
// not its record text, which a restore writes anew from them.
namespace BrickHistory {

// The table, with the same placeholders as the rest of the schema and the history's own:
// HISTORY_ID, HISTORY_KEY and HISTORY_INDEX. On SQLite the entries are one B-tree, keyed by
// room and id, the id a number the writer gives each entry of the room in turn (the writer's
// transaction serialises them). On PostgreSQL the id is a number from a sequence without an
// index of its own, as nothing looks an entry up by it; the room's index orders them.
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
    zero_signs INTEGER NOT NULL HISTORY_KEY;
HISTORY_INDEX
)";
inline constexpr std::string_view SqliteId = "INTEGER NOT NULL";
inline constexpr std::string_view SqliteKey = ",\n    PRIMARY KEY (room, id)) WITHOUT ROWID";
inline constexpr std::string_view PostgresId = "BIGSERIAL";
inline constexpr std::string_view PostgresKey = ")";
inline constexpr std::string_view PostgresIndex =
    "CREATE INDEX IF NOT EXISTS brick_history_room ON brick_history (room, id);";

// Gives the bricks of a database made before the history was kept one entry each, so that
// a restore keeps them; on SQLite numbered in each room in the same order.
inline constexpr std::string_view BaselineSql =
    "INSERT INTO brick_history (room, ts, user_id, kind, uuid, type, mat_id, color, px, py, pz, "
    "rx, ry, rz, rw, head_client_id, zero_signs) "
    "SELECT room, ts, user_id, 0, uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, "
    "head_client_id, 0 FROM bricks WHERE removed = 0 ORDER BY room, ts, uuid";
inline constexpr std::string_view SqliteBaselineSql =
    "INSERT INTO brick_history (id, room, ts, user_id, kind, uuid, type, mat_id, color, px, py, "
    "pz, rx, ry, rz, rw, head_client_id, zero_signs) "
    "SELECT ROW_NUMBER() OVER (PARTITION BY room ORDER BY ts, uuid), room, ts, user_id, 0, "
    "uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, head_client_id, 0 FROM bricks "
    "WHERE removed = 0";

// Moves a SQLite history kept as a rowid table with an index on (room, id) into the one
// B-tree above. Its ids, unique in the whole table, stay as they are: they keep each room's
// order, and the writer numbers on from the room's largest.
inline constexpr std::string_view SqliteOneTreeSql =
    "CREATE TABLE brick_history_one_tree (id INTEGER NOT NULL, room TEXT NOT NULL, "
    "ts REAL NOT NULL, user_id TEXT NOT NULL, kind INTEGER NOT NULL, uuid TEXT NOT NULL, "
    "type TEXT NOT NULL, mat_id INTEGER NOT NULL, color INTEGER NOT NULL, px REAL NOT NULL, "
    "py REAL NOT NULL, pz REAL NOT NULL, rx REAL NOT NULL, ry REAL NOT NULL, rz REAL NOT NULL, "
    "rw REAL NOT NULL, head_client_id INTEGER NOT NULL, zero_signs INTEGER NOT NULL, "
    "PRIMARY KEY (room, id)) WITHOUT ROWID; "
    "INSERT INTO brick_history_one_tree (id, room, ts, user_id, kind, uuid, type, mat_id, color, "
    "px, py, pz, rx, ry, rz, rw, head_client_id, zero_signs) "
    "SELECT id, room, ts, user_id, kind, uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, "
    "head_client_id, zero_signs FROM brick_history; "
    "DROP TABLE brick_history; "
    "ALTER TABLE brick_history_one_tree RENAME TO brick_history";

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
void Append(SqlConnection& db, SqlDialect dialect, std::span<const Row> rows, bool multiRow);

struct RestoreCounts {
    std::int64_t placed = 0;
    std::int64_t removed = 0;
    double stampedAt = 0;
};
// Writes the differences between the room's bricks now and their state at change.at (the
// latest history entry of each brick at or before it) to the bricks and to the history,
// inside the caller's transaction. The caller has checked the room and its owner.
RestoreCounts Restore(SqlConnection& db, SqlDialect dialect, const RestoreRoomChange& change);

std::vector<HistoryEntry> Page(SqlConnection& db, std::string_view room, std::int64_t offset,
                               int limit);
std::int64_t Count(SqlConnection& db, std::string_view room);

}  // namespace BrickHistory
}  // namespace tessellon
