/*
 * Checks the records that describe sessions, runs and run events, with the rules that sort a run's
 * tools and its outcome. Records are built from a clock that stands still or ticks; the ticking
 * one shows which field took which reading. They are then encoded, decoded and compared, and
 * single columns are spoiled to see the decoder refuse them. The remaining tests cover the text of
 * a result line, which must not depend on the locale, and the JSON of subagent events, where
 * unreadable input gives an empty optional and no exception.
 */
#include "core/model/Run.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/record/Codec.h"
#include "core/model/ModelTestSupport.h"

#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <locale>

using namespace didid;
using didid::test::TickingClock;

namespace {

// Works on a copy of the row, so one good row serves several calls. Only DecodingError is caught:
// a decoder that throws something else fails the test, and one that returns normally reaches
// ADD_FAILURE.
template <class R> void expectDecodingFails(const Row& good, const std::string& column, const DbValue& value) {
    Row row = good;
    row.set(column, value);
    try {
        decodeRow<R>(row);
        ADD_FAILURE() << column << " should not decode";
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.field(), column);
    }
}

// Leaves the column out altogether, which is a different case from a column that holds null.
Row without(const Row& row, std::string_view column) {
    Row out;
    for (const auto& [name, value] : row.columns())
        if (name != column) out.set(name, value);
    return out;
}

} // namespace

TEST(SessionRecord, InitialiserTakesARandomIdAndFreshCounters) {
    TickingClock clock(fromMillis(1'700'000'000'000));
    auto s = SessionRecord::make({.employeeId = "e1",
                                  .scope = SessionScope::chat,
                                  .cwd = "/w/e1",
                                  .model = "divozo-opus-5-5",
                                  .promptHash = "",
                                  .title = "Plans"},
                                 clock);
    // This is an ASSERT because the index below needs the full length. In the 8-4-4-4-12 form of a
    // UUID, position 14 is the first digit of the third group and gives the version; 4 stands for
    // a random id.
    ASSERT_EQ(s.id.size(), 36u);
    EXPECT_EQ(s.id[14], '4');
    for (char c : s.id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-') << s.id;
    EXPECT_EQ(s.state, SessionState::active);
    EXPECT_FALSE(s.started);
    EXPECT_EQ(s.cumulativeCostUSD, 0);
    EXPECT_EQ(s.lastContextTokens, 0);
    EXPECT_EQ(s.contextWindow, 0);
    EXPECT_EQ(s.cliCostTotal, 0);
    EXPECT_EQ(s.createdAt, fromMillis(1'700'000'000'000));
    // One millisecond later than createdAt, so the two stamps are separate readings in this order.
    // The id took no reading before them, or createdAt would not be the clock's start.
    EXPECT_EQ(s.lastActiveAt, fromMillis(1'700'000'000'001));
    EXPECT_EQ(s.title, "Plans");
    EXPECT_FALSE(s.taskId || s.projectId);
    auto other = SessionRecord::make({.employeeId = "e1", .cwd = "/w/e1", .model = "m"}, clock);
    EXPECT_NE(s.id, other.id);
}

TEST(SessionRecord, RowRoundTripAndStrictDecoding) {
    ManualClock clock(fromMillis(1'700'000'000'123));
    auto s = SessionRecord::make({.employeeId = "e1", .cwd = "/w", .model = "m", .promptHash = "abc"}, clock);
    s.started = true;
    s.cumulativeCostUSD = 1.25;
    s.contextWindow = 200000;
    Row row = encodeRow(s);
    EXPECT_EQ(row.size(), 17u);
    // No scope was given to make(), so this is the default.
    EXPECT_EQ(std::get<std::string>(*row.find("scope")), "main");
    EXPECT_EQ(std::get<int64_t>(*row.find("started")), 1);
    for (auto c : {"taskId", "projectId", "title"}) EXPECT_TRUE(isNull(*row.find(c))) << c;
    auto back = decodeRow<SessionRecord>(row);
    EXPECT_EQ(back, s);
    EXPECT_FALSE(back.taskId || back.projectId || back.title);

    expectDecodingFails<SessionRecord>(row, "state", std::string("Retired"));
    expectDecodingFails<SessionRecord>(row, "scope", std::string("team"));
    expectDecodingFails<SessionRecord>(row, "cwd", DbValue{});
    EXPECT_THROW(decodeRow<SessionRecord>(without(row, "promptHash")), DecodingError);
    // The same word failed above with a capital letter. The row itself can be changed here because
    // the earlier checks worked on copies.
    row.set("state", std::string("retired"));
    EXPECT_EQ(decodeRow<SessionRecord>(row).state, SessionState::retired);
}

TEST(Run, InitialiserLeavesTheRunOpen) {
    TickingClock clock(fromMillis(1'700'000'000'000));
    auto r = didid::Run::make("c1", "e1", "s1", RunTrigger::message, "You have mail.", clock);
    // The id's time part is the first reading; startedAt the second.
    EXPECT_EQ(r.id.substr(0, 13), "018bcfe5-6800");
    // Version 7 ids begin with the time, unlike the random version 4 ids of sessions.
    EXPECT_EQ(r.id[14], '7');
    EXPECT_EQ(r.startedAt, fromMillis(1'700'000'000'001));
    EXPECT_FALSE(r.pid || r.pgid || r.endedAt || r.outcome || r.error);
    EXPECT_EQ(r.numTurns + r.tokensIn + r.tokensOut + r.cacheRead + r.cacheWrite + r.toolCalls + r.officeWrites, 0);
    EXPECT_EQ(r.costUSD, 0);
}

TEST(Run, RowRoundTripAndStrictDecoding) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto r = didid::Run::make("c1", "e1", "s1", RunTrigger::dependency, "go", clock);
    Row open = encodeRow(r);
    EXPECT_EQ(open.size(), 21u);
    EXPECT_TRUE(isNull(*open.find("outcome")));
    EXPECT_TRUE(isNull(*open.find("instanceId")));
    EXPECT_TRUE(isNull(*open.find("pid")));
    EXPECT_EQ(decodeRow<didid::Run>(open), r);

    // From here the run is filled in as a finished one, so the second round trip covers the
    // columns that were null in the first.
    r.pid = r.pgid = 4242;
    r.endedAt = fromMillis(1'700'000'005'000);
    r.outcome = RunOutcome::errorDuringExecution;
    r.error = "boom";
    r.costUSD = 0.0123;
    r.instanceId = "instance-1";
    Row closed = encodeRow(r);
    EXPECT_EQ(std::get<std::string>(*closed.find("outcome")), "errorDuringExecution");
    EXPECT_EQ(std::get<int64_t>(*closed.find("pid")), 4242);
    EXPECT_EQ(std::get<std::string>(*closed.find("instanceId")), "instance-1");
    EXPECT_EQ(decodeRow<didid::Run>(closed), r);

    expectDecodingFails<didid::Run>(closed, "outcome", std::string("Crashed"));
    expectDecodingFails<didid::Run>(closed, "trigger", std::string("wake"));
    expectDecodingFails<didid::Run>(closed, "toolCalls", DbValue{});
}

TEST(Run, EnumerationsUseTheirCaseNames) {
    EXPECT_EQ(allCases<RunTrigger>().size(), 10u);
    EXPECT_EQ(allCases<RunOutcome>().size(), 8u);
    for (auto [c, text] : EnumCases<RunOutcome>::cases) EXPECT_EQ(fromString<RunOutcome>(text), c);
    for (auto [c, text] : EnumCases<RunTrigger>::cases) EXPECT_EQ(fromString<RunTrigger>(text), c);
    // This spelling belongs to the subtype of a result, which outcomeForResult translates. The
    // stored text is the case name, errorMaxTurns.
    EXPECT_FALSE(fromString<RunOutcome>("error_max_turns"));
    EXPECT_FALSE(fromString<SessionState>("Retired"));
    EXPECT_EQ(fromString<SessionScope>("chat"), SessionScope::chat);
}

TEST(Run, ToolCallsAndOfficeWrites) {
    // A tool counts as an office write if it has the mcp__didid__ prefix and is not one of the
    // known reading tools. Those are matched by their full name: recall is a read, but recall_more
    // is a write. Thus an unknown tool of this server counts as a write, while Bash or a tool of
    // another server doesn't.
    struct Case {
        const char* tool;
        bool write;
    } cases[] = {{"mcp__didid__recall", false},         {"mcp__didid__whoami", false},
                 {"mcp__didid__read_org_chart", false}, {"mcp__didid__read_inbox", false},
                 {"mcp__didid__get_task", false},       {"mcp__didid__list_tasks", false},
                 {"mcp__didid__send_message", true},    {"mcp__didid__recall_more", true},
                 {"Bash", false},                       {"mcp__other__send_message", false},
                 {"recall", false}};
    didid::Run r;
    int64_t writes = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(isOfficeWrite(c.tool), c.write) << c.tool;
        r.countToolCall(c.tool);
        // The bool adds 0 or 1, so the expected total follows the table when rows are added; now
        // it is 2 of 11 calls.
        writes += c.write;
    }
    EXPECT_EQ(r.toolCalls, int64_t(std::size(cases)));
    EXPECT_EQ(r.officeWrites, writes);
}

TEST(Run, OutcomeFollowsTheResult) {
    using O = RunOutcome;
    // An interrupt turns success and error_during_execution into interrupted, but leaves
    // error_max_turns alone. For a subtype that isn't known, the error flag decides: error_other
    // with the flag gives error, something_new without it gives success.
    struct Case {
        std::optional<std::string> subtype;
        bool isError, interrupt;
        O outcome;
    } cases[] = {
        {std::nullopt, false, false, O::success},
        {"success", false, false, O::success},
        {"success", false, true, O::interrupted},
        {"error_max_turns", true, false, O::errorMaxTurns},
        {"error_max_turns", true, true, O::errorMaxTurns},
        {"error_during_execution", true, false, O::errorDuringExecution},
        {"error_during_execution", true, true, O::interrupted},
        {"error_other", true, false, O::error},
        {"something_new", false, false, O::success},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcomeForResult(c.subtype, c.isError, c.interrupt), c.outcome) << c.subtype.value_or("none");
    // With no result to go by, 1 means crashed and 0 means error, since ending without a result is
    // no success. An interrupt takes precedence over the number, even 137.
    EXPECT_EQ(outcomeWithoutResult(1, false), O::crashed);
    EXPECT_EQ(outcomeWithoutResult(0, false), O::error);
    EXPECT_EQ(outcomeWithoutResult(137, true), O::interrupted);
}

TEST(RunEvent, InitialiserAndInsertion) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto e = RunEvent::make(
        {.runId = "r1", .employeeId = "e1", .seq = 1, .kind = RunEventKind::wake, .text = "Wake up", .sessionId = "s1"},
        clock);
    // The event has no id until didInsert hands it one. The row still has an id column, holding
    // null, which is why it counts among the 13.
    EXPECT_FALSE(e.id);
    EXPECT_EQ(e.ts, clock.now());
    Row row = encodeRow(e);
    EXPECT_EQ(row.size(), 13u);
    for (auto c : {"id", "parentToolUseId", "rawJSON", "toolName"}) EXPECT_TRUE(isNull(*row.find(c))) << c;
    EXPECT_EQ(decodeRow<RunEvent>(row), e);

    e.didInsert(41);
    // The copy already carries id 41; didInsert replaces it with 42 and leaves the first event as
    // it was.
    auto second = e;
    second.didInsert(42);
    EXPECT_EQ(e.id, 41);
    EXPECT_GT(*second.id, *e.id);
    auto back = decodeRow<RunEvent>(encodeRow(e));
    EXPECT_EQ(back.id, 41);
    EXPECT_EQ(back, e);

    Row good = encodeRow(e);
    expectDecodingFails<RunEvent>(good, "kind", std::string("Wake"));
    expectDecodingFails<RunEvent>(good, "seq", DbValue{});
    expectDecodingFails<RunEvent>(good, "isError", std::string("no"));
    EXPECT_EQ(allCases<RunEventKind>().size(), 13u);
    EXPECT_EQ(fromString<RunEventKind>("terminalMarker"), RunEventKind::terminalMarker);
    EXPECT_EQ(toString(RunEventKind::stderr), "stderr");
}

TEST(RunEvent, ResultLineIgnoresTheLocale) {
    // The cost has four decimals and the seconds have one, so 12.34 becomes 12.3. Zero values are
    // still written out.
    EXPECT_EQ(resultLine(RunOutcome::success, 3, 0.12345, 12.34), "success \u00b7 3 turns \u00b7 $0.1235 \u00b7 12.3s");
    EXPECT_EQ(resultLine(RunOutcome::errorMaxTurns, 0, 0, 0), "errorMaxTurns \u00b7 0 turns \u00b7 $0.0000 \u00b7 0.0s");
    // A locale with a decimal comma must not change the text. Without that locale the test
    // would prove nothing, so a missing one fails it (scripts/install-deps.sh makes it).
    std::string before = std::setlocale(LC_ALL, nullptr);
    // The old locale name was copied into a string because later setlocale calls may overwrite the
    // returned buffer. If this call fails, the locale is unchanged, so the early return of ASSERT
    // leaves nothing to restore.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing";
    std::locale oldGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5"); // the locale is in force
    // 2.25 is exact in binary and so a true tie between 2.2 and 2.3; it goes to the even digit.
    EXPECT_EQ(resultLine(RunOutcome::success, 2, 1.5, 2.25), "success \u00b7 2 turns \u00b7 $1.5000 \u00b7 2.2s");
    // The C++ locale goes back first, because setting a named global locale also sets the C one.
    // The setlocale call after it then has the last word.
    std::locale::global(oldGlobal);
    std::setlocale(LC_ALL, before.c_str());
}

TEST(SubagentEvent, JsonHoldsOnlyPresentFields) {
    SubagentEvent bare{.phase = SubagentEvent::Phase::started, .taskId = "t1"};
    auto text = bare.json();
    auto j = Json::parse(text);
    // The four are phase, taskId, description and background. An empty description and a false
    // background are still written, since decode refuses a text without them.
    EXPECT_EQ(j.size(), 4u);
    EXPECT_EQ(j["phase"], "started");
    EXPECT_EQ(j["description"], "");
    EXPECT_EQ(j["background"], false);
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(SubagentEvent::decode(text), bare);

    SubagentEvent full{.phase = SubagentEvent::Phase::finished,
                       .taskId = "t2",
                       .toolUseId = "tu",
                       .description = "Find files",
                       .agentType = "explorer",
                       .kind = "local_agent",
                       .background = true,
                       .status = "completed",
                       .summary = "Done",
                       .tokens = 1200,
                       .toolUses = 7,
                       .durationMs = 4500};
    auto fj = Json::parse(full.json());
    EXPECT_TRUE(fj["tokens"].is_number_integer());
    EXPECT_EQ(SubagentEvent::decode(full.json()), full);

    SubagentEvent broken = bare;
    // These bytes are not valid UTF-8 and can't be put into JSON text. The answer is an empty
    // object and no exception, and decode refuses that object in the next test.
    broken.summary = std::string("\xff\xfe");
    EXPECT_EQ(broken.json(), "{}");
}

TEST(SubagentEvent, DecodeGivesNothingForAnythingElse) {
    // The list goes from text that isn't JSON, through a wrong top level and unknown phases, to
    // required fields that are missing or of the wrong type. An optional field of the wrong type,
    // such as tokens as text, also spoils the whole event.
    const char* bad[] = {
        "",
        "not json",
        "{}",
        "[]",
        R"({"phase":"done","taskId":"t","description":"","background":false})",
        R"({"phase":"Started","taskId":"t","description":"","background":false})",
        R"({"phase":"started","description":"","background":false})",
        R"({"phase":"started","taskId":"t","background":false})",
        R"({"phase":"started","taskId":"t","description":""})",
        R"({"phase":"started","taskId":"t","description":"","background":"yes"})",
        R"({"phase":"started","taskId":"t","description":"","background":false,"tokens":"12"})",
        R"({"phase":"started","taskId":7,"description":"","background":false})",
    };
    for (auto text : bad) EXPECT_FALSE(SubagentEvent::decode(text)) << text;
    // Unknown keys are skipped, and null in an optional field counts as absent.
    auto withExtra = SubagentEvent::decode(
        R"({"phase":"progress","taskId":"t","description":"","background":false,"usage":{"x":1},"summary":null})");
    ASSERT_TRUE(withExtra);
    EXPECT_EQ(withExtra->phase, SubagentEvent::Phase::progress);
    EXPECT_FALSE(withExtra->summary);
}

TEST(SubagentEvent, IsAgent) {
    // Without a kind the event counts as an agent, but a kind that is present must be exactly
    // local_agent, so an empty text does not count.
    EXPECT_TRUE(SubagentEvent{}.isAgent());
    for (auto [kind, agent] : std::vector<std::pair<std::string, bool>>{
             {"local_agent", true}, {"", false}, {"Local_agent", false}, {"local_bash", false}}) {
        SubagentEvent e{.taskId = "t", .kind = kind};
        EXPECT_EQ(e.isAgent(), agent) << kind;
    }
}
