#pragma once

#include "core/db/Connection.h"
#include "core/record/Codec.h"

#include <string>
#include <string_view>
#include <vector>

namespace didid {

// Rows inserted together: consecutive rows of one table with the same columns go into the
// database as one multi-row INSERT when flushed. A table whose full-text index a trigger
// keeps (FTS5) writes the index's pending terms out as a new segment at every statement
// that opens a savepoint, so one INSERT per row would write and then merge one segment
// per row; one statement for a commit's rows writes one.
class InsertMany {
public:
    explicit InsertMany(Connection& c) : c_(c) {}
    InsertMany(const InsertMany&) = delete;
    InsertMany& operator=(const InsertMany&) = delete;

    // Gathers the row; rows of another table or other columns flush the gathered ones first.
    void add(std::string_view table, Row row);
    template <Record R> void add(const R& record) { add(RecordInfo<R>::table, encodeRow(record)); }
    // Inserts what was gathered, in order (throws what the INSERT throws; the rows are let
    // go of either way). Anything else the connection runs must come after a flush.
    void flush();
    bool empty() const { return rows_.empty(); }

private:
    Connection& c_;
    std::string table_;
    std::vector<Row> rows_;
};

} // namespace didid
