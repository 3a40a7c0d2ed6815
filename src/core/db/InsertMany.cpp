/*
 * Batches consecutive rows of one table into multi-row INSERT statements. add() gathers rows and
 * flushes first when the table or the column list changes, so the gathered rows all fit the column
 * list that flush() takes from the first one. flush() cuts the batch into statements within the
 * parameter limit and runs each through the connection's statement cache.
 */
#include "core/db/InsertMany.h"

#include <algorithm>

namespace didid {

namespace {

bool sameColumns(const Row& a, const Row& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a.columns()[i].first != b.columns()[i].first) return false;
    return true;
}

// SQLite's smallest limit on a statement's parameters, whatever it was built with.
constexpr size_t kMaxParameters = 999;

} // namespace

void InsertMany::add(std::string_view table, Row row) {
    if (table.empty()) throw DatabaseError(0, "The record has no table");
    if (row.size() == 0 || row.size() > kMaxParameters) throw DatabaseError(0, "The record has no columns to insert");
    if (!rows_.empty() && (table != table_ || !sameColumns(rows_.front(), row))) flush();
    if (rows_.empty()) table_ = std::string(table);
    rows_.push_back(std::move(row));
}

void InsertMany::flush() {
    // Taken out before anything runs, so a failing INSERT leaves no rows for the next flush to
    // send again.
    auto rows = std::move(rows_);
    rows_.clear();
    if (rows.empty()) return;
    const auto& columns = rows.front().columns();
    std::string head = "INSERT INTO " + quoteIdentifier(table_) + " (";
    std::string tuple = "(";
    for (size_t i = 0; i < columns.size(); ++i) {
        head += (i ? ", " : "") + quoteIdentifier(columns[i].first);
        tuple += i ? ", ?" : "?";
    }
    head += ") VALUES ";
    tuple += ")";
    // Whole rows per statement: with 10 columns 99 fit, so 250 rows go out as 99, 99 and 52. Never
    // 0, since add() refuses wider rows.
    const size_t perStatement = kMaxParameters / columns.size();
    for (size_t from = 0; from < rows.size(); from += perStatement) {
        size_t count = std::min(perStatement, rows.size() - from);
        std::string sql = head;
        for (size_t r = 0; r < count; ++r) sql += (r ? ", " : "") + tuple;
        // Kept by the connection: a tick's row count repeats.
        auto& st = c_.cached(sql);
        try {
            int index = 1;
            for (size_t r = from; r < from + count; ++r)
                for (const auto& [name, value] : rows[r].columns()) st.bind(index++, value);
            st.run();
        } catch (...) {
            st.reset();
            throw;
        }
        st.reset();
    }
}

} // namespace didid
