/*
 * Works out what the memory page shows and stores from the values handed in; the functions keep no
 * state between calls. A scope travels as a MemoryScopeSelection: scopeTabs() builds the choices,
 * key() turns each into text, and fromKey() turns that text back into a scope. The same scope then
 * picks the stored entries through memoryScope() and owner(), the file through mirrorFile() and
 * the wording through target(). Ids are resolved against the CompanySnapshot at the time of the
 * call, so an id that is no longer there gets a generic word or no path.
 */
#include "ui/memory/MemoryPageRules.h"

#include "core/text/TextUtil.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace didid {

namespace {

struct ScopeKindName {
    MemoryScopeSelection::Kind kind;
    std::string_view name;
};
// key() and fromKey() both read this table, so the written and the parsed prefix can't drift
// apart. A new Kind needs a row here and a larger array size, or key() falls through to "company"
// for it.
constexpr std::array<ScopeKindName, 4> scopeKindNames = {{{MemoryScopeSelection::Kind::project, "project"},
                                                          {MemoryScopeSelection::Kind::company, "company"},
                                                          {MemoryScopeSelection::Kind::department, "department"},
                                                          {MemoryScopeSelection::Kind::employee, "employee"}}};

} // namespace

MemoryScope MemoryScopeSelection::memoryScope() const {
    switch (kind) {
    case Kind::project: return MemoryScope::project;
    case Kind::company: return MemoryScope::company;
    case Kind::department: return MemoryScope::department;
    case Kind::employee: return MemoryScope::employee;
    }
    // Reached only when kind holds a value outside the enum; the cases above leave no default, so
    // a compiler can warn about a Kind added later.
    return MemoryScope::company;
}

std::optional<std::string> MemoryScopeSelection::owner() const {
    if (kind == Kind::company) return std::nullopt;
    return id;
}

std::string MemoryScopeSelection::key() const {
    for (const auto& k : scopeKindNames)
        if (k.kind == kind) return kind == Kind::company ? std::string(k.name) : std::string(k.name) + ":" + id;
    return "company";
}

// Undoes key(). The split is at the first colon, so "project:a:b" gives the id "a:b". The id isn't
// looked up, so a key for something deleted still parses.
std::optional<MemoryScopeSelection> MemoryScopeSelection::fromKey(std::string_view key) {
    if (key == "company") return company();
    auto colon = key.find(':');
    // Refuses a key without a colon, such as "project", and one with nothing after it, such as
    // "project:": these kinds need an id.
    if (colon == std::string_view::npos || colon + 1 == key.size()) return std::nullopt;
    auto name = key.substr(0, colon);
    // The company row is passed over because that scope has no id: "company:x" matches nothing and
    // gives no scope, just as an unknown prefix does.
    for (const auto& k : scopeKindNames)
        if (k.name == name && k.kind != Kind::company) return MemoryScopeSelection{k.kind, std::string(key.substr(colon + 1))};
    return std::nullopt;
}

namespace MemoryPage {

std::string_view kindLabel(MemoryKind kind) {
    switch (kind) {
    case MemoryKind::fact: return "Fact";
    case MemoryKind::decision: return "Decision";
    case MemoryKind::preference: return "Preference";
    case MemoryKind::lesson: return "Lesson";
    case MemoryKind::procedure: return "Procedure";
    }
    return {};
}

std::string searchText(std::string_view query) { return trimmedSpacesAndTabs(query); }

bool searching(std::string_view query) { return !searchText(query).empty(); }

std::vector<MemoryEntry> keepCurrentProject(std::vector<MemoryEntry> found, const std::optional<std::string>& project) {
    // Entries of the other scopes pass whatever their owner. With no project in view the
    // comparison is against an empty optional, so a project entry that has an owner id is dropped.
    std::erase_if(found, [&](const MemoryEntry& e) { return e.scope == MemoryScope::project && e.ownerId != project; });
    return found;
}

// Walks the rows twice per kind, first for the pinned and then for the rest. With an unpinned fact
// at 0, a pinned fact at 1 and a lesson at 2, the result is Fact {1, 0} and Lesson {2}. The
// members are positions, so they hold only while the caller keeps the same rows in the same order.
std::vector<Section> sections(const std::vector<MemoryEntry>& rows) {
    std::vector<Section> out;
    for (MemoryKind kind : kinds) {
        Section s{kind, {}};
        for (bool pinned : {true, false})
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].kind == kind && rows[i].pinned == pinned) s.members.push_back(i);
        if (!s.members.empty()) out.push_back(std::move(s));
    }
    return out;
}

EmptyText emptyState(std::string_view query) {
    // The title quotes the query as typed, outer spaces included; trimming only decides which of
    // the two texts applies. A query of spaces alone counts as no search.
    if (searching(query))
        return {"magnifyingglass", "No matches for \u201c" + std::string(query) + "\u201d",
                "Search looks across this project, the workspace, departments and people. Try fewer or different "
                "words."};
    return {"brain", "Nothing remembered yet",
            "Employees save facts, decisions and lessons here as they work. You can add your own with + Add."};
}

std::vector<ScopeTab> scopeTabs(const CompanySnapshot& snap, const Project* currentProject) {
    std::vector<ScopeTab> out;
    // Takes the tab's key from the value itself, so fromKey() on a tab's key gives back that tab's
    // scope.
    auto add = [&](MemoryScopeSelection value, std::string title, std::string symbol, bool divider) {
        out.push_back({value.key(), value, std::move(title), std::move(symbol), divider});
    };
    add(MemoryScopeSelection::company(), "Workspace", "building.2", false);
    if (currentProject) add(MemoryScopeSelection::project(currentProject->id), currentProject->name, "folder", true);
    // The divider goes with index 0 of each group, so an empty group leaves no stray divider
    // behind.
    for (size_t i = 0; i < snap.departments.size(); ++i) {
        const auto& d = snap.departments[i];
        add(MemoryScopeSelection::department(d.id), d.name, d.icon, i == 0);
    }
    for (size_t i = 0; i < snap.employees.size(); ++i) {
        const auto& e = snap.employees[i];
        add(MemoryScopeSelection::employee(e.id), e.name, "", i == 0);
    }
    return out;
}

// Only a project scope moves with the project in view; the other scopes stay as chosen. When no
// project is left, the page falls back to the workspace.
MemoryScopeSelection followProject(const MemoryScopeSelection& scope, const std::optional<std::string>& project) {
    if (scope.kind != MemoryScopeSelection::Kind::project) return scope;
    return project ? MemoryScopeSelection::project(*project) : MemoryScopeSelection::company();
}

std::optional<std::filesystem::path> mirrorFile(const MemoryScopeSelection& scope, const CompanySnapshot& snap,
                                                const Paths& paths) {
    // The paths below all start from the workspace's slug, so nothing can be built without a
    // company.
    if (!snap.company) return std::nullopt;
    const std::string& workspace = snap.company->slug;
    using Kind = MemoryScopeSelection::Kind;
    switch (scope.kind) {
    case Kind::company: return paths.companyMemoryFile(workspace);
    case Kind::department:
        // The department's path is built from its name, while people and projects use their slug;
        // renaming a department therefore changes the path asked for here.
        if (const Department* d = snap.department(scope.id)) return paths.departmentMemoryFile(workspace, d->name);
        return std::nullopt;
    case Kind::employee:
        if (const Employee* e = snap.employee(scope.id)) return paths.personMemoryFile(workspace, e->slug);
        return std::nullopt;
    case Kind::project:
        if (const Project* p = snap.project(scope.id)) return paths.projectMemoryFile(workspace, p->slug);
        return std::nullopt;
    }
    return std::nullopt;
}

// The finder starts at position 0 and each step moves to the end of one cluster, until -1 says
// there are no more. An "e" followed by a combining accent is two QChars but counts as 1.
int characterCount(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

// The limit is written out in the literal, so a change to memoryLimit has to be made here as well.
QString counterText(const QString& text) { return QString::number(characterCount(text)) + QStringLiteral("/1000"); }

// White space is trimmed only for the emptiness test; the count takes the text as typed, so outer
// spaces use up the limit. Exactly 1000 characters still pass.
bool canRemember(const QString& text) {
    return !trimmed(text.toStdString()).empty() && characterCount(text) <= memoryLimit;
}

std::string target(const MemoryScopeSelection& scope, const CompanySnapshot& snap) {
    using Kind = MemoryScopeSelection::Kind;
    switch (scope.kind) {
    case Kind::company: return "the whole workspace";
    case Kind::project:
        if (const Project* p = snap.project(scope.id)) return "the " + p->name + " project";
        return "this project";
    case Kind::department:
        if (const Department* d = snap.department(scope.id)) return d->name;
        return "this department";
    case Kind::employee:
        if (const Employee* e = snap.employee(scope.id)) return e->name + "\u2019s personal notes";
        return "this person";
    }
    return {};
}

std::vector<std::string> splitTags(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // The comparison includes the end so that the last piece is read too. For "a, ,b" the pieces
    // start at 0, 2 and 4: "a" is kept, the blank one dropped, "b" kept, and start becomes 6, past
    // the size of 5. Repeated tags are kept.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        std::string piece = trimmedSpacesAndTabs(text.substr(start, comma - start));
        if (!piece.empty()) out.push_back(std::move(piece));
        start = comma + 1;
    }
    return out;
}

// Clamping happens in 64 bits before the cast, so a huge stored value becomes 3 instead of
// wrapping.
int importanceLevel(int64_t importance) { return int(std::clamp<int64_t>(importance, 1, 3)); }

// Level 1 is the highest, so the scale is turned round: 1 lights three dots, 2 two and 3 one.
int litDots(int64_t importance) { return 4 - importanceLevel(importance); }

std::string importanceTip(int64_t importance) {
    static constexpr std::array<std::string_view, 3> labels = {"High", "Normal", "Low"};
    // The clamp keeps the index within 0 to 2 for whatever number is stored.
    return std::string(labels[size_t(importanceLevel(importance) - 1)]) + " importance";
}

std::string scopeLabel(const MemoryEntry& entry, const CompanySnapshot& snap) {
    switch (entry.scope) {
    case MemoryScope::company: return "Workspace";
    case MemoryScope::project:
        if (const Project* p = snap.project(entry.ownerId)) return p->name;
        return "Project";
    case MemoryScope::department:
        if (const Department* d = snap.department(entry.ownerId)) return d->name;
        return "Department";
    case MemoryScope::employee:
        if (const Employee* e = snap.employee(entry.ownerId)) return e->name + "\u2019s notes";
        return "Personal";
    }
    return {};
}

std::string authorText(ActorKind kind) {
    switch (kind) {
    case ActorKind::human: return "You";
    case ActorKind::system: return "Didid";
    case ActorKind::employee: return {};
    }
    return {};
}

// The two control characters end the id and the name, so id "ab" with name "c" differs from id "a"
// with name "bc", and the leading letter keeps the three groups apart. The text also changes when
// the snapshot's order does.
std::string scopeNames(const CompanySnapshot& snap) {
    std::string out;
    auto add = [&](char what, const std::string& id, const std::string& name) {
        out += what;
        out += id;
        out += '\x1f';
        out += name;
        out += '\x1e';
    };
    for (const auto& p : snap.projects) add('p', p.id, p.name);
    for (const auto& d : snap.departments) add('d', d.id, d.name);
    for (const auto& e : snap.employees) add('e', e.id, e.name);
    return out;
}

// Unlike canRemember(), this sets no upper length.
bool canSave(const QString& draft) { return !trimmed(draft.toStdString()).empty(); }

} // namespace MemoryPage

} // namespace didid
