// The task board's rules over plain tasks: what the filters and the search let through,
// the filter counts, the label menu's order, subtask progress, the subtitles, the key a
// drop writes, and one card's values.

#include "ui/board/BoardRules.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

using BoardRules::AssigneeFilter;
using BoardRules::Filters;
using TS = TaskStatus;

// Key and title are derived from the id, so boardTask("22") is "KES-22", "Task 22"; the search and
// accessible name cases rely on that form. Fields not set here keep their defaults, and a test
// overrides just what its case needs.
WorkTask boardTask(const std::string& id, TS status = TS::todo, double key = 0) {
    WorkTask t;
    t.id = id;
    t.key = "KES-" + id;
    t.title = "Task " + id;
    t.status = status;
    t.sortKey = key;
    return t;
}

// The pointers refer to the elements of the passed vector, so that vector has to outlive the
// result and must not grow or shrink while it is in use.
std::vector<const WorkTask*> pointers(const std::vector<WorkTask>& tasks) {
    std::vector<const WorkTask*> out;
    for (const auto& t : tasks) out.push_back(&t);
    return out;
}

TEST(BoardRulesTest, FiltersAndSearchDecideWhatTheBoardShows) {
    WorkTask invoice = boardTask("1");
    invoice.title = "Send the INVOICE reminders";
    invoice.departmentId = "d1";
    invoice.assigneeId = "e1";
    invoice.labels = {"Design", "billing"};
    WorkTask plain = boardTask("22");
    // The counterpart to the invoice task: no department and no assignee, so the unassigned filter
    // lets it through, and "invoice" stands only in its description, which the search must not
    // read.
    plain.title = "Plain work";
    plain.descriptionMD = "mentions invoice only here";
    plain.labels = {"design"};

    Filters none;
    Filters search;
    // Blanks at both ends, a tab among them, have to go before the comparison; "invoice" then
    // finds "INVOICE" in the title whatever its case.
    search.search = "  invoice\t";
    Filters spaces;
    spaces.search = "   ";
    Filters byKey;
    byKey.search = "kes-22";
    Filters byLabelText;
    byLabelText.search = "DESIGN";
    Filters exactLabel;
    exactLabel.label = "Design";
    Filters department;
    department.departmentId = "d1";
    Filters unassigned;
    unassigned.assignee = {AssigneeFilter::Kind::unassigned, ""};
    Filters employee;
    employee.assignee = {AssigneeFilter::Kind::employee, "e1"};
    Filters lineBreak;
    // Unlike the tab above, the line break stays part of the searched text, so "invoice\n" is
    // found in neither task.
    lineBreak.search = "invoice\n";
    Filters gone;
    gone.assignee = {AssigneeFilter::Kind::employee, "nobody"};

    // The expected count covers department, label and assignee. Search text adds nothing to it yet
    // still makes the board count as filtering, which is why the search rows pair 0 with true.
    struct Case {
        const char* name;
        Filters filters;
        bool invoiceShown, plainShown;
        int count;
        bool filtering;
    };
    for (const auto& c : std::vector<Case>{
             {"nothing set", none, true, true, 0, false},
             {"search trimmed, any case, not the description", search, true, false, 0, true},
             {"spaces only let all through but count as filtering", spaces, true, true, 0, true},
             {"search by key", byKey, false, true, 0, true},
             {"search finds labels in any case", byLabelText, true, true, 0, true},
             {"label filter is exact", exactLabel, true, false, 1, true},
             {"department is the task's own", department, true, false, 1, true},
             {"unassigned only", unassigned, false, true, 1, true},
             {"one employee", employee, true, false, 1, true},
             {"a line break is not trimmed", lineBreak, false, false, 0, true},
             {"an employee who is gone still filters", gone, false, false, 1, true},
         }) {
        // All rows share the same expectation lines, so the row's name in the trace is what tells
        // which one failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BoardRules::matches(invoice, c.filters), c.invoiceShown);
        EXPECT_EQ(BoardRules::matches(plain, c.filters), c.plainShown);
        EXPECT_EQ(BoardRules::filterCount(c.filters), c.count);
        EXPECT_EQ(BoardRules::isFiltering(c.filters), c.filtering);
    }
    // Label, department and assignee together count 3, and a task must pass all of them at once;
    // the invoice task has "Design", "d1" and "e1".
    Filters three = exactLabel;
    three.departmentId = "d1";
    three.assignee = {AssigneeFilter::Kind::employee, "e1"};
    EXPECT_EQ(BoardRules::filterCount(three), 3);
    EXPECT_TRUE(BoardRules::matches(invoice, three));
}

TEST(BoardRulesTest, LabelsAreDistinctAndSortedIgnoringCaseStably) {
    std::vector<WorkTask> tasks{boardTask("1"), boardTask("2"), boardTask("3")};
    // "UI" occurs in two tasks and is listed once, while "ui" counts as a label of its own because
    // duplicates are told apart by case. Sorting ignores case, so "Beta" follows "alpha", and the
    // equal pair keeps the order in which it was met: "UI" from the first task, then "ui" from the
    // second.
    tasks[0].labels = {"gamma", "UI", "Beta"};
    tasks[1].labels = {"alpha", "ui", "gamma"};
    tasks[2].labels = {"UI"};
    EXPECT_EQ(BoardRules::allLabels(pointers(tasks)), (QStringList{"alpha", "Beta", "gamma", "UI", "ui"}));
    EXPECT_TRUE(BoardRules::allLabels({}).isEmpty());
}

TEST(BoardRulesTest, ProgressCountsSubtasksThatAreNotCancelledAndNeedsYouFollowsTheInbox) {
    std::vector<WorkTask> tasks{boardTask("p"), boardTask("a", TS::done), boardTask("b", TS::cancelled),
                                boardTask("c", TS::todo), boardTask("q"), boardTask("d", TS::cancelled)};
    // p gets one done, one cancelled and one open child. Leaving out the cancelled one gives 1
    // done of 2.
    for (auto* child : {&tasks[1], &tasks[2], &tasks[3]}) child->parentTaskId = "p";
    // The only child of q is cancelled, so nothing is left to count and q must get no entry at
    // all, not one of 0 out of 0; hence the size of 1 below.
    tasks[5].parentTaskId = "q";
    auto progress = BoardRules::progress(pointers(tasks));
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress.at("p"), (BoardRules::Progress{1, 2}));

    // The middle item is left without a task id on purpose: it must add nothing to the set, not
    // even an empty id.
    std::vector<InboxItem> inbox(3);
    inbox[0].taskId = "p";
    inbox[2].taskId = "x";
    EXPECT_EQ(BoardRules::needsHuman(inbox), (std::unordered_set<std::string>{"p", "x"}));
}

TEST(BoardRulesTest, SubtitlesAndColumns) {
    // Just 1 takes the singular; 0 is worded as a plural here, whereas the routines subtitle has a
    // sentence of its own for 0.
    EXPECT_EQ(BoardRules::subtitle(0).toStdString(), "0 open tasks");
    EXPECT_EQ(BoardRules::subtitle(1).toStdString(), "1 open task");
    EXPECT_EQ(BoardRules::subtitle(5).toStdString(), "5 open tasks");
    EXPECT_EQ(BoardRules::routinesSubtitle(0).toStdString(), "Nothing scheduled");
    EXPECT_EQ(BoardRules::routinesSubtitle(1).toStdString(), "1 routine");
    EXPECT_EQ(BoardRules::routinesSubtitle(3).toStdString(), "3 routines");
    // Cancelled is left out unless asked for, and then it comes last, so switching it on does not
    // shift the other columns.
    EXPECT_EQ(BoardRules::columns(false).size(), 6u);
    EXPECT_EQ(BoardRules::columns(true).back(), TS::cancelled);
}

TEST(BoardRulesTest, ADropsKeyComesFromItsNeighboursInTheWholeColumn) {
    // In Progress: a 100, b 300 (hidden by a filter on the board: still a neighbour),
    // c 500; the snapshot lists c before b. Todo: m 700. Review: empty.
    std::vector<WorkTask> tasks{boardTask("a", TS::inProgress, 100), boardTask("c", TS::inProgress, 500),
                                boardTask("b", TS::inProgress, 300), boardTask("m", TS::todo, 700)};
    struct Case {
        const char* name;
        std::string dragged;
        TS status;
        // The id of the card the drop lands above; without a value the drop goes to the end of the
        // column.
        std::optional<std::string> before;
        // No value means the drop changes nothing and no key is to be written.
        std::optional<double> key;
    };
    // Between two cards the key is the mean of both: m above c falls between b 300 and c 500, so
    // 400. At an end it is 1024 beyond the outermost card, which may go below zero: 100 - 1024 =
    // -924. The dragged card is taken out first: b above c sees a 100 and c 500 and gets 300, and
    // a above b sees b as the first card. Just a drop onto the card itself yields no key.
    for (const auto& c : std::vector<Case>{
             {"onto the first card", "m", TS::inProgress, "a", 100 - 1024},
             {"between two cards", "m", TS::inProgress, "c", 400},
             {"at the end", "m", TS::inProgress, std::nullopt, 500 + 1024},
             {"into an empty column", "m", TS::inReview, std::nullopt, 1024},
             {"onto itself", "b", TS::inProgress, "b", std::nullopt},
             {"the dragged card is no neighbour", "b", TS::inProgress, "c", 300},
             {"onto the card right below it", "a", TS::inProgress, "b", 300 - 1024},
             {"at the end of its own column when last", "c", TS::inProgress, std::nullopt, 300 + 1024},
             {"before a card of another column is the end", "a", TS::inProgress, "m", 500 + 1024},
             {"before an unknown card is the end", "a", TS::todo, "zz", 700 + 1024},
             {"alone in its own column", "m", TS::todo, std::nullopt, 1024},
         }) {
        SCOPED_TRACE(c.name);
        // Both sides are optionals, so an expected empty value matches only an empty result. The
        // keys are whole numbers that a double holds exactly, so plain equality is enough.
        EXPECT_EQ(BoardRules::dropKey(pointers(tasks), c.dragged, c.status, c.before), c.key);
    }
}

TEST(BoardRulesTest, CardValues) {
    // Noon local time keeps the date clear of midnight. Thirty hours earlier is the morning of
    // June 9, so the past rows read "Jun 9" and the row due at this very moment reads "Jun 10".
    auto now = fromMillis(QDateTime(QDate(2026, 6, 10), QTime(12, 0)).toMSecsSinceEpoch());
    auto past = now - std::chrono::hours(30);
    struct Case {
        const char* name;
        TS status;
        bool inboxNeeds;
        bool repo, pr;
        std::optional<Timestamp> due;
        bool needsYou, coding, hasPr, overdue;
        const char* dueText;
        // The tooltip's start: "Overdue", or "Due " with the date and its year.
        const char* dueTip;
    };
    // Overdue needs both an open task and a due time strictly before now: the done task with the
    // same past date only gets "Due Jun 9, 2026". A PR counts only along with a repository, so the
    // row with a PR alone shows neither sign.
    for (const auto& c : std::vector<Case>{
             {"plain", TS::todo, false, false, false, {}, false, false, false, false, "", ""},
             {"blocked always needs you", TS::blocked, false, false, false, {}, true, false, false, false, "", ""},
             {"an inbox item needs you", TS::done, true, false, false, {}, true, false, false, false, "", ""},
             {"coding without a PR", TS::inProgress, false, true, false, {}, false, true, false, false, "", ""},
             {"PR without a repository is no sign", TS::inProgress, false, false, true, {}, false, false, false, false, "", ""},
             {"coding with a PR", TS::inReview, false, true, true, {}, false, true, true, false, "", ""},
             {"open and past due", TS::backlog, false, false, false, past, false, false, false, true, "Jun 9", "Overdue"},
             {"done and past due", TS::done, false, false, false, past, false, false, false, false, "Jun 9", "Due Jun 9, 2026"},
             {"due right now is not overdue", TS::todo, false, false, false, now, false, false, false, false, "Jun 10", "Due Jun 10, 2026"},
         }) {
        SCOPED_TRACE(c.name);
        WorkTask t = boardTask("t", c.status);
        if (c.repo) t.repoId = "r1";
        if (c.pr) t.prURL = "https://example.com/pr/1";
        t.dueAt = c.due;
        // The clock and the locale are passed in, so the date texts and the overdue flag depend
        // neither on the day of the run nor on the machine's language.
        auto card = BoardRules::card(t, std::nullopt, std::nullopt, c.inboxNeeds, now, "en_US");
        EXPECT_EQ(card.needsYou, c.needsYou);
        EXPECT_EQ(card.coding, c.coding);
        EXPECT_EQ(card.hasPr, c.hasPr);
        EXPECT_EQ(card.overdue, c.overdue);
        EXPECT_EQ(card.dueText.toStdString(), c.dueText);
        // An empty expectation has to be compared as empty: every string starts with "", so
        // startsWith alone would accept any tooltip in the rows without a due date.
        EXPECT_TRUE(*c.dueTip ? card.dueTip.startsWith(QString::fromUtf8(c.dueTip)) : card.dueTip.isEmpty())
            << card.dueTip.toStdString();
        EXPECT_EQ(card.status.toStdString(), std::string(toString(c.status)));
    }
}

// What a screen reader says of a card, and the avatar it draws, from the task and its
// assignee.
TEST(BoardRulesTest, ACardsAccessibleNameSkipsWhatItLacks) {
    const auto now = fromMillis(QDateTime(QDate(2026, 6, 1), QTime(9, 0)).toMSecsSinceEpoch());
    // Four days after now, so the task is not overdue and the name ends in the plain date, "Jun
    // 5".
    const auto due = fromMillis(QDateTime(QDate(2026, 6, 5), QTime(17, 0)).toMSecsSinceEpoch());
    // Passed for each row, also those without an assignee, so the check below shows that the card
    // drops the avatar and not merely that none was given.
    const QVariantMap fox{{"emoji", QStringLiteral("🦊")}, {"hue", 0.3}};
    struct Case {
        const char* name;
        TS status;
        std::optional<std::string> reason;
        bool inboxNeeds;
        std::optional<QString> assignee;
        std::optional<Timestamp> due;
        const char* expected;
    };
    // The parts come in a fixed order: key, title, need, assignee, due date. The reason is read
    // out only while the task needs you, so the last row's leftover "old" must not appear, and a
    // need without a reason is just "Needs you" with no colon.
    const Case cases[] = {
        {"plain", TS::todo, {}, false, {}, {}, "KES-1, Task 1, Unassigned"},
        {"assigned and due", TS::todo, {}, false, QString("Iris Chen"), due, "KES-1, Task 1, Iris Chen, Jun 5"},
        {"blocked with a reason", TS::blocked, "needs a key", false, {}, {}, "KES-1, Task 1, Needs you: needs a key, Unassigned"},
        {"asked in the inbox, no reason", TS::inProgress, {}, true, QString("Iris Chen"), {},
         "KES-1, Task 1, Needs you, Iris Chen"},
        {"a reason but nothing needed", TS::todo, "old", false, {}, {}, "KES-1, Task 1, Unassigned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkTask t = boardTask("1", c.status);
        t.blockedReason = c.reason;
        t.dueAt = c.due;
        auto card = BoardRules::card(t, c.assignee, std::nullopt, c.inboxNeeds, now, "en_US", fox);
        EXPECT_EQ(card.accessibleName.toStdString(), c.expected);
        // An avatar only for an assignee found among the employees.
        EXPECT_EQ(card.assigneeAvatar, c.assignee ? fox : QVariantMap());
    }
    // A card without a key or title leaves no empty part between the commas.
    BoardRules::Card bare;
    EXPECT_EQ(BoardRules::accessibleName(bare).toStdString(), "Unassigned");
}

} // namespace
} // namespace didid::test
