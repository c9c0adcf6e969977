// Statements of different kinds run together on one connection, on SQLite and a real
// PostgreSQL server alike.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "services/backend/storage/postgres_connection.h"
#include "services/backend/storage/sql_connection.h"
#include "services/backend/storage/sqlite_connection.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

using testing::StorageKind;

// Checks on both databases that RunAll works through a list of different statements in order,
// reports the changed rows of each, and leaves the connection usable after one of them fails. The
// fixture creates an empty items table; the tests fill and bump it inside explicit transactions,
// and Totals reads back the row count and the sum to confirm what was kept.
constexpr SqlStatement InsertSql{"test_insert", "INSERT INTO items (name, n) VALUES ($1, $2)"};
constexpr SqlStatement BumpSql{"test_bump", "UPDATE items SET n = n + $1 WHERE n >= $2"};
constexpr SqlStatement CountSql{"test_count", "SELECT COUNT(*), COALESCE(SUM(n), 0) FROM items"};

class SqlConnectionTest : public ::testing::TestWithParam<StorageKind> {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        _dir = testing::FreshTempDir("connection");
        const std::string url = testing::FreshDatabaseUrl(GetParam(), _dir);
        // The SQLite connection takes a bare path, so the 7 characters of "sqlite:" are cut off;
        // PostgreSQL takes the whole URL.
        _db = GetParam() == StorageKind::Sqlite ? OpenSqliteConnection(url.substr(7), false)
                                                : OpenPostgresConnection(url);
        _db->Execute("CREATE TABLE items (name TEXT PRIMARY KEY, n BIGINT NOT NULL)");
    }

    // The rows and the sum of their numbers.
    std::pair<std::int64_t, std::int64_t> Totals() {
        std::pair<std::int64_t, std::int64_t> totals;
        _db->Run(CountSql, {}, [&](const SqlRow& row) { totals = {row.Int(0), row.Int(1)}; });
        return totals;
    }

    std::filesystem::path _dir;
    std::unique_ptr<SqlConnection> _db;
};

TEST_P(SqlConnectionTest, RunAllRunsDifferentStatementsInOrderAndCountsEach) {
    // More than one pipeline's worth, so that the order holds across them too: each bump
    // changes exactly the rows inserted before it.
    std::vector<std::string> names;
    std::vector<std::array<SqlParam, 2>> params;
    constexpr int Rounds = 150;
    // Reserved so that the strings stay in place while views of them are handed out.
    names.reserve(Rounds);
    params.reserve(2 * Rounds);
    std::vector<SqlCall> calls;
    for (int i = 0; i < Rounds; ++i) {
        names.push_back("item" + std::to_string(i));
        params.push_back({std::string_view(names.back()), std::int64_t{1000}});
        params.push_back({std::int64_t{1}, std::int64_t{1000}});
    }
    for (int i = 0; i < Rounds; ++i) {
        // Round i uses entries 2i and 2i + 1, so round 3 inserts with entry 6 and bumps with entry
        // 7.
        calls.push_back({InsertSql, params[2 * static_cast<std::size_t>(i)]});
        calls.push_back({BumpSql, params[2 * static_cast<std::size_t>(i) + 1]});
    }
    _db->Execute("BEGIN");
    const std::vector<std::int64_t> changed = _db->RunAll(calls);
    _db->Execute("COMMIT");
    ASSERT_EQ(changed.size(), calls.size());
    for (int i = 0; i < Rounds; ++i) {
        EXPECT_EQ(changed[2 * static_cast<std::size_t>(i)], 1) << i;
        // The new row starts at 1000 and meets the limit together with the older, already higher
        // ones: round 0 changes 1 row, round 2 changes 3.
        EXPECT_EQ(changed[2 * static_cast<std::size_t>(i) + 1], i + 1) << i;
    }
    // Item i was bumped by its own and every later round.
    std::int64_t sum = 0;
    // Item 0 ends at 1150 and item 149 at 1001, 161325 in all.
    for (int i = 0; i < Rounds; ++i) sum += 1000 + Rounds - i;
    EXPECT_EQ(Totals(), std::make_pair(std::int64_t{Rounds}, sum));
    EXPECT_TRUE(_db->RunAll({}).empty());
}

TEST_P(SqlConnectionTest, RunAllThatFailsMidwayThrowsAndLeavesTheConnectionUsable) {
    const std::array<SqlParam, 2> first{std::string_view("a"), std::int64_t{1}};
    const std::array<SqlParam, 2> bump{std::int64_t{10}, std::int64_t{0}};
    // The same primary key as the first insert, so the third call fails after two have already
    // changed rows.
    const std::array<SqlParam, 2> again{std::string_view("a"), std::int64_t{2}};
    const SqlCall calls[] = {
        {InsertSql, first}, {BumpSql, bump}, {InsertSql, again}, {BumpSql, bump}};
    _db->Execute("BEGIN");
    EXPECT_THROW(_db->RunAll(calls), StorageError);
    // Undoes the two calls that went through; PostgreSQL also refuses further statements until the
    // failed transaction is ended.
    _db->Execute("ROLLBACK");
    EXPECT_EQ(Totals(), std::make_pair(std::int64_t{0}, std::int64_t{0}));
    // The prepared statements still serve, in and out of a list.
    _db->Execute("BEGIN");
    EXPECT_EQ(_db->RunAll(std::span(calls).first(2)), (std::vector<std::int64_t>{1, 1}));
    _db->Execute("COMMIT");
    // The list took the row from 1 to 11; this bump outside a transaction takes it to 21.
    EXPECT_EQ(_db->Run(BumpSql, bump), 1);
    EXPECT_EQ(Totals(), std::make_pair(std::int64_t{1}, std::int64_t{21}));
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, SqlConnectionTest,
                         ::testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         [](const auto& param) { return testing::StorageName(param.param); });

}  // namespace
}  // namespace tessellon
