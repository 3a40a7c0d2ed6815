/*
 * Runs the attachment store against real temporary folders and compares both the returned paths
 * and what ends up on disk. Folder lookup, import of existing files and saving of raw bytes are
 * tested apart, but imports and saves share the numbered-name scheme, so an existing entry keeps
 * its name and content. The name tests separate two treatments: unusable names are refused with a
 * filesystem error, while withoutUnsafeCharacters turns a name into one that safeFileName returns
 * unchanged. TmpDirOverride changes the environment of the whole process, so it has to live inside
 * a single test.
 */
#include "core/files/AttachmentStore.h"

#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

using namespace didid;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Points the system temporary folder at `dir` for one test.
class TmpDirOverride {
public:
    explicit TmpDirOverride(const fs::path& dir) {
        // The value is copied before setenv runs, because the pointer from getenv may no longer be
        // valid once the variable changes.
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TmpDirOverride() {
        if (old_)
            setenv("TMPDIR", old_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    // Empty means the variable was not set at all, which the destructor restores with unsetenv; a
    // variable set to an empty string is held as a value and put back.
    std::optional<std::string> old_;
};

} // namespace

TEST(AttachmentStore, Folders) {
    Paths p("/s", "/w");
    EXPECT_EQ(AttachmentStore::chatDir(p, "acme", "ada"), fs::path("/w/acme/people/ada/attachments"));
    EXPECT_EQ(AttachmentStore::taskDir(p, "acme", "ACME-12"), fs::path("/w/acme/attachments/ACME-12"));
    // The company and the last part become single path components, so a parent reference or a
    // slash has to throw instead of forming a path elsewhere.
    EXPECT_THROW(AttachmentStore::taskDir(p, "acme", ".."), PathComponentError);
    EXPECT_THROW(AttachmentStore::chatDir(p, "acme", "a/b"), PathComponentError);
}

TEST(AttachmentStore, ImportPicksFreeNamesWithoutOverwriting) {
    test::TempDir tmp;
    auto src = tmp / "src";
    auto target = tmp / "deep/target";
    test::writeFile(src / "a.txt", "new a");
    test::writeFile(src / "Makefile", "new make");
    test::writeFile(src / "other/a.txt", "second a");
    test::writeFile(src / "report.pdf", "pdf");
    test::writeFile(src / "dir/inner.txt", "inner");
    test::writeFile(target / "a.txt", "old a");
    test::writeFile(target / "a 2.txt", "old a2");
    test::writeFile(target / "Makefile", "old make");
    fs::create_directories(target / "report.pdf"); // a folder of the same name clashes too

    // The two a.txt sources show that a name is checked again for each file: a.txt and a 2.txt are
    // taken, so the first becomes a 3.txt, and the second then finds that one taken too and
    // becomes a 4.txt. The number goes before the extension, or at the end for Makefile, which has
    // none. Results come back in the order of the sources.
    auto stored = AttachmentStore::importFiles(
        {src / "a.txt", src / "other/a.txt", src / "Makefile", src / "report.pdf", src / "dir"}, target);
    std::vector<std::string> want = {(target / "a 3.txt").string(), (target / "a 4.txt").string(),
                                     (target / "Makefile 2").string(), (target / "report 2.pdf").string(),
                                     (target / "dir").string()};
    EXPECT_EQ(stored, want);
    EXPECT_EQ(test::readFile(target / "a.txt"), "old a");
    EXPECT_EQ(test::readFile(target / "a 2.txt"), "old a2");
    EXPECT_EQ(test::readFile(target / "a 3.txt"), "new a");
    EXPECT_EQ(test::readFile(target / "a 4.txt"), "second a");
    EXPECT_EQ(test::readFile(target / "Makefile"), "old make");
    EXPECT_EQ(test::readFile(target / "Makefile 2"), "new make");
    EXPECT_EQ(test::readFile(target / "dir/inner.txt"), "inner");
}

TEST(AttachmentStore, ImportEmptyListCreatesFolderAndFailureKeepsEarlierCopies) {
    test::TempDir tmp;
    EXPECT_TRUE(AttachmentStore::importFiles({}, tmp / "t").empty());
    EXPECT_TRUE(fs::is_directory(tmp / "t"));

    test::writeFile(tmp / "ok.txt", "ok");
    // Sources are copied in order without rollback: ok.txt is already in place when missing.txt
    // throws, and it stays there.
    EXPECT_THROW(AttachmentStore::importFiles({tmp / "ok.txt", tmp / "missing.txt"}, tmp / "t"),
                 fs::filesystem_error);
    EXPECT_EQ(test::readFile(tmp / "t/ok.txt"), "ok");

    // A regular file where a parent folder is needed makes creating the target folder fail, even
    // though the source itself is fine.
    test::writeFile(tmp / "blocker", "");
    EXPECT_THROW(AttachmentStore::importFiles({tmp / "ok.txt"}, tmp / "blocker/t"), fs::filesystem_error);
}

TEST(AttachmentStore, SaveStoresBytesAndRemovesStaging) {
    test::TempDir tmp;
    fs::create_directories(tmp / "system-tmp");
    // Declared after tmp, so it is destroyed first and the variable is restored before the folder
    // it points to is cleaned up.
    TmpDirOverride systemTmp(tmp / "system-tmp");
    auto path = AttachmentStore::save(bytes("PNG"), "photo.png", tmp / "chat");
    EXPECT_EQ(path, (tmp / "chat/photo.png").string());
    EXPECT_EQ(test::readFile(path), "PNG");
    EXPECT_EQ(AttachmentStore::save(bytes("again"), "photo.png", tmp / "chat"),
              (tmp / "chat/photo 2.png").string());
    EXPECT_TRUE(fs::is_empty(tmp / "system-tmp"));
}

TEST(AttachmentStore, SaveKeepsOnlyTheLastComponentOfTheName) {
    test::TempDir tmp;
    // The target lies three levels deep so that an escape stays visible: if ../../escape.txt were
    // followed, the file would land in tmp/a, where the scan below would count it.
    auto target = tmp / "a/b/chat";
    struct Case {
        std::string name;
        const char* stored;
    } cases[] = {
        {"../../escape.txt", "escape.txt"},
        {"/etc/passwd", "passwd"},
        {"dir/sub/x.bin", "x.bin"},
        {"..hidden", "..hidden"},
        {"\u00e9t\u00e9 r\u00e9sum\u00e9.pdf", "\u00e9t\u00e9 r\u00e9sum\u00e9.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stored = AttachmentStore::save(bytes("x"), c.name, target);
        EXPECT_EQ(fs::path(stored), target / c.stored);
    }
    size_t outside = 0;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
        if (e.is_regular_file() && e.path().parent_path() != target) ++outside;
    EXPECT_EQ(outside, 0u);
}

TEST(AttachmentStore, RefusesUnusableNames) {
    test::TempDir tmp;
    // The NUL case passes its length of 3, since a string built from the bare literal would end at
    // the a. In a/.. and dir/ the part after the last slash is what makes the name unusable: a
    // parent reference and nothing at all.
    const std::string bad[] = {
        "",          ".",        "..",     "a/..", "dir/", std::string("a\0b", 3), "line\nbreak.txt",
        "tab\there", "bell\x07", "del\x7f",
        // C1 controls, and marks and overrides of the writing direction.
        "c1\u0085next", "evil\u202etxt.exe", "\u202aembedded.txt", "iso\u2067late\u2069.txt", "rlm\u200f.txt",
        "alm\u061c.txt"};
    for (const auto& name : bad) {
        SCOPED_TRACE(name);
        EXPECT_THROW(AttachmentStore::save(bytes("x"), name, tmp / "t"), fs::filesystem_error);
    }
    EXPECT_FALSE(fs::exists(tmp / "t")); // refused before anything was written

    // An import takes the name from the source file, so it must refuse the same names as a save,
    // even though such a file can exist on disk.
    test::writeFile(tmp / "weird\nname", "x");
    EXPECT_THROW(AttachmentStore::importFiles({tmp / "weird\nname"}, tmp / "t"), fs::filesystem_error);
}

TEST(AttachmentStore, UnsafeCharactersTakenOutOfAName) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"line\nbreak.txt", "line break.txt"},
        {std::string("nul\0here.txt", 12), "nul here.txt"},
        {"c1\u0085next", "c1 next"},
        {"evil\u202etxt.exe", "eviltxt.exe"},
        {"\u2066iso\u2069\u200e.pdf", "iso.pdf"},
        {"zero\u200bwidth\ufeff\u00ad\u2060.txt", "zerowidth.txt"},
        // The joiner of an emoji sequence stays.
        {"\U0001F469\u200d\U0001F4BB.png", "\U0001F469\u200d\U0001F4BB.png"},
        // Letters of right-to-left scripts are no marks.
        {"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627.txt", "\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627.txt"},
        {"caf\u00e9 \u2014 \u20ac.txt", "caf\u00e9 \u2014 \u20ac.txt"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(AttachmentStore::withoutUnsafeCharacters(in), out) << in;
        // A cleaned name must pass the strict check unchanged, so the two functions have to agree
        // on which characters are unusable.
        EXPECT_EQ(AttachmentStore::safeFileName(out), out) << out;
    }
}

TEST(AttachmentStore, DanglingSymlinkCountsAsTaken) {
    test::TempDir tmp;
    fs::create_directories(tmp / "t");
    // An existence check that follows links reports this name as free. Writing through it would
    // create the file nowhere, outside the target folder, so the link itself must count as a
    // clash.
    fs::create_symlink(tmp / "nowhere", tmp / "t/a.txt");
    auto stored = AttachmentStore::save(bytes("x"), "a.txt", tmp / "t");
    EXPECT_EQ(stored, (tmp / "t/a 2.txt").string());
    EXPECT_FALSE(fs::exists(tmp / "nowhere"));
}

TEST(AttachmentStore, Note) {
    // With no files there is no heading either, so the result can be appended without a check for
    // emptiness; otherwise the lines are joined with no line feed after the last.
    EXPECT_EQ(AttachmentStore::note({}), "");
    EXPECT_EQ(AttachmentStore::note({"/w/a.txt"}),
              "Attached files (read them with the Read tool):\n- `/w/a.txt`");
    EXPECT_EQ(AttachmentStore::note({"/w/a.txt", "/w/b c.pdf"}),
              "Attached files (read them with the Read tool):\n- `/w/a.txt`\n- `/w/b c.pdf`");
}
