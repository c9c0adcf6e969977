/*
 * Keeps a per-room log of brick changes in SQL and can put a room's bricks back to how they stood
 * at a given time. Append turns rows into parameter sets and inserts them. Restore reads the log
 * newest first, compares the state it finds with the bricks now present, writes the differences
 * and logs those writes through Append; Page and Count only read. Grouped statements are generated
 * by MultiRowStatements and share their parameter order with a single-row form, so a column change
 * has to touch the SQL texts, the column count and the parameter arrays together.
 */
#include "services/backend/storage/brick_history.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "services/backend/storage/brick_json.h"

namespace tessellon::BrickHistory {

namespace {

// The columns stand in the order in which ParamsOf fills its array, as they do in InsertOneSql: a
// value's position is the sole link between the two.
constexpr std::string_view InsertColumns =
    "INSERT INTO brick_history (room, ts, user_id, kind, uuid, type, mat_id, color, px, py, pz, "
    "rx, ry, rz, rw, head_client_id, zero_signs) VALUES ";
constexpr std::size_t ColumnCount = 17;
using RowParams = std::array<SqlParam, ColumnCount>;

// On SQLite the writer numbers the entries: the id comes first.
constexpr std::string_view InsertWithIdColumns =
    "INSERT INTO brick_history (id, room, ts, user_id, kind, uuid, type, mat_id, color, px, py, "
    "pz, rx, ry, rz, rw, head_client_id, zero_signs) VALUES ";
using IdRowParams = std::array<SqlParam, ColumnCount + 1>;
constexpr SqlStatement InsertOneWithIdSql{
    "history_insert_id",
    "INSERT INTO brick_history (id, room, ts, user_id, kind, uuid, type, mat_id, color, px, py, "
    "pz, rx, ry, rz, rw, head_client_id, zero_signs) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18)"};
constexpr SqlStatement LastIdSql{"history_last_id",
                                 "SELECT MAX(id) FROM brick_history WHERE room = $1"};

constexpr SqlStatement InsertOneSql{
    "history_insert",
    "INSERT INTO brick_history (room, ts, user_id, kind, uuid, type, mat_id, color, px, py, pz, "
    "rx, ry, rz, rw, head_client_id, zero_signs) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17)"};

// Statements of many rows each, made in a few sizes only, so that a connection keeps few of
// them prepared: HEAD, then the rows' placeholders, then TAIL.
constexpr std::size_t GroupSizes[] = {256, 64, 16, 4};

// Holds one statement text for each group size, plus the single-row form for what is left over.
// With 347 rows it runs groups of 256, 64, 16, 4 and 4, then 3 single rows: 8 statements instead
// of 347.
class MultiRowStatements {
public:
    // casts: a suffix for each column's placeholder ("::integer"), or none.
    MultiRowStatements(std::string_view name, std::string_view head, std::size_t columns,
                       std::string_view tail, SqlStatement single,
                       std::span<const std::string_view> casts = {})
        : _single(single) {
        for (std::size_t size : GroupSizes) {
            Text& text = _texts.emplace_back();
            text.name = std::string(name) + "_" + std::to_string(size);
            text.sql = head;
            for (std::size_t row = 0; row < size; ++row) {
                text.sql += row == 0 ? "(" : ", (";
                for (std::size_t column = 0; column < columns; ++column) {
                    // Placeholders count on through the whole statement, row after row, in the
                    // order the parameters are joined: with 17 columns the second row starts at 1
                    // * 17 + 0 + 1 = $18.
                    text.sql += "$" + std::to_string(row * columns + column + 1);
                    if (column < casts.size()) text.sql += casts[column];
                    text.sql += column + 1 < columns ? ", " : ")";
                }
            }
            text.sql += tail;
        }
    }

    // Runs the statement for every row, as few statements as the sizes allow, in the rows'
    // order. Without onRow they all go out together (one round trip, on a server).
    template <std::size_t N>
    void Run(SqlConnection& db, std::span<const std::array<SqlParam, N>> rows,
             const SqlRowCallback& onRow = {}) const {
        if (!onRow) {
            RunAll(db, rows);
            return;
        }
        std::vector<SqlParam> joined;
        for (std::size_t i = 0; i < std::size(GroupSizes); ++i) {
            const std::size_t size = GroupSizes[i];
            // The sizes fall from large to small, so after this loop fewer than size rows remain
            // for the next one, and at most three reach the single statement.
            while (rows.size() >= size) {
                joined.clear();
                for (const auto& one : rows.first(size)) {
                    joined.insert(joined.end(), one.begin(), one.end());
                }
                db.Run({_texts[i].name, _texts[i].sql}, joined, onRow);
                rows = rows.subspan(size);
            }
        }
        for (const auto& one : rows) {
            db.Run(_single, one, onRow);
        }
    }

private:
    // Collects the calls first and sends them as one batch. A group's parameters are copied
    // together, whereas a single row's call points at the caller's array.
    template <std::size_t N>
    void RunAll(SqlConnection& db, std::span<const std::array<SqlParam, N>> rows) const {
        // The rows of every grouped statement, kept apart so that the calls' spans stay valid.
        std::vector<std::vector<SqlParam>> joined;
        std::vector<SqlCall> calls;
        for (std::size_t i = 0; i < std::size(GroupSizes); ++i) {
            const std::size_t size = GroupSizes[i];
            while (rows.size() >= size) {
                std::vector<SqlParam>& params = joined.emplace_back();
                params.reserve(size * N);
                for (const auto& one : rows.first(size)) {
                    params.insert(params.end(), one.begin(), one.end());
                }
                calls.push_back({{_texts[i].name, _texts[i].sql}, {}});
                rows = rows.subspan(size);
            }
        }
        // The first joined.size() calls are the grouped ones, in the same order, so index c fits
        // both. That holds because the single rows are added after this loop.
        for (std::size_t c = 0; c < joined.size(); ++c) {
            calls[c].params = joined[c];
        }
        for (const auto& one : rows) {
            calls.push_back({_single, one});
        }
        if (!calls.empty()) {
            db.RunAll(calls);
        }
    }

    struct Text {
        std::string name;
        std::string sql;
    };
    SqlStatement _single;
    std::vector<Text> _texts;
};

const MultiRowStatements& HistoryInserts() {
    static const MultiRowStatements statements("history_insert", InsertColumns, ColumnCount, "",
                                               InsertOneSql);
    return statements;
}

const MultiRowStatements& HistoryInsertsWithId() {
    static const MultiRowStatements statements("history_insert_id", InsertWithIdColumns,
                                               ColumnCount + 1, "", InsertOneWithIdSql);
    return statements;
}

// Lays a row out in the order of InsertColumns, without the id. A null brick, not the kind,
// selects the form without values; the type is kept even then, so a page can show what was
// removed.
RowParams ParamsOf(const Row& row) {
    const auto kind = static_cast<std::int64_t>(row.kind);
    if (row.brick == nullptr) {
        // A removal keeps no values; zeros take no room in a SQLite row.
        return {row.room,
                row.time,
                row.userId,
                kind,
                row.uuid,
                row.type,
                std::int64_t{0},
                std::int64_t{0},
                0.0,
                0.0,
                0.0,
                0.0,
                0.0,
                0.0,
                0.0,
                std::int64_t{0},
                std::int64_t{0}};
    }
    const BrickValues& b = *row.brick;
    std::int64_t zeroSigns = 0;
    // Bit i of zeroSigns marks a negative zero in pose[i]. The order is part of the stored data,
    // and ApplyZeroSigns lists the same fields in the same order. With posY and rotW at -0.0, bits
    // 1 and 6 are set: 2 + 64 = 66.
    const float pose[] = {b.posX, b.posY, b.posZ, b.rotX, b.rotY, b.rotZ, b.rotW};
    for (std::size_t i = 0; i < std::size(pose); ++i) {
        // -0.0f == 0 holds as well, so signbit is what tells the two zeros apart. Other negative
        // numbers get no mark, as the column itself keeps their sign.
        if (pose[i] == 0 && std::signbit(pose[i])) {
            zeroSigns |= std::int64_t{1} << i;
        }
    }
    return {row.room,
            row.time,
            row.userId,
            kind,
            row.uuid,
            row.type,
            std::int64_t{b.matId},
            std::int64_t{b.color},
            double{b.posX},
            double{b.posY},
            double{b.posZ},
            double{b.rotX},
            double{b.rotY},
            double{b.rotZ},
            double{b.rotW},
            std::int64_t{b.headClientId},
            zeroSigns};
}

// Removed bricks count too, since their rows keep the time of the removal. A room without bricks
// yields a single NULL.
constexpr SqlStatement NewestChangeSql{"history_newest_change",
                                       "SELECT MAX(ts) FROM bricks WHERE room = $1"};
// The id, not the time, decides which entry is newest, so entries with equal times keep the order
// in which they were numbered. Restore depends on this descending order, and on kind at column 1,
// the values from column 2 and zero_signs at column 13.
constexpr SqlStatement StateAtSql{
    "history_state_at",
    "SELECT uuid, kind, type, mat_id, color, px, py, pz, rx, ry, rz, rw, head_client_id, "
    "zero_signs FROM brick_history WHERE room = $1 AND ts <= $2 ORDER BY id DESC"};
constexpr SqlStatement PresentBricksSql{
    "history_present_bricks",
    "SELECT uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, head_client_id "
    "FROM bricks WHERE room = $1 AND removed = 0"};
// A restore writes over whatever is stored: its stamp is newer than every stored change.
constexpr std::string_view RestorePlaceHead =
    "INSERT INTO bricks (room, uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, "
    "head_client_id, user_id, ts, record, removed) VALUES ";
constexpr std::string_view RestorePlaceTail =
    " ON CONFLICT (room, uuid) DO UPDATE SET type = excluded.type, mat_id = excluded.mat_id, "
    "color = excluded.color, px = excluded.px, py = excluded.py, pz = excluded.pz, "
    "rx = excluded.rx, ry = excluded.ry, rz = excluded.rz, rw = excluded.rw, "
    "head_client_id = excluded.head_client_id, user_id = excluded.user_id, ts = excluded.ts, "
    "removed = 0, record = excluded.record";
constexpr SqlStatement RestorePlaceSql{
    "history_restore_place",
    "INSERT INTO bricks (room, uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, "
    "head_client_id, user_id, ts, record, removed) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17) "
    "ON CONFLICT (room, uuid) DO UPDATE SET type = excluded.type, mat_id = excluded.mat_id, "
    "color = excluded.color, px = excluded.px, py = excluded.py, pz = excluded.pz, "
    "rx = excluded.rx, ry = excluded.ry, rz = excluded.rz, rw = excluded.rw, "
    "head_client_id = excluded.head_client_id, user_id = excluded.user_id, ts = excluded.ts, "
    "removed = 0, record = excluded.record"};
const MultiRowStatements& RestorePlaces() {
    static const MultiRowStatements statements("history_restore_place", RestorePlaceHead, 17,
                                               RestorePlaceTail, RestorePlaceSql);
    return statements;
}
// On PostgreSQL the bricks a restore places back are updated in place, many to a statement:
// they were all stored once, and a row of the bricks is never deleted. The update names the
// ones it changed; any other is upserted.
constexpr std::string_view RestoreUpdateHead =
    "UPDATE bricks SET type = v.type, mat_id = v.mat_id, color = v.color, px = v.px, "
    "py = v.py, pz = v.pz, rx = v.rx, ry = v.ry, rz = v.rz, rw = v.rw, "
    "head_client_id = v.head_client_id, user_id = v.user_id, ts = v.ts, removed = 0, "
    "record = v.record FROM (VALUES ";
// The parameters become a table v whose column names follow the order of Restore's parameter
// arrays. RETURNING is how Restore learns which bricks had a row to update.
constexpr std::string_view RestoreUpdateTail =
    ") AS v (room, uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, head_client_id, "
    "user_id, ts, record, removed) WHERE bricks.room = v.room AND bricks.uuid = v.uuid "
    "RETURNING bricks.uuid";
constexpr SqlStatement RestoreUpdateOneSql{
    "history_restore_update",
    "UPDATE bricks SET type = $3, mat_id = $4, color = $5, px = $6, py = $7, pz = $8, "
    "rx = $9, ry = $10, rz = $11, rw = $12, head_client_id = $13, user_id = $14, ts = $15, "
    "removed = $17, record = $16 WHERE room = $1 AND uuid = $2 RETURNING uuid"};
constexpr std::string_view DoubleCast = "::double precision";
constexpr std::string_view IntCast = "::integer";
// One cast for each of the 17 columns, in order. Parameters in a VALUES list used as a table have
// no target column to take a type from, and PostgreSQL would treat them as text.
constexpr std::string_view RestoreUpdateCasts[] = {
    "::text",   "::text",   "::text",   IntCast,    IntCast,    DoubleCast,
    DoubleCast, DoubleCast, DoubleCast, DoubleCast, DoubleCast, DoubleCast,
    IntCast,    "::text",   DoubleCast, "::text",   IntCast};
const MultiRowStatements& RestoreUpdates() {
    static const MultiRowStatements statements("history_restore_update", RestoreUpdateHead, 17,
                                               RestoreUpdateTail, RestoreUpdateOneSql,
                                               RestoreUpdateCasts);
    return statements;
}
constexpr SqlStatement RestoreRemoveSql{
    "history_restore_remove",
    "UPDATE bricks SET removed = 1, ts = $3, user_id = $4 WHERE room = $1 AND uuid = $2"};
// The same for many bricks at once on PostgreSQL: their uuids joined by commas (a uuid has
// none).
constexpr SqlStatement RestoreRemoveManySql{"history_restore_remove_many",
                                            "UPDATE bricks SET removed = 1, ts = $2, user_id = $3 "
                                            "FROM unnest(string_to_array($4, ',')) AS gone(uuid) "
                                            "WHERE bricks.room = $1 AND bricks.uuid = gone.uuid"};
// Bounds the length of the joined text: 10000 removals go out as 4096, 4096 and 1808 uuids.
constexpr std::size_t RemovesPerStatement = 4096;
// The limit is $2 and the offset $3, the reverse of Page's arguments. Offset 0 is the newest
// entry.
constexpr SqlStatement PageSql{
    "history_page",
    "SELECT ts, user_id, kind, uuid, type FROM brick_history WHERE room = $1 "
    "ORDER BY id DESC LIMIT $2 OFFSET $3"};
constexpr SqlStatement CountSql{"history_count",
                                "SELECT COUNT(*) FROM brick_history WHERE room = $1"};

// Values read from columns 2.. (history) or 1.. (bricks) in the same order.
void ReadValues(const SqlRow& row, int first, BrickValues& b) {
    // Reads eleven columns from first on; the uuid lies before them and is left to the caller. The
    // pose is written as floats widened to double, which loses nothing, so narrowing it gives back
    // the same numbers.
    b.type.assign(row.Text(first));
    b.matId = static_cast<std::int32_t>(row.Int(first + 1));
    b.color = static_cast<std::int32_t>(row.Int(first + 2));
    b.posX = static_cast<float>(row.Double(first + 3));
    b.posY = static_cast<float>(row.Double(first + 4));
    b.posZ = static_cast<float>(row.Double(first + 5));
    b.rotX = static_cast<float>(row.Double(first + 6));
    b.rotY = static_cast<float>(row.Double(first + 7));
    b.rotZ = static_cast<float>(row.Double(first + 8));
    b.rotW = static_cast<float>(row.Double(first + 9));
    b.headClientId = static_cast<std::int32_t>(row.Int(first + 10));
}

// The pose's negative zeros back from their marks.
void ApplyZeroSigns(std::int64_t zeroSigns, BrickValues& b) {
    float* pose[] = {&b.posX, &b.posY, &b.posZ, &b.rotX, &b.rotY, &b.rotZ, &b.rotW};
    for (std::size_t i = 0; i < std::size(pose); ++i) {
        // For zeroSigns 66 this sets pose[1] and pose[6], posY and rotW, and leaves the rest as
        // read.
        if ((zeroSigns >> i) & 1) {
            *pose[i] = -0.0f;
        }
    }
}

// By value: SQLite reads a stored brick's negative zero as zero, and a zero that differs
// only in its sign is the same pose (its record keeps the sign it was stored with).
bool SameValues(const BrickValues& a, const BrickValues& b) {
    const auto same = [](float x, float y) { return x == y; };
    return a.type == b.type && a.matId == b.matId && a.color == b.color &&
           a.headClientId == b.headClientId && same(a.posX, b.posX) && same(a.posY, b.posY) &&
           same(a.posZ, b.posZ) && same(a.rotX, b.rotX) && same(a.rotY, b.rotY) &&
           same(a.rotZ, b.rotZ) && same(a.rotW, b.rotW);
}

// Any other kind counts as the brick being gone, which Restore expresses as an empty optional.
bool Placed(HistoryKind kind) {
    return kind == HistoryKind::Submit || kind == HistoryKind::RestoreSubmit;
}

}  // namespace

// Numbers the entries itself on SQLite and otherwise leaves the id to the database, then hands the
// parameter sets to the multi-row or the single-row path. Text in the rows is borrowed, so it has
// to live until this returns.
void Append(SqlConnection& db, SqlDialect dialect, std::span<const Row> rows, bool multiRow) {
#ifdef TESSELLON_BENCH_WITHOUT_HISTORY
    // The bench's backend of this same code with no history written, the fair measure of
    // what writing it costs a submit.
    return;
#endif
    if (dialect == SqlDialect::Sqlite) {
        // Each room's entries numbered on from its last one, read once per room and append.
        std::unordered_map<std::string_view, std::int64_t> lastIds;
        std::vector<IdRowParams> params;
        params.reserve(rows.size());
        for (const Row& row : rows) {
            // The second value is true when the room is first seen in this call; its later rows
            // skip the query and count on in the map. If the room's largest id is 41, three rows
            // get 42, 43 and 44. In a room without entries MAX gives NULL and the first id is 1.
            const auto [last, first] = lastIds.try_emplace(row.room, 0);
            std::int64_t& lastId = last->second;
            if (first) {
                const std::array<SqlParam, 1> room{row.room};
                db.Run(LastIdSql, room, [&lastId](const SqlRow& found) {
                    lastId = found.IsNull(0) ? 0 : found.Int(0);
                });
            }
            const RowParams values = ParamsOf(row);
            IdRowParams& withId = params.emplace_back();
            withId[0] = ++lastId;
            std::copy(values.begin(), values.end(), withId.begin() + 1);
        }
        if (multiRow) {
            HistoryInsertsWithId().Run(db, std::span<const IdRowParams>(params));
        } else {
            std::vector<std::span<const SqlParam>> sets(params.begin(), params.end());
            db.RunMany(InsertOneWithIdSql, sets);
        }
        return;
    }
    // No id here: the insert omits the column and the sequence fills it.
    std::vector<RowParams> params;
    params.reserve(rows.size());
    for (const Row& row : rows) {
        params.push_back(ParamsOf(row));
    }
    if (multiRow) {
        HistoryInserts().Run(db, std::span<const RowParams>(params));
        return;
    }
    std::vector<std::span<const SqlParam>> sets(params.begin(), params.end());
    db.RunMany(InsertOneSql, sets);
}

// Chooses a stamp, rebuilds the state at change.at from the history, compares it with the bricks
// now present, then writes removals, placements and a history entry for each. Old entries stay, so
// a restore can itself be undone by restoring to a moment before it.
RestoreCounts Restore(SqlConnection& db, SqlDialect dialect, const RestoreRoomChange& change) {
    // A server's round trips cost: many rows to a statement there.
    const bool multiRow = dialect == SqlDialect::Postgres;
    const std::array<SqlParam, 1> room{change.roomCode};
    RestoreCounts counts;
    counts.stampedAt = change.now;
    db.Run(NewestChangeSql, room, [&](const SqlRow& row) {
        // With now at 500.0 and the newest change also at 500.0, the stamp becomes the next double
        // above 500.0; with the newest at 499.0, now itself is used. Equality is included because
        // an equal time would not order the restore after that change.
        if (!row.IsNull(0) && row.Double(0) >= change.now) {
            counts.stampedAt = std::nextafter(row.Double(0), std::numeric_limits<double>::max());
        }
    });

    // Each brick's latest entry at or before the time, read newest first so that only that
    // one is read in full; a brick's entries only grow in time, so these are its state then.
    std::unordered_map<std::string, std::optional<BrickValues>> then;
    const std::array<SqlParam, 2> at{change.roomCode, change.at};
    std::string key;
    db.Run(StateAtSql, at, [&](const SqlRow& row) {
        key.assign(row.Text(0));
        const auto [entry, first] = then.try_emplace(key);
        // Rows after a brick's first are older and skipped. When the newest one is a removal, the
        // map keeps an empty optional: known, but not present at that time.
        if (!first || !Placed(static_cast<HistoryKind>(row.Int(1)))) return;
        std::optional<BrickValues>& state = entry->second;
        state.emplace();
        state->uuid = key;
        ReadValues(row, 2, *state);
        ApplyZeroSigns(row.Int(13), *state);
    });

    std::vector<BrickValues> toPlace;
    std::vector<BrickValues> toRemove;
    // Example: at the time A and C were placed and B was removed; now A (moved), B and D are
    // present. A is placed with its old values, B is removed, and D is removed for having no entry
    // that old. C stays in the map for the loop below.
    db.Run(PresentBricksSql, room, [&](const SqlRow& row) {
        const auto found = then.find(std::string(row.Text(0)));
        BrickValues now;
        now.uuid.assign(row.Text(0));
        ReadValues(row, 1, now);
        if (found == then.end() || !found->second) {
            toRemove.push_back(std::move(now));
        } else if (!SameValues(*found->second, now)) {
            toPlace.push_back(std::move(*found->second));
        }
        // A settled brick has to leave the map: its values may have been moved out, and the loop
        // below would place it a second time.
        if (found != then.end()) {
            then.erase(found);  // settled
        }
    });
    // What is left has no present brick. Those with a state were removed since and come back; an
    // empty optional was gone then and is gone now.
    for (auto& [uuid, state] : then) {
        if (state) {
            toPlace.push_back(std::move(*state));
        }
    }
    // In uuid order: the same statements in the same order for the same room.
    const auto byUuid = [](const BrickValues& a, const BrickValues& b) { return a.uuid < b.uuid; };
    // Neither the map nor the query gives a fixed order. The sorts also have to come before the
    // loops below, which keep pointers and views into both vectors.
    std::sort(toPlace.begin(), toPlace.end(), byUuid);
    std::sort(toRemove.begin(), toRemove.end(), byUuid);

    std::vector<Row> history;
    history.reserve(toPlace.size() + toRemove.size());
    std::vector<std::array<SqlParam, 4>> removes;
    removes.reserve(toRemove.size());
    for (const BrickValues& b : toRemove) {
        removes.push_back({change.roomCode, b.uuid, counts.stampedAt, change.userId});
        history.push_back({change.roomCode, counts.stampedAt, change.userId,
                           HistoryKind::RestoreRemove, b.uuid, b.type, nullptr});
    }
    // A deque leaves its elements in place as it grows at the end, so views of earlier records
    // stay valid. In a vector, a reallocation could move a short string's characters.
    std::deque<std::string> records;
    std::vector<std::array<SqlParam, 17>> places;
    places.reserve(toPlace.size());
    for (const BrickValues& b : toPlace) {
        std::string& record = records.emplace_back();
        AppendBrickRecordJson(record, b);
        // The 17 values stand in the order of the restore insert and update texts, ending in
        // removed = 0.
        places.push_back({change.roomCode, b.uuid, b.type, std::int64_t{b.matId},
                          std::int64_t{b.color}, double{b.posX}, double{b.posY}, double{b.posZ},
                          double{b.rotX}, double{b.rotY}, double{b.rotZ}, double{b.rotW},
                          std::int64_t{b.headClientId}, change.userId, counts.stampedAt,
                          std::string_view(record), std::int64_t{0}});
        history.push_back({change.roomCode, counts.stampedAt, change.userId,
                           HistoryKind::RestoreSubmit, b.uuid, b.type, &b});
    }
    if (multiRow) {
        std::string uuids;
        for (std::size_t first = 0; first < toRemove.size(); first += RemovesPerStatement) {
            uuids.clear();
            for (std::size_t i = first; i < toRemove.size() && i < first + RemovesPerStatement;
                 ++i) {
                // The separator goes in front of each uuid except the first, as string_to_array
                // would turn a trailing comma into an extra empty element.
                if (!uuids.empty()) uuids += ',';
                uuids += toRemove[i].uuid;
            }
            const std::array<SqlParam, 4> params{change.roomCode, counts.stampedAt, change.userId,
                                                 std::string_view(uuids)};
            db.Run(RestoreRemoveManySql, params);
        }
        // Maps each uuid to its index in places, which has the order of toPlace. Each uuid the
        // update returns is struck off; what remains had no row to update and goes through the
        // upsert.
        std::unordered_map<std::string_view, std::size_t> waiting;
        for (std::size_t i = 0; i < toPlace.size(); ++i) waiting.emplace(toPlace[i].uuid, i);
        RestoreUpdates().Run(db, std::span<const std::array<SqlParam, 17>>(places),
                             [&](const SqlRow& row) { waiting.erase(row.Text(0)); });
        std::vector<std::array<SqlParam, 17>> missing;
        for (const auto& [uuid, index] : waiting) missing.push_back(places[index]);
        RestorePlaces().Run(db, std::span<const std::array<SqlParam, 17>>(missing));
    } else {
        if (!removes.empty()) {
            std::vector<std::span<const SqlParam>> sets(removes.begin(), removes.end());
            db.RunMany(RestoreRemoveSql, sets);
        }
        if (!places.empty()) {
            std::vector<std::span<const SqlParam>> sets(places.begin(), places.end());
            db.RunMany(RestorePlaceSql, sets);
        }
    }
    // Runs in the same transaction as the brick writes, so the bricks and their entries are kept
    // or dropped together.
    Append(db, dialect, history, multiRow);
    // Placed counts both bricks that came back and bricks whose values were reset; a brick already
    // as it was counts nowhere.
    counts.placed = static_cast<std::int64_t>(toPlace.size());
    counts.removed = static_cast<std::int64_t>(toRemove.size());
    return counts;
}

std::vector<HistoryEntry> Page(SqlConnection& db, std::string_view room, std::int64_t offset,
                               int limit) {
    std::vector<HistoryEntry> entries;
    const std::array<SqlParam, 3> params{room, std::int64_t{limit}, offset};
    db.Run(PageSql, params, [&](const SqlRow& row) {
        entries.push_back({row.Double(0), std::string(row.Text(1)),
                           static_cast<HistoryKind>(row.Int(2)), std::string(row.Text(3)),
                           std::string(row.Text(4))});
    });
    return entries;
}

// COUNT returns one row even for a room without entries, so the result is then 0.
std::int64_t Count(SqlConnection& db, std::string_view room) {
    std::int64_t count = 0;
    const std::array<SqlParam, 1> params{room};
    db.Run(CountSql, params, [&](const SqlRow& row) { count = row.Int(0); });
    return count;
}

}  // namespace tessellon::BrickHistory
