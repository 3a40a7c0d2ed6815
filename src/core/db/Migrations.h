#pragma once

// The named migrations that build the office schema, and the runner that applies the
// ones a database has not recorded yet.

#include "core/db/Connection.h"
#include "core/util/Random.h"
#include "core/util/Time.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// A migration that failed; the message names it and gives the reason.
class MigrationError : public DatabaseError {
public:
    MigrationError(std::string migration, int code, const std::string& reason)
        : DatabaseError(code, "The database migration \"" + migration + "\" failed: " + reason),
          migration_(std::move(migration)) {}
    const std::string& migration() const { return migration_; }

private:
    std::string migration_;
};

// What the data moves need from outside the database.
struct MigrationContext {
    const Clock* clock = &systemClock();
    RandomSource* random = &secureRandom();
    // The workspace open in the interface (user default "selectedCompany"); vault logins
    // and app connections granted to nobody go to it.
    std::function<std::optional<std::string>()> selectedCompany;
};

struct Migration {
    std::string_view name;
    void (*apply)(Connection&, const MigrationContext&);
};

// Every migration, in the order applied.
const std::vector<Migration>& migrations();

// The names recorded in the database, in the order applied (empty for a new file).
std::vector<std::string> appliedMigrations(Connection& connection);

// Applies every migration not yet recorded, in order, each in its own transaction with
// foreign-key checks deferred to its commit; with `upTo`, stops after that one. Returns
// the names applied. A failing migration is rolled back and its error thrown (as a
// MigrationError); earlier ones stay. A database recording a name this build does not
// know was written by a newer build and is refused.
std::vector<std::string> migrate(Connection& connection, const MigrationContext& context,
                                 std::optional<std::string_view> upTo = std::nullopt);

// The full-text tables the schema creates; their shadow tables are internal.
const std::vector<std::string>& fullTextTables();

} // namespace didid
