// The Floor's pure rules: greeting, header texts, the figures of the day, the brief's
// recipient and send state, each card's activity line, task and split companion, cutting
// on user-perceived characters, and the team feed's entries.

#include "ui/floor/FloorRules.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace didid::floor_page {
namespace {

// Checks the Floor's rules as plain functions, without a database, an event loop or a page. Small
// builders make employees, tasks, inbox items and routines with only the fields the rules need,
// and tables of cases run them through one rule at a time. Times are minutes counted from one
// fixed midnight, so the order of events can be read from the numbers. Rules that take pointers
// borrow from vectors the test owns, which must outlive the call.
constexpr int64_t kDay = 1'767'225'600'000; // a midnight, UTC
// Widening to 64 bits comes before the multiplication, so a large minute cannot overflow an int.
// Minute 540 is 09:00 UTC.
Timestamp floorAt(int minute) { return fromMillis(kDay + int64_t{minute} * 60'000); }

// A line or reason left out stays unset, which is what sends the activity rule on to its next
// fallback.
Employee person(const std::string& id, EmployeeStatus status, std::optional<std::string> line = std::nullopt,
                std::optional<std::string> reason = std::nullopt) {
    Employee e;
    e.id = id;
    e.name = "Person " + id;
    e.status = status;
    e.statusLine = std::move(line);
    e.statusReason = std::move(reason);
    return e;
}

Project project(const std::string& id, const std::string& name) {
    Project p;
    p.id = id;
    p.name = name;
    return p;
}

// The key has a hyphen, as in "KIT-1", which the feed test needs to see escaped. Times stay at
// their defaults until a test sets them.
WorkTask task(const std::string& id, TaskStatus status, std::optional<std::string> assignee = std::nullopt) {
    WorkTask t;
    t.id = id;
    t.key = "KIT-" + id;
    t.title = "Task " + id;
    t.status = status;
    t.assigneeId = std::move(assignee);
    return t;
}

// An item without an assignee waits on the CEO; one with an assignee is meant for that employee
// and must not show as waiting on the CEO.
InboxItem inboxItem(InboxKind kind, std::optional<std::string> from = std::nullopt, std::string title = "",
                    std::optional<std::string> assignee = std::nullopt) {
    InboxItem i;
    i.kind = kind;
    i.fromEmployeeId = std::move(from);
    i.title = std::move(title);
    i.assigneeEmployeeId = std::move(assignee);
    return i;
}

// Without a minute the next run stays unset, giving a routine that can be enabled and still have
// no time to show.
Routine routine(const std::string& name, bool enabled, std::optional<int> minute) {
    Routine r;
    r.name = name;
    r.enabled = enabled;
    if (minute) r.nextRunAt = floorAt(*minute);
    return r;
}

// The pointers lead into the given vector, so it must stay alive and must not grow while they are
// in use.
std::vector<const WorkTask*> pointers(const std::vector<WorkTask>& tasks) {
    std::vector<const WorkTask*> out;
    for (const auto& t : tasks) out.push_back(&t);
    return out;
}

// Whether the text ends or starts in the middle of a grapheme cluster of `whole`.
bool cutsCleanly(const QString& whole, const QString& part, bool atEnd) {
    // With atEnd the part is the tail of the whole, so the cut lies where the tail begins;
    // otherwise the part is the head and the cut is at its length. Both count UTF-16 code units,
    // as the boundary finder does.
    qsizetype cut = atEnd ? whole.size() - part.size() : part.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    finder.setPosition(cut);
    return finder.isAtBoundary();
}

TEST(FloorRulesTest, GreetingFollowsTheHour) {
    // The hours sit on both sides of each change: 11 and 12 around noon, 17 and 18 around the
    // evening, with 0 and 23 as the ends of the day.
    struct Case {
        int hour;
        const char* greeting;
    } cases[] = {{0, "Good morning"},    {11, "Good morning"}, {12, "Good afternoon"},
                 {17, "Good afternoon"}, {18, "Good evening"}, {23, "Good evening"}};
    for (const auto& c : cases) EXPECT_EQ(greeting(c.hour).toStdString(), c.greeting) << c.hour;
}

TEST(FloorRulesTest, HeaderTitleAndSubtitle) {
    using S = EmployeeStatus;
    // Three are working, and the queued and idle ones count towards the total only, hence "3 of
    // 5".
    std::vector<Employee> five{person("a", S::working), person("b", S::working), person("c", S::working),
                               person("d", S::queued), person("e", S::idle)};
    // The company's name is left out of the subtitle when there is a workspace whose one project
    // is called exactly "General". A second project, another name or a lower-case "general" brings
    // it back.
    struct Case {
        const char* name;
        bool company;
        std::vector<Project> projects;
        std::vector<Employee> employees;
        const char* title;
        const char* subtitle;
    } cases[] = {
        {"lone General", true, {project("p", "General")}, five, "General", "Good morning \u00b7 3 of 5 working"},
        {"General and another", true, {project("p", "General"), project("q", "Site")}, five, "General",
         "Acme \u00b7 Good morning \u00b7 3 of 5 working"},
        {"lone project of another name", true, {project("p", "Site")}, {}, "Site",
         "Acme \u00b7 Good morning \u00b7 0 of 0 working"},
        {"general is not General", true, {project("p", "general")}, {}, "general",
         "Acme \u00b7 Good morning \u00b7 0 of 0 working"},
        {"no project", true, {}, {person("a", S::waitingOnHuman)}, "Acme", "Acme \u00b7 Good morning \u00b7 0 of 1 working"},
        {"no workspace", false, {}, {}, "Floor", "Good morning \u00b7 0 of 0 working"},
    };
    for (const auto& c : cases) {
        CompanySnapshot snap;
        if (c.company) {
            snap.company = Company{};
            snap.company->name = "Acme";
        }
        snap.projects = c.projects;
        snap.employees = c.employees;
        // The first project serves as the current one. Without projects the title falls back to
        // the company's name, and without a company to "Floor".
        const Project* current = snap.projects.empty() ? nullptr : &snap.projects.front();
        EXPECT_EQ(headerTitle(snap, current).toStdString(), c.title) << c.name;
        EXPECT_EQ(subtitle(snap, current, 9).toStdString(), c.subtitle) << c.name;
    }
}

TEST(FloorRulesTest, TheBriefGoesToTheChiefOfStaffOnlyWhileEmployed) {
    CompanySnapshot snap;
    // A snapshot without a company must give null and not fail on the missing value.
    EXPECT_EQ(chiefOfStaff(snap), nullptr);
    snap.company = Company{};
    snap.employees = {person("a", EmployeeStatus::idle), person("cos", EmployeeStatus::idle)};
    // Having employees is not enough: nobody is the chief until the company names one.
    EXPECT_EQ(chiefOfStaff(snap), nullptr);
    snap.company->chiefOfStaffId = "cos";
    ASSERT_NE(chiefOfStaff(snap), nullptr);
    EXPECT_EQ(chiefOfStaff(snap)->id, "cos");
    // Fired: no longer among the employees.
    snap.employees.pop_back();
    // The company still holds the id "cos", but no employee matches it any more, so the brief has
    // no recipient.
    EXPECT_EQ(chiefOfStaff(snap), nullptr);

    // The two answers differ on purpose. Spaces and tabs alone cannot be sent, while a line break
    // counts as something to send; yet "\n" is still blank, so it can be sent without holding any
    // text.
    struct Case {
        const char* brief;
        bool canSend;
        bool blank;
    } cases[] = {{"", false, true},          {"   ", false, true},       {"\t \t", false, true},
                 {"\n", true, true},         {" \r\n ", true, true},     {"  Ship it \n", true, false},
                 {"x", true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(canSend(QString::fromUtf8(c.brief)), c.canSend) << '"' << c.brief << '"';
        EXPECT_EQ(blankBrief(QString::fromUtf8(c.brief)), c.blank) << '"' << c.brief << '"';
    }
}

TEST(FloorRulesTest, FiguresOfTheDay) {
    using K = InboxKind;
    // Captions come in the order decisions, progress, routines. The earliest enabled routine is
    // named: Digest at 480 goes before Standup at 540, and Old at 420 is passed over because it is
    // disabled. On a tie at 600 the first listed wins. If no enabled routine has a time, the first
    // enabled one is named.
    struct Case {
        const char* name;
        std::vector<InboxItem> inbox;
        std::vector<WorkTask> tasks;
        std::vector<Routine> routines;
        std::vector<std::string> captions;
        // Whether the routine figure shows a time; otherwise its value is a dash, even when the
        // caption names a routine.
        bool routineDue;
    } cases[] = {
        {"nothing", {}, {}, {}, {"No decisions waiting", "In progress", "No routines scheduled"}, false},
        {"one decision besides a report",
         {inboxItem(K::approval), inboxItem(K::report), inboxItem(K::message)},
         {task("1", TaskStatus::inProgress), task("2", TaskStatus::inProgress)},
         {routine("Standup", true, 9 * 60), routine("Digest", true, 8 * 60), routine("Old", false, 7 * 60)},
         {"Decision waiting on you", "In progress", "Next routine \u00b7 Digest"},
         true},
        {"decisions of every kind, some in review",
         {inboxItem(K::permission), inboxItem(K::question), inboxItem(K::hireRequest), inboxItem(K::escalation),
          inboxItem(K::budget), inboxItem(K::breaker), inboxItem(K::loop)},
         {task("1", TaskStatus::inProgress), task("2", TaskStatus::inReview), task("3", TaskStatus::done)},
         {routine("First", true, 600), routine("Second", true, 600)},
         {"Decisions waiting on you", "In progress \u00b7 1 in review", "Next routine \u00b7 First"},
         true},
        {"enabled routines without a next run",
         {},
         {},
         {routine("Off", false, 60), routine("Manual", true, std::nullopt), routine("Later", true, std::nullopt)},
         {"No decisions waiting", "In progress", "Next routine \u00b7 Manual"},
         false},
        {"only disabled routines",
         {},
         {},
         {routine("Off", false, 60)},
         {"No decisions waiting", "In progress", "No routines scheduled"},
         false},
    };
    for (const auto& c : cases) {
        CompanySnapshot snap;
        snap.tasks = c.tasks;
        snap.routines = c.routines;
        auto figs = figures(snap, c.inbox, floorAt(0), "en_US");
        ASSERT_EQ(figs.size(), 3u);
        std::vector<std::string> captions;
        for (const auto& f : figs) captions.push_back(f.caption.toStdString());
        EXPECT_EQ(captions, c.captions) << c.name;
        // The expected number comes from the case's own inbox. In the second case only the
        // approval is a decision, so the figure is 1 although three items wait; in the third all
        // seven kinds count.
        auto decisions = std::count_if(c.inbox.begin(), c.inbox.end(), [](const InboxItem& i) { return isDecision(i.kind); });
        EXPECT_EQ(figs[0].value.toStdString(), std::to_string(decisions)) << c.name;
        // Tasks in review are kept out of this figure and appear only in its caption, as "1 in
        // review".
        auto progress = std::count_if(c.tasks.begin(), c.tasks.end(),
                                      [](const WorkTask& t) { return t.status == TaskStatus::inProgress; });
        EXPECT_EQ(figs[1].value.toStdString(), std::to_string(progress)) << c.name;
        EXPECT_EQ(figs[2].value == QStringLiteral("\u2014"), !c.routineDue) << c.name;
        // The three routes joined into one string check the order of the figures along with their
        // targets.
        EXPECT_EQ(figs[0].route.toStdString() + figs[1].route.toStdString() + figs[2].route.toStdString(),
                  "inboxboardroutines");
        EXPECT_EQ(figs[0].help.toStdString() + "|" + figs[1].help.toStdString() + "|" + figs[2].help.toStdString(),
                  "Open Inbox|Open Board|Open Routines");
    }
}

TEST(FloorRulesTest, ActivityLineByStatusAndLiveState) {
    using S = EmployeeStatus;
    using T = Tone;
    // The line break should become a space and the trailing spaces should go, leaving one line for
    // the card.
    std::string twoLines = "First line\nsecond line  ";
    // The live bits are the tool phrase, then the streamed text. For a queued or working employee
    // the first usable of tool phrase, stream and status line wins, then a placeholder. An offline
    // employee's live bits are ignored. Waiting takes its detail from the inbox title, then the
    // reason, then the line, and puts it in the rest after a colon. Paused skips the status line,
    // while blocked uses it when there is no reason.
    struct Case {
        const char* name;
        Employee e;
        LiveBits live;
        std::optional<std::string> waiting;
        ActivityLine line;
    } cases[] = {
        {"tool phrase wins over streaming text", person("a", S::working, "line"),
         {"Reading App.swift", "streaming"}, {}, {"Reading App.swift", T::emphasised, {}}},
        {"streamed reply as one line", person("a", S::working), {{}, twoLines}, {}, {"First line second line", T::emphasised, {}}},
        {"blank stream falls to the status line", person("a", S::queued, "Planning"), {{}, " \n "}, {},
         {"Planning", T::emphasised, {}}},
        {"queued without anything", person("a", S::queued), {}, {}, {"Queued, starting shortly", T::secondary, {}}},
        {"working without anything", person("a", S::working), {}, {}, {"Working\u2026", T::secondary, {}}},
        {"idle without a line", person("a", S::idle), {}, {}, {"Available", T::tertiary, {}}},
        {"offline with a line", person("a", S::offline, "Back Monday"), {}, {}, {"Back Monday", T::secondary, {}}},
        {"offline without", person("a", S::offline), {"ignored", "ignored"}, {}, {"Offline", T::tertiary, {}}},
        {"waiting with an inbox item", person("a", S::waitingOnHuman, "line", "reason"), {}, "Deploy?",
         {"Waiting on you", T::emphasised, ": Deploy?"}},
        {"waiting on a reason", person("a", S::waitingOnHuman, "line", "reason"), {}, {},
         {"Waiting on you", T::emphasised, ": reason"}},
        {"waiting on a line", person("a", S::waitingOnHuman, "line"), {}, {}, {"Waiting on you", T::emphasised, ": line"}},
        {"waiting alone", person("a", S::waitingOnHuman), {}, {}, {"Waiting on you", T::emphasised, {}}},
        {"paused by the CEO", person("a", S::paused, "line", "Paused by the CEO"), {}, {},
         {"Paused by the CEO", T::secondary, {}}},
        {"paused", person("a", S::paused, "line"), {}, {}, {"Paused", T::secondary, {}}},
        {"blocked on a reason", person("a", S::blocked, "line", "No key"), {}, {}, {"No key", T::secondary, {}}},
        {"blocked on a line", person("a", S::blocked, "line"), {}, {}, {"line", T::secondary, {}}},
        {"blocked", person("a", S::blocked), {}, {}, {"Blocked", T::secondary, {}}},
        {"error", person("a", S::error), {}, {}, {"Error", T::secondary, {}}},
    };
    for (const auto& c : cases) {
        // The text is split in two because the tone belongs to the lead: "Waiting on you" is the
        // lead and ": Deploy?" the rest.
        auto got = activity(c.e, c.live, c.waiting);
        EXPECT_EQ(got.lead.toStdString(), c.line.lead.toStdString()) << c.name;
        EXPECT_EQ(got.tone, c.line.tone) << c.name;
        EXPECT_EQ(got.rest.toStdString(), c.line.rest.toStdString()) << c.name;
    }
}

TEST(FloorRulesTest, StatusWordsAndHoverActions) {
    using S = EmployeeStatus;
    // An idle employee has no word at all, so the card shows none. Error and paused are the two
    // states that can be resumed, matching the hover action the page offers.
    struct Case {
        S status;
        const char* word;
        bool resumable;
    } cases[] = {{S::offline, "Offline", false}, {S::idle, "", false},        {S::queued, "Queued", false},
                 {S::working, "Working", false}, {S::waitingOnHuman, "Needs you", false},
                 {S::blocked, "Blocked", false}, {S::error, "Error", true},    {S::paused, "Paused", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(statusWord(c.status).toStdString(), c.word);
        EXPECT_EQ(resumable(c.status), c.resumable) << c.word;
    }
    // One takes the singular and three the plural.
    EXPECT_EQ(subagentHelp(1).toStdString(), "1 sub-agent running");
    EXPECT_EQ(subagentHelp(3).toStdString(), "3 sub-agents running");
}

TEST(FloorRulesTest, TheCardsTaskAndWaitingDetail) {
    using TS = TaskStatus;
    struct Case {
        const char* name;
        std::vector<WorkTask> tasks;
        const char* chosen; // "" for none
    } cases[] = {
        {"in progress before an earlier todo", {task("1", TS::todo, "a"), task("2", TS::inProgress, "a")}, "2"},
        {"blocked before todo", {task("1", TS::todo, "a"), task("2", TS::blocked, "a"), task("3", TS::blocked, "a")}, "2"},
        {"someone else's", {task("1", TS::inProgress, "b"), task("2", TS::todo, "a")}, "2"},
        {"never review, done, backlog or cancelled",
         {task("1", TS::inReview, "a"), task("2", TS::done, "a"), task("3", TS::backlog, "a"), task("4", TS::cancelled, "a")},
         ""},
    };
    for (const auto& c : cases) {
        // The result points at one of the case's tasks, or is null when none fits; null is turned
        // into an empty string to compare with the table.
        const WorkTask* got = chooseTask(pointers(c.tasks), "a");
        EXPECT_EQ(got ? got->id : std::string(), c.chosen) << c.name;
    }

    // For "a" the first item is from someone else and the second is assigned to "m", so the third
    // is the first that counts. "Later" would fit too but comes after it.
    std::vector<InboxItem> inbox{inboxItem(InboxKind::question, "b", "Not mine"),
                                 inboxItem(InboxKind::question, "a", "To the manager", "m"),
                                 inboxItem(InboxKind::approval, "a", "Deploy?"),
                                 inboxItem(InboxKind::question, "a", "Later")};
    EXPECT_EQ(waitingTitle(inbox, "a"), "Deploy?");
    EXPECT_EQ(waitingTitle(inbox, "c"), std::nullopt);
}

TEST(FloorRulesTest, SplitViewCompanion) {
    std::vector<Employee> abc{person("A", EmployeeStatus::idle), person("B", EmployeeStatus::idle),
                              person("C", EmployeeStatus::idle)};
    // The companion is the first employee other than the one on the card: A for B, but B for A.
    // None is opened when there is nobody else or when an employee page is already showing.
    struct Case {
        std::vector<Employee> people;
        const char* card;
        bool showingEmployee;
        std::optional<std::string> opens;
    } cases[] = {
        {abc, "B", false, "A"}, {abc, "A", false, "B"}, {{abc[0]}, "A", false, std::nullopt}, {abc, "B", true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitCompanion(c.people, c.card, c.showingEmployee), c.opens) << c.card << c.showingEmployee;
}

TEST(FloorRulesTest, CutsKeepWholeCharacters) {
    // A thumbs-up with a skin tone is four UTF-16 code units; a flag two surrogate pairs.
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    // The reply is one "x" and then 150 characters taking turns, flag first. Flag and thumbs-up
    // are four code units each, so a cut that counts code units could easily land inside one.
    QString reply = QStringLiteral("x");
    for (int i = 0; i < 150; ++i) reply += i % 2 ? thumbs : flag;

    QString tail = streamLine(reply.toStdString());
    EXPECT_TRUE(cutsCleanly(reply, tail, true));
    // Of 151 characters the last 140 stay, which is 70 of each kind and 560 code units. The "x"
    // and the first ten symbols are dropped.
    EXPECT_EQ(tail.size(), 70 * thumbs.size() + 70 * flag.size());

    // Five characters are "a", "b", "x", the flag and the thumbs-up: 11 code units, though a
    // reader sees five signs.
    QString head = firstGraphemes(QStringLiteral("ab") + reply, 5);
    EXPECT_EQ(head, QStringLiteral("abx") + flag + thumbs);

    // A long reply read from its end gives what reading it whole gives.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    QString longReply;
    // Every seventh entry is a line break, starting with the first. That makes 1285 families and
    // 215 breaks, 23,345 bytes in UTF-8, far more than the last 140 characters need.
    for (int i = 0; i < 1500; ++i) longReply += (i % 7 ? family : QStringLiteral("\n"));
    // The slow way gives the expected answer: turn the breaks into spaces across the whole reply,
    // then take the last 140 characters.
    QString whole = lastGraphemes(QString(longReply).replace(QLatin1Char('\n'), QLatin1Char(' ')), 140);
    EXPECT_EQ(streamLine(longReply.toStdString()), whole);
    // One to three extra bytes in front shift the offsets of all that follows, so the result
    // cannot depend on how the multi-byte characters happen to line up. The added letters lie far
    // before the part that is shown and must not change it.
    for (int extra = 1; extra < 4; ++extra) {
        std::string shifted = std::string(extra, 'x') + longReply.toStdString();
        EXPECT_EQ(streamLine(shifted), whole) << extra;
    }

    // Plain text: the last 140 characters of 500.
    QString plain;
    for (int i = 0; i < 500; ++i) plain += QChar('a' + i % 26);
    // Each letter is one code unit here, so the plain right(140) is the exact answer.
    EXPECT_EQ(streamLine(plain.toStdString()), plain.right(140));
    // A text shorter than the limit comes back whole, from either end.
    EXPECT_EQ(lastGraphemes(QStringLiteral("short"), 140), QStringLiteral("short"));
    EXPECT_EQ(firstGraphemes(QStringLiteral("short"), 400), QStringLiteral("short"));
}

TEST(FloorRulesTest, TeamFeedEntries) {
    // Builds a post with a chosen time and author; the author's id stays unset for the human and
    // the system.
    auto post = [](const std::string& id, int minute, ActorKind kind, std::optional<std::string> author) {
        UpdatePost p;
        p.id = id;
        p.createdAt = floorAt(minute);
        p.authorKind = kind;
        p.authorId = std::move(author);
        p.bodyMD = "Post " + id;
        return p;
    };
    std::vector<UpdatePost> posts{post("p2", 30, ActorKind::employee, "a"), post("p1", 10, ActorKind::human, std::nullopt)};
    // Tasks 1 and 2 give an entry, for being finished and for being sent to review. Task 4 is
    // still in progress and gives none.
    std::vector<WorkTask> tasks{task("1", TaskStatus::done, "a"), task("2", TaskStatus::inReview, "b"),
                                task("3", TaskStatus::done), task("4", TaskStatus::inProgress, "a")};
    tasks[0].completedAt = floorAt(10); // ties with the CEO's post: the post first
    tasks[1].updatedAt = floorAt(40);
    tasks[1].completedAt = floorAt(50); // not finished: its review time counts
    // tasks[2] is done without a completion time: no entry.
    tasks[0].title = "Fix *everything* <b>now</b> [x](http://e.vil)\nplease";

    auto items = feedItems(posts, pointers(tasks));
    std::vector<std::string> ids;
    for (const auto& i : items) ids.push_back(i.id);
    // Newest first: the review at 40, then the post at 30, then the two entries at 10 with the
    // post ahead of the task. The ids of task entries start with "r" for a review and "t" for a
    // finished task.
    EXPECT_EQ(ids, (std::vector<std::string>{"r2", "p2", "p1", "t1"}));
    // The text is Markdown, so even the hyphen in the key is escaped; the asterisks around the key
    // are the feed's own and make it bold.
    EXPECT_EQ(items[0].text.toStdString(), "Sent **KIT\\-2** for review");
    EXPECT_EQ(items[0].taskId, "2");
    EXPECT_EQ(items[0].author, "b");
    EXPECT_TRUE(items[2].isHuman);
    // A plain post belongs to no task, so it has no task id.
    EXPECT_FALSE(items[2].taskId);
    // The title is shown as typed, never as markup.
    EXPECT_EQ(items[3].text.toStdString(),
              "Finished **KIT\\-1** Fix \\*everything\\* \\<b\\>now\\<\\/b\\> \\[x\\]\\(http\\:\\/\\/e\\.vil\\) please");

    // At most the 30 newest of 45.
    std::vector<UpdatePost> many;
    // The posts are given oldest first, so the cap has to choose by time and not simply take the
    // first 30.
    for (int i = 0; i < 45; ++i) many.push_back(post("m" + std::to_string(i), i, ActorKind::system, std::nullopt));
    auto capped = feedItems(many, {});
    ASSERT_EQ(capped.size(), 30u);
    EXPECT_EQ(capped.front().id, "m44");
    // The 30 kept run from m44 down to m15, since 44 - 29 = 15.
    EXPECT_EQ(capped.back().id, "m15");

    // A long post is cut to 400 characters, never inside one.
    QString body = QStringLiteral("y");
    for (int i = 0; i < 450; ++i) body += QString::fromUtf8("\xF0\x9F\x98\x80");
    QString cut = feedText(body);
    EXPECT_TRUE(cutsCleanly(body, cut, false));
    // Of the 451 characters 400 stay: the "y" and 399 emoji of two code units each, 799 in all.
    EXPECT_EQ(cut.size(), 1 + 399 * 2);
}

} // namespace
} // namespace didid::floor_page
