#pragma once

// The rules of the workspace's memory page: which scope is shown and how it maps onto the
// stored entries and their Markdown file, the scope tabs, the sections by kind, the search
// filter, the empty state, the composer's counting and tags, and what a card says. Plain
// functions over plain values, tested without a window.

#include "core/model/Memory.h"
#include "core/paths/Paths.h"
#include "ui/model/CompanySnapshot.h"

#include <QString>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// Which part of a workspace's memory the page shows, and where an entry added there goes.
struct MemoryScopeSelection {
    enum class Kind { project, company, department, employee };
    Kind kind = Kind::company;
    // The project, department or employee; empty for the workspace.
    std::string id;

    static MemoryScopeSelection company() { return {}; }
    static MemoryScopeSelection project(std::string id) { return {Kind::project, std::move(id)}; }
    static MemoryScopeSelection department(std::string id) { return {Kind::department, std::move(id)}; }
    static MemoryScopeSelection employee(std::string id) { return {Kind::employee, std::move(id)}; }

    MemoryScope memoryScope() const;
    // None for the workspace: its list has no owner condition.
    std::optional<std::string> owner() const;
    // "company", "project:<id>", "department:<id>", "employee:<id>": the tabs' keys.
    std::string key() const;
    static std::optional<MemoryScopeSelection> fromKey(std::string_view key);

    bool operator==(const MemoryScopeSelection&) const = default;
};

// The values the page's live list depends on; a change of any restarts it.
struct MemoryObservationKey {
    std::optional<std::string> company;
    std::optional<std::string> project;
    MemoryScopeSelection scope;
    // As typed, not trimmed.
    std::string query;
    bool operator==(const MemoryObservationKey&) const = default;
};

namespace MemoryPage {

inline constexpr std::array<MemoryKind, 5> kinds = {MemoryKind::fact, MemoryKind::decision, MemoryKind::preference,
                                                    MemoryKind::lesson, MemoryKind::procedure};
// "Fact" … "Procedure" (the composer's symbol for a kind is the core's `symbol`).
std::string_view kindLabel(MemoryKind kind);

// The page searches when the text has more than spaces and tabs (line breaks count).
std::string searchText(std::string_view query);
bool searching(std::string_view query);
// How long typing must pause before a search runs, and how many entries it reads.
inline constexpr int searchDelayMs = 180;
inline constexpr int64_t searchLimit = 120;

// A search spans the workspace, every department and every person, but only the project
// in view: another project's entries are dropped, the order kept.
std::vector<MemoryEntry> keepCurrentProject(std::vector<MemoryEntry> found, const std::optional<std::string>& project);

// The rows by kind, in the kinds' order, kinds without rows left out; pinned rows first
// within a kind, each part in the rows' order. Members are indexes into the rows.
struct Section {
    MemoryKind kind = MemoryKind::fact;
    std::vector<size_t> members;
};
std::vector<Section> sections(const std::vector<MemoryEntry>& rows);

struct EmptyText {
    std::string symbol;
    std::string title;
    std::string message;
};
EmptyText emptyState(std::string_view query);

// The scope tabs: the workspace, the project in view, each department, each person.
struct ScopeTab {
    std::string key;
    MemoryScopeSelection value;
    std::string title;
    // A system symbol; empty for a person (their avatar shows).
    std::string symbol;
    // A divider stands before the first tab of each group after the workspace's.
    bool dividerBefore = false;
};
std::vector<ScopeTab> scopeTabs(const CompanySnapshot& snap, const Project* currentProject);

// The project the page follows after the project in view changed.
MemoryScopeSelection followProject(const MemoryScopeSelection& scope, const std::optional<std::string>& project);

// The Markdown file that mirrors the scope; none without a workspace or when the owner is
// not in the snapshot.
std::optional<std::filesystem::path> mirrorFile(const MemoryScopeSelection& scope, const CompanySnapshot& snap,
                                                const Paths& paths);
inline constexpr std::string_view revealMissing =
    "This memory file hasn't been written yet. It appears once something is remembered here.";

// The composer.
// Characters as the reader sees them (grapheme clusters).
int characterCount(const QString& text);
inline constexpr int memoryLimit = 1000;
// "0/1000".
QString counterText(const QString& text);
bool canRemember(const QString& text);
// Where a new memory goes: "the whole workspace", "the App project", …
std::string target(const MemoryScopeSelection& scope, const CompanySnapshot& snap);
// The comma-separated tags: pieces trimmed of spaces and tabs, empty ones dropped, order,
// case and number signs kept.
std::vector<std::string> splitTags(std::string_view text);

// A card.
// Importance clamped to 1…3; the dots lit (3 for the highest) and the tooltip.
int importanceLevel(int64_t importance);
int litDots(int64_t importance);
std::string importanceTip(int64_t importance);
// "Workspace", the project's or department's name, "<name>’s notes", or the scope's
// generic word when the owner is not in the snapshot.
std::string scopeLabel(const MemoryEntry& entry, const CompanySnapshot& snap);
// "You" for the CEO, "Didid" for the office itself; empty for an employee.
std::string authorText(ActorKind kind);
// The names a card's scope label reads, as one text: equal texts label alike.
std::string scopeNames(const CompanySnapshot& snap);
// What an edit may store: something besides white space.
bool canSave(const QString& draft);

} // namespace MemoryPage

} // namespace didid
