// The inbox page's pure rules: sections and their order, the subtitle, the layout by width,
// the list row's texts, and how the selection moves and who takes over from an item that
// left the list.

#include "ui/inbox/InboxRules.h"

#include <gtest/gtest.h>

#include <chrono>

namespace didid::inbox {
namespace {

using Ids = std::vector<std::string>;

// Hours are added to one fixed instant, so a larger hour is a later item and no case depends on
// the clock. The int64_t keeps the product out of int, which would overflow from 597 hours on.
Timestamp inboxRulesAt(int hour) { return fromMillis(1'767'225'600'000 + int64_t{hour} * 3'600'000); }

// Fields not set here keep InboxItem's defaults, so a case that turns on status, title, body or
// readAt has to set it itself, as the row text cases do.
InboxItem plainItem(const std::string& id, InboxKind kind, int hour = 9, bool blocking = false) {
    InboxItem i;
    i.id = id;
    i.kind = kind;
    i.createdAt = inboxRulesAt(hour);
    i.blocking = blocking;
    return i;
}

// A section reduced to its title and item ids, so that whole lists of sections compare by value.
// Order counts in the comparison, both of the sections and of the ids within one.
struct Shown {
    std::string title;
    Ids ids;
    bool operator==(const Shown&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in Shown's namespace. A
// failed comparison then prints "Updates: report-new message" instead of raw bytes.
void PrintTo(const Shown& s, std::ostream* os) {
    *os << s.title << ":";
    for (const auto& id : s.ids) *os << " " << id;
}

// Section holds pointers to items. The ids are copied out here, so the result stays usable after
// the items are gone, even when the sections came from a temporary list within the same
// expression.
std::vector<Shown> shown(const std::vector<Section>& sections) {
    std::vector<Shown> out;
    for (const auto& s : sections) {
        Shown one{s.title, {}};
        for (const InboxItem* i : s.items) one.ids.push_back(i->id);
        out.push_back(one);
    }
    return out;
}

TEST(InboxRulesTest, OpenItemsFallIntoTheirSectionsInTheSectionsOrder) {
    using K = InboxKind;
    // As the app model gives them: priority, then newest first.
    std::vector<InboxItem> open{
        plainItem("loop-p1", K::loop, 8),
        plainItem("report-new", K::report, 12),
        plainItem("approval-10", K::approval, 10),
        plainItem("question-blocking-11", K::question, 11, true),
        plainItem("approval-09", K::approval, 9),
        plainItem("message", K::message, 7),
        plainItem("budget-p2", K::budget, 6),
        plainItem("breaker", K::breaker, 5),
        plainItem("hire-09-b", K::hireRequest, 9),
        plainItem("escalation-blocking-08", K::escalation, 8, true),
        plainItem("permission", K::permission, 13),
    };
    // In "Needs you" the blocking items lead and the rest follow oldest first, so 08 and 11 come
    // before 09, 09, 10 and 13. The two items of hour 9 keep their input order. "Alerts" and
    // "Updates" keep the input order throughout: the loop of hour 8 stays ahead of the budget of
    // hour 6.
    EXPECT_EQ(shown(openSections(open)),
              (std::vector<Shown>{
                  {"Needs you",
                   {"escalation-blocking-08", "question-blocking-11", "approval-09", "hire-09-b", "approval-10",
                    "permission"}},
                  {"Alerts", {"loop-p1", "budget-p2", "breaker"}},
                  {"Updates", {"report-new", "message"}},
              }));
    // A section without items is left out rather than returned empty, so a lone report gives one
    // section and not three.
    EXPECT_EQ(shown(openSections({plainItem("only-report", K::report)})),
              (std::vector<Shown>{{"Updates", {"only-report"}}}));
    EXPECT_TRUE(openSections({}).empty());

    // Resolved items stay in one section in the order given, whatever their kind: a question and a
    // report share it.
    std::vector<InboxItem> resolved{plainItem("r1", K::question), plainItem("r2", K::report)};
    EXPECT_EQ(shown(resolvedSections(resolved)), (std::vector<Shown>{{"Resolved", {"r1", "r2"}}}));
    EXPECT_TRUE(resolvedSections({}).empty());
    auto sections = openSections(open);
    // Flattening must neither lose nor repeat an item, so 11 go in and 11 come out. Its entries
    // are pointers, so the list behind the sections has to outlive them.
    EXPECT_EQ(ordered(sections).size(), open.size());
    EXPECT_EQ(ordered(sections).front()->id, "escalation-blocking-08");
    EXPECT_EQ(ordered(sections).back()->id, "message");
}

TEST(InboxRulesTest, SubtitleCountsDecisionsElseUpdates) {
    using K = InboxKind;
    struct Case {
        std::vector<K> kinds;
        const char* expected;
    };
    // One decision is enough to hide the updates from the count: an approval with four reports
    // reads "1 decision", not five of anything. Without a decision the alerts count as updates
    // too, so a budget and a loop item give 2. The singular form is used at exactly 1.
    for (const auto& c : std::vector<Case>{
             {{}, "All caught up"},
             {{K::message}, "1 update to read"},
             {{K::report, K::report, K::report}, "3 updates to read"},
             {{K::budget, K::loop}, "2 updates to read"},
             {{K::approval, K::report, K::report, K::report, K::report}, "1 decision waiting on you"},
             {{K::question, K::hireRequest, K::message}, "2 decisions waiting on you"},
         }) {
        std::vector<InboxItem> open;
        for (auto k : c.kinds) open.push_back(plainItem("i" + std::to_string(open.size()), k));
        EXPECT_EQ(subtitle(open), c.expected);
    }
}

TEST(InboxRulesTest, SideBySideFromSevenHundredWithTheInspectorClosed) {
    // The limit is inclusive, 699 against 700. An open inspector, the second argument, overrides
    // the width, so even 2000 stays narrow.
    EXPECT_FALSE(sideBySide(699, false));
    EXPECT_TRUE(sideBySide(700, false));
    EXPECT_FALSE(sideBySide(700, true));
    EXPECT_FALSE(sideBySide(2000, true));
}

TEST(InboxRulesTest, RowTextsByStatusBlockingAndBody) {
    struct Case {
        const char* name;
        InboxStatus status;
        bool blocking;
        // Its text is never parsed. Having a value is what makes the loop below give the item a
        // read time.
        std::optional<std::string> readAt; // "set" for read
        const char* title;
        const char* body;
        std::optional<std::string> detail;
        bool unread;
    };
    using S = InboxStatus;
    // The status of a resolved item wins over blocking, and blocking wins over the body. The body
    // gives its first line that still has text once the marks are gone: in "marks and blank lines"
    // the lone "#" strips to nothing, so "Hello world" is taken. A body that repeats the title is
    // dropped for the 18-character title but kept for the 11-character one.
    for (const auto& c : std::vector<Case>{
             {"blocking open", S::open, true, std::nullopt, "Ship it?", "Body", "Blocking their work", true},
             {"read open", S::open, false, "set", "Ship it?", "Body text", "Body text", false},
             {"body only repeats a long title", S::open, false, std::nullopt, "Approve the launch",
              "**Approve the launch**", std::nullopt, true},
             {"short title is kept", S::open, false, std::nullopt, "Approve now", "Approve now", "Approve now", true},
             {"marks and blank lines", S::open, false, std::nullopt, "Budget", "\n\n#\n  **Hello** world\nmore",
              "Hello world", true},
             {"empty body", S::open, false, std::nullopt, "Budget", "  \n", std::nullopt, true},
             {"resolved, never read", S::answered, true, std::nullopt, "Q", "B", "Answered", false},
             {"approved", S::approved, false, "set", "Q", "B", "Approved", false},
             {"denied", S::denied, false, std::nullopt, "Q", "B", "Denied", false},
             {"dismissed", S::dismissed, false, std::nullopt, "Q", "B", "Dismissed", false},
             {"expired", S::expired, false, std::nullopt, "Q", "B", "Expired", false},
         }) {
        InboxItem i = plainItem("x", InboxKind::question);
        i.status = c.status;
        i.blocking = c.blocking;
        if (c.readAt) i.readAt = inboxRulesAt(1);
        i.title = c.title;
        i.bodyMD = c.body;
        EXPECT_EQ(detailLine(i), c.detail) << c.name;
        // An item counts as unread while it is open and has no read time. The resolved cases
        // without readAt therefore expect false.
        EXPECT_EQ(unread(i), c.unread) << c.name;
    }
}

TEST(InboxRulesTest, RowHeaderAndTitle) {
    EXPECT_EQ(rowHeader(kOfficeName, InboxKind::hireRequest), "Didid \u00B7 Hire request");
    EXPECT_EQ(rowHeader("Iris Chen", InboxKind::breaker), "Iris Chen \u00B7 Circuit breaker");

    InboxItem i = plainItem("x", InboxKind::report);
    std::string longTitle;
    // Ten words of 6 bytes and thirty of 7 make 270 bytes. The ellipsis check below needs this to
    // stay longer than kTitleMax.
    for (int w = 0; w < 40; ++w) longTitle += "word" + std::to_string(w) + " ";
    i.title = longTitle;
    auto shownTitle = rowTitle(i);
    EXPECT_TRUE(shownTitle.ends_with("\u2026")) << shownTitle;
    // The size is in bytes, and the ellipsis takes three in UTF-8, hence the 3 on top of the
    // limit.
    EXPECT_LE(shownTitle.size(), kTitleMax + 3);
    i.title = "# Weekly report\nsecond line";
    EXPECT_EQ(rowTitle(i), "Weekly report");
}

TEST(InboxRulesTest, FormerSendersKeepTheirHue) {
    // The hue depends on the id alone, so a second call has to give the same value. The inequality
    // holds for this pair and promises nothing about other ids.
    auto a = formerSenderHue("emp-1"), b = formerSenderHue("emp-2");
    EXPECT_EQ(a, formerSenderHue("emp-1"));
    EXPECT_NE(a, b);
    // The range is half open, 0 included and 1 excluded, and an empty id has to land in it as
    // well.
    for (double h : {a, b, formerSenderHue("")}) {
        EXPECT_GE(h, 0.0);
        EXPECT_LT(h, 1.0);
    }
}

TEST(InboxRulesTest, TheNextItemBelowTakesOverElseTheNearestAbove) {
    struct Case {
        Ids before, after;
        const char* selection;
        std::optional<std::string> expected;
    };
    // The search runs down the old list from the selection, then up from it, and takes the first
    // id still in the new list. From B with A and E left, it passes C and D and takes E. From D
    // with A and X left, E, C and B are gone, so A is taken. If no old neighbour survives, the
    // first of the new list is used, and an empty new list gives no selection.
    for (const auto& c : std::vector<Case>{
             {{"A", "B", "C"}, {"A", "C"}, "B", "C"},
             {{"A", "B", "C"}, {"A", "B"}, "C", "B"},
             {{"A", "B", "C"}, {"B", "C"}, "A", "B"},
             {{"A", "B", "C"}, {"D"}, "B", "D"},
             {{"A", "B", "C"}, {}, "B", std::nullopt},
             // Several left at once: the first still listed below, then above.
             {{"A", "B", "C", "D", "E"}, {"A", "E"}, "B", "E"},
             {{"A", "B", "C", "D", "E"}, {"A", "X"}, "D", "A"},
             // Moved order afterwards: the walk is over the old list.
             {{"A", "B", "C"}, {"C", "A"}, "B", "C"},
             // Not in the old list at all: the first of the new.
             {{"A", "B"}, {"B", "C"}, "Z", "B"},
         })
        EXPECT_EQ(successor(c.before, c.after, c.selection), c.expected) << c.selection;
}

TEST(InboxRulesTest, KeysMoveWithinTheListAndStepsNeedASelection) {
    const Ids ids{"A", "B", "C"};
    struct Case {
        std::optional<std::string> selection;
        int step;
        std::optional<std::string> moved, stepped;
    };
    // Both stop at the ends instead of wrapping: C with step 1 stays C. They differ when the
    // selection is missing or no longer listed: moved() starts at the first item whichever way the
    // step goes, while stepped() gives nothing.
    for (const auto& c : std::vector<Case>{
             {std::nullopt, 1, "A", std::nullopt},
             {std::nullopt, -1, "A", std::nullopt},
             {"gone", 1, "A", std::nullopt},
             {"A", -1, "A", "A"},
             {"A", 1, "B", "B"},
             {"C", 1, "C", "C"},
             {"C", -1, "B", "B"},
         }) {
        EXPECT_EQ(moved(ids, c.selection, c.step), c.moved) << c.selection.value_or("-") << c.step;
        EXPECT_EQ(stepped(ids, c.selection, c.step), c.stepped) << c.selection.value_or("-") << c.step;
    }
    EXPECT_EQ(moved({}, std::nullopt, 1), std::nullopt);
    EXPECT_EQ(position(ids, std::string("C")), 3);
    // Positions count from 1, and an id that is not listed also reports 1, so the result can't be
    // used to tell whether an item is there.
    EXPECT_EQ(position(ids, std::string("gone")), 1);
    EXPECT_EQ(position({"A"}, std::string("A")), 1);
}

} // namespace
} // namespace didid::inbox
