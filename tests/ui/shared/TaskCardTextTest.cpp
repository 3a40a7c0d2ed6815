// What a board card writes besides the task's own words: overdue by status and instant,
// the due date and its tooltip, the "+n" of labels, the subtask count and the signs of the
// head row.

#include "ui/shared/TaskCardText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Compares the small text functions of a board card with tables of expected strings, so no window
// or store is involved. Each table loop prints its input on a mismatch and goes on to the next
// row. Instants are made in the machine's local zone because the card's functions are handed no
// zone: a due time of 17:00 built here should read 5:00 PM wherever the tests run. The language of
// the date texts is passed by name, so the desktop's own setting does not decide them.
Timestamp cardLocalAt(int y, int mo, int d, int h, int mi = 0) {
    return fromMillis(QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch());
}

TEST(TaskCardTextTest, OverdueOnlyForOpenTasksDueStrictlyBeforeNow) {
    using S = TaskStatus;
    const Timestamp now = cardLocalAt(2026, 6, 5, 12);
    // One millisecond on each side of now: together with the row due at now itself, this tells a
    // strict comparison from one that would count the due instant as overdue.
    const auto before = now - std::chrono::milliseconds(1), after = now + std::chrono::milliseconds(1);
    struct Case {
        const char* name;
        S status;
        std::optional<Timestamp> due;
        bool overdue;
    } cases[] = {
        {"open, past", S::todo, before, true},
        {"in progress, a day past", S::inProgress, now - std::chrono::hours(24), true},
        {"blocked, past", S::blocked, before, true},
        {"backlog, past", S::backlog, before, true},
        {"in review, past", S::inReview, before, true},
        {"due this very instant", S::todo, now, false},
        {"due later", S::todo, after, false},
        {"no due date", S::todo, std::nullopt, false},
        {"done, past", S::done, before, false},
        {"cancelled, past", S::cancelled, before, false},
    };
    for (const auto& c : cases) EXPECT_EQ(TaskCardText::overdue(c.status, c.due, now), c.overdue) << c.name;
}

TEST(TaskCardTextTest, DueDateIsMonthAndDayTheTooltipAddsYearAndTime) {
    const Timestamp due = cardLocalAt(2026, 6, 5, 17);
    EXPECT_EQ(TaskCardText::dueText(due, "en_US").toStdString(), "Jun 5");
    // Another year is still month and day only.
    EXPECT_EQ(TaskCardText::dueText(cardLocalAt(2031, 12, 24, 9), "en_US").toStdString(), "Dec 24");
    // German puts the day first, so the order of the parts has to come from the locale and not
    // just the month's name.
    EXPECT_EQ(TaskCardText::dueText(due, "de_DE").toStdString(), "5. Juni");

    // The overdue flag is handed in, not worked out from the instant; when set, the single word
    // replaces the date.
    EXPECT_EQ(TaskCardText::dueTooltip(due, true, "en_US").toStdString(), "Overdue");
    QString tip = TaskCardText::dueTooltip(due, false, "en_US");
    EXPECT_TRUE(tip.startsWith("Due Jun 5, 2026")) << tip.toStdString();
    // Hour and PM are looked for apart because the kind of space between them varies with the
    // locale data.
    EXPECT_TRUE(tip.contains("5:00")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("PM")) << tip.toStdString();
}

TEST(TaskCardTextTest, CountsOfLabelsAndSubtasks) {
    // Three labels fit on a card, so the text is empty up to 3 and then counts the rest: 12 labels
    // give 12 - 3 = "+9".
    struct LabelCase {
        int count;
        const char* more;
    } labels[] = {{0, ""}, {1, ""}, {3, ""}, {4, "+1"}, {5, "+2"}, {12, "+9"}};
    for (const auto& c : labels) EXPECT_EQ(TaskCardText::moreLabels(c.count).toStdString(), c.more) << c.count;

    // A total of 0 silences the text even when done is 2, while 0 done of 3 still reads "0/3".
    struct ProgressCase {
        int done, total;
        const char* text;
    } progress[] = {{0, 0, ""}, {0, 3, "0/3"}, {1, 4, "1/4"}, {3, 3, "3/3"}, {2, 0, ""}, {0, 1, "0/1"}};
    for (const auto& c : progress)
        EXPECT_EQ(TaskCardText::progress(c.done, c.total).toStdString(), c.text) << c.done << "/" << c.total;
}

TEST(TaskCardTextTest, SignsOfTheHeadRow) {
    EXPECT_EQ(TaskCardText::needsYouTooltip("").toStdString(), "Needs you");
    // The reason as stored, markup and all.
    EXPECT_EQ(TaskCardText::needsYouTooltip("Waiting on <b>keys</b>").toStdString(), "Needs you: Waiting on <b>keys</b>");

    using Sign = TaskCardText::Sign;
    // Priorities 0 and 1 carry a sign. The normal and low ones, and values outside the range on
    // either side, give an empty Sign, so -1 is not read as urgent here.
    struct PriorityCase {
        int64_t priority;
        Sign sign;
    } priorities[] = {
        {0, {"exclamationmark.square.fill", "Urgent", "red"}},
        {1, {"chevron.up.square.fill", "High priority", "orange"}},
        {2, {}},
        {3, {}},
        {-1, {}},
        {4, {}},
        {99, {}},
    };
    for (const auto& c : priorities) EXPECT_EQ(TaskCardText::priorityGlyph(c.priority), c.sign) << c.priority;

    // The coding flag decides whether there is a sign at all; the pull request then merely swaps
    // the text and colour.
    struct CodingCase {
        bool coding, pr;
        Sign sign;
    } coding[] = {
        {false, false, {}},
        // A pull request without a repository is no coding work.
        {false, true, {}},
        {true, false, {"arrow.triangle.branch", "Coding task", "secondary"}},
        {true, true, {"arrow.triangle.branch", "Pull request open", "inReview"}},
    };
    for (const auto& c : coding)
        EXPECT_EQ(TaskCardText::codingSign(c.coding, c.pr), c.sign) << c.coding << c.pr;
}

} // namespace
} // namespace didid::test
