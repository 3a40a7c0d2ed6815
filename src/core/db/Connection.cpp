/*
 * Wraps SQLite connections, prepared statements and transactions, and turns SQLite's error codes
 * into DatabaseError. Connection keeps a prepared statement for each SQL text and lends it to its
 * helpers, which bind the arguments, step and reset. An authorizer on the connection records the
 * tables a statement reads while it is being prepared; the statement keeps that set and adds it to
 * the active trackReads log when it is stepped. Tracking state, cache and error state are shared
 * by everything on a connection, so one thread at a time may use it.
 */
#include "core/db/Connection.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace didid {

namespace {

// With a connection the text and code are those of its latest failed call, so this must run before
// another call on it replaces them. Without one only the general text for rc is available.
[[noreturn]] void throwSqlite(sqlite3* db, int rc, std::string_view context = {}) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (!context.empty()) message = std::string(context) + ": " + message;
    throw DatabaseError(db ? sqlite3_extended_errcode(db) : rc, message);
}

// Installed on every connection for its life (installing one expires the prepared
// statements, so it is done once): records what statements read as they are prepared.
int recordTableRead(void* context, int action, const char* table, const char*, const char*, const char*) {
    // Only observes: each path returns SQLITE_OK, so no statement is refused. SQLite's own tables
    // are skipped, as a read of the schema is not a read of data.
    if (action == SQLITE_READ && table) {
        std::string_view name(table);
        if (name.starts_with("sqlite_")) return SQLITE_OK;
        auto* tracking = static_cast<detail::ReadTracking*>(context);
        if (tracking->preparing) tracking->preparing->emplace(name);
        if (tracking->log) tracking->log->emplace(name);
    }
    return SQLITE_OK;
}

} // namespace

bool DatabaseError::isConstraintViolation() const {
    // Errors carry extended codes, so a unique violation arrives as 2067; the comparison needs its
    // primary code, 19.
    return primaryCode() == SQLITE_CONSTRAINT;
}

// Doubles inner quotes, so a"b becomes "a""b" and the name cannot end the identifier early.
std::string quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// ---- Statement

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) { prepare(sql); }

Statement::Statement(sqlite3* db, std::string_view sql, detail::ReadTracking* tracking)
    : db_(db), tracking_(tracking) {
    // The authorizer writes into reads_ during the prepare. The pointer is cleared on failure too,
    // or a later prepare on this connection would write into a destroyed set.
    tracking_->preparing = &reads_;
    try {
        prepare(sql);
    } catch (...) {
        tracking_->preparing = nullptr;
        throw;
    }
    tracking_->preparing = nullptr;
}

void Statement::prepare(std::string_view sql) {
    const char* tail = nullptr;
    // The length is passed, so the view need not end in a zero byte. The persistent flag tells
    // SQLite that the statement will be kept for a long time.
    int rc = sqlite3_prepare_v3(db_, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, &tail);
    if (rc != SQLITE_OK) throwSqlite(db_, rc);
    // Blank text or a lone comment prepares without an error but yields no statement.
    if (!stmt_) throw DatabaseError(0, "Empty SQL statement");
    // Only blanks and semicolons may follow: "SELECT 1; " passes, "SELECT 1; SELECT 2" throws, and
    // so does a trailing comment. The statement is finalized by hand because a constructor that
    // throws runs no destructor.
    if (tail && size_t(tail - sql.data()) < sql.size()) {
        std::string_view rest(tail, sql.size() - size_t(tail - sql.data()));
        if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            throw DatabaseError(0, "Only one statement may be prepared at a time");
        }
    }
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), tracking_(other.tracking_), reads_(std::move(other.reads_)),
      trackedIn_(other.trackedIn_) {
    // Leaves the source without a statement, so only one of the two finalizes it.
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        tracking_ = other.tracking_;
        reads_ = std::move(other.reads_);
        trackedIn_ = other.trackedIn_;
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::fail(int rc) const {
    throwSqlite(db_, rc);
}

// Indexes start at 1. Text and blobs are copied by SQLite (SQLITE_TRANSIENT), so the value may go
// away right after the call.
Statement& Statement::bind(int index, const DbValue& value) {
    int rc = std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            // An empty blob is given a non-null pointer below, because SQLite binds a null pointer
            // as NULL and the difference between empty and NULL would be lost.
            if constexpr (std::is_same_v<T, std::monostate>)
                return sqlite3_bind_null(stmt_, index);
            else if constexpr (std::is_same_v<T, int64_t>)
                return sqlite3_bind_int64(stmt_, index, v);
            else if constexpr (std::is_same_v<T, double>)
                return sqlite3_bind_double(stmt_, index, v);
            else if constexpr (std::is_same_v<T, std::string>)
                return sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            else
                return sqlite3_bind_blob64(stmt_, index, v.empty() ? "" : static_cast<const void*>(v.data()),
                                           v.size(), SQLITE_TRANSIENT);
        },
        value);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

// Text and blobs are not copied: the value must stay alive and unchanged until reset() or a new
// bind to the same index. Other kinds have nothing worth sparing and go through bind().
Statement& Statement::bindInPlace(int index, const DbValue& value) {
    int rc;
    if (const auto* text = std::get_if<std::string>(&value))
        rc = sqlite3_bind_text64(stmt_, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
    else if (const auto* blob = std::get_if<Bytes>(&value))
        rc = sqlite3_bind_blob64(stmt_, index, blob->empty() ? "" : static_cast<const void*>(blob->data()),
                                 blob->size(), SQLITE_STATIC);
    else
        return bind(index, value);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

// SQLite would treat a missing argument as NULL without complaint, so the counts must match
// exactly.
Statement& Statement::bindAll(const DbArgs& args) {
    int expected = sqlite3_bind_parameter_count(stmt_);
    if (int(args.size()) != expected)
        throw DatabaseError(0, "The statement takes " + std::to_string(expected) + " arguments, " +
                                   std::to_string(args.size()) + " given: " + sqlite3_sql(stmt_));
    for (size_t i = 0; i < args.size(); ++i)
        bind(int(i + 1), args[i]);
    return *this;
}

bool Statement::step() {
    int rc;
    if (tracking_) {
        // A kept statement is not prepared again for each scope, so its stored reads are added
        // here, once per generation; further steps in the same scope skip the insert.
        if (tracking_->log && trackedIn_ != tracking_->generation) {
            tracking_->log->insert(reads_.begin(), reads_.end());
            trackedIn_ = tracking_->generation;
        }
        // SQLite prepares the statement again inside the step after a schema change.
        tracking_->preparing = &reads_;
        // For a lasting statement the authorizer fires only if SQLite prepares it again, and then
        // adds the new reads to reads_ and to the active log.
        rc = sqlite3_step(stmt_);
        tracking_->preparing = nullptr;
    } else {
        rc = sqlite3_step(stmt_);
    }
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The error belongs to this statement; reset so it can be used again.
    std::string message = sqlite3_errmsg(db_);
    // Message and code are taken before the reset, which is itself a call on the connection.
    int code = sqlite3_extended_errcode(db_);
    sqlite3_reset(stmt_);
    throw DatabaseError(code, message);
}

// Steps to the end and drops any rows, so a statement that returns some still completes its work.
void Statement::run() {
    while (step()) {
    }
}

int Statement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

std::string Statement::columnName(int index) const {
    return sqlite3_column_name(stmt_, index);
}

DbValue Statement::column(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
        return int64_t(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, index);
    case SQLITE_TEXT: {
        // The text is fetched before its length, since fetching may convert the value and change
        // its byte count. Using the length keeps zero bytes inside the text.
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return std::string(p, size_t(sqlite3_column_bytes(stmt_, index)));
    }
    case SQLITE_BLOB: {
        // SQLite returns a null pointer for an empty blob; with a length of 0 that gives empty
        // Bytes, distinct from the NULL of the default case.
        auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, index));
        return Bytes(p, p + sqlite3_column_bytes(stmt_, index));
    }
    default:
        return DbValue{};
    }
}

Row Statement::row() const {
    Row r;
    int n = columnCount();
    for (int i = 0; i < n; ++i)
        r.set(columnName(i), column(i));
    return r;
}

// sqlite3_reset alone keeps the bound values. Clearing them releases SQLite's copies and drops the
// pointers left by bindInPlace.
void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::busy() const {
    return stmt_ && sqlite3_stmt_busy(stmt_);
}

const char* Statement::sql() const {
    return stmt_ ? sqlite3_sql(stmt_) : "";
}

// ---- Connection

std::unique_ptr<Connection> Connection::open(const std::string& path, Mode mode) {
    // NOMUTEX removes SQLite's own lock on the connection, so callers must keep two threads from
    // using it at once, as AppDatabase does with writerMutex_ and its reader pool.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    std::string name = path;
    switch (mode) {
    case Mode::readWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Mode::readWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::memory:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY;
        name = ":memory:";
        break;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle: it holds the error text and must be closed.
        // Closing a null one does nothing.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw DatabaseError(code, "Cannot open the database " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<Connection>(new Connection(db));
}

Connection::Connection(sqlite3* db) : db_(db) {
    // SQLite keeps the address of tracking_, so the connection must stay where it was built.
    sqlite3_set_authorizer(db_, &recordTableRead, &tracking_);
}

Connection::~Connection() {
    // The kept statements are finalized before the close; otherwise SQLite would hold the
    // connection open until the last of them was gone.
    cache_.clear();
    sqlite3_close_v2(db_);
}

void Connection::exec(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw DatabaseError(sqlite3_extended_errcode(db_), message);
    }
}

// The key is the exact text, so SQL that differs by a space gets its own entry. A failed prepare
// throws before the insert and leaves no entry. each() holds the returned reference while its
// callback may add entries, so these must not move.
Connection::CacheSlot& Connection::slot(std::string_view sql) {
    auto it = cache_.find(std::string(sql));
    if (it == cache_.end()) {
        CacheSlot fresh;
        fresh.statement.reset(new Statement(db_, sql, &tracking_));
        it = cache_.emplace(std::string(sql), std::move(fresh)).first;
    }
    return it->second;
}

// While each() is stepping the kept statement, a reset would end its loop, so the same text gets
// the spare. The result is shared: asking again for the same text resets it, so callers finish
// with it first.
Statement& Connection::cached(std::string_view sql) {
    auto& s = slot(sql);
    Statement* st = s.statement.get();
    if (s.lent) {
        if (!s.spare) s.spare.reset(new Statement(db_, sql, &tracking_));
        st = s.spare.get();
    }
    st->reset();
    return *st;
}

Statement Connection::prepare(std::string_view sql) {
    return Statement(db_, sql, &tracking_);
}

// Scopes nest through the outer pointer, and the inner log is merged into the outer one only if f
// returns. If the outer scope is generation 1, the inner is 2 and the outer goes on as 3; a
// statement that ran in both is then logged afresh, which a set absorbs.
TableSet Connection::trackReads(const std::function<void()>& f) {
    TableSet log;
    TableSet* outer = tracking_.log;
    tracking_.log = &log;
    tracking_.generation = ++scopes_;
    struct Restore {
        Connection& c;
        TableSet* outer;
        ~Restore() {
            c.tracking_.log = outer;
            // A new generation: statements run after this count again in the outer scope.
            c.tracking_.generation = ++c.scopes_;
        }
    } restore{*this, outer};
    f();
    if (outer) outer->insert(log.begin(), log.end());
    return log;
}

// The count is SQLite's for the latest INSERT, UPDATE or DELETE, so after another kind of
// statement it is still that of an earlier one.
int Connection::execute(std::string_view sql, const DbArgs& args) {
    auto& st = cached(sql);
    st.bindAll(args);
    st.run();
    st.reset();
    return changes();
}

void Connection::each(std::string_view sql, const DbArgs& args, const std::function<void(const Row&)>& f) {
    auto& s = slot(sql);
    if (s.lent) {
        // An each() with this text is stepping the kept statement: this one gets its own.
        Statement st = prepare(sql);
        st.bindAll(args);
        while (st.step())
            f(st.row());
        return;
    }
    Statement& st = *s.statement;
    st.reset();
    // From here until the loop ends, the callback can run the same SQL: cached() switches to the
    // spare and a nested each() prepares its own statement.
    s.lent = true;
    // Gives the statement back even when the callback throws; a flag left set would keep it out of
    // use for good, and an unfinished read would stay open.
    struct Return {
        CacheSlot& s;
        ~Return() {
            s.statement->reset();
            s.lent = false;
        }
    } giveBack{s};
    st.bindAll(args);
    while (st.step())
        f(st.row());
}

std::vector<Row> Connection::rows(std::string_view sql, const DbArgs& args) {
    std::vector<Row> out;
    each(sql, args, [&](const Row& r) { out.push_back(r); });
    return out;
}

// Steps once and ignores further rows. The reset ends the read at once, so no half-read statement
// keeps a transaction busy.
std::optional<Row> Connection::row(std::string_view sql, const DbArgs& args) {
    auto& st = cached(sql);
    st.bindAll(args);
    std::optional<Row> out;
    if (st.step()) out = st.row();
    st.reset();
    return out;
}

int64_t Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

int Connection::changes() const {
    return sqlite3_changes(db_);
}

bool Connection::inTransaction() const {
    // SQLite turns autocommit off at BEGIN and on again when the transaction ends, also when an
    // error ended it.
    return !sqlite3_get_autocommit(db_);
}

// With columns id and name and the key id, the text is INSERT INTO "t" ("id", "name") VALUES (?,
// ?) ON CONFLICT ("id") DO UPDATE SET "name" = excluded."name", where excluded is the row that
// could not be inserted. Rows with the same columns in the same order share one cached statement.
void Connection::insertRow(std::string_view table, const Row& row,
                           const std::vector<std::string>* upsertKeys) {
    if (table.empty()) throw DatabaseError(0, "The record has no table");
    std::string sql = "INSERT INTO " + quoteIdentifier(table) + " (";
    std::string values;
    std::vector<const DbValue*> args;
    args.reserve(row.size());
    for (const auto& [name, value] : row.columns()) {
        if (!args.empty()) {
            sql += ", ";
            values += ", ";
        }
        sql += quoteIdentifier(name);
        values += "?";
        args.push_back(&value);
    }
    sql += ") VALUES (" + values + ")";
    if (upsertKeys) {
        if (upsertKeys->empty()) throw DatabaseError(0, "An upsert needs key columns");
        sql += " ON CONFLICT (";
        for (size_t i = 0; i < upsertKeys->size(); ++i) {
            if (!row.find((*upsertKeys)[i]))
                throw DatabaseError(0, "The record has no column " + (*upsertKeys)[i]);
            sql += (i ? ", " : "") + quoteIdentifier((*upsertKeys)[i]);
        }
        std::string updates;
        for (const auto& [name, value] : row.columns()) {
            if (std::find(upsertKeys->begin(), upsertKeys->end(), name) != upsertKeys->end()) continue;
            if (!updates.empty()) updates += ", ";
            updates += quoteIdentifier(name) + " = excluded." + quoteIdentifier(name);
        }
        // A row made up of key columns alone has nothing to update, so an existing row is left as
        // it is.
        sql += updates.empty() ? ") DO NOTHING" : ") DO UPDATE SET " + updates;
    }
    // The row's values are bound where they are, not copied (a stored text can be many
    // megabytes), and let go of as soon as the statement ran.
    auto& st = cached(sql);
    try {
        for (size_t i = 0; i < args.size(); ++i) st.bindInPlace(int(i + 1), *args[i]);
        st.run();
    } catch (...) {
        // step() resets after an error but keeps the bindings, which here point into the caller's
        // row, so they are cleared before the error goes on.
        st.reset();
        throw;
    }
    st.reset();
}

// Key columns go only into WHERE: id 7 and name A with the key id give SET "name" = ? WHERE "id" =
// ?, with the arguments A, 7. The row needs at least one other column, as an empty SET is a syntax
// error. Returns 0 when no row matches; a NULL key matches none, since = is not true for NULL.
int Connection::updateRow(std::string_view table, const Row& row,
                          const std::vector<std::string>& keyColumns) {
    if (table.empty()) throw DatabaseError(0, "The record has no table");
    if (keyColumns.empty()) throw DatabaseError(0, "An update needs key columns");
    std::string sql = "UPDATE " + quoteIdentifier(table) + " SET ";
    DbArgs args;
    bool first = true;
    auto isKey = [&](const std::string& name) {
        return std::find(keyColumns.begin(), keyColumns.end(), name) != keyColumns.end();
    };
    for (const auto& [name, value] : row.columns()) {
        if (isKey(name)) continue;
        if (!first) sql += ", ";
        first = false;
        sql += quoteIdentifier(name) + " = ?";
        args.push_back(value);
    }
    sql += " WHERE ";
    first = true;
    for (const auto& key : keyColumns) {
        const DbValue* v = row.find(key);
        if (!v) throw DatabaseError(0, "The record has no column " + key);
        if (!first) sql += " AND ";
        first = false;
        sql += quoteIdentifier(key) + " = ?";
        args.push_back(*v);
    }
    return execute(sql, args);
}

// ---- Transaction

Transaction::Transaction(Connection& connection, Kind kind) : connection_(connection) {
    // IMMEDIATE takes the write lock now, so waiting for another writer happens before any work.
    // DEFERRED takes nothing until the first statement that touches the database.
    connection_.exec(kind == Kind::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

// Calls SQLite directly and ignores the result, because a destructor that throws while another
// exception unwinds would end the process.
Transaction::~Transaction() {
    if (open_) {
        // A failed statement may already have ended the transaction.
        if (connection_.inTransaction())
            sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    connection_.exec("COMMIT");
    // Reached only when COMMIT succeeded; after a failed one open_ stays set and the destructor
    // rolls back.
    open_ = false;
}

void Transaction::rollback() {
    // Cleared first, so the destructor does not try again if the ROLLBACK throws.
    open_ = false;
    if (connection_.inTransaction()) connection_.exec("ROLLBACK");
}

} // namespace didid
