/*
 * Answers names by employee id from a map filled in two ways: observed() takes the current people
 * from the snapshot, and name() looks up an unknown id in the database. Requests for the same id
 * wait together in waiting_ until lookedUp() answers them. changed() follows each change of the
 * map.
 */
#include "ui/app/WorkspaceDirectory.h"

#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "ui/bridge/MainThread.h"

namespace didid {

namespace {
constexpr const char* kFormerEmployee = "Former employee";
}

WorkspaceDirectory::WorkspaceDirectory(std::shared_ptr<AppDatabase> db, Runtime* runtime, QObject* parent)
    : QObject(parent), db_(std::move(db)), runtime_(runtime), anchor_(MainAnchor::make(this)) {}

WorkspaceDirectory::~WorkspaceDirectory() { anchor_->clear(); }

void WorkspaceDirectory::observed(const std::vector<Employee>& employees) {
    std::map<std::string, Person> next;
    // Current employees go in first, so a former one who is back in the snapshot loses the former
    // mark.
    for (const auto& e : employees)
        next[e.id] = Person{e.name, e.title, e.avatar, false};
    // Looked-up former employees stay known; someone who left the snapshot is looked up
    // again when asked.
    for (const auto& [id, p] : people_)
        if (p.former && !next.count(id)) next[id] = p;
    if (next == people_) return;
    people_ = std::move(next);
    Q_EMIT changed();
}

const WorkspaceDirectory::Person* WorkspaceDirectory::person(const std::string& id) const {
    auto it = people_.find(id);
    return it == people_.end() ? nullptr : &it->second;
}

std::optional<std::string> WorkspaceDirectory::knownName(const std::string& id) const {
    if (const Person* p = person(id)) return p->name;
    return std::nullopt;
}

void WorkspaceDirectory::name(const std::optional<std::string>& id, std::function<void(std::string)> then) {
    if (!id) return then("the CEO");
    if (auto known = knownName(*id)) return then(*known);
    if (!db_ || !runtime_) return then(kFormerEmployee);
    auto& waiting = waiting_[*id];
    waiting.push_back(std::move(then));
    // The first request has already started the read; this one shares its answer.
    if (waiting.size() > 1) return;
    startJob<std::optional<Employee>>(
        anchor_, *runtime_, JobKind::read,
        [db = db_, id = *id] { return db->read([&](Connection& c) { return Q::byId<Employee>(c, id); }); },
        [this, id = *id](std::optional<std::optional<Employee>> row, std::exception_ptr) {
            // A failed read answers as for a missing record.
            lookedUp(id, row ? std::move(*row) : std::nullopt);
        });
}

void WorkspaceDirectory::lookedUp(const std::string& id, std::optional<Employee> row) {
    // Taken out before any callback runs, so a callback that asks for a name again cannot alter
    // the list being walked.
    auto callbacks = std::move(waiting_[id]);
    waiting_.erase(id);
    // With no record nothing is stored in people_, so the next request for the id reads again.
    std::string answer = kFormerEmployee;
    // The snapshot may have shown the person while the read ran; that entry is kept over the row.
    if (auto known = knownName(id)) {
        answer = *known;
    } else if (row) {
        answer = row->name;
        people_[id] = Person{row->name, row->title, row->avatar, true};
        Q_EMIT changed();
    }
    for (auto& f : callbacks)
        f(answer);
}

} // namespace didid
