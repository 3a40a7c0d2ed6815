// The settings panes' texts and rules as plain values: the commit rules their inputs
// follow, the repositories' patterns, scripts and summaries, and the departments' counts.

#include "ui/UiTestSupport.h"

#include "ui/settings/CommitEdit.h"
#include "ui/settings/panes/DepartmentSettings.h"
#include "ui/settings/panes/RepositorySettings.h"
#include "ui/settings/panes/WorkspaceSettings.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace didid::test {
namespace {

// One step of an edit: focus in, type, Return, focus out, or the store changing the value.
struct PaneEditStep {
    // The text is read only for type and stored. In the other three kinds it stays empty and means
    // nothing.
    enum Kind { focusIn, type, submit, focusOut, stored } kind;
    QString text = {};
};

// Each case plays its steps on a bare CommitEdit, with no window or store behind it. The rule
// under test compares the text on leaving with the value the edit last knew. A store change alone
// is therefore no edit, and typing something and then typing it back is none either.
TEST(PaneEditRules, HandsTextOverOnlyWhenTheCeoChangedItSinceFocusing) {
    struct Case {
        const char* name;
        // A single-line edit trims what it hands over and reacts to Return. With false, spaces are
        // kept and submit does nothing, so "npm i " is handed over once, on focus out.
        bool singleLine;
        QString value;
        std::vector<PaneEditStep> steps;
        QStringList committed;
        QString shown;
    };
    using S = PaneEditStep;
    // Take the unanswered Return: the value is "a" and " b " is typed. Submit hands over "b", but
    // no stored step follows, so the edit still differs from "a" and focus out hands over "b"
    // again. The field keeps " b " as typed. In the case before it the stored "b" arrives in
    // between, so leaving finds nothing new.
    const std::vector<Case> cases = {
        {"focused and left while the store changed: the newer value stays", true, "Kestrel",
         {{S::focusIn}, {S::stored, "Kestrel Labs"}, {S::focusOut}}, {}, "Kestrel Labs"},
        {"focused and left untouched", true, "Kestrel", {{S::focusIn}, {S::focusOut}}, {}, "Kestrel"},
        {"typed, then left", true, "Kestrel", {{S::focusIn}, {S::type, "Falcon"}, {S::focusOut}}, {"Falcon"}, "Falcon"},
        {"the same word with spaces around it", true, "Kestrel",
         {{S::focusIn}, {S::type, "  Kestrel  "}, {S::submit}, {S::focusOut}}, {}, "Kestrel"},
        {"cleared and left", true, "Kestrel", {{S::focusIn}, {S::type, ""}, {S::focusOut}}, {""}, ""},
        {"Return, stored, then left: one hand-over", true, "a",
         {{S::focusIn}, {S::type, " b "}, {S::submit}, {S::stored, "b"}, {S::focusOut}}, {"b"}, "b"},
        {"Return unanswered (a failed write), then left: handed over again", true, "a",
         {{S::focusIn}, {S::type, " b "}, {S::submit}, {S::focusOut}}, {"b", "b"}, " b "},
        {"typed over a value changed meanwhile: the typing wins", true, "a",
         {{S::focusIn}, {S::stored, "c"}, {S::type, "b"}, {S::focusOut}}, {"b"}, "b"},
        {"an editor keeps spaces and takes no Return", false, "npm i",
         {{S::focusIn}, {S::type, "npm i "}, {S::submit}, {S::focusOut}}, {"npm i "}, "npm i "},
        {"typed back to what it was", true, "a", {{S::focusIn}, {S::type, "ab"}, {S::type, "a"}, {S::focusOut}}, {}, "a"},
    };
    qtApp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommitEdit edit;
        edit.setSingleLine(c.singleLine);
        edit.setValue(c.value);
        // The listener is connected after the first setValue, so the list can hold only what the
        // steps themselves cause.
        QStringList got;
        QObject::connect(&edit, &CommitEdit::committed, [&](const QString& t) { got << t; });
        for (const auto& s : c.steps) switch (s.kind) {
            case S::focusIn: edit.focusIn(); break;
            case S::type: edit.setText(s.text); break;
            case S::submit: edit.submit(); break;
            case S::focusOut: edit.focusOut(); break;
            // This is the same call that gave the edit its first value. What differs is that it
            // can arrive between focus in and focus out.
            case S::stored: edit.setValue(s.text); break;
            }
        // The whole list is compared, so a hand-over made twice fails just as one left out does.
        EXPECT_EQ(got, c.committed);
        EXPECT_EQ(edit.text(), c.shown);
    }
}

// Patterns are split at commas and trimmed, and empty pieces are dropped. Spaces inside a pattern
// and duplicates survive: "a,a, b c " gives "a", "a" and "b c".
TEST(RepositorySettingsValues, PatternsAndScriptsAsStored) {
    const std::vector<std::pair<QString, std::vector<std::string>>> patterns = {
        {".env, .env.*", {".env", ".env.*"}},
        {",, .env ,\t, ,.envrc,", {".env", ".envrc"}},
        {"", {}},
        {"a,a, b c ", {"a", "a", "b c"}},
    };
    for (const auto& [text, want] : patterns) EXPECT_EQ(repoPatterns(text), want) << text.toStdString();

    // A script of nothing but whitespace counts as no script. Any other script keeps its text
    // exactly, including the final newline, so trimming may serve for the emptiness check but not
    // for the stored value.
    EXPECT_EQ(repoScript("\n  \n"), std::nullopt);
    EXPECT_EQ(repoScript("npm install\n"), std::optional<std::string>("npm install\n"));
    EXPECT_EQ(repoScript(""), std::nullopt);
}

TEST(RepositorySettingsValues, SummaryAndRemovalCountTheEmployeesUsingIt) {
    Repo repo = Repo::make("r1", "c1", "shop", "/src/shop", "main", std::nullopt);
    CompanySnapshot snap;
    // Builds a team of n employees who have the repository as their default, plus one who has
    // none. The extra person makes the team size differ from the expected count: with n = 1 the
    // team has two people and the text must still say "1 employee".
    auto withUsers = [&](int n) {
        snap.employees.clear();
        for (int i = 0; i < n; ++i) {
            Employee e;
            e.id = "e" + std::to_string(i);
            e.defaultRepoId = repo.id;
            snap.employees.push_back(e);
        }
        Employee other;
        other.id = "x";
        snap.employees.push_back(other);
    };
    struct Case {
        int users;
        std::optional<std::string> remote;
        QString summary;
        QString message;
    };
    // The summary joins its parts with a middle dot and leaves out a part that has nothing to say:
    // no users, no remote. The last case has users but no remote.
    const std::vector<Case> cases = {
        {0, std::nullopt, "Default branch main", "Didid forgets this repository. Nothing on disk is deleted."},
        {1, "git@x:shop.git", "Default branch main \u00b7 default for 1 employee \u00b7 git@x:shop.git",
         "Didid forgets this repository and clears it as the default for 1 employee. Nothing on disk is deleted."},
        {3, std::nullopt, "Default branch main \u00b7 default for 3 employees",
         "Didid forgets this repository and clears it as the default for 3 employees. Nothing on disk is deleted."},
    };
    for (const auto& c : cases) {
        withUsers(c.users);
        // The remote is set in every round, including to nullopt, because the same repo object
        // serves all cases.
        repo.remoteURL = c.remote;
        EXPECT_EQ(repoSummary(repo, snap), c.summary);
        EXPECT_EQ(repoRemoveMessage(repo, snap), c.message);
    }
}

// One is the only count with a wording of its own. Zero takes the plural in the count but a
// separate sentence in the delete message.
TEST(DepartmentSettingsValues, CountsAndDeleteMessages) {
    const std::vector<std::tuple<size_t, QString, QString>> cases = {
        {0, "0 people", "No one is in this department."},
        {1, "1 person", "1 person will be left without a department."},
        {2, "2 people", "2 people will be left without a department."},
    };
    for (const auto& [n, count, message] : cases) {
        EXPECT_EQ(peopleCount(n), count);
        EXPECT_EQ(departmentDeleteMessage(n), message);
    }
    EXPECT_EQ(departmentIcons().size(), 10);
    EXPECT_EQ(departmentIcons().front(), "folder");
}

TEST(WorkspaceSettingsValues, ChiefCaptionAndArchiveMessage) {
    CompanySnapshot snap;
    snap.company = Company::make({"c1", "Kestrel", "kestrel", "KES"});
    Employee nora;
    nora.id = "nora";
    nora.name = "Nora";
    EXPECT_EQ(chiefCaption(snap), "None yet.");
    // An id alone is not enough for the caption: it must also match someone in the snapshot's
    // employees, who are still none at this point.
    snap.company->chiefOfStaffId = "nora";
    EXPECT_EQ(chiefCaption(snap), "None yet.");  // not on the team (fired)
    // Seven copies of one employee serve both checks. The caption finds Nora by her id, and the
    // archive message counts list entries, not distinct people.
    snap.employees = {nora, nora, nora, nora, nora, nora, nora};
    EXPECT_EQ(chiefCaption(snap), "Nora runs the team day to day and is your main point of contact.");
    EXPECT_EQ(archiveWorkspaceMessage(snap), "All 7 employees will stop working. Their files stay on disk.");
}

} // namespace
} // namespace didid::test
