// The workspaces moved as Didid starts: their folders renamed or copied and checked, all
// else the old folder holds left where it is, and everything left where it was, whole,
// when the move cannot be made.

#include "core/paths/WorkspaceMove.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// What a folder holds: each file's bytes, each link's target, each folder, by relative path.
std::map<std::string, std::string> contents(const fs::path& root) {
    // A missing root gives an empty map, the same as an empty folder, and a root that is a plain
    // file gives one entry named ".".
    std::map<std::string, std::string> out;
    if (!fs::is_directory(root)) {
        if (fs::exists(root)) out["."] = readFile(root);
        return out;
    }
    // The iterator does not descend into linked folders by default, so a link to a folder is one
    // entry and nothing behind it is read.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        // Links are tested first because is_directory follows them: a link to a folder would
        // otherwise be recorded as a folder, and a move that replaced the link by a copy would go
        // unseen.
        if (it->is_symlink()) out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) out[rel] = "/";
        else out[rel] = readFile(it->path());
    }
    return out;
}

// Builds two workspaces with the shapes a move can get wrong: files from 0 bytes (note-0) to 2910
// (note-30, 30 times 97), an empty folder, and a relative link that resolves inside its own
// workspace, to kestrel/COMPANY.md.
void plant(const fs::path& root) {
    writeFile(root / "kestrel" / "COMPANY.md", "# Kestrel\n");
    for (int i = 0; i < 31; ++i)
        writeFile(root / "kestrel" / "docs" / ("note-" + std::to_string(i) + ".md"), std::string(size_t(i) * 97, 'k'));
    writeFile(root / "moonshot" / "projects" / "app" / "PROJECT.md", "# App\n");
    fs::create_directories(root / "moonshot" / "people" / "ivy" / "workspace");
    fs::create_symlink("../COMPANY.md", root / "kestrel" / "docs" / "company-link");
}

// The workspaces the moves below are told about. Results are compared with this list as it stands,
// order included.
const std::vector<std::string> planted{"kestrel", "moonshot"};

// What a home folder chosen as the workspace folder holds beside the workspaces.
void plantHomeLike(const fs::path& root) {
    writeFile(root / ".ssh" / "id_ed25519", "secret key\n");
    writeFile(root / ".bashrc", "export PS1='$ '\n");
    writeFile(root / "Documents" / "plan.odt", "plan");
    writeFile(root / "my-notes.txt", "notes\n");
    writeFile(root / "photos" / "cat.jpg", "jpeg");
    writeFile(root / ".local" / "share" / "Didid" / "didid.sqlite", "the office");
    // A folder of a workspace's name the database does not know is not one of them.
    writeFile(root / "kestrel-old" / "COMPANY.md", "# Another\n");
}

WorkspaceMove moveOf(const fs::path& from, const fs::path& to, bool copy = false) {
    WorkspaceMove move{from, to};
    move.companies = planted;
    move.copy = copy;
    return move;
}

TEST(WorkspaceMove, TheWorkspacesMoveRenamedOrCopiedAndAllElseStays) {
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copied, as across file systems" : "renamed on one file system");
        TempDir dir;
        const fs::path from = dir / "home", to = dir / "elsewhere" / "Workspaces";
        plant(from);
        // Taken before the home files are added, so it holds only the two workspaces; whatever the
        // second listing has beyond it must stay behind.
        auto workspaces = contents(from);
        plantHomeLike(from);
        auto all = contents(from);
        std::map<std::string, std::string> rest;
        for (const auto& [rel, what] : all)
            if (!workspaces.count(rel)) rest[rel] = what;
        std::uint64_t lastDone = 0, lastTotal = 0;
        WorkspaceMove move = moveOf(from, to, copy);
        move.progress = [&](std::uint64_t done, std::uint64_t total) {
            EXPECT_GE(done, lastDone);
            lastDone = done;
            lastTotal = total;
        };
        auto result = moveWorkspaces(move);
        EXPECT_TRUE(result.moved);
        // The message after << is evaluated only when the check fails, so an empty problem is not
        // dereferenced on success.
        EXPECT_FALSE(result.problem) << *result.problem;
        EXPECT_EQ(result.root, to);
        EXPECT_EQ(result.companies, planted);
        EXPECT_EQ(contents(to), workspaces) << "only the workspaces go to the new folder";
        EXPECT_EQ(contents(from), rest) << "what is not a workspace stays where it was";
        if (copy) {
            EXPECT_GT(lastTotal, 0u);
            EXPECT_EQ(lastDone, lastTotal) << "the progress never reached the end";
        }
    }
}

// A workspace's folder that is a link moves as the link; what it names is not counted.
TEST(WorkspaceMove, TheSizeToCopyCountsNoLinkedFolder) {
    TempDir dir;
    const fs::path from = dir / "Didid", to = dir / "new";
    plant(from);
    writeFile(dir / "big" / "huge.img", "");
    fs::resize_file(dir / "big" / "huge.img", std::uintmax_t(8) << 30);  // sparse: no disk used
    // The link is given to the move as a third workspace. Were it followed, the total would be
    // over 8 GiB; the planted files come to about 45 kB, far under the 1 MiB limit checked below.
    fs::create_symlink(dir / "big", from / "linked");
    WorkspaceMove move = moveOf(from, to, true);
    move.companies.push_back("linked");
    std::uint64_t total = 0;
    move.progress = [&](std::uint64_t, std::uint64_t t) { total = t; };
    auto result = moveWorkspaces(move);
    ASSERT_TRUE(result.moved) << result.problem.value_or("");
    EXPECT_LT(total, 1u << 20) << "the linked folder was counted";
    EXPECT_EQ(fs::read_symlink(to / "linked"), dir / "big");
    EXPECT_TRUE(fs::exists(dir / "big" / "huge.img"));
}

// A pipe or socket holds no bytes: the copy leaves it out, says which, and moves the rest.
TEST(WorkspaceMove, PipesAndSocketsAreLeftOutOfACopyAndNamed) {
    TempDir dir;
    const fs::path from = dir / "D", to = dir / "N";
    plant(from);
    const fs::path workspace = from / "moonshot" / "people" / "ivy" / "workspace";
    writeFile(workspace / "notes.md", "kept\n");
    ASSERT_EQ(::mkfifo((workspace / "pipe").c_str(), 0600), 0);
    const fs::path socketPath = workspace / "s";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly smaller, to leave a byte for the terminating NUL that strcpy writes. Under a long
    // temporary folder the socket is left out and only the pipe is checked.
    const bool socketMade = socketPath.string().size() < sizeof addr.sun_path;
    if (socketMade) {
        std::strcpy(addr.sun_path, socketPath.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    ::close(fd);
    // bind made a file system entry that outlives the closed descriptor, so the copy still meets
    // the socket. Opening the pipe for reading would normally block with no writer, so a copy
    // cannot treat it as an ordinary file.
    auto result = moveWorkspaces(moveOf(from, to, true));
    ASSERT_TRUE(result.moved) << result.problem.value_or("");
    EXPECT_EQ(readFile(to / "moonshot" / "people" / "ivy" / "workspace" / "notes.md"), "kept\n");
    EXPECT_EQ(readFile(to / "kestrel" / "COMPANY.md"), "# Kestrel\n");
    std::string told;
    for (const auto& w : result.warnings)
        told += w + "\n";
    EXPECT_NE(told.find("\u201cmoonshot/people/ivy/workspace/pipe\u201d"), std::string::npos) << told;
    if (socketMade) EXPECT_NE(told.find("\u201cmoonshot/people/ivy/workspace/s\u201d"), std::string::npos) << told;
}

// A copy onto a disk that fills up after this many bytes.
std::function<void(const fs::path&, const fs::path&)> diskFullAfter(std::uintmax_t room) {
    // Shared, because a std::function may be copied: each copy of the hook then draws on the same
    // remaining room instead of its own.
    auto left = std::make_shared<std::uintmax_t>(room);
    return [left](const fs::path& from, const fs::path& to) {
        const std::string bytes = readFile(from);
        // With 600 bytes of room, a file of 485 (note-5) leaves 115; a next one of 194 (note-2)
        // gets its first 115 bytes written and then fails. The cut-off file stays in the target,
        // as on a real full disk, so the move has leftovers to clear.
        if (bytes.size() > *left) {
            writeFile(to, bytes.substr(0, *left));
            *left = 0;
            throw fs::filesystem_error("copy", from, to, std::make_error_code(std::errc::no_space_on_device));
        }
        *left -= bytes.size();
        fs::copy_file(from, to);
    };
}

TEST(WorkspaceMove, AMoveThatCannotBeMadeLeavesEverythingWhereItWas) {
    // target names the chosen folder and may first put something there; spoil alters the copy
    // before it is checked; why is a part of the expected message. copyFile has a default, so
    // cases that use the ordinary copy leave it out.
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& from, const fs::path& dir)> target;
        bool copy;
        std::function<void(const fs::path& copy)> spoil;
        const char* why;
        std::function<void(const fs::path&, const fs::path&)> copyFile = nullptr;
    };
    const Case cases[] = {
        {"the chosen folder already holds a workspace of that name",
         [](auto&, const fs::path& dir) {
             writeFile(dir / "taken" / "kestrel" / "COMPANY.md", "# Another Kestrel\n");
             return dir / "taken";
         },
         false, nullptr, "already holds \u201ckestrel\u201d"},
        {"the chosen folder is inside a workspace", [](const fs::path& from, auto&) { return from / "kestrel" / "new"; },
         false, nullptr, "inside"},
        {"the chosen folder is a file",
         [](auto&, const fs::path& dir) {
             writeFile(dir / "a-file", "x");
             return dir / "a-file";
         },
         false, nullptr, "could not be made a folder"},
        {"the chosen folder is the home folder", [](auto&, const fs::path& dir) { return dir / "home"; }, false,
         nullptr, "home folder"},
        {"the chosen folder holds the application's data folder",
         [](auto&, const fs::path& dir) { return dir / "home" / ".local"; }, false, nullptr,
         "holds Didid's own data folder"},
        {"a copy that does not match its original",
         [](auto&, const fs::path& dir) { return dir / "elsewhere"; }, true,
         [](const fs::path& copy) {
             // The hook gets one workspace's copy. Only kestrel has this note, and the check keeps
             // the hook from writing a new file into the copy of moonshot.
             if (fs::exists(copy / "docs" / "note-3.md")) writeFile(copy / "docs" / "note-3.md", "spoilt");
         },
         "did not match"},
        {"a copy that misses a file",
         [](auto&, const fs::path& dir) { return dir / "elsewhere"; }, true,
         [](const fs::path& copy) { fs::remove(copy / "COMPANY.md"); }, "did not match"},
        {"a disk that fills up during the copy",
         [](auto&, const fs::path& dir) { return dir / "small-disk" / "Workspaces" / "new"; }, true, nullptr,
         "not enough space", diskFullAfter(600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path from = dir / "Didid";
        plant(from);
        fs::create_directories(dir / "home" / ".local" / "share" / "Didid");
        fs::create_directories(dir / "small-disk");
        // target runs before the listings are taken, because it may create the chosen folder, and
        // what it puts there is part of the state to be kept.
        const fs::path to = c.target(from, dir.path());
        const bool targetThere = fs::exists(to);
        const auto before = contents(from);
        const auto targetBefore = contents(to);
        WorkspaceMove move = moveOf(from, to, c.copy);
        move.home = dir / "home";
        move.appSupport = dir / "home" / ".local" / "share" / "Didid";
        move.copied = c.spoil;
        move.copyFile = c.copyFile;
        auto result = moveWorkspaces(move);
        EXPECT_FALSE(result.moved);
        EXPECT_EQ(result.root, from);
        ASSERT_TRUE(result.problem);
        EXPECT_NE(result.problem->find(c.why), std::string::npos) << *result.problem;
        EXPECT_EQ(contents(from), before) << "the old folder lost something";
        // What the chosen folder held stays; what the move made for it goes.
        EXPECT_EQ(contents(to), targetBefore);
        // contents cannot tell a missing folder from an empty one, so the folder's absence needs
        // its own check.
        if (!targetThere) EXPECT_FALSE(fs::exists(to)) << "the move left the folder it made";
        // In the full-disk case the target's parent did not exist either, so the move has to take
        // back that level as well as the target.
        EXPECT_EQ(fs::exists(dir / "small-disk" / "Workspaces"), false) << "the move left a folder it made";
    }
}

TEST(WorkspaceMove, NoOldFolderIsNothingToMove) {
    TempDir dir;
    auto result = moveWorkspaces(moveOf(dir / "never-made", dir / "new"));
    // Neither moved nor a problem: with nothing to carry over, the new folder simply becomes the
    // root.
    EXPECT_FALSE(result.moved);
    EXPECT_FALSE(result.problem);
    EXPECT_EQ(result.root, dir / "new");
}

// Each moved worktree's repository is told from its own place, the moved one when it lay in
// a workspace: one repair per repository with all its worktrees.
TEST(WorkspaceMove, EachMovedWorktreeIsRepairedFromItsRepository) {
    TempDir dir;
    const fs::path from = dir / "Didid", to = dir / "Moved";
    const fs::path inside = from / "kestrel" / "projects" / "app" / ".git";
    fs::create_directories(inside / "worktrees" / "kes-1");
    fs::create_directories(inside / "worktrees" / "kes-3");
    fs::create_directories(dir / "repo" / ".git" / "worktrees" / "kes-2");
    // A worktree's .git is a file that points into its repository. This one and the next still
    // name the place before the move, so the repair has to translate a path under from into the
    // one under to.
    writeFile(from / "kestrel" / "worktrees" / "kes-1" / ".git", "gitdir: " + (inside / "worktrees" / "kes-1").string() + "\n");
    // This worktree lies one folder deeper than the others, so the search cannot stop at the
    // direct children of worktrees.
    writeFile(from / "kestrel" / "worktrees" / "app" / "kes-3" / ".git",
              "gitdir: " + (inside / "worktrees" / "kes-3").string() + "\n");
    // This repository is outside the workspaces and keeps its path; only the worktree moves.
    writeFile(from / "kestrel" / "worktrees" / "kes-2" / ".git",
              "gitdir: " + (dir / "repo" / ".git" / "worktrees" / "kes-2").string() + "\n");
    writeFile(from / "kestrel" / "worktrees" / "kes-4" / ".git", "gitdir: /nowhere/.git/worktrees/kes-4\n");
    // A loose file is no worktree and brings no warning; nor does moonshot, which has no worktrees
    // folder.
    writeFile(from / "kestrel" / "worktrees" / "notes.txt", "not a worktree");
    fs::create_directories(from / "moonshot" / "docs");
    ASSERT_TRUE(moveWorkspaces(moveOf(from, to)).moved);
    std::map<fs::path, std::vector<fs::path>> repaired;
    auto warnings = repairMovedWorktrees(from, to, planted, [&](const fs::path& git, const std::vector<fs::path>& w) {
        auto& list = repaired[git];
        // Replaces instead of appending, so a second call for the same repository would lose the
        // first call's worktrees and fail the comparison below.
        list = w;
        std::sort(list.begin(), list.end());
        if (git == dir / "repo" / ".git") return std::optional<std::string>("git said no");
        return std::optional<std::string>();
    });
    const fs::path wt = to / "kestrel" / "worktrees";
    EXPECT_EQ(repaired, (std::map<fs::path, std::vector<fs::path>>{
                            {to / "kestrel" / "projects" / "app" / ".git", {wt / "app" / "kes-3", wt / "kes-1"}},
                            {dir / "repo" / ".git", {wt / "kes-2"}}}));
    std::string told;
    for (const auto& w : warnings)
        told += w + "\n";
    // One warning for the refused repair of kes-2 and one for kes-4, whose repository is missing:
    // the callback is not run for that one, so it is absent from the map.
    EXPECT_EQ(warnings.size(), 2u) << told;
    EXPECT_NE(told.find("kes-2\u201d could not be repaired: git said no"), std::string::npos) << told;
    EXPECT_NE(told.find("kes-4\u201d could not be repaired: its repository \u201c/nowhere/.git\u201d is not there"),
              std::string::npos)
        << told;
}

TEST(WorkspaceMove, AFolderThatHoldsTheHomeOrDataFolderIsNoWorkspaceFolder) {
    TempDir dir;
    const fs::path home = dir / "home", data = home / ".local" / "share" / "Didid";
    fs::create_directories(data);
    fs::create_directories(home / "Work");
    // The same folder reached through a link, a trailing slash or ".." must be recognised, so
    // comparing the paths as text is not enough.
    fs::create_symlink(home, dir / "home-link");
    struct Case {
        fs::path folder;
        const char* why;  // nothing: fit
    };
    // home itself also contains the data folder, yet the home reason wins. Folders above home
    // report the data folder. Didid-work only begins with the data folder's name and lies beside
    // it, so it is fit.
    const Case cases[] = {
        {home, "home folder"},
        {home / "", "home folder"},
        {dir / "home-link", "home folder"},
        {home / "Work" / "..", "home folder"},
        {home / ".local", "holds Didid's own data folder"},
        {data, "holds Didid's own data folder"},
        {dir.path(), "holds Didid's own data folder"},
        {"/", "holds Didid's own data folder"},
        {home / "Work", nullptr},
        {home / "Didid", nullptr},
        {data.parent_path() / "Didid-work", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        auto why = unfitWorkspaceFolder(c.folder, home, data);
        if (!c.why) {
            EXPECT_FALSE(why) << *why;
            continue;
        }
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(c.why), std::string::npos) << *why;
    }
}

// A match counts only when whole components agree. A slash, a quote, a space or the end of the
// text closes the path; "-2" and ".bak" continue the name, and "/old" in front makes it the middle
// of another path. No value means that nothing was changed.
TEST(WorkspaceMove, PathsInTextMoveAsWholeComponents) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"Attached: /h/Didid/kestrel/attachments/KES-1/a.png", "Attached: /n/W/kestrel/attachments/KES-1/a.png"},
        {"[\"/h/Didid/kestrel/a.txt\",\"/h/Didid/kestrel\"]", "[\"/n/W/kestrel/a.txt\",\"/n/W/kestrel\"]"},
        {"cd /h/Didid/kestrel && ls /h/Didid/kestrel/docs", "cd /n/W/kestrel && ls /n/W/kestrel/docs"},
        {"/h/Didid/kestrel-2/docs", std::nullopt},
        {"/h/Didid/kestrel.bak", std::nullopt},
        {"/old/h/Didid/kestrel/docs", std::nullopt},
        {"nothing here", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(movedPathsInText(c.text, "/h/Didid/kestrel", "/n/W/kestrel"), c.expected);
    }
}

// Here the whole string is one path. The old folder itself maps to the new one, with a trailing
// slash dropped, while Didid-old merely shares its first letters and gives no value.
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
