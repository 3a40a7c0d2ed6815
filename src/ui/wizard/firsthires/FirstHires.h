#pragma once

// The edits of the proposed first hires of a new workspace, on the workspace draft alone:
// a preset team, the outline of who reports to whom, adding, removing, moving and renaming
// people, and one model for everybody. Nothing here reaches the office; the wizard turns
// the draft's hires into employees when it finishes. Plain functions over plain values.

#include "ui/model/Drafts.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// One line of the outline under the chief of staff.
struct FirstHireRow {
    enum class Kind { person, add, chief };

    // "chief", a hire's id, or "add-" and the leader's id ("add-chief" at the top level).
    std::string key;
    Kind kind = Kind::person;
    // The hire of a person row; the leader of an add row (none at the chief's level).
    std::optional<std::string> id;
    int depth = 0;

    bool operator==(const FirstHireRow&) const = default;
};

namespace firstHires {

// The preset for the draft's purpose; the first project counts as a repository when its
// folder holds a ".git" entry. Read afresh each time.
TeamPreset::Suggestion suggestion(const CompanyDraft& draft);

// Fills an empty team with the suggestion, once per draft.
void seed(CompanyDraft& draft);

// Replaces every hire with the preset's people, named apart from one another and the chief.
void use(CompanyDraft& draft, const TeamPreset& preset);

// Depth first: each person followed by its own level, every level closed by its add row.
std::vector<FirstHireRow> rows(const CompanyDraft& draft);

// Appends a hire for the role under `leader` (none: the chief) and returns its id. A
// manager added at the top gathers its department's unplaced non-managers.
std::string add(CompanyDraft& draft, const TeamPreset::Role& role, const std::optional<std::string>& leader);

// Removes the hire; its reports move up to its own manager. False for an unknown id.
bool remove(CompanyDraft& draft, const std::string& id);

// Moves the hire under `target` (none: the chief) unless that makes a loop. False when
// nothing changed.
bool reparent(CompanyDraft& draft, const std::string& id, const std::optional<std::string>& target);

// Writes the hire's name as typed (an empty name stays empty). False for an unknown id.
bool rename(CompanyDraft& draft, const std::string& id, const std::string& name);

// The first word of the level leader's name, or of the chief's for none or an unknown id.
std::string leaderName(const CompanyDraft& draft, const std::optional<std::string>& leader);

// The leader's department name; none at the chief's level or for an unknown id.
std::optional<std::string> department(const CompanyDraft& draft, const std::optional<std::string>& leader);

// Every hire and the chief on `model`; efforts and fast mode cleared where it has none.
void setEveryone(CompanyDraft& draft, const std::string& model);

// The model everybody shares, or none.
std::optional<std::string> everyoneModel(const CompanyDraft& draft);

// `name` when free, else the first free suggested name of the template, then of the
// spare names, else `name` with " II".
std::string unique(const std::string& name, std::string_view templateId, const std::set<std::string>& taken);

// The fallback names, in the order they are tried.
const std::array<std::string_view, 8>& spareNames();

// The hire with that id, or null.
const FirstHire* find(const CompanyDraft& draft, std::string_view id);

} // namespace firstHires

} // namespace didid
