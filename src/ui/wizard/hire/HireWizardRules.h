#pragma once

// What the hire wizard shows for a draft, as plain functions of the draft (and the open
// workspace where a rule needs it): the stage's key, titles and enable rule, the step
// list beside it, the placement hint and the designing view's phase. No Qt, no state; the bridge and the views only read these.

#include "core/model/Employee.h"
#include "ui/model/Drafts.h"

#include <optional>
#include <string>
#include <vector>

namespace didid {

struct CompanySnapshot;

namespace HireRules {

int stepIndex(const HireState& s);
// 10 per step, 1 more in role mode, 5 more while a candidate is drafted: a mode switch
// and the start and end of a draft slide the stage too.
int stepKey(const HireState& s);
double progress(const HireState& s);
std::string title(const HireState& s);
std::string subtitle(const HireState& s);
std::string primaryTitle(const HireState& s);
bool primaryEnabled(const HireState& s);
bool wide(const HireState& s);
bool hasBack(const HireState& s);
// "Try someone else": a drafted candidate on show.
bool offersRetry(const HireState& s);
// The line under the card; "" for none.
std::string note(const HireState& s);

// The step list beside the stage.
std::vector<std::string> sidebarSteps(const HireState& s);
bool canJump(const HireState& s, int index);
HireState::Step jumpTarget(int index);
bool showsSummary(const HireState& s);

// The placement step's hint under the departments.
std::string placementHint(const HireState& s, const CompanySnapshot& snap);
// The department the draft takes when its manager becomes `manager`: a chosen one stays,
// else the manager's own, else none.
std::optional<std::string> departmentForManager(const HireState& s, const std::optional<std::string>& manager,
                                                const CompanySnapshot& snap);

// The briefs offered under the describe field.
const std::vector<std::string>& exampleBriefs();
// The designing view's phases, and the one showing `seconds` after the view came up.
// Time before the start (a clock set back) and a time that is not a number show the first.
const std::vector<std::string>& designingPhases();
int designingPhase(double seconds, int count);
// The brief between typographic quotes, trimmed of white space and line breaks.
std::string quotedBrief(const std::string& need);

} // namespace HireRules
} // namespace didid
