#pragma once

// A thin RAII layer over one SQLite connection: statements with bound values, rows,
// transactions, and record helpers driven by each record's field list.

#include "core/record/Codec.h"
#include "core/record/Fields.h"
#include "core/record/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace didid {

// An error reported by SQLite (code is its extended result code) or by this layer
// (code 0).
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }
    // The primary result code (constraint, busy, not a database …).
    int primaryCode() const { return code_ & 0xFF; }
    bool isConstraintViolation() const;

private:
    int code_;
};

using DbArgs = std::vector<DbValue>;

// The database form of one argument: any type with a codec (text, numbers, booleans,
// dates, enumerations, optionals, lists), or a DbValue as is.
template <class T> DbValue toDbValue(const T& value) {
    if constexpr (std::is_same_v<T, DbValue>)
        return value;
    else if constexpr (std::is_same_v<T, std::nullopt_t> || std::is_same_v<T, std::nullptr_t>)
        return DbValue{};
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return std::string(std::string_view(value));
    else
        return Codec<T>::toDb(value);
}

template <class... Ts> DbArgs dbArgs(const Ts&... values) {
    return DbArgs{toDbValue(values)...};
}

// Names of tables.
using TableSet = std::set<std::string>;

namespace detail {
// Where a connection's authorizer writes the tables statements read as they are prepared:
// the open scope of Connection::trackReads, and the statement being prepared.
struct ReadTracking {
    TableSet* log = nullptr;
    // Tells the scopes apart, so a statement adds what it read once to each.
    uint64_t generation = 0;
    TableSet* preparing = nullptr;
};
} // namespace detail

// Double-quoted SQL identifier (table and column names come from code, never from input;
// quoting still keeps keywords such as "trigger" usable).
std::string quoteIdentifier(std::string_view name);

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds by 1-based position.
    Statement& bind(int index, const DbValue& value);
    Statement& bindAll(const DbArgs& args);
    // Steps once: true when a row is ready to read.
    bool step();
    // Steps to the end, ignoring rows.
    void run();
    int columnCount() const;
    std::string columnName(int index) const;
    DbValue column(int index) const;
    Row row() const;
    // Ready to run again, bindings cleared.
    void reset();
    bool busy() const;
    const char* sql() const;

private:
    friend class Connection;
    Statement(sqlite3* db, std::string_view sql, detail::ReadTracking* tracking);
    void prepare(std::string_view sql);
    [[noreturn]] void fail(int rc) const;
    // Binds text and blobs without a copy: the value must stay unchanged until reset().
    Statement& bindInPlace(int index, const DbValue& value);
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    // Set for statements of a Connection: the tables this one read when it was prepared
    // (SQLite may prepare it again on its own), counted in each tracking scope that runs it.
    detail::ReadTracking* tracking_ = nullptr;
    TableSet reads_;
    uint64_t trackedIn_ = 0;
};

class Connection {
public:
    enum class Mode { readWriteCreate, readWrite, memory };

    // Opens (and for readWriteCreate, creates) the file; `memory` opens a private,
    // unnamed in-memory database and ignores the path. Throws DatabaseError.
    static std::unique_ptr<Connection> open(const std::string& path, Mode mode);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one or more statements without arguments.
    void exec(std::string_view sql);
    // Runs one statement with bound arguments; returns the number of changed rows.
    int execute(std::string_view sql, const DbArgs& args = {});
    std::vector<Row> rows(std::string_view sql, const DbArgs& args = {});
    std::optional<Row> row(std::string_view sql, const DbArgs& args = {});
    // The first column of the first row, or nothing when there is no row or it is NULL.
    template <class T> std::optional<T> scalar(std::string_view sql, const DbArgs& args = {});
    // Calls `f` with each result row in turn. The statement is kept for the next call with
    // the same text; `f` may itself run statements with that text.
    void each(std::string_view sql, const DbArgs& args, const std::function<void(const Row&)>& f);

    // A prepared statement kept for reuse with the same text (reset before it is
    // handed out). Valid until the connection closes.
    Statement& cached(std::string_view sql);
    Statement prepare(std::string_view sql);

    // The tables (SQLite's own left out) read by the statements `f` runs on this
    // connection, whether prepared inside `f` or earlier (cached ones too). Scopes nest.
    TableSet trackReads(const std::function<void()>& f);

    int64_t lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;
    sqlite3* handle() const { return db_; }

    // Record helpers. The table is RecordInfo<R>::table, the columns the field names,
    // every value bound as a parameter.

    // Inserts the record; returns the row id the database gave it.
    template <Record R> int64_t insert(const R& record);
    // Inserts, or when a row with the same key columns exists, updates every other column
    // of it in place (the row keeps its rowid, so full-text links stay valid). A conflict
    // on any other unique column is an error, never a rewrite of another row.
    template <Record R> void upsert(const R& record, const std::vector<std::string>& keyColumns = {"id"});
    // Updates the row whose key columns equal the record's; returns the changed row count.
    template <Record R> int update(const R& record, const std::vector<std::string>& keyColumns = {"id"});
    // All rows as records; a row that cannot be decoded throws DecodingError.
    template <Record R> std::vector<R> fetchAll(std::string_view sql, const DbArgs& args = {});
    template <Record R> std::optional<R> fetchOne(std::string_view sql, const DbArgs& args = {});
    // All rows as records, leaving out each row that cannot be decoded and reporting it to
    // `skipped`, so one bad row does not lose the whole list.
    template <Record R>
    std::vector<R> fetchList(std::string_view sql, const DbArgs& args,
                             const std::function<void(const DecodingError&)>& skipped);

private:
    struct CacheSlot {
        std::unique_ptr<Statement> statement;
        // Being stepped by each(), whose callback may ask for the same text again.
        bool lent = false;
        // Handed out by cached() while the statement is lent.
        std::unique_ptr<Statement> spare;
    };

    explicit Connection(sqlite3* db);
    CacheSlot& slot(std::string_view sql);
    void insertRow(std::string_view table, const Row& row, const std::vector<std::string>* upsertKeys);
    int updateRow(std::string_view table, const Row& row, const std::vector<std::string>& keyColumns);

    sqlite3* db_ = nullptr;
    // Its address is the authorizer's: the connection never moves.
    detail::ReadTracking tracking_;
    uint64_t scopes_ = 0;
    std::unordered_map<std::string, CacheSlot> cache_;
};

// One transaction on a connection: rolled back when it goes away uncommitted.
class Transaction {
public:
    enum class Kind { deferred, immediate };
    explicit Transaction(Connection& connection, Kind kind = Kind::immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();

private:
    Connection& connection_;
    bool open_ = true;
};

// ---- templates

template <class T> std::optional<T> Connection::scalar(std::string_view sql, const DbArgs& args) {
    auto& st = cached(sql);
    st.bindAll(args);
    std::optional<T> out;
    if (st.step()) {
        DbValue v = st.column(0);
        if (!isNull(v)) {
            try {
                out = Codec<T>::fromDb(v);
            } catch (const CodecFailure& f) {
                st.reset();
                throw DatabaseError(0, "Unexpected value: " + f.reason);
            }
        }
    }
    st.reset();
    return out;
}

template <Record R> int64_t Connection::insert(const R& record) {
    insertRow(RecordInfo<R>::table, encodeRow(record), nullptr);
    return lastInsertRowId();
}

template <Record R> void Connection::upsert(const R& record, const std::vector<std::string>& keyColumns) {
    insertRow(RecordInfo<R>::table, encodeRow(record), &keyColumns);
}

template <Record R> int Connection::update(const R& record, const std::vector<std::string>& keyColumns) {
    return updateRow(RecordInfo<R>::table, encodeRow(record), keyColumns);
}

template <Record R> std::vector<R> Connection::fetchAll(std::string_view sql, const DbArgs& args) {
    std::vector<R> out;
    each(sql, args, [&](const Row& row) { out.push_back(decodeRow<R>(row)); });
    return out;
}

template <Record R> std::optional<R> Connection::fetchOne(std::string_view sql, const DbArgs& args) {
    auto r = row(sql, args);
    if (!r) return std::nullopt;
    return decodeRow<R>(*r);
}

template <Record R>
std::vector<R> Connection::fetchList(std::string_view sql, const DbArgs& args,
                                     const std::function<void(const DecodingError&)>& skipped) {
    std::vector<R> out;
    each(sql, args, [&](const Row& row) {
        try {
            out.push_back(decodeRow<R>(row));
        } catch (const DecodingError& e) {
            if (skipped) skipped(e);
        }
    });
    return out;
}

} // namespace didid
