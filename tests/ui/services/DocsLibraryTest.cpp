// The docs library over a real temporary folder: the walk (hidden entries, counts, order,
// the 5,000 cap), following a folder and letting it go, one scan at a time however often
// a rescan is asked for, a folder switched during a scan, and changes picked up by the
// folder watch and by the poll.

#include "ui/UiTestSupport.h"

#include "support/TempDir.h"
#include "support/TestRuntime.h"
#include "ui/services/DocsLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Scans real folders, first through the static walk and then through a DocsLibrary that follows a
// root on the shared runtime. Results arrive later, so the tests wait for a state such as loaded()
// before they look at the items. Time for the poll is driven by hand: a change seen without an
// advance must have come from the folder watch or a repeated scan. A scanner can be swapped in to
// hold a scan or to change the disk at a chosen moment. File dates are set explicitly, so the
// order of the list does not depend on how fast the test writes.
void touchAgo(const fs::path& p, int seconds) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

// Keeps the order of the list, so comparing the result also checks the sorting.
std::vector<std::string> relativePaths(const std::vector<DocItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.relativePath);
    return out;
}

// The pointer leads into the given list, so use it before that list changes. It is null when no
// entry has this path.
const DocItem* findItem(const std::vector<DocItem>& items, const std::string& relative) {
    for (const auto& i : items)
        if (i.relativePath == relative) return &i;
    return nullptr;
}

// Holds each scan until the test lets it go.
struct ScanGate {
    // Guards both counters, which the scanning thread and the test's thread share.
    std::mutex m;
    std::condition_variable cv;
    // A running total of scans let through, not a switch: a release given before its scan arrives
    // is kept for it.
    int allowed = 0;
    int entered = 0;
    // The returned function holds a pointer to this gate, so the gate must outlive the library's
    // scans. The tests declare it before the library, which is therefore destroyed first.
    DocsLibrary::Scanner scanner() {
        return [this](const fs::path& folder) {
            std::unique_lock lock(m);
            ++entered;
            cv.notify_all();
            // The ticket is the scan's arrival number, read under the lock. The third scan to
            // arrive waits until three have been allowed.
            int ticket = entered;
            cv.wait(lock, [&] { return allowed >= ticket; });
            // Unlocked before the walk, so the test can count or release while a scan is running.
            lock.unlock();
            return DocsLibrary::scan(folder);
        };
    }
    void release() {
        std::lock_guard lock(m);
        ++allowed;
        cv.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(m);
        // 1 << 20 is 1,048,576, far more than the number of scans a test starts, so later tickets
        // pass without waiting too.
        allowed = 1 << 20;
        cv.notify_all();
    }
    int enteredCount() {
        std::lock_guard lock(m);
        return entered;
    }
};

struct DocsLibraryTest : ::testing::Test {
    // The Qt application has to exist before a test makes the library, whose signals and waits
    // depend on it.
    void SetUp() override { qtApp(); }
    TempDir dir;
    // Shared with the library under test; the poll's time moves only when a test calls advance.
    std::shared_ptr<ManualUiTimers> timers = std::make_shared<ManualUiTimers>();
};

TEST_F(DocsLibraryTest, TheWalkListsNewestFirstWithoutHiddenEntriesAndCountsChildren) {
    auto root = dir / "docs";
    writeFile(root / "old.md", "o");
    writeFile(root / "new.md", "n");
    writeFile(root / ".hidden", "h");
    writeFile(root / ".git" / "config", "g");
    writeFile(root / "Research" / "a.md", "a");
    writeFile(root / "Research" / "b.md", "b");
    writeFile(root / "Research" / ".cache", "c");
    fs::create_directories(root / "Empty");
    // The dates are set after all the entries exist, because writing a file into Research would
    // renew that folder's own date.
    touchAgo(root / "old.md", 5000);
    touchAgo(root / "new.md", 10);
    touchAgo(root / "Research" / "a.md", 2000);
    touchAgo(root / "Research" / "b.md", 1);
    // A folder sorts by its own date, not by its contents'.
    touchAgo(root / "Research", 3000);
    touchAgo(root / "Empty", 4000);

    auto items = DocsLibrary::scan(root);
    // By age in seconds this is 1, 10, 2000, 3000, 4000 and 5000. Entries of a sub-folder stand in
    // the same flat list, so they can come before their folder.
    EXPECT_EQ(relativePaths(items), (std::vector<std::string>{"Research/b.md", "new.md", "Research/a.md", "Research",
                                                              "Empty", "old.md"}));
    // Research holds three files, but .cache is hidden and does not count.
    EXPECT_EQ(findItem(items, "Research")->childCount, 2);
    EXPECT_TRUE(findItem(items, "Research")->isFolder);
    EXPECT_EQ(findItem(items, "Empty")->childCount, 0);
    EXPECT_EQ(findItem(items, "new.md")->size, 1);
    EXPECT_EQ(findItem(items, "new.md")->path, (root / "new.md").string());
    // A folder that is not there gives an empty list, not an exception.
    EXPECT_TRUE(DocsLibrary::scan(dir / "missing").empty());
}

TEST_F(DocsLibraryTest, TheWalkStopsAtFiveThousandEntries) {
    auto root = dir / "many";
    fs::create_directories(root);
    // Three files more than the cap, so the walk has to stop while entries are still left.
    for (int i = 0; i < 5003; ++i)
        std::ofstream(root / ("f" + std::to_string(i)));
    EXPECT_EQ(DocsLibrary::scan(root).size(), DocsLibrary::kMaxEntries);
}

TEST_F(DocsLibraryTest, FollowingTheSameFolderTwiceScansOnceAndLettingGoEmptiesEverything) {
    auto root = dir / "docs";
    writeFile(root / "a.md", "a");
    DocsLibrary lib(&sharedRuntime(), timers);
    lib.track(root);
    // This spelling leads to the same folder once "sub/.." is resolved, although "sub" does not
    // exist. The library has to compare the cleaned paths, or it would scan again.
    lib.track(root / "sub" / ".." / ".");
    ASSERT_TRUE(waitUntil([&] { return lib.loaded(); }));
    EXPECT_EQ(lib.scansStarted(), 1);
    EXPECT_EQ(lib.items().size(), 1u);
    // One poll is waiting, although track was called twice.
    EXPECT_EQ(timers->pending(), 1u);
    EXPECT_FALSE(lib.watchedFolders().empty());

    lib.track(std::nullopt);
    EXPECT_TRUE(lib.items().empty());
    EXPECT_FALSE(lib.loaded());
    EXPECT_FALSE(lib.root());
    EXPECT_TRUE(lib.watchedFolders().empty());
    // The poll ends at its next turn without scanning.
    timers->advance(DocsLibrary::kPoll);
    EXPECT_EQ(timers->pending(), 0u);
    EXPECT_EQ(lib.scansStarted(), 1);
}

TEST_F(DocsLibraryTest, RescansAskedForDuringAScanMakeExactlyOneMore) {
    auto root = dir / "docs";
    writeFile(root / "a.md", "a");
    ScanGate gate;
    DocsLibrary lib(&sharedRuntime(), timers);
    lib.setScanner(gate.scanner());
    // One request and ten must have the same effect: requests during a scan are remembered as a
    // single repeat, not counted.
    for (int asks : {1, 10}) {
        // Letting go first makes the next track start a new scan; otherwise the second round would
        // count as following the same folder again.
        lib.track(std::nullopt);
        lib.track(root);
        ASSERT_TRUE(waitUntil([&] { return lib.scanning() && gate.enteredCount() > 0; }));
        int before = lib.scansStarted();
        for (int i = 0; i < asks; ++i)
            lib.refresh();
        // The running scan is held by the gate, so no request may have started another beside it.
        EXPECT_EQ(lib.scansStarted(), before) << asks;
        // Each round needs two releases, one for the held scan and one for its repeat: tickets 1
        // and 2 in the first round, 3 and 4 in the second.
        gate.release();
        ASSERT_TRUE(waitUntil([&] { return lib.scansStarted() == before + 1; }));
        gate.release();
        ASSERT_TRUE(waitUntil([&] { return !lib.scanning(); }));
        // Lets queued events run, so an extra scan waiting there would show up in the count below.
        qtApp().processEvents();
        EXPECT_EQ(lib.scansStarted(), before + 1) << asks;
        EXPECT_TRUE(lib.loaded());
    }
    // Opens the gate for good, so a scan still waiting could finish before the library and the
    // gate are destroyed.
    gate.releaseAll();
}

TEST_F(DocsLibraryTest, AFolderSwitchedDuringAScanNeverShowsTheOldFoldersEntries) {
    writeFile(dir / "one" / "old.md", "o");
    writeFile(dir / "two" / "new.md", "n");
    ScanGate gate;
    DocsLibrary lib(&sharedRuntime(), timers);
    lib.setScanner(gate.scanner());
    std::vector<std::vector<std::string>> seen;
    // Records the list at each change, so old entries shown for just a moment are caught as well
    // as a wrong final list.
    QObject::connect(&lib, &DocsLibrary::itemsChanged, [&] { seen.push_back(relativePaths(lib.items())); });
    lib.track(dir / "one");
    ASSERT_TRUE(waitUntil([&] { return gate.enteredCount() == 1; }));
    // The scan of the first folder is still held here, so its result arrives after the switch and
    // has to be dropped.
    lib.track(dir / "two");
    gate.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return lib.loaded(); }));
    EXPECT_EQ(relativePaths(lib.items()), std::vector<std::string>{"new.md"});
    for (const auto& s : seen)
        for (const auto& p : s)
            EXPECT_NE(p, "old.md");
}

TEST_F(DocsLibraryTest, AWatchedFolderReportsANewFileWithoutThePoll) {
    auto root = dir / "docs";
    writeFile(root / "Research" / "a.md", "a");
    DocsLibrary lib(&sharedRuntime(), timers);
    lib.track(root);
    ASSERT_TRUE(waitUntil([&] { return lib.loaded(); }));
    // The new file goes into a sub-folder, and the timers are not advanced in this test, so the
    // poll cannot be what finds it.
    writeFile(root / "Research" / "b.md", "b");
    EXPECT_TRUE(waitUntil([&] { return findItem(lib.items(), "Research/b.md") != nullptr; }));
    EXPECT_EQ(findItem(lib.items(), "Research")->childCount, 2);
}

// A doc written the moment a scan is done, before anything else happens, in a folder that
// scan found: the folder's watch comes after the write, so only a scan after the watch is
// armed finds it without the poll (which never comes here).
TEST_F(DocsLibraryTest, ADocWrittenJustAfterTheScanThatFoundItsFolderIsListedWithoutThePoll) {
    auto root = dir / "docs";
    writeFile(root / "Research" / "a.md", "a");
    // Set on the thread that scans and read by the test, hence atomic.
    std::atomic<bool> written = false;
    DocsLibrary lib(&sharedRuntime(), timers);
    lib.setScanner([&](const fs::path& folder) {
        // The list is taken before the file is written, so the first result cannot contain b.md.
        auto list = DocsLibrary::scan(folder);
        // exchange returns the old value, so only the first scan writes. Writing in each scan
        // would change the folder again after every listing.
        if (!written.exchange(true)) writeFile(root / "Research" / "b.md", "b");
        return list;
    });
    lib.track(root);
    EXPECT_TRUE(waitUntil([&] { return findItem(lib.items(), "Research/b.md") != nullptr; }));
    EXPECT_TRUE(written);
    EXPECT_TRUE(lib.loaded());
    EXPECT_EQ(findItem(lib.items(), "Research")->childCount, 2);
}

TEST_F(DocsLibraryTest, AtMostSixtyFourFoldersAreWatchedAndThePollFindsChangesElsewhere) {
    auto root = dir / "docs";
    for (int i = 0; i < 100; ++i) {
        fs::create_directories(root / ("f" + std::to_string(i)));
        // f0 is the newest at 1,000 seconds and f99 the oldest at 1,099, so which folders get a
        // watch is fixed.
        touchAgo(root / ("f" + std::to_string(i)), 1000 + i);
    }
    DocsLibrary lib(&sharedRuntime(), timers);
    lib.track(root);
    ASSERT_TRUE(waitUntil([&] { return lib.loaded(); }));
    auto watched = lib.watchedFolders();
    EXPECT_EQ(watched.size(), DocsLibrary::kMaxWatched);
    // The root and the 63 newest folders.
    EXPECT_TRUE(std::binary_search(watched.begin(), watched.end(), root.string()));
    EXPECT_TRUE(std::binary_search(watched.begin(), watched.end(), (root / "f62").string()));
    EXPECT_FALSE(std::binary_search(watched.begin(), watched.end(), (root / "f63").string()));

    int before = lib.scansStarted();
    writeFile(root / "f99" / "late.md", "l");
    // The write renewed the date of f99. Setting it back keeps the folder among the oldest, so it
    // does not earn a watch by becoming the newest.
    touchAgo(root / "f99", 1099);
    timers->advance(DocsLibrary::kPoll);
    EXPECT_GT(lib.scansStarted(), before);
    EXPECT_TRUE(waitUntil([&] { return findItem(lib.items(), "f99/late.md") != nullptr; }));
    // The poll goes on.
    EXPECT_EQ(timers->pending(), 1u);
}

TEST_F(DocsLibraryTest, AMissingFolderMadeIsWatchedFromTheScanAfterIt) {
    auto root = dir / "ws" / "docs";
    DocsLibrary lib(&sharedRuntime(), timers);
    lib.track(root);
    ASSERT_TRUE(waitUntil([&] { return lib.loaded(); }));
    EXPECT_TRUE(lib.items().empty());
    // There is nothing on disk to watch yet, though following a missing folder still counts as
    // loaded.
    EXPECT_TRUE(lib.watchedFolders().empty());
    DocsLibrary::makeRoot(root);
    EXPECT_TRUE(fs::is_directory(root));
    // With no watch in place the new folder goes unnoticed until a scan is asked for or the poll
    // comes.
    lib.refresh();
    // Waits for the watch and not just for the scan: only then can the file written next be
    // reported.
    ASSERT_TRUE(waitUntil([&] { return lib.watchedFolders() == std::vector<std::string>{root.string()}; }));
    writeFile(root / "first.md", "f");
    EXPECT_TRUE(waitUntil([&] { return findItem(lib.items(), "first.md") != nullptr; }));
}

} // namespace
} // namespace didid::test
