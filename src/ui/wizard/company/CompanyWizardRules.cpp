/*
 * Works out what the wizard shows and allows from the draft alone, keeping nothing between calls.
 * Most of it rests on position(), the index of the current step in the list the draft's steps()
 * gives: progress, the last-step test, next(), previous() and canJump() all start from it. Texts
 * switch on the step itself instead, so they do not depend on where a step stands in the list.
 * Whether editingId is set picks the wording for a new or an existing workspace.
 */
#include "ui/wizard/company/CompanyWizardRules.h"

#include "core/text/TextUtil.h"
#include "ui/shared/FolderFacts.h"

#include <QString>

#include <algorithm>
#include <filesystem>
#include <set>

namespace didid::companyWizard {

bool blank(const std::string& text) { return trimmedKeepingLineBreaks(text).empty(); }

int position(const CompanyDraft& d) {
    auto list = d.steps();
    auto it = std::find(list.begin(), list.end(), d.step);
    // Falling back to 0 keeps the result usable as an index: from a step outside the list there is
    // no way back, and next() leads to the second entry.
    return it == list.end() ? 0 : int(it - list.begin());
}

int count(const CompanyDraft& d) { return int(d.steps().size()); }

// Counts the current step as reached, so the bar is never empty and ends full: a list of four
// would run 0.25, 0.5, 0.75, 1.0. The list must not be empty.
double progress(const CompanyDraft& d) { return double(position(d) + 1) / double(count(d)); }

int stepKey(const CompanyDraft& d) { return int(d.step); }

namespace {

bool lastPosition(const CompanyDraft& d) { return position(d) == count(d) - 1; }

} // namespace

std::string title(const CompanyDraft& d) {
    switch (d.step) {
    case Step::name: return d.editingId ? "Rename your workspace" : "Name your workspace";
    case Step::mission: return "What's it for?";
    case Step::look: return "Choose a look";
    case Step::project: return "Add your first project";
    case Step::chief: return "Meet your Chief of Staff";
    case Step::team: return "Make your first hires";
    case Step::review: return d.editingId ? "Save " + d.name + "?" : "Ready to open " + d.name;
    }
    // The switch has no default, so a compiler that warns about unhandled enum values can point
    // out a new step without a title. This line only serves a value the cases do not cover.
    return {};
}

std::string subtitle(const CompanyDraft& d, bool appsKeyOk) {
    switch (d.step) {
    case Step::name: return "A workspace is one team: its people and the projects they work on.";
    case Step::mission: return "Everyone you hire reads this. One or two sentences is plenty, and you can skip it.";
    case Step::look:
        return "Pick up to three colours, then set the grain and intensity. The sidebar previews it as you go.";
    case Step::project:
        return "A project is a folder on this computer. The team works inside it, and each project has its own board, "
               "docs and chats.";
    case Step::chief:
        return "They're hired with the workspace and report to you. Brief them, and they turn your requests into "
               "work for the team.";
    case Step::team:
        return appsKeyOk ? "Didid suggests a team for what you're building. Rename anyone, drag them under a "
                           "different manager, pick their model and apps, or add people to any team."
                         : "Didid suggests a team for what you're building. Rename anyone, drag them under a "
                           "different manager, pick their model, or add people to any team.";
    case Step::review: return "Everything can be changed later from Settings.";
    }
    return {};
}

std::string primaryTitle(const CompanyDraft& d) {
    // Tested before the switch because the last step commits, whichever step ends the list; its
    // own "Skip" or "Continue" must not show there.
    if (lastPosition(d)) return d.editingId ? "Save changes" : "Create workspace";
    switch (d.step) {
    case Step::mission: return d.mission.empty() ? "Skip" : "Continue";
    // Either a folder or a typed name counts as a project begun, so "Skip" shows only when both
    // are missing.
    case Step::project: return !d.projectPath && d.projectName.empty() ? "Skip" : "Continue";
    case Step::team: return d.hires.empty() ? "Skip" : "Continue";
    default: return "Continue";
    }
}

bool primaryEnabled(const CompanyDraft& d) {
    // The name is required on every step, not just its own, so clearing it and moving elsewhere
    // still blocks the way to the commit. The chief's name is asked for only on the chief step.
    if (blank(d.name)) return false;
    return d.step != Step::chief || !blank(d.cosName);
}

bool wide(const CompanyDraft& d) { return d.step == Step::look || d.step == Step::team; }

std::optional<Step> next(const CompanyDraft& d) {
    // Without this check the index below would run one past the end of the list.
    if (lastPosition(d)) return std::nullopt;
    return d.steps()[size_t(position(d) + 1)];
}

std::optional<Step> previous(const CompanyDraft& d) {
    int at = position(d);
    if (at == 0) return std::nullopt;
    return d.steps()[size_t(at - 1)];
}

std::string sidebarTitle(const CompanyDraft& d) { return d.editingId ? "Edit workspace" : "New workspace"; }

std::vector<std::string> sidebarSteps(const CompanyDraft& d) {
    std::vector<std::string> out;
    for (Step s : d.steps()) out.push_back(CompanyDraft::title(s));
    return out;
}

// While editing, every row is open. For a new workspace the rows up to the current one are, plus
// the next if the name is not blank: at position 2 that is rows 0 to 3, or 0 to 2 with a blank
// name. The range of index is left to stepAt().
bool canJump(const CompanyDraft& d, int index) {
    if (d.editingId) return true;
    int current = position(d);
    return index <= current || (index == current + 1 && !blank(d.name));
}

std::optional<Step> stepAt(const CompanyDraft& d, int index) {
    auto list = d.steps();
    if (index < 0 || index >= int(list.size())) return std::nullopt;
    return list[size_t(index)];
}

std::string summaryName(const CompanyDraft& d) { return d.name.empty() ? "Untitled" : d.name; }

std::string projectTitle(const CompanyDraft& d) {
    if (!d.projectName.empty()) return d.projectName;
    if (d.projectPath) return didid::folderDisplayName(*d.projectPath);
    return "General";
}

std::string folderLine(const CompanyDraft& d, const std::string& home) {
    return d.projectPath ? didid::abbreviatedHome(*d.projectPath, home) : "First project, no folder yet";
}

std::string hireCount(const CompanyDraft& d) {
    auto n = d.hires.size();
    // Only exactly one is singular, so an empty team reads "0 first hires".
    return std::to_string(n) + " first hire" + (n == 1 ? "" : "s");
}

std::string hireDepartments(const CompanyDraft& d) {
    // The set removes repeats and sorts in one go: hires in Sales, Design and Sales give "Design,
    // Sales". No hires give an empty string.
    std::set<std::string> names;
    for (const auto& h : d.hires) names.insert(h.department.name);
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

} // namespace didid::companyWizard
