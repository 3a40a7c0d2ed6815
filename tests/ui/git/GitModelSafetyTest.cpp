// The git page's loads and polls of a project folder and an agent's worktree run no
// program the repository's settings name (the repository is inside a folder agents write).

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "../../git/GitTestSupport.h"
#include "ui/git/GitModel.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Points a repository's git settings at scripts that leave a trace in a marker file, then runs
// GitModel over the project folder and a linked worktree and expects no marker. The scripts share
// that marker, and each writes its own name, so a failure shows which ones ran. untilDone turns
// the model's callbacks into blocking steps, so each load or refresh ends before the next begins.
template <class F> void untilDone(F start) {
    bool done = false;
    start([&done](auto&&...) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

// A program that notes `name` in `marker`.
std::string notingProgram(const fs::path& dir, const std::string& name, const fs::path& marker) {
    fs::create_directories(dir);
    // Reading its input to the end keeps the script from breaking a pipe git may be writing to.
    writeFile(dir / name, "#!/bin/sh\necho " + name + " >> '" + marker.string() + "'\ncat >/dev/null 2>&1\nexit 0\n");
    fs::permissions(dir / name, fs::perms::owner_all);
    return (dir / name).string();
}

TEST(GitModelSafety, LoadsAndPollsRunNoProgramTheRepositoryNames) {
    TempDir tmp;
    auto office = std::make_shared<FakeOffice>();
    Company company = office->call([](OfficeService& s) { return makeKestrel(s); });
    fs::path repo = makeRepo(tmp / "app");
    fs::path worktree = tmp / "worktrees" / "kx-1";
    gitIn(repo, "worktree", "add", "-q", "-b", "fix/login", worktree.string(), "main");
    writeFile(worktree / "README.md", "fixed\n");
    gitIn(worktree, "commit", "-q", "-a", "-m", "Fix");
    writeFile(worktree / "new.txt", "new\n");
    writeFile(repo / "README.md", "changed\n");

    fs::path marker = tmp / "ran";
    fs::path bin = tmp / "bin";
    // Planted after the commits and edits above. A linked worktree shares this config, so planting
    // once covers both folders.
    gitIn(repo, "config", "core.fsmonitor", notingProgram(bin, "fsmonitor", marker));
    gitIn(repo, "config", "diff.external", notingProgram(bin, "external", marker));
    // Gives every path the "planted" diff driver; without it the textconv below would apply to no
    // file.
    writeFile(repo / ".git" / "info" / "attributes", "* diff=planted\n");
    gitIn(repo, "config", "diff.planted.textconv", notingProgram(bin, "textconv", marker));
    fs::create_directories(tmp / "hooks");
    gitIn(repo, "config", "core.hooksPath", (tmp / "hooks").string());
    // Git runs this hook after writing the index, which even a status may do.
    notingProgram(tmp / "hooks", "post-index-change", marker);

    GitServices services;
    Runtime* rt = &office->runtime();
    services.runtime = rt;
    services.git = [rt] { return testGit(*rt); };
    for (auto [folder, isMain] : {std::pair{repo, true}, std::pair{worktree, false}}) {
        SCOPED_TRACE(folder.string());
        GitModel m(office.get(), services, company.id, "project-1", folder.string(), isMain,
                   isMain ? std::nullopt : std::optional<std::string>("main"));
        untilDone([&](auto done) { m.load(done); });
        ASSERT_TRUE(m.root());
        untilDone([&](auto done) { m.loadReview(done); });
        untilDone([&](auto done) { m.refresh(false, done); });
        untilDone([&](auto done) { m.refresh(true, done); });
        // Shows that git really read changes; otherwise a missing marker would prove nothing.
        EXPECT_FALSE(m.files().empty());
    }
    EXPECT_FALSE(fs::exists(marker)) << readFile(marker);
}

} // namespace
} // namespace didid::test
