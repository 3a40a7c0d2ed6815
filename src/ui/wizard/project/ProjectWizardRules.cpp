/*
 * Works out what the project wizard shows and allows as plain values computed from a draft,
 * keeping no state between calls. The current step and the presence of a name or folder decide the
 * stage's texts, and projectPrimaryStep asks projectStage whether the primary action may run, so
 * the button and the move agree. Sidebar jumps share the same name test but have their own rule
 * for distance. Folder facts come in beside the draft: withFolder returns a changed copy, while
 * the fact rows and review tags only describe them.
 */
#include "ui/wizard/project/ProjectWizardRules.h"

#include "core/text/TextUtil.h"

namespace didid {

bool projectNamed(const ProjectDraft& draft) { return !trimmedSpacesAndTabs(draft.name).empty(); }

ProjectStage projectStage(const ProjectDraft& draft) {
    ProjectStage s;
    int index = static_cast<int>(draft.step);
    // The divisor is a double, so nothing is rounded away: index 0 gives 0.25 and index 3 gives
    // 1.0.
    s.progress = (index + 1) / 4.0;
    s.stepKey = index;
    s.wide = draft.step == ProjectDraft::Step::look;
    s.hasBack = draft.step != ProjectDraft::Step::folder;
    s.primaryTitle = "Continue";
    // Holds for the later steps; the folder case below replaces it, since there a chosen path
    // decides and the name doesn't matter yet.
    s.primaryEnabled = projectNamed(draft);
    switch (draft.step) {
    case ProjectDraft::Step::folder:
        s.title = "Where does the work live?";
        s.subtitle = "Pick the project's folder. Employees work inside it, and its DIVOZO.md is read automatically.";
        s.primaryEnabled = draft.path.has_value();
        break;
    case ProjectDraft::Step::details:
        s.title = "Name it";
        s.subtitle = "The name shows in the sidebar. Notes are read by everyone who works on the project.";
        break;
    case ProjectDraft::Step::look:
        s.title = "Give it a look";
        s.subtitle = "Its own colours make it easy to tell where you are. The sidebar previews it as you choose.";
        break;
    case ProjectDraft::Step::review:
        s.title = draft.editingId ? "Save " + draft.name + "?" : "Ready to create " + draft.name;
        s.subtitle = "The same team works here, with the project's own board, docs, chats and memory. "
                     "Everything can be changed later.";
        s.primaryTitle = draft.editingId ? "Save changes" : "Create project";
        break;
    }
    return s;
}

ProjectLeading projectLeading(const ProjectDraft& draft, std::size_t activeProjects) {
    // Tested before the folder, so an edited draft with no path still gets the archive control
    // when two projects are active. With only one active it falls through to the folder test.
    if (draft.editingId && activeProjects >= 2) return ProjectLeading::archive;
    if (draft.step == ProjectDraft::Step::folder && !draft.path) return ProjectLeading::withoutFolder;
    return ProjectLeading::none;
}

std::optional<ProjectDraft::Step> projectPrimaryStep(const ProjectDraft& draft) {
    // Covers both blocks at once: no path on the folder step, or a blank name on a later one.
    if (!projectStage(draft).primaryEnabled) return std::nullopt;
    switch (draft.step) {
    case ProjectDraft::Step::folder: return ProjectDraft::Step::details;
    case ProjectDraft::Step::details: return ProjectDraft::Step::look;
    case ProjectDraft::Step::look: return ProjectDraft::Step::review;
    // An empty result already means "may not run", so the last step answers with itself.
    case ProjectDraft::Step::review: return ProjectDraft::Step::review;
    }
    return std::nullopt;
}

std::vector<std::string> projectSidebarSteps() { return {"Folder", "Details", "Look", "Review"}; }

bool projectCanJump(const ProjectDraft& draft, int index) {
    // Index 3 is the last of the four sidebar labels; this bound, those labels and the 4.0 in
    // projectStage have to change together.
    if (index < 0 || index > 3) return false;
    if (draft.editingId) return true;
    int current = static_cast<int>(draft.step);
    // From index 1, rows 0 and 1 are open, row 2 needs a name and row 3 is refused. Only the name
    // is asked for, so a named draft without a folder can move ahead too.
    return index <= current || (index == current + 1 && projectNamed(draft));
}

ProjectDraft withFolder(ProjectDraft draft, const std::string& path, const FolderFacts& facts) {
    std::optional<std::string> oldName;
    // Must be read before the path is replaced. Read afterwards it would be the new folder's name,
    // and a name taken from the old folder would no longer be recognised and would stay behind.
    if (draft.path) oldName = folderDisplayName(*draft.path);
    draft.path = path;
    if (draft.name.empty() || (oldName && draft.name == *oldName)) draft.name = folderDisplayName(path);
    // Notes filled from one README are no longer empty, so choosing another folder later leaves
    // them as they are.
    if (draft.notes.empty() && facts.readme) draft.notes = *facts.readme;
    return draft;
}

// Gives three rows in a fixed order with fixed keys; a missing fact turns its row off and changes
// the texts but doesn't remove it.
std::vector<FactRowValue> factRows(const FolderFacts& facts) {
    std::vector<FactRowValue> rows;
    if (facts.isGit)
        rows.push_back({"git", true, "Git repository",
                        facts.branch ? "On " + *facts.branch + ". Coding tasks get their own worktree and branch."
                                     : "Coding tasks get their own worktree."});
    else
        rows.push_back({"git", false, "Not a git repository",
                        "Employees can still work here; worktrees and pull requests need git."});
    if (facts.hasDivozo)
        rows.push_back({"instructions", true, "DIVOZO.md found", "Everyone reads it before working here."});
    else
        rows.push_back(
            {"instructions", false, "No DIVOZO.md", "Optional. Add one any time with the project's conventions."});
    if (facts.readme)
        rows.push_back({"readme", true, "README found", *facts.readme});
    else
        rows.push_back({"readme", false, "No README", "You can write notes for the team next."});
    return rows;
}

std::vector<ReviewTag> reviewTags(const ProjectDraft& draft, const std::optional<FolderFacts>& facts) {
    std::vector<ReviewTag> tags;
    // Without a path the facts are ignored even if given. A path whose facts are absent adds
    // nothing here, so the look tag stands alone.
    if (!draft.path) {
        tags.push_back({"folder", "No folder", "folder"});
    } else if (facts) {
        if (facts->isGit)
            tags.push_back({"git", facts->branch ? "git · " + *facts->branch : "git", "arrow.triangle.branch"});
        if (facts->hasDivozo) tags.push_back({"instructions", "DIVOZO.md", "doc.text"});
    }
    tags.push_back({"look", draft.ownLook ? "Its own look" : "Workspace look", "paintpalette"});
    return tags;
}

std::string teamSentence(const std::vector<Employee>& people) {
    std::size_t count = 0;
    // Points into `people` and ends at the last employee not fired, so it names the right person
    // only when the count is exactly 1.
    const Employee* only = nullptr;
    for (const auto& e : people)
        if (!e.firedAt) {
            ++count;
            only = &e;
        }
    if (count == 0) return "Your team will work here.";
    if (count == 1) return only->firstName() + " works here too.";
    return "Your " + std::to_string(count) + " people work here too.";
}

} // namespace didid
