#pragma once

#include "core/db/Connection.h"

#include <string>

namespace didid::test {

// A normalised, line-per-fact description of a database's schema: tables with their
// columns (type, not null, default, key position), references, unique constraints and
// indexes; full-text tables and triggers with their SQL, white space collapsed.
// Internal tables (sqlite_*, full-text shadow tables) are left out.
std::string schemaDump(Connection& db);

} // namespace didid::test
