/*
 * Checks how the office turns a reference into a recipient, finds a caller's project, calls its
 * hooks, and numbers, ranks and announces inbox items. The service tests share a fixture with two
 * workspaces, act through the service or write rows directly, and then compare returned values,
 * stored rows and the log kept by the recording hooks. That log grows through a test, so counts
 * taken from it add up. The live feed tests at the end use no database: they open streams on a
 * feed, send events and look at what a bounded buffer kept and dropped.
 */
#include "agent/office/LiveStream.h"
#include "agent/office/OfficeFixture.h"
#include "core/util/Unicode.h"

#include <thread>

namespace didid::test {
namespace {

// The staff is chosen to clash: two people named Grace, an employee whose id is the word boss, a
// fired manager with a report left behind, and a worker of another company.
class OfficeCoreTest : public OfficeFixture {
protected:
    void SetUp() override {
        addCompany("c1");
        addCompany("c2", "OT");
        addEmployee("boss", "Ada Lovelace");
        addEmployee("e1", "Grace Hopper", "c1", "boss");
        addEmployee("e2", "Grace Kelly", "c1", "boss");
        addEmployee("gone", "Gone Person", "c1");
        addEmployee("e3", "Alan Turing", "c1", "gone");
        // Comes after e3 is added, so e3 joins under an active manager and is left with a fired
        // one.
        fire("gone");
        addEmployee("x1", "Other Worker", "c2");
    }

    // Looks from c1 in each test, which is what makes x1 of c2 a stranger.
    Recipient resolve(const std::string& ref, std::optional<std::string> sender = std::nullopt) {
        return db->read([&](Connection& c) { return service->resolveRecipient(c, ref, sender, "c1"); });
    }
};

TEST_F(OfficeCoreTest, ResolvesRecipientReferences) {
    const Recipient ceo{RecipientKind::human, std::nullopt};
    auto emp = [](std::string id) { return Recipient{RecipientKind::employee, std::move(id)}; };
    struct Case {
        std::string ref;
        std::optional<std::string> sender;
        Recipient expected;
    };
    // Spaces around a reference and its case do not matter. The words for the CEO win over ids:
    // "BOSS" gives the CEO although an employee has the id boss. "manager" follows the sender's
    // own reporting line and falls to the CEO when there is no sender, no manager or a fired one.
    std::vector<Case> cases = {
        {"  THE CEO  ", "e1", ceo},
        {"BOSS", "e1", ceo},
        {"human", std::nullopt, ceo},
        {"manager", "e1", emp("boss")},
        {" My Manager", "e1", emp("boss")},
        {"manager", "boss", ceo},     // reports to nobody
        {"manager", "e3", ceo},       // manager fired
        {"manager", std::nullopt, ceo},
        {"  e2 ", "e1", emp("e2")},   // exact id with spaces around
        {"grace", "boss", emp("e1")}, // first name: the earlier employee wins
        {"GRACE KELLY", "boss", emp("e2")},
        {"alan-turing", "boss", emp("e3")}, // slug
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        EXPECT_EQ(resolve(c.ref, c.sender), c.expected);
    }
}

TEST_F(OfficeCoreTest, NeverResolvesFiredOrForeignEmployees) {
    // Each is tried by id and by full name. x1 is active, so only the company keeps it out.
    for (std::string ref : {"gone", "Gone Person", "x1", "Other Worker"}) {
        SCOPED_TRACE(ref);
        expectError([&] { resolve(ref, "e1"); },
                    OfficeError::notFound("No colleague matches \"" + ref + "\". Use read_org_chart to see ids."));
    }
    // The sentence quotes the reference exactly as given.
    expectError([&] { resolve(" nobody ", "e1"); },
                OfficeError::notFound("No colleague matches \" nobody \". Use read_org_chart to see ids."));
    // A "manager" reference from a fired sender fails on the sender.
    expectError([&] { resolve("manager", "gone"); }, OfficeError::notFound("No active employee gone."));
}

TEST_F(OfficeCoreTest, LooksUpActiveEmployeesAndCompanies) {
    db->read([&](Connection& c) {
        EXPECT_EQ(service->employee(c, "e1").name, "Grace Hopper");
        EXPECT_EQ(service->company(c, "c2").taskPrefix, "OT");
    });
    // A fired id and an unknown one give the same sentence.
    for (std::string id : {"gone", "nobody"}) {
        expectError([&] { db->read([&](Connection& c) { service->employee(c, id); }); },
                    OfficeError::notFound("No active employee " + id + "."));
    }
    expectError([&] { db->read([&](Connection& c) { service->company(c, "nope"); }); },
                OfficeError::notFound("Company not found."));
}

TEST_F(OfficeCoreTest, WakesEachDistinctEmployeeOnce) {
    std::vector<std::string> ids = {"e1", "e1", "e2", "e1"};
    service->wake(ids);
    auto woken = log.of("wake");
    // The order of waking is not part of the rule, so the log is sorted before comparing.
    std::sort(woken.begin(), woken.end());
    EXPECT_EQ(woken, (std::vector<std::string>{"e1", "e2"}));
    // An empty list wakes nobody: the log stays at two entries.
    service->wake(std::vector<std::string>{});
    EXPECT_EQ(log.of("wake").size(), 2u);
}

TEST_F(OfficeCoreTest, ServiceWorksBeforeHooksAreInstalled) {
    // A second office over the same database, without hooks. The fixture's log is tied to the
    // other one, so it must still be empty at the end.
    OfficeService bare(db, service->paths(), live, clock);
    std::vector<std::string> ids = {"e1"};
    bare.wake(ids);
    auto item = bare.createInboxItem({"c1", InboxKind::question, "e1", "Title", "Body"});
    EXPECT_EQ(item.number, 1);
    // Even an engine that installed an empty callback is not called.
    OfficeHooks empty;
    // Calling an empty std::function throws std::bad_function_call, so the service has to look
    // before it calls.
    empty.wake = nullptr;
    empty.notify = nullptr;
    bare.setHooks(empty);
    bare.wake(ids);
    bare.createInboxItem({"c1", InboxKind::question, "e1", "Title", "Body"});
    EXPECT_TRUE(log.all().empty());
}

TEST_F(OfficeCoreTest, ProjectOfACaller) {
    auto p1 = addProject("p1", "c1", 0);
    auto p2 = addProject("p2", "c1", 1);
    // The project is found from run to session to project: run1 leads to p2, while run2's session
    // names none and falls back to p1, the company's first.
    auto withProject = addSession("e1", SessionScope::main, p2.id);
    auto without = addSession("e1", SessionScope::main);
    auto run1 = addRun("c1", "e1", withProject.id);
    auto run2 = addRun("c1", "e1", without.id);
    auto project = [&](const Caller& caller, std::string company = "c1") {
        return db->read([&](Connection& c) { return service->projectId(caller, c, company); });
    };
    EXPECT_EQ(project(Caller::employee("e1", run1.id)), p2.id);
    EXPECT_EQ(project(Caller::employee("e1", run2.id)), p1.id);
    EXPECT_EQ(project(Caller::employee("e1")), p1.id);
    EXPECT_EQ(project(Caller::employee("e1", "no-such-run")), p1.id);
    EXPECT_EQ(project(Caller::human()), p1.id);
    // Someone else's run says nothing about the caller.
    EXPECT_EQ(project(Caller::employee("e2", run1.id)), p1.id);
    // c2 has no project to fall back to.
    EXPECT_EQ(project(Caller::system(), "c2"), std::nullopt);
}

TEST_F(OfficeCoreTest, CallersCompareByCaseAndPayload) {
    EXPECT_EQ(Caller::employee("a", "r"), Caller::employee("a", "r"));
    EXPECT_NE(Caller::employee("a", "r"), Caller::employee("a"));
    EXPECT_NE(Caller::human(), Caller::system());
    // Equal callers must hash alike, or a lookup in an unordered container would miss them.
    EXPECT_EQ(CallerHash{}(Caller::employee("a", "r")), CallerHash{}(Caller::employee("a", "r")));
    EXPECT_EQ(Caller::human().auditActor(), "ceo");
    EXPECT_EQ(Caller::system().auditActor(), "system");
    EXPECT_EQ(Caller::employee("e9").auditActor(), "e9");
    EXPECT_EQ(OfficeError::denied("x"), OfficeError::denied("x"));
    EXPECT_NE(OfficeError::denied("x"), OfficeError::invalid("x"));
    EXPECT_STREQ(OfficeError::limit("Stop.").what(), "Stop.");
}

TEST_F(OfficeCoreTest, HooksAreCopiedAndReplacedWhole) {
    int calls = 0;
    // Only wakeNow is set here; the recorded wake hook has to stay in place, which the last check
    // shows.
    service->updateHooks([&](OfficeHooks& h) { h.wakeNow = [&](const std::string&) { ++calls; }; });
    service->hooks().wakeNow("e1");
    EXPECT_EQ(calls, 1);
    // The other hooks survived the in-place change.
    std::vector<std::string> ids = {"e1"};
    service->wake(ids);
    EXPECT_EQ(log.of("wake"), std::vector<std::string>{"e1"});
}

TEST_F(OfficeCoreTest, AHookMayCallBackIntoTheService) {
    service->updateHooks([&](OfficeHooks& h) {
        // The hook writes through the service from inside createInboxItem, so it works only if no
        // lock or transaction that setStatusLine needs is held at that moment.
        h.notify = [&](const AppNotification&) { service->setStatusLine("e1", "notified"); };
    });
    service->createInboxItem({"c1", InboxKind::report, "e1", "Done", "Body"});
    EXPECT_EQ(row<Employee>("e1")->statusLine, "notified");
}

// ---- createInboxItem

TEST_F(OfficeCoreTest, InboxItemsAreNumberedPerWorkspace) {
    EXPECT_EQ(service->createInboxItem({"c1", InboxKind::report, "e1", "a", ""}).number, 1);
    EXPECT_EQ(service->createInboxItem({"c1", InboxKind::report, "e1", "b", ""}).number, 2);
    // The item in c2 takes number 1 of its own and leaves no gap: the next one in c1 is 3.
    EXPECT_EQ(service->createInboxItem({"c2", InboxKind::report, "x1", "c", ""}).number, 1);
    EXPECT_EQ(service->createInboxItem({"c1", InboxKind::report, "e1", "d", ""}).number, 3);
}

TEST_F(OfficeCoreTest, InboxItemPriorityFollowsItsKind) {
    struct Case {
        InboxKind kind;
        int64_t priority;
    };
    for (auto c : std::vector<Case>{{InboxKind::report, 2},
                                    {InboxKind::message, 2},
                                    {InboxKind::loop, 2},
                                    {InboxKind::question, 1},
                                    {InboxKind::approval, 1},
                                    {InboxKind::escalation, 1},
                                    {InboxKind::hireRequest, 1},
                                    {InboxKind::permission, 1}}) {
        SCOPED_TRACE(std::string(toString(c.kind)));
        EXPECT_EQ(service->createInboxItem({"c1", c.kind, std::nullopt, "t", ""}).priority, c.priority);
    }
}

TEST_F(OfficeCoreTest, InboxItemStoresHeadlineAndNotifiesWithTheWholeTitle) {
    std::string longTitle;
    // Ten words of 6 characters and twenty of 7, spaces included, plus "end" make 203, well over
    // the headline's 140.
    for (int i = 0; i < 30; ++i) longTitle += "word" + std::to_string(i) + " ";
    longTitle += "end";
    InboxPayload payload;
    payload.options = std::vector<std::string>{"yes", "no"};
    auto item = service->createInboxItem({"c1", InboxKind::question, "e1", longTitle, "**Body**", payload, true});
    // Counted in graphemes with the ellipsis included. The stored title is cut, but the
    // notification below carries the whole one.
    EXPECT_LE(graphemes(item.title).size(), 140u);
    EXPECT_TRUE(item.title.ends_with("…"));
    EXPECT_EQ(item.bodyMD, "**Body**");
    EXPECT_EQ(item.payload, payload);
    EXPECT_EQ(item.status, InboxStatus::open);
    EXPECT_FALSE(item.responseDelivered);

    auto notes = log.notified();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, "question");
    EXPECT_EQ(notes[0].title, "Grace Hopper: Question");
    EXPECT_EQ(notes[0].body, longTitle);
    EXPECT_EQ(notes[0].deeplink, "didid://inbox/" + item.id);
    EXPECT_EQ(count("notification"), 1);
    // The notification is stored before the hook hears of it.
    EXPECT_EQ(row<AppNotification>(notes[0].id)->title, "Grace Hopper: Question");
}

TEST_F(OfficeCoreTest, InboxItemNotificationNamesTheOfficeForUnknownSenders) {
    // Three kinds of sender: none, an id with no row, and a fired employee, whose row still gives
    // a name.
    service->createInboxItem({"c1", InboxKind::loop, std::nullopt, "Loop", ""});
    service->createInboxItem({"c1", InboxKind::escalation, "nobody", "Esc", ""});
    service->createInboxItem({"c1", InboxKind::report, "gone", "Report", ""});
    auto notes = log.notified();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].title, "Didid: Message loop");
    EXPECT_EQ(notes[1].title, "Didid: Escalation");
    EXPECT_EQ(notes[2].title, "Gone Person: Report"); // a fired sender still has a name
}

TEST_F(OfficeCoreTest, InboxItemForAnAssigneeHasNoNotification) {
    NewInboxItem spec{"c1", InboxKind::approval, "e1", "Approve", ""};
    // Naming an assignee turns off the announcement: no row is stored and the hook is not called.
    spec.assignee = "boss";
    auto item = service->createInboxItem(spec);
    EXPECT_EQ(item.assigneeEmployeeId, "boss");
    EXPECT_EQ(count("notification"), 0);
    EXPECT_TRUE(log.of("notify").empty());
}

TEST_F(OfficeCoreTest, BlockingItemsMoveTheirSenderToWaitingUnlessWorking) {
    struct Case {
        InboxKind kind;
        bool blocking;
        EmployeeStatus before, after;
    };
    // It takes a blocking item, a kind other than permission and a sender who is not working. A
    // blocked sender does change over.
    std::vector<Case> cases = {
        {InboxKind::question, true, EmployeeStatus::idle, EmployeeStatus::waitingOnHuman},
        {InboxKind::question, false, EmployeeStatus::idle, EmployeeStatus::idle},
        {InboxKind::permission, true, EmployeeStatus::idle, EmployeeStatus::idle},
        {InboxKind::question, true, EmployeeStatus::working, EmployeeStatus::working},
        {InboxKind::approval, true, EmployeeStatus::blocked, EmployeeStatus::waitingOnHuman},
    };
    for (const auto& c : cases) {
        // Set for each case, as an earlier one leaves e1 waiting.
        setEmployee("e1", [&](Employee& e) { e.status = c.before; });
        service->createInboxItem({"c1", c.kind, "e1", "t", "", {}, c.blocking});
        EXPECT_EQ(row<Employee>("e1")->status, c.after) << toString(c.kind) << " " << toString(c.before);
    }
    // An unknown sender is no error.
    service->createInboxItem({"c1", InboxKind::question, "nobody", "t", "", {}, true});
}

TEST_F(OfficeCoreTest, InboxItemProjectComesFromItsTaskThenTheCallersRun) {
    // One project for each source, so the result tells which was used: p2 from the task, p3 from
    // the run, p1 when neither is given.
    auto p1 = addProject("p1");
    auto p2 = addProject("p2", "c1", 1);
    auto p3 = addProject("p3", "c1", 2);
    WorkTask t = WorkTask::make({IDGen::make(clock.now()), "c1", 1, "AC-1", "T"}, clock);
    t.projectId = p2.id;
    change([&](Connection& c) { c.insert(t); });
    auto session = addSession("e1", SessionScope::main, p3.id);
    auto run = addRun("c1", "e1", session.id);

    // Has both a task and a run; the task wins.
    NewInboxItem withTask{"c1", InboxKind::question, "e1", "t", ""};
    withTask.taskId = t.id;
    withTask.caller = Caller::employee("e1", run.id);
    EXPECT_EQ(service->createInboxItem(withTask).projectId, p2.id);

    NewInboxItem fromRun{"c1", InboxKind::question, "e1", "t", ""};
    fromRun.caller = Caller::employee("e1", run.id);
    EXPECT_EQ(service->createInboxItem(fromRun).projectId, p3.id);

    // No task and no run: the database's own fill rule (the sender's latest run's session).
    NewInboxItem plain{"c1", InboxKind::question, "e2", "t", ""};
    plain.caller = Caller::human();
    EXPECT_EQ(service->createInboxItem(plain).projectId, p1.id);
}

// ---- Live feed

TEST(LiveStreamTest, KeepsTheNewest500ForASlowReader) {
    auto feed = std::make_shared<LiveFeed>();
    // Sent before the stream opens, so it must not show up: a stream gets only what follows its
    // opening.
    feed->send({LiveEvent::TurnStarted{"before", "s"}});
    auto stream = LiveStream::open(feed);
    // 600 events into room for 500: 0 to 99 fall out and the oldest left is 100.
    for (int i = 0; i < 600; ++i) feed->send({LiveEvent::PartialText{"e", "s", std::to_string(i)}});
    auto got = stream->drain();
    ASSERT_EQ(got.size(), 500u);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].as<LiveEvent::PartialText>()->text, std::to_string(100 + i));
    EXPECT_EQ(stream->dropped(), 100u);
    EXPECT_FALSE(stream->next());
}

// A reader that falls behind while many agents stream must still learn which turns started
// and ended: streamed text is what a full buffer gives up first.
TEST(LiveStreamTest, AFullBufferGivesUpStreamedTextBeforeTurnEvents) {
    auto feed = std::make_shared<LiveFeed>();
    auto stream = LiveStream::open(feed, 5);
    auto partial = [](std::string s, int i) { return LiveEvent{LiveEvent::PartialText{"e" + s, s, std::to_string(i)}}; };
    // Indexes for the check below: 0 to 2 are the starts, 3 to 22 text, 23 the tool activity, 24
    // text, 25 the end. The three starts leave two places for text; event 23 takes one of them,
    // and event 25 then pushes out 24. Of 26 events, 5 stay and 21 are dropped.
    std::vector<LiveEvent> sent;
    for (const std::string s : {"a", "b", "c"}) sent.push_back({LiveEvent::TurnStarted{"e" + s, s}});
    for (int i = 0; i < 20; ++i) sent.push_back(partial(i % 2 ? "a" : "b", i));
    sent.push_back({LiveEvent::ToolActivity{"ea", "a", "Read", "{}"}});
    sent.push_back(partial("a", 20));
    sent.push_back({LiveEvent::TurnEnded{"eb", "b"}});
    for (const auto& e : sent) feed->send(e);
    // The last piece of text gave way to the turn's end too.
    EXPECT_EQ(stream->drain(), std::vector<LiveEvent>({sent[0], sent[1], sent[2], sent[23], sent[25]}));
    EXPECT_EQ(stream->dropped(), sent.size() - 5);
}

TEST(LiveStreamTest, EverySubscriberSeesEveryEventAndClosedOnesAreSkipped) {
    auto feed = std::make_shared<LiveFeed>();
    auto a = LiveStream::open(feed);
    auto b = LiveStream::open(feed, 3);
    int ready = 0;
    a->onReady([&] { ++ready; });
    LiveEvent sent{LiveEvent::MessageSent{"c1", "e1", std::nullopt, SpeechAct::query}};
    feed->send(sent);
    feed->send(sent);
    EXPECT_EQ(ready, 1); // only when the buffer was empty
    // Takes one of the two waiting events, so after the third send `a` holds two again.
    EXPECT_EQ(a->next(), sent);
    EXPECT_EQ(b->drain().size(), 2u);
    b->close();
    feed->send(sent);
    EXPECT_EQ(a->drain().size(), 2u);
    EXPECT_TRUE(b->drain().empty());
}

TEST(LiveStreamTest, ClosingAfterTheFeedIsGoneDoesNothing) {
    auto feed = std::make_shared<LiveFeed>();
    auto stream = LiveStream::open(feed);
    feed->send({LiveEvent::TurnEnded{"e", "s"}});
    feed.reset();
    // Events already buffered belong to the stream and outlive the feed.
    EXPECT_EQ(stream->drain().size(), 1u);
    stream.reset(); // unsubscribes from nothing
}

TEST(LiveStreamTest, SendersOnManyThreadsNeverBlockOnTheReader) {
    auto feed = std::make_shared<LiveFeed>();
    auto stream = LiveStream::open(feed, 50);
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) feed->send({LiveEvent::PartialText{"e", std::to_string(t), ""}});
        });
    // Nobody reads until the threads are done, so the counts are exact: 4 * 1000 sent, 50 kept,
    // 3950 dropped.
    for (auto& s : senders) s.join();
    EXPECT_EQ(stream->drain().size(), 50u);
    EXPECT_EQ(stream->dropped(), 3950u);
}

} // namespace
} // namespace didid::test
