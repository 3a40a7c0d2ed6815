#include "core/memory/MemoryMirror.h"

#include "core/db/AppDatabase.h"
#include "core/files/Beneath.h"
#include "core/files/DurableSave.h"
#include "core/files/RegularFile.h"
#include "core/ids/IDGen.h"
#include "core/memory/FileWatcher.h"
#include "core/memory/MemoryFileKey.h"
#include "core/memory/OpenWriters.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace didid {

namespace fs = std::filesystem;

namespace {

std::string pathText(const fs::path& path) { return fs::absolute(path).lexically_normal().string(); }

// What a path that is no regular file is, for the CEO; looked at without opening it.
std::string notRegularText(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "is not a regular file";
    if (S_ISLNK(st.st_mode)) return "is a link";
    if (S_ISFIFO(st.st_mode)) return "is a pipe, not a regular file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a regular file";
    if (S_ISSOCK(st.st_mode)) return "is a socket, not a regular file";
    if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
    return "is not a regular file";
}

// "line 12 was cut …" or "lines 12–14 were cut …" for a run of lines noted alike.
std::string linesText(size_t first, size_t last, MemoryMirror::LineNote::Why why) {
    using Why = MemoryMirror::LineNote::Why;
    bool one = first == last;
    std::string out = one ? "line " + std::to_string(first)
                          : "lines " + std::to_string(first) + "\u2013" + std::to_string(last);
    switch (why) {
    case Why::cut:
        out += (one ? " was cut to " : " were cut to ") + std::to_string(memoryTextLimit) + " characters";
        break;
    case Why::notUtf8:
        out += one ? " is not valid UTF-8 and was left out" : " are not valid UTF-8 and were left out";
        break;
    case Why::tooMany:
        out += (one ? " was left out" : " were left out") + std::string(" (the file keeps at most ") +
               std::to_string(MemoryMirror::entriesPerFile) + " entries and has that many)";
        break;
    }
    return out;
}

void ensureFolder(const fs::path& folder) {
    try {
        Paths::ensure(folder);
    } catch (const std::exception&) {
        // A folder that cannot be made fails the write of its file instead.
    }
}

// A folder below the workspace's, made where the workspace's folder really is: none is made
// through a link (an agent's folder made a link to one outside the workspace).
void ensureFolderBelow(const fs::path& workspace, const fs::path& folder) {
    // A folder that cannot be made, or is a link, fails (or skips) the write of its file.
    Beneath::Fd made(Beneath::makeFolders(workspace, folder));
}

bool isMemoryFileName(std::string_view path) {
    for (std::string_view name : {"MEMORY.md", "COMPANY.md", "DEPARTMENT.md", "PROJECT.md"})
        if (path.ends_with(name)) return true;
    return false;
}

// A text with no heading and no bullet: what a save that truncates first shows until it
// writes.
bool isBlankRead(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos) {
            line.remove_prefix(first);
            if (line.starts_with("#") || line.starts_with("- ") || line.starts_with("* ")) return false;
        }
        start = end + 1;
    }
    return true;
}

// A body as the CEO is shown it in one line of a notice.
std::string quotedBody(const std::string& body) {
    constexpr size_t shown = 60;
    std::string text = body;
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (text.size() > shown) {
        size_t end = shown;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end) + "\u2026";
    }
    return "\u201c" + text + "\u201d";
}

// The permissions a file replacing `path` gets: those of the regular file there (its owner
// can always read and write it back), or the usual ones.
mode_t modeToKeep(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0644;
    return (st.st_mode & 0777) | 0600;
}

Q::SkipRow reportSkipped(std::string_view where) {
    return [where](const DecodingError& e) {
        std::cerr << "memory mirror: " << where << ": skipped a row: " << e.what() << '\n';
    };
}

} // namespace

MemoryMirror::MemoryMirror(Runtime& runtime, std::shared_ptr<AppDatabase> db, Paths paths)
    : MemoryMirror(runtime, std::move(db), std::move(paths), Options{}) {}

MemoryMirror::MemoryMirror(Runtime& runtime, std::shared_ptr<AppDatabase> db, Paths paths, Options options)
    : runtime_(runtime), db_(std::move(db)), paths_(std::move(paths)), options_(options),
      clock_(options.clock ? *options.clock : runtime.clock()), strand_(runtime.makeStrand()),
      lane_(asio::make_strand(runtime.blockingPool().get_executor())) {
#ifdef __GLIBC__
    // The allocator raises its thresholds as large blocks are freed, until the arenas of the
    // pool's threads keep tens of megabytes each that no trim hands back. Fixed, a block of
    // a megabyte or more is mapped of its own and the top of an arena is given back as it
    // frees; the mirror's reads of large files are what grow them.
    static std::once_flag fixed;
    std::call_once(fixed, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
#endif
}

MemoryMirror::~MemoryMirror() {
    stop();
    closing_ = true;
    // Scheduled renders and reconciles still run; they may schedule more, which run too.
    flush();
}

void MemoryMirror::post(std::function<void()> job) {
    {
        MutexLock lock(idleMutex_);
        ++outstanding_;
    }
    asio::post(lane_, [this, job = std::move(job)] {
        job();
        jobDone();
    });
}

void MemoryMirror::after(std::chrono::milliseconds delay, std::function<void()> job) {
    {
        MutexLock lock(idleMutex_);
        ++outstanding_;
    }
    uint64_t id = nextScheduled_++;
    auto timer = runtime_.scheduler().after(delay, lane_, [this, id] {
        auto it = scheduled_.find(id);
        if (it == scheduled_.end()) return; // run early by flush()
        auto work = std::move(it->second.job);
        scheduled_.erase(it);
        work();
        jobDone();
    });
    scheduled_[id] = Scheduled{std::move(timer), std::move(job)};
}

void MemoryMirror::returnFreedMemory() {
    if (!memoryToReturn_) return;
    memoryToReturn_ = false;
    if (options_.returnFreedMemory) {
        options_.returnFreedMemory();
        return;
    }
#ifdef __GLIBC__
    // What a read or a render freed (the text, its lines, its bullets) stays in the arena of
    // whichever pool thread ran it unless it goes back now; a file of a few hundred
    // kilobytes rewritten again and again otherwise keeps hundreds of megabytes resident.
    malloc_trim(0);
#endif
}

void MemoryMirror::jobDone() {
    returnFreedMemory();
    {
        MutexLock lock(idleMutex_);
        --outstanding_;
    }
    idleChanged_.notify_all();
}

void MemoryMirror::flush() {
    auto runScheduled = [this] {
        while (!scheduled_.empty()) {
            auto it = scheduled_.begin();
            auto work = std::move(it->second);
            scheduled_.erase(it);
            work.timer->cancel();
            work.job();
            jobDone();
        }
    };
    if (runtime_.stopping()) {
        // The runtime's threads are gone: nothing else touches the mirror now. The jobs
        // block (database, files), so they run on a thread of their own, never the
        // caller's (the GUI thread at quit).
        std::thread(runScheduled).join();
        return;
    }
    // Jobs still queued may schedule more: go again until nothing is left.
    do {
        std::promise<void> done;
        asio::post(lane_, [&] {
            runScheduled();
            done.set_value();
        });
        done.get_future().get();
    } while (!waitIdle(std::chrono::milliseconds(0)));
}

void MemoryMirror::startWatching() {
    if (stream_) return;
    fs::path root = fs::absolute(paths_.workspaceRoot).lexically_normal();
    ensureFolder(root);
    // The watcher reads on an I/O strand; what it reports is handled on the lane.
    auto watcher = std::make_unique<FileWatcher>(runtime_, strand_, root, [this](std::vector<std::string> paths) {
        std::erase_if(paths, [](const std::string& p) { return !p.ends_with(".md"); });
        if (!paths.empty()) post([this, paths = std::move(paths)] { filesChanged(paths); });
    });
    if (!watcher->start()) return;
    stream_ = std::move(watcher);
}

void MemoryMirror::stop() {
    if (!stream_) return;
    stream_->stop();
    stream_.reset();
}

bool MemoryMirror::isWatching() const { return stream_ != nullptr; }

void MemoryMirror::scheduleRender(const std::string& company) {
    post([this, company] {
        if (!renderScheduled_.insert(company).second) return;
        after(options_.renderDelay, [this, company] {
            renderScheduled_.erase(company);
            try {
                renderOnQueue(company);
            } catch (...) {
                // The next memory change renders again.
            }
        });
    });
}

void MemoryMirror::filesChanged(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        if (!isMemoryFileName(path)) continue;
        ++eventsSeen_;
        // Each event starts the settle time again when the file looks different.
        Look look = lookOf(path);
        Timestamp now = runtime_.clock().now();
        auto it = seen_.find(path);
        if (it == seen_.end()) {
            seen_[path] = Seen{look, now, now};
        } else if (it->second.look != look) {
            it->second.look = look;
            it->second.since = now;
        }
        awaitSettle(path, std::nullopt);
    }
}

void MemoryMirror::awaitSettle(const std::string& key, const std::optional<std::string>& company) {
    if (company) renderAfterSettle_[key] = *company;
    // At shutdown nothing is waited for: the first render of the next start meets the file.
    if (closing_ || !pending_.insert(key).second) return;
    after(options_.reconcileDelay, [this, key] { settleJob(key); });
}

void MemoryMirror::settleJob(const std::string& key) {
    pending_.erase(key);
    Taken taken = Taken::nothing;
    try {
        taken = reconcileOnQueue(key, true);
    } catch (...) {
        // The file keeps its edit; the next render meets it and tries again.
    }
    if (taken == Taken::unsettled) return;
    auto deferred = renderAfterSettle_.find(key);
    if (deferred == renderAfterSettle_.end()) return;
    std::string company = deferred->second;
    renderAfterSettle_.erase(deferred);
    if (taken == Taken::takenIn) return; // that rendered already
    try {
        renderOnQueue(company);
    } catch (...) {
        // The next memory change renders again.
    }
}

MemoryMirror::Look MemoryMirror::lookOf(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Look{};
    return Look{true, static_cast<uint64_t>(st.st_size),
                int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, static_cast<uint64_t>(st.st_ino)};
}

bool MemoryMirror::settled(const std::string& key, const fs::path& path, bool blank) {
    Look look = lookOf(path);
    Timestamp now = runtime_.clock().now();
    auto it = seen_.find(key);
    if (it == seen_.end()) {
        seen_[key] = Seen{look, now, now};
        // A file never seen changing (edited while nobody watched) is read as it is, unless
        // it holds nothing yet.
        return !blank;
    }
    Seen& seen = it->second;
    // A writer that saves more often than the settle time would keep the file from ever
    // settling: after the longest wait it is read between two saves (no writer holds it
    // now). A file left blank is no save to take in early.
    if (!blank && now - seen.first >= options_.longestSettle) return true;
    if (seen.look != look) {
        seen.look = look;
        seen.since = now;
        return false;
    }
    auto wait = blank ? options_.emptySettle : options_.reconcileDelay;
    return now - seen.since >= wait;
}

bool MemoryMirror::heldLongEnough(const std::string& key) {
    Timestamp now = runtime_.clock().now();
    auto [it, fresh] = held_.try_emplace(key, now);
    if (fresh) return options_.heldSettle.count() <= 0;
    return now - it->second >= options_.heldSettle;
}

void MemoryMirror::notHeld(const std::string& key) { held_.erase(key); }

void MemoryMirror::tellHeld(const fs::path& path, const std::string& company, const OpenWriter& writer) {
    if (!heldTold_.insert(pathText(path)).second) return;
    std::string who = writer.name.empty() ? "another program" : writer.name;
    std::string message = shownPath(path) + " is held open for writing by " + who + " (process " +
                          std::to_string(writer.pid) +
                          "), so the mirror neither reads nor writes it: memory changes reach the file, and its edits "
                          "reach memory, once that program closes it.";
    runtime_.report("memory.held", message, company);
}

void MemoryMirror::tellSavedOver(const fs::path& path, const std::string& company) {
    if (!savedOverTold_.insert(pathText(path)).second) return;
    std::string message = shownPath(path) +
                          " keeps being saved over with the text it had before memory last changed (an editor's "
                          "autosave, or a program saving a copy it read earlier): what was remembered since is kept, "
                          "and written to the file again each time.";
    runtime_.report("memory.savedOver", message, company);
}

template <class F> void MemoryMirror::runOnQueue(F&& f) {
    if (lane_.running_in_this_thread()) {
        f();
        return;
    }
    std::promise<void> done;
    auto result = done.get_future();
    post([&] {
        try {
            f();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    result.get();
}

void MemoryMirror::render(const std::string& company) {
    runOnQueue([&] { renderOnQueue(company); });
}

void MemoryMirror::reconcile(const fs::path& path) {
    runOnQueue([&] { reconcileOnQueue(path, false); });
}

bool MemoryMirror::waitIdle(std::chrono::milliseconds timeout) {
    UniqueLock lock(idleMutex_);
    return idleChanged_.wait_for(lock.native(), timeout, [&]() NO_THREAD_SAFETY_ANALYSIS { return outstanding_ == 0; });
}

bool MemoryMirror::waitForEvents(size_t seen, std::chrono::milliseconds timeout) {
    // Counted inside a job, whose end notifies under the lock.
    UniqueLock lock(idleMutex_);
    return idleChanged_.wait_for(lock.native(), timeout, [&] { return eventsSeen_.load() > seen; });
}

MemoryMirror::Stats MemoryMirror::stats() const {
    return Stats{filesWritten_.load(), reconcilesStarted_.load(), reconcilesTakenIn_.load(), rendersRun_.load(),
                 readsPutOff_.load(), writesPutOff_.load(), eventsSeen_.load(), writtenInPlace_.load()};
}

std::string MemoryMirror::rowKey(const fs::path& path) const {
    return memoryFileKey(paths_, path);
}

std::optional<std::string> MemoryMirror::readFile(const fs::path& path, const std::string& company, bool& skipped) {
    skipped = false;
    std::string key = pathText(path);
    // A link, symbolic or hard, would show another file's text (one outside every workspace)
    // as this file's entries, and have the file replaced by a copy of it; so would a folder
    // on the way that is a link.
    const fs::path workspace = workspaceOf(path);
    auto read = RegularFile::readBelow(workspace, path, fileByteLimit);
    // A folder that was a link and is one no more is told again when it turns into one.
    auto readable = [&] {
        for (fs::path at = fs::absolute(path).lexically_normal(); Beneath::below(workspace, at);
             at = at.parent_path())
            skipTold_.erase(pathText(at));
    };
    std::string why;
    std::optional<fs::path> linkedFolder;
    switch (read.result) {
    case RegularFile::Read::ok: readable(); return std::move(read.data);
    case RegularFile::Read::missing:
    case RegularFile::Read::unreadable: readable(); return std::nullopt;
    case RegularFile::Read::notRegular: why = notRegularText(path); break;
    case RegularFile::Read::linked:
        why = "is a link";
        if (auto link = Beneath::firstLink(workspace, path); link && pathText(*link) != key) linkedFolder = link;
        break;
    case RegularFile::Read::tooLarge:
        why = "is larger than " + std::to_string(fileByteLimit / (1024 * 1024)) + " MB";
        break;
    }
    // A pipe or a device could block or never end; a huge file is no memory. None is read
    // nor replaced: whoever put it there may still want it.
    skipped = true;
    std::string message = shownPath(path) + " " + why + "; it is skipped and left as it is.";
    // Told once for the folder, however many memory files it holds.
    if (linkedFolder) {
        message = shownPath(*linkedFolder) + " is a link; the memory files in it are skipped and left as they are.";
        key = pathText(*linkedFolder);
    }
    auto& told = skipTold_[key];
    if (told != message) {
        told = message;
        runtime_.report("memory.skipped", message, company);
    }
    return std::nullopt;
}

fs::path MemoryMirror::workspaceOf(const fs::path& path) const {
    fs::path root = fs::absolute(paths_.workspaceRoot).lexically_normal();
    auto relative = Beneath::below(root, path);
    // A path outside the root has no workspace: opened below the root, it is refused.
    if (!relative) return root;
    return root / *relative->begin();
}

std::string MemoryMirror::shownPath(const fs::path& path) const {
    fs::path root = fs::absolute(paths_.workspaceRoot).lexically_normal();
    fs::path relative = fs::absolute(path).lexically_normal().lexically_relative(root);
    if (relative.empty() || relative.begin()->string() == "..") return pathText(path);
    return relative.string();
}

void MemoryMirror::tellLines(const fs::path& path, const std::string& company, std::vector<LineNote> notes,
                             const std::optional<LeftOut>& keptIn) {
    if (notes.empty()) return;
    std::sort(notes.begin(), notes.end(), [](const LineNote& a, const LineNote& b) { return a.line < b.line; });
    // Runs of neighbouring lines noted alike are told as one.
    constexpr size_t shown = 8;
    std::vector<std::string> parts;
    size_t more = 0;
    for (size_t i = 0; i < notes.size();) {
        size_t j = i;
        while (j + 1 < notes.size() && notes[j + 1].why == notes[i].why &&
               notes[j + 1].line == notes[j].line + 1)
            ++j;
        if (parts.size() < shown)
            parts.push_back(linesText(notes[i].line, notes[j].line, notes[i].why));
        else
            more += j - i + 1;
        i = j + 1;
    }
    std::string message = shownPath(path) + ": ";
    for (size_t i = 0; i < parts.size(); ++i) message += (i ? "; " : "") + parts[i];
    if (more > 0) message += "; and " + std::to_string(more) + (more == 1 ? " more line" : " more lines");
    message += ". The file now shows what was taken in";
    if (keptIn) {
        message += "; the lines as they were are kept in " + shownPath(keptIn->file);
        if (keptIn->dropped > 0)
            message += ", except " + std::to_string(keptIn->dropped) +
                       (keptIn->dropped == 1 ? " line" : " lines") + " that would have made it larger than " +
                       std::to_string(fileByteLimit / (1024 * 1024)) + " MB";
    }
    message += ".";
    runtime_.report("memory.lines", message, company);
}

void MemoryMirror::renderOnQueue(const std::string& companyId) {
    ++rendersRun_;
    // Everything committed before this moment is in what the read below sees; the files
    // written from it show the database as of then.
    Timestamp shownAsOf = clock_.now();
    struct Snapshot {
        std::optional<Company> company;
        std::vector<Employee> employees;
        std::vector<Department> departments;
        std::vector<Project> projects;
        std::vector<MemoryEntry> entries;
    };
    Snapshot s = db_->read([&](Connection& c) {
        Snapshot out;
        out.company = Q::company(c, companyId);
        if (!out.company) return out;
        out.employees = Q::employees(c, companyId, false, reportSkipped("employees"));
        out.departments = Q::departments(c, companyId, reportSkipped("departments"));
        out.projects = Q::projects(c, companyId, reportSkipped("projects"));
        out.entries = Q::memories(c, companyId, std::nullopt, std::nullopt, reportSkipped("memories"));
        return out;
    });
    if (!s.company) return;
    const Company& company = *s.company;

    auto entriesOf = [&](MemoryScope scope, const std::optional<std::string>& owner) {
        std::vector<MemoryEntry> chosen;
        for (const auto& e : s.entries)
            if (e.scope == scope && (scope == MemoryScope::company || e.ownerId == owner))
                chosen.push_back(e);
        return chosen;
    };

    // Each file with the entries it lists, and when the newest of them last changed.
    auto writeFile = [&](const fs::path& file, MemoryScope scope, const std::optional<std::string>& owner,
                         const std::string& title, const std::optional<std::string>& intro,
                         const std::vector<MemoryEntry>& entries) {
        std::optional<Timestamp> newest;
        for (const auto& e : entries) newest = newest ? std::max(*newest, e.updatedAt) : e.updatedAt;
        write(file, scope, owner, company.id, renderFile(title, intro, entries), shownAsOf, newest);
    };

    ensureFolder(paths_.companyDir(company.slug));
    std::optional<std::string> mission;
    if (!company.mission.empty()) mission = "Mission: " + company.mission;
    writeFile(paths_.companyMemoryFile(company.slug), MemoryScope::company, std::nullopt,
              company.name + " \u2014 workspace handbook & memory", mission,
              entriesOf(MemoryScope::company, std::nullopt));

    for (const auto& e : s.employees) {
        ensureFolderBelow(paths_.companyDir(company.slug), paths_.personDir(company.slug, e.slug));
        writeFile(paths_.personMemoryFile(company.slug, e.slug), MemoryScope::employee, e.id,
                  e.name + " \u2014 personal memory", std::nullopt, entriesOf(MemoryScope::employee, e.id));
    }

    for (const auto& p : s.projects) {
        fs::path file = paths_.projectMemoryFile(company.slug, p.slug);
        ensureFolderBelow(paths_.companyDir(company.slug), file.parent_path());
        std::vector<std::string> parts;
        if (p.path) parts.push_back("Folder: " + *p.path);
        if (!p.notes.empty()) parts.push_back(p.notes);
        std::optional<std::string> intro;
        if (!parts.empty()) intro = parts.size() == 1 ? parts[0] : parts[0] + "\n\n" + parts[1];
        writeFile(file, MemoryScope::project, p.id, p.name + " \u2014 project memory", intro,
                  entriesOf(MemoryScope::project, p.id));
    }

    for (const auto& d : s.departments) {
        auto entries = entriesOf(MemoryScope::department, d.id);
        if (entries.empty()) continue;
        fs::path file = paths_.departmentMemoryFile(company.slug, d.name);
        ensureFolderBelow(paths_.companyDir(company.slug), file.parent_path());
        writeFile(file, MemoryScope::department, d.id, d.name + " department memory", std::nullopt, entries);
    }
}

void MemoryMirror::write(const fs::path& path, MemoryScope scope, const std::optional<std::string>& owner,
                         const std::string& company, const std::string& content, Timestamp shownAsOf,
                         std::optional<Timestamp> newest) {
    std::string key = pathText(path);
    std::string fileKey = rowKey(path);
    std::string newHash = hash(content);
    auto readRow = [&] {
        return db_->read([&](Connection& c) { return Q::memoryFile(c, fileKey); });
    };
    bool skipped = false;
    memoryToReturn_ = true;
    Look before = lookOf(path);
    auto existing = readFile(path, company, skipped);
    if (skipped) return;
    std::optional<std::string> existingHash;
    bool savedOver = false;
    std::optional<MemoryFile> rowBefore;
    if (existing) {
        existingHash = hash(*existing);
        const std::string& readHash = *existingHash;
        if (readHash == newHash) {
            // Nothing to write, yet an entry may have changed in a way the file does not show
            // (an importance that keeps the order). The file still shows the database as of
            // now: dated so, a later edit of that entry's bullet is not taken for stale.
            if (!newest) return;
            auto row = readRow();
            if (!row || row->lastRenderedHash != newHash || *newest <= row->updatedAt || shownAsOf <= row->updatedAt)
                return;
            MemoryFile dated = *row;
            dated.updatedAt = shownAsOf;
            db_->write([&](Connection& c) { c.update(dated, {"path"}); });
            return;
        }
        auto row = readRow();
        rowBefore = row;
        // A save of the text this file had before the mirror's last write lacks what that
        // write added, nothing else: it is written over, never taken in.
        auto replaced = replacedHash_.find(key);
        savedOver = row && readHash != row->lastRenderedHash && replaced != replacedHash_.end() &&
                    replaced->second == readHash;
        if (row && readHash != row->lastRenderedHash && !savedOver) {
            // Edited since the mirror last wrote or took it in: take the edit in first;
            // that renders the workspace again and writes this file then. A file still
            // being written is left alone until it settles, and rendered then.
            if (reconcileOnQueue(path, true) == Taken::unsettled) awaitSettle(key, company);
            return;
        }
    }
    // A writer that got in since the read, or still holds the file, would lose what it
    // writes into the file replaced: the file is read again once it settles. Asked the
    // moment before the rename, once the new text is on disk. Readers (and agents) see
    // the old text or the new one, never a part.
    // The replaced file, swapped out, is asked once more: a writer that opened it in the
    // last moment before the swap has it back. The same checks as before the swap, what it
    // saved first: until the swap back the name shows the new text, which lacks that save,
    // and a writer that reads, adds and writes back in that time would save it without (the
    // search for writers takes milliseconds).
    auto writers = openWriters(path);
    if (!writers.empty()) {
        // A process that keeps the file open would write on into a replaced file, out of
        // everyone's sight. One that only appends, once it has left the file as it is for
        // the held settle time, gets the new text in the file it holds: what it appends
        // then lands after it. One that writes where it stands is waited for, and the CEO
        // is told.
        bool appendsOnly =
            std::all_of(writers.begin(), writers.end(), [](const OpenWriter& w) { return w.appendsOnly; });
        bool atRest = existingHash && heldLongEnough(key);
        if (!atRest || !appendsOnly || !rewriteInPlace(path, content, before, *existingHash)) {
            if (atRest && !appendsOnly) tellHeld(path, company, writers.front());
            ++writesPutOff_;
            awaitSettle(key, company);
            return;
        }
        ++writtenInPlace_;
    } else {
        notHeld(key);
        auto untouched = [&](const fs::path& replaced) { return unchangedSince(replaced, before, existingHash); };
        if (!DurableSave::replaceIfBelow(workspaceOf(path), path, content, modeToKeep(path),
                                    [&] { return unchangedSince(path, before, existingHash); }, untouched)) {
            ++writesPutOff_;
            awaitSettle(key, company);
            return;
        }
    }
    ++filesWritten_;
    heldTold_.erase(key);
    if (savedOver) tellSavedOver(path, company);
    // Only a write that shows entries changed since the file was last in step (remembered,
    // edited) leaves a replaced text whose writer missed something; one that puts a text
    // just taken in into normal form does not.
    bool showsNewer = newest && (!rowBefore || *newest > rowBefore->updatedAt);
    if (existingHash && showsNewer)
        replacedHash_[key] = *existingHash;
    else if (!savedOver)
        replacedHash_.erase(key);
    MemoryFile row = MemoryFile::make(fileKey, company, scope, owner, newHash, clock_);
    row.updatedAt = shownAsOf;
    db_->write([&](Connection& c) { c.upsert(row, {"path"}); });
}

bool MemoryMirror::rewriteInPlace(const fs::path& path, std::string_view content, const Look& before,
                                  const std::string& readHash) const {
    int fd = Beneath::open(workspaceOf(path), path, O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    auto lookNow = [&] {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return Look{};
        return Look{true, static_cast<uint64_t>(st.st_size),
                    int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, static_cast<uint64_t>(st.st_ino)};
    };
    if (lookNow() != before || before.size > static_cast<uint64_t>(fileByteLimit)) return false;
    std::string bytes(before.size, '\0');
    for (size_t have = 0; have < bytes.size();) {
        auto n = ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        have += static_cast<size_t>(n);
    }
    // Last, as close to the truncation as it gets.
    if (hash(bytes) != readHash || lookNow() != before) return false;
    if (::ftruncate(fd, 0) != 0)
        throw fs::filesystem_error("Could not write the file", path, std::error_code(errno, std::generic_category()));
    // Appended, as the writer's own bytes are: one that lands between the truncation and
    // this write stays in front of the new text.
    for (size_t done = 0; done < content.size();) {
        auto n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw fs::filesystem_error("Could not write the file", path, std::error_code(errno, std::generic_category()));
        done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    return true;
}

bool MemoryMirror::unchangedSince(const fs::path& path, const Look& before,
                                  const std::optional<std::string>& readHash) const {
    if (lookOf(path) != before) return false;
    if (readHash) {
        // Size and time alone miss a rewrite of as many bytes within one tick of the clock.
        auto now = RegularFile::readBelow(workspaceOf(path), path, fileByteLimit);
        if (now.result != RegularFile::Read::ok || hash(now.data) != *readHash) return false;
    }
    // Last, as close to the rename as it gets: one more look catches a write made while
    // the writers were sought.
    return !heldOpenForWriting(path) && lookOf(path) == before;
}

MemoryMirror::Taken MemoryMirror::reconcileOnQueue(const fs::path& path, bool waitForWriter) {
    ++reconcilesStarted_;
    std::string key = pathText(path);
    // Only the mirror's own files are read: the row says which.
    auto row = db_->read([&](Connection& c) { return Q::memoryFile(c, rowKey(path)); });
    if (!row) {
        seen_.erase(key);
        return Taken::nothing;
    }
    bool skipped = false;
    memoryToReturn_ = true;
    Look readLook = lookOf(path);
    auto text = readFile(path, row->companyId, skipped);
    if (!text) {
        seen_.erase(key);
        return Taken::nothing;
    }
    std::string textHash = hash(*text);
    if (textHash == row->lastRenderedHash) {
        seen_.erase(key);
        return Taken::nothing;
    }
    // Taking in a text a writer is still producing would retire entries it is about to
    // list, and the render after it would replace the file the writer holds. A writer that
    // only appends, once it has held the file for the held settle time, is read whenever
    // its last line is ended: nothing it writes later can take a line away. One that writes
    // where it stands is waited for, and the CEO told, however often it writes.
    bool blank = isBlankRead(*text);
    auto writers = openWriters(path);
    bool putOff = false;
    if (!writers.empty()) {
        bool appendsOnly = std::all_of(writers.begin(), writers.end(), [](const OpenWriter& w) { return w.appendsOnly; });
        bool atRest = waitForWriter && heldLongEnough(key);
        putOff = !atRest || !appendsOnly || blank || text->back() != '\n';
        if (putOff && atRest && (!appendsOnly || blank)) tellHeld(path, row->companyId, writers.front());
    } else {
        notHeld(key);
        // The text read must be the file as it stood: a save during the read changes it.
        putOff = waitForWriter && (!settled(key, path, blank) || lookOf(path) != readLook);
    }
    if (putOff) {
        ++readsPutOff_;
        awaitSettle(key, std::nullopt);
        return Taken::unsettled;
    }
    seen_.erase(key);
    heldTold_.erase(key);
    auto replaced = replacedHash_.find(key);
    if (replaced != replacedHash_.end() && replaced->second == textHash) {
        // The text the file had before the mirror last wrote it, saved again: its writer
        // never saw that write, and what it lacks was not removed. The render writes it back
        // (and the CEO is told once it did).
        try {
            renderOnQueue(row->companyId);
        } catch (...) {
            // The next render writes it.
        }
        return Taken::takenIn;
    }
    ++reconcilesTakenIn_;
    auto read = parseBounded(*text);
    const auto& bullets = read.bullets;
    const Clock& clock = clock_;
    std::vector<LineNote> notes;
    std::vector<MemoryEntry> kept;
    std::optional<LeftOut> keptIn;

    db_->write([&](Connection& c) {
        Timestamp now = clock.now();
        notes = read.notes;
        size_t skipped = 0;
        auto entries = Q::memories(c, row->companyId, row->scope, row->ownerId, [&](const DecodingError& e) {
            ++skipped;
            reportSkipped("reconcile")(e);
        });
        // Short ids of live rows that could not be read: their bullets are left alone
        // rather than taken for new entries.
        std::set<std::string> unreadable;
        if (skipped > 0) {
            for (const auto& id : Q::liveMemoryIds(c, row->companyId, row->scope, row->ownerId)) {
                MemoryEntry probe;
                probe.id = id;
                bool known = std::any_of(entries.begin(), entries.end(),
                                         [&](const MemoryEntry& e) { return e.id == probe.id; });
                if (!known) unreadable.insert(probe.shortId());
            }
        }

        // The file shows the database as of row->updatedAt: an entry changed after that
        // is not (or not as it is now) in the file, so the file says nothing about it.
        auto newerThanFile = [&](const MemoryEntry& e) { return e.updatedAt > row->updatedAt; };
        std::set<std::string> seen; // entry ids
        // A bullet that stands for `e`: the entry takes its text, tags and kind.
        auto takeAs = [&](const MemoryEntry& e, const ParsedBullet& bullet) {
            seen.insert(e.id);
            if (newerThanFile(e)) return;
            ParsedBullet shown = asRendered(e);
            if (bullet.body == shown.body && bullet.tags == shown.tags && bullet.kind == shown.kind) return;
            MemoryEntry changed = e;
            changed.body = bullet.body;
            changed.tags = bullet.tags;
            changed.kind = bullet.kind;
            changed.updatedAt = now;
            c.update(changed);
        };
        using Outcome = MemoryHandleResolution::Outcome;
        // A line left out keeps its entry as it is.
        for (const auto& note : read.notes) {
            if (note.why != LineNote::Why::notUtf8 || !note.shortId) continue;
            auto found = resolveMemoryHandle(entries, row->companyId, *note.shortId);
            for (const auto* e : found.matches) seen.insert(e->id);
        }
        // Bullets that name no live entry, in file order, and those whose marker an earlier
        // line of this read carries already: a bullet copied with its marker and then edited
        // is a new entry, and the first line keeps the entry it names.
        std::vector<size_t> unnamed;
        std::unordered_map<std::string, size_t> firstWithMarker;
        for (size_t i = 0; i < bullets.size(); ++i) {
            const auto& bullet = bullets[i];
            if (bullet.shortId && firstWithMarker.emplace(*bullet.shortId, i).second) {
                auto found = resolveMemoryHandle(entries, row->companyId, *bullet.shortId);
                if (found.outcome == Outcome::ambiguous) {
                    // Two entries share this marker: guessing could change or retire the
                    // wrong one, so both stay as they are.
                    for (const auto* e : found.matches) seen.insert(e->id);
                    continue;
                }
                if (found.outcome == Outcome::found) {
                    takeAs(*found.matches.front(), bullet);
                    continue;
                }
                if (unreadable.contains(*bullet.shortId)) continue;
            } else if (bullet.shortId) {
                // The same marker again: a new entry of the line's text, unless the line
                // only repeats the first.
                const auto& first = bullets[firstWithMarker.at(*bullet.shortId)];
                if (first.body == bullet.body && first.tags == bullet.tags && first.kind == bullet.kind) continue;
            }
            unnamed.push_back(i);
        }

        std::optional<Timestamp> earliestSpared;
        std::vector<const MemoryEntry*> vanished;
        size_t staying = unreadable.size();
        for (const auto& e : entries) {
            if (seen.contains(e.id)) {
                ++staying;
                continue;
            }
            if (newerThanFile(e)) {
                earliestSpared = earliestSpared ? std::min(*earliestSpared, e.updatedAt) : e.updatedAt;
                ++staying;
                continue;
            }
            // A line that reads back as no bullet (an entry of tags only) still carries
            // its marker while nobody removed it.
            if (asRendered(e).body.empty() && text->find("[m:" + e.shortId() + "]") != std::string::npos) {
                ++staying;
                continue;
            }
            vanished.push_back(&e);
        }
        // A writer that read the file before the mirror gave its new lines their markers
        // writes them back without: a line without a marker whose text is that of an entry
        // whose marker vanished in this read is that entry, not a new one.
        std::multimap<std::string, const MemoryEntry*> vanishedByText;
        for (const auto* e : vanished) vanishedByText.emplace(asRendered(*e).body, e);
        std::vector<size_t> added;
        for (size_t i : unnamed) {
            const auto& bullet = bullets[i];
            auto match = bullet.shortId ? vanishedByText.end() : vanishedByText.find(bullet.body);
            if (match == vanishedByText.end()) {
                added.push_back(i);
                continue;
            }
            takeAs(*match->second, bullet);
            vanishedByText.erase(match);
            ++staying;
        }
        std::vector<MemoryEntry> retiring;
        for (const auto* e : vanished)
            if (!seen.contains(e->id)) retiring.push_back(*e);
        if (retiring.size() > retiredAtOnceLimit) {
            // Kept, and shown in the file again: the CEO decides on the memory page.
            staying += retiring.size();
            kept = std::move(retiring);
        } else {
            for (auto& retired : retiring) {
                retired.deletedAt = now;
                c.update(retired);
            }
        }

        // The bound counts the entries the file keeps, whatever their lines say: a file
        // at its bound takes nothing more in.
        size_t room = staying < entriesPerFile ? entriesPerFile - staying : 0;
        for (size_t n = 0; n < added.size(); ++n) {
            size_t i = added[n];
            if (n >= room) {
                notes.push_back(LineNote{read.lines[i], LineNote::Why::tooMany, std::nullopt});
                continue;
            }
            const auto& bullet = bullets[i];
            bool personal = row->scope == MemoryScope::employee;
            MemoryEntry created = MemoryEntry::make(
                MemoryEntry::Init{
                    .id = IDGen::make(now),
                    .companyId = row->companyId,
                    .scope = row->scope,
                    .ownerId = row->ownerId,
                    .authorKind = personal ? ActorKind::employee : ActorKind::human,
                    .authorId = personal ? row->ownerId : std::nullopt,
                    .kind = bullet.kind,
                    .body = bullet.body,
                    .tags = bullet.tags,
                    .importance = 2,
                },
                clock);
            created.createdAt = created.updatedAt = now;
            c.insert(created);
        }
        // What the store does not take goes to disk before the file may be rewritten; a
        // failure here takes nothing in and leaves the file as it is.
        if (!notes.empty()) keptIn = keepLeftOut(path, *text, notes);

        MemoryFile updated = *row;
        updated.lastRenderedHash = textHash;
        // The file (as taken in) now stands for the database as of now, except for
        // entries spared above, which the next reconcile must still spare.
        Timestamp reflected = now;
        if (earliestSpared) reflected = std::min(now, *earliestSpared - std::chrono::milliseconds{1});
        updated.updatedAt = std::max(row->updatedAt, reflected);
        c.update(updated, {"path"});
    });
    // Said once: a writer that keeps saving the same overflow is not answered every time,
    // nor a file kept beside it that is full.
    if (!keptIn || keptIn->dropped == 0) fullTold_.erase(key);
    bool full = keptIn && keptIn->dropped > 0 && fullTold_.insert(key).second;
    if (keptIn && (keptIn->added > 0 || full)) tellLines(path, row->companyId, std::move(notes), keptIn);
    if (!kept.empty()) tellKept(path, row->companyId, kept);

    try {
        renderOnQueue(row->companyId);
    } catch (...) {
        // The file keeps its edit in normal form later; the next render writes it.
    }
    return Taken::takenIn;
}

MemoryMirror::LeftOut MemoryMirror::keepLeftOut(const fs::path& path, std::string_view text,
                                                const std::vector<LineNote>& notes) {
    std::vector<size_t> numbers;
    numbers.reserve(notes.size());
    for (const auto& note : notes) numbers.push_back(note.line);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    LeftOut out;
    out.file = path.parent_path() / (path.stem().string() + ".left-out.md");
    // One file per memory file: what it holds stays (lines nobody has moved back yet), and
    // a writer saving the same overflow again adds nothing.
    // A link there is not read through (its target could be any file, a key) nor kept:
    // the lines go into a file of their own in its place.
    std::string lines;
    auto before = RegularFile::readBelow(workspaceOf(out.file), out.file, fileByteLimit);
    if (before.result == RegularFile::Read::ok) lines = std::move(before.data);
    const size_t held = lines.size();
    if (!lines.empty() && lines.back() != '\n') lines += '\n';
    std::unordered_set<std::string> there;
    for (size_t start = 0; start < lines.size();) {
        size_t end = lines.find('\n', start);
        there.emplace(lines.substr(start, end - start));
        start = end + 1;
    }
    // The lines byte for byte as they were, in file order.
    size_t start = 0;
    size_t number = 0;
    auto wanted = numbers.begin();
    while (start <= text.size() && wanted != numbers.end()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (++number == *wanted) {
            std::string_view line = text.substr(start, end - start);
            if (!there.contains(std::string(line))) {
                if (lines.size() + line.size() + 1 > static_cast<size_t>(fileByteLimit)) {
                    ++out.dropped;
                } else {
                    lines.append(line);
                    lines += '\n';
                    there.emplace(line);
                    ++out.added;
                }
            }
            ++wanted;
        }
        start = end + 1;
    }
    if (before.result != RegularFile::Read::ok || lines.size() != held)
        DurableSave::replaceBelow(workspaceOf(out.file), out.file, lines,
                                  before.result == RegularFile::Read::ok ? modeToKeep(out.file) : 0644);
    return out;
}

void MemoryMirror::tellKept(const fs::path& path, const std::string& company, const std::vector<MemoryEntry>& kept) {
    constexpr size_t named = 3;
    std::string which;
    for (size_t i = 0; i < kept.size() && i < named; ++i) which += (i ? ", " : "") + quotedBody(kept[i].body);
    if (kept.size() > named) which += " and " + std::to_string(kept.size() - named) + " more";
    std::string message = shownPath(path) + ": a save removed the lines of " + std::to_string(kept.size()) +
                          " entries at once, so they were kept and the file shows them again (" + which +
                          "). To forget them, delete them on the Memory page.";
    runtime_.errors().report(BackgroundError{"memory.kept", std::move(message), runtime_.clock().now(), company,
                                             std::nullopt, "didid://memory"});
}

} // namespace didid
