#pragma once

// Small helpers every query file uses.

#include "core/db/Connection.h"
#include "core/query/Q.h"
#include "core/record/Codec.h"

#include <string>
#include <string_view>
#include <vector>

namespace didid::Q::detail {

inline std::string text(std::string_view s) { return std::string(s); }

inline std::string textColumn(const Row& row, size_t i) {
    return Codec<std::string>::fromDb(row.columns().at(i).second);
}

// Rows of `sql`; with `skipped`, a row that does not decode is reported there instead of failing the list.
template <Record R>
std::vector<R> list(Connection& db, std::string_view sql, const DbArgs& args, const SkipRow& skipped) {
    if (skipped) return db.fetchList<R>(sql, args, skipped);
    return db.fetchAll<R>(sql, args);
}

// "?, ?, ?" for `n` values.
inline std::string placeholders(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
    return out;
}

} // namespace didid::Q::detail

namespace didid::Q {
// Named here, once for every query file, rather than by a directive in each source: a
// directive at file scope reaches the sources compiled after it in the same batch.
using detail::list;
using detail::placeholders;
using detail::text;
using detail::textColumn;
} // namespace didid::Q
