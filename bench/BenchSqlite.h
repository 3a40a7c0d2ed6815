#pragma once

// What the benchmarks that write through sqlite3 alone share.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace didid::bench {

// Stops the program on a failed sqlite3 call: a baseline that did not run means nothing.
inline void checkSqlite(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

} // namespace didid::bench
