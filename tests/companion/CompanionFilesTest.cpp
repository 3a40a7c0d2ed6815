/*
 * Checks which files of the computer a phone may open or list, and in which words the others are
 * refused. The fixture lays out a home, a project folder and a workspace in a temporary directory;
 * scope derives the allowed roots from projects and repos, and open reads a path through such a
 * scope. Both start afresh on each call, so a test can change projects or repos and see the effect
 * at once. Refusals arrive as OfficeError, which officeText turns into text to compare.
 */
#include "companion/CompanionFiles.h"

#include "agent/office/OfficeTypes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>


namespace didid {
namespace {

namespace fs = std::filesystem;

// Writes n bytes in pieces of at most 65,536, so a file of ten megabytes needs no buffer of that
// size: 70,000 bytes go out as 65,536 and then 4,464. With n at 0 the loop is skipped and an empty
// file remains, which the test of the listing limit uses.
void sized(const fs::path& p, size_t n) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    std::string chunk(1 << 16, 'x');
    while (n > 0) {
        size_t k = std::min(n, chunk.size());
        out.write(chunk.data(), std::streamsize(k));
        n -= k;
    }
}

void setTime(const fs::path& p, int64_t secondsSince1970) {
    // The file clock need not count from 1970, so the time goes through from_sys instead of being
    // used as a plain number.
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{secondsSince1970}}));
}

// Catches only OfficeError, so other exceptions still fail the test. The closing text equals no
// expected message, which makes a file that opened against expectation stand out.
std::string officeText(const std::function<void()>& f) {
    try {
        f();
    } catch (const OfficeError& e) {
        return e.message();
    }
    return "(no office error)";
}

class Files : public ::testing::Test {
protected:
    test::TempDir dir;
    Paths paths{dir / "support", dir / "workspaces"};
    // A home inside the temporary directory, so "~" and the checks on the home folder never touch
    // the real one.
    fs::path home = dir / "home";
    Company company;
    std::vector<Project> projects;
    std::vector<Repo> repos;

    void SetUp() override {
        company.id = "c1";
        company.slug = "acme";
        // The first project has a folder under home and the second has none, which lets a test
        // tell from projectFolder which of them a scope chose.
        auto first = Project::make("p1", "c1", "Site", (dir / "home/code/site").string(), std::nullopt, "", 0);
        auto second = Project::make("p2", "c1", "App", std::nullopt, std::nullopt, "", 1);
        projects = {first, second};
        fs::create_directories(dir / "home/code/site");
        fs::create_directories(paths.docsDir("acme"));
    }
    CompanionFiles::Scope scope(std::optional<std::string> project = std::nullopt) {
        return CompanionFiles::makeScope(paths, company, projects, repos, project, home);
    }
    LinkFile open(const std::string& text, std::optional<std::string> project = std::nullopt) {
        return CompanionFiles::read(scope(project), text, home, fromMillis(1'800'000'000'000));
    }
};

TEST_F(Files, ScopeChoosesTheProjectAndNeverAWholeHome) {
    auto s = scope();
    EXPECT_EQ(s.projectDocs, paths.projectDocsDir("acme", projects[0].slug));
    EXPECT_EQ(s.projectFolder, dir / "home/code/site");
    auto other = scope(std::string("p2"));
    EXPECT_EQ(other.projectDocs, paths.projectDocsDir("acme", projects[1].slug));
    EXPECT_FALSE(other.projectFolder);
    // An unknown project gives the same scope as naming none: the first project.
    EXPECT_EQ(scope(std::string("elsewhere")).projectDocs, s.projectDocs);

    // Projects or repositories set to "/", the home folder or above it give no root.
    projects.push_back(Project::make("p3", "c1", "Root", std::string("/"), std::nullopt, "", 2));
    projects.push_back(Project::make("p4", "c1", "Home", home.string(), std::nullopt, "", 3));
    repos.push_back(Repo::make("r1", "c1", "up", dir.path().string(), "main", std::nullopt));
    repos.push_back(Repo::make("r2", "c1", "ok", (dir / "home/code/site").string(), "main", std::nullopt));
    auto wide = scope();
    // The roots are compared with canonical paths, because a temporary directory reached through a
    // link could be spelled differently and the checks would then pass for nothing.
    for (const auto& root : wide.allowedRoots) {
        EXPECT_NE(root, fs::path("/"));
        EXPECT_NE(root, fs::canonical(home));
        EXPECT_NE(root, fs::canonical(dir.path()));
    }
    // The second project has no folder, and "/", the home folder and the folder above it are too
    // wide, so none of them adds a root.
    EXPECT_EQ(wide.allowedRoots.size(), 3u); // the workspace folder, the site twice
    // The home folder is now listed as a project of its own, and a file directly in it must still
    // be refused.
    sized(home / "secret.txt", 3);
    EXPECT_EQ(officeText([&] { open("~/secret.txt"); }), CompanionFiles::outsideText);
    projects.clear();
    EXPECT_FALSE(scope().projectDocs);
}

TEST_F(Files, PathsAreFoundLikeThePhoneWritesThem) {
    // The two README files differ in length, 5 and 7 bytes, so the size alone tells which one was
    // opened.
    sized(dir / "home/code/site/README.md", 5);
    sized(paths.docsDir("acme") / "README.md", 7);
    sized(paths.docsDir("acme") / "plan.md", 9);
    // Backquotes and white space are dropped; the project folder comes first.
    auto f = open("  `README.md`\n");
    EXPECT_EQ(f.data.size(), 5u);
    EXPECT_EQ(f.name, "README.md");
    // The project folder has no plan.md, so the search goes on to the shared documents.
    EXPECT_EQ(open("plan.md").data.size(), 9u);
    EXPECT_EQ(open((paths.docsDir("acme") / "plan.md").string()).path, fs::canonical(paths.docsDir("acme") / "plan.md"));
    // Not found names the last component as sent, closing backquote included.
    EXPECT_EQ(officeText([&] { open("`gone/missing.md`"); }), "\u201Cmissing.md`\u201D isn't on your Mac any more.");
    // Outside: refused when it exists, not found when it does not.
    sized(dir / "outside.txt", 1);
    EXPECT_EQ(officeText([&] { open((dir / "outside.txt").string()); }), CompanionFiles::outsideText);
    EXPECT_EQ(officeText([&] { open((dir / "nothing.txt").string()); }), "\u201Cnothing.txt\u201D isn't on your Mac any more.");
    // A link inside the workspace that points outside is refused.
    fs::create_symlink(dir / "outside.txt", paths.docsDir("acme") / "link.txt");
    EXPECT_EQ(officeText([&] { open("link.txt"); }), CompanionFiles::outsideText);
    // The workspace folder itself is no file inside it.
    EXPECT_EQ(officeText([&] { open(paths.companyDir("acme").string()); }), CompanionFiles::outsideText);
}

TEST_F(Files, OnlyRegularFilesUpToTheLimitOpen) {
    auto docs = paths.docsDir("acme");
    // The documents folder lies inside the workspace root, so it is refused for being a folder.
    // The root itself, in the test above, counts as outside.
    EXPECT_EQ(officeText([&] { open(docs.string()); }), CompanionFiles::folderText);
    // Opening a FIFO for reading normally waits for a writer, and there is none here. A hang at
    // the next line would mean that the type is no longer found out without blocking.
    ASSERT_EQ(::mkfifo((docs / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(officeText([&] { open("pipe"); }), CompanionFiles::notPlainFileText); // never blocks
    // The limit itself is still allowed; the file below with one byte more is not.
    sized(docs / "exact.bin", size_t(CompanionFiles::maxFileBytes));
    EXPECT_EQ(open("exact.bin").data.size(), size_t(CompanionFiles::maxFileBytes));
    sized(docs / "big.bin", size_t(CompanionFiles::maxFileBytes) + 1);
    EXPECT_EQ(officeText([&] { open("big.bin"); }), "\u201C" "big.bin\u201D is 10.5 MB, too big to open on your phone.");
}

TEST_F(Files, AReadTakesRoomForTheFileNotForTheLimit) {
    sized(paths.docsDir("acme") / "small.txt", 5);
    auto f = open("small.txt");
    EXPECT_EQ(f.data.size(), 5u);
    // Five bytes must not reserve the several megabytes that the limit permits.
    EXPECT_LT(f.data.capacity(), 4096u);
}

TEST_F(Files, AFolderSwappedForALinkAfterTheCheckLeadsNowhere) {
    // "notes" flips between a folder inside the workspace and a link to a folder outside
    // it while the phone keeps reading notes/plan.md: what is read is never the outside file.
    auto docs = paths.docsDir("acme");
    std::ofstream(docs / "plan.md") << "inside";
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "outside/plan.md") << "secret";
    fs::create_directories(docs / "notes");
    std::ofstream(docs / "notes/plan.md") << "inside";
    // The exchange below needs both names to exist, so the link gets a name of its own first.
    fs::create_directory_symlink(dir / "outside", docs / "swap");
    std::atomic<bool> done{false};
    std::thread flipper([&] {
        // RENAME_EXCHANGE swaps the two names in one atomic step, so "notes" always exists and is
        // either the real folder or the link.
        while (!done)
            ::renameat2(AT_FDCWD, (docs / "notes").c_str(), AT_FDCWD, (docs / "swap").c_str(), RENAME_EXCHANGE);
    });
    const auto target = (docs / "notes/plan.md").string();
    int inside = 0, leaked = 0;
    // Stops at the first leak. Otherwise it makes 5000 attempts to hit the short time between the
    // check and the open.
    for (int i = 0; i < 5000 && !leaked; ++i) {
        try {
            auto f = open(target);
            (std::string(f.data.begin(), f.data.end()) == "secret" ? leaked : inside) += 1;
        } catch (const OfficeError&) { // resolved outside: refused
        } catch (const fs::filesystem_error&) { // swapped between the check and the open
        }
    }
    // The flipper runs until it sees this flag, so setting it has to come before the join.
    done = true;
    flipper.join();
    EXPECT_EQ(leaked, 0);
    // At least one read must have succeeded. If all were refused, finding no leak would prove
    // nothing.
    EXPECT_GT(inside, 0);
}

TEST_F(Files, DocsListsProjectThenSharedNewestFirstWithoutHiddenFiles) {
    auto projectDocs = paths.projectDocsDir("acme", projects[0].slug);
    sized(projectDocs / "spec.md", 4);
    // This is older than notes/new.md and still has to come first in the list: the project's
    // documents precede the shared ones whatever their times.
    setTime(projectDocs / "spec.md", 1'600'000'000);
    auto shared = paths.docsDir("acme");
    sized(shared / "old.md", 1);
    setTime(shared / "old.md", 1'500'000'000);
    sized(shared / "notes/new.md", 2);
    setTime(shared / "notes/new.md", 1'700'000'000);
    // A hidden file and a file in a hidden folder are both left out, so five files give three
    // rows.
    sized(shared / ".hidden.md", 1);
    sized(shared / ".git/config", 1);
    auto rows = docs(scope());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].relativePath, "spec.md");
    EXPECT_FALSE(rows[0].shared);
    EXPECT_EQ(rows[0].size, 4);
    EXPECT_EQ(rows[1].relativePath, "notes/new.md");
    EXPECT_TRUE(rows[1].shared);
    EXPECT_DOUBLE_EQ(rows[1].modified.seconds, 1'700'000'000.0);
    EXPECT_EQ(rows[2].relativePath, "old.md");
}

TEST_F(Files, AFolderListsAtMostTwoThousandDocuments) {
    auto shared = paths.docsDir("acme");
    // More empty files than the listing allows, so the count that comes back is the cap and not
    // the number of files.
    for (int i = 0; i < 2100; ++i) sized(shared / ("f" + std::to_string(i)), 0);
    EXPECT_EQ(docs(scope()).size(), CompanionFiles::maxDocsPerFolder);
}

// The units step by 1000 and not by 1024: 10,485,761 bytes are 10.49 million and show as 10.5 MB.
// Bytes and KB appear without decimals, MB and GB with one.
TEST(FileSizes, DecimalUnits) {
    EXPECT_EQ(CompanionFiles::formatFileSize(0), "0 bytes");
    EXPECT_EQ(CompanionFiles::formatFileSize(999), "999 bytes");
    EXPECT_EQ(CompanionFiles::formatFileSize(1000), "1 KB");
    EXPECT_EQ(CompanionFiles::formatFileSize(10'485'761), "10.5 MB");
    EXPECT_EQ(CompanionFiles::formatFileSize(12'600'000), "12.6 MB");
    EXPECT_EQ(CompanionFiles::formatFileSize(3'000'000'000), "3.0 GB");
}

} // namespace
} // namespace didid
