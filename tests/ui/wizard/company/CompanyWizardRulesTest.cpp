// What the workspace wizard shows for a draft, as tables: the stage, the step list and the
// review card's lines.

#include "ui/wizard/company/CompanyWizardRules.h"

#include <gtest/gtest.h>

#include <functional>

namespace didid::test {
namespace {

namespace cw = companyWizard;
using Step = CompanyDraft::Step;

// The default name is not blank, so a test that leaves it alone meets no rule about missing names.
// Setting editingId is all it takes to turn the draft into an edit, and the rules then work with
// the shorter step list.
CompanyDraft at(Step step, bool editing = false, std::string name = "Moonshot") {
    CompanyDraft d;
    d.step = step;
    d.name = std::move(name);
    if (editing) d.editingId = "c1";
    return d;
}

FirstHire hireIn(std::string name, std::string department, double hue = 0.5) {
    FirstHire h;
    h.name = std::move(name);
    h.department.name = std::move(department);
    h.department.hue = hue;
    return h;
}

// Progress is the step's position, counted from one, over the length of the list for the mode.
// Creating has seven steps and editing four, so the look, third in both, gives 3/7 and 3/4.
TEST(CompanyWizardRulesTest, StagePerStepInBothModes) {
    struct Row {
        Step step;
        bool editing;
        double progress;
        std::string title;
        // Empty at the ends of the list: the first step has no previous and the last has no next.
        std::optional<Step> next;
        std::optional<Step> previous;
        bool wide;
    };
    // The editing list is name, mission, look, review, so the look leads straight to the review
    // and the review back to the look. For a step outside that list the position falls back to the
    // first, which gives 1/4, mission next and nothing before, while the title and the width still
    // come from the step itself.
    const std::vector<Row> rows = {
        {Step::name, false, 1.0 / 7, "Name your workspace", Step::mission, std::nullopt, false},
        {Step::mission, false, 2.0 / 7, "What's it for?", Step::look, Step::name, false},
        {Step::look, false, 3.0 / 7, "Choose a look", Step::project, Step::mission, true},
        {Step::project, false, 4.0 / 7, "Add your first project", Step::chief, Step::look, false},
        {Step::chief, false, 5.0 / 7, "Meet your Chief of Staff", Step::team, Step::project, false},
        {Step::team, false, 6.0 / 7, "Make your first hires", Step::review, Step::chief, true},
        {Step::review, false, 1.0, "Ready to open Moonshot", std::nullopt, Step::team, false},
        {Step::name, true, 1.0 / 4, "Rename your workspace", Step::mission, std::nullopt, false},
        {Step::look, true, 3.0 / 4, "Choose a look", Step::review, Step::mission, true},
        {Step::review, true, 1.0, "Save Moonshot?", std::nullopt, Step::look, false},
        // A step the editing list lacks counts as its first position.
        {Step::team, true, 1.0 / 4, "Make your first hires", Step::mission, std::nullopt, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(CompanyDraft::title(r.step) + (r.editing ? " editing" : ""));
        auto d = at(r.step, r.editing);
        EXPECT_DOUBLE_EQ(cw::progress(d), r.progress);
        // The key is the enum's own value and not the position in the list, so the review has the
        // same key in both modes although it is seventh in one and fourth in the other.
        EXPECT_EQ(cw::stepKey(d), int(r.step));
        EXPECT_EQ(cw::title(d), r.title);
        EXPECT_EQ(cw::next(d), r.next);
        EXPECT_EQ(cw::previous(d), r.previous);
        EXPECT_EQ(cw::wide(d), r.wide);
    }
}

// The name goes into the title untrimmed: " Moon " brings its own leading space, hence the two
// spaces after "open" and the one at the end.
TEST(CompanyWizardRulesTest, TheReviewTitleKeepsTheNameAsTyped) {
    EXPECT_EQ(cw::title(at(Step::review, false, " Moon ")), "Ready to open  Moon ");
    EXPECT_EQ(cw::subtitle(at(Step::review, true), false), "Everything can be changed later from Settings.");
}

// The flag passed to subtitle decides the wording. The last check looks for "apps" in the whole
// text, so a mention elsewhere in the sentence would fail too.
TEST(CompanyWizardRulesTest, TheTeamSubtitleMentionsAppsOnlyWithAnAcceptedKey) {
    auto d = at(Step::team);
    EXPECT_NE(cw::subtitle(d, true).find("pick their model and apps,"), std::string::npos);
    EXPECT_NE(cw::subtitle(d, false).find("pick their model, or add"), std::string::npos);
    EXPECT_EQ(cw::subtitle(d, false).find("apps"), std::string::npos);
}

// The button's title and its enabled state are separate rules. A blank name disables it on later
// steps as well, even where the title is "Skip", while a blank chief name disables it on the
// chief's step alone.
TEST(CompanyWizardRulesTest, PrimaryTitleAndRule) {
    struct Row {
        std::string what;
        std::function<void(CompanyDraft&)> change;
        std::string title;
        bool enabled;
    };
    // "Skip" depends on the field being empty, not blank: a purpose of one space already gives
    // "Continue". For the project, either a folder or a name is enough. Blankness for the enabled
    // state covers spaces, tabs and the no-break and ideographic spaces, but not a line break, so
    // a name of "\n" passes.
    const std::vector<Row> rows = {
        {"empty purpose", [](CompanyDraft& d) { d.step = Step::mission; }, "Skip", true},
        {"purpose of one space", [](CompanyDraft& d) { d.step = Step::mission; d.mission = " "; }, "Continue", true},
        {"no project", [](CompanyDraft& d) { d.step = Step::project; }, "Skip", true},
        {"a folder, no project name",
         [](CompanyDraft& d) { d.step = Step::project; d.projectPath = "/tmp/x"; }, "Continue", true},
        {"a project name, no folder",
         [](CompanyDraft& d) { d.step = Step::project; d.projectName = "App"; }, "Continue", true},
        {"no hires", [](CompanyDraft& d) { d.step = Step::team; }, "Skip", true},
        {"a hire", [](CompanyDraft& d) { d.step = Step::team; d.hires = {hireIn("A", "Eng")}; }, "Continue", true},
        {"creating at the review", [](CompanyDraft& d) { d.step = Step::review; }, "Create workspace", true},
        {"editing at the review", [](CompanyDraft& d) { d.step = Step::review; d.editingId = "c"; }, "Save changes",
         true},
        {"a name of spaces and a tab", [](CompanyDraft& d) { d.name = "  \t"; d.step = Step::mission; }, "Skip", false},
        {"a name of no-break spaces", [](CompanyDraft& d) { d.name = "\u00a0\u3000"; }, "Continue", false},
        {"a name that is a line break", [](CompanyDraft& d) { d.name = "\n"; }, "Continue", true},
        {"a blank name at the review", [](CompanyDraft& d) { d.name = " "; d.step = Step::review; },
         "Create workspace", false},
        {"a blank chief", [](CompanyDraft& d) { d.step = Step::chief; d.cosName = " \t"; }, "Continue", false},
        {"a named chief", [](CompanyDraft& d) { d.step = Step::chief; d.cosName = "Ria"; }, "Continue", true},
        {"a blank chief off the chief step", [](CompanyDraft& d) { d.step = Step::look; }, "Continue", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A new draft for each row keeps one row's change out of the next. Rows that set no step
        // stay on the name step, and rows that set no name keep "Moonshot".
        auto d = at(Step::name);
        r.change(d);
        EXPECT_EQ(cw::primaryTitle(d), r.title);
        EXPECT_EQ(cw::primaryEnabled(d), r.enabled);
    }
}

// While creating, the rows up to the current one can be clicked, and one more if the name is not
// blank. At the chief, index 4, a named draft opens indexes 0 to 5 and leaves the review closed.
// While editing, all four rows are open, even with a blank name.
TEST(CompanyWizardRulesTest, StepListAndItsClickableRows) {
    struct Row {
        std::string what;
        CompanyDraft draft;
        std::vector<bool> jumpable;
    };
    auto blankAtLook = at(Step::look, false, " ");
    const std::vector<Row> rows = {
        {"blank name at the first step", at(Step::name, false, ""), {true, false, false, false, false, false, false}},
        {"named at the first step", at(Step::name), {true, true, false, false, false, false, false}},
        {"blank name further on", blankAtLook, {true, true, true, false, false, false, false}},
        {"named at the chief", at(Step::chief), {true, true, true, true, true, true, false}},
        {"editing with a blank name", at(Step::name, true, ""), {true, true, true, true}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<bool> got;
        // The loop runs to the draft's own count, so comparing the vectors also checks the length
        // of the list: seven entries when creating, four when editing.
        for (int i = 0; i < cw::count(r.draft); ++i) got.push_back(cw::canJump(r.draft, i));
        EXPECT_EQ(got, r.jumpable);
    }
    EXPECT_EQ(cw::sidebarTitle(at(Step::name)), "New workspace");
    EXPECT_EQ(cw::sidebarTitle(at(Step::name, true)), "Edit workspace");
    EXPECT_EQ(cw::sidebarSteps(at(Step::name)), (std::vector<std::string>{"Name", "Purpose", "Look", "First project",
                                                                           "Chief of Staff", "First hires", "Review"}));
    EXPECT_EQ(cw::sidebarSteps(at(Step::name, true)), (std::vector<std::string>{"Name", "Purpose", "Look", "Review"}));
    // Index 3 is the last of the four editing steps. One past the end and a negative index both
    // give no step instead of being clamped.
    EXPECT_EQ(cw::stepAt(at(Step::name, true), 3), Step::review);
    EXPECT_EQ(cw::stepAt(at(Step::name, true), 4), std::nullopt);
    EXPECT_EQ(cw::stepAt(at(Step::name), -1), std::nullopt);
    // "Untitled" stands in for an empty name only; a name of two spaces is shown as it is, unlike
    // in the button's rule, where it counts as blank.
    EXPECT_EQ(cw::summaryName(at(Step::name, false, "")), "Untitled");
    EXPECT_EQ(cw::summaryName(at(Step::name, false, "  ")), "  ");
}

TEST(CompanyWizardRulesTest, ReviewCardLines) {
    // The home folder is handed to folderLine as an argument, so the expected lines don't depend
    // on the machine that runs the test.
    const std::string home = "/home/ceo";
    struct Row {
        std::string what;
        std::string projectName;
        std::optional<std::string> path;
        std::string title;
        std::string folder;
    };
    // The title is the typed name if it is not empty, else one made from the folder's last part,
    // else "General". For "my-cool_app" the dash and underscore become spaces and the first letter
    // is raised, which must work for "é" too. The folder line shortens home to "~" at a whole path
    // part only: "/home/ceox" merely starts with the same letters and stays in full.
    const std::vector<Row> rows = {
        {"nothing", "", std::nullopt, "General", "First project, no folder yet"},
        {"a folder in the home folder", "", "/home/ceo/code/my-cool_app", "My cool app", "~/code/my-cool_app"},
        {"a typed name wins", "Site", "/home/ceo/code/my-app", "Site", "~/code/my-app"},
        {"a folder outside home", "", "/home/ceox/élan", "Élan", "/home/ceox/élan"},
        {"the home folder itself", "", "/home/ceo", "Ceo", "~"},
        {"a name of spaces is kept", " ", std::nullopt, " ", "First project, no folder yet"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto d = at(Step::review);
        d.projectName = r.projectName;
        d.projectPath = r.path;
        EXPECT_EQ(cw::projectTitle(d), r.title);
        EXPECT_EQ(cw::folderLine(d, home), r.folder);
    }

    // One hire checks the singular form, and a lone department appears without a comma.
    auto d = at(Step::review);
    d.hires = {hireIn("A", "Growth")};
    EXPECT_EQ(cw::hireCount(d), "1 first hire");
    EXPECT_EQ(cw::hireDepartments(d), "Growth");
    // Two departments come twice and the hires are out of order, so six hires must give four
    // names, without repeats and sorted by name.
    d.hires = {hireIn("A", "Research"), hireIn("B", "Engineering"), hireIn("C", "Research"),
               hireIn("D", "Design"),   hireIn("E", "Engineering"), hireIn("F", "Content")};
    EXPECT_EQ(cw::hireCount(d), "6 first hires");
    EXPECT_EQ(cw::hireDepartments(d), "Content, Design, Engineering, Research");
}

} // namespace
} // namespace didid::test
