/*
 * Exercises projects, the repositories linked to them and chat sessions through the service, on
 * real folders below the fixture's temporary directory. A project may point to a folder; one with
 * a .git directory gets a repository row, shared by later projects with the same path. ensureRepo
 * and registerRemote then decide who may fill in a remote and when. Chat sessions use the
 * project's folder as their working directory and fall back to the employee's own. Most tests
 * compare the returned record with the row read back, so a change to either side shows.
 */
#include "agent/office/OrgFixture.h"

#include "core/model/Audit.h"
#include "core/paths/EmployeeFolders.h"

#include <filesystem>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

class ProjectsSessionsTest : public OrgFixture {
protected:
    // No project is added here: the slug test needs its first sort to be 0, and the last test
    // needs a workspace without projects.
    void SetUp() override {
        addCompany("c1");
        addCompany("c2");
        addEmployee("dev", "Dee Dev", "c1");
    }
    Project create(const std::string& name, std::optional<std::string> path = std::nullopt,
                   const std::string& company = "c1") {
        return service->createProject(company, name, std::move(path), std::nullopt, "notes");
    }
    // An empty .git directory is enough for createProject to link a repository; no commits or
    // configuration are needed.
    std::string gitFolder(const std::string& name) {
        fs::path p = dir / name;
        fs::create_directories(p / ".git");
        return p.string();
    }
};

TEST_F(ProjectsSessionsTest, ProjectsGetUniqueSlugsSortAndTheirDocsFolder) {
    Project a = create("Web App");
    // The only project can't be archived, so "web app!" has to exist before the same call succeeds
    // two lines down.
    expectError([&] { service->archiveProject(a.id); }, OfficeError::invalid("A workspace needs at least one project."));
    Project b = create("web app!");
    service->archiveProject(a.id);
    // An archived project keeps its slug and its place. "WEB APP" reduces to "web-app" too, but
    // with that and "web-app-2" taken it becomes "web-app-3" with sort 2.
    Project c = create("WEB APP");
    // A name with nothing usable for a slug becomes "untitled", and the next such name gets the
    // usual number: "untitled-2".
    Project d = create("???");
    Project e = create("\u00bf\u00bf");
    EXPECT_EQ(a.slug, "web-app");
    EXPECT_EQ(b.slug, "web-app-2");
    EXPECT_EQ(c.slug, "web-app-3");
    EXPECT_EQ(d.slug, "untitled");
    EXPECT_EQ(e.slug, "untitled-2");
    EXPECT_EQ((std::vector<int64_t>{a.sort, b.sort, c.sort}), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_TRUE(fs::is_directory(dir / "Didid" / "c1" / "projects" / "web-app-2" / "docs"));
    auto audit = rows<AuditLog>("SELECT * FROM audit_log WHERE action = 'create_project' ORDER BY ts");
    // Index 1 is the second project created. The audit keeps the name as typed, not the slug.
    EXPECT_EQ(audit.at(1).data, "web app!");
    // Five projects were created, which gives five events; archiving one adds none.
    EXPECT_EQ(log.of("memoryChanged"), std::vector<std::string>(5, "c1"));
    expectError([&] { create("X", std::nullopt, "nope"); }, OfficeError::notFound("Company not found."));
}

TEST_F(ProjectsSessionsTest, AFolderWithGitIsLinkedToItsRepository) {
    std::string folder = gitFolder("shop");
    Project first = create("Shop", folder);
    ASSERT_TRUE(first.repoId);
    auto repo = *row<Repo>(*first.repoId);
    // The repository is named after the folder, not after the project "Shop".
    EXPECT_EQ(repo.name, "shop");
    EXPECT_EQ(repo.path, folder);
    // The empty .git directory names no branch, so this is the fallback.
    EXPECT_EQ(repo.defaultBranch, "main");
    Project second = create("Shop again", folder);
    EXPECT_EQ(second.repoId, first.repoId);
    fs::create_directories(dir / "plain");
    // A folder without .git is accepted for a project but gets no repository, so the count below
    // stays at the one for "shop".
    EXPECT_EQ(create("Plain", (dir / "plain").string()).repoId, std::nullopt);
    EXPECT_EQ(count("repo"), 1);
}

TEST_F(ProjectsSessionsTest, AWorkspaceKeepsOneProject) {
    Project a = create("A");
    Project b = create("B");
    service->archiveProject(a.id);
    // Archiving stamps the row and keeps it.
    EXPECT_TRUE(row<Project>(a.id)->archivedAt);
    // Archived projects don't count towards the minimum: with A archived, B is the last one.
    expectError([&] { service->archiveProject(b.id); },
                OfficeError::invalid("A workspace needs at least one project."));
    EXPECT_NO_THROW(service->archiveProject("nope"));

    // The expected row is the stored one with new notes and nothing else changed, so comparing
    // whole records catches an update that touches another field.
    Project edited = *row<Project>(b.id);
    edited.notes = "New notes";
    log.clear();
    ProjectChange notes;
    notes.notes = "New notes";
    service->updateProject(b.id, notes);
    EXPECT_EQ(*row<Project>(b.id), edited);
    EXPECT_EQ(log.all(), (std::vector<std::string>{"memoryChanged:c1"}));
    // The same edit again changes nothing and tells nobody.
    log.clear();
    service->updateProject(b.id, notes);
    EXPECT_TRUE(log.all().empty());
}

// A remote filled in later, when a page loads, is never a folder on this computer: origin
// may name one an agent set, whose own hooks a push there would run.
TEST_F(ProjectsSessionsTest, EnsureRepoFillsAnAbsentRemoteOnlyWithANetworkURL) {
    std::string real = gitFolder("real");
    // Registers the folder without a remote. The calls below give the same path and so reach the
    // same row, which stays without a remote until a network address arrives.
    EXPECT_EQ(service->ensureRepo("c1", std::nullopt, real, std::nullopt, std::nullopt).remoteURL, std::nullopt);
    for (std::string local : {"/home/agent/remote.git", "../remote.git", "file:///tmp/remote.git", "remote", "./a:b"})
        EXPECT_EQ(service->ensureRepo("c1", std::nullopt, real, std::nullopt, local).remoteURL, std::nullopt) << local;
    EXPECT_EQ(service->ensureRepo("c1", std::nullopt, real, std::nullopt, std::string("git@github.com:o/r.git")).remoteURL,
              "git@github.com:o/r.git");
    // Once registered it stays what it is.
    EXPECT_EQ(service->ensureRepo("c1", std::nullopt, real, std::nullopt, std::string("https://example.com/r.git")).remoteURL,
              "git@github.com:o/r.git");
}

// The CEO's confirmation registers a remote exactly as given, once: a registered remote is
// never replaced, and another workspace's repository is not this one's to change.
TEST_F(ProjectsSessionsTest, RegisterRemoteFillsOnlyAnAbsentRemoteOfTheWorkspace) {
    Repo repo = service->ensureRepo("c1", std::nullopt, gitFolder("real"), std::nullopt, std::nullopt);
    expectError([&] { service->registerRemote("c1", repo.id, ""); }, OfficeError::invalid("A remote needs a URL."));
    // A repository of another workspace and an id that doesn't exist give the same error, so the
    // caller can't tell which it was.
    expectError([&] { service->registerRemote("c2", repo.id, "git@x:y.git"); },
                OfficeError::invalid("That repository isn't in this workspace."));
    expectError([&] { service->registerRemote("c1", "gone", "git@x:y.git"); },
                OfficeError::invalid("That repository isn't in this workspace."));
    // None of the three refused calls wrote anything.
    EXPECT_EQ(row<Repo>(repo.id)->remoteURL, std::nullopt);

    // A folder here too: the CEO saw it and chose it.
    EXPECT_EQ(service->registerRemote("c1", repo.id, "/srv/shop.git").remoteURL, "/srv/shop.git");
    EXPECT_EQ(row<Repo>(repo.id)->remoteURL, "/srv/shop.git");
    // The message starts with the repository's name, here "real" from its folder, and shows the
    // remote that is kept.
    expectError([&] { service->registerRemote("c1", repo.id, "git@x:y.git"); },
                OfficeError::invalid("real has a remote already: /srv/shop.git"));
    EXPECT_EQ(row<Repo>(repo.id)->remoteURL, "/srv/shop.git");
}

TEST_F(ProjectsSessionsTest, EnsureRepoFindsTheRepositoryBehindALink) {
    std::string real = gitFolder("real");
    fs::create_directory_symlink(real, dir / "link");
    Project p = create("P");
    Repo first = service->ensureRepo("c1", std::nullopt, real, std::nullopt, "git@x:y.git");
    EXPECT_EQ(first.remoteURL, "git@x:y.git");
    // The link resolves to the folder registered above, so the same row comes back. A given branch
    // replaces the stored one, while the remote, already set, is kept. Naming a project also links
    // it to the repository.
    Repo viaLink = service->ensureRepo("c1", p.id, (dir / "link").string(), "develop", "other-remote");
    EXPECT_EQ(viaLink.id, first.id);
    EXPECT_EQ(viaLink.defaultBranch, "develop");
    EXPECT_EQ(viaLink.remoteURL, "git@x:y.git");
    EXPECT_EQ(row<Project>(p.id)->repoId, first.id);
    EXPECT_EQ(count("repo"), 1);

    Project other = create("Other", std::nullopt, "c2");
    // The call is for c1 but the project belongs to c2: the link is left out without an error.
    service->ensureRepo("c1", other.id, real, std::nullopt, std::nullopt);
    EXPECT_EQ(row<Project>(other.id)->repoId, std::nullopt);
    expectError([&] { service->ensureRepo("c1", std::nullopt, "relative/path", std::nullopt, std::nullopt); },
                OfficeError::invalid("Not a repository folder: relative/path"));
    // The expected side is canonical too, because the temporary directory may itself lie behind a
    // link.
    EXPECT_EQ(OfficeService::realPath((dir / "link" / ".." / "real").string()), fs::canonical(real).string());
}

TEST_F(ProjectsSessionsTest, ChatSessions) {
    fs::create_directories(dir / "proj");
    Project withFolder = service->createProject("c1", "Main", (dir / "proj").string(), std::nullopt, "");
    SessionRecord s = service->createChatSession("dev", std::nullopt, "  ");
    EXPECT_EQ(s.scope, SessionScope::chat);
    // With no project named, the chat takes the workspace's project, and with it that project's
    // folder.
    EXPECT_EQ(s.projectId, withFolder.id);
    EXPECT_EQ(s.cwd, (dir / "proj").string());
    // Creation stores the title as given, blanks included; only renameSession below trims it.
    EXPECT_EQ(s.title, "  ");
    EXPECT_EQ(s.promptHash, "");
    EXPECT_FALSE(s.started);
    EXPECT_EQ(s.state, SessionState::active);
    EXPECT_EQ(s.model, "divozo-sonnet-5-5");
    EXPECT_EQ(*row<SessionRecord>(s.id), s);

    // The folder "missing" is never created. The session still belongs to the project but works in
    // the employee's folder.
    Project gone = service->createProject("c1", "Gone", (dir / "missing").string(), std::nullopt, "");
    SessionRecord t = service->createChatSession("dev", gone.id, std::nullopt);
    EXPECT_EQ(t.projectId, gone.id);
    // The folder of the current layout, never a path stored on the day of hiring.
    EXPECT_EQ(t.cwd, workingFolder(service->paths(), *row<Company>("c1"), *row<Employee>("dev")).string());

    Project foreign = create("Foreign", std::nullopt, "c2");
    // A project of another workspace is reported as not found, just as an unknown id would be
    // described.
    expectError([&] { service->createChatSession("dev", foreign.id, std::nullopt); },
                OfficeError::notFound("No project " + foreign.id + "."));
    // After this, new chats are refused, yet the sessions made before can still be renamed,
    // archived and reopened.
    fire("dev");
    expectError([&] { service->createChatSession("dev", std::nullopt, std::nullopt); },
                OfficeError::notFound("No active employee dev."));

    service->renameSession(s.id, " \n Planning \t\n");
    EXPECT_EQ(row<SessionRecord>(s.id)->title, "Planning");
    // A title that is empty after trimming is removed, so the column becomes null and not an empty
    // string.
    service->renameSession(s.id, "  ");
    EXPECT_EQ(row<SessionRecord>(s.id)->title, std::nullopt);
    service->archiveSession(s.id);
    EXPECT_EQ(row<SessionRecord>(s.id)->state, SessionState::retired);
    service->reopenSession(s.id);
    auto back = *row<SessionRecord>(s.id);
    EXPECT_EQ(back.state, SessionState::active);
    // Archiving must not drop the project, or a reopened chat would lose its context.
    EXPECT_EQ(back.projectId, withFolder.id);
    EXPECT_NO_THROW(service->archiveSession("nope"));
}

TEST_F(ProjectsSessionsTest, AChatWithoutProjectsWorksInTheEmployeesFolder) {
    SessionRecord s = service->createChatSession("dev", std::nullopt, std::nullopt);
    EXPECT_EQ(s.projectId, std::nullopt);
    EXPECT_EQ(s.cwd, workingFolder(service->paths(), *row<Company>("c1"), *row<Employee>("dev")).string());
}

} // namespace
} // namespace didid::test
