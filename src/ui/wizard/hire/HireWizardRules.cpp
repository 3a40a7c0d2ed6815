/*
 * Turns the state of a hire draft into what its wizard displays: wording, button states, layout,
 * progress and navigation limits. Answers about the draft are worked out afresh on each call, with
 * the workspace snapshot consulted where the manager's department matters. Nothing here changes
 * the draft. Three inputs steer the rules: the step, the describe or role mode, and whether a
 * candidate is still being designed.
 */
#include "ui/wizard/hire/HireWizardRules.h"

#include "core/text/TextUtil.h"
#include "ui/hirecard/HireCard.h"
#include "ui/model/CompanySnapshot.h"

#include <algorithm>
#include <cmath>

namespace didid::HireRules {

int stepIndex(const HireState& s) { return static_cast<int>(s.step); }

// The parts can't collide: mode and designing add 0, 1, 5 or 6, always less than the 10 between
// steps. At step index 2, in role mode while designing, the key is 20 + 1 + 5 = 26.
int stepKey(const HireState& s) {
    return 10 * stepIndex(s) + (s.mode == HireState::Mode::role ? 1 : 0) + (s.designing ? 5 : 0);
}

double progress(const HireState& s) { return double(stepIndex(s) + 1) / 3.0; }

std::string title(const HireState& s) {
    switch (s.step) {
    case HireState::Step::start: return s.mode == HireState::Mode::describe ? "Who do you need?" : "Pick a role";
    case HireState::Step::placement: return "Where do they fit?";
    case HireState::Step::candidate: {
        if (s.designing) return "Finding the right person";
        auto first = hireCard::firstWord(s.name);
        return "Meet " + (first.empty() ? std::string("your hire") : first);
    }
    }
    return {};
}

std::string subtitle(const HireState& s) {
    switch (s.step) {
    case HireState::Step::start:
        return s.mode == HireState::Mode::describe
                   ? "Describe the work in your own words. Didid drafts the person for it: their role, persona and "
                     "model."
                   : "Start from a template. You can change everything before hiring.";
    case HireState::Step::placement: return "Pick who they report to. Managers can only hand work to their direct reports.";
    case HireState::Step::candidate:
        return s.designing ? "Drafting a role from your brief." : "Review and adjust anything before they start.";
    }
    return {};
}

std::string primaryTitle(const HireState& s) {
    if (s.step != HireState::Step::candidate) return "Continue";
    return "Hire " + hireCard::firstWord(s.name);
}

bool primaryEnabled(const HireState& s) {
    switch (s.step) {
    // Role mode needs no brief; in describe mode a brief of nothing but white space keeps the
    // button off.
    case HireState::Step::start: return s.mode == HireState::Mode::role || !trimmed(s.need).empty();
    case HireState::Step::placement: return true;
    case HireState::Step::candidate: return !s.designing && !trimmedKeepingLineBreaks(s.name).empty();
    }
    return false;
}

bool wide(const HireState& s) {
    return s.step == HireState::Step::placement ||
           (s.step == HireState::Step::start && s.mode == HireState::Mode::role);
}

bool hasBack(const HireState& s) { return s.step != HireState::Step::start; }

bool offersRetry(const HireState& s) {
    return s.step == HireState::Step::candidate && s.mode == HireState::Mode::describe && !s.designing;
}

std::string note(const HireState& s) {
    if (!offersRetry(s)) return {};
    return s.usedDivozo ? "Drafted by Divozo from your brief. Change anything before they start."
                        : "Drafted from a role template (Divozo Code wasn't available).";
}

std::vector<std::string> sidebarSteps(const HireState& s) {
    auto titles = s.stepTitles();
    return {titles.begin(), titles.end()};
}

// Going back or staying is allowed and skipping ahead is not; while a candidate is being designed
// no jump is.
bool canJump(const HireState& s, int index) { return index <= stepIndex(s) && !s.designing; }

// An index other than 1 or 2, negative ones included, lands on the start.
HireState::Step jumpTarget(int index) {
    if (index == 2) return HireState::Step::candidate;
    if (index == 1) return HireState::Step::placement;
    return HireState::Step::start;
}

bool showsSummary(const HireState& s) {
    return s.step == HireState::Step::candidate && !s.designing && !s.name.empty();
}

std::string placementHint(const HireState& s, const CompanySnapshot& snap) {
    static const std::string general = "Departments group people into teams with a shared purpose.";
    if (s.departmentId || !s.reportsToId) return general;
    const Employee* manager = snap.employee(s.reportsToId);
    if (!manager || !manager->departmentId) return general;
    const Department* d = snap.department(manager->departmentId);
    // A department id that the snapshot can't resolve still gets a sentence, just without the
    // name.
    return "They'll join " + (d ? d->name : std::string("their manager's department")) + " unless you pick one.";
}

std::optional<std::string> departmentForManager(const HireState& s, const std::optional<std::string>& manager,
                                                const CompanySnapshot& snap) {
    // The draft's own choice wins before the manager is looked up, so a change of manager doesn't
    // overwrite it.
    if (s.departmentId) return s.departmentId;
    const Employee* e = snap.employee(manager);
    return e ? e->departmentId : std::nullopt;
}

const std::vector<std::string>& exampleBriefs() {
    static const std::vector<std::string> all = {
        "Someone to write our weekly newsletter from what the team shipped",
        "An engineer to fix bugs and keep our iOS app's tests green",
        "A researcher who tracks competitors and sends me a Friday summary",
    };
    return all;
}

const std::vector<std::string>& designingPhases() {
    static const std::vector<std::string> all = {"Reading your brief", "Shaping the role", "Writing their persona",
                                                 "Choosing a model"};
    return all;
}

int designingPhase(double seconds, int count) {
    // Also keeps the remainder below from dividing by zero.
    if (count <= 0) return 0;
    // The negated comparison catches NaN as well as negative times, since NaN >= 0 is false; the
    // second test stops infinity. The cap of 1e12 s below keeps the millisecond count within 64
    // bits.
    if (!(seconds >= 0) || !std::isfinite(seconds)) return 0;
    // Whole milliseconds, so the phase changes at 1.6 s exactly and not a rounding early.
    auto ms = std::llround(std::min(seconds, 1e12) * 1000.0);
    // Phases last 1600 ms and wrap round: with four phases, 5 s gives 5000 / 1600 = 3, the last
    // one, and 6.4 s gives 4 % 4 = 0, the first again.
    return static_cast<int>((ms / 1600) % count);
}

std::string quotedBrief(const std::string& need) { return "\u201c" + trimmed(need) + "\u201d"; }

} // namespace didid::HireRules
