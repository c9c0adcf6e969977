/*
 * Implements SqlConnection on top of libpq, passing parameters and results as text. Run prepares a
 * statement on first use and executes it by itself, while RunMany and RunAll send theirs in
 * pipelines and collect the row counts. _prepared mirrors the statements the server session knows,
 * so it is cleared whenever the connection is reset. Errors surface as StorageError, and after a
 * reset the failed work is not repeated: the caller has to start its transaction again.
 */
#include "services/backend/storage/postgres_connection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessellon {
namespace {

// "$N" placeholders are PostgreSQL's own; statement texts are used as they are.
class PostgresRow final : public SqlRow {
public:
    // Borrows the result, which must outlive the row; Run keeps it alive during the callback.
    PostgresRow(const PGresult* result, int row) : _result(result), _row(row) {}
    bool IsNull(int column) const override { return PQgetisnull(_result, _row, column) != 0; }
    std::string_view Text(int column) const override {
        // For NULL libpq gives an empty string, so callers who must tell the two apart ask IsNull
        // first.
        return {PQgetvalue(_result, _row, column),
                static_cast<std::size_t>(PQgetlength(_result, _row, column))};
    }
    std::int64_t Int(int column) const override {
        const std::string_view text = Text(column);
        std::int64_t value = 0;
        // Text that is no number, or is out of range, leaves the value at 0; NULL therefore reads
        // as 0 too.
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
    double Double(int column) const override {
        const std::string_view text = Text(column);
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }

private:
    const PGresult* _result;
    int _row;
};

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

class PostgresConnection final : public SqlConnection {
public:
    explicit PostgresConnection(const std::string& url) : _conn(PQconnectdb(url.c_str())) {
        if (_conn == nullptr || PQstatus(_conn) != CONNECTION_OK) {
            std::string message = _conn ? PQerrorMessage(_conn) : "out of memory";
            // libpq wants a failed connection finished as well, and the destructor does not run
            // when the constructor throws. The message is copied before, because it lives in the
            // connection.
            PQfinish(_conn);
            _conn = nullptr;
            throw StorageError("cannot connect to PostgreSQL: " + Trim(message));
        }
        // Drops notices, which libpq would otherwise print to stderr, such as those for CREATE
        // TABLE IF NOT EXISTS on an existing table.
        PQsetNoticeProcessor(
            _conn, [](void*, const char*) {}, nullptr);
    }

    ~PostgresConnection() override { PQfinish(_conn); }

    void Execute(std::string_view sql) override {
        const std::string text(sql);
        // PQexec accepts several statements separated by semicolons, which the prepared path does
        // not; the schema text relies on this.
        ResultPtr result(PQexec(_conn, text.c_str()));
        Check(result.get(), "statement");
    }

    std::int64_t Run(const SqlStatement& statement, std::span<const SqlParam> params,
                     const SqlRowCallback& onRow) override {
        const std::string name(statement.name);
        Prepare(statement, name);
        // Sized once up front: values keeps pointers into these strings, and a vector that grew
        // would move them.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            values[i] = ToText(params[i], texts[i], lengths[i]);
        }
        // The null formats and the final 0 select text for parameters and results, which
        // PostgresRow parses.
        ResultPtr result(PQexecPrepared(_conn, name.c_str(), static_cast<int>(params.size()),
                                        values.data(), lengths.data(), nullptr, 0));
        Check(result.get(), name);
        if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) {
            const int rows = PQntuples(result.get());
            if (onRow) {
                for (int r = 0; r < rows; ++r) {
                    onRow(PostgresRow(result.get(), r));
                }
            }
            // A changing statement with RETURNING also ends here, so its count is the number of
            // rows it returned.
            return rows;
        }
        // Empty for commands that have no row count, which then report 0.
        const char* changed = PQcmdTuples(result.get());
        return (changed && *changed) ? std::stoll(changed) : 0;
    }

    std::vector<std::int64_t> RunMany(const SqlStatement& statement,
                                      std::span<const std::span<const SqlParam>> sets) override {
        std::vector<SqlCall> calls;
        calls.reserve(sets.size());
        for (std::span<const SqlParam> params : sets) {
            calls.push_back({statement, params});
        }
        return RunAll(calls);
    }

    std::vector<std::int64_t> RunAll(std::span<const SqlCall> calls) override {
        std::vector<std::int64_t> changed;
        changed.reserve(calls.size());
        // Each pipeline stays short enough that the server's answers fit its socket buffer
        // while this side is still sending (both block otherwise).
        constexpr std::size_t PipelineLength = 128;
        // 300 calls go out as pipelines of 128, 128 and 44, and their counts are appended in call
        // order.
        for (std::size_t first = 0; first < calls.size(); first += PipelineLength) {
            RunPipeline(calls.subspan(first, std::min(PipelineLength, calls.size() - first)),
                        changed);
        }
        return changed;
    }

private:
    void Prepare(const SqlStatement& statement, const std::string& name) {
        // The name alone is the key: a second SQL text under a known name would run the first one.
        if (!_prepared.contains(name)) {
            const std::string sql(statement.sql);
            ResultPtr prepared(PQprepare(_conn, name.c_str(), sql.c_str(), 0, nullptr));
            Check(prepared.get(), name);
            // Recorded after the check, so a statement that failed to prepare is tried again next
            // time.
            _prepared.insert(name);
        }
    }

    void RunPipeline(std::span<const SqlCall> calls, std::vector<std::int64_t>& changed) {
        // Preparing waits for its answer, which a pipeline cannot: every statement is
        // prepared before the pipeline starts.
        std::vector<std::string> names;
        names.reserve(calls.size());
        for (const SqlCall& call : calls) {
            names.emplace_back(call.statement.name);
            Prepare(call.statement, names.back());
        }
        if (PQenterPipelineMode(_conn) != 1) {
            throw StorageError("PostgreSQL pipeline: " + Trim(PQerrorMessage(_conn)));
        }
        std::vector<std::string> texts;
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::size_t sent = 0;
        for (std::size_t c = 0; c < calls.size(); ++c) {
            const std::span<const SqlParam> params = calls[c].params;
            texts.assign(params.size(), std::string());
            values.assign(params.size(), nullptr);
            lengths.assign(params.size(), 0);
            for (std::size_t i = 0; i < params.size(); ++i) {
                // The buffers can be reused for the next call because libpq copies the values into
                // its own output before the send returns.
                values[i] = ToText(params[i], texts[i], lengths[i]);
            }
            if (PQsendQueryPrepared(_conn, names[c].c_str(), static_cast<int>(params.size()),
                                    values.data(), lengths.data(), nullptr, 0) != 1) {
                break;
            }
            ++sent;
        }
        // The statement that failed names the error; before any answer, the first.
        std::string name = names.empty() ? std::string("pipeline") : names.front();
        std::string failure;
        if (sent < calls.size()) {
            failure = Trim(PQerrorMessage(_conn));
            // Sending stopped at this call, so sent is also its index.
            name = names[sent];
        }
        if (PQpipelineSync(_conn) != 1 && failure.empty()) {
            failure = Trim(PQerrorMessage(_conn));
        }
        // Every answer is read, also after a failure: the connection is usable only once the
        // pipeline has been drained up to its sync point.
        for (std::size_t i = 0; i < sent; ++i) {
            ResultPtr result(PQgetResult(_conn));
            if (!result) {
                failure = failure.empty() ? Trim(PQerrorMessage(_conn)) : failure;
                break;
            }
            const ExecStatusType status = PQresultStatus(result.get());
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                const char* count = PQcmdTuples(result.get());
                // Counts gathered before a failure never reach the caller, since the function then
                // throws.
                changed.push_back((count && *count) ? std::stoll(count) : 0);
            } else if (failure.empty()) {
                failure = Trim(PQresultErrorMessage(result.get()));
                name = names[i];
            }
            // A null ends the results of one statement. Left unread, it would be taken for a
            // missing answer in the next round.
            while (ResultPtr rest{PQgetResult(_conn)}) {
            }
        }
        bool synced = false;
        // Nulls or leftover results may come before the sync marker, so a few reads are allowed,
        // but not an endless wait.
        for (int tries = 0; tries < 4 && !synced; ++tries) {
            ResultPtr result(PQgetResult(_conn));
            synced = result && PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC;
        }
        if (!synced || PQexitPipelineMode(_conn) != 1) {
            failure = failure.empty() ? "pipeline out of step" : failure;
            PQreset(_conn);
            // A reset opens a new session, in which none of the prepared statements exist.
            _prepared.clear();
        }
        if (PQstatus(_conn) == CONNECTION_BAD) {
            PQreset(_conn);
            _prepared.clear();
            throw StorageError("PostgreSQL " + name + ": connection lost" +
                               (failure.empty() ? "" : ": " + failure));
        }
        if (!failure.empty()) {
            throw StorageError("PostgreSQL " + name + ": " + failure);
        }
    }

    // Returns a pointer into storage, which must stay in place until the values are sent. A null
    // pointer stands for SQL NULL, while empty text gives a pointer to "".
    static const char* ToText(const SqlParam& param, std::string& storage, int& length) {
        if (const auto* i = std::get_if<std::int64_t>(&param)) {
            storage = std::to_string(*i);
        } else if (const auto* d = std::get_if<double>(&param)) {
            // The shortest text that reads back as the same double takes at most 24 characters, so
            // 32 are enough.
            std::array<char, 32> buffer{};
            auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *d);
            storage.assign(buffer.data(), end);
        } else if (const auto* s = std::get_if<std::string_view>(&param)) {
            // A default string_view has a null data pointer, which is replaced by "" before the
            // copy.
            storage.assign(s->data() ? s->data() : "", s->size());
        } else {
            length = 0;
            return nullptr;
        }
        length = static_cast<int>(storage.size());
        return storage.c_str();
    }

    void Check(const PGresult* result, const std::string& what) {
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            return;
        }
        // Copied before the reset below, which replaces the connection's error text.
        std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(_conn);
        if (PQstatus(_conn) == CONNECTION_BAD) {
            // A lost server takes the prepared statements with it; a reset starts afresh.
            PQreset(_conn);
            _prepared.clear();
        }
        throw StorageError("PostgreSQL " + what + ": " + Trim(message));
    }

    // libpq ends its messages with a newline, which would break the log line.
    static std::string Trim(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        return text;
    }

    PGconn* _conn;
    std::unordered_set<std::string> _prepared;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgresConnection(const std::string& url) {
    return std::make_unique<PostgresConnection>(url);
}

}  // namespace tessellon
