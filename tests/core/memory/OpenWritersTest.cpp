#include "core/memory/OpenWriters.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace didid {
namespace {

namespace fs = std::filesystem;

// A file open for reading is no writer; one open for writing, appending or both is, until
// it is closed; a replaced file is another file. A writer is named by its process, and
// said to append only when every descriptor it writes through appends.
TEST(OpenWriters, AWriterIsFoundByItsOpenFileAndOnlyWhileItHoldsIt) {
    test::TempDir dir;
    const fs::path file = dir / "MEMORY.md";
    test::writeFile(file, "- a\n");
    std::string ownName = test::readFile("/proc/self/comm");
    while (!ownName.empty() && ownName.back() == '\n') ownName.pop_back();
    struct Case {
        const char* name;
        std::vector<int> flags; // one descriptor each
        bool writer;
        bool appendsOnly;
    } cases[] = {
        {"read only", {O_RDONLY}, false, false},
        {"write, truncated", {O_WRONLY | O_TRUNC}, true, false},
        {"append", {O_WRONLY | O_APPEND}, true, true},
        {"read and write", {O_RDWR}, true, false},
        {"read and append", {O_RDWR | O_APPEND}, true, true},
        {"append, and read", {O_WRONLY | O_APPEND, O_RDONLY}, true, true},
        {"append, and write where it stands", {O_WRONLY | O_APPEND, O_WRONLY}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> fds;
        for (int flags : c.flags) {
            fds.push_back(::open(file.c_str(), flags | O_CLOEXEC));
            ASSERT_GE(fds.back(), 0);
        }
        EXPECT_EQ(heldOpenForWriting(file), c.writer);
        auto writers = openWriters(file);
        ASSERT_EQ(writers.size(), c.writer ? 1u : 0u);
        if (c.writer) {
            EXPECT_EQ(writers[0].pid, ::getpid());
            EXPECT_EQ(writers[0].name, ownName);
            EXPECT_EQ(writers[0].appendsOnly, c.appendsOnly);
        }
        // The name now names another file: the one held is no longer it.
        test::writeFile(dir / "next.md", "- b\n");
        fs::rename(dir / "next.md", file);
        EXPECT_FALSE(heldOpenForWriting(file));
        EXPECT_TRUE(openWriters(file).empty());
        for (int fd : fds) ::close(fd);
        EXPECT_FALSE(heldOpenForWriting(file));
    }
    EXPECT_FALSE(heldOpenForWriting(dir / "missing.md"));
}

// `cmd >> MEMORY.md` in another process: the shell holds the file from the redirection to
// its end.
TEST(OpenWriters, AnotherProcessHoldingTheFileIsAWriter) {
    test::TempDir dir;
    const fs::path file = dir / "MEMORY.md";
    test::writeFile(file, "- a\n");
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::execl("/bin/sh", "sh", "-c", "exec 3>>\"$0\"; echo held; read x", file.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    char said[8] = {};
    ASSERT_EQ(::read(fromChild[0], said, 5), 5); // the file is open now
    EXPECT_STREQ(said, "held\n");
    EXPECT_TRUE(heldOpenForWriting(file));
    auto writers = openWriters(file);
    ASSERT_EQ(writers.size(), 1u);
    EXPECT_EQ(writers[0].pid, pid);
    EXPECT_EQ(writers[0].name, "sh");
    EXPECT_TRUE(writers[0].appendsOnly);
    ::close(toChild[1]); // its read ends, and so does the shell
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(fromChild[0]);
    EXPECT_FALSE(heldOpenForWriting(file));
}

} // namespace
} // namespace didid
