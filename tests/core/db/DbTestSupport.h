#pragma once

#include "core/db/AppDatabase.h"
#include "core/db/Connection.h"
#include "core/db/Migrations.h"

#include <filesystem>
#include <memory>
#include <string>

namespace didid::test {

// Fixed clock and random bytes so migrations that make ids are repeatable.
struct MigrationFixture {
    ManualClock clock{fromMillis(1'767'225'600'000)}; // 2026-01-01 00:00:00 UTC
    SeededRandom random{42};
    std::optional<std::string> selectedCompany;

    MigrationContext context() {
        MigrationContext c;
        c.clock = &clock;
        c.random = &random;
        c.selectedCompany = [this] { return selectedCompany; };
        return c;
    }
    DatabaseOptions options() {
        DatabaseOptions o;
        o.migration = context();
        return o;
    }
};

// A file database migrated up to and including `upTo` (nothing when empty), closed.
inline void buildAt(const std::filesystem::path& file, std::string_view upTo, MigrationFixture& f) {
    auto c = Connection::open(file.string(), Connection::Mode::readWriteCreate);
    c->exec("PRAGMA foreign_keys = ON");
    if (!upTo.empty()) migrate(*c, f.context(), upTo);
}

inline std::unique_ptr<Connection> openFile(const std::filesystem::path& file) {
    auto c = Connection::open(file.string(), Connection::Mode::readWrite);
    c->exec("PRAGMA foreign_keys = ON");
    return c;
}

} // namespace didid::test
