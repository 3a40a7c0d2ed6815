// What the project flow shows for a draft, without a window: each step's stage, the
// footer's extra control, the sidebar's clickable rows, a chosen folder's effect on the
// draft, the fact rows and the review's tags and sentence.

#include "ui/wizard/project/ProjectWizardRules.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

using Step = ProjectDraft::Step;

// Feeds hand-built drafts to the wizard's rule functions and compares their return values, mostly
// through tables of cases, with no model, office or window involved. Drafts for the stage, footer
// and sidebar tables come from this helper, which sets the step and name and, on request, an
// editing id and a path, leaving the other fields at their defaults. The later tests fill in
// folder facts, drafts and employees themselves. No state is shared between tests, so a case can
// be added to any table without affecting the others.
ProjectDraft draftAt(Step step, std::string name, bool editing = false, bool folder = false) {
    ProjectDraft d;
    d.step = step;
    d.name = std::move(name);
    if (editing) d.editingId = "p1";
    if (folder) d.path = "/work/app";
    return d;
}

TEST(ProjectWizardRules, EachStepHasItsStage) {
    struct Case {
        ProjectDraft draft;
        ProjectStage expected;
    };
    const std::string folderSub =
        "Pick the project's folder. Employees work inside it, and its DIVOZO.md is read automatically.";
    const std::string detailsSub = "The name shows in the sidebar. Notes are read by everyone who works on the project.";
    const std::string lookSub =
        "Its own colours make it easy to tell where you are. The sidebar previews it as you choose.";
    const std::string reviewSub = "The same team works here, with the project's own board, docs, chats and memory. "
                                  "Everything can be changed later.";
    // Values go by position. The first grows by 0.25 a step, so the third step has 0.75 and the
    // review 1.0. The third is true for the look step alone, the seventh is primaryEnabled, and
    // the last is false just on the folder step. The folder step needs a path and no name, while
    // the later steps need a name that is more than spaces and tabs. Titles carry the name
    // untrimmed, so " App " leaves two spaces after "create".
    const Case cases[] = {
        {draftAt(Step::folder, ""), {0.25, 0, false, "Where does the work live?", folderSub, "Continue", false, false}},
        {draftAt(Step::folder, "", false, true),
         {0.25, 0, false, "Where does the work live?", folderSub, "Continue", true, false}},
        {draftAt(Step::details, " \t "), {0.5, 1, false, "Name it", detailsSub, "Continue", false, true}},
        {draftAt(Step::details, "App"), {0.5, 1, false, "Name it", detailsSub, "Continue", true, true}},
        {draftAt(Step::look, "  "), {0.75, 2, true, "Give it a look", lookSub, "Continue", false, true}},
        {draftAt(Step::look, "App"), {0.75, 2, true, "Give it a look", lookSub, "Continue", true, true}},
        {draftAt(Step::review, " App "),
         {1.0, 3, false, "Ready to create  App ", reviewSub, "Create project", true, true}},
        {draftAt(Step::review, "App", true), {1.0, 3, false, "Save App?", reviewSub, "Save changes", true, true}},
        {draftAt(Step::review, "\t", true), {1.0, 3, false, "Save \t?", reviewSub, "Save changes", false, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(projectStage(c.draft), c.expected) << c.draft.name << " at " << static_cast<int>(c.draft.step);
        // A next step exists exactly when the primary action is enabled, so the button and the
        // move cannot disagree. This holds on the review too: it returns a value there although no
        // later step follows.
        auto next = projectPrimaryStep(c.draft);
        EXPECT_EQ(next.has_value(), c.expected.primaryEnabled);
    }
    EXPECT_EQ(projectPrimaryStep(draftAt(Step::folder, "", false, true)), Step::details);
    EXPECT_EQ(projectPrimaryStep(draftAt(Step::look, "A")), Step::review);
}

TEST(ProjectWizardRules, TheFooterOffersArchiveOrMovingOnWithoutAFolder) {
    struct Case {
        ProjectDraft draft;
        // Counts the edited project as well, so 1 means it is the last active one and archiving is
        // not offered.
        std::size_t active;
        ProjectLeading expected;
    };
    // Archive needs both an edited project and a second active one, at any step. Failing that, the
    // folder step without a path offers to move on, even while editing. Three active projects
    // alone change nothing for a new draft, as the third case shows.
    const Case cases[] = {
        {draftAt(Step::folder, ""), 1, ProjectLeading::withoutFolder},
        {draftAt(Step::folder, "", false, true), 1, ProjectLeading::none},
        {draftAt(Step::details, ""), 3, ProjectLeading::none},
        {draftAt(Step::folder, "", true), 1, ProjectLeading::withoutFolder},
        {draftAt(Step::details, "A", true), 1, ProjectLeading::none},
        // With another active project, archiving takes the place of moving on without a folder.
        {draftAt(Step::folder, "A", true), 2, ProjectLeading::archive},
        {draftAt(Step::review, "A", true, true), 2, ProjectLeading::archive},
    };
    for (const auto& c : cases)
        EXPECT_EQ(projectLeading(c.draft, c.active), c.expected)
            << static_cast<int>(c.draft.step) << " " << c.active;
}

TEST(ProjectWizardRules, SidebarRowsOpenBackAndOneAheadOnceNamed) {
    struct Case {
        ProjectDraft draft;
        std::vector<bool> jumpable;
    };
    // Rows up to the current step are open whatever the name. The next row needs a name that is
    // not blank, but no folder: "A" at the folder step opens row 1 without a path. Look is row 2,
    // so a name there opens row 3 and with it the whole list. Editing opens all four rows even
    // with an empty name.
    const Case cases[] = {
        {draftAt(Step::folder, ""), {true, false, false, false}},
        {draftAt(Step::folder, " "), {true, false, false, false}},
        {draftAt(Step::folder, "A"), {true, true, false, false}},
        {draftAt(Step::look, "A"), {true, true, true, true}},
        {draftAt(Step::details, ""), {true, true, false, false}},
        {draftAt(Step::details, "", true), {true, true, true, true}},
    };
    for (const auto& c : cases) {
        std::vector<bool> got;
        for (int i = 0; i < 4; ++i) got.push_back(projectCanJump(c.draft, i));
        EXPECT_EQ(got, c.jumpable) << c.draft.name << " at " << static_cast<int>(c.draft.step);
        // Indexes outside 0 to 3 are refused in every case, the editing one included, where all
        // real rows are open.
        EXPECT_FALSE(projectCanJump(c.draft, 4));
        EXPECT_FALSE(projectCanJump(c.draft, -1));
    }
    EXPECT_EQ(projectSidebarSteps(), (std::vector<std::string>{"Folder", "Details", "Look", "Review"}));
}

TEST(ProjectWizardRules, AChosenFolderNamesTheProjectAndFillsEmptyNotes) {
    // The fields not named here keep their defaults, so this stands for a folder that has a README
    // and is not a git repository.
    FolderFacts readme{.readme = "From the README."};
    FolderFacts none;
    struct Case {
        const char* name;
        std::optional<std::string> path;
        std::string typedName;
        std::string notes;
        std::string chosen;
        FolderFacts facts;
        std::string expectName;
        std::string expectNotes;
    };
    // The name is replaced when it is empty or still equals what the old path would give.
    // "/w/my-app" gives "My app", so that name follows to "Other project", while "Website" differs
    // and stays. Notes are filled only when empty, whichever folder is chosen. A single space is
    // not empty here, although the primary action treats it as no name.
    const Case cases[] = {
        {"empty draft", std::nullopt, "", "", "/w/my-app", readme, "My app", "From the README."},
        {"name follows an untouched name", "/w/my-app", "My app", "From the README.", "/w/other_project", readme,
         "Other project", "From the README."},
        {"a name of one's own stays", "/w/my-app", "Website", "", "/w/other", readme, "Website", "From the README."},
        {"the same folder again refills emptied notes", "/w/my-app", "My app", "", "/w/my-app", readme, "My app",
         "From the README."},
        {"typed notes are never replaced", std::nullopt, "", "Mine.", "/w/app", readme, "App", "Mine."},
        {"a space counts as a name", std::nullopt, " ", "", "/w/app", none, " ", ""},
        {"no README leaves the notes empty", std::nullopt, "", "", "/w/app", none, "App", ""},
    };
    for (const auto& c : cases) {
        ProjectDraft d;
        d.path = c.path;
        d.name = c.typedName;
        d.notes = c.notes;
        // The draft to check is the one returned, not the one passed in.
        auto got = withFolder(d, c.chosen, c.facts);
        EXPECT_EQ(got.path, c.chosen) << c.name;
        EXPECT_EQ(got.name, c.expectName) << c.name;
        EXPECT_EQ(got.notes, c.expectNotes) << c.name;
    }
}

TEST(ProjectWizardRules, FactRowsAndReviewTags) {
    // Joins title and detail into one string, so a single comparison covers the text and the order
    // of the rows.
    auto titles = [](const std::vector<FactRowValue>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.title + " | " + r.detail);
        return out;
    };
    // The rows come in a fixed order: git, DIVOZO.md, README. A missing item gets a row of its own
    // instead of being left out.
    EXPECT_EQ(titles(factRows(FolderFacts{.isGit = true, .branch = "main", .readme = "Prose."})),
              (std::vector<std::string>{"Git repository | On main. Coding tasks get their own worktree and branch.",
                                        "No DIVOZO.md | Optional. Add one any time with the project's conventions.",
                                        "README found | Prose."}));
    // A git folder whose branch is unknown keeps its title but loses the "On ..." sentence and the
    // mention of a branch.
    EXPECT_EQ(titles(factRows(FolderFacts{.isGit = true, .hasDivozo = true})),
              (std::vector<std::string>{"Git repository | Coding tasks get their own worktree.",
                                        "DIVOZO.md found | Everyone reads it before working here.",
                                        "No README | You can write notes for the team next."}));
    EXPECT_EQ(titles(factRows(FolderFacts{}))[0],
              "Not a git repository | Employees can still work here; worktrees and pull requests need git.");

    auto texts = [](const std::vector<ReviewTag>& tags) {
        std::vector<std::string> out;
        for (const auto& t : tags) out.push_back(t.text + " " + t.symbol);
        return out;
    };
    // A default draft has no path and its own look, which gives exactly these two tags. No facts
    // exist without a folder, hence nullopt.
    ProjectDraft noFolder;
    EXPECT_EQ(texts(reviewTags(noFolder, std::nullopt)),
              (std::vector<std::string>{"No folder folder", "Its own look paintpalette"}));
    ProjectDraft withPath;
    withPath.path = "/w/app";
    withPath.ownLook = false;
    EXPECT_EQ(texts(reviewTags(withPath, FolderFacts{.isGit = true, .branch = "dev", .hasDivozo = true})),
              (std::vector<std::string>{"git · dev arrow.triangle.branch", "DIVOZO.md doc.text",
                                        "Workspace look paintpalette"}));
    // Unlike the fact rows, the tags leave out what was not found. With no branch the text is
    // plain "git", and without a DIVOZO.md there is no tag for it.
    EXPECT_EQ(texts(reviewTags(withPath, FolderFacts{.isGit = true})),
              (std::vector<std::string>{"git arrow.triangle.branch", "Workspace look paintpalette"}));
    // A chosen folder with nothing found in it still drops the "No folder" tag, so the look tag
    // stands alone.
    EXPECT_EQ(texts(reviewTags(withPath, FolderFacts{})), (std::vector<std::string>{"Workspace look paintpalette"}));
}

TEST(ProjectWizardRules, TheTeamSentenceCountsCurrentEmployees) {
    auto people = [](std::vector<std::string> names, int fired = 0) {
        std::vector<Employee> out;
        for (auto& n : names) {
            Employee e;
            e.name = n;
            out.push_back(e);
        }
        for (int i = 0; i < fired; ++i) {
            Employee e;
            e.name = "Gone";
            // Having any value here marks the employee as gone. The time itself does not matter,
            // so a default one will do.
            e.firedAt = Timestamp{};
            out.push_back(e);
        }
        return out;
    };
    EXPECT_EQ(teamSentence({}), "Your team will work here.");
    // Two former employees and no current ones read the same as an empty list.
    EXPECT_EQ(teamSentence(people({}, 2)), "Your team will work here.");
    // One person is called by the first word of the name, so "Iris Chen" becomes "Iris". The
    // former employee does not turn the sentence into a count.
    EXPECT_EQ(teamSentence(people({"Iris Chen"}, 1)), "Iris works here too.");
    // Ten employees go in, three of them gone, which leaves 7.
    EXPECT_EQ(teamSentence(people({"A", "B", "C", "D", "E", "F", "G"}, 3)), "Your 7 people work here too.");
}

} // namespace
} // namespace didid
