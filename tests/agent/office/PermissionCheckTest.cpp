/*
 * Exercises the permission check from the tool call to the answer. A check first looks for a
 * matching grant; without one it stores an inbox item, notifies the CEO and suspends in the broker
 * until the item is decided or the time runs out. The tests start checks on the manual clock's I/O
 * context, wait until they are suspended, then respond or advance the time. An approval also
 * leaves a grant, and much of what is tested here is when that grant is used up. The last test
 * repeats the check on a real runtime to see which threads do the database work.
 */
#include "agent/office/ManualTime.h"
#include "agent/office/OrgFixture.h"

#include "core/model/Grant.h"
#include "core/runtime/Runtime.h"
#include "core/runtime/ThreadRole.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <future>

using namespace std::chrono_literals;

namespace didid::test {
namespace {

class PermissionCheckTest : public OrgFixture {
protected:
    void SetUp() override {
        addCompany("c1");
        addEmployee("dev", "Dee Dev", "c1");
        addEmployee("ops", "Oz Ops", "c1");
        // Service and tests share this broker, so pendingCount() tells the tests how many checks
        // are suspended.
        service->setPermissionBroker(broker);
    }

    // Starts the check and returns at once. The time-out is 600 s of manual time, so it runs out
    // only when a test advances the clock.
    std::future<PermissionDecision> check(const std::string& tool, const std::string& input,
                                          const std::string& employee = "dev") {
        return asio::co_spawn(time.io(),
                              service->checkPermission(employee, std::nullopt, tool, input, "tu-1", 600s),
                              asio::use_future);
    }
    // Runs the check to its end; it must not need the clock.
    PermissionDecision now(const std::string& tool, const std::string& input, const std::string& employee = "dev") {
        auto f = check(tool, input, employee);
        EXPECT_EQ(f.wait_for(10s), std::future_status::ready);
        return f.get();
    }
    // Waits until the check has stored its item and is suspended in the broker, where it
    // arms its time-out.
    void untilWaiting(size_t waiters = 1) {
        // The number is the total waiting in the broker, not the newly added ones: with one check
        // still open, the next needs untilWaiting(2).
        time.untilTimers([&] { return broker->pendingCount() >= waiters; });
        ASSERT_EQ(broker->pendingCount(), waiters);
        // The count may rise while the I/O thread is still on its way to suspending the check. The
        // marker runs after that step, so a later advance() finds the time-out armed.
        std::promise<void> done;
        asio::post(time.io(), [&] { done.set_value(); });
        done.get_future().wait();
    }
    // Without a hash the grant covers the tool with whatever input; without an expiry it does not
    // run out by time.
    void grant(const std::string& employee, const std::string& tool, GrantScope scope,
               std::optional<std::string> hash = std::nullopt, std::optional<Timestamp> expires = std::nullopt) {
        change([&](Connection& c) { c.insert(ApprovalGrant::make(employee, tool, hash, scope, expires, clock)); });
    }

    ManualTime time;
    std::shared_ptr<PermissionBroker> broker = std::make_shared<PermissionBroker>(time.scheduler());
};

TEST_F(PermissionCheckTest, PreviewsShowTheInputAndMarkWhatTheyCut) {
    std::string longCommand(3000, 'x');
    struct Case {
        std::string input;
        std::string expected;
    };
    // A command is cut at 2000 characters and other text at 1500, and the mark gives the rest:
    // 3000 - 2000 = 1000. A field of the wrong type is passed over, so the numeric command gives
    // way to the url. An object with no known field is printed as JSON with sorted keys. The last
    // case counts characters, not bytes: 1502 - 1500 = 2, although the accented letter takes two
    // bytes.
    std::vector<Case> cases = {
        {R"({"command":"ls -la","description":"List files"})", "```sh\nls -la\n```\nList files"},
        {R"({"command":")" + longCommand + R"(","description":"Big"})",
         "```sh\n" + std::string(2000, 'x') + "\n```\n\u2026 (1000 more characters)\nBig"},
        {R"({"file_path":"/etc/hosts","content":"x"})", "File: `/etc/hosts`"},
        {R"({"url":"https://example.org"})", "URL: https://example.org"},
        {R"({"command":5,"url":"u"})", "URL: u"},
        {R"({"b":1,"a":{"c":true}})", "```json\n{\n  \"a\": {\n    \"c\": true\n  },\n  \"b\": 1\n}\n```"},
        {"[1,2,3]", "```\n[1,2,3]\n```"},
        {"not json", "```\nnot json\n```"},
        {std::string(1600, 'y'), "```\n" + std::string(1500, 'y') + "\n```\n\u2026 (100 more characters)"},
        {std::string(1501, 'e') + "\u00e9", "```\n" + std::string(1500, 'e') + "\n```\n\u2026 (2 more characters)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        // The tool name is the same for every case, so the form of the preview follows from the
        // fields of the input.
        EXPECT_EQ(OfficeService::permissionPreview("Bash", c.input), c.expected);
    }
    EXPECT_EQ(OfficeService::planText(R"({"plan":"1. Do it"})"), "1. Do it");
    // A plan that is not a string falls back to the raw input.
    EXPECT_EQ(OfficeService::planText(R"({"plan":3})"), R"({"plan":3})");
    // A one-call grant is found again by this hash, so a different hash function would no longer
    // match grants already stored.
    EXPECT_EQ(OfficeService::inputHash("{}"), "44136fa355b3678a");
}

// The office's own tools are allowed by the permission tool, which knows its server's
// names exactly; the service itself asks by grants only.
TEST_F(PermissionCheckTest, StandingGrantsNeedNoItem) {
    grant("dev", "Bash", GrantScope::forever);
    EXPECT_EQ(now("Bash", R"({"command":"rm -rf build"})"), PermissionDecision::allow());
    EXPECT_EQ(now("Bash", R"({"command":"ls"})"), PermissionDecision::allow());
    // This grant ran out one second ago, so the Edit check below has to ask.
    grant("dev", "Edit", GrantScope::session, std::nullopt, clock.now() - 1000ms);
    EXPECT_TRUE(inbox().empty());

    // Not for "bash", not for another employee, not after expiry.
    auto lower = check("bash", "{}");
    auto other = check("Bash", "{}", "ops");
    auto expired = check("Edit", "{}");
    // All three are suspended before the clock moves; a check that armed its time-out after the
    // advance would not end.
    untilWaiting(3);
    EXPECT_EQ(inbox().size(), 3u);
    time.advance(600s);
    for (auto* f : {&lower, &other, &expired}) EXPECT_FALSE(f->get().isAllow());
}

TEST_F(PermissionCheckTest, AOnceGrantLetsExactlyOneIdenticalCallThrough) {
    const std::string input = R"({"command":"make deploy"})";
    grant("dev", "Bash", GrantScope::once, OfficeService::inputHash(input));
    // A call with other input comes first, to show that it neither passes on the grant nor uses it
    // up.
    auto different = check("Bash", R"({"command":"make test"})");
    untilWaiting();
    EXPECT_EQ(now("Bash", input), PermissionDecision::allow());
    // The same input a second time: the grant is spent, so this one joins the first in the broker.
    auto again = check("Bash", input);
    untilWaiting(2);
    EXPECT_EQ(inbox().size(), 2u);
    time.advance(600s);
    EXPECT_FALSE(different.get().isAllow());
    EXPECT_FALSE(again.get().isAllow());
}

TEST_F(PermissionCheckTest, TheCEOsApprovalReachesTheWaitingCall) {
    auto waiting = check("Bash", R"({"command":"ls"})");
    untilWaiting();
    auto item = inbox().at(0);
    EXPECT_EQ(item.kind, InboxKind::permission);
    EXPECT_EQ(item.title, "Dee Dev wants to use Bash");
    EXPECT_EQ(item.bodyMD, "```sh\nls\n```");
    EXPECT_EQ(item.payload.toolName, "Bash");
    EXPECT_EQ(item.payload.toolInputJSON, R"({"command":"ls"})");
    EXPECT_EQ(item.payload.toolUseId, "tu-1");
    EXPECT_TRUE(item.blocking);
    auto dev = *row<Employee>("dev");
    EXPECT_EQ(dev.statusLine, "Waiting for approval: Bash");
    // Waiting shows only in the status line; the employee's status stays idle.
    EXPECT_EQ(dev.status, EmployeeStatus::idle);
    EXPECT_EQ(log.notified().size(), 1u);

    // Drops the notification of the item, so that the log holds only what the response causes.
    log.clear();
    // The second argument makes the approval a standing one, which is why the stored grant has the
    // forever scope.
    service->respond(item.id, InboxDecision::approve(std::nullopt, true), Caller::human());
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), PermissionDecision::allow());
    auto decided = *row<InboxItem>(item.id);
    EXPECT_EQ(decided.status, InboxStatus::approved);
    // The answer reached the suspended call directly, so the employee need not be woken to receive
    // it.
    EXPECT_TRUE(decided.responseDelivered);
    EXPECT_TRUE(log.of("wake").empty());
    EXPECT_EQ(rows<ApprovalGrant>("SELECT * FROM approval_grant").at(0).scope, GrantScope::forever);
    EXPECT_EQ(broker->pendingCount(), 0u);
}

// The agent repeats an approved action the moment its call returns: by then the approval's
// one-call grant is spent, or the repeat would pass on it unasked.
TEST_F(PermissionCheckTest, TheOnceGrantIsSpentBeforeTheWaitingCallResumes) {
    const std::string input = R"({"command":"make deploy"})";
    struct Resumed {
        PermissionDecision decision;
        std::vector<ApprovalGrant> grants;
    };
    auto resumed = asio::co_spawn(
        time.io(),
        [&]() -> asio::awaitable<Resumed> {
            Resumed out;
            out.decision =
                co_await service->checkPermission("dev", std::nullopt, "Bash", input, "tu-1", 600s);
            // Read inside the coroutine, right after the check returns. Reading from the test
            // thread would come later and could miss a grant that was spent too late.
            out.grants = rows<ApprovalGrant>("SELECT * FROM approval_grant");
            co_return out;
        },
        asio::use_future);
    untilWaiting();
    service->respond(inbox().at(0).id, InboxDecision::approve(), Caller::human());
    ASSERT_EQ(resumed.wait_for(10s), std::future_status::ready);
    auto seen = resumed.get();
    EXPECT_EQ(seen.decision, PermissionDecision::allow());
    ASSERT_EQ(seen.grants.size(), 1u);
    EXPECT_EQ(seen.grants[0].scope, GrantScope::once);
    EXPECT_TRUE(seen.grants[0].used);

    // Only one identical call was approved, so the repeat becomes a second item and is denied when
    // its time runs out.
    auto again = check("Bash", input);
    untilWaiting();
    EXPECT_EQ(inbox().size(), 2u);
    time.advance(600s);
    EXPECT_FALSE(again.get().isAllow());
}

TEST_F(PermissionCheckTest, ADenialCarriesTheNoteOrTheStandardSentence) {
    // The first round has no note and expects the standard sentence, the second expects the note
    // word for word.
    for (std::optional<std::string> note : {std::optional<std::string>(), std::optional<std::string>("Not on prod.")}) {
        auto waiting = check("Bash", "{}");
        untilWaiting();
        // The first round's item is still in the inbox, so the current one is the last.
        service->respond(inbox().back().id, InboxDecision::deny(note), Caller::human());
        ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(waiting.get(), PermissionDecision::deny(note.value_or("The CEO denied this action.")));
    }
}

TEST_F(PermissionCheckTest, AfterTheTimeOutTheAnswerArrivesWithTheNextWakeAndTheRetryPasses) {
    const std::string input = R"({"command":"deploy"})";
    auto waiting = check("Bash", input);
    untilWaiting();
    time.advance(599s);
    EXPECT_NE(waiting.wait_for(0s), std::future_status::ready);
    time.advance(1s);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    auto item = inbox().at(0);
    // The time-out denies the call but names the item, which stays open and can still be decided.
    EXPECT_EQ(waiting.get(), PermissionDecision::deny("Pending CEO approval (inbox #" + std::to_string(item.number) +
                                                      "). Do not retry now \u2014 continue other work or end your "
                                                      "turn; you'll be woken when it's decided."));
    EXPECT_EQ(row<InboxItem>(item.id)->status, InboxStatus::open);

    log.clear();
    service->respond(item.id, InboxDecision::approve(), Caller::human());
    // Nobody is waiting any more, so the response is marked as undelivered and the employee is
    // woken for it.
    EXPECT_FALSE(row<InboxItem>(item.id)->responseDelivered);
    EXPECT_EQ(log.of("wake"), (std::vector<std::string>{"dev"}));
    // The late approval left a one-call grant. The first retry passes on it and spends it, and the
    // one after that has to ask again.
    EXPECT_EQ(now("Bash", input), PermissionDecision::allow());
    auto retry = check("Bash", input);
    untilWaiting();
    EXPECT_EQ(inbox().size(), 2u);
    time.advance(600s);
    EXPECT_FALSE(retry.get().isAllow());
}

TEST_F(PermissionCheckTest, AnApprovalGivenBeforeTheWaitStartsIsNotLost) {
    // The CEO answers from the notification the moment it is posted, before the check
    // starts to wait: the check must not sit out its time-out.
    auto hooks = service->hooks();
    // Runs inside the check, before it suspends. The broker must already expect the item at this
    // point, since it turns away decisions for ids it does not know. The item id is what follows
    // the prefix in the link.
    hooks.notify = [this](const AppNotification& n) {
        service->respond(n.deeplink->substr(std::string("didid://inbox/").size()), InboxDecision::approve(),
                         Caller::human());
    };
    service->setHooks(hooks);
    auto answered = check("Bash", "{}");
    ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answered.get(), PermissionDecision::allow());
    EXPECT_EQ(broker->pendingCount(), 0u);
    EXPECT_TRUE(row<InboxItem>(inbox().at(0).id)->responseDelivered);
    // The check was the one call the approval allowed: its one-call grant is spent.
    auto grants = rows<ApprovalGrant>("SELECT * FROM approval_grant");
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_TRUE(grants[0].used);
    // Puts the recording hooks back; otherwise the next check would be approved by its own
    // notification.
    installRecordingHooks();
    auto again = check("Bash", "{}");
    untilWaiting();
    EXPECT_EQ(inbox().size(), 2u);
    time.advance(600s);
    EXPECT_FALSE(again.get().isAllow());
}

TEST_F(PermissionCheckTest, PlansVaultLoginsAndUnknownEmployees) {
    auto plan = check("ExitPlanMode", R"({"plan":"1. Read\n2. Write"})");
    untilWaiting();
    auto item = inbox().at(0);
    // A plan is titled with the first name and shows the plan text itself in place of a preview of
    // the input.
    EXPECT_EQ(item.title, "Dee's plan is ready");
    EXPECT_EQ(item.bodyMD, "1. Read\n2. Write");
    EXPECT_EQ(row<Employee>("dev")->statusLine, "Waiting for you to approve the plan");

    change([&](Connection& c) {
        c.insert(VaultItem::make("login-1", std::string("c1"), "GitHub", {"github.com"}, {}, false, false, clock));
    });
    // A vault login is asked for under a tool name made from its id, here "vault:login-1", while
    // the title shows the login's own name.
    auto login = check(OfficeService::vaultAccessTool("login-1"), R"({"login":"GitHub","url":"https://github.com"})");
    untilWaiting(2);
    EXPECT_EQ(inbox().at(1).title, "Dee Dev wants to use the GitHub login from the vault");
    EXPECT_EQ(inbox().at(1).payload.toolName, "vault:login-1");

    // An unknown employee is denied at once without an item, so the inbox stays at two.
    EXPECT_EQ(now("Bash", "{}", "nobody"), PermissionDecision::deny("Unknown employee."));
    EXPECT_EQ(inbox().size(), 2u);
    // Ends both open checks before the fixture goes.
    time.advance(600s);
    plan.get();
    login.get();
}

} // namespace
} // namespace didid::test

namespace didid::test {
namespace {

// The check is awaited on the runtime's I/O threads: given the pool, none of its database
// work runs there, whether it ends at a grant or waits for the CEO.
TEST_F(PermissionCheckTest, ItsDatabaseWorkRunsOffTheIoThreads) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The broker's timer hands its end to this runtime after the fixture goes; kept for the
    // process, the runtime is reported as a leak at exit.
    GTEST_SKIP() << "runtime kept for the process";
#endif
#endif
    // Outlives the fixture: the broker's timer hands its end to this runtime's strands after
    // the test body returns.
    static Runtime rt;
    // Atomic because the handler runs on the threads it reports about.
    std::atomic<int> onIo{0};
    // Remembered and put back at the end, together with the handler, so that other tests keep
    // their settings.
    bool wasArmed = threadChecksArmed();
    armThreadChecks(true);
    auto previous = setBlockingViolationHandler([&](ThreadRole, const char*) { ++onIo; });
    auto checkOnIo = [&](const std::string& tool) {
        // Runs on a strand of the real runtime and not on the manual clock's context, because the
        // thread checks are about the runtime's I/O threads.
        return asio::co_spawn(rt.makeStrand(),
                              service->checkPermission("dev", std::nullopt, tool, "{}", "tu-1", 600s),
                              asio::use_future);
    };

    grant("dev", "Bash", GrantScope::forever);
    // Without the pool the same check is caught: the counter sees it.
    EXPECT_TRUE(checkOnIo("Bash").get().isAllow());
    EXPECT_GT(onIo.load(), 0);

    // Starts again from zero, so the violations provoked on purpose do not count against the run
    // with the pool.
    onIo = 0;
    service->setBlockingWork([](std::function<void()> work) { return rt.offload(std::move(work)); });
    EXPECT_TRUE(checkOnIo("Bash").get().isAllow());
    // Write has no grant, so this check takes the long way: it stores an item, waits and resumes
    // after the approval. The Bash check ends at its grant.
    auto asked = checkOnIo("Write");
    untilWaiting();
    service->respond(inbox().back().id, InboxDecision::approve(), Caller::human());
    EXPECT_TRUE(asked.get().isAllow());
    EXPECT_EQ(onIo.load(), 0);

    service->setBlockingWork({});
    // The handler refers to a local counter, so it has to be replaced before the test returns.
    setBlockingViolationHandler(previous);
    armThreadChecks(wasArmed);
}

} // namespace
} // namespace didid::test
