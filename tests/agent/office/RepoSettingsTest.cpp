// The workspace's repositories as the CEO manages them: added once per workspace, their
// worktree settings edited field by field, and forgotten together with every employee's
// default in one write. Plus the reply limit written alone.

#include "agent/office/OrgFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace didid;
using namespace didid::test;
namespace fs = std::filesystem;

namespace {

// "other" and c2 give the tests a second workspace. "gone" is an ordinary employee here and is
// fired only in the removal test. The folder "shop" has no .git directory, which addRepo accepts.
class RepoSettingsTest : public OrgFixture {
protected:
    RepoSettingsTest() {
        addCompany("c1");
        addCompany("c2", "BC");
        addEmployee("dev", "Dee Dev");
        addEmployee("ops", "Oli Ops");
        addEmployee("gone", "Gus Gone");
        addEmployee("other", "Ona Other", "c2");
        fs::create_directories(dir / "shop");
    }
    std::string shop() const { return (dir / "shop").string(); }
};

TEST_F(RepoSettingsTest, AddingStoresTheRootWithTheDefaultsAndRefusesTheSameFolderTwice) {
    Repo r = service->addRepo("c1", shop(), "trunk", std::string());
    auto stored = row<Repo>(r.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "shop");
    EXPECT_EQ(stored->path, shop());
    EXPECT_EQ(stored->defaultBranch, "trunk");
    EXPECT_EQ(stored->remoteURL, std::nullopt);  // an empty address is none
    // The call passes no patterns, script or approval setting, so these are the defaults a new
    // repository starts with.
    EXPECT_EQ(stored->preservePatterns, (std::vector<std::string>{".env", ".env.*", ".envrc"}));
    EXPECT_EQ(stored->setupScript, std::nullopt);
    EXPECT_TRUE(stored->prRequiresApproval);

    fs::create_directory_symlink(dir / "shop", dir / "link");
    // Paths are compared after links are resolved, so "link" counts as "shop". The error uses the
    // last part of the path as typed: "link is already added."
    for (const std::string& again : {shop(), (dir / "link").string()}) {
        SCOPED_TRACE(again);
        expectError([&] { service->addRepo("c1", again, "main", std::nullopt); },
                    OfficeError::invalid(fs::path(again).filename().string() + " is already added."));
    }
    // Another workspace may have the same folder.
    Repo elsewhere = service->addRepo("c2", shop(), "main", std::string("git@x:shop.git"));
    EXPECT_EQ(row<Repo>(elsewhere.id)->remoteURL, std::optional<std::string>("git@x:shop.git"));
    // One row for each workspace; the two refused calls left none.
    EXPECT_EQ(count("repo"), 2);
}

TEST_F(RepoSettingsTest, AnEditChangesOnlyItsFieldAndKeepsWhatChangedMeanwhile) {
    Repo r = service->addRepo("c1", shop(), "main", std::nullopt);
    // Something else corrects the branch after the page read the record.
    change([&](Connection& c) {
        auto stored = *Q::byId<Repo>(c, r.id);
        stored.defaultBranch = "develop";
        c.update(stored);
    });
    // Each change object sets one field and leaves the others unset, which means "keep what is
    // stored". An empty list is a set field: it removes all patterns.
    RepoChange patterns;
    patterns.preservePatterns = std::vector<std::string>{};
    service->updateRepo(r.id, patterns);
    RepoChange script;
    script.setupScript = std::optional<std::string>("npm install\n");
    service->updateRepo(r.id, script);
    RepoChange approval;
    approval.prRequiresApproval = false;
    service->updateRepo(r.id, approval);

    auto stored = *row<Repo>(r.id);
    // Survives three edits because updateRepo starts from the row as stored, not from the record
    // returned by addRepo.
    EXPECT_EQ(stored.defaultBranch, "develop");
    EXPECT_TRUE(stored.preservePatterns.empty());
    EXPECT_EQ(stored.setupScript, std::optional<std::string>("npm install\n"));
    EXPECT_FALSE(stored.prRequiresApproval);

    RepoChange none;
    // The field holds an optional inside an optional. Assigning an empty inner one means "clear
    // the script"; plain std::nullopt would leave the field unset and change nothing.
    none.setupScript = std::optional<std::string>();
    service->updateRepo(r.id, none);
    EXPECT_EQ(row<Repo>(r.id)->setupScript, std::nullopt);
    // An unknown id throws here, whereas removeRepo accepts one.
    EXPECT_THROW(service->updateRepo("ghost", approval), DatabaseError);
}

TEST_F(RepoSettingsTest, RemovingClearsEveryEmployeesDefaultInTheSameWriteAndNothingElse) {
    Repo r = service->addRepo("c1", shop(), "main", std::nullopt);
    Repo kept = addRepo("kept");
    for (const char* id : {"dev", "gone"})
        setEmployee(id, [&](Employee& e) { e.defaultRepoId = r.id; });
    setEmployee("ops", [&](Employee& e) { e.defaultRepoId = kept.id; });
    // Fired after the default was set: people who have left must be cleared too, not just active
    // employees.
    fire("gone");
    Project p = service->createProject("c1", "Shop", std::nullopt, std::nullopt, "");
    // Links the project directly in the database, to show below that removal doesn't reach
    // projects.
    change([&](Connection& c) {
        auto stored = *Q::byId<Project>(c, p.id);
        stored.repoId = r.id;
        c.update(stored);
    });

    service->removeRepo(r.id);
    EXPECT_FALSE(row<Repo>(r.id));
    EXPECT_EQ(row<Employee>("dev")->defaultRepoId, std::nullopt);
    EXPECT_EQ(row<Employee>("gone")->defaultRepoId, std::nullopt);
    EXPECT_EQ(row<Employee>("ops")->defaultRepoId, std::optional<std::string>(kept.id));
    // The project keeps the id of a row that no longer exists, so code that reads repoId must
    // expect to find no repository.
    EXPECT_EQ(row<Project>(p.id)->repoId, std::optional<std::string>(r.id));
    // Only the record is forgotten; the folder on disk stays.
    EXPECT_TRUE(fs::is_directory(dir / "shop"));
    EXPECT_NO_THROW(service->removeRepo(r.id));
}

TEST_F(RepoSettingsTest, TheReplyLimitAloneKeepsTheOtherStoredSettings) {
    // A copy of the settings read before another limit changed.
    CompanySettings older = row<Company>("c1")->settings;
    CompanyChange agents;
    CompanySettings newer = older;
    // This change sends the whole settings object, so it replaces every limit at once.
    newer.maxConcurrentAgents = 9;
    agents.settings = newer;
    service->updateCompany("c1", agents);

    CompanyChange limit;
    // hopCap travels as a field of its own. Sending the older copy with hopCap set to 12 would
    // have put maxConcurrentAgents back from 9 to its former value.
    limit.hopCap = 12;
    service->updateCompany("c1", limit);
    auto stored = row<Company>("c1")->settings;
    EXPECT_EQ(stored.hopCap, 12);
    EXPECT_EQ(stored.maxConcurrentAgents, 9);
}

} // namespace
