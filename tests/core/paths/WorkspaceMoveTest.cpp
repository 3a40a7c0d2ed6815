// The workspaces' folder moved as Didid starts: renamed or copied and checked, and left
// where it was, whole, when the move cannot be made.

#include "core/paths/WorkspaceMove.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// What a folder holds: each file's bytes, each link's target, each folder, by relative path.
std::map<std::string, std::string> contents(const fs::path& root) {
    std::map<std::string, std::string> out;
    if (!fs::is_directory(root)) {
        if (fs::exists(root)) out["."] = readFile(root);
        return out;
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        if (it->is_symlink()) out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) out[rel] = "/";
        else out[rel] = readFile(it->path());
    }
    return out;
}

void plant(const fs::path& root) {
    writeFile(root / "kestrel" / "COMPANY.md", "# Kestrel\n");
    for (int i = 0; i < 31; ++i)
        writeFile(root / "kestrel" / "docs" / ("note-" + std::to_string(i) + ".md"), std::string(size_t(i) * 97, 'k'));
    writeFile(root / "moonshot" / "projects" / "app" / "PROJECT.md", "# App\n");
    fs::create_directories(root / "moonshot" / "people" / "ivy" / "workspace");
    fs::create_symlink("../COMPANY.md", root / "kestrel" / "docs" / "company-link");
}

TEST(WorkspaceMove, EverythingMovesRenamedOrCopiedAndChecked) {
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copied, as across file systems" : "renamed on one file system");
        TempDir dir;
        const fs::path from = dir / "Didid", to = dir / "elsewhere" / "Workspaces";
        plant(from);
        const auto before = contents(from);
        std::uint64_t lastDone = 0, lastTotal = 0;
        WorkspaceMove move{from, to};
        move.copy = copy;
        move.progress = [&](std::uint64_t done, std::uint64_t total) {
            EXPECT_GE(done, lastDone);
            lastDone = done;
            lastTotal = total;
        };
        auto result = moveWorkspaces(move);
        EXPECT_TRUE(result.moved);
        EXPECT_FALSE(result.problem) << *result.problem;
        EXPECT_EQ(result.root, to);
        EXPECT_EQ(contents(to), before);
        EXPECT_FALSE(fs::exists(from)) << "the old folder is left behind";
        if (copy) {
            EXPECT_GT(lastTotal, 0u);
            EXPECT_EQ(lastDone, lastTotal) << "the progress never reached the end";
        }
    }
}

TEST(WorkspaceMove, AMoveThatCannotBeMadeLeavesEverythingWhereItWas) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& from, const fs::path& dir)> target;
        bool copy;
        std::function<void(const fs::path& copy)> spoil;
        const char* why;
    };
    const Case cases[] = {
        {"the chosen folder already holds a workspace of that name",
         [](auto&, const fs::path& dir) {
             writeFile(dir / "taken" / "kestrel" / "COMPANY.md", "# Another Kestrel\n");
             return dir / "taken";
         },
         false, nullptr, "already holds"},
        {"the chosen folder is inside the old one", [](const fs::path& from, auto&) { return from / "kestrel" / "new"; },
         false, nullptr, "inside"},
        {"the chosen folder is a file",
         [](auto&, const fs::path& dir) {
             writeFile(dir / "a-file", "x");
             return dir / "a-file";
         },
         false, nullptr, "could not be made a folder"},
        {"a copy that does not match its original",
         [](auto&, const fs::path& dir) { return dir / "elsewhere"; }, true,
         [](const fs::path& copy) {
             if (fs::exists(copy / "docs" / "note-3.md")) writeFile(copy / "docs" / "note-3.md", "spoilt");
         },
         "did not match"},
        {"a copy that misses a file",
         [](auto&, const fs::path& dir) { return dir / "elsewhere"; }, true,
         [](const fs::path& copy) { fs::remove(copy / "COMPANY.md"); }, "did not match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path from = dir / "Didid";
        plant(from);
        const fs::path to = c.target(from, dir.path());
        const auto before = contents(from);
        const auto targetBefore = contents(to);
        WorkspaceMove move{from, to};
        move.copy = c.copy;
        move.copied = c.spoil;
        auto result = moveWorkspaces(move);
        EXPECT_FALSE(result.moved);
        EXPECT_EQ(result.root, from);
        ASSERT_TRUE(result.problem);
        EXPECT_NE(result.problem->find(c.why), std::string::npos) << *result.problem;
        EXPECT_EQ(contents(from), before) << "the old folder lost something";
        // What the chosen folder held stays; no half copy is left in it.
        if (!c.copy) EXPECT_EQ(contents(to), targetBefore);
        if (c.copy) EXPECT_TRUE(contents(to).empty()) << contents(to).begin()->first;
    }
}

TEST(WorkspaceMove, NoOldFolderIsNothingToMove) {
    TempDir dir;
    auto result = moveWorkspaces({dir / "never-made", dir / "new"});
    EXPECT_FALSE(result.moved);
    EXPECT_FALSE(result.problem);
    EXPECT_EQ(result.root, dir / "new");
}

TEST(WorkspaceMove, EachMovedWorktreeIsRepairedAtItsNewPlace) {
    TempDir dir;
    const fs::path from = dir / "Didid", to = dir / "Moved";
    writeFile(from / "kestrel" / "worktrees" / "kes-1-login" / ".git", "gitdir: /repo/.git/worktrees/kes-1-login\n");
    writeFile(from / "kestrel" / "worktrees" / "app" / "kes-2-signup" / ".git", "gitdir: /repo/.git/worktrees/x\n");
    writeFile(from / "kestrel" / "worktrees" / "notes.txt", "not a worktree");
    fs::create_directories(from / "moonshot" / "docs");
    std::vector<fs::path> repaired;
    WorkspaceMove move{from, to};
    move.repairWorktree = [&](const fs::path& p) -> std::optional<std::string> {
        repaired.push_back(p);
        if (p.filename() == "kes-2-signup") return std::string("git said no");
        return std::nullopt;
    };
    auto result = moveWorkspaces(move);
    ASSERT_TRUE(result.moved);
    std::sort(repaired.begin(), repaired.end());
    EXPECT_EQ(repaired, (std::vector<fs::path>{to / "kestrel" / "worktrees" / "app" / "kes-2-signup",
                                               to / "kestrel" / "worktrees" / "kes-1-login"}));
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("git said no"), std::string::npos);
}

TEST(WorkspaceMove, APathUnderTheOldFolderMovesWithIt) {
    struct Case {
        const char* path;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/home/ceo/Didid/kestrel/worktrees/kes-1", "/data/Work/kestrel/worktrees/kes-1"},
        {"/home/ceo/Didid", "/data/Work"},
        {"/home/ceo/Didid/", "/data/Work"},
        {"/home/ceo/Didid-old/kestrel", std::nullopt},
        {"/srv/repo", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(movedPath(c.path, "/home/ceo/Didid", "/data/Work"), c.expected);
    }
}

} // namespace
} // namespace didid::test
