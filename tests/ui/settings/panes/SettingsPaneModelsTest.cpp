// The three workspace settings panes' view models over the application's model (a real
// engine without agents, a real database file, real git on fixture folders): each write
// changes only its field of the stored row, refused input writes nothing, and a refusal
// reaches the CEO as a toast.

#include "ui/UiTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "ui/settings/panes/DepartmentSettings.h"
#include "ui/settings/panes/RepositorySettings.h"
#include "ui/settings/panes/WorkspaceSettings.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Drives the settings panes' models against a running model and database, then compares three
// views of each edit: what the pane shows, what the database holds and which toasts appear. SetUp
// starts the harness, creates the workspace and enters it, and each test builds its own pane on
// top. Edits finish asynchronously, so a test waits for the new value to show and for writing() to
// turn false before it reads the stored row or starts a dependent edit. The stored helpers read
// the database directly, so an expectation doesn't rest on the pane's own copy.
struct SettingsPaneModels : ::testing::Test {
    ModelHarness h;
    Company company;

    void SetUp() override {
        // Child processes inherit these variables, so neither the user's nor the machine's git
        // configuration can change how the fixture repositories behave. They are set before the
        // harness starts anything.
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // Entering the workspace fills the snapshot later. iris() searches that snapshot, so the
        // tests may only begin once both employees are in it.
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
    }

    const Employee& iris() {
        for (const auto& e : h->snap().employees)
            if (e.name == "Iris Chen") return e;
        // Throwing ends the test at once when the fixture lacks this employee, and spares callers
        // a null check.
        throw std::runtime_error("no Iris");
    }
    Company storedCompany() {
        // Dereferences the result without a check, so the company's row must exist. SetUp creates
        // it.
        return *h.read([&](Connection& c) { return Q::byId<Company>(c, company.id); });
    }
    std::optional<Employee> storedEmployee(const std::string& id) {
        return h.read([&](Connection& c) { return Q::byId<Employee>(c, id); });
    }
    // The engine writes an employee's status while a turn runs.
    void markWorking(const std::string& id) {
        // Reads the row, changes two fields and updates it inside one write callback, so the
        // employee's other columns keep their stored values.
        h.write([&](Connection& c) {
            auto e = *Q::byId<Employee>(c, id);
            e.status = EmployeeStatus::working;
            e.statusLine = "Fixing the build";
            c.update(e);
        });
    }
    // What failed as the CEO reads it (the start-up's own notices left out).
    std::vector<std::string> toastBodies() {
        std::vector<std::string> out;
        // Selects by title, so an empty result means that no action was refused, not that no toast
        // is showing.
        for (const auto& t : h->notices().toasts())
            if (t.title == "Couldn't do that") out.push_back(t.body);
        return out;
    }
    static void git(const fs::path& in, QStringList args) {
        QProcess p;
        p.setWorkingDirectory(QString::fromStdString(in.string()));
        p.start("git", args);
        // A fatal assertion returns only from this helper, and needs it to return void. The
        // arguments go to git as a list without a shell, so they need no quoting.
        ASSERT_TRUE(p.waitForFinished());
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
};

TEST_F(SettingsPaneModels, WorkspaceFieldsWriteOnlyWhatChangedAndKeepTheRest) {
    WorkspaceSettingsModel pane(&h.model(), h->office());
    EXPECT_TRUE(pane.hasCompany());
    EXPECT_EQ(pane.name(), "Kestrel");
    EXPECT_EQ(pane.projectRows().size(), 1u);
    // The workspace's sole project can't be archived; the next test covers the case with two.
    EXPECT_FALSE(pane.projectRows().front().canArchive);
    EXPECT_EQ(pane.projectRows().front().caption, "No folder");

    // Another limit changes after the pane read the workspace; the reply limit alone is written.
    h.write([&](Connection& c) {
        // This write goes around the pane, which was built earlier. If setHopCap saved a whole
        // settings object remembered from then, the 9 would be lost, and the stored value is
        // checked for exactly that.
        auto stored = *Q::byId<Company>(c, company.id);
        stored.settings.maxConcurrentAgents = 9;
        c.update(stored);
    });
    pane.setHopCap(7);
    ASSERT_TRUE(waitUntil([&] { return pane.hopCap() == 7; }));
    // The value showing and the write ending are separate conditions. Both are awaited so that the
    // database read below sees the finished row.
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    EXPECT_EQ(storedCompany().settings.maxConcurrentAgents, 9);

    // Out of range steps stay within 1…30.
    pane.setHopCap(99);
    // Values outside the range are clamped, not refused: 99 becomes 30 and 0 becomes 1. Neither
    // raises a toast, as the empty list at the end of the test confirms.
    ASSERT_TRUE(waitUntil([&] { return pane.hopCap() == 30; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    pane.setHopCap(0);
    ASSERT_TRUE(waitUntil([&] { return pane.hopCap() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));

    // A blank name is dropped silently, while a real one is trimmed: "Kestrel Labs " is stored
    // without its trailing space.
    pane.commitName("  ");
    pane.commitName("Kestrel Labs ");
    ASSERT_TRUE(waitUntil([&] { return pane.name() == "Kestrel Labs"; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    pane.commitMission("");
    pane.commitMission("Birds, for everyone.\n");
    // Unlike the name, the mission keeps its text as typed, closing newline included, and may be
    // cleared again with an empty string.
    ASSERT_TRUE(waitUntil([&] { return pane.mission() == "Birds, for everyone.\n"; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    pane.commitMission("");
    ASSERT_TRUE(waitUntil([&] { return pane.mission().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    EXPECT_EQ(storedCompany().name, "Kestrel Labs");
    EXPECT_EQ(toastBodies(), std::vector<std::string>{});
}

TEST_F(SettingsPaneModels, ProjectsArchiveOnlyWhileAnotherStays) {
    WorkspaceSettingsModel pane(&h.model(), h->office());
    // The project is created through the service, not the pane, so the second row shows that the
    // pane follows changes made elsewhere.
    h.call([&](OfficeService& s) { return s.createProject(company.id, "Site", std::nullopt, std::nullopt, ""); });
    ASSERT_TRUE(waitUntil([&] { return pane.projectRows().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    for (const auto& row : pane.projectRows()) EXPECT_TRUE(row.canArchive);
    pane.archiveProject(pane.projectRows().back().id);
    ASSERT_TRUE(waitUntil([&] { return pane.projectRows().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    // canArchive depends on how many projects remain: with two rows both allow it, and after one
    // is archived the survivor no longer does.
    EXPECT_FALSE(pane.projectRows().front().canArchive);
}

TEST_F(SettingsPaneModels, AddingARepositoryChecksTheFolderWithGit) {
    RepositoriesSettingsModel pane(&h.model(), h->office());
    const fs::path root = h.dir().path() / "src" / "shop";
    // The nested folders let the test add a subfolder and see that the repository's top folder is
    // what gets stored.
    fs::create_directories(root / "web" / "assets");
    // A branch name other than the usual defaults shows that the summary's branch was read from
    // git and not assumed.
    git(root, {"init", "-q", "-b", "trunk"});
    // The identity is passed on the command line because SetUp switched off the global
    // configuration, and git won't commit without one. --allow-empty gives the branch a first
    // commit without needing a file.
    git(root, {"-c", "user.name=T", "-c", "user.email=t@x", "commit", "-q", "--allow-empty", "-m", "start"});
    // A sibling of the repository, not a child: git searches upwards from a folder, so anything
    // below shop would count as part of it.
    const fs::path plain = h.dir().path() / "src" / "notes";
    fs::create_directories(plain);

    pane.addFolder(QString::fromStdString((root / "web" / "assets").string()));
    // Read without waiting: adding() must already be true when addFolder returns, while the git
    // checks are still to finish.
    EXPECT_TRUE(pane.adding());
    ASSERT_TRUE(waitUntil([&] { return !pane.adding() && pane.rows().size() == 1; }));
    const auto& row = pane.rows().front();
    EXPECT_EQ(row.name, "shop");
    EXPECT_EQ(row.path.toStdString(), root.string());
    EXPECT_EQ(row.summary, "Default branch trunk");
    EXPECT_EQ(row.patterns, ".env, .env.*, .envrc");
    EXPECT_TRUE(row.prApproval);

    struct Refusal {
        fs::path folder;
        std::string toast;
    };
    // The folder is resolved to its repository before the duplicate check, so web is refused under
    // the name shop, just like the root itself.
    for (const auto& r : {Refusal{root, "shop is already added."}, Refusal{root / "web", "shop is already added."},
                          Refusal{plain, "notes isn't a git repository."}}) {
        SCOPED_TRACE(r.folder.string());
        auto shown = h->notices().toasts();
        // Clearing the earlier toasts makes the wait below end on this folder's refusal and not on
        // the previous one's.
        for (const auto& t : shown) h->notices().dismissToast(QString::fromStdString(t.id));
        pane.addFolder(QString::fromStdString(r.folder.string()));
        ASSERT_TRUE(waitUntil([&] { return !pane.adding() && !toastBodies().empty(); }));
        EXPECT_EQ(toastBodies(), std::vector<std::string>{r.toast});
    }
    EXPECT_EQ(h.read([&](Connection& c) { return Q::repos(c, company.id); }).size(), 1u);
}

// A git that cannot run, or cannot answer one of the questions, fails the add with its own
// words: the folder is never called "not a repository" and no row is stored with a guessed
// branch.
TEST_F(SettingsPaneModels, AddingARepositoryWithABrokenGitStoresNothingAndSaysWhy) {
    RepositoriesSettingsModel pane(&h.model(), h->office());
    const fs::path root = h.dir().path() / "src" / "shop";
    fs::create_directories(root);
    git(root, {"init", "-q", "-b", "trunk"});
    // Real git, except that reading a symbolic ref (the default branch's first question) breaks.
    const fs::path broken = h.dir().path() / "broken-git";
    {
        // The inner block closes the stream before the script is used, so its text is fully
        // written and the file is no longer open for writing when it is executed.
        std::ofstream script(broken);
        // Each argument is examined because symbolic-ref may come after git's own options. Any
        // other command is handed to the real git, found through PATH.
        script << "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = symbolic-ref ]; then\n"
                  "    echo 'fatal: your ref store is damaged' >&2; exit 128\n  fi\ndone\nexec git \"$@\"\n";
    }
    // The script is started as a program, so it needs the execute permission that owner_all
    // includes.
    fs::permissions(broken, fs::perms::owner_all);
    struct Case {
        const char* name;
        std::string gitPath;
        // A fragment that the toast must contain, not its whole text.
        std::string says;
    };
    // git's answer in a repository another user owns: exit 128, as for "not a git repository".
    const fs::path unsafe = h.dir().path() / "unsafe-git";
    {
        std::ofstream script(unsafe);
        // Fails every command the same way. $PWD is left for the shell to expand, so the message
        // names the folder in which git was started.
        script << "#!/bin/sh\necho \"fatal: detected dubious ownership in repository at '$PWD'\" >&2\nexit 128\n";
    }
    fs::permissions(unsafe, fs::perms::owner_all);
    const Case cases[] = {
        {"git missing", (h.dir().path() / "no-such-git").string(), "no-such-git"},
        {"branch lookup fails", broken.string(), "damaged"},
        {"another owner", unsafe.string(), "dubious ownership"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only git's path is replaced. PATH stays as it was, which lets the broken script still
        // find the real git.
        h->engine()->setToolPaths(ToolPaths(std::string(qgetenv("PATH")), std::nullopt, c.gitPath));
        for (const auto& t : h->notices().toasts()) h->notices().dismissToast(QString::fromStdString(t.id));
        pane.addFolder(QString::fromStdString(root.string()));
        ASSERT_TRUE(waitUntil([&] { return !pane.adding() && !toastBodies().empty(); }));
        ASSERT_EQ(toastBodies().size(), 1u);
        EXPECT_NE(toastBodies().front().find(c.says), std::string::npos) << toastBodies().front();
        // Exit code 128 alone doesn't tell these failures from a plain folder, so the toast must
        // carry git's words and not the usual refusal.
        EXPECT_EQ(toastBodies().front().find("isn't a git repository"), std::string::npos);
        // Inside the lambda, c is the connection and hides the loop's case. The check runs after
        // each case, so a row left by any of them would show.
        EXPECT_TRUE(h.read([&](Connection& c) { return Q::repos(c, company.id); }).empty());
    }
}

TEST_F(SettingsPaneModels, RepositoryEditsAndRemovalWriteTheStoredRow) {
    RepositoriesSettingsModel pane(&h.model(), h->office());
    Repo repo = h.call([&](OfficeService& s) {
        // The folder is never created here: addRepo gets the path and branch as given, so this
        // test needs no git.
        return s.addRepo(company.id, (h.dir().path() / "shop").string(), "main", std::nullopt);
    });
    ASSERT_TRUE(waitUntil([&] { return pane.rows().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    const QString id = QString::fromStdString(repo.id);
    auto stored = [&] { return *h.read([&](Connection& c) { return Q::byId<Repo>(c, repo.id); }); };

    pane.commitPatterns(id, ".env,.env.*,   .envrc");  // the same patterns, spaced otherwise: no write
    // Checked without a wait. The text splits into the same three patterns that the row already
    // has, so no write may have started.
    EXPECT_FALSE(pane.rows().front().busy);
    pane.commitPatterns(id, " .env , , .npmrc");
    // Entries are trimmed and empty ones dropped: " .env , , .npmrc" becomes two patterns, shown
    // joined by a comma and a space.
    ASSERT_TRUE(waitUntil([&] { return pane.rows().front().patterns == ".env, .npmrc"; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    pane.commitScript(id, "\n\n");
    pane.commitScript(id, "npm ci\n");
    ASSERT_TRUE(waitUntil([&] { return pane.rows().front().script == "npm ci\n"; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    pane.setApproval(id, false);
    ASSERT_TRUE(waitUntil([&] { return !pane.rows().front().prApproval; }));
    // The script keeps its closing newline, and the approval change made after it leaves it in
    // place.
    EXPECT_EQ(stored().setupScript, std::optional<std::string>("npm ci\n"));

    h.call([&](OfficeService& s) {
        EmployeeChange change;
        change.defaultRepoId = std::optional<std::string>(repo.id);
        s.updateEmployee(iris().id, change);
    });
    ASSERT_TRUE(waitUntil([&] { return pane.rows().front().summary == "Default branch main \u00b7 default for 1 employee"; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    // Gives the removal something to overwrite: it has to clear the employee's default repository
    // while the status written here stays.
    markWorking(iris().id);
    pane.remove(id);
    ASSERT_TRUE(waitUntil([&] { return pane.rows().empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    auto e = *storedEmployee(iris().id);
    EXPECT_EQ(e.defaultRepoId, std::nullopt);
    EXPECT_EQ(e.status, EmployeeStatus::working);
}

TEST_F(SettingsPaneModels, DepartmentsCreateAssignAndHeadWithoutTouchingTheEmployeesStatus) {
    DepartmentsSettingsModel pane(&h.model(), h->office());
    const std::string irisId = iris().id;
    markWorking(irisId);
    std::vector<bool> created;
    // Collects one entry per signal, so the vector's size tells how many creations have reported
    // back.
    QObject::connect(&pane, &DepartmentsSettingsModel::created, [&](bool ok) { created.push_back(ok); });

    // A blank name emits no signal, so the wait below expects one entry from two calls.
    pane.create("   ", "", 0.5, "");
    pane.create("  Engineering ", " Builds it. ", 0.25, "");
    ASSERT_TRUE(waitUntil([&] { return created.size() == 1 && pane.departmentRows().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    EXPECT_TRUE(created.front());
    // A copy, because the id is still needed after later writes have changed the pane's rows.
    const auto dept = pane.departmentRows().front();
    EXPECT_EQ(dept.name, "Engineering");
    EXPECT_EQ(dept.purpose, "Builds it.");
    // The form passed an empty icon, and "folder" was filled in.
    EXPECT_EQ(dept.icon, "folder");
    EXPECT_EQ(dept.members, "0 people");

    // The same name in other letters adds nothing, and the form may close.
    pane.create("ENGINEERING", "", 0.9, "");
    ASSERT_TRUE(waitUntil([&] { return created.size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    // A duplicate reports true although nothing was added. Names are compared without regard to
    // case, so "ENGINEERING" matches the existing row.
    EXPECT_TRUE(created.back());
    EXPECT_EQ(pane.departmentRows().size(), 1u);

    pane.assign(QString::fromStdString(irisId), dept.id);
    ASSERT_TRUE(waitUntil([&] { return pane.departmentRows().front().members == "1 person"; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    EXPECT_EQ(pane.departmentRows().front().deleteMessage, "1 person will be left without a department.");
    // The assignment changes the same employee row that markWorking wrote to, so both of those
    // fields are checked for survival.
    auto e = *storedEmployee(irisId);
    EXPECT_EQ(e.status, EmployeeStatus::working);
    EXPECT_EQ(e.statusLine, "Fixing the build");

    pane.setHead(dept.id, QString::fromStdString(irisId));
    ASSERT_TRUE(waitUntil([&] { return pane.departmentRows().front().headId.toStdString() == irisId; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    // The head moving out leaves the department without a head.
    pane.assign(QString::fromStdString(irisId), "");
    ASSERT_TRUE(waitUntil([&] {
        return pane.departmentRows().front().headId.isEmpty() && pane.departmentRows().front().members == "0 people";
    }));

    pane.rename(dept.id, "  ");
    // The blank rename before this is ignored. This rename and the purpose change start without a
    // wait between them, so each has to leave the other's field alone. An empty purpose is
    // accepted, unlike an empty name.
    pane.rename(dept.id, "Platform");
    pane.setPurpose(dept.id, "");
    ASSERT_TRUE(waitUntil([&] { return pane.departmentRows().front().name == "Platform"; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    ASSERT_TRUE(waitUntil([&] { return pane.departmentRows().front().purpose.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    EXPECT_EQ(storedEmployee(irisId)->status, EmployeeStatus::working);
    EXPECT_TRUE(toastBodies().empty());
}

TEST_F(SettingsPaneModels, ChoosingAHeadFromAnotherDepartmentMovesThemAndLeavesTheirHeadship) {
    DepartmentsSettingsModel pane(&h.model(), h->office());
    const std::string irisId = iris().id;
    Department design = h.call([&](OfficeService& s) {
        return s.createDepartment(company.id, "Design", "paintpalette", 0.1, irisId, "");
    });
    Department ops = h.call([&](OfficeService& s) {
        return s.createDepartment(company.id, "Ops", "folder", 0.2, std::nullopt, "");
    });
    ASSERT_TRUE(waitUntil([&] { return pane.departmentRows().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    pane.setHead(QString::fromStdString(ops.id), QString::fromStdString(irisId));
    // Choosing a head also moves that employee into the department, so the employee's row changes
    // as well as the department's.
    ASSERT_TRUE(waitUntil([&] { return storedEmployee(irisId)->departmentId == ops.id; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    auto stored = [&](const std::string& id) { return *h.read([&](Connection& c) { return Q::byId<Department>(c, id); }); };
    ASSERT_TRUE(waitUntil([&] { return pane.departmentRows().back().headId.toStdString() == irisId; }));
    EXPECT_EQ(stored(ops.id).headEmployeeId, std::optional<std::string>(irisId));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    // Moving by way of setHead leaves the old department's head field untouched, so one employee
    // now heads both. In the test above, assigning the head to no department did clear it.
    EXPECT_EQ(stored(design.id).headEmployeeId, std::optional<std::string>(irisId));

    // "No head" keeps the former head as a member.
    pane.setHead(QString::fromStdString(ops.id), "");
    // Picking nobody passes an empty id, which must be stored as an absent value and not as an
    // empty string.
    ASSERT_TRUE(waitUntil([&] { return !stored(ops.id).headEmployeeId; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    EXPECT_EQ(storedEmployee(irisId)->departmentId, std::optional<std::string>(ops.id));

    pane.remove(QString::fromStdString(ops.id));
    ASSERT_TRUE(waitUntil([&] { return pane.departmentRows().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
    // Removing a department clears it from its members and keeps the employees themselves.
    EXPECT_EQ(storedEmployee(irisId)->departmentId, std::nullopt);
}

// The pickers show the names the rows carry, and the rows follow a department's rename.
TEST_F(SettingsPaneModels, DepartmentRowsAndMemberRowsCarryThePickersNames) {
    DepartmentsSettingsModel pane(&h.model(), h->office());
    const std::string irisId = iris().id;
    Department design = h.call([&](OfficeService& s) {
        return s.createDepartment(company.id, "Design", "paintpalette", 0.1, irisId, "");
    });
    h.call([&](OfficeService& s) { return s.createDepartment(company.id, "Ops", "folder", 0.2, std::nullopt, ""); });
    ASSERT_TRUE(waitUntil([&] { return pane.departmentRows().size() == 2 && pane.departmentChoices().size() == 2; }));

    auto memberDepartment = [&](const std::string& id) {
        for (const auto& m : pane.memberRows())
            if (m.id.toStdString() == id) return m.departmentName.toStdString();
        // Returned when no row has the id. It matches none of the expected names, so a missing
        // member fails the comparison.
        return std::string("?");
    };
    EXPECT_EQ(pane.departmentRows()[0].headName.toStdString(), iris().name);
    EXPECT_EQ(pane.departmentRows()[1].headName, "No head");
    EXPECT_EQ(memberDepartment(irisId), "Design");
    for (const auto& m : pane.memberRows())
        if (m.id.toStdString() != irisId) EXPECT_EQ(m.departmentName, "No department");
    // Fatal on a mismatch, because the next line takes front() and needs a list that isn't empty.
    // The choices follow the snapshot's order.
    ASSERT_EQ(pane.headChoices().size(), h->snap().employees.size());
    EXPECT_EQ(pane.headChoices().front().name.toStdString(), h->snap().employees.front().name);
    EXPECT_EQ(pane.departmentChoices()[0].name, "Design");
    EXPECT_EQ(pane.departmentChoices()[1].name, "Ops");
    EXPECT_EQ(pane.headName(QString::fromStdString(irisId)).toStdString(), iris().name);
    EXPECT_EQ(pane.headName(""), "No head");

    pane.rename(QString::fromStdString(design.id), "Studio");
    // Member rows carry the department's name as text, so a rename has to refresh them along with
    // the department's own row.
    ASSERT_TRUE(waitUntil([&] { return memberDepartment(irisId) == "Studio"; }));
    EXPECT_EQ(pane.departmentChoices()[0].name, "Studio");
    ASSERT_TRUE(waitUntil([&] { return !pane.writing(); }));
}

TEST_F(SettingsPaneModels, WithoutAWorkspaceThePanesShowNothingToEdit) {
    h->showWorkspacePicker();
    // Clears the selection so that the snapshot loses its company. The panes are built only after
    // that, and so start without a workspace.
    h->select(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !h->snap().company; }));
    WorkspaceSettingsModel workspace(&h.model(), h->office());
    RepositoriesSettingsModel repos(&h.model(), h->office());
    DepartmentsSettingsModel departments(&h.model(), h->office());
    EXPECT_FALSE(workspace.hasCompany());
    // Without a company there is no stored limit, and the pane shows 6.
    EXPECT_EQ(workspace.hopCap(), 6);
    EXPECT_FALSE(repos.hasCompany());
    EXPECT_FALSE(departments.hasCompany());
    EXPECT_TRUE(departments.headChoices().empty());
    repos.addFolder("/tmp");
    // Since adding() turns true before addFolder returns, false here means that no check was
    // started.
    EXPECT_FALSE(repos.adding());
}

} // namespace
} // namespace didid::test
