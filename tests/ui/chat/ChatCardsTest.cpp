// What the chat's cards show, worked out from plain inputs: the decision card's content,
// which plan card an open plan approval belongs to, the context dial's figures and the
// sub-agent card's joined state.

#include "ui/chat/ContextDial.h"
#include "ui/shared/TokenText.h"
#include "ui/chat/DecisionCard.h"
#include "ui/chat/PlanCard.h"
#include "ui/chat/SubagentCard.h"
#include "ui/model/LiveActivity.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

// Feeds hand-built items, calls and events to the functions that work out what the cards show, and
// compares the returned values, with no window, office or database involved. Small builders such
// as cardItem fill the fields that the cases share, and a test then changes one field and works
// the content out again to show what that field decides. Most rules stand in tables whose names
// appear in the failure text. The order of sources matters throughout: where several inputs could
// give a text or a state, the cases set more than one of them and show which wins.
InboxItem cardItem(InboxKind kind, std::string title, std::string body, bool blocking = false) {
    InboxItem item;
    item.id = "i1";
    item.kind = kind;
    item.fromEmployeeId = "e1";
    item.title = std::move(title);
    item.bodyMD = std::move(body);
    item.blocking = blocking;
    return item;
}

// The sender's name is passed in, so "Ada" in the kind line, the title and the placeholder comes
// from the argument and not from the item's employee id.
TEST(DecisionCardContentTest, BlockingPermissionShowsToolCommandAndWaitingLine) {
    auto item = cardItem(InboxKind::permission, "Ada wants to use Bash", "Pushing the login-race fix so CI can run it.", true);
    item.payload.toolName = "Bash";
    item.payload.toolInputJSON = R"({"command":"git push origin fix/login-race","description":"Push the fix branch"})";
    auto c = DecisionCardContent::make(item, "Ada");
    EXPECT_EQ(c.kindLine, "Needs your OK \u00b7 Ada is waiting");
    EXPECT_EQ(c.title, "Wants to use Bash");
    EXPECT_EQ(c.toolName, std::optional<std::string>("Bash"));
    EXPECT_EQ(c.body, "Pushing the login-race fix so CI can run it.");
    EXPECT_EQ(c.codeBlock, std::optional<std::string>("git push origin fix/login-race\n\n# Push the fix branch"));
    EXPECT_EQ(c.placeholder, std::optional<std::string>("Note for Ada (optional)"));
    EXPECT_TRUE(c.blocking);
    // The same item without its two extras: not blocking drops the waiting part, and no tool input
    // leaves no code block at all rather than an empty one.
    item.blocking = false;
    item.payload.toolInputJSON.reset();
    c = DecisionCardContent::make(item, "Ada");
    EXPECT_EQ(c.kindLine, "Needs your OK");
    EXPECT_FALSE(c.codeBlock);
}

// An approval's body that starts with its title loses that start, so "Spend $40 on ads" is not
// read twice. A short title such as "Ship it" is left in the body. Of a title with several lines,
// the first that is not empty is shown.
TEST(DecisionCardContentTest, KindLinesTitlesAndContentByKind) {
    // 159 characters: 7 for "Decide ", 30 x, a blank, 60 y, a blank, 60 z. The shown title ends
    // after the y, at 98 characters plus the ellipsis, so the cut falls between words and not
    // inside the z.
    auto longTitle = std::string("Decide ") + std::string(30, 'x') + " " + std::string(60, 'y') + " " + std::string(60, 'z');
    struct Case {
        const char* name;
        InboxItem item;
        const char* kindLine;
        std::string title;
        const char* body;
    };
    // A permission without a tool name keeps its own title, as there is no tool to put into "Wants
    // to use".
    auto noTool = cardItem(InboxKind::permission, "Run the migration", "Body");
    noTool.payload.toolInputJSON = R"({"x":1})";
    const std::vector<Case> cases = {
        {"approval", cardItem(InboxKind::approval, "Spend $40 on ads", "Spend $40 on ads for the launch"), "Needs your OK",
         "Spend $40 on ads", "for the launch"},
        {"question", cardItem(InboxKind::question, "Pick a plan", "Which?"), "Question for you", "Pick a plan", "Which?"},
        {"escalation", cardItem(InboxKind::escalation, "Stuck", ""), "Needs your call", "Stuck", ""},
        {"report", cardItem(InboxKind::report, "Weekly report", "All good"), "Report", "Weekly report", "All good"},
        {"permission without tool", noTool, "Needs your OK", "Run the migration", "Body"},
        {"multi-line title", cardItem(InboxKind::approval, "\nFirst line\nSecond", "b"), "Needs your OK", "First line", "b"},
        {"short repeated title stays", cardItem(InboxKind::approval, "Ship it", "Ship it now"), "Needs your OK", "Ship it",
         "Ship it now"},
        {"long title", cardItem(InboxKind::approval, longTitle, ""), "Needs your OK",
         "Decide " + std::string(30, 'x') + " " + std::string(60, 'y') + "\u2026", ""},
    };
    for (const Case& c : cases) {
        auto content = DecisionCardContent::make(c.item, "Ada");
        EXPECT_EQ(content.kindLine, c.kindLine) << c.name;
        EXPECT_EQ(content.title, c.title) << c.name;
        EXPECT_EQ(content.body, c.body) << c.name;
    }
    // Tool input without a command is shown as the JSON itself, indented by two spaces, so the CEO
    // still sees what is being asked for.
    EXPECT_EQ(DecisionCardContent::make(noTool, "Ada").codeBlock, std::optional<std::string>("{\n  \"x\": 1\n}"));
}

TEST(DecisionCardContentTest, OptionsMarkTheRecommendationElseAQuote) {
    auto q = cardItem(InboxKind::question, "Which tier?", "");
    // Starts with an option's name in other letter case and goes on with a reason; it must still
    // mark "Free tier" once there are options.
    q.payload.recommendation = "free tier, it is enough";
    auto c = DecisionCardContent::make(q, "Grace");
    EXPECT_TRUE(c.options.empty());
    EXPECT_EQ(c.quoteLabel, std::optional<std::string>("Grace recommends"));
    EXPECT_EQ(c.quoteText, std::optional<std::string>("free tier, it is enough"));
    // With options the recommendation becomes a mark on its row and the quote disappears, so it is
    // not shown twice. The second flag of a row is set on the last one only, here "Neither".
    q.payload.options = std::vector<std::string>{"Paid tier", "Free tier", "Neither"};
    c = DecisionCardContent::make(q, "Grace");
    EXPECT_FALSE(c.quoteLabel);
    EXPECT_EQ(c.options, (std::vector<DecisionOptionRow>{{0, "Paid tier", false, false},
                                                         {1, "Free tier", true, false},
                                                         {2, "Neither", false, true}}));
    EXPECT_EQ(c.placeholder, std::optional<std::string>("Or write your own answer\u2026"));
}

// Without a draft the body is shown. With one, the body is left empty, and the draft's name, title
// and reason take its place.
TEST(DecisionCardContentTest, HireRequestShowsTheDraftNotTheBody) {
    auto h = cardItem(InboxKind::hireRequest, "Hire a QA engineer", "Body text");
    EXPECT_EQ(DecisionCardContent::make(h, "Ada").body, "Body text");
    h.payload.hire = HireDraft{.title = "QA Engineer", .name = std::string("Quinn"), .justification = "Bugs slip"};
    auto c = DecisionCardContent::make(h, "Ada");
    EXPECT_EQ(c.body, "");
    EXPECT_EQ(c.hireLine, std::optional<std::string>("Quinn, QA Engineer"));
    EXPECT_EQ(c.quoteLabel, std::optional<std::string>("Why"));
    // A draft with only a title gives a line without name or comma, and without a reason there is
    // no "Why" quote.
    h.payload.hire = HireDraft{.title = "QA Engineer"};
    c = DecisionCardContent::make(h, "Ada");
    EXPECT_EQ(c.hireLine, std::optional<std::string>("QA Engineer"));
    EXPECT_FALSE(c.quoteLabel);
}

// ---- Plan card

InboxItem planItem(std::string id, std::string from, std::optional<std::string> toolUseId) {
    InboxItem item;
    item.id = std::move(id);
    item.kind = InboxKind::permission;
    item.fromEmployeeId = std::move(from);
    item.payload.toolName = "ExitPlanMode";
    item.payload.toolUseId = std::move(toolUseId);
    return item;
}

// An item that names a call is matched by that id and by the employee. Only when none matches does
// the call's own result decide between waiting, approved and sent back.
TEST(PlanCardStateTest, ItemsWithAToolUseIdBelongToThatCallOnly) {
    using F = PlanCardState::Footer;
    // Two approvals of one employee at once, so a match by employee alone would pick the wrong
    // one, and a third that belongs to someone else.
    std::vector<InboxItem> open = {planItem("a", "e1", "tu-1"), planItem("b", "e1", "tu-2"), planItem("x", "e2", "tu-3")};
    struct Case {
        const char* name;
        PlanCall call;
        F footer;
        const char* item;
    };
    const Case cases[] = {
        {"first call", {"tu-1", false, false}, F::decision, "a"},
        {"second call", {"tu-2", false, false}, F::decision, "b"},
        {"another employee's item", {"tu-3", false, false}, F::waiting, ""},
        {"call without id", {std::nullopt, false, false}, F::waiting, ""},
        {"a matching item comes before the result", {"tu-1", true, false}, F::decision, "a"},
        {"approved", {"tu-9", true, false}, F::approved, ""},
        {"sent back", {"tu-9", true, true}, F::sentBack, ""},
    };
    for (const Case& c : cases) {
        // Newest is true for each case, and still "tu-3" and the call without an id get nothing:
        // being the newest does not give a card an item that names another call.
        auto s = PlanCardState::make(open, "e1", c.call, true);
        EXPECT_EQ(s.footer, c.footer) << c.name;
        // No pending item is compared as an empty id, so the table needs just one column for both
        // outcomes.
        EXPECT_EQ(s.pending ? s.pending->id : "", c.item) << c.name;
    }
    EXPECT_EQ(PlanCardState::footerText(F::waiting), "Waiting for your decision\u2026");
    EXPECT_EQ(PlanCardState::footerText(F::approved), "Approved");
    EXPECT_EQ(PlanCardState::footerText(F::sentBack), "Sent back for more planning");
}

// An approval without a tool-use id is the newest plan's: an older card, answered or not,
// never offers to approve a plan it does not show.
TEST(PlanCardStateTest, AnItemWithoutIdBelongsOnlyToTheNewestOpenCall) {
    using F = PlanCardState::Footer;
    std::vector<InboxItem> open = {planItem("n", "e1", std::nullopt)};
    // Two answered calls, then two open ones. The newest open call is the last without a result,
    // index 3; "tu-3" is open as well but older, so it only waits.
    std::vector<PlanCall> calls = {{"tu-1", true, false}, {"tu-2", true, true}, {"tu-3", false, false}, {"tu-4", false, false}};
    auto newest = PlanCardState::newestOpenCall(calls);
    ASSERT_EQ(newest, std::optional<size_t>(3));
    const F want[] = {F::approved, F::sentBack, F::waiting, F::decision};
    for (size_t i = 0; i < calls.size(); ++i) {
        // Exactly one card may be told it is the newest. If two were, both would offer to approve
        // the one item without an id.
        auto s = PlanCardState::make(open, "e1", calls[i], newest == i);
        EXPECT_EQ(s.footer, want[i]) << "call " << i;
        EXPECT_EQ(s.pending.has_value(), i == 3) << "call " << i;
    }
    // When all calls have a result there is no newest open one, so the function returns nothing
    // instead of an index.
    EXPECT_FALSE(PlanCardState::newestOpenCall({{"tu-1", true, false}}));
    // Another employee's item without id is never this employee's.
    EXPECT_FALSE(PlanCardState::make({planItem("m", "e2", std::nullopt)}, "e1", calls[3], true).pending);
}

// ---- Context dial

TEST(ContextDialTest, ShortTokenTexts) {
    // One decimal is kept unless it is zero: 45230 gives 45.2k, 2000 gives 2k. The unit is chosen
    // before rounding, so 999999 is 999.999 thousand and reads 1000k, not 1M.
    const std::pair<int64_t, const char*> cases[] = {{0, "0"},          {850, "850"},         {999, "999"},
                                                      {2000, "2k"},      {45230, "45.2k"},     {200000, "200k"},
                                                      {999999, "1000k"}, {1000000, "1M"},      {1234567, "1.2M"}};
    for (auto [n, want] : cases) EXPECT_EQ(shortTokens(n), want) << n;
}

// The percentage is rounded: 25000 of 200000 is 12.5 and shows 13. The level goes by the exact
// share and changes only above the limit: 140200 is 70.1 %, which shows 70 but is already orange,
// while exactly 70 % is not. A missing or zero window falls back to 200k for an unknown model.
TEST(ContextDialTest, FiguresFromSessionModelOrFallback) {
    struct Case {
        const char* name;
        std::optional<int64_t> used, window;
        const char* model;
        int percent;
        const char* level;
        const char* tooltip;
        const char* line;
    };
    const Case cases[] = {
        {"quarter of a session", 25000, 200000, "", 13, "secondary", "Context: 25k of 200k tokens",
         "25k of 200k tokens used (13%)"},
        {"no session, unknown model", std::nullopt, std::nullopt, "no-such-model", 0, "secondary",
         "Context: 0 of 200k tokens", "0 of 200k tokens used (0%)"},
        {"window 0 falls back", 1000, 0, "no-such-model", 1, "secondary", "Context: 1k of 200k tokens",
         "1k of 200k tokens used (1%)"},
        {"exactly 70 %", 140000, 200000, "", 70, "secondary", "Context: 140k of 200k tokens",
         "140k of 200k tokens used (70%)"},
        {"past 70 %", 140200, 200000, "", 70, "orange", "Context: 140.2k of 200k tokens",
         "140.2k of 200k tokens used (70%)"},
        {"exactly 90 %", 180000, 200000, "", 90, "orange", "Context: 180k of 200k tokens",
         "180k of 200k tokens used (90%)"},
        {"past 90 %", 180200, 200000, "", 90, "red", "Context: 180.2k of 200k tokens",
         "180.2k of 200k tokens used (90%)"},
        {"past the window", 250000, 200000, "", 100, "red", "Context: 250k of 200k tokens",
         "250k of 200k tokens used (100%)"},
    };
    for (const Case& c : cases) {
        auto f = ContextDialFigures::make(c.used, c.window, c.model);
        EXPECT_EQ(f.percent, c.percent) << c.name;
        EXPECT_EQ(f.level, c.level) << c.name;
        EXPECT_EQ(f.tooltip, c.tooltip) << c.name;
        EXPECT_EQ(f.line, c.line) << c.name;
        // 250000 of 200000 would be 1.25. The share is capped at 1 and the percentage at 100,
        // while the texts still give the real 250k.
        EXPECT_LE(f.fraction, 1.0) << c.name;
    }
}

// ---- Sub-agent card

SubagentEvent storedEvent(SubagentEvent::Phase phase, std::optional<std::string> status = std::nullopt) {
    SubagentEvent e;
    e.phase = phase;
    e.taskId = "t1";
    e.toolUseId = "tu-1";
    e.description = "Other";
    e.status = std::move(status);
    return e;
}

// The description in the call's input comes first and gets a capital letter; the stored event's is
// used when the input has none.
TEST(SubagentCardTest, TitleAndAgentLabel) {
    SubagentCall call;
    call.input = R"({"description":"write tests"})";
    call.stored = storedEvent(SubagentEvent::Phase::started);
    EXPECT_EQ(SubagentCardContent::make(call, std::nullopt).title, "Write tests");
    call.input = "{}";
    EXPECT_EQ(SubagentCardContent::make(call, std::nullopt).title, "Other");
    // An empty description is not the same as a missing one: it leads to the general title,
    // although the stored event could offer "Other".
    call.input = R"({"description":""})";
    EXPECT_EQ(SubagentCardContent::make(call, std::nullopt).title, "Sub-agent");
    call.stored.reset();
    // Input that cannot be parsed must not fail the card, which shows the general title.
    call.input = "not json";
    EXPECT_EQ(SubagentCardContent::make(call, std::nullopt).title, "Sub-agent");
    // The known types are matched exactly: "Explore" becomes "Explorer", while "explore" is
    // unknown and only gets its capital. Unknown types are split at hyphens, and each word is
    // written with one capital, so "CODE-reviewer" reads "Code Reviewer".
    const std::pair<std::optional<std::string>, const char*> labels[] = {
        {std::nullopt, "Sub-agent"}, {"general-purpose", "General"}, {"Explore", "Explorer"}, {"explore", "Explore"},
        {"Plan", "Planner"},         {"statusline-setup", "Statusline Setup"}, {"CODE-reviewer", "Code Reviewer"}};
    for (const auto& [type, want] : labels) EXPECT_EQ(SubagentCardContent::agentLabel(type), want) << want;
}

// A stored finish record settles the phase even while a live record exists. Next comes the live
// record, then the result, and a call with none of these is done once the turn is over.
TEST(SubagentCardTest, PhaseTrustsAStoredFinishRecordThenLiveThenTheResult) {
    using P = SubagentCardContent::Phase;
    // A missing status counts as completed; a status other than that, such as "killed", means the
    // work did not finish.
    auto finished = [](std::optional<std::string> status) { return storedEvent(SubagentEvent::Phase::finished, status); };
    auto liveOne = storedEvent(SubagentEvent::Phase::progress);
    struct Case {
        const char* name;
        SubagentCall call;
        bool liveEvent;
        P phase;
        const char* meta;
    };
    // The flag says whether the turn is still going on. It is separate from the live record, which
    // is handed to make on its own.
    auto base = [](bool live) {
        SubagentCall c;
        c.input = R"({"subagent_type":"general-purpose"})";
        c.live = live;
        return c;
    };
    // Takes the call by value, so each case edits its own copy.
    auto with = [&](SubagentCall c, auto edit) {
        edit(c);
        return c;
    };
    const std::vector<Case> cases = {
        {"finished completed beats live", with(base(true), [&](auto& c) { c.stored = finished("completed"); }), true, P::done,
         "General"},
        {"finished without status", with(base(true), [&](auto& c) { c.stored = finished(std::nullopt); }), false, P::done,
         "General"},
        {"finished otherwise", with(base(false), [&](auto& c) { c.stored = finished("killed"); }), false, P::failed,
         "General \u00b7 didn't finish"},
        {"live record", base(false), true, P::running, "General"},
        {"foreground result while the turn goes on", with(base(true), [](auto& c) { c.hasResult = true; }), false, P::done,
         "General"},
        {"foreground error", with(base(true), [](auto& c) { c.hasResult = c.resultIsError = true; }), false, P::failed,
         "General \u00b7 didn't finish"},
        {"background launch while live",
         with(base(true),
              [](auto& c) {
                  // Replaces the whole input and with it the agent type, which is why the label
                  // here is "Sub-agent" and not "General".
                  c.input = R"({"run_in_background":true})";
                  c.hasResult = true;
                  // The result of a background call only says that it was launched. Taking it as
                  // the end would show the card as done while the agent still works.
                  c.resultText = "Async agent launched";
              }),
         false, P::running, "Sub-agent \u00b7 in the background"},
        {"background launch after the turn",
         with(base(false),
              [](auto& c) {
                  // The same launch result after the turn: nothing is live any more, so the card
                  // is done and the background remark is gone.
                  c.input = R"({"run_in_background":true})";
                  c.hasResult = true;
              }),
         false, P::done, "Sub-agent"},
        {"no result, turn over", base(false), false, P::done, "General"},
    };
    for (const Case& c : cases) {
        // The live record is passed only in the cases that ask for it, so its effect can be told
        // from that of the turn's flag.
        auto content = SubagentCardContent::make(c.call, c.liveEvent ? std::optional(liveOne) : std::nullopt);
        EXPECT_EQ(content.phase, c.phase) << c.name;
        EXPECT_EQ(content.meta, c.meta) << c.name;
    }
}

// Covers the parts of the card that come from figures and texts: the report, the steps line, the
// duration and the progress line.
TEST(SubagentCardTest, ReportStatsDurationAndProgress) {
    SubagentCall call;
    call.hasResult = true;
    // The last line, with the agent's id, is meant for resuming and is cut from the report; the
    // blank line between the paragraphs stays.
    call.resultText = "First paragraph.\n\nSecond one.\nagentId: abc123 (for resuming)";
    auto c = SubagentCardContent::make(call, std::nullopt);
    EXPECT_EQ(c.report, std::optional<std::string>("First paragraph.\n\nSecond one."));
    // A result of blanks only gives an empty report, which is not the same as having no report.
    call.resultText = "  \n ";
    EXPECT_EQ(SubagentCardContent::make(call, std::nullopt).report, std::optional<std::string>(""));
    // 220 characters are still a short report, 221 are a long one.
    call.resultText = std::string(220, 'a');
    EXPECT_FALSE(SubagentCardContent::make(call, std::nullopt).longReport);
    call.resultText = std::string(221, 'a');
    EXPECT_TRUE(SubagentCardContent::make(call, std::nullopt).longReport);

    // A background call reports from its notes or its stored summary, never its launch.
    SubagentCall bg;
    bg.input = R"({"run_in_background":true})";
    bg.hasResult = true;
    bg.resultText = "Async agent launched: id 7";
    bg.stored = storedEvent(SubagentEvent::Phase::finished, "completed");
    bg.stored->summary = "Summary";
    EXPECT_EQ(SubagentCardContent::make(bg, std::nullopt).report, std::optional<std::string>("Summary"));
    // With both set, the last note wins over the stored summary.
    bg.lastNote = "Note";
    EXPECT_EQ(SubagentCardContent::make(bg, std::nullopt).report, std::optional<std::string>("Note"));

    struct StatsCase {
        size_t children;
        std::optional<int64_t> toolUses, tokens;
        std::optional<std::string> want;
        bool row, enabled;
    };
    // The recorded number of tool uses wins over the number of children, so 5 and 3 give "5
    // steps"; without it the children are counted. Zero steps or zero tokens are left out, and if
    // nothing remains there is no row. The row can be opened only if there are children to show,
    // so 4 recorded steps without any leave it disabled.
    const StatsCase stats[] = {
        {3, 5, std::nullopt, "5 steps", true, true},
        {1, std::nullopt, std::nullopt, "1 step", true, true},
        {0, 4, 1500, "4 steps \u00b7 1.5k tokens", true, false},
        {2, std::nullopt, 0, "2 steps", true, true},
        {0, std::nullopt, std::nullopt, std::nullopt, false, false},
        {0, 0, 999960, "1000k tokens", true, false},
    };
    for (const auto& s : stats) {
        SubagentCall sc;
        sc.childCount = s.children;
        sc.stored = storedEvent(SubagentEvent::Phase::progress);
        sc.stored->toolUses = s.toolUses;
        sc.stored->tokens = s.tokens;
        auto content = SubagentCardContent::make(sc, std::nullopt);
        EXPECT_EQ(content.stats, s.want);
        EXPECT_EQ(content.stepsRow, s.row);
        EXPECT_EQ(content.stepsEnabled, s.enabled);
    }

    SubagentCall done;
    done.input = R"({"subagent_type":"general-purpose"})";
    done.stored = storedEvent(SubagentEvent::Phase::finished, "completed");
    // Minutes and seconds are split from milliseconds and a zero part is left out: 125000 is 125
    // seconds, so 2m 5s, while 120000 is just 2m.
    for (auto [ms, want] : std::vector<std::pair<int64_t, std::string>>{
             {125000, "General \u00b7 2m 5s"}, {120000, "General \u00b7 2m"}, {45000, "General \u00b7 45s"}}) {
        done.stored->durationMs = ms;
        EXPECT_EQ(SubagentCardContent::make(done, std::nullopt).meta, want);
    }

    SubagentCall running;
    running.live = true;
    // A running call that has neither children nor a live record has nothing to tell, so there is
    // no progress line.
    EXPECT_FALSE(SubagentCardContent::make(running, std::nullopt).progress);
    running.childCount = 2;
    running.lastChildPhrase = "Read notes.md";
    EXPECT_EQ(SubagentCardContent::make(running, std::nullopt).progress, std::optional<std::string>("Read notes.md"));
    auto liveOne = storedEvent(SubagentEvent::Phase::progress);
    // The summary of the live record takes the place of the last child's phrase, which is still
    // set.
    liveOne.summary = "Reading the tests";
    EXPECT_EQ(SubagentCardContent::make(running, liveOne).progress, std::optional<std::string>("Reading the tests"));
}

// The records are kept by session and then by task id, but a card knows only its tool-use id, so
// the lookup has to compare that field of the records.
TEST(SubagentCardTest, LiveRecordIsFoundByToolUseIdInTheSession) {
    LiveActivity live;
    auto a = storedEvent(SubagentEvent::Phase::progress);
    // A copy with its own two ids, so finding it shows that the tool-use id decided and not the
    // first entry of the session.
    auto b = a;
    b.taskId = "t2";
    b.toolUseId = "tu-2";
    live.subagents["s1"] = {{"t1", a}, {"t2", b}};
    EXPECT_EQ(SubagentCardContent::liveEvent(live, "s1", "tu-2"), b);
    // An unknown session gives nothing, and so does a missing session or tool-use id; none of them
    // may fall back to some other record.
    EXPECT_FALSE(SubagentCardContent::liveEvent(live, "s2", "tu-2"));
    EXPECT_FALSE(SubagentCardContent::liveEvent(live, std::nullopt, "tu-2"));
    EXPECT_FALSE(SubagentCardContent::liveEvent(live, "s1", std::nullopt));
}

} // namespace
} // namespace didid
