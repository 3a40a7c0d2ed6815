#include "core/memory/MemoryMirror.h"

#include "core/db/AppDatabase.h"
#include "core/files/DurableSave.h"
#include "core/ids/IDGen.h"
#include "core/memory/FileWatcher.h"
#include "core/memory/SerialQueue.h"
#include "core/query/Q.h"
#include "core/util/Unicode.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <sstream>
#include <system_error>

namespace didid {

namespace fs = std::filesystem;

namespace {

std::string pathText(const fs::path& path) { return fs::absolute(path).lexically_normal().string(); }

// The file's text when it exists and is valid UTF-8.
std::optional<std::string> readUtf8(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string text = std::move(bytes).str();
    if (sanitizeUtf8(text) != text) return std::nullopt;
    return text;
}

void ensureFolder(const fs::path& folder) {
    try {
        Paths::ensure(folder);
    } catch (const std::exception&) {
        // A folder that cannot be made fails the write of its file instead.
    }
}

bool isMemoryFileName(std::string_view path) {
    for (std::string_view name : {"MEMORY.md", "COMPANY.md", "DEPARTMENT.md", "PROJECT.md"})
        if (path.ends_with(name)) return true;
    return false;
}

Q::SkipRow reportSkipped(std::string_view where) {
    return [where](const DecodingError& e) {
        std::cerr << "memory mirror: " << where << ": skipped a row: " << e.what() << '\n';
    };
}

} // namespace

MemoryMirror::MemoryMirror(std::shared_ptr<AppDatabase> db, Paths paths)
    : MemoryMirror(std::move(db), std::move(paths), Options{}) {}

MemoryMirror::MemoryMirror(std::shared_ptr<AppDatabase> db, Paths paths, Options options)
    : db_(std::move(db)), paths_(std::move(paths)), options_(options),
      queue_(std::make_unique<SerialQueue>("didid.memory-mirror")) {}

MemoryMirror::~MemoryMirror() {
    stop();
    // Scheduled renders and reconciles still run; they may schedule more on this queue.
    queue_->shutdown();
}

void MemoryMirror::startWatching() {
    if (stream_) return;
    fs::path root = fs::absolute(paths_.workspaceRoot).lexically_normal();
    ensureFolder(root);
    auto watcher = std::make_unique<FileWatcher>(root, [this](std::vector<std::string> paths) {
        std::erase_if(paths, [](const std::string& p) { return !p.ends_with(".md"); });
        if (paths.empty()) return;
        queue_->async([this, paths = std::move(paths)] { filesChanged(paths); });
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
    queue_->async([this, company] {
        if (!renderScheduled_.insert(company).second) return;
        queue_->after(options_.renderDelay, [this, company] {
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
        if (!isMemoryFileName(path) || !pending_.insert(path).second) continue;
        queue_->after(options_.reconcileDelay, [this, path] {
            pending_.erase(path);
            try {
                reconcileOnQueue(path);
            } catch (...) {
                // The file keeps its edit; the next render meets it and tries again.
            }
        });
    }
}

template <class F> void MemoryMirror::runOnQueue(F&& f) {
    if (queue_->isCurrent()) {
        f();
        return;
    }
    std::promise<void> done;
    auto result = done.get_future();
    queue_->async([&] {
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
    runOnQueue([&] { reconcileOnQueue(path); });
}

bool MemoryMirror::waitIdle(std::chrono::milliseconds timeout) { return queue_->waitIdle(timeout); }

MemoryMirror::Stats MemoryMirror::stats() const {
    return Stats{filesWritten_.load(), reconcilesStarted_.load(), reconcilesTakenIn_.load(),
                 rendersRun_.load()};
}

void MemoryMirror::renderOnQueue(const std::string& companyId) {
    ++rendersRun_;
    // Everything committed before this moment is in what the read below sees; the files
    // written from it show the database as of then.
    Timestamp shownAsOf = options_.clock->now();
    struct Snapshot {
        std::optional<Company> company;
        std::vector<Employee> employees;
        std::vector<Department> departments;
        std::vector<Project> projects;
        std::vector<MemoryEntry> entries;
    };
    Snapshot s = db_->read([&](Connection& c) {
        Snapshot out;
        out.company = c.fetchOne<Company>("SELECT * FROM company WHERE id = ?", dbArgs(companyId));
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

    ensureFolder(paths_.companyDir(company.slug));
    std::optional<std::string> mission;
    if (!company.mission.empty()) mission = "Mission: " + company.mission;
    write(paths_.companyMemoryFile(company.slug), MemoryScope::company, std::nullopt, company.id,
          renderFile(company.name + " \u2014 workspace handbook & memory", mission,
                     entriesOf(MemoryScope::company, std::nullopt)),
          shownAsOf);

    for (const auto& e : s.employees) {
        ensureFolder(paths_.personDir(company.slug, e.slug));
        write(paths_.personMemoryFile(company.slug, e.slug), MemoryScope::employee, e.id, company.id,
              renderFile(e.name + " \u2014 personal memory", std::nullopt,
                         entriesOf(MemoryScope::employee, e.id)),
              shownAsOf);
    }

    for (const auto& p : s.projects) {
        fs::path file = paths_.projectMemoryFile(company.slug, p.slug);
        ensureFolder(file.parent_path());
        std::vector<std::string> parts;
        if (p.path) parts.push_back("Folder: " + *p.path);
        if (!p.notes.empty()) parts.push_back(p.notes);
        std::optional<std::string> intro;
        if (!parts.empty()) intro = parts.size() == 1 ? parts[0] : parts[0] + "\n\n" + parts[1];
        write(file, MemoryScope::project, p.id, company.id,
              renderFile(p.name + " \u2014 project memory", intro, entriesOf(MemoryScope::project, p.id)),
              shownAsOf);
    }

    for (const auto& d : s.departments) {
        auto entries = entriesOf(MemoryScope::department, d.id);
        if (entries.empty()) continue;
        fs::path file = paths_.departmentMemoryFile(company.slug, d.name);
        ensureFolder(file.parent_path());
        write(file, MemoryScope::department, d.id, company.id,
              renderFile(d.name + " department memory", std::nullopt, entries), shownAsOf);
    }
}

void MemoryMirror::write(const fs::path& path, MemoryScope scope, const std::optional<std::string>& owner,
                         const std::string& company, const std::string& content, Timestamp shownAsOf) {
    std::string key = pathText(path);
    std::string newHash = hash(content);
    if (auto existing = readUtf8(path)) {
        std::string existingHash = hash(*existing);
        if (existingHash == newHash) return;
        auto row = db_->read([&](Connection& c) {
            return c.fetchOne<MemoryFile>("SELECT * FROM memory_file WHERE path = ?", dbArgs(key));
        });
        if (row && existingHash != row->lastRenderedHash) {
            // Edited since the mirror last wrote or took it in: take the edit in first;
            // that renders the workspace again and writes this file then.
            reconcileOnQueue(path);
            return;
        }
    }
    // Readers (and agents) see the old text or the new one, never a part.
    DurableSave::replace(path, content, 0644);
    ++filesWritten_;
    MemoryFile row = MemoryFile::make(key, company, scope, owner, newHash, *options_.clock);
    row.updatedAt = shownAsOf;
    db_->write([&](Connection& c) { c.upsert(row, {"path"}); });
}

void MemoryMirror::reconcileOnQueue(const fs::path& path) {
    ++reconcilesStarted_;
    auto text = readUtf8(path);
    if (!text) return;
    std::string key = pathText(path);
    auto row = db_->read([&](Connection& c) {
        return c.fetchOne<MemoryFile>("SELECT * FROM memory_file WHERE path = ?", dbArgs(key));
    });
    if (!row) return;
    std::string textHash = hash(*text);
    if (textHash == row->lastRenderedHash) return;
    ++reconcilesTakenIn_;
    auto bullets = parse(*text);
    const Clock& clock = *options_.clock;

    db_->write([&](Connection& c) {
        Timestamp now = clock.now();
        size_t skipped = 0;
        auto entries = Q::memories(c, row->companyId, row->scope, row->ownerId, [&](const DecodingError& e) {
            ++skipped;
            reportSkipped("reconcile")(e);
        });
        // Short ids of live rows that could not be read: their bullets are left alone
        // rather than taken for new entries.
        std::set<std::string> unreadable;
        if (skipped > 0) {
            std::string sql =
                "SELECT id FROM memory_entry WHERE companyId = ? AND scope = ? AND deletedAt IS NULL "
                "AND supersededBy IS NULL";
            DbArgs args = dbArgs(row->companyId, row->scope);
            if (row->ownerId) {
                sql += " AND ownerId = ?";
                args.push_back(*row->ownerId);
            }
            c.each(sql, args, [&](const Row& r) {
                MemoryEntry probe;
                probe.id = Codec<std::string>::fromDb(r.columns().at(0).second);
                bool known = std::any_of(entries.begin(), entries.end(),
                                         [&](const MemoryEntry& e) { return e.id == probe.id; });
                if (!known) unreadable.insert(probe.shortId());
            });
        }

        // The file shows the database as of row->updatedAt: an entry changed after that
        // is not (or not as it is now) in the file, so the file says nothing about it.
        auto newerThanFile = [&](const MemoryEntry& e) { return e.updatedAt > row->updatedAt; };
        std::set<std::string> seen; // entry ids
        for (const auto& bullet : bullets) {
            if (bullet.shortId) {
                auto found = resolveMemoryHandle(entries, row->companyId, *bullet.shortId);
                using Outcome = MemoryHandleResolution::Outcome;
                if (found.outcome == Outcome::ambiguous) {
                    // Two entries share this marker: guessing could change or retire the
                    // wrong one, so both stay as they are.
                    for (const auto* e : found.matches) seen.insert(e->id);
                    continue;
                }
                if (found.outcome == Outcome::found) {
                    const MemoryEntry& e = *found.matches.front();
                    seen.insert(e.id);
                    if (newerThanFile(e)) continue;
                    ParsedBullet shown = asRendered(e);
                    if (bullet.body == shown.body && bullet.tags == shown.tags && bullet.kind == shown.kind)
                        continue;
                    MemoryEntry changed = e;
                    changed.body = bullet.body;
                    changed.tags = bullet.tags;
                    changed.kind = bullet.kind;
                    changed.updatedAt = now;
                    c.update(changed);
                    continue;
                }
                if (unreadable.contains(*bullet.shortId)) continue;
            }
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

        std::optional<Timestamp> earliestSpared;
        for (const auto& e : entries) {
            if (seen.contains(e.id)) continue;
            if (newerThanFile(e)) {
                earliestSpared = earliestSpared ? std::min(*earliestSpared, e.updatedAt) : e.updatedAt;
                continue;
            }
            // A line that reads back as no bullet (an entry of tags only) still carries
            // its marker while nobody removed it.
            if (asRendered(e).body.empty() && text->find("[m:" + e.shortId() + "]") != std::string::npos)
                continue;
            MemoryEntry retired = e;
            retired.deletedAt = now;
            c.update(retired);
        }

        MemoryFile updated = *row;
        updated.lastRenderedHash = textHash;
        // The file (as taken in) now stands for the database as of now, except for
        // entries spared above, which the next reconcile must still spare.
        Timestamp reflected = now;
        if (earliestSpared) reflected = std::min(now, *earliestSpared - std::chrono::milliseconds{1});
        updated.updatedAt = std::max(row->updatedAt, reflected);
        c.update(updated, {"path"});
    });

    try {
        renderOnQueue(row->companyId);
    } catch (...) {
        // The file keeps its edit in normal form later; the next render writes it.
    }
}

} // namespace didid
