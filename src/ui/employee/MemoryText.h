#pragma once

// The words and the arithmetic of an employee's memory tab: its shelves and kinds, the
// search over the loaded entries, the grouping by kind and the provenance line of a row.
// Plain functions, so each is tested without a window.

#include "core/model/Memory.h"
#include "core/util/Time.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid::MemoryText {

enum class Shelf { own, project, workspace };
inline constexpr std::array<Shelf, 3> shelves = {Shelf::own, Shelf::project, Shelf::workspace};

// "own", "project", "workspace"; none for another name.
std::string_view shelfKey(Shelf shelf);
std::optional<Shelf> shelfNamed(std::string_view key);
std::string_view shelfSymbol(Shelf shelf);
// `projectName` is none without a project in force.
std::string shelfLabel(Shelf shelf, const std::string& firstName, const std::optional<std::string>& projectName);
std::string shelfExplainer(Shelf shelf, const std::string& firstName, const std::optional<std::string>& projectName,
                           const std::optional<std::string>& workspaceName);
std::string composerPlaceholder(Shelf shelf, const std::string& firstName);
// The title and the hint of a shelf with nothing to show; no hint while searching.
std::string emptyTitle(const std::string& query);
std::string emptyHint(Shelf shelf, const std::string& firstName, const std::string& query);

// The tab's order of kinds: fact, decision, preference, procedure, lesson.
inline constexpr std::array<MemoryKind, 5> kindOrder = {MemoryKind::fact, MemoryKind::decision,
                                                        MemoryKind::preference, MemoryKind::procedure,
                                                        MemoryKind::lesson};
std::string_view kindChip(MemoryKind kind);
std::string_view groupTitle(MemoryKind kind);
std::string_view groupSymbol(MemoryKind kind);

// One loaded entry with its body lowercased once, so a search never lowercases it again.
struct Searchable {
    MemoryEntry entry;
    std::string lowerBody;
};
std::vector<Searchable> searchable(std::vector<MemoryEntry> entries);
// Indexes of the entries the search text keeps, in their order: the text without spaces
// and tabs around it, lowercased, found in the lowercased body or in a tag as stored. An
// empty needle keeps everything.
std::vector<size_t> visible(const std::vector<Searchable>& entries, std::string_view query);

// The visible entries grouped by kind in the tab's order, each group in list order; kinds
// without entries have no group.
struct Group {
    MemoryKind kind = MemoryKind::fact;
    std::vector<size_t> members;
};
std::vector<Group> grouped(const std::vector<Searchable>& entries, const std::vector<size_t>& shown);

// The month and day of the local date in the locale ("Mar 4"). One formatter serves every
// row of a list: making one costs far more than using it.
class DayFormat {
public:
    explicit DayFormat(const std::string& locale);
    ~DayFormat();
    DayFormat(const DayFormat&) = delete;
    DayFormat& operator=(const DayFormat&) = delete;
    std::string operator()(Timestamp at) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
std::string dayText(Timestamp at, const std::string& locale);
// "Added by you · Mar 4", "<author> · Mar 4" ("Saved" for an author not in the workspace
// any more), "Didid · Mar 4", dated by the last change.
std::string meta(const MemoryEntry& entry, const std::optional<std::string>& authorFirstName, const DayFormat& day);
std::string meta(const MemoryEntry& entry, const std::optional<std::string>& authorFirstName,
                 const std::string& locale);
// "#a #b", empty without tags.
std::string tagsLine(const std::vector<std::string>& tags);

} // namespace didid::MemoryText
