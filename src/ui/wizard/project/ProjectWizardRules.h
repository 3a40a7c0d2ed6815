#pragma once

// What the project flow shows for a draft, worked out without a window: the stage of each
// step, the control beside "Back", the sidebar's clickable rows, how a chosen folder
// changes the draft, the folder's fact rows and the review's tags and team sentence.

#include "core/model/Employee.h"
#include "ui/model/Drafts.h"
#include "ui/shared/FolderFacts.h"

#include <optional>
#include <string>
#include <vector>

namespace didid {

struct ProjectStage {
    double progress = 0;
    int stepKey = 0;
    bool wide = false;
    std::string title;
    std::string subtitle;
    std::string primaryTitle;
    bool primaryEnabled = false;
    bool hasBack = false;
    bool operator==(const ProjectStage&) const = default;
};
ProjectStage projectStage(const ProjectDraft& draft);

// The name counts once something but spaces and tabs is left.
bool projectNamed(const ProjectDraft& draft);

// The control after "Back": archiving when an edited project is one of at least two
// active ones, otherwise moving on without a folder while none is chosen.
enum class ProjectLeading { none, archive, withoutFolder };
ProjectLeading projectLeading(const ProjectDraft& draft, std::size_t activeProjects);

// Where the primary action leads; nothing when it may not run; the review's commits.
std::optional<ProjectDraft::Step> projectPrimaryStep(const ProjectDraft& draft);

std::vector<std::string> projectSidebarSteps();
bool projectCanJump(const ProjectDraft& draft, int index);

// The draft with the folder at `path` taken: the name follows the folder while it is
// empty or still the old folder's display name; empty notes take the README's summary.
ProjectDraft withFolder(ProjectDraft draft, const std::string& path, const FolderFacts& facts);

struct FactRowValue {
    std::string key;
    bool on = false;
    std::string title;
    std::string detail;
    bool operator==(const FactRowValue&) const = default;
};
std::vector<FactRowValue> factRows(const FolderFacts& facts);

struct ReviewTag {
    std::string key;
    std::string text;
    std::string symbol;
    bool operator==(const ReviewTag&) const = default;
};
// `facts` is nothing without a folder (and while a folder's facts are still being read).
std::vector<ReviewTag> reviewTags(const ProjectDraft& draft, const std::optional<FolderFacts>& facts);

// The review's line about who works on the project, from the current employees.
std::string teamSentence(const std::vector<Employee>& people);

} // namespace didid
