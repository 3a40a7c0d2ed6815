// The workspace folder chosen in General moves at the next start: the workspaces' files go
// with it (and nothing else the old folder holds), their git worktrees still work, the tasks
// find them there and every conversation goes on; where it cannot be moved Didid starts on
// the old folder and says why. With DIDID_DATA_DIR set the variable decides and the move
// waits.

#include "ui/UiTestSupport.h"

#include "agent/support/StandIn.h"

#include "agent/engine/OfficeEngine.h"
#include "core/paths/Paths.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "support/TempDir.h"
#include "ui/app/AppModel.h"
#include "ui/model/AppSettings.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/app/WorkspaceMoveProgress.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>


#include <cstdlib>
#include <sys/stat.h>
#include <map>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Plays the start that follows the choice of a new workspace folder. One harness sets up a
// workspace in the old folder and is closed; a second one is built with settings that name both
// folders, and the move is made while it is being constructed. Between the two a test adds what
// its case needs, such as database rows, a repository inside the workspace or files already at the
// target. Afterwards the tests compare the files on both sides, ask git and the database which
// paths they now hold, and read the toasts and the General pane's notes.
std::string gitIn(const fs::path& dir, const std::vector<std::string>& args) { return gitInFolder(dir, args); }

// A start without DIDID_DATA_DIR: the support folder under this test's own XDG_DATA_HOME.
class OwnDataHome {
public:
    // The environment belongs to the whole process, so the value found here is kept and put back
    // by the destructor; otherwise later tests would run on this test's folder.
    explicit OwnDataHome(const fs::path& home) {
        if (const char* v = std::getenv("XDG_DATA_HOME")) before_ = v;
        setenv("XDG_DATA_HOME", home.c_str(), 1);
    }
    ~OwnDataHome() {
        if (before_) setenv("XDG_DATA_HOME", before_->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }

private:
    // Has no value when the variable was not set. The destructor has to tell that from a variable
    // set to nothing: the first is unset again, the second gets its empty value back.
    std::optional<std::string> before_;
};

// Maps each file's relative path to its contents, so the same tree under two roots compares as
// equal. A missing folder gives an empty map. Git's own files are left out because a worktree's
// .git file names its repository by path and may rightly change in a move.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> out;
    if (!fs::is_directory(root)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file() && it->path().string().find("/.git/") == std::string::npos &&
            it->path().filename() != ".git")
            out[it->path().lexically_relative(root).string()] = readFile(it->path());
    return out;
}

class WorkspaceMoveAtStart : public ::testing::Test {
protected:
    void SetUp() override {
        // The office knows the workspace: its folder is one the move takes.
        onOldFolder([this](ModelHarness& first) {
            company = first.call([](OfficeService& s) { return makeKestrel(s); });
        });
        // The paths in these tests are spelled with this slug, so with another one they would test
        // nothing.
        ASSERT_EQ(company.slug, "kestrel");
        writeFile(from / "kestrel" / "COMPANY.md", "# Kestrel\n");
        for (int i = 0; i < 31; ++i)
            writeFile(from / "kestrel" / "docs" / ("doc-" + std::to_string(i) + ".md"), "doc " + std::to_string(i));
        // A task's worktree under the workspace, of a repository outside it.
        gitIn(tmp.path(), {"init", "-q", "-b", "main", "repo"});
        // The new worktree's branch needs a commit to start from.
        writeFile(tmp / "repo" / "README.md", "hello\n");
        gitIn(tmp / "repo", {"add", "README.md"});
        gitIn(tmp / "repo", {"commit", "-q", "-m", "first"});
        fs::create_directories(from / "kestrel" / "worktrees");
        // The worktree and its repository name each other by absolute path. This repository stays
        // where it is, so after the move its record of the worktree is stale until it is repaired.
        gitIn(tmp / "repo", {"worktree", "add", "-q", "-b", "didid/kes-1",
                             (from / "kestrel" / "worktrees" / "kes-1").string()});
    }

    // A run of the office on the old folder, before the move is chosen.
    void onOldFolder(const std::function<void(ModelHarness&)>& work, std::optional<ToolPaths> tools = std::nullopt) {
        ModelHarness::Options o;
        o.env.dataDir = "";
        o.env.skipOnboarding = "1";
        o.tools = std::move(tools);
        o.presets = [this](AppSettings& s) { s.setString("workspaceRoot", from.string()); };
        // A local harness, so the office is closed when this returns. The next harness finds the
        // same database through XDG_DATA_HOME, and the two never have it open at once.
        ModelHarness first(o);
        first.start();
        work(first);
    }

    // The settings as they stand once a folder was chosen: workspaceRoot already names the new
    // place and workspaceRootFrom the one that still holds the files. The paths are read when the
    // presets run, so a test that changes the target has to do so before it builds its harness.
    ModelHarness::Options startWith(std::string dataDir) {
        ModelHarness::Options o;
        o.env.dataDir = dataDir;
        o.env.skipOnboarding = "1";
        o.presets = [this](AppSettings& s) {
            s.setString("workspaceRoot", to.string());
            s.setString("workspaceRootFrom", from.string());
        };
        return o;
    }

    // The toasts' titles and texts, one a line.
    static std::string toasts(ModelHarness& h) {
        // Joins all toasts into one text, so a single comparison also shows that there is no toast
        // besides the expected one.
        std::string out;
        for (const auto& t : h->notices().toasts())
            out += t.title + " \u2014 " + t.body + "\n";
        return out;
    }

    // The order of declaration matters: the members below are built from tmp, and home is undone
    // before tmp goes.
    TempDir tmp;
    OwnDataHome home{tmp / "xdg"};
    fs::path from = tmp / "Didid";
    fs::path to = tmp / "elsewhere" / "Workspaces";
    Company company;
};

TEST_F(WorkspaceMoveAtStart, TheWorkspacesMoveWithTheirWorktreesAndAllElseStays) {
    // Taken before the other files are added, so this is exactly what has to arrive at the new
    // place.
    const auto before = filesUnder(from);
    // What a folder chosen as the workspace folder held besides: the home folder, say.
    writeFile(from / "my-notes.txt", "notes\n");
    writeFile(from / "photos" / "cat.jpg", "jpeg");
    writeFile(from / ".ssh" / "id_ed25519", "key\n");
    writeFile(from / ".bashrc", "PS1='$ '\n");
    // All files less those that move, which leaves my-notes.txt, photos/cat.jpg, .ssh/id_ed25519
    // and .bashrc to be found in the old folder afterwards.
    std::map<std::string, std::string> rest = filesUnder(from);
    for (const auto& [rel, _] : before)
        rest.erase(rel);
    ModelHarness h(startWith(""));
    // The harness is not started: the move is over and the engine is on the new folder as soon as
    // the harness is built.
    EXPECT_EQ(h->engine()->paths().workspaceRoot, to);
    EXPECT_EQ(filesUnder(to), before);
    EXPECT_EQ(filesUnder(from), rest) << "what is not a workspace left the old folder";
    EXPECT_FALSE(h.settings().string("workspaceRootFrom")) << "the move would be made again";
    // The repository knows its worktree's new place, and the worktree its repository.
    const fs::path worktree = to / "kestrel" / "worktrees" / "kes-1";
    // The list is the repository's own record, while the branch below is read from inside the
    // worktree, so the link is tested from both ends.
    EXPECT_NE(gitIn(tmp / "repo", {"worktree", "list", "--porcelain"}).find("worktree " + worktree.string()),
              std::string::npos);
    EXPECT_EQ(gitIn(worktree, {"rev-parse", "--abbrev-ref", "HEAD"}), "didid/kes-1\n");
    // Told as news, not as a failure.
    EXPECT_EQ(toasts(h), "Workspaces moved \u2014 The workspaces moved to " + to.string() + ".\n");
    EXPECT_EQ(h->notices().toasts().at(0).symbol, "folder");
    // After a move that worked the pane has nothing left to announce.
    GeneralSettingsModel pane(&h.model());
    EXPECT_FALSE(pane.restartPending());
    EXPECT_EQ(pane.rootNote(), QString());
}

// A task keeps its worktree's path, an employee its folder, a session its working folder, a
// repository and a project their places, a task its attachments, and transcripts and
// activity the paths they mention: after the move they name the new place; what lies
// outside the workspaces' folders keeps its name.
TEST_F(WorkspaceMoveAtStart, TheFoldersTheOfficeNotedMoveToo) {
    const fs::path worktree = from / "kestrel" / "worktrees" / "kes-1";
    // No such file is written: a noted path is changed for where it points, not for what is on the
    // disk.
    const std::string attachment = (from / "kestrel" / "attachments" / "KES-1" / "spec.pdf").string();
    std::string taskId, employeeId;
    onOldFolder([&](ModelHarness& first) {
        taskId = first.call([&](OfficeService& s) {
            TaskDraft draft;
            draft.title = "Ship the login";
            return s.createTask(Caller::human(), company.id, draft).id;
        });
        // A second task, for a worktree outside the workspaces. Its id is not kept, because it is
        // found as a task other than the first.
        first.call([&](OfficeService& s) {
            TaskDraft draft;
            draft.title = "Elsewhere";
            return s.createTask(Caller::human(), company.id, draft).id;
        });
        // The rows are written directly so that each kind of path is there without the work that
        // would normally lead to it. The write runs off the GUI thread.
        offGuiThread([&] { first.model().db()->write([&](Connection& c) {
            // The list holds one path inside the workspace and one outside, so only its first
            // entry may change.
            c.execute("UPDATE \"task\" SET \"worktreePath\" = ?, \"attachments\" = ? WHERE \"id\" = ?",
                      dbArgs(worktree.string(), nlohmann::json::array({attachment, "/srv/a.txt"}).dump(), taskId));
            // Every task but the first gets the outside path, so whichever of them is read back at
            // the end will do.
            c.execute("UPDATE \"task\" SET \"worktreePath\" = ? WHERE \"id\" <> ?", dbArgs("/srv/elsewhere/kes-9", taskId));
            employeeId = *c.scalar<std::string>("SELECT \"id\" FROM \"employee\" LIMIT 1");
            c.execute("UPDATE \"employee\" SET \"workspacePath\" = ? WHERE \"id\" = ?",
                      dbArgs((from / "kestrel" / "people" / "ivy" / "workspace").string(), employeeId));
            // One repository lies inside the workspace and one outside the old folder. The third,
            // kestrel-notes, only begins with the same letters as kestrel: replacing the bare
            // prefix would rename it too, although that folder is no workspace and does not move.
            c.execute("INSERT INTO \"repo\" (\"id\", \"companyId\", \"name\", \"path\", \"defaultBranch\", "
                      "\"preservePatterns\", \"prRequiresApproval\", \"createdAt\") VALUES "
                      "('r-in', ?, 'app', ?, 'main', '[]', 0, '2026-01-01 00:00:00.000'), "
                      "('r-out', ?, 'site', ?, 'main', '[]', 0, '2026-01-01 00:00:00.000'), "
                      "('r-beside', ?, 'near', ?, 'main', '[]', 0, '2026-01-01 00:00:00.000')",
                      dbArgs(company.id, (from / "kestrel" / "projects" / "app").string(), company.id,
                             (tmp / "repo").string(), company.id, (from / "kestrel-notes").string()));
            c.execute("UPDATE \"project\" SET \"path\" = ? WHERE \"companyId\" = ?",
                      dbArgs((from / "kestrel" / "projects" / "app").string(), company.id));
            // Here the path stands in the middle of a sentence, so it has to be replaced within
            // the text and not only where it is the whole value.
            c.execute("INSERT INTO \"task_activity\" (\"id\", \"taskId\", \"ts\", \"actorKind\", \"kind\", \"bodyMD\") "
                      "VALUES ('a1', ?, '2026-01-01 00:00:00.000', 'human', 'attachment', ?)",
                      dbArgs(taskId, "Attached " + attachment));
        }); });
    });
    ModelHarness h(startWith(""));
    // Reads one column of the row with this id; a null or a missing row gives an empty text, which
    // then fails the comparison instead of ending the test.
    auto noted = [&](const std::string& sql, const std::string& id) {
        return h.read([&](Connection& c) { return c.scalar<std::string>(sql, dbArgs(id)).value_or(""); });
    };
    const std::string movedAttachment = (to / "kestrel" / "attachments" / "KES-1" / "spec.pdf").string();
    EXPECT_EQ(noted("SELECT \"worktreePath\" FROM \"task\" WHERE \"id\" = ?", taskId),
              (to / "kestrel" / "worktrees" / "kes-1").string());
    EXPECT_EQ(noted("SELECT \"attachments\" FROM \"task\" WHERE \"id\" = ?", taskId),
              nlohmann::json::array({movedAttachment, "/srv/a.txt"}).dump());
    EXPECT_EQ(noted("SELECT \"bodyMD\" FROM \"task_activity\" WHERE \"id\" = ?", "a1"), "Attached " + movedAttachment);
    EXPECT_EQ(noted("SELECT \"workspacePath\" FROM \"employee\" WHERE \"id\" = ?", employeeId),
              (to / "kestrel" / "people" / "ivy" / "workspace").string());
    EXPECT_EQ(noted("SELECT \"path\" FROM \"repo\" WHERE \"id\" = ?", "r-in"), (to / "kestrel" / "projects" / "app").string());
    EXPECT_EQ(noted("SELECT \"path\" FROM \"repo\" WHERE \"id\" = ?", "r-out"), (tmp / "repo").string());
    EXPECT_EQ(noted("SELECT \"path\" FROM \"repo\" WHERE \"id\" = ?", "r-beside"), (from / "kestrel-notes").string());
    EXPECT_EQ(noted("SELECT \"path\" FROM \"project\" WHERE \"companyId\" = ? LIMIT 1", company.id),
              (to / "kestrel" / "projects" / "app").string());
    EXPECT_EQ(noted("SELECT \"worktreePath\" FROM \"task\" WHERE \"id\" <> ? LIMIT 1", taskId), "/srv/elsewhere/kes-9");
}

// The task's repository kept in the workspace's folder moves with it: the worktree is
// repaired from the moved repository, and both know each other's new place.
TEST_F(WorkspaceMoveAtStart, ARepositoryInsideTheWorkspaceMovesWithItsWorktree) {
    // Unlike the repository made in SetUp, this one lies in the workspace's folder, so both ends
    // of the link move and both of the paths they hold go stale.
    const fs::path repo = from / "kestrel" / "projects" / "app";
    gitIn(tmp.path(), {"init", "-q", "-b", "main", repo.string()});
    writeFile(repo / "README.md", "app\n");
    gitIn(repo, {"add", "README.md"});
    gitIn(repo, {"commit", "-q", "-m", "first"});
    gitIn(repo, {"worktree", "add", "-q", "-b", "didid/kes-2", (from / "kestrel" / "worktrees" / "kes-2").string()});
    onOldFolder([&](ModelHarness& first) {
        // The office has to know the repository, so that its noted path is changed along with the
        // folder.
        offGuiThread([&] { first.model().db()->write([&](Connection& c) {
            c.execute("INSERT INTO \"repo\" (\"id\", \"companyId\", \"name\", \"path\", \"defaultBranch\", "
                      "\"preservePatterns\", \"prRequiresApproval\", \"createdAt\") VALUES "
                      "('r-in', ?, 'app', ?, 'main', '[]', 0, '2026-01-01 00:00:00.000')",
                      dbArgs(company.id, repo.string()));
        }); });
    });
    ModelHarness h(startWith(""));
    // Both are spelled out from the new root: the relative places stay the same, only the root
    // differs.
    const fs::path movedRepo = to / "kestrel" / "projects" / "app", worktree = to / "kestrel" / "worktrees" / "kes-2";
    EXPECT_EQ(h.read([](Connection& c) { return c.scalar<std::string>("SELECT \"path\" FROM \"repo\" WHERE \"id\" = 'r-in'", {}); }),
              std::optional(movedRepo.string()));
    EXPECT_NE(gitIn(movedRepo, {"worktree", "list", "--porcelain"}).find("worktree " + worktree.string()),
              std::string::npos);
    EXPECT_EQ(gitIn(worktree, {"rev-parse", "--abbrev-ref", "HEAD"}), "didid/kes-2\n");
    // Asked from inside the worktree, git names the repository it belongs to; this must be the
    // moved one.
    EXPECT_EQ(gitIn(worktree, {"rev-parse", "--git-common-dir"}), (movedRepo / ".git").string() + "\n");
    // Looks only for the title of a failure, since the news of the move itself is expected among
    // the toasts.
    EXPECT_EQ(toasts(h).find("Couldn't do that"), std::string::npos) << toasts(h);
}

// A conversation goes on after the move: the next wake resumes the agent session the last
// one left, in the employee's folder at its new place.
TEST_F(WorkspaceMoveAtStart, TheNextWakeResumesTheSameConversation) {
    StandIn standIn(nlohmann::json{{"turn", {{{"init", nlohmann::json::object()}}, {{"text", "Going well."}},
                                             {{"result", nlohmann::json::object()}}}}});
    ToolPaths tools(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin", StandIn::path());
    tools.extraEnv = standIn.environment();
    // Iris's runs that ended; the others' wakes (Nora's as chief of staff) are theirs.
    auto wake = [&](ModelHarness& h, std::int64_t runs) {
        // A request from the human is what wakes Iris; its answer does not matter here.
        h.call([&](OfficeService& s) {
            OutgoingMessage out;
            out.from = Caller::human();
            out.to = "Iris";
            out.act = SpeechAct::request;
            out.subject = "Status";
            out.body = "How is it going?";
            out.company = company.id;
            return s.sendMessage(out).id;
        });
        // Counts Iris's ended runs in the database. It holds the runs from before the move as
        // well, so the second harness waits for 2 and not for 1.
        return waitUntil([&] {
            return h.read([&](Connection& c) {
                return c.scalar<std::int64_t>("SELECT COUNT(*) FROM \"run\" JOIN \"employee\" ON "
                                              "\"employee\".\"id\" = \"run\".\"employeeId\" WHERE "
                                              "\"employee\".\"slug\" = 'iris-chen' AND \"run\".\"endedAt\" IS NOT NULL")
                    .value_or(0);
            }) >= runs;
        });
    };
    auto irisStarts = [&] {
        std::vector<nlohmann::json> out;
        for (auto& e : standIn.log("start"))
            if (e["cwd"].get<std::string>().ends_with("/kestrel/people/iris-chen/workspace")) out.push_back(e);
        return out;
    };
    // Gives the argument that follows the flag, or an empty text where the flag is absent or
    // stands last.
    auto flag = [](const nlohmann::json& start, const std::string& name) {
        const auto args = start["args"].get<std::vector<std::string>>();
        auto it = std::find(args.begin(), args.end(), name);
        return it != args.end() && it + 1 != args.end() ? *(it + 1) : std::string();
    };
    // The first run has to have ended before this harness closes, so that there is a session to go
    // on with.
    onOldFolder([&](ModelHarness& first) { ASSERT_TRUE(wake(first, 1)); }, tools);
    ASSERT_EQ(irisStarts().size(), 1u);
    // The first start names its session with --session-id. The second has to pass the same value
    // with --resume, which shows that the conversation goes on.
    const std::string session = flag(irisStarts().at(0), "--session-id");
    ASSERT_FALSE(session.empty());

    ModelHarness::Options o = startWith("");
    o.tools = tools;
    ModelHarness h(o);
    // Building the harness was enough to make the move, but the wake below needs the office
    // running.
    h.start();
    ASSERT_TRUE(wake(h, 2));
    ASSERT_EQ(irisStarts().size(), 2u);
    const auto again = irisStarts().at(1);
    EXPECT_EQ(flag(again, "--resume"), session) << "a new conversation began: " << again["args"].dump();
    EXPECT_EQ(again["cwd"], (to / "kestrel" / "people" / "iris-chen" / "workspace").string());
    // No session may have been retired on the way, neither by the move nor by the new start.
    EXPECT_EQ(h.read([](Connection& c) {
                  return c.scalar<std::int64_t>("SELECT COUNT(*) FROM \"agent_session\" WHERE \"state\" = 'retired'");
              }),
              std::optional<std::int64_t>(0));
}

// Onto another file system the workspaces are copied: the copy shows in its window before
// the office opens, and the window goes once it is done.
TEST_F(WorkspaceMoveAtStart, ACopyToAnotherDiskShowsInAWindowFirst) {
    // Memory-backed, so another file system than the temporary folder's where there is one.
    struct stat here{}, there{};
    // A rename cannot cross file systems, so the move has to copy only if the two device numbers
    // differ. Where they are equal, or there is no such folder, the test is skipped.
    if (::stat("/dev/shm", &there) != 0 || ::stat(tmp.path().c_str(), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to copy to";
    // mkdtemp writes the name it chose over the X's, so this has to be a writable array; from then
    // on it holds the real path.
    char pattern[] = "/dev/shm/didid-move-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    // This folder lies outside tmp and needs its own removal. It is declared before the harness
    // and so is removed after it, and the error code keeps a failed removal from throwing out of
    // the destructor.
    struct Gone {
        fs::path path;
        ~Gone() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } gone{pattern};
    // Changed before the harness is built, because the presets read it then.
    to = gone.path / "Workspaces";
    const auto before = filesUnder(from);
    std::vector<std::string> seen;
    int shown = 0, closed = 0;
    bool windowShown = false;
    ModelHarness::Options o = startWith("");
    // Called while the harness is being built, when the copy is about to begin. What it returns is
    // called once the copy is over.
    o.showMoveProgress = [&](WorkspaceMoveProgress& progress) {
        ++shown;
        // The texts are gathered as they change, because by the time the constructor returns the
        // progress has run its course.
        QObject::connect(&progress, &WorkspaceMoveProgress::changed, &progress,
                         [&] { seen.push_back(progress.text().toStdString()); });
        auto close = showWorkspaceMoveWindow(progress);
        // The real window is opened and looked for by its object name among the application's
        // windows, at the moment it should be visible.
        for (auto* w : QGuiApplication::topLevelWindows())
            windowShown = windowShown || (w->objectName() == QStringLiteral("workspaceMoveWindow") && w->isVisible());
        // The closing function is captured by value: this call has returned by the time it runs,
        // while the counter belongs to the test and outlives both.
        return std::function<void()>([&closed, close] {
            ++closed;
            close();
        });
    };
    ModelHarness h(o);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(windowShown);
    EXPECT_EQ(closed, 1) << "the window stays after the copy";
    ASSERT_FALSE(seen.empty());
    // A search that may match only at position 0 asks whether the text begins this way. The total
    // that follows "of" depends on the files and is not compared.
    EXPECT_EQ(seen.back().rfind("Copying the workspaces: 100% of ", 0), 0u) << seen.back();
    EXPECT_EQ(h->engine()->paths().workspaceRoot, to);
    EXPECT_EQ(filesUnder(to), before);
    EXPECT_EQ(gitIn(to / "kestrel" / "worktrees" / "kes-1", {"rev-parse", "--abbrev-ref", "HEAD"}), "didid/kes-1\n");
}

TEST_F(WorkspaceMoveAtStart, AMoveThatCannotBeMadeStartsOnTheOldFolderAndSaysWhy) {
    // The new place already has a folder named kestrel with other contents, so moving there would
    // mix or overwrite two workspaces.
    writeFile(to / "kestrel" / "COMPANY.md", "# Someone else's Kestrel\n");
    const auto before = filesUnder(from);
    ModelHarness h(startWith(""));
    // The office still starts, only on the old folder.
    EXPECT_EQ(h->engine()->paths().workspaceRoot, from);
    EXPECT_EQ(filesUnder(from), before) << "the old folder lost something";
    EXPECT_EQ(readFile(to / "kestrel" / "COMPANY.md"), "# Someone else's Kestrel\n");
    // The setting goes back to the old folder as well, so the pane shows the folder in use and no
    // longer waits for a restart.
    EXPECT_EQ(h.settings().string("workspaceRoot").value_or(""), from.string());
    GeneralSettingsModel pane(&h.model());
    EXPECT_FALSE(pane.restartPending());
    // The note has two parts, that the workspaces stay and why, and each is looked for on its own.
    EXPECT_TRUE(pane.rootNote().startsWith("The workspaces stay in")) << pane.rootNote().toStdString();
    EXPECT_TRUE(pane.rootNote().contains("already holds")) << pane.rootNote().toStdString();
}

TEST_F(WorkspaceMoveAtStart, WithDididDataDirTheVariableDecidesAndTheMoveWaits) {
    const auto before = filesUnder(from);
    // The only difference from the other starts is the data folder given here. That alone has to
    // stop the move, although the settings still ask for it.
    ModelHarness h(startWith((tmp / "data").string()));
    EXPECT_EQ(filesUnder(from), before);
    EXPECT_FALSE(fs::exists(to / "kestrel"));
    GeneralSettingsModel pane(&h.model());
    EXPECT_TRUE(pane.rootNote().contains("DIDID_DATA_DIR decides")) << pane.rootNote().toStdString();
    // Unlike after a refused move, the choice is kept: the pane still reports it as pending and
    // says which start will carry it out.
    EXPECT_TRUE(pane.restartPending());
    EXPECT_TRUE(pane.pendingText().endsWith("the next time Didid starts without DIDID_DATA_DIR."))
        << pane.pendingText().toStdString();
}

} // namespace
} // namespace didid::test
