#pragma once

// What the workspace wizard shows for a draft: the stage (progress, titles, the primary
// button and where it leads), the step list beside it, and the review card's lines. Plain
// functions of the draft, so they are tested as tables without a window.

#include "ui/model/Drafts.h"

#include <optional>
#include <string>
#include <vector>

namespace didid::companyWizard {

using Step = CompanyDraft::Step;

// Empty once spaces, tabs and the other space separators are removed from both ends; line
// breaks count as text.
bool blank(const std::string& text);

// The draft's position in its mode's step list; 0 for a step that is not in it.
int position(const CompanyDraft& d);
int count(const CompanyDraft& d);
double progress(const CompanyDraft& d);
// The step's own number, the same in both modes: the stage slides when it changes.
int stepKey(const CompanyDraft& d);
std::string title(const CompanyDraft& d);
// `appsKeyOk`: the outside-apps key is stored and accepted.
std::string subtitle(const CompanyDraft& d, bool appsKeyOk);
std::string primaryTitle(const CompanyDraft& d);
bool primaryEnabled(const CompanyDraft& d);
bool wide(const CompanyDraft& d);
// The step the primary button leads to; none on the last step, where it commits.
std::optional<Step> next(const CompanyDraft& d);
// None on the first step, which has no "Back".
std::optional<Step> previous(const CompanyDraft& d);

// ---- The step list beside the stage

std::string sidebarTitle(const CompanyDraft& d);
std::vector<std::string> sidebarSteps(const CompanyDraft& d);
bool canJump(const CompanyDraft& d, int index);
// The step at `index` of the list; none outside it.
std::optional<Step> stepAt(const CompanyDraft& d, int index);
// The name as typed, or "Untitled" when it is empty.
std::string summaryName(const CompanyDraft& d);

// ---- The review card

// The typed project name, else the folder's display name, else "General".
std::string projectTitle(const CompanyDraft& d);
std::string folderLine(const CompanyDraft& d, const std::string& home);
// "1 first hire", "6 first hires".
std::string hireCount(const CompanyDraft& d);
// Every hire's department once, in ascending order, joined by ", ".
std::string hireDepartments(const CompanyDraft& d);

} // namespace didid::companyWizard
