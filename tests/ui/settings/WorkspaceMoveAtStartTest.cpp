// The workspace folder chosen in General moves at the next start: the workspaces' files go
// with it, their git worktrees still work and the tasks find them there; where it cannot be
// moved Didid starts on the old folder and says why. With DIDID_DATA_DIR set the variable
// decides and the move waits.

#include "ui/UiTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "core/paths/Paths.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "support/TempDir.h"
#include "ui/app/AppModel.h"
#include "ui/model/AppSettings.h"
#include "ui/settings/GeneralSettings.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <map>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

std::string gitIn(const fs::path& dir, const std::vector<std::string>& args) { return gitInFolder(dir, args); }

// A start without DIDID_DATA_DIR: the support folder under this test's own XDG_DATA_HOME.
class OwnDataHome {
public:
    explicit OwnDataHome(const fs::path& home) {
        if (const char* v = std::getenv("XDG_DATA_HOME")) before_ = v;
        setenv("XDG_DATA_HOME", home.c_str(), 1);
    }
    ~OwnDataHome() {
        if (before_) setenv("XDG_DATA_HOME", before_->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }

private:
    std::optional<std::string> before_;
};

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
        writeFile(from / "kestrel" / "COMPANY.md", "# Kestrel\n");
        for (int i = 0; i < 31; ++i)
            writeFile(from / "kestrel" / "docs" / ("doc-" + std::to_string(i) + ".md"), "doc " + std::to_string(i));
        // A task's worktree under the workspace, of a repository outside it.
        gitIn(tmp.path(), {"init", "-q", "-b", "main", "repo"});
        writeFile(tmp / "repo" / "README.md", "hello\n");
        gitIn(tmp / "repo", {"add", "README.md"});
        gitIn(tmp / "repo", {"commit", "-q", "-m", "first"});
        fs::create_directories(from / "kestrel" / "worktrees");
        gitIn(tmp / "repo", {"worktree", "add", "-q", "-b", "didid/kes-1",
                             (from / "kestrel" / "worktrees" / "kes-1").string()});
    }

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

    TempDir tmp;
    OwnDataHome home{tmp / "xdg"};
    fs::path from = tmp / "Didid";
    fs::path to = tmp / "elsewhere" / "Workspaces";
};

TEST_F(WorkspaceMoveAtStart, TheWorkspacesMoveWithTheirWorktrees) {
    const auto before = filesUnder(from);
    ModelHarness h(startWith(""));
    EXPECT_EQ(h->engine()->paths().workspaceRoot, to);
    EXPECT_EQ(filesUnder(to), before);
    EXPECT_FALSE(fs::exists(from)) << "the old folder is left behind";
    EXPECT_FALSE(h.settings().string("workspaceRootFrom")) << "the move would be made again";
    // The repository knows its worktree's new place, and the worktree its repository.
    const fs::path worktree = to / "kestrel" / "worktrees" / "kes-1";
    EXPECT_NE(gitIn(tmp / "repo", {"worktree", "list", "--porcelain"}).find("worktree " + worktree.string()),
              std::string::npos);
    EXPECT_EQ(gitIn(worktree, {"rev-parse", "--abbrev-ref", "HEAD"}), "didid/kes-1\n");
    GeneralSettingsModel pane(&h.model());
    EXPECT_FALSE(pane.restartPending());
    EXPECT_EQ(pane.rootNote(), QString());
}

// A task keeps its worktree's path, and an employee its folder: after the move they name
// the new place.
TEST_F(WorkspaceMoveAtStart, TheFoldersTheOfficeNotedMoveToo) {
    const fs::path worktree = from / "kestrel" / "worktrees" / "kes-1";
    std::string taskId, employeeId;
    {
        ModelHarness::Options o;
        o.env.dataDir = "";
        o.env.skipOnboarding = "1";
        o.presets = [this](AppSettings& s) { s.setString("workspaceRoot", from.string()); };
        ModelHarness first(o);
        first.start();
        Company company = first.call([](OfficeService& s) { return makeKestrel(s); });
        taskId = first.call([&](OfficeService& s) {
            TaskDraft draft;
            draft.title = "Ship the login";
            return s.createTask(Caller::human(), company.id, draft).id;
        });
        offGuiThread([&] { first.model().db()->write([&](Connection& c) {
            c.execute("UPDATE \"task\" SET \"worktreePath\" = ? WHERE \"id\" = ?", dbArgs(worktree.string(), taskId));
            c.execute("UPDATE \"task\" SET \"worktreePath\" = ? WHERE \"id\" <> ?", dbArgs("/srv/elsewhere/kes-9", taskId));
            employeeId = *c.scalar<std::string>("SELECT \"id\" FROM \"employee\" LIMIT 1");
            c.execute("UPDATE \"employee\" SET \"workspacePath\" = ? WHERE \"id\" = ?",
                      dbArgs((from / "kestrel" / "people" / "ivy" / "workspace").string(), employeeId));
        }); });
    }
    ModelHarness h(startWith(""));
    auto noted = [&](const char* sql, const std::string& id) {
        return h.read([&](Connection& c) { return c.scalar<std::string>(sql, dbArgs(id)).value_or(""); });
    };
    EXPECT_EQ(noted("SELECT \"worktreePath\" FROM \"task\" WHERE \"id\" = ?", taskId),
              (to / "kestrel" / "worktrees" / "kes-1").string());
    EXPECT_EQ(noted("SELECT \"workspacePath\" FROM \"employee\" WHERE \"id\" = ?", employeeId),
              (to / "kestrel" / "people" / "ivy" / "workspace").string());
}

TEST_F(WorkspaceMoveAtStart, AMoveThatCannotBeMadeStartsOnTheOldFolderAndSaysWhy) {
    writeFile(to / "kestrel" / "COMPANY.md", "# Someone else's Kestrel\n");
    const auto before = filesUnder(from);
    ModelHarness h(startWith(""));
    EXPECT_EQ(h->engine()->paths().workspaceRoot, from);
    EXPECT_EQ(filesUnder(from), before) << "the old folder lost something";
    EXPECT_EQ(readFile(to / "kestrel" / "COMPANY.md"), "# Someone else's Kestrel\n");
    EXPECT_EQ(h.settings().string("workspaceRoot").value_or(""), from.string());
    GeneralSettingsModel pane(&h.model());
    EXPECT_FALSE(pane.restartPending());
    EXPECT_TRUE(pane.rootNote().startsWith("The workspaces stay in")) << pane.rootNote().toStdString();
    EXPECT_TRUE(pane.rootNote().contains("already holds")) << pane.rootNote().toStdString();
}

TEST_F(WorkspaceMoveAtStart, WithDididDataDirTheVariableDecidesAndTheMoveWaits) {
    const auto before = filesUnder(from);
    ModelHarness h(startWith((tmp / "data").string()));
    EXPECT_EQ(filesUnder(from), before);
    EXPECT_FALSE(fs::exists(to / "kestrel"));
    GeneralSettingsModel pane(&h.model());
    EXPECT_TRUE(pane.rootNote().contains("DIDID_DATA_DIR decides")) << pane.rootNote().toStdString();
    EXPECT_TRUE(pane.restartPending());
    EXPECT_TRUE(pane.pendingText().endsWith("the next time Didid starts without DIDID_DATA_DIR."))
        << pane.pendingText().toStdString();
}

} // namespace
} // namespace didid::test
