// The hire wizard's rules as tables over drafts: the stage's key, titles and enable rule,
// the step list, the placement hint and department, and the phase of the designing view
// at fixed times.

#include "ui/wizard/hire/HireWizardRules.h"
#include "ui/model/CompanySnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace didid::test {
namespace {

using Mode = HireState::Mode;
using HireStep = HireState::Step;

// Builds the state that the tables below feed to HireRules. It sets five fields and leaves the
// rest at HireState's defaults, so a row that needs another field, such as usedDivozo, sets it
// after the call.
HireState draft(HireStep step, Mode mode, bool designing = false, std::string name = "", std::string need = "") {
    HireState s;
    s.step = step;
    s.mode = mode;
    s.designing = designing;
    s.name = std::move(name);
    s.need = std::move(need);
    return s;
}

// Each row gives one state and what the stage shows for it. The expected keys put the step in the
// tens and role mode in the units, so placement is 10 for a brief and 11 for a role. A candidate
// still being drafted has its own key, 25, apart from the finished one's 20.
TEST(HireWizardRules, TheStageFollowsStepModeAndDrafting) {
    struct Case {
        HireState s;
        int key;
        std::string title, subtitle, primary;
        // The flags are, in order: the primary button is enabled, the stage is wide, a back button
        // is there, and a retry is offered.
        bool enabled, wide, back, retry;
    };
    const std::string describe =
        "Describe the work in your own words. Didid drafts the person for it: their role, persona and model.";
    const std::string placement = "Pick who they report to. Managers can only hand work to their direct reports.";
    const std::string review = "Review and adjust anything before they start.";
    // A brief of whitespace alone keeps Continue disabled, and the no-break space U+00A0 and
    // ideographic space U+3000 count as whitespace too. Titles take the first word of the name,
    // split at plain spaces: "  Ann   Lee" gives "Meet Ann", while "\tAnn Lee" keeps its tab. A
    // name of three spaces has no first word, so the title falls back to "Meet your hire". A name
    // of a tab and an em space still yields the word "\t", yet hiring stays disabled because
    // nothing visible is left.
    const std::vector<Case> cases = {
        {draft(HireStep::start, Mode::describe, false, "", " \n\t\n "), 0, "Who do you need?", describe, "Continue", false,
         false, false, false},
        {draft(HireStep::start, Mode::describe, false, "", "\u00a0\u3000\n"), 0, "Who do you need?", describe, "Continue",
         false, false, false, false},
        {draft(HireStep::start, Mode::describe, false, "", "\n A writer \n"), 0, "Who do you need?", describe, "Continue",
         true, false, false, false},
        {draft(HireStep::start, Mode::role), 1, "Pick a role",
         "Start from a template. You can change everything before hiring.", "Continue", true, true, false, false},
        {draft(HireStep::placement, Mode::describe), 10, "Where do they fit?", placement, "Continue", true, true, true,
         false},
        {draft(HireStep::placement, Mode::role), 11, "Where do they fit?", placement, "Continue", true, true, true, false},
        {draft(HireStep::candidate, Mode::describe, true, "Ann"), 25, "Finding the right person",
         "Drafting a role from your brief.", "Hire Ann", false, false, true, false},
        {draft(HireStep::candidate, Mode::describe, false, "  Ann   Lee"), 20, "Meet Ann", review, "Hire Ann", true, false,
         true, true},
        {draft(HireStep::candidate, Mode::describe, false, "   "), 20, "Meet your hire", review, "Hire ", false, false,
         true, true},
        {draft(HireStep::candidate, Mode::role, false, "\tAnn Lee"), 21, "Meet \tAnn", review, "Hire \tAnn", true, false,
         true, false},
        {draft(HireStep::candidate, Mode::role, false, "\t \u2003"), 21, "Meet \t", review, "Hire \t", false, false, true,
         false},
    };
    for (const auto& c : cases) {
        // Several rows share a title, so the trace adds the name and the brief to tell which row
        // failed.
        SCOPED_TRACE(c.title + " / " + c.s.name + " / " + c.s.need);
        EXPECT_EQ(HireRules::stepKey(c.s), c.key);
        EXPECT_EQ(HireRules::title(c.s), c.title);
        EXPECT_EQ(HireRules::subtitle(c.s), c.subtitle);
        EXPECT_EQ(HireRules::primaryTitle(c.s), c.primary);
        EXPECT_EQ(HireRules::primaryEnabled(c.s), c.enabled);
        EXPECT_EQ(HireRules::wide(c.s), c.wide);
        EXPECT_EQ(HireRules::hasBack(c.s), c.back);
        EXPECT_EQ(HireRules::offersRetry(c.s), c.retry);
        // The bar counts the current step as reached: the start shows 1/3, placement 2/3 and the
        // candidate 3/3. The comparison allows for rounding in the division.
        EXPECT_DOUBLE_EQ(HireRules::progress(c.s), (HireRules::stepIndex(c.s) + 1) / 3.0);
    }
}

// The note depends on step, mode and drafting together. With usedDivozo set, it is still empty
// while drafting, in role mode and on the placement step.
TEST(HireWizardRules, OnlyADraftedCandidateCarriesANote) {
    struct Case {
        HireState s;
        bool usedDivozo;
        std::string note;
    };
    const std::vector<Case> cases = {
        {draft(HireStep::candidate, Mode::describe), true, "Drafted by Divozo from your brief. Change anything before they start."},
        {draft(HireStep::candidate, Mode::describe), false, "Drafted from a role template (Divozo Code wasn't available)."},
        {draft(HireStep::candidate, Mode::describe, true), true, ""},
        {draft(HireStep::candidate, Mode::role), true, ""},
        {draft(HireStep::placement, Mode::describe), true, ""},
    };
    // The row is copied because draft() has no parameter for usedDivozo, and the flag has to be
    // set on the state before the rule is asked.
    for (auto c : cases) {
        c.s.usedDivozo = c.usedDivozo;
        EXPECT_EQ(HireRules::note(c.s), c.note);
    }
}

// A step can be jumped to when its index is at or below the current one, so placement (index 1)
// allows 0 and 1 but not 2. While a candidate is being drafted no index is allowed, not even the
// current one.
TEST(HireWizardRules, TheSidebarLeadsBackOnlyAndNotWhileDrafting) {
    struct Case {
        HireState s;
        std::vector<std::string> steps;
        std::vector<bool> jump;
        // The summary needs a finished candidate with a name: the last row differs from the one
        // before it in mode and in its empty name, and expects no summary.
        bool summary;
    };
    const std::vector<Case> cases = {
        {draft(HireStep::start, Mode::describe), {"Describe the role", "Place in the team", "Meet your hire"},
         {true, false, false}, false},
        {draft(HireStep::placement, Mode::role), {"Pick a role", "Place in the team", "Meet your hire"},
         {true, true, false}, false},
        {draft(HireStep::candidate, Mode::describe, true, "Ann"), {"Describe the role", "Place in the team", "Meet your hire"},
         {false, false, false}, false},
        {draft(HireStep::candidate, Mode::describe, false, "Ann"), {"Describe the role", "Place in the team", "Meet your hire"},
         {true, true, true}, true},
        {draft(HireStep::candidate, Mode::role, false, ""), {"Pick a role", "Place in the team", "Meet your hire"},
         {true, true, true}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HireRules::sidebarSteps(c.s), c.steps);
        // The row's index is printed on failure, since the three checks share one line.
        // vector<bool> is indexed by size_t, hence the cast.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(HireRules::canJump(c.s, i), c.jump[size_t(i)]) << i;
        EXPECT_EQ(HireRules::showsSummary(c.s), c.summary);
    }
    EXPECT_EQ(HireRules::jumpTarget(2), HireStep::candidate);
    EXPECT_EQ(HireRules::jumpTarget(1), HireStep::placement);
    EXPECT_EQ(HireRules::jumpTarget(0), HireStep::start);
    // An index past the last step falls back to the start instead of failing.
    EXPECT_EQ(HireRules::jumpTarget(7), HireStep::start);
}

// The hint and the department that follows from a manager are two views of one lookup: manager id
// to employee, employee to department id, department id to name. The snapshot is built so that the
// lookup can break off at each of those links.
TEST(HireWizardRules, PlacementHintAndTheManagersDepartment) {
    CompanySnapshot snap;
    Department design;
    design.id = "d1";
    design.name = "Design";
    snap.departments = {design};
    auto person = [](std::string id, std::optional<std::string> dept) {
        Employee e;
        e.id = std::move(id);
        e.name = "P " + e.id;
        e.departmentId = std::move(dept);
        return e;
    };
    // "inDesign" resolves fully, "loose" has no department, and "ghostDept" points at a department
    // id that the snapshot does not hold. The id "fired", used in the rows below, matches no
    // employee at all.
    snap.employees = {person("inDesign", "d1"), person("loose", std::nullopt), person("ghostDept", "gone")};
    const std::string general = "Departments group people into teams with a shared purpose.";
    struct Case {
        std::optional<std::string> manager, dept;
        std::string hint;
    };
    // A department already chosen wins over the manager's, so the second row shows the general
    // text. When the manager's department id has no matching record, the hint still promises a
    // department but cannot name it, hence "their manager's department".
    const std::vector<Case> hints = {
        {std::nullopt, std::nullopt, general},
        {"inDesign", "d1", general},
        {"inDesign", std::nullopt, "They'll join Design unless you pick one."},
        {"loose", std::nullopt, general},
        {"fired", std::nullopt, general},
        {"ghostDept", std::nullopt, "They'll join their manager's department unless you pick one."},
    };
    for (const auto& c : hints) {
        HireState s;
        s.reportsToId = c.manager;
        s.departmentId = c.dept;
        // A state without a manager stands for reporting to the CEO, so the failure message prints
        // that word for a null id.
        EXPECT_EQ(HireRules::placementHint(s, snap), c.hint) << c.manager.value_or("CEO");
    }
    struct Move {
        std::optional<std::string> chosen, to, after;
    };
    // Moving under a manager fills in the department only when none was chosen: nothing chosen
    // under "inDesign" becomes "d1", while "d9" stays "d9". A manager who has no department or
    // cannot be found leaves it unset.
    const std::vector<Move> moves = {
        {std::nullopt, "inDesign", "d1"},        {"d9", "inDesign", "d9"},
        {std::nullopt, "loose", std::nullopt},   {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "fired", std::nullopt},
    };
    for (const auto& m : moves) {
        HireState s;
        s.departmentId = m.chosen;
        EXPECT_EQ(HireRules::departmentForManager(s, m.to, snap), m.after) << m.to.value_or("CEO");
    }
}

// A phase lasts 1.6 seconds and the list wraps: with four phases, 4.8 / 1.6 gives phase 3, 6.4 /
// 1.6 gives 4 and wraps to 0, and 8.0 gives 1.
TEST(HireWizardRules, ThePhaseFollowsElapsedTimeAndNeverLeavesTheList) {
    struct Case {
        double t;
        int phase;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Negative, NaN and infinite times must give phase 0, as they have no usable quotient. The
    // large finite value 1e9 is divided as usual: 625,000,000 is a multiple of 4, so it lands on 0
    // as well.
    const std::vector<Case> cases = {{0, 0},    {1.599, 0}, {1.6, 1},  {3.2, 2},   {4.8, 3}, {6.399, 3},
                                     {6.4, 0},  {8.0, 1},   {-0.5, 0}, {-100, 0},  {nan, 0}, {inf, 0},
                                     {1e9, 0}};
    for (const auto& c : cases) {
        int k = HireRules::designingPhase(c.t, 4);
        EXPECT_EQ(k, c.phase) << c.t;
        // The result is used as an index into the phase list, so the bounds are checked apart from
        // the exact value.
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 4);
    }
    // An empty list must not lead to a remainder by zero; the answer is 0.
    EXPECT_EQ(HireRules::designingPhase(5, 0), 0);
    EXPECT_EQ(HireRules::designingPhases()[1], "Shaping the role");
    // The quoted brief is trimmed at both ends, line breaks included, and set in curly quotation
    // marks.
    EXPECT_EQ(HireRules::quotedBrief("\n\n  A writer\n \n"), "\u201cA writer\u201d");
}

} // namespace
} // namespace didid::test
