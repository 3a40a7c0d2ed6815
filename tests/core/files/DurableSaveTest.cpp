#include "core/files/DurableSave.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace didid;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

size_t entries(const fs::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

// Sets the umask for one test.
struct Umask {
    mode_t old;
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
};

} // namespace

TEST(DurableSave, ReplaceWritesWholeFileWithTheGivenMode) {
    test::TempDir dir;
    Umask mask(077);
    auto file = dir / "a.md";
    DurableSave::replace(file, "one", 0644);
    EXPECT_EQ(test::readFile(file), "one");
    EXPECT_EQ(modeOf(file), 0644u);
    DurableSave::replace(file, "two", 0600);
    EXPECT_EQ(test::readFile(file), "two");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(entries(dir.path()), 1u); // no temporary left behind
}

TEST(DurableSave, CreateNewNeverReplaces) {
    test::TempDir dir;
    auto file = dir / "x.json";
    EXPECT_TRUE(DurableSave::createNew(file, "first", 0600));
    EXPECT_FALSE(DurableSave::createNew(file, "second", 0600));
    EXPECT_EQ(test::readFile(file), "first");
    // A dangling symbolic link takes the name too, and is never followed.
    fs::create_symlink(dir / "target", dir / "link");
    EXPECT_FALSE(DurableSave::createNew(dir / "link", "x", 0600));
    EXPECT_FALSE(fs::exists(dir / "target"));
    EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(DurableSave, CreateNewNamedTakesTheFirstFreeName) {
    test::TempDir dir;
    auto name = [](int n) { return n == 1 ? std::string("p.patch") : "p-" + std::to_string(n) + ".patch"; };
    EXPECT_EQ(DurableSave::createNewNamed(dir.path(), "1", 0644, name), dir / "p.patch");
    EXPECT_EQ(DurableSave::createNewNamed(dir.path(), "2", 0644, name), dir / "p-2.patch");
    EXPECT_EQ(test::readFile(dir / "p-2.patch"), "2");
    EXPECT_THROW(DurableSave::createNewNamed(dir.path(), "3", 0644, name, 2), fs::filesystem_error);
    EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(DurableSave, FailuresNameThePathAndLeaveNothing) {
    test::TempDir dir;
    EXPECT_THROW(DurableSave::replace(dir / "missing/a", "x", 0644), fs::filesystem_error);
    fs::create_directories(dir / "sub");
    // A folder in the way of a rename.
    fs::create_directories(dir / "sub/taken/inner");
    try {
        DurableSave::replace(dir / "sub/taken", "x", 0644);
        FAIL();
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.path1(), dir / "sub/taken");
    }
    EXPECT_EQ(entries(dir / "sub"), 1u);
}

// A writer that opened the file after the last question and before the new file took its
// name writes into the file being replaced: asked once that file is swapped out, a false
// answer gives the writer's file its name back; nothing else is left in the folder.
TEST(DurableSave, AWriterInTheLastMomentKeepsItsFile) {
    test::TempDir dir;
    auto file = dir / "memory.md";
    DurableSave::replace(file, "old\n", 0644);
    struct Case {
        const char* name;
        bool writes;
        const char* expected;
    };
    for (const Case& c : {Case{"a writer got in", true, "old\nwritten meanwhile\n"}, Case{"nobody did", false, "new\n"}}) {
        SCOPED_TRACE(c.name);
        DurableSave::replace(file, "old\n", 0644);
        int writer = -1;
        bool swappedOut = false;
        bool replaced = DurableSave::replaceIf(
            file, "new\n", 0644,
            [&] {
                // Opened just after the answer, as a tool would open the file by its name.
                if (c.writes) writer = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                return true;
            },
            [&](const fs::path& out) {
                swappedOut = out != file && test::readFile(out) == "old\n";
                if (writer >= 0) {
                    std::string more = "written meanwhile\n";
                    EXPECT_EQ(::write(writer, more.data(), more.size()), ssize_t(more.size()));
                    ::close(writer);
                }
                return test::readFile(out) == "old\n";
            });
        EXPECT_TRUE(swappedOut);
        EXPECT_EQ(replaced, !c.writes);
        EXPECT_EQ(test::readFile(file), c.expected);
        EXPECT_EQ(entries(dir.path()), 1u);
    }
}
