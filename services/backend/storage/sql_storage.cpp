#include "services/backend/storage/sql_storage.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "services/backend/storage/brick_history.h"
#include "services/backend/storage/brick_json.h"

namespace tessellon {
namespace {

// Column types differ between the databases; the rest of the schema is shared. REAL is a
// 32-bit float in PostgreSQL, too small for the room clock, hence the DOUBLE placeholder.
constexpr std::string_view SchemaTemplate = R"(
CREATE TABLE IF NOT EXISTS rooms (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    owner TEXT NOT NULL,
    minor TEXT NOT NULL,
    locked INTEGER NOT NULL DEFAULT 0,
    revision BIGINT NOT NULL DEFAULT 0,
    created_at DOUBLE NOT NULL);
CREATE TABLE IF NOT EXISTS bricks (
    room TEXT NOT NULL,
    uuid TEXT NOT NULL,
    type TEXT NOT NULL,
    mat_id INTEGER NOT NULL,
    color INTEGER NOT NULL,
    px DOUBLE NOT NULL, py DOUBLE NOT NULL, pz DOUBLE NOT NULL,
    rx DOUBLE NOT NULL, ry DOUBLE NOT NULL, rz DOUBLE NOT NULL, rw DOUBLE NOT NULL,
    head_client_id INTEGER NOT NULL,
    user_id TEXT NOT NULL,
    ts DOUBLE NOT NULL,
    removed INTEGER NOT NULL,
    record TEXT NOT NULL,
    PRIMARY KEY (room, uuid)) ROWID_CLAUSE;
CREATE INDEX IF NOT EXISTS bricks_present ON bricks (room, uuid) WHERE removed = 0;
CREATE TABLE IF NOT EXISTS users (
    user_id TEXT PRIMARY KEY,
    nickname TEXT NOT NULL,
    updated_at DOUBLE NOT NULL);
CREATE TABLE IF NOT EXISTS exception_reports (
    id ID_PRIMARY_KEY,
    at DOUBLE NOT NULL,
    room TEXT NOT NULL,
    user_id TEXT NOT NULL,
    version TEXT NOT NULL,
    type TEXT NOT NULL,
    condition TEXT NOT NULL,
    stacktrace TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS presence (
    user_id TEXT NOT NULL,
    room_code TEXT NOT NULL,
    minor TEXT NOT NULL,
    first_seen DOUBLE NOT NULL,
    last_seen DOUBLE NOT NULL,
    PRIMARY KEY (user_id, room_code));
CREATE TABLE IF NOT EXISTS exports (
    id ID_PRIMARY_KEY,
    room TEXT NOT NULL,
    requested_at DOUBLE NOT NULL,
    state INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS exports_room ON exports (room, id);
CREATE TABLE IF NOT EXISTS report_totals (
    id INTEGER PRIMARY KEY,
    bytes BIGINT NOT NULL,
    dropped BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS schema_migrations (
    name TEXT PRIMARY KEY);
)";

// Changes to databases made by earlier releases, each applied once, in this order, inside
// the transaction that records it. A fresh database goes through them too.
struct Migration {
    std::string_view name;
    std::string_view sql;
    std::string_view sqliteSql = {};  // SQLite's own text, where it differs
};
constexpr Migration Migrations[] = {
    // Records once stored negative zero as "-0", which readers take for the integer 0.
    {"records-negative-zero",
     "UPDATE bricks SET record = REPLACE(REPLACE(record, ':-0,', ':-0.0,'), ':-0}', ':-0.0}') "
     "WHERE removed = 0 AND (record LIKE '%:-0,%' OR record LIKE '%:-0}%')"},
    // The reports' sizes, for their storage budget.
    {"report-sizes",
     "ALTER TABLE exception_reports ADD COLUMN bytes BIGINT NOT NULL DEFAULT 0; "
     "UPDATE exception_reports SET bytes = LENGTH(room) + LENGTH(user_id) + LENGTH(version) + "
     "LENGTH(type) + LENGTH(condition) + LENGTH(stacktrace); "
     "INSERT INTO report_totals (id, bytes, dropped) "
     "SELECT 1, COALESCE(SUM(bytes), 0), 0 FROM exception_reports"},
    // The bricks stored before the history was kept enter it as they stand.
    {"brick-history-baseline", BrickHistory::BaselineSql, BrickHistory::SqliteBaselineSql},
    // SQLite's history in one B-tree instead of a table and an index.
    {"brick-history-one-tree", {}, BrickHistory::SqliteOneTreeSql},
};

std::string SchemaFor(SqlDialect dialect) {
    const bool sqlite = dialect == SqlDialect::Sqlite;
    const std::array<std::pair<std::string_view, std::string_view>, 6> replacements = {{
        {"DOUBLE", sqlite ? "REAL" : "DOUBLE PRECISION"},
        {"ID_PRIMARY_KEY", sqlite ? "INTEGER PRIMARY KEY" : "BIGSERIAL PRIMARY KEY"},
        {"HISTORY_ID", sqlite ? BrickHistory::SqliteId : BrickHistory::PostgresId},
        {"HISTORY_KEY", sqlite ? BrickHistory::SqliteKey : BrickHistory::PostgresKey},
        {"HISTORY_INDEX", sqlite ? std::string_view() : BrickHistory::PostgresIndex},
        {"ROWID_CLAUSE", sqlite ? "WITHOUT ROWID" : ""},
    }};
    std::string schema = std::string(SchemaTemplate) + std::string(BrickHistory::SchemaTemplate);
    for (const auto& [from, to] : replacements) {
        for (std::size_t at = schema.find(from); at != std::string::npos;
             at = schema.find(from, at + to.size())) {
            schema.replace(at, from.size(), to);
        }
    }
    return schema;
}

// Serialises schema creation between instances starting against one PostgreSQL database at
// the same moment; concurrent CREATE TABLE IF NOT EXISTS can otherwise collide.
constexpr std::string_view PostgresSchemaLock = "SELECT pg_advisory_lock(74201520)";
constexpr std::string_view PostgresSchemaUnlock = "SELECT pg_advisory_unlock(74201520)";

constexpr SqlStatement FindRoomSql{
    "find_room", "SELECT code, name, owner, minor, locked, revision FROM rooms WHERE code = $1"};
constexpr SqlStatement BumpRevisionSql{
    "bump_revision", "UPDATE rooms SET revision = revision + 1 WHERE code = $1 RETURNING revision"};
constexpr SqlStatement InsertRoomSql{
    "insert_room",
    "INSERT INTO rooms (code, name, owner, minor, locked, created_at) "
    "VALUES ($1, $2, $3, $4, 0, $5) ON CONFLICT (code) DO NOTHING"};
// A submit wins over anything older; at the same timestamp it only repeats a live brick
// (a retry), so a remove and a submit that share a timestamp leave the brick removed.
constexpr std::string_view UpsertBrickColumns =
    "INSERT INTO bricks (room, uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, "
    "head_client_id, user_id, ts, removed, record) VALUES ";
constexpr std::string_view UpsertBrickConflict =
    " ON CONFLICT (room, uuid) DO UPDATE SET type = excluded.type, mat_id = excluded.mat_id, "
    "color = excluded.color, px = excluded.px, py = excluded.py, pz = excluded.pz, "
    "rx = excluded.rx, ry = excluded.ry, rz = excluded.rz, rw = excluded.rw, "
    "head_client_id = excluded.head_client_id, user_id = excluded.user_id, ts = excluded.ts, "
    "removed = 0, record = excluded.record "
    "WHERE bricks.ts < excluded.ts OR (bricks.ts = excluded.ts AND bricks.removed = 0)";
constexpr SqlStatement UpsertBrickSql{
    "upsert_brick",
    "INSERT INTO bricks (room, uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, "
    "head_client_id, user_id, ts, removed, record) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, 0, $16) "
    "ON CONFLICT (room, uuid) DO UPDATE SET type = excluded.type, mat_id = excluded.mat_id, "
    "color = excluded.color, px = excluded.px, py = excluded.py, pz = excluded.pz, "
    "rx = excluded.rx, ry = excluded.ry, rz = excluded.rz, rw = excluded.rw, "
    "head_client_id = excluded.head_client_id, user_id = excluded.user_id, ts = excluded.ts, "
    "removed = 0, record = excluded.record "
    "WHERE bricks.ts < excluded.ts OR (bricks.ts = excluded.ts AND bricks.removed = 0)"};
constexpr std::size_t UpsertBrickParams = 16;

// The same upsert for many bricks in one statement, which PostgreSQL runs far faster than as
// many statements: RETURNING names the bricks it changed. Made in a few sizes only, so that a
// connection keeps few of them prepared; a batch is cut into statements of these sizes.
constexpr std::size_t UpsertGroupSizes[] = {256, 64, 16, 4};

class UpsertGroupStatements {
public:
    UpsertGroupStatements() {
        for (std::size_t size : UpsertGroupSizes) {
            Text& text = _texts.emplace_back();
            text.name = "upsert_bricks_" + std::to_string(size);
            text.sql = UpsertBrickColumns;
            for (std::size_t row = 0; row < size; ++row) {
                text.sql += row == 0 ? "(" : ", (";
                for (std::size_t column = 0; column < UpsertBrickParams; ++column) {
                    if (column == UpsertBrickParams - 1) {
                        text.sql += "0, ";  // removed
                    }
                    text.sql += "$" + std::to_string(row * UpsertBrickParams + column + 1);
                    text.sql += column + 1 < UpsertBrickParams ? ", " : ")";
                }
            }
            text.sql += UpsertBrickConflict;
            text.sql += " RETURNING room, uuid";
        }
    }
    // The statement for `size` rows, which must be one of UpsertGroupSizes.
    SqlStatement For(std::size_t size) const {
        for (std::size_t i = 0; i < std::size(UpsertGroupSizes); ++i) {
            if (UpsertGroupSizes[i] == size) {
                return {_texts[i].name, _texts[i].sql};
            }
        }
        return UpsertBrickSql;
    }

private:
    struct Text {
        std::string name;
        std::string sql;
    };
    std::vector<Text> _texts;
};

const UpsertGroupStatements& UpsertGroups() {
    static const UpsertGroupStatements statements;
    return statements;
}

// A remove of a brick never seen leaves a marker, so that its submit arriving later through
// the other host (with an older timestamp) stays undone.
constexpr SqlStatement RemoveBrickSql{
    "remove_brick",
    "INSERT INTO bricks (room, uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, "
    "head_client_id, user_id, ts, removed, record) "
    "VALUES ($1, $2, '', 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, $3, $4, 1, '') "
    "ON CONFLICT (room, uuid) DO UPDATE SET removed = 1, ts = excluded.ts, "
    "user_id = excluded.user_id WHERE bricks.ts <= excluded.ts RETURNING type"};
constexpr SqlStatement SetLockedSql{"set_locked", "UPDATE rooms SET locked = $2 WHERE code = $1"};
constexpr SqlStatement SetNicknameSql{
    "set_nickname",
    "INSERT INTO users (user_id, nickname, updated_at) VALUES ($1, $2, $3) "
    "ON CONFLICT (user_id) DO UPDATE SET nickname = excluded.nickname, "
    "updated_at = excluded.updated_at"};
constexpr SqlStatement InsertExceptionSql{
    "insert_exception",
    "INSERT INTO exception_reports (at, room, user_id, version, type, condition, stacktrace, "
    "bytes) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"};
constexpr SqlStatement AddReportBytesSql{
    "add_report_bytes", "UPDATE report_totals SET bytes = bytes + $1 WHERE id = 1 RETURNING bytes"};
constexpr SqlStatement DropOldestReportSql{
    "drop_oldest_report",
    "DELETE FROM exception_reports WHERE id = (SELECT MIN(id) FROM exception_reports) "
    "RETURNING bytes"};
constexpr SqlStatement ReportsDroppedSql{
    "reports_dropped",
    "UPDATE report_totals SET bytes = bytes - $1, dropped = dropped + $2 WHERE id = 1 "
    "RETURNING dropped"};
constexpr SqlStatement ReportTotalsSql{"report_totals",
                                       "SELECT bytes, dropped FROM report_totals WHERE id = 1"};
constexpr SqlStatement MigrationDoneSql{"migration_done",
                                        "SELECT name FROM schema_migrations WHERE name = $1"};
constexpr SqlStatement RecordMigrationSql{"record_migration",
                                          "INSERT INTO schema_migrations (name) VALUES ($1)"};
constexpr SqlStatement UpsertPresenceSql{
    "upsert_presence",
    "INSERT INTO presence (user_id, room_code, minor, first_seen, last_seen) "
    "VALUES ($1, $2, $3, $4, $4) ON CONFLICT (user_id, room_code) DO UPDATE SET "
    "minor = excluded.minor, last_seen = excluded.last_seen"};
constexpr SqlStatement CountBricksSql{
    "count_bricks", "SELECT COUNT(*) FROM bricks WHERE room = $1 AND removed = 0"};
constexpr SqlStatement LastExportSql{
    "last_export", "SELECT requested_at FROM exports WHERE room = $1 ORDER BY id DESC LIMIT 1"};
constexpr SqlStatement InsertExportSql{
    "insert_export",
    "INSERT INTO exports (room, requested_at, state) VALUES ($1, $2, 0) RETURNING id"};
// Instances on one PostgreSQL check the cool-down each in a transaction of its own; this
// lock of the room's exports (held to the commit) makes the second wait and then see the
// first one's export. A lock of its own, so that it never meets the rooms' row locks.
constexpr SqlStatement LockRoomExportsSql{"lock_room_exports",
                                          "SELECT pg_advisory_xact_lock(74201521, hashtext($1))"};
constexpr SqlStatement FinishExportSql{"finish_export",
                                       "UPDATE exports SET state = $2 WHERE id = $1"};
constexpr SqlStatement LatestExportSql{
    "latest_export",
    "SELECT id, room, state, requested_at FROM exports WHERE room = $1 ORDER BY id DESC "
    "LIMIT 1"};
constexpr SqlStatement FetchBricksSql{
    "fetch_bricks",
    "SELECT uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, head_client_id "
    "FROM bricks WHERE room = $1 AND removed = 0 ORDER BY uuid"};
// The stored record text makes a room download one column per brick: no number is parsed
// or printed again on the way out.
constexpr SqlStatement FetchRecordsSql{
    "fetch_records", "SELECT record FROM bricks WHERE room = $1 AND removed = 0 ORDER BY uuid"};
constexpr SqlStatement FindNicknameSql{"find_nickname",
                                       "SELECT nickname FROM users WHERE user_id = $1"};
constexpr SqlStatement PresenceSql{
    "presence_in_room",
    "SELECT user_id, room_code, minor, first_seen, last_seen FROM presence "
    "WHERE room_code = $1 ORDER BY user_id"};
constexpr SqlStatement RecentExceptionsSql{
    "recent_exceptions",
    "SELECT at, room, user_id, version, type, condition, stacktrace FROM exception_reports "
    "ORDER BY id DESC LIMIT $1"};

std::optional<RoomRecord> QueryRoom(SqlConnection& db, std::string_view code) {
    std::optional<RoomRecord> room;
    const std::array<SqlParam, 1> params{code};
    db.Run(FindRoomSql, params, [&](const SqlRow& row) {
        room =
            RoomRecord{std::string(row.Text(0)), std::string(row.Text(1)), std::string(row.Text(2)),
                       std::string(row.Text(3)), row.Int(4) != 0,          row.Int(5)};
    });
    return room;
}

std::int64_t QueryBrickCount(SqlConnection& db, std::string_view code) {
    std::int64_t count = 0;
    const std::array<SqlParam, 1> params{code};
    db.Run(CountBricksSql, params, [&](const SqlRow& row) { count = row.Int(0); });
    return count;
}

// Applies the changes of one transaction. Rooms read once are kept for the rest of the
// batch, with the batch's own lock changes written through.
class ChangeApplier {
public:
    ChangeApplier(SqlConnection& db, SqlDialect dialect) : _db(db), _dialect(dialect) {}

    // The position in the batch of the change applied next.
    void At(std::size_t index) { _index = index; }

    ChangeResult operator()(const CreateRoomChange& change) {
        const RoomRecord& room = change.room;
        const std::array<SqlParam, 5> params{room.code, room.name, room.ownerUserId,
                                             room.minorVersion, change.at};
        if (_db.Run(InsertRoomSql, params) == 0) {
            return {ChangeOutcome::CodeTaken};
        }
        _rooms[room.code] = room;
        return {ChangeOutcome::Done};
    }

    ChangeResult operator()(const SubmitBrickChange& change) {
        if (auto refused = CheckMayBuild(change.roomCode, change.userId)) {
            return {*refused};
        }
        const BrickValues& b = change.brick;
        std::string& record = _records.emplace_back();
        AppendBrickRecordJson(record, b);
        _submits.push_back({change.roomCode, b.uuid, b.type, std::int64_t{b.matId},
                            std::int64_t{b.color}, double{b.posX}, double{b.posY}, double{b.posZ},
                            double{b.rotX}, double{b.rotY}, double{b.rotZ}, double{b.rotW},
                            std::int64_t{b.headClientId}, change.userId, change.timestamp,
                            std::string_view(record)});
        _submitRooms.push_back(&change.roomCode);
        _submitIndices.push_back(_index);
        _submitChanges.push_back(&change);
        // A submit older than the brick's stored change is dropped; the newer state stands,
        // which is what the client wanted, so it is answered like a stored one. Its answer
        // does not depend on the write, which therefore waits to go out with the others.
        return {ChangeOutcome::Done};
    }

    // Writes the submits held back, all in one go; before any other change, whose outcome
    // may depend on them, and before the revisions.
    void FlushSubmits() {
        if (_submits.empty()) {
            return;
        }
        const std::vector<std::int64_t> changed = UpsertSubmits();
        std::vector<BrickHistory::Row> history;
        for (std::size_t i = 0; i < changed.size() && i < _submitRooms.size(); ++i) {
            if (changed[i] > 0) {
                Altered(*_submitRooms[i], _submitIndices[i]);
                const SubmitBrickChange& submit = *_submitChanges[i];
                history.push_back({submit.roomCode, submit.timestamp, submit.userId,
                                   HistoryKind::Submit, submit.brick.uuid, submit.brick.type,
                                   &submit.brick});
            }
        }
        // In the order they were submitted, the order they took effect in; in statements of
        // many rows each, which costs SQLite less than one statement a row, too.
        BrickHistory::Append(_db, _dialect, history, true);
        _submits.clear();
        _submitRooms.clear();
        _submitIndices.clear();
        _submitChanges.clear();
        _records.clear();
    }

    ChangeResult operator()(const RemoveBrickChange& change) {
        if (auto refused = CheckMayBuild(change.roomCode, change.userId)) {
            return {*refused};
        }
        const std::array<SqlParam, 4> params{change.roomCode, change.uuid, change.userId,
                                             change.timestamp};
        std::optional<std::string> type;
        _db.Run(RemoveBrickSql, params,
                [&](const SqlRow& row) { type = std::string(row.Text(0)); });
        if (!type) {
            return {ChangeOutcome::Outdated};
        }
        const BrickHistory::Row entry{
            change.roomCode, change.timestamp, change.userId, HistoryKind::Remove, change.uuid,
            *type,           nullptr};
        BrickHistory::Append(_db, _dialect, std::span(&entry, 1), false);
        Altered(change.roomCode, _index);
        return {ChangeOutcome::Done};
    }

    ChangeResult operator()(const RestoreRoomChange& change) {
        const RoomRecord* room = Room(change.roomCode);
        if (room == nullptr) {
            return {ChangeOutcome::NoSuchRoom};
        }
        if (room->ownerUserId != change.userId) {
            return {ChangeOutcome::NotPermitted};
        }
        const BrickHistory::RestoreCounts counts = BrickHistory::Restore(_db, _dialect, change);
        if (counts.placed + counts.removed > 0) {
            Altered(change.roomCode, _index);
        }
        ChangeResult result{ChangeOutcome::Done};
        result.restoredPlaced = counts.placed;
        result.restoredRemoved = counts.removed;
        result.restoredAt = counts.stampedAt;
        return result;
    }

    ChangeResult operator()(const SetLockedChange& change) {
        RoomRecord* room = Room(change.roomCode);
        if (room == nullptr) {
            return {ChangeOutcome::NoSuchRoom};
        }
        if (room->ownerUserId != change.userId) {
            return {ChangeOutcome::NotPermitted};
        }
        const std::array<SqlParam, 2> params{change.roomCode, std::int64_t{change.locked ? 1 : 0}};
        _db.Run(SetLockedSql, params);
        room->locked = change.locked;
        Altered(change.roomCode, _index);
        return {ChangeOutcome::Done};
    }

    ChangeResult operator()(const SetNicknameChange& change) {
        const std::array<SqlParam, 3> params{change.userId, change.nickname, change.at};
        _db.Run(SetNicknameSql, params);
        return {ChangeOutcome::Done};
    }

    ChangeResult operator()(const ReportExceptionChange& change) {
        const ExceptionRecord& r = change.report;
        const std::int64_t bytes = r.Bytes();
        const std::array<SqlParam, 8> params{r.at,   r.room,      r.userId,     r.version,
                                             r.type, r.condition, r.stackTrace, bytes};
        _db.Run(InsertExceptionSql, params);
        std::int64_t total = 0;
        const std::array<SqlParam, 1> added{bytes};
        _db.Run(AddReportBytesSql, added, [&](const SqlRow& row) { total = row.Int(0); });
        if (change.budgetBytes <= 0 || total <= change.budgetBytes) {
            return {ChangeOutcome::Done};
        }
        // Over the budget: the oldest reports make room, the new one last of all.
        std::int64_t freed = 0;
        std::int64_t dropped = 0;
        while (total - freed > change.budgetBytes) {
            bool found = false;
            _db.Run(DropOldestReportSql, {}, [&](const SqlRow& row) {
                freed += row.Int(0);
                found = true;
            });
            if (!found) {
                break;
            }
            ++dropped;
        }
        std::int64_t droppedInAll = 0;
        const std::array<SqlParam, 2> counts{freed, dropped};
        _db.Run(ReportsDroppedSql, counts, [&](const SqlRow& row) { droppedInAll = row.Int(0); });
        // A line now and then, not one per report of a flood.
        if ((droppedInAll - dropped) / 1000 != droppedInAll / 1000 || droppedInAll == dropped) {
            Log::Warning("storage: exception reports are over their budget of " +
                         std::to_string(change.budgetBytes) + " bytes; " +
                         std::to_string(droppedInAll) + " oldest reports dropped so far");
        }
        return {ChangeOutcome::Done};
    }

    ChangeResult operator()(const RecordPingChange& change) {
        const PresenceRecord& p = change.presence;
        const std::array<SqlParam, 4> params{p.userId, p.roomCode, p.minorVersion, p.lastSeen};
        _db.Run(UpsertPresenceSql, params);
        return {ChangeOutcome::Done};
    }

    ChangeResult operator()(const BeginExportChange& change) {
        if (_dialect == SqlDialect::Postgres) {  // SQLite's BEGIN IMMEDIATE already serialises
            const std::array<SqlParam, 1> code{change.roomCode};
            _db.Run(LockRoomExportsSql, code);
        }
        if (Room(change.roomCode) == nullptr) {
            return {ChangeOutcome::NoSuchRoom};
        }
        if (QueryBrickCount(_db, change.roomCode) == 0) {
            return {ChangeOutcome::EmptyRoom};
        }
        std::optional<double> last;
        const std::array<SqlParam, 1> room{change.roomCode};
        _db.Run(LastExportSql, room, [&](const SqlRow& row) { last = row.Double(0); });
        if (last && change.at - *last < change.cooldownSeconds) {
            return {ChangeOutcome::RateLimited};
        }
        ChangeResult result{ChangeOutcome::Done};
        const std::array<SqlParam, 2> params{change.roomCode, change.at};
        _db.Run(InsertExportSql, params, [&](const SqlRow& row) { result.exportId = row.Int(0); });
        return result;
    }

    // One revision step per room and batch, however many of its bricks the batch changed;
    // each change that altered a room is told the revision it took it to.
    void BumpRevisions(std::vector<ChangeResult>& results) {
        std::map<std::string_view, std::int64_t> revisions;
        for (const std::string& code : _changedRooms) {
            const std::array<SqlParam, 1> params{code};
            _db.Run(BumpRevisionSql, params,
                    [&](const SqlRow& row) { revisions[code] = row.Int(0); });
        }
        for (const auto& [code, index] : _alterations) {
            if (index < results.size()) {
                results[index].roomRevision = revisions[code];
            }
        }
    }

private:
    // The rows each held-back submit changed (0 or 1), in order.
    std::vector<std::int64_t> UpsertSubmits() {
        if (_dialect != SqlDialect::Postgres) {
            // SQLite runs statements in this process: one per submit costs no round trip.
            std::vector<std::span<const SqlParam>> sets(_submits.begin(), _submits.end());
            return _db.RunMany(UpsertBrickSql, sets);
        }
        std::vector<std::int64_t> changed(_submits.size(), 0);
        // In brick order (a brick's own submits keep theirs), so that writers running side by
        // side take the bricks' row locks in one order and never wait for each other in a
        // circle.
        const auto keyOf = [this](std::size_t i) {
            return std::pair{std::get<std::string_view>(_submits[i][0]),
                             std::get<std::string_view>(_submits[i][1])};
        };
        std::vector<std::size_t> order(_submits.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return keyOf(a) < keyOf(b); });
        // A statement may change a brick once only: a group ends before a brick it holds.
        std::map<std::pair<std::string_view, std::string_view>, std::size_t> group;
        std::size_t first = 0;
        for (std::size_t k = 0; k <= order.size(); ++k) {
            const bool end = k == order.size();
            std::pair<std::string_view, std::string_view> key;
            if (!end) {
                key = keyOf(order[k]);
            }
            if (end || group.contains(key) || k - first == UpsertGroupSizes[0]) {
                UpsertGroup(std::span(order).subspan(first, k - first), group, changed);
                group.clear();
                first = k;
            }
            if (!end) {
                group.emplace(key, order[k]);
            }
        }
        return changed;
    }

    // Upserts the submits at these positions, whose bricks differ, in statements of the
    // prepared sizes (the rest one at a time); marks the ones that changed a row.
    void UpsertGroup(
        std::span<const std::size_t> indices,
        const std::map<std::pair<std::string_view, std::string_view>, std::size_t>& group,
        std::vector<std::int64_t>& changed) {
        std::vector<SqlParam> params;
        while (!indices.empty()) {
            std::size_t size = 1;
            for (std::size_t candidate : UpsertGroupSizes) {
                if (candidate <= indices.size()) {
                    size = candidate;
                    break;
                }
            }
            if (size == 1) {
                changed[indices.front()] = _db.Run(UpsertBrickSql, _submits[indices.front()]);
                indices = indices.subspan(1);
                continue;
            }
            params.clear();
            for (std::size_t i : indices.first(size)) {
                params.insert(params.end(), _submits[i].begin(), _submits[i].end());
            }
            _db.Run(UpsertGroups().For(size), params, [&](const SqlRow& row) {
                const auto found = group.find({row.Text(0), row.Text(1)});
                if (found != group.end()) {
                    changed[found->second] = 1;
                }
            });
            indices = indices.subspan(size);
        }
    }

    void Altered(const std::string& code, std::size_t index) {
        _changedRooms.insert(code);
        _alterations.emplace_back(code, index);
    }

    RoomRecord* Room(const std::string& code) {
        auto found = _rooms.find(code);
        if (found == _rooms.end()) {
            found = _rooms.emplace(code, QueryRoom(_db, code)).first;
        }
        return found->second ? &*found->second : nullptr;
    }

    std::optional<ChangeOutcome> CheckMayBuild(const std::string& code, const std::string& userId) {
        const RoomRecord* room = Room(code);
        if (room == nullptr) {
            return ChangeOutcome::NoSuchRoom;
        }
        if (room->locked && room->ownerUserId != userId) {
            return ChangeOutcome::NotPermitted;
        }
        return std::nullopt;
    }

    SqlConnection& _db;
    SqlDialect _dialect;
    std::map<std::string, std::optional<RoomRecord>, std::less<>> _rooms;
    std::set<std::string> _changedRooms;
    std::vector<std::pair<std::string, std::size_t>> _alterations;  // room, change index
    std::size_t _index = 0;
    // Submits held back until FlushSubmits; their records and rooms stay put until then.
    std::vector<std::array<SqlParam, 16>> _submits;
    std::vector<const std::string*> _submitRooms;
    std::vector<std::size_t> _submitIndices;
    std::vector<const SubmitBrickChange*> _submitChanges;
    std::deque<std::string> _records;
};

}  // namespace

// A borrowed reader connection, given back to the pool when it goes out of scope. A
// connection whose statement failed is dropped instead, in case it is broken.
class SqlStorage::Reader {
public:
    Reader(SqlStorage& owner, std::unique_ptr<SqlConnection> connection)
        : _owner(owner), _connection(std::move(connection)) {}
    Reader(Reader&&) = default;
    ~Reader() {
        if (!_connection) {
            return;  // moved from
        }
        if (std::uncaught_exceptions() == _exceptions) {
            _owner.Give(std::move(_connection));
        } else {
            _connection.reset();
            _owner.Dropped();
        }
    }
    SqlConnection* operator->() { return _connection.get(); }
    SqlConnection& operator*() { return *_connection; }

private:
    SqlStorage& _owner;
    std::unique_ptr<SqlConnection> _connection;
    int _exceptions = std::uncaught_exceptions();
};

// Writers at once on PostgreSQL: a batch's statements are what bounds its rate, and the
// server runs each connection's on a process of its own.
constexpr int PostgresWriters = 3;

// A writer connection lent to one Apply(), given back when it goes out of scope.
class SqlStorage::WriterLease {
public:
    WriterLease(SqlStorage& owner, SqlConnection* connection)
        : _owner(owner), _connection(connection) {}
    WriterLease(const WriterLease&) = delete;
    WriterLease& operator=(const WriterLease&) = delete;
    ~WriterLease() {
        {
            std::lock_guard lock(_owner._writerMutex);
            _owner._idleWriters.push_back(_connection);
        }
        _owner._writerFree.notify_one();
    }
    SqlConnection& operator*() { return *_connection; }

private:
    SqlStorage& _owner;
    SqlConnection* _connection;
};

SqlStorage::SqlStorage(SqlDialect dialect, ConnectionFactory connect, int maxReaders)
    : _dialect(dialect),
      _connect(std::move(connect)),
      _writer(_connect(false)),
      _maxWriters(dialect == SqlDialect::Postgres ? PostgresWriters : 1),
      _maxReaders(maxReaders < 1 ? 1 : maxReaders) {
    _idleWriters.push_back(_writer.get());
    const std::string schema = SchemaFor(_dialect);
    if (_dialect == SqlDialect::Postgres) {
        _writer->Execute(PostgresSchemaLock);
        try {
            _writer->Execute(schema);
            Migrate();
        } catch (...) {
            _writer->Execute(PostgresSchemaUnlock);
            throw;
        }
        _writer->Execute(PostgresSchemaUnlock);
    } else {
        _writer->Execute(schema);
        Migrate();
    }
}

void SqlStorage::Migrate() {
    for (const Migration& migration : Migrations) {
        // A change of one database only has no text for the other.
        const std::string_view text = _dialect == SqlDialect::Sqlite && !migration.sqliteSql.empty()
                                          ? migration.sqliteSql
                                          : migration.sql;
        if (text.empty()) {
            continue;
        }
        _writer->Execute(_dialect == SqlDialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
        try {
            bool done = false;
            const std::array<SqlParam, 1> name{migration.name};
            _writer->Run(MigrationDoneSql, name, [&](const SqlRow&) { done = true; });
            if (!done) {
                _writer->Execute(text);
                _writer->Run(RecordMigrationSql, name);
                Log::Info("storage: applied the change " + std::string(migration.name));
            }
            _writer->Execute("COMMIT");
        } catch (const StorageError&) {
            _writer->Execute("ROLLBACK");
            throw;
        }
    }
}

SqlStorage::~SqlStorage() = default;

SqlStorage::Reader SqlStorage::Borrow() {
    {
        std::unique_lock lock(_poolMutex);
        _poolFree.wait(lock, [this] { return !_pool.empty() || _readersOpen < _maxReaders; });
        if (!_pool.empty()) {
            auto connection = std::move(_pool.back());
            _pool.pop_back();
            return Reader(*this, std::move(connection));
        }
        ++_readersOpen;
    }
    try {
        return Reader(*this, _connect(true));
    } catch (...) {
        Dropped();
        throw;
    }
}

void SqlStorage::Give(std::unique_ptr<SqlConnection> connection) {
    {
        std::lock_guard lock(_poolMutex);
        _pool.push_back(std::move(connection));
    }
    _poolFree.notify_one();
}

void SqlStorage::Dropped() {
    {
        std::lock_guard lock(_poolMutex);
        --_readersOpen;
    }
    _poolFree.notify_one();
}

SqlStorage::WriterLease SqlStorage::LeaseWriter() {
    std::unique_lock lock(_writerMutex);
    // Callers are the group commit's writers, at most ConcurrentWriters() of them: a writer
    // is free or may be opened, so this does not wait for long.
    _writerFree.wait(lock, [this] {
        return !_idleWriters.empty() || static_cast<int>(_moreWriters.size()) + 1 < _maxWriters;
    });
    if (_idleWriters.empty()) {
        _moreWriters.push_back(_connect(false));
        _idleWriters.push_back(_moreWriters.back().get());
    }
    SqlConnection* connection = _idleWriters.back();
    _idleWriters.pop_back();
    return WriterLease(*this, connection);
}

std::vector<ChangeResult> SqlStorage::ApplyInTransaction(SqlConnection& writer,
                                                         std::span<const StorageChange> changes) {
    writer.Execute(_dialect == SqlDialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
        std::vector<ChangeResult> results;
        results.reserve(changes.size());
        ChangeApplier applier(writer, _dialect);
        for (const StorageChange& change : changes) {
            if (!std::holds_alternative<SubmitBrickChange>(change)) {
                applier.FlushSubmits();
            }
            applier.At(results.size());
            results.push_back(std::visit(applier, change));
        }
        applier.FlushSubmits();
        applier.BumpRevisions(results);
        writer.Execute("COMMIT");
        return results;
    } catch (const StorageError&) {
        try {
            writer.Execute("ROLLBACK");
        } catch (const StorageError& e) {
            Log::Warning(std::string("storage: rollback failed: ") + e.what());
        }
        throw;
    }
}

std::vector<ChangeResult> SqlStorage::Apply(std::span<const StorageChange> changes) {
    WriterLease writer = LeaseWriter();
    try {
        return ApplyInTransaction(*writer, changes);
    } catch (const StorageError& e) {
        Log::Error(std::string("storage: batch failed: ") + e.what());
        if (changes.size() == 1) {
            return {ChangeResult{ChangeOutcome::Failed}};
        }
    }
    std::vector<ChangeResult> results;
    results.reserve(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        try {
            results.push_back(ApplyInTransaction(*writer, changes.subspan(i, 1)).front());
        } catch (const StorageError& e) {
            Log::Error(std::string("storage: change failed: ") + e.what());
            results.push_back({ChangeOutcome::Failed});
        }
    }
    return results;
}

std::optional<RoomRecord> SqlStorage::FindRoom(std::string_view code) {
    Reader db = Borrow();
    return QueryRoom(*db, code);
}

std::int64_t SqlStorage::CountBricks(std::string_view code) {
    Reader db = Borrow();
    return QueryBrickCount(*db, code);
}

void SqlStorage::ForEachBrick(std::string_view code,
                              const std::function<void(const BrickValues&)>& visit) {
    Reader db = Borrow();
    const std::array<SqlParam, 1> params{code};
    BrickValues b;
    db->Run(FetchBricksSql, params, [&](const SqlRow& row) {
        b.uuid.assign(row.Text(0));
        b.type.assign(row.Text(1));
        b.matId = static_cast<std::int32_t>(row.Int(2));
        b.color = static_cast<std::int32_t>(row.Int(3));
        b.posX = static_cast<float>(row.Double(4));
        b.posY = static_cast<float>(row.Double(5));
        b.posZ = static_cast<float>(row.Double(6));
        b.rotX = static_cast<float>(row.Double(7));
        b.rotY = static_cast<float>(row.Double(8));
        b.rotZ = static_cast<float>(row.Double(9));
        b.rotW = static_cast<float>(row.Double(10));
        b.headClientId = static_cast<std::int32_t>(row.Int(11));
        visit(b);
    });
}

void SqlStorage::ForEachBrickRecord(std::string_view code,
                                    const std::function<void(std::string_view)>& visit) {
    Reader db = Borrow();
    const std::array<SqlParam, 1> params{code};
    db->Run(FetchRecordsSql, params, [&](const SqlRow& row) { visit(row.Text(0)); });
}

std::optional<ExportRecord> SqlStorage::LatestExport(std::string_view code) {
    Reader db = Borrow();
    std::optional<ExportRecord> record;
    const std::array<SqlParam, 1> params{code};
    db->Run(LatestExportSql, params, [&](const SqlRow& row) {
        record = ExportRecord{row.Int(0), std::string(row.Text(1)),
                              static_cast<ExportRecord::State>(row.Int(2)), row.Double(3)};
    });
    return record;
}

void SqlStorage::FinishExport(std::int64_t id, bool succeeded) {
    WriterLease writer = LeaseWriter();
    const auto state = static_cast<std::int64_t>(succeeded ? ExportRecord::State::Finished
                                                           : ExportRecord::State::Failed);
    const std::array<SqlParam, 2> params{id, state};
    (*writer).Run(FinishExportSql, params);
}

std::optional<std::string> SqlStorage::FindNickname(std::string_view userId) {
    Reader db = Borrow();
    std::optional<std::string> nickname;
    const std::array<SqlParam, 1> params{userId};
    db->Run(FindNicknameSql, params,
            [&](const SqlRow& row) { nickname = std::string(row.Text(0)); });
    return nickname;
}

std::vector<PresenceRecord> SqlStorage::PresenceInRoom(std::string_view code) {
    Reader db = Borrow();
    std::vector<PresenceRecord> records;
    const std::array<SqlParam, 1> params{code};
    db->Run(PresenceSql, params, [&](const SqlRow& row) {
        records.push_back({std::string(row.Text(0)), std::string(row.Text(1)),
                           std::string(row.Text(2)), row.Double(3), row.Double(4)});
    });
    return records;
}

ReportTotals SqlStorage::StoredReportTotals() {
    Reader db = Borrow();
    ReportTotals totals;
    db->Run(ReportTotalsSql, {}, [&](const SqlRow& row) {
        totals.bytes = row.Int(0);
        totals.dropped = row.Int(1);
    });
    return totals;
}

std::vector<ExceptionRecord> SqlStorage::RecentExceptions(int limit) {
    Reader db = Borrow();
    std::vector<ExceptionRecord> records;
    const std::array<SqlParam, 1> params{std::int64_t{limit}};
    db->Run(RecentExceptionsSql, params, [&](const SqlRow& row) {
        records.push_back({std::string(row.Text(1)), std::string(row.Text(2)),
                           std::string(row.Text(3)), std::string(row.Text(5)),
                           std::string(row.Text(6)), std::string(row.Text(4)), row.Double(0)});
    });
    return records;
}

std::vector<HistoryEntry> SqlStorage::RoomHistory(std::string_view code, std::int64_t offset,
                                                  int limit) {
    Reader db = Borrow();
    return BrickHistory::Page(*db, code, offset, limit);
}

std::int64_t SqlStorage::CountHistory(std::string_view code) {
    Reader db = Borrow();
    return BrickHistory::Count(*db, code);
}

}  // namespace tessellon
