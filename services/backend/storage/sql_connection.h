#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "services/backend/storage/storage_error.h"

namespace tessellon {

// A value bound to a statement parameter. Text is bound by reference: it must outlive Run().
using SqlParam = std::variant<std::nullptr_t, std::int64_t, double, std::string_view>;

// One result row, valid only inside the row callback.
class SqlRow {
public:
    virtual ~SqlRow() = default;
    virtual bool IsNull(int column) const = 0;
    virtual std::string_view Text(int column) const = 0;
    virtual std::int64_t Int(int column) const = 0;
    virtual double Double(int column) const = 0;
};

// A statement of the storage: a stable name (the key under which a connection keeps it
// prepared) and its SQL with $1, $2 ... placeholders, the same text for every database.
struct SqlStatement {
    std::string_view name;
    std::string_view sql;
};

using SqlRowCallback = std::function<void(const SqlRow&)>;

// One statement with its parameters, for RunAll. The parameters must outlive the call.
struct SqlCall {
    SqlStatement statement;
    std::span<const SqlParam> params;
};

// One open connection to a database. Not thread-safe: one thread at a time. Statements are
// prepared on first use and kept for the connection's life; values are always bound, never
// spliced into the text.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;

    // Runs SQL without parameters or results (schema, BEGIN, COMMIT). Throws StorageError.
    virtual void Execute(std::string_view sql) = 0;

    // Runs a statement; calls onRow for every result row. Returns the number of rows changed
    // (or returned, for a query). Throws StorageError.
    virtual std::int64_t Run(const SqlStatement& statement, std::span<const SqlParam> params,
                             const SqlRowCallback& onRow = {}) = 0;

    // Runs one statement once for each set of parameters, in order, and returns the rows each
    // changed. A database that can sends them all before reading any answer (one round trip
    // instead of one each). When one fails it throws StorageError, and whether the ones before
    // it ran is only known to the enclosing transaction, which must then be rolled back.
    virtual std::vector<std::int64_t> RunMany(const SqlStatement& statement,
                                              std::span<const std::span<const SqlParam>> sets) {
        std::vector<std::int64_t> changed;
        changed.reserve(sets.size());
        for (std::span<const SqlParam> params : sets) {
            changed.push_back(Run(statement, params));
        }
        return changed;
    }

    // Runs different statements in order, as RunMany runs one, and returns the rows each
    // changed: a database that can sends them all before reading any answer. Fails as
    // RunMany does.
    virtual std::vector<std::int64_t> RunAll(std::span<const SqlCall> calls) {
        std::vector<std::int64_t> changed;
        changed.reserve(calls.size());
        for (const SqlCall& call : calls) {
            changed.push_back(Run(call.statement, call.params));
        }
        return changed;
    }
};

}  // namespace tessellon
