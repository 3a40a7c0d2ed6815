/*
 * Plays both sides of a permission prompt: a worker thread blocks inside the `approve` tool as the
 * agent would, while the test thread acts as the CEO. A prompt leaves an inbox item; the test
 * waits for that item, answers it through `respond` or lets the clock run out, then reads the JSON
 * verdict from the future. Grants are the state that links one call to the next, so the tests
 * check which later calls ask again and which grants are used up. Waiting for the item before
 * answering or advancing the clock is essential, since until then nothing is pending.
 */
#include "core/text/Preview.h"
#include "mcp/support/ToolFixture.h"

#include "agent/office/PermissionBroker.h"
#include "core/model/Grant.h"
#include "core/runtime/Scheduler.h"

#include <future>
#include <thread>

using namespace didid;
using namespace didid::test;
using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The permission prompt of r1 ("Rita One"); waits run on a manual clock.
class PermissionTool : public ToolFixture {
protected:
    void SetUp() override {
        addCompany("c1", "AC");
        addEmployee("r1", "Rita One", "c1");
        service->setPermissionBroker(std::make_shared<PermissionBroker>(timers));
    }

    // The call blocks until it is decided, so it needs its own thread. The arguments are copied
    // into the lambda, which lets callers pass temporaries. A future from std::async joins in its
    // destructor, so each prompt has to be answered or timed out before its future goes away, or
    // the test hangs.
    std::future<ToolResult> ask(Json arguments) {
        return std::async(std::launch::async, [this, arguments] { return call("r1", "approve", arguments); });
    }
    // The open permission item the prompt raised, once it is there.
    InboxItem waitForItem(size_t count = 1) {
        // `count` is the total raised so far in the test, answered items included, so a second
        // prompt is awaited with 2. Waiting for 1 again could be met by the old item.
        std::optional<InboxItem> found = permissionItemAsked(*timers, count);
        if (!found) ADD_FAILURE() << "no permission item";
        // An empty item keeps the test going after the recorded failure; the ASSERT macros can't
        // be used in a function that returns a value.
        return found.value_or(InboxItem{});
    }
    // A denial is an ordinary result with "behavior":"deny", not a tool error, so `isError` must
    // be false either way. The future is spent afterwards.
    Json answerOf(std::future<ToolResult>& f) {
        auto r = f.get();
        EXPECT_FALSE(r.isError) << r.text;
        return Json::parse(r.text);
    }
    std::vector<ApprovalGrant> grants() { return rows<ApprovalGrant>("SELECT * FROM approval_grant ORDER BY createdAt"); }

    // Shared with the broker, so advancing it here is what ends a wait there.
    std::shared_ptr<ManualScheduler> timers = std::make_shared<ManualScheduler>();
    Json bash = {{"tool_name", "Bash"}, {"input", {{"command", "rm -rf build/out"}}}, {"tool_use_id", "tu1"}};
};

} // namespace

TEST_F(PermissionTool, OwnToolsPassAtOnceAndExactlyThem) {
    // Called directly on the test thread, because an own tool must not wait. The input returns
    // with its keys sorted, so "n" comes before "path".
    auto r = call("r1", "approve", {{"tool_name", "mcp__didid__send_message"}, {"input", {{"path", "a/b"}, {"n", 1}}}});
    EXPECT_EQ(r.text, R"({"behavior":"allow","updatedInput":{"n":1,"path":"a/b"}})");
    EXPECT_EQ(count("inbox_item"), 0);

    // Another server whose name merely starts the same way is asked about like any tool.
    auto foreign = ask({{"tool_name", "mcp__didid__x__send_message"}, {"input", Json::object()}});
    // Still the first item, which also shows that the own tool above raised none.
    auto item = waitForItem();
    // Inbox titles are stored as plain text, so the underscores read as emphasis go.
    EXPECT_EQ(item.title, headline("Rita One wants to use mcp__didid__x__send_message", 140));
    service->respond(item.id, InboxDecision::deny(), Caller::human());
    EXPECT_EQ(answerOf(foreign), Json::parse(R"({"behavior":"deny","message":"The CEO denied this action."})"));
    // Nor is a bare prefix or a name that only looks like ours.
    EXPECT_FALSE(host->tools().isOwnTool("mcp__didid__"));
    // Ownership goes by the full name of a registered tool, so neither the prefix alone nor a
    // longer name passes.
    EXPECT_FALSE(host->tools().isOwnTool("mcp__didid__send_message_x"));
}

TEST_F(PermissionTool, ApprovalOfAWaitingPromptAllowsThatCallOnly) {
    auto first = ask(bash);
    auto item = waitForItem();
    EXPECT_EQ(item.title, "Rita One wants to use Bash");
    EXPECT_EQ(item.payload.toolUseId, "tu1");
    EXPECT_EQ(row<Employee>("r1")->statusLine, "Waiting for approval: Bash");
    service->respond(item.id, InboxDecision::approve(), Caller::human());
    EXPECT_EQ(answerOf(first), Json::parse(R"({"behavior":"allow","updatedInput":{"command":"rm -rf build/out"}})"));
    // The approval's one-call grant went to the call that waited for it...
    auto g = grants();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_TRUE(g[0].used);
    // ...so the same command later is asked about again.
    auto again = ask(bash);
    auto second = waitForItem(2);
    EXPECT_NE(second.id, item.id);
    // The CEO's note replaces the default denial message.
    service->respond(second.id, InboxDecision::deny("Not now"), Caller::human());
    EXPECT_EQ(answerOf(again)["message"], "Not now");
}

TEST_F(PermissionTool, TimedOutPromptStaysOpenAndItsLaterApprovalCoversOneRetry) {
    auto first = ask(bash);
    auto item = waitForItem();
    // Must follow `waitForItem`: the timer has to be set before moving the clock can fire it.
    timers->advance(600s);
    auto answer = answerOf(first);
    EXPECT_EQ(answer["behavior"], "deny");
    EXPECT_EQ(answer["message"], "Pending CEO approval (inbox #" + std::to_string(item.number) +
                                     "). Do not retry now \u2014 continue other work or end your turn; you'll be "
                                     "woken when it's decided.");
    // The timeout denies the call but leaves the question open, which is what makes the later
    // approval possible.
    EXPECT_EQ(row<InboxItem>(item.id)->status, InboxStatus::open);

    // No call is waiting now, so the grant stays unused until the retry on the next line picks it
    // up. That retry is made directly because it must not block.
    service->respond(item.id, InboxDecision::approve(), Caller::human());
    EXPECT_EQ(call("r1", "approve", bash).text, R"({"behavior":"allow","updatedInput":{"command":"rm -rf build/out"}})");
    EXPECT_EQ(count("inbox_item"), 1);
    // A different input is not covered, and the grant is spent.
    auto other = ask({{"tool_name", "Bash"}, {"input", {{"command", "ls"}}}});
    auto asked = waitForItem(2);
    service->respond(asked.id, InboxDecision::deny(), Caller::human());
    EXPECT_EQ(answerOf(other)["behavior"], "deny");
    EXPECT_TRUE(grants()[0].used);
}

TEST_F(PermissionTool, StandingGrantsAndExpiry) {
    auto first = ask(bash);
    auto item = waitForItem();
    // The second argument makes the approval a standing one, tied to the tool rather than to this
    // input.
    service->respond(item.id, InboxDecision::approve(std::nullopt, true), Caller::human());
    EXPECT_EQ(answerOf(first)["behavior"], "allow");
    // "Always": any later Bash call passes, whatever its input.
    EXPECT_EQ(Json::parse(call("r1", "approve", {{"tool_name", "Bash"}, {"input", {{"command", "make"}}}}).text)["behavior"],
              "allow");
    EXPECT_EQ(count("inbox_item"), 1);

    change([&](Connection& c) {
        // Written straight to the database, with an expiry one hour in the past. Even a `forever`
        // grant without an input restriction stops counting once its expiry has passed.
        auto g = ApprovalGrant::make("r1", "Write", std::nullopt, GrantScope::forever, clock.now() - 1h, clock);
        c.insert(g);
    });
    auto expired = ask({{"tool_name", "Write"}, {"input", {{"file_path", "/tmp/x"}}}});
    auto asked = waitForItem(2);
    EXPECT_EQ(asked.bodyMD, "File: `/tmp/x`");
    service->respond(asked.id, InboxDecision::deny(), Caller::human());
    EXPECT_EQ(answerOf(expired)["behavior"], "deny");
}

TEST_F(PermissionTool, MissingArgumentsAndThePlanPrompt) {
    // With neither a name nor an input, the title falls back to "tool" and the input to an empty
    // object.
    auto none = ask(Json::object());
    auto item = waitForItem();
    EXPECT_EQ(item.title, "Rita One wants to use tool");
    service->respond(item.id, InboxDecision::approve(), Caller::human());
    EXPECT_EQ(answerOf(none), Json::parse(R"({"behavior":"allow","updatedInput":{}})"));

    auto plan = ask({{"tool_name", "ExitPlanMode"}, {"input", {{"plan", "1. Read\n2. Write"}}}});
    auto planItem = waitForItem(2);
    // A plan gets its own title, using the first name only, and the plan text itself becomes the
    // body.
    EXPECT_EQ(planItem.title, "Rita's plan is ready");
    EXPECT_EQ(planItem.bodyMD, "1. Read\n2. Write");
    service->respond(planItem.id, InboxDecision::approve(), Caller::human());
    EXPECT_EQ(answerOf(plan)["updatedInput"]["plan"], "1. Read\n2. Write");
}
