/*
 * Checks that paths below a workspace root are opened, created, read and saved without passing
 * through a symbolic link, while a link at the root itself is followed. The fixture builds a real
 * workspace, a link to it and an outside folder that links inside the workspace lead to. The
 * parameterised tests repeat the same expectations for both ways of walking a path, and the last
 * test covers RegularFile and DurableSave above them. Refusals are judged twice: by the error
 * given, and by the outside folder still holding exactly the same entries.
 */
#include "core/files/Beneath.h"
#include "core/files/DurableSave.h"
#include "core/files/RegularFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

using namespace didid;
namespace fs = std::filesystem;

namespace {

// Everything below a folder, by relative path.
std::set<std::string> treeOf(const fs::path& folder) {
    std::set<std::string> out;
    // The iterator does not descend into linked folders by default, and collecting into a set
    // makes the comparison independent of directory order.
    for (const auto& e : fs::recursive_directory_iterator(folder)) out.insert(fs::relative(e.path(), folder).string());
    return out;
}

// A workspace whose `people/theo` folder an agent made a link to a folder outside it that
// holds the CEO's notes; `people/ann` is a plain folder, and the workspace itself is reached
// through a link its owner made.
class BeneathTest : public ::testing::TestWithParam<Beneath::Walk> {
protected:
    void SetUp() override {
        fs::create_directories(real / "people" / "ann");
        test::writeFile(real / "people" / "ann" / "MEMORY.md", "ann\n");
        fs::create_directories(outside / "sub");
        test::writeFile(outside / "MEMORY.md", notes);
        fs::create_symlink(outside, real / "people" / "theo");
        test::writeFile(outside / "key", notes);
        fs::create_symlink(outside / "key", real / "people" / "ann" / "key-link");
        fs::create_symlink(real, root);
    }
    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in the order of their declaration.
    test::TempDir dir;
    const fs::path real = dir / "real-workspace";
    const fs::path root = dir / "workspace"; // the owner's link to it
    const fs::path outside = dir / "ceo-notes";
    const std::string notes = "- The CEO's private note\n";
};

// Each open of a path below the workspace: what it gives, by the way the path is walked.
TEST_P(BeneathTest, NothingBelowTheRootIsReachedThroughALink) {
    // Three errors are told apart: ELOOP for a link met on the way or at the end, EXDEV for a path
    // that climbs out of the root or names the root itself, ENOENT for a name that is really
    // absent. The missing file under theo expects ELOOP, not ENOENT, because the walk must stop at
    // the link before looking up anything behind it.
    struct Case {
        const char* name;
        fs::path path;
        int flags;
        int error; // 0: opened
    } cases[] = {
        {"a file in a plain folder", root / "people" / "ann" / "MEMORY.md", O_RDONLY, 0},
        {"a plain folder", root / "people" / "ann", O_RDONLY | O_DIRECTORY, 0},
        {"a file in a linked folder", root / "people" / "theo" / "MEMORY.md", O_RDONLY, ELOOP},
        {"a missing file in a linked folder", root / "people" / "theo" / "NEW.md", O_RDONLY, ELOOP},
        {"a file made in a linked folder", root / "people" / "theo" / "NEW.md", O_WRONLY | O_CREAT, ELOOP},
        {"a linked folder itself", root / "people" / "theo", O_RDONLY | O_DIRECTORY, ELOOP},
        {"a folder below a linked one", root / "people" / "theo" / "sub", O_RDONLY | O_DIRECTORY, ELOOP},
        {"a file that is a link", root / "people" / "ann" / "key-link", O_RDONLY, ELOOP},
        {"a path leading out", root / "people" / ".." / ".." / "ceo-notes" / "MEMORY.md", O_RDONLY, EXDEV},
        {"the root itself", root, O_RDONLY | O_DIRECTORY, EXDEV},
        {"a missing file", root / "people" / "ann" / "NONE.md", O_RDONLY, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that a value left by the previous case cannot pass for this one's error.
        errno = 0;
        Beneath::Fd fd(Beneath::open(root, c.path, c.flags, 0644, GetParam()));
        EXPECT_EQ(bool(fd), c.error == 0);
        if (!fd) EXPECT_EQ(errno, c.error) << std::strerror(errno);
    }
    // The case with O_CREAT would have left a NEW.md here if the link had been followed before the
    // refusal.
    EXPECT_EQ(treeOf(outside), (std::set<std::string>{"MEMORY.md", "key", "sub"}));
}

TEST_P(BeneathTest, FoldersAreMadeOnlyWhereTheRootReallyIs) {
    // Neither nia nor workspace exists yet, so two levels are made in one call; checking under
    // real shows that the root's own link was followed.
    Beneath::Fd made(Beneath::makeFolders(root, root / "people" / "nia" / "workspace", GetParam()));
    EXPECT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(real / "people" / "nia" / "workspace"));
    // The first folder would be new directly behind the link, the second lies below sub, which
    // does exist there; both have to fail at theo with nothing made.
    for (const fs::path& folder : {root / "people" / "theo" / "nia", root / "people" / "theo" / "sub" / "deeper"}) {
        SCOPED_TRACE(folder.string());
        errno = 0;
        Beneath::Fd refused(Beneath::makeFolders(root, folder, GetParam()));
        EXPECT_FALSE(refused);
        EXPECT_EQ(errno, ELOOP);
    }
    EXPECT_EQ(treeOf(outside), (std::set<std::string>{"MEMORY.md", "key", "sub"}));
    // The answer is the link nearest the root, given as a path below the root as the caller wrote
    // it. The root is a link as well but is not reported, which is why the plain file gives no
    // value.
    EXPECT_EQ(Beneath::firstLink(root, root / "people" / "theo" / "sub" / "MEMORY.md"), root / "people" / "theo");
    EXPECT_EQ(Beneath::firstLink(root, root / "people" / "ann" / "key-link"), root / "people" / "ann" / "key-link");
    EXPECT_EQ(Beneath::firstLink(root, root / "people" / "ann" / "MEMORY.md"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Walks, BeneathTest, ::testing::Values(Beneath::Walk::kernel, Beneath::Walk::components),
                         [](const auto& info) {
                             // The text becomes part of the test name, so it must be unique for
                             // each value and hold only characters that GoogleTest allows there.
                             return info.param == Beneath::Walk::kernel ? std::string("Kernel")
                                                                        : std::string("Components");
                         });

// Reads and saves below a workspace: a folder on the way that is a link is a link, so the
// CEO's file behind it is neither read nor replaced, and nothing is made there.
TEST_F(BeneathTest, ReadsAndSavesBelowTheRootRefuseALinkedFolder) {
    // A plain TEST_F on a parameterised fixture has no parameter, so GetParam must not be called
    // in this test.
    const fs::path linked = root / "people" / "theo" / "MEMORY.md";
    auto read = RegularFile::readBelow(root, linked, 1024);
    EXPECT_EQ(read.result, RegularFile::Read::linked);
    EXPECT_EQ(read.data, "");
    // Through the path alone, the link at the folder is followed: the reason for readBelow.
    EXPECT_EQ(RegularFile::read(linked, 1024, RegularFile::Links::refuse).result, RegularFile::Read::ok);
    // A hard link has no link on its path for a walk to stop at, yet it names the same outside
    // file. It is expected to be reported as linked too, so the check has to look at the file and
    // not just at the path.
    fs::create_hard_link(outside / "key", real / "people" / "ann" / "hard-key");
    EXPECT_EQ(RegularFile::readBelow(root, root / "people" / "ann" / "hard-key", 1024).result,
              RegularFile::Read::linked);
    EXPECT_EQ(RegularFile::readBelow(root, root / "people" / "ann" / "NONE.md", 1024).result,
              RegularFile::Read::missing);
    auto plain = RegularFile::readBelow(root, root / "people" / "ann" / "MEMORY.md", 1024);
    EXPECT_EQ(plain.result, RegularFile::Read::ok);
    EXPECT_EQ(plain.data, "ann\n");

    // One target exists behind the link and the other does not, so both replacing a file and
    // making a new one are tried.
    for (const fs::path& target : {linked, root / "people" / "theo" / "NEW.md"}) {
        SCOPED_TRACE(target.string());
        try {
            DurableSave::replaceBelow(root, target, "office text\n", 0644);
            ADD_FAILURE() << "saved";
        } catch (const fs::filesystem_error& e) {
            EXPECT_EQ(e.code().value(), ELOOP);
        }
        try {
            // The question answers true, so nothing but the linked folder can be what stops the
            // save.
            DurableSave::replaceIfBelow(root, target, "office text\n", 0644, [] { return true; });
            ADD_FAILURE() << "saved";
        } catch (const fs::filesystem_error& e) {
            EXPECT_EQ(e.code().value(), ELOOP);
        }
    }
    EXPECT_EQ(test::readFile(outside / "MEMORY.md"), notes);
    EXPECT_EQ(treeOf(outside), (std::set<std::string>{"MEMORY.md", "key", "sub"}));

    DurableSave::replaceBelow(root, root / "people" / "ann" / "MEMORY.md", "ann 2\n", 0644);
    EXPECT_EQ(test::readFile(real / "people" / "ann" / "MEMORY.md"), "ann 2\n");
    // Both questions agree here: the one asked before the swap and the one given the path of the
    // file swapped out, so the new text stays.
    EXPECT_TRUE(DurableSave::replaceIfBelow(root, root / "people" / "ann" / "MEMORY.md", "ann 3\n", 0644,
                                            [] { return true; }, [](const fs::path&) { return true; }));
    EXPECT_EQ(test::readFile(real / "people" / "ann" / "MEMORY.md"), "ann 3\n");
}

} // namespace
