/*
 * Supplies the memory tab's fixed wording and the steps that turn loaded entries into grouped rows
 * with a provenance line. Entries go through searchable first; visible then picks from that list
 * and grouped sorts the picks by kind. Both hand back positions in the list rather than copies, so
 * the list must stay as it is while those positions are in use. Dates come from DayFormat, which
 * wraps an ICU formatter. No state is kept here between calls, apart from the formatter inside a
 * DayFormat its caller holds.
 */
#include "ui/employee/MemoryText.h"

#include "core/text/TextUtil.h"
#include "core/util/Unicode.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace didid::MemoryText {

std::string_view shelfKey(Shelf shelf) {
    switch (shelf) {
    case Shelf::own: return "own";
    case Shelf::project: return "project";
    case Shelf::workspace: return "workspace";
    }
    // Reached only by a value outside the enum. The switches have no default case, so a compiler
    // can point out a shelf that was added but not handled.
    return "own";
}

// Inverts shelfKey by trying each shelf, so the key strings are written in one place. The match is
// exact: "Own" gives none.
std::optional<Shelf> shelfNamed(std::string_view key) {
    for (Shelf s : shelves)
        if (shelfKey(s) == key) return s;
    return std::nullopt;
}

std::string_view shelfSymbol(Shelf shelf) {
    switch (shelf) {
    case Shelf::own: return "person";
    case Shelf::project: return "folder";
    case Shelf::workspace: return "building.2";
    }
    return "person";
}

std::string shelfLabel(Shelf shelf, const std::string& firstName, const std::optional<std::string>& projectName) {
    switch (shelf) {
    case Shelf::own: return firstName + "'s own";
    case Shelf::project: return projectName ? "Project \u00b7 " + *projectName : "Project";
    case Shelf::workspace: return "Whole workspace";
    }
    return {};
}

std::string shelfExplainer(Shelf shelf, const std::string& firstName, const std::optional<std::string>& projectName,
                           const std::optional<std::string>& workspaceName) {
    switch (shelf) {
    case Shelf::own:
        return "Only " + firstName + " reads these. They're saved while working and read before anything substantial.";
    case Shelf::project:
        return "Everyone working on " + projectName.value_or("this project") +
               " reads these: conventions, decisions and facts about the project.";
    case Shelf::workspace:
        return "Everyone in " + workspaceName.value_or("the workspace") +
               " reads these: how the team works and what it's for.";
    }
    return {};
}

std::string composerPlaceholder(Shelf shelf, const std::string& firstName) {
    switch (shelf) {
    case Shelf::own: return "Teach " + firstName + " something worth remembering\u2026";
    case Shelf::project: return "Something everyone on this project should know\u2026";
    case Shelf::workspace: return "Something everyone on the team should know\u2026";
    }
    return {};
}

std::string emptyTitle(const std::string& query) {
    return query.empty() ? "Nothing here yet" : "Nothing matches \u201c" + query + "\u201d";
}

std::string emptyHint(Shelf shelf, const std::string& firstName, const std::string& query) {
    if (!query.empty()) return {};
    if (shelf == Shelf::own) return firstName + " saves facts, decisions and lessons here while working. Add your own above.";
    return "Add what everyone should know above, or ask " + firstName + " to remember something for the team.";
}

std::string_view kindChip(MemoryKind kind) {
    switch (kind) {
    case MemoryKind::fact: return "Fact";
    case MemoryKind::decision: return "Decision";
    case MemoryKind::preference: return "Preference";
    case MemoryKind::procedure: return "How-to";
    case MemoryKind::lesson: return "Lesson";
    }
    return {};
}

std::string_view groupTitle(MemoryKind kind) {
    switch (kind) {
    case MemoryKind::fact: return "Things to know";
    case MemoryKind::decision: return "Decisions made";
    case MemoryKind::preference: return "Preferences";
    case MemoryKind::procedure: return "How things are done";
    case MemoryKind::lesson: return "Lessons learned";
    }
    return {};
}

std::string_view groupSymbol(MemoryKind kind) {
    switch (kind) {
    case MemoryKind::fact: return "info.circle";
    case MemoryKind::decision: return "signpost.right";
    case MemoryKind::preference: return "heart";
    case MemoryKind::procedure: return "list.number";
    case MemoryKind::lesson: return "lightbulb";
    }
    return {};
}

std::vector<Searchable> searchable(std::vector<MemoryEntry> entries) {
    std::vector<Searchable> out;
    out.reserve(entries.size());
    for (auto& e : entries) {
        // The body must be lowercased before the entry is moved on the next line; afterwards it
        // may be empty.
        std::string lower = lowercased(e.body);
        out.push_back({std::move(e), std::move(lower)});
    }
    return out;
}

std::vector<size_t> visible(const std::vector<Searchable>& entries, std::string_view query) {
    std::vector<size_t> out;
    out.reserve(entries.size());
    // The needle is prepared once for the whole list. Only its ends are trimmed, so "  Foo bar "
    // becomes "foo bar" and has to occur as one run, inner space included.
    std::string needle = lowercased(trimmedSpacesAndTabs(query));
    for (size_t i = 0; i < entries.size(); ++i) {
        // A hit in the body goes straight to the next entry, and the tag loop stops at its first
        // hit, so an index is pushed at most once and the result stays in ascending order.
        if (needle.empty() || entries[i].lowerBody.find(needle) != std::string::npos) {
            out.push_back(i);
            continue;
        }
        // Tags are compared as stored.
        for (const auto& tag : entries[i].entry.tags)
            if (tag.find(needle) != std::string::npos) {
                out.push_back(i);
                break;
            }
    }
    return out;
}

// Passes over the shown indexes once for each kind in kindOrder, which gives the tab's order
// without sorting. If entries 0, 1 and 2 are a decision, a fact and a decision, the result is fact
// {1}, then decision {0, 2}. A kind missing from kindOrder would vanish from the tab.
std::vector<Group> grouped(const std::vector<Searchable>& entries, const std::vector<size_t>& shown) {
    std::vector<Group> out;
    for (MemoryKind kind : kindOrder) {
        Group g{kind, {}};
        for (size_t i : shown)
            if (entries[i].entry.kind == kind) g.members.push_back(i);
        if (!g.members.empty()) out.push_back(std::move(g));
    }
    return out;
}

struct DayFormat::Impl {
    std::unique_ptr<icu::DateFormat> format;
};

DayFormat::DayFormat(const std::string& locale) : impl_(std::make_unique<Impl>()) {
    // ICU calls do nothing when handed a failed status, so it has to start as success.
    UErrorCode status = U_ZERO_ERROR;
    // The skeleton names the wanted fields, a short month and a day; ICU chooses their order and
    // punctuation for the locale.
    impl_->format.reset(icu::DateFormat::createInstanceForSkeleton(u"MMMd", icu::Locale(locale.c_str()), status));
    // Without a formatter, operator() returns empty text instead of going through a null pointer.
    if (U_FAILURE(status)) impl_->format.reset();
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
DayFormat::~DayFormat() = default;

std::string DayFormat::operator()(Timestamp at) const {
    if (!impl_->format) return {};
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch as a double. The formatter turns them into a day
    // in ICU's default time zone.
    impl_->format->format(static_cast<UDate>(toMillis(at)), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string dayText(Timestamp at, const std::string& locale) { return DayFormat(locale)(at); }

std::string meta(const MemoryEntry& entry, const std::optional<std::string>& authorFirstName, const DayFormat& format) {
    std::string day = format(entry.updatedAt);
    switch (entry.authorKind) {
    case ActorKind::human: return "Added by you \u00b7 " + day;
    // The author's name matters in this case only; the other kinds of author have fixed words.
    case ActorKind::employee: return authorFirstName.value_or("Saved") + " \u00b7 " + day;
    case ActorKind::system: return "Didid \u00b7 " + day;
    }
    return day;
}

// Makes a formatter for this single call. For a list, build one DayFormat and use the other
// overload.
std::string meta(const MemoryEntry& entry, const std::optional<std::string>& authorFirstName,
                 const std::string& locale) {
    return meta(entry, authorFirstName, DayFormat(locale));
}

std::string tagsLine(const std::vector<std::string>& tags) {
    std::string out;
    for (const auto& t : tags) {
        // The space goes in front of each tag but the first, so no separator trails at the end.
        if (!out.empty()) out += ' ';
        out += '#' + t;
    }
    return out;
}

} // namespace didid::MemoryText
