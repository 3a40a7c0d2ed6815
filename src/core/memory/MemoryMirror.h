#pragma once

// Keeps the memory Markdown files of every workspace and the memory_entry rows in step,
// both ways: renders files from the rows (writing only files whose text changes) and
// takes edited files back into the rows.

#include "core/model/Memory.h"
#include "core/model/MemoryLimits.h"
#include "core/paths/Paths.h"
#include "core/runtime/Runtime.h"
#include "core/util/ThreadSafety.h"
#include "core/util/Time.h"

#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

class AppDatabase;
class Connection;
class FileWatcher;
struct OpenWriter;

class MemoryMirror {
public:
    // ---- The file format (pure: no files, no database, no state)

    // One bullet read back from a file.
    struct ParsedBullet {
        std::optional<std::string> shortId;
        MemoryKind kind = MemoryKind::fact;
        std::string body;
        std::vector<std::string> tags;

        bool operator==(const ParsedBullet&) const = default;
    };

    // The comment written under every title.
    static const std::string_view managedComment;

    // The complete text of one memory file; `entries` keep their order within their
    // sections and are not filtered. Intro lines that would read back as bullets are
    // escaped, so a mission or note is never taken in as entries.
    static std::string renderFile(std::string_view title, const std::optional<std::string>& intro,
                                  const std::vector<MemoryEntry>& entries);
    // The bullets of a file's text, in file order.
    static std::vector<ParsedBullet> parse(std::string_view text);

    // A memory file may be edited by anyone (an agent's shell, the CEO): what is taken in
    // keeps to the limits of an entry an agent remembers.
    // A bullet's text is cut to `memoryTextLimit` characters, and its line to this many
    // bytes before it is read.
    static constexpr size_t lineByteLimit = 64 * 1024;
    // A file keeps at most this many live entries: a bullet that would be one more is not
    // taken in.
    static constexpr size_t entriesPerFile = 1000;
    // A larger file is neither read nor written; the lines a file keeps beside it are cut
    // to it too.
    static constexpr int64_t fileByteLimit = 16 * 1024 * 1024;

    // A bullet line not taken in as it stands.
    struct LineNote {
        enum class Why { cut, notUtf8, tooMany };
        size_t line = 0; // from 1
        Why why = Why::cut;
        // The marker of a line left out: its entry stays as it is.
        std::optional<std::string> shortId;
        bool operator==(const LineNote&) const = default;
    };
    struct Bounded {
        std::vector<ParsedBullet> bullets;
        // The line of each bullet.
        std::vector<size_t> lines;
        // Bullet lines of invalid UTF-8 (left out) and bullets that were cut, in file order.
        std::vector<LineNote> notes;
    };
    // parse() of a file's bytes, keeping to the limits: a bullet line that is not valid
    // UTF-8 is left out, a longer one is cut. The number of bullets is not bounded here.
    static Bounded parseBounded(std::string_view bytes);
    // First 10 bytes of the SHA-256 of the text's bytes, as 20 lowercase hex digits.
    static std::string hash(std::string_view text);

    // The one line an entry renders to, without its line feed.
    static std::string renderLine(const MemoryEntry& entry);
    // What reading back an entry's rendered line gives: the entry as its file shows it.
    static ParsedBullet asRendered(const MemoryEntry& entry);

    // ---- The mirror

    // A read that would retire more entries of one file than this keeps them all and tells
    // the CEO: a file rewritten by a tool that dropped its lines is no decision to forget.
    static constexpr size_t retiredAtOnceLimit = 3;

    struct Options {
        std::chrono::milliseconds renderDelay{400};
        // Also how long a changed file must stay as it is before it is read as settled.
        std::chrono::milliseconds reconcileDelay{600};
        // How long a file without title and bullets must stay so: a save that truncates
        // first and writes later looks like that in between.
        std::chrono::milliseconds emptySettle{5000};
        // A file that keeps changing (an editor saving every half second) is read anyway
        // once it has been changing this long, between two saves, and written after it.
        std::chrono::milliseconds longestSettle{2000};
        // A file a process keeps open for writing (`tee -a`, a logger, a shell's `exec 3>>`)
        // that has been held this long, however often it changed meanwhile: when it only
        // appends, the file is read and written in place; otherwise the CEO is told the file
        // waits for it.
        std::chrono::milliseconds heldSettle{5000};
        // Hands the memory freed after a job that read or wrote a file back to the system;
        // `malloc_trim` when absent.
        std::function<void()> returnFreedMemory;
        // The clock rows are dated by; the runtime's when absent.
        const Clock* clock = nullptr;
    };

    // What the mirror has done so far; for tests and diagnostics.
    struct Stats {
        size_t filesWritten = 0;
        size_t reconcilesStarted = 0;
        // Reconciles that found an edit and ran their transaction.
        size_t reconcilesTakenIn = 0;
        size_t rendersRun = 0;
        // Reads of a changed file put off because it was still being written.
        size_t readsPutOff = 0;
        // Writes of a file left alone because it changed since it was read or a writer
        // held it.
        size_t writesPutOff = 0;
        // File events of memory files handled.
        size_t eventsSeen = 0;
        // Files written over their own bytes, as a writer that appends held them.
        size_t writtenInPlace = 0;
    };

    // Every render, reconcile and file event runs on one serial lane of `runtime`'s blocking
    // pool (they read and write the database and files); the watcher reads on a strand of
    // its own. The delays are the runtime scheduler's timers.
    MemoryMirror(Runtime& runtime, std::shared_ptr<AppDatabase> db, Paths paths);
    MemoryMirror(Runtime& runtime, std::shared_ptr<AppDatabase> db, Paths paths, Options options);
    // Stops watching; jobs already scheduled still run (at once) before it returns.
    ~MemoryMirror();
    MemoryMirror(const MemoryMirror&) = delete;
    MemoryMirror& operator=(const MemoryMirror&) = delete;

    // Watches the workspace root (every folder below it) for changed memory files. A
    // watcher that cannot start leaves the mirror without watching, silently.
    void startWatching();
    void stop();
    bool isWatching() const;

    // Asks for the workspace's files to be rendered soon; callable from any thread.
    void scheduleRender(const std::string& company);

    // Renders every file of one workspace now, on the mirror's lane; waits for it and
    // throws its error. A workspace that does not exist is no error. Not for the runtime's
    // own threads.
    void render(const std::string& company);
    // Takes one edited file in now, on the mirror's lane, without waiting for it to stay
    // unchanged; waits and throws its error. A file a writer holds open is not read then.
    void reconcile(const std::filesystem::path& path);

    // The bookkeeping row's key of a memory file: its path below the workspace root.
    std::string rowKey(const std::filesystem::path& path) const;

    // Waits until no job is queued or scheduled and none runs; false on time-out.
    bool waitIdle(std::chrono::milliseconds timeout);
    // Waits until more than `seen` file events were handled (Stats::eventsSeen), each in
    // a job on the lane; false on time-out.
    bool waitForEvents(size_t seen, std::chrono::milliseconds timeout);
    Stats stats() const;
    // Where the watcher reads.
    const Strand& strand() const { return strand_; }

private:
    enum class Taken { nothing, unsettled, takenIn };
    // What a file looks like from outside: a writer still at work changes it.
    struct Look {
        bool exists = false;
        uint64_t size = 0;
        int64_t mtimeNs = 0;
        uint64_t inode = 0;
        bool operator==(const Look&) const = default;
    };
    struct Seen {
        Look look;
        // When it was first seen so, by the scheduler's clock.
        Timestamp since{};
        // When it was first seen changing, however often it changed since.
        Timestamp first{};
    };
    // The file itself, a link not followed.
    static Look lookOf(const std::filesystem::path& path);

    void renderOnQueue(const std::string& company);
    // `waitForWriter`: a file still changing, or left without title and bullets for less
    // than `emptySettle`, is not read yet; it is looked at again later.
    Taken reconcileOnQueue(const std::filesystem::path& path, bool waitForWriter);
    // Whether the file has stayed as it looks now long enough to be read.
    bool settled(const std::string& key, const std::filesystem::path& path, bool blank);
    // Whether writers have held the file for `heldSettle`: counted from the first time it
    // was found held, whatever they wrote since (a writer at work changes it every time).
    bool heldLongEnough(const std::string& key);
    // Tells the CEO once that the file waits for the process holding it.
    void tellHeld(const std::filesystem::path& path, const std::string& company, const OpenWriter& writer);
    // No writer holds the file any more: a later hold is waited for from its start.
    void notHeld(const std::string& key);
    // Tells the CEO once that the file keeps being saved over with the text it had before
    // the mirror's last write.
    void tellSavedOver(const std::filesystem::path& path, const std::string& company);
    // Looks at the file again after the settle time; `company` is rendered then when a
    // render had to leave the file alone.
    void awaitSettle(const std::string& key, const std::optional<std::string>& company);
    void settleJob(const std::string& key);
    // `newest`: when the newest of the file's entries last changed.
    void write(const std::filesystem::path& path, MemoryScope scope, const std::optional<std::string>& owner,
               const std::string& company, const std::string& content, Timestamp shownAsOf,
               std::optional<Timestamp> newest);
    void filesChanged(const std::vector<std::string>& paths);
    // Reads a memory file for a render or a reconcile: its bytes, or nothing when it is
    // missing, unreadable, or no regular file or too large (told to the CEO, once).
    std::optional<std::string> readFile(const std::filesystem::path& path, const std::string& company,
                                        bool& skipped);
    struct LeftOut {
        std::filesystem::path file;
        // Lines added to it, and lines that did not fit in it.
        size_t added = 0;
        size_t dropped = 0;
    };
    // Tells the CEO which lines of a file taken in were cut or left out, and where they
    // were kept.
    void tellLines(const std::filesystem::path& path, const std::string& company, std::vector<LineNote> notes,
                   const std::optional<LeftOut>& keptIn);
    // Writes `content` over the bytes of the file itself, opened to append, when it is still
    // as it looked (`before`) and held the bytes hashed to `readHash`: a writer appending
    // from the truncation on has its bytes kept (before the new text or after it); only one
    // that appends in the moment between the last look and the truncation loses them.
    // False, with the file as it was, when it changed.
    bool rewriteInPlace(const std::filesystem::path& path, std::string_view content, const Look& before,
                        const std::string& readHash) const;
    // Whether the file may be replaced now: no writer holds it, and it looks as `before`
    // and holds the bytes hashed to `readHash` (none: it was missing or unreadable).
    bool unchangedSince(const std::filesystem::path& path, const Look& before,
                        const std::optional<std::string>& readHash) const;
    // Adds the whole original lines that `notes` name to the one file beside `path` that
    // keeps them (<stem>.left-out.md), so what the store does not take stays on disk. Lines
    // it holds already are not added again, and it never grows past `fileByteLimit`.
    LeftOut keepLeftOut(const std::filesystem::path& path, std::string_view text, const std::vector<LineNote>& notes);
    // Tells the CEO that a read would have retired `kept` at once and they were kept.
    void tellKept(const std::filesystem::path& path, const std::string& company,
                  const std::vector<MemoryEntry>& kept);
    // The path as the CEO reads it: below the workspace root.
    std::string shownPath(const std::filesystem::path& path) const;
    // The folder of the workspace a memory file is in (workspace root / its first component):
    // every file is opened below it, none through a link (core/files/Beneath).
    std::filesystem::path workspaceOf(const std::filesystem::path& path) const;
    template <class F> void runOnQueue(F&& f);
    // Work on the lane, counted for waitIdle().
    void post(std::function<void()> job);
    // A job on the lane after `delay`; until it fires, flush() may run it early.
    void after(std::chrono::milliseconds delay, std::function<void()> job);
    void jobDone();
    // After a job that read or wrote a file, whatever its size.
    void returnFreedMemory();
    // Runs every scheduled job now (and what those schedule), then waits for the lane.
    void flush();

    Runtime& runtime_;
    std::shared_ptr<AppDatabase> db_;
    Paths paths_;
    Options options_;
    const Clock& clock_;
    Strand strand_;
    asio::strand<asio::thread_pool::executor_type> lane_;
    std::unique_ptr<FileWatcher> stream_;
    // Touched only on the lane.
    std::set<std::string> pending_;
    std::set<std::string> renderScheduled_;
    // Files seen changing and not yet settled, by path.
    std::map<std::string, Seen> seen_;
    // Workspaces whose render left a file alone while it changed, by that file's path.
    std::map<std::string, std::string> renderAfterSettle_;
    // What the CEO was last told of a file skipped, by path: said again only when it changes.
    std::map<std::string, std::string> skipTold_;
    // Files whose file of lines left out is full and the CEO was told so; told again after
    // a read that dropped none.
    std::set<std::string> fullTold_;
    // Files found held open for writing, by path: since when.
    std::map<std::string, Timestamp> held_;
    // Files the CEO was told wait for a writer, by path; told again once the file was
    // taken in or written.
    std::set<std::string> heldTold_;
    // The hash of the text each file's last write replaced, by path: a save of that text
    // again comes from a writer that never saw the write.
    std::map<std::string, std::string> replacedHash_;
    // Files the CEO was told keep being saved over, by path.
    std::set<std::string> savedOverTold_;
    // A job read or wrote a file: its end hands the freed memory back.
    bool memoryToReturn_ = false;
    struct Scheduled {
        std::shared_ptr<TimerHandle> timer;
        std::function<void()> job;
    };
    std::map<uint64_t, Scheduled> scheduled_;
    uint64_t nextScheduled_ = 0;

    // Jobs posted or scheduled and not yet finished.
    Mutex idleMutex_;
    std::condition_variable idleChanged_;
    size_t outstanding_ GUARDED_BY(idleMutex_) = 0;

    // Set for the last jobs at shutdown: a file still changing then is not waited for.
    std::atomic<bool> closing_{false};
    std::atomic<size_t> filesWritten_{0};
    std::atomic<size_t> reconcilesStarted_{0};
    std::atomic<size_t> reconcilesTakenIn_{0};
    std::atomic<size_t> rendersRun_{0};
    std::atomic<size_t> readsPutOff_{0};
    std::atomic<size_t> writesPutOff_{0};
    std::atomic<size_t> eventsSeen_{0};
    std::atomic<size_t> writtenInPlace_{0};
};

} // namespace didid
