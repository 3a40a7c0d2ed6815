#include "DbTestSupport.h"
#include "SchemaDump.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace didid;
using namespace didid::test;

namespace {

std::string golden() {
    auto file = std::filesystem::path(__FILE__).parent_path() / "golden_schema.txt";
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(Schema, FreshDatabaseHasTheGoldenSchema) {
    auto db = AppDatabase::inMemory();
    std::string dump = db->read([](Connection& c) { return schemaDump(c); });
    EXPECT_EQ(dump, golden());
}

TEST(Schema, DatabaseMigratedFromEveryEarlierVersionHasTheGoldenSchema) {
    TempDir dir;
    std::vector<std::string> steps = {""};
    for (const auto& m : migrations()) steps.emplace_back(m.name);
    for (const auto& upTo : steps) {
        SCOPED_TRACE("from version " + (upTo.empty() ? std::string("none") : upTo));
        MigrationFixture f;
        auto file = dir / ("at-" + (upTo.empty() ? std::string("none") : upTo) + ".sqlite");
        buildAt(file, upTo, f);
        auto db = AppDatabase::onDisk(file, f.options());
        std::string dump = db->read([](Connection& c) { return schemaDump(c); });
        EXPECT_EQ(dump, golden());
        auto names = db->read([](Connection& c) { return appliedMigrations(c); });
        EXPECT_EQ(names.size(), 8u);
    }
}
