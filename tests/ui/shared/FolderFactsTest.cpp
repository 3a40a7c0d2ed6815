// Folder facts over real folders: git repositories made by git itself, instruction files,
// READMEs and the paragraph taken from them, and files that must not be read (a FIFO, a
// link to /dev/zero, a folder in a file's place, a README too big to read whole).

#include "ui/UiTestSupport.h"
#include "support/TempDir.h"
#include "ui/shared/FolderFacts.h"


#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// A shorter name for the shared helper, which the table below calls many times.
void runGit(const fs::path& dir, const std::vector<std::string>& args) { gitInFolder(dir, args); }

// A folder recipe and what must be read from it. The recipe gets a folder that exists and is
// empty, and may replace it or put things beside it.
struct FactsCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    // Compared as a whole, so fields not named in a case must keep their defaults. {.isGit = true}
    // therefore also demands no branch, no instruction file and no README text.
    FolderFacts expected;
};

// Every case gets a temporary folder of its own, is built on disk by its recipe, and is then read
// once. The README cases follow one rule: a candidate that cannot be read passes the turn to the
// next name, but one that can be read decides, even when it has no prose.
TEST(FolderFacts, ReadsEachFactFromRealFolders) {
    const std::string prose = "Prose paragraph.";
    const FactsCase cases[] = {
        {"git on main", [](const fs::path& d) { runGit(d, {"init", "-q", "-b", "main"}); },
         {.isGit = true, .branch = "main"}},
        {"a branch under a folder-like prefix",
         [](const fs::path& d) {
             runGit(d, {"init", "-q", "-b", "main"});
             // Points HEAD at a branch that has no commit yet. Everything after refs/heads/ is the
             // name, so the slash in feature/login-form has to survive.
             runGit(d, {"symbolic-ref", "HEAD", "refs/heads/feature/login-form"});
         },
         {.isGit = true, .branch = "feature/login-form"}},
        {"HEAD naming an empty branch", [](const fs::path& d) { writeFile(d / ".git/HEAD", "ref: refs/heads/\n"); },
         {.isGit = true, .branch = ""}},
        {"detached HEAD",
         [](const fs::path& d) {
             runGit(d, {"init", "-q", "-b", "main"});
             // Detaching needs a commit to stand on. HEAD then holds a commit id and no ref, so
             // the branch is unset, unlike the empty branch name in the case before.
             runGit(d, {"commit", "-q", "--allow-empty", "-m", "first"});
             runGit(d, {"checkout", "-q", "--detach"});
         },
         {.isGit = true}},
        {".git is a file (a linked worktree)",
         [](const fs::path& d) {
             // The main repository lies beside the case's folder, as folder-main, and so goes away
             // with the same temporary folder.
             auto main = d.parent_path() / (d.filename().string() + "-main");
             fs::create_directories(main);
             runGit(main, {"init", "-q", "-b", "main"});
             runGit(main, {"commit", "-q", "--allow-empty", "-m", "first"});
             // The empty folder is removed so that git creates it as the worktree. There .git is a
             // file naming the real git folder. The folder counts as a repository, but its branch
             // side is not reported.
             fs::remove(d);
             runGit(main, {"worktree", "add", "-q", "-b", "side", d.string()});
         },
         {.isGit = true}},
        {"HEAD too long to be a ref",
         [](const fs::path& d) { writeFile(d / ".git/HEAD", "ref: refs/heads/" + std::string(8000, 'x')); },
         {.isGit = true}},
        {"DIVOZO.md", [](const fs::path& d) { writeFile(d / "DIVOZO.md", "x"); }, {.hasDivozo = true}},
        {"only .divozo/DIVOZO.md", [](const fs::path& d) { writeFile(d / ".divozo/DIVOZO.md", "x"); },
         {.hasDivozo = true}},
        {"README past a heading and badges",
         [](const fs::path& d) { writeFile(d / "README.md", "# T\n\n[![b](x)](y)\n\nProse paragraph.\n"); },
         {.readme = prose}},
        {"the first README that reads decides",
         [](const fs::path& d) {
             // This file reads well but holds only a heading and code. The result is no summary,
             // and the prose in the second file must not be used instead.
             writeFile(d / "README.md", "# Title\n\n```\ncode\n```\n");
             writeFile(d / "README", "Plenty of prose here.\n");
         },
         {}},
        {"Readme.md when there is no README.md", [](const fs::path& d) { writeFile(d / "Readme.md", "Second name.\n"); },
         {.readme = "Second name."}},
        {"not UTF-8 passes on to the next name",
         [](const fs::path& d) {
             // A lone 0xE9 followed by a space, and the bytes 0xFF and 0xFE, are not valid UTF-8.
             // The file counts as unreadable, so the next name gets its turn.
             writeFile(d / "README.md", std::string("caf\xe9 \xff\xfe"));
             writeFile(d / "README", "Prose paragraph.");
         },
         {.readme = prose}},
        {"a link to /dev/zero is not read",
         [](const fs::path& d) {
             // Reading this link would never reach an end, so what it leads to has to be found out
             // before any reading.
             fs::create_symlink("/dev/zero", d / "README.md");
             writeFile(d / "README", "Prose paragraph.");
         },
         {.readme = prose}},
        {"a FIFO is not opened for reading",
         [](const fs::path& d) {
             // Opening a FIFO for reading normally blocks until someone writes to it, which here
             // nobody does; a wrong open would hang the test. The assertion leaves only this
             // lambda, and the loop below ends the test.
             ASSERT_EQ(::mkfifo((d / "README.md").c_str(), 0600), 0);
             writeFile(d / "README", "Prose paragraph.");
         },
         {.readme = prose}},
        {"a folder named README.md",
         [](const fs::path& d) {
             fs::create_directories(d / "README.md");
             writeFile(d / "README", "Prose paragraph.");
         },
         {.readme = prose}},
        {"a README bigger than what is read: its first paragraph",
         [](const fs::path& d) {
             // The file is three times the limit and more, but its first paragraph ends well
             // within the part that is read, so the size alone does not rule the file out.
             writeFile(d / "README.md", "# Big\n\nProse paragraph.\n\n" + std::string(3 * kReadmeReadLimit, 'z'));
         },
         {.readme = prose}},
        {"a paragraph cut off by the read is not taken as a short one",
         [](const fs::path& d) {
             // The heading line and the blank line after it take 2 + (limit - 20) + 2 bytes, which
             // is limit - 16. Only "Cut " and twelve of the 300 letters fit before the limit. Such
             // a fragment must not be shown as if it were the whole paragraph.
             std::string head = "# " + std::string(kReadmeReadLimit - 20, 'h') + "\n\n";
             writeFile(d / "README.md", head + "Cut " + std::string(300, 'w'));
         },
         {}},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        // A folder inside the temporary one, so that a recipe can put something next to it.
        auto dir = tmp / "folder";
        fs::create_directories(dir);
        c.make(dir);
        // A fatal assertion inside a recipe ends only the recipe. Without this check the loop
        // would go on to compare a half-built folder.
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(FolderFacts::read(dir.string()), c.expected) << c.name;
    }
}

// A missing path, a plain file and an empty path all give default facts instead of an error.
TEST(FolderFacts, AFolderThatIsNotThereHasNoFacts) {
    TempDir tmp;
    writeFile(tmp / "file", "x");
    for (auto path : {(tmp / "missing").string(), (tmp / "file").string(), std::string()})
        EXPECT_EQ(FolderFacts::read(path), FolderFacts{}) << path;
}

TEST(FolderFacts, TheSummaryIsTheFirstProseParagraph) {
    const std::string s240(240, 'a');
    const std::string s241(241, 'b');
    // A family emoji is one character a reader sees, however many code points it holds.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // One family here is five code points in 18 bytes. A text of 241 of them is thus one character
    // too long as a reader counts, and counting bytes or code points would cut it at the wrong
    // place.
    std::string families;
    for (int i = 0; i < 241; ++i) families += family;
    // Up to 240 characters are kept whole. At 241 the text is cut to 237 characters plus an
    // ellipsis, not to the full 240.
    std::string familiesCut;
    for (int i = 0; i < 237; ++i) familiesCut += family;
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // Blocks are judged by how they begin. "Prose right under it." belongs to its heading's block
    // and is skipped with it, so "Second." is the answer. With CRLF line ends the blank line does
    // not split the text, so everything belongs to the heading and nothing is left. A link at the
    // start of a sentence is prose, but a badge is not.
    const Case cases[] = {
        {"# Heading\nProse right under it.\n\nSecond.", "Second."},
        {"![img](x)\n\n<p>html</p>\n\n[![badge](x)](y)\n\n```\ncode\n```\n\n---\n\n| a | b |\n\n> quote\n\nAt last.",
         "At last."},
        {"[a plain link](x) opens it.", "[a plain link](x) opens it."},
        {"- a list item", "- a list item"},
        {"\n\n   \n\nLine one\nline two\nline three\n\nNext", "Line one line two line three"},
        {"  padded  \n", "padded"},
        {s240, s240},
        {s241, std::string(237, 'b') + "\xE2\x80\xA6"},
        {families, familiesCut + "\xE2\x80\xA6"},
        {"# Title\r\n\r\nProse after CRLF.", std::nullopt},
        {"# Only a heading", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderFacts::summary(c.text), c.expected) << c.text.substr(0, 60);
}

TEST(FolderFacts, NamesAndPathsAsShown) {
    struct Case {
        const char* path;
        const char* display;
        const char* last;
    };
    // Dashes and underscores become spaces, and only the first character is raised, also outside
    // ASCII. In "-x" that first character has become a space, so the x stays small. The last
    // component keeps its spelling and just loses a trailing slash.
    const Case cases[] = {
        {"/work/my-app_web", "My app web", "my-app_web"},
        {"/work/my_cool-app", "My cool app", "my_cool-app"},
        {"/work/Already", "Already", "Already"},
        {"/work/other_project/", "Other project", "other_project"},
        {"/work/\xC3\xA9lan", "\xC3\x89lan", "\xC3\xA9lan"},
        {"/work/-x", " x", "-x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folderDisplayName(c.path), c.display) << c.path;
        EXPECT_EQ(folderLastComponent(c.path), c.last) << c.path;
    }
    struct Home {
        const char* path;
        const char* home;
        const char* shown;
    };
    // The home must match whole path components: /home/ceo is no prefix of /home/ceo2. A slash at
    // its end makes no difference, and a home of "/" shortens nothing, although every absolute
    // path begins with it.
    const Home homes[] = {
        {"/home/ceo/code/app", "/home/ceo", "~/code/app"},
        {"/home/ceo", "/home/ceo/", "~"},
        {"/home/ceo2/app", "/home/ceo", "/home/ceo2/app"},
        {"/srv/app", "/home/ceo", "/srv/app"},
        {"/srv/app", "/", "/srv/app"},
    };
    for (const auto& h : homes) EXPECT_EQ(abbreviatedHome(h.path, h.home), h.shown) << h.path;
}

// Follows one folder through three stages: a first read that answers later, a known answer given
// at once, and a forced second read. The two lists tell callbacks and ready signals apart.
TEST(FolderFacts, TheCacheReadsOnThePoolAndReadsAgainWhenAsked) {
    ModelHarness h;
    h.start();
    TempDir tmp;
    auto dir = (tmp / "app").string();
    writeFile(tmp / "app/README.md", "First.");
    // The cache reads on the harness's runtime, so the harness is declared first and outlives it.
    FolderFactsCache cache(h->runtime());
    std::vector<QString> ready;
    QObject::connect(&cache, &FolderFactsCache::ready, [&](const QString& p) { ready.push_back(p); });
    std::vector<std::string> seen;
    cache.whenRead(dir, [&](const FolderFacts& f) { seen.push_back(f.readme.value_or("")); });
    // Nothing is read on the caller's thread.
    EXPECT_FALSE(cache.facts(dir));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], "First.");
    EXPECT_EQ(ready, std::vector<QString>{QString::fromStdString(dir)});

    // Known: answered at once, nothing read again.
    cache.request(dir);
    // The count is checked with no wait in between, so for a known folder the callback has to run
    // inside the call itself.
    cache.whenRead(dir, [&](const FolderFacts& f) { seen.push_back(f.readme.value_or("")); });
    EXPECT_EQ(seen.size(), 2u);

    writeFile(tmp / "app/README.md", "Second.");
    // The true asks for a new read even though the folder is known. A callback added after it
    // waits for that read, so the third entry is "Second." and not the old text.
    cache.request(dir, true);
    cache.whenRead(dir, [&](const FolderFacts& f) { seen.push_back(f.readme.value_or("")); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2], "Second.");
    EXPECT_EQ(cache.facts(dir)->readme, "Second.");
    // Two reads took place, so there are two signals. The plain request for the known folder in
    // between added none.
    EXPECT_EQ(ready.size(), 2u);
}

} // namespace
} // namespace didid::test
