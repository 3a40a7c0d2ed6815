/*
 * Drives OfficeService's messaging calls (sendMessage, humanChat, humanReply) and compares their
 * traces: stored rows, the hook calls kept in log, and the published live events. A send resolves
 * the recipient inside the sender's workspace, checks reach and the hop cap, stores a message,
 * then either wakes an employee or opens an inbox item for the CEO. Replies carry the thread, hop
 * count and task of their parent. log and events pile up during a test, so tests clear them
 * between setup and the call they measure. Expected errors are compared by their exact text, so
 * rewording one in the service means changing it here.
 */
#include "agent/office/OfficeFixture.h"

namespace didid::test {
namespace {

// The cast is two workspaces. In c1, cos has no manager, mgr and mgr2 report to cos, e1 and e2 to
// mgr, far to mgr2, and solo to nobody. In c2 there is only x1. The reach tests rest on this
// shape: e1 may write to its peer e2 and its manager mgr, but not to far, who sits under another
// manager.
class OfficeMessagingTest : public OfficeFixture {
protected:
    void SetUp() override {
        addCompany("c1");
        addCompany("c2", "OT");
        addEmployee("cos", "Chief Person", "c1", std::nullopt, EmployeeKind::chiefOfStaff);
        // Managers are added before their reports, so a manager id passed here already names an
        // existing employee.
        addEmployee("mgr", "Mara Manager", "c1", "cos", EmployeeKind::manager);
        addEmployee("mgr2", "Otto Other", "c1", "cos", EmployeeKind::ic);
        addEmployee("e1", "Eve One", "c1", "mgr");
        addEmployee("e2", "Ed Two", "c1", "mgr");
        addEmployee("far", "Fay Far", "c1", "mgr2");
        // With no manager, solo may write to the CEO directly, which most CEO tests below depend
        // on.
        addEmployee("solo", "Sol Solo", "c1");
        addEmployee("x1", "Xena Foreign", "c2");
        project = addProject("p1");
    }

    // Builds a valid message that a test then bends in one respect. Company, project, task and
    // parent stay unset, so the service has to derive them. The default act, request, both wakes
    // the recipient and requires a reply.
    OutgoingMessage msg(Caller from, std::string to, SpeechAct act = SpeechAct::request) {
        OutgoingMessage m;
        m.from = std::move(from);
        m.to = std::move(to);
        m.act = act;
        m.subject = "Subject";
        m.body = "Body text";
        return m;
    }

    // Nothing stored, published or fired.
    void expectNothingHappened(int64_t messagesBefore) {
        // Messages are compared with an earlier count because a test may seed some first. The
        // inbox, log and live events must be entirely empty, so a caller has to clear what its own
        // setup left there.
        EXPECT_EQ(count("message"), messagesBefore);
        EXPECT_EQ(count("inbox_item"), 0);
        EXPECT_TRUE(log.all().empty());
        EXPECT_TRUE(liveEvents().empty());
    }

    Project project;
};

TEST_F(OfficeMessagingTest, SendsARequestToTheManagerAndWakesIt) {
    auto m = service->sendMessage(msg(Caller::employee("e1"), "manager"));
    auto stored = row<Message>(m.id);
    ASSERT_TRUE(stored);
    // The returned message must equal its stored row, so the field checks below on m hold for the
    // database as well.
    EXPECT_EQ(*stored, m);
    EXPECT_EQ(m.companyId, "c1");
    // A message without a parent is the root of its own thread, at hop 0.
    EXPECT_EQ(m.threadId, m.id);
    EXPECT_FALSE(m.inReplyToId);
    EXPECT_EQ(m.fromKind, ActorKind::employee);
    EXPECT_EQ(m.fromId, "e1");
    EXPECT_EQ(m.toKind, RecipientKind::employee);
    EXPECT_EQ(m.toId, "mgr");
    EXPECT_EQ(m.subject, "Subject");
    EXPECT_EQ(m.bodyMD, "Body text");
    EXPECT_EQ(m.hops, 0);
    EXPECT_TRUE(m.requiresReply);
    // The message names no project, so it falls back to p1, the one project c1 has here.
    EXPECT_EQ(m.projectId, project.id);
    // Comparing the whole log, not just the wakes, makes an extra hook call fail the test too.
    EXPECT_EQ(log.all(), std::vector<std::string>{"wake:mgr"});
    EXPECT_EQ(liveOf<LiveEvent::MessageSent>(),
              (std::vector<LiveEvent::MessageSent>{{"c1", "e1", "mgr", SpeechAct::request}}));
    EXPECT_EQ(count("inbox_item"), 0);
}

TEST_F(OfficeMessagingTest, OnlyAnInformWakesNobody) {
    // Waking and owing a reply are separate properties: done wakes its recipient but requires no
    // answer.
    struct Case {
        SpeechAct act;
        bool wakes, requiresReply;
    };
    for (auto c : std::vector<Case>{{SpeechAct::inform, false, false},
                                    {SpeechAct::done, true, false},
                                    {SpeechAct::request, true, true},
                                    {SpeechAct::query, true, true},
                                    {SpeechAct::propose, true, true}}) {
        // The log is cleared for each act so the wake count covers one send. The events are left
        // to add up for the total after the loop.
        log.clear();
        auto m = service->sendMessage(msg(Caller::employee("e1"), "e2", c.act));
        EXPECT_EQ(m.requiresReply, c.requiresReply) << toString(c.act);
        EXPECT_EQ(log.of("wake").size(), c.wakes ? 1u : 0u) << toString(c.act);
    }
    // The inform is published as well: five sends give five events but only four wakes.
    EXPECT_EQ(liveOf<LiveEvent::MessageSent>().size(), 5u);
}

TEST_F(OfficeMessagingTest, RefusalsStoreAndPublishNothing) {
    // Seeded straight into the table in c2, to serve below as a parent that exists but belongs to
    // another workspace. It is included in the count taken next.
    auto foreign = addMessage("c2", ActorKind::employee, "x1", RecipientKind::employee, "x1");
    events.clear();
    int64_t before = count("message");
    struct Case {
        OutgoingMessage message;
        OfficeError error;
    };
    auto withCompany = [&](OutgoingMessage m, std::optional<std::string> c) {
        m.company = std::move(c);
        return m;
    };
    auto replying = [&](OutgoingMessage m, std::string parent) {
        m.inReplyTo = std::move(parent);
        return m;
    };
    // Human and system callers have no workspace of their own and must name a valid one. A
    // recipient is looked up only inside the sender's workspace, so x1, who exists in c2, gives e1
    // the same answer as an unknown name. The parent id is treated alike: a foreign message reads
    // as a missing one. The refusal for far names e1's manager, giving the sender a route that
    // works.
    std::vector<Case> cases = {
        {msg(Caller::employee("ghost"), "e2"), OfficeError::notFound("No active employee ghost.")},
        {msg(Caller::human(), "e2"), OfficeError::invalid("Company context required.")},
        {withCompany(msg(Caller::system(), "e2"), "nope"), OfficeError::notFound("Company not found.")},
        {msg(Caller::employee("e1"), "Nobody Here"),
         OfficeError::notFound("No colleague matches \"Nobody Here\". Use read_org_chart to see ids.")},
        {msg(Caller::employee("e1"), "x1"),
         OfficeError::notFound("No colleague matches \"x1\". Use read_org_chart to see ids.")},
        {msg(Caller::employee("e1"), "ceo"),
         OfficeError::denied("Only people who report to the CEO may message them directly. Send it to your "
                             "manager instead (to: \"manager\").")},
        {msg(Caller::employee("e1"), "far"),
         OfficeError::denied("Fay Far is outside your reach in the org chart. Route it through your manager Mara "
                             "Manager (mgr).")},
        {msg(Caller::employee("e1"), "e1"), OfficeError::denied("You cannot message yourself.")},
        {replying(msg(Caller::employee("e1"), "e2"), "nope"),
         OfficeError::notFound("No message nope to reply to.")},
        // A message of another workspace is no parent.
        {replying(msg(Caller::employee("e1"), "e2"), foreign.id),
         OfficeError::notFound("No message " + foreign.id + " to reply to.")},
    };
    for (auto& c : cases) {
        // The cases share one expectError line, so the expected text is what tells which of them
        // failed.
        SCOPED_TRACE(c.error.message());
        expectError([&] { service->sendMessage(c.message); }, c.error);
    }
    expectNothingHappened(before);
}

// Texts are counted in characters as the user sees them, and only as far as the limit: a
// text of many megabytes is refused as fast as one just over it, and nothing is stored.
TEST_F(OfficeMessagingTest, OverlongTextsAreRefusedAtTheBoundary) {
    // Shows which unit is counted. 100,000 of these are 200,000 code points and 300,000 bytes, so
    // a limit on either of those would refuse the text accepted at the end of this test.
    const std::string accented = "e\u0301"; // one character, three bytes
    auto repeat = [](const std::string& s, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += s;
        return out;
    };
    // Despite the word "under", the limit itself is allowed: 100,000 characters pass and 100,001
    // do not. The subject works the same way at 500 and 501.
    const OfficeError longBody = OfficeError::invalid(
        "Keep the message under 100000 characters; put longer material in a file and refer to it.");
    const OfficeError longSubject = OfficeError::invalid("Keep the subject under 500 characters.");
    auto with = [&](std::string subject, std::string body) {
        auto m = msg(Caller::employee("e1"), "e2");
        m.subject = std::move(subject);
        m.body = std::move(body);
        return m;
    };
    int64_t before = count("message");
    struct Case {
        OutgoingMessage message;
        OfficeError error;
    } cases[] = {
        {with("S", repeat(accented, 100'001)), longBody},
        {with("S", std::string(16 * 1024 * 1024, 'x')), longBody},
        {with(repeat(accented, 501), "B"), longSubject},
    };
    for (auto& c : cases) expectError([&] { service->sendMessage(c.message); }, c.error);
    // Updates have the same limit as message bodies but their own wording.
    expectError([&] { service->postUpdate(Caller::employee("e1"), false, std::string(100'001, 'x'), std::nullopt); },
                OfficeError::invalid(
                    "Keep the update under 100000 characters; put longer material in a file and refer to it."));
    // Has to run before the accepted send below, which stores a message and publishes an event.
    expectNothingHappened(before);
    // Checked separately because expectNothingHappened does not look at the update_post table.
    EXPECT_EQ(count("update_post"), 0);
    // Right at the limits is fine.
    auto sent = service->sendMessage(with(repeat(accented, 500), repeat(accented, 100'000)));
    EXPECT_EQ(sent.bodyMD.size(), 300'000u);
}

TEST_F(OfficeMessagingTest, RepliesCountHopsUpToTheCapThenStopTheThread) {
    // e1 and e2 answer each other: hops 0 to 6 are stored.
    auto first = service->sendMessage(msg(Caller::employee("e1"), "e2"));
    Message last = first;
    // Odd hops go from e2 to e1 and even hops back, so hop 6 is written by e1 and the refused
    // seventh comes from e2. Answering the latest message each time is what raises the count,
    // since a reply's hops are its parent's plus one.
    for (int hop = 1; hop <= 6; ++hop) {
        auto reply = msg(Caller::employee(hop % 2 ? "e2" : "e1"), hop % 2 ? "e1" : "e2");
        reply.inReplyTo = last.id;
        last = service->sendMessage(reply);
        EXPECT_EQ(last.hops, hop);
        EXPECT_EQ(last.threadId, first.id);
        EXPECT_EQ(last.inReplyToId, row<Message>(last.id)->inReplyToId);
    }
    int64_t messages = count("message");
    log.clear();
    events.clear();

    auto refused = msg(Caller::employee("e2"), "e1");
    refused.subject = "Again";
    // Longer than the 500 characters quoted in the loop item, so the cut is visible.
    refused.body = std::string(600, 'x');
    refused.inReplyTo = last.id;
    // The call throws and yet leaves an inbox item behind. The loop report must therefore survive
    // the error and cannot be undone together with the refused message.
    expectError([&] { service->sendMessage(refused); },
                OfficeError::limit("This thread hit the hop limit (6). Stop replying; the CEO was notified."));
    EXPECT_EQ(count("message"), messages);
    auto items = inbox();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, InboxKind::loop);
    // The loop is attributed to the sender of the refused message, not to the one who started the
    // thread.
    EXPECT_EQ(items[0].fromEmployeeId, "e2");
    EXPECT_EQ(items[0].title, "Conversation loop stopped: Again");
    EXPECT_EQ(items[0].bodyMD, "A message thread exceeded 6 hops and was stopped.\n\n> " + std::string(500, 'x'));
    EXPECT_FALSE(items[0].blocking);
    // Only the loop item's notification: no live event, no wake.
    EXPECT_EQ(log.of("notify").size(), 1u);
    EXPECT_TRUE(log.of("wake").empty());
    EXPECT_TRUE(liveEvents().empty());
}

TEST_F(OfficeMessagingTest, AReplyCountsFromTheMessageItAnswers) {
    // The last argument is the stored hop count. Replying to early gives 1 + 1 = 2 and to deep 5 +
    // 1 = 6, so only the direct parent matters. Six still passes because the cap is the highest
    // hop allowed, not the first one refused.
    auto deep = addMessage("c1", ActorKind::employee, "e2", RecipientKind::employee, "e1", 5);
    auto early = addMessage("c1", ActorKind::employee, "e2", RecipientKind::employee, "e1", 1);
    auto reply = msg(Caller::employee("e1"), "e2");
    reply.inReplyTo = early.id;
    EXPECT_EQ(service->sendMessage(reply).hops, 2);
    reply.inReplyTo = deep.id;
    EXPECT_EQ(service->sendMessage(reply).hops, 6);
    // A lower cap of the workspace applies.
    change([&](Connection& c) {
        // The cap is read from the workspace at send time. The reply to deep that was just
        // accepted at hop 6 is now over a cap of 2.
        auto co = *Q::byId<Company>(c, "c1");
        co.settings.hopCap = 2;
        c.update(co);
    });
    expectError([&] { service->sendMessage(reply); },
                OfficeError::limit("This thread hit the hop limit (2). Stop replying; the CEO was notified."));
}

TEST_F(OfficeMessagingTest, MessagesToTheCEOBecomeInboxItems) {
    // The title here is the one on the notification, which puts the sender's name in front. The
    // inbox item keeps the bare subject.
    struct Case {
        Caller from;
        SpeechAct act;
        InboxKind kind;
        bool blocking;
        int64_t priority;
        std::string title;
    };
    // Request and query wait for an answer, so their items block and get priority 1. Done and
    // inform do not block and get 2, and done is filed as a report. The system caller has no
    // employee name, hence "Someone".
    std::vector<Case> cases = {
        {Caller::employee("solo"), SpeechAct::done, InboxKind::report, false, 2, "Sol Solo: Subject"},
        {Caller::employee("solo"), SpeechAct::query, InboxKind::message, true, 1, "Sol Solo: Subject"},
        {Caller::employee("cos"), SpeechAct::inform, InboxKind::message, false, 2, "Chief Person: Subject"},
        {Caller::system(), SpeechAct::request, InboxKind::message, true, 1, "Someone: Subject"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        log.clear();
        auto m = msg(c.from, "The CEO", c.act);
        // Needed for the system caller. Employees write in their own workspace whatever is set
        // here.
        m.company = "c1";
        m.body = std::string(200, 'b');
        auto stored = service->sendMessage(m);
        EXPECT_EQ(stored.toKind, RecipientKind::human);
        EXPECT_FALSE(stored.toId);
        auto item = inbox().back();
        // Items are numbered from 1 in the order they are created.
        EXPECT_EQ(item.number, int64_t(i + 1));
        EXPECT_EQ(item.kind, c.kind);
        EXPECT_EQ(item.blocking, c.blocking);
        EXPECT_EQ(item.priority, c.priority);
        EXPECT_EQ(item.messageId, stored.id);
        EXPECT_EQ(item.fromEmployeeId, c.from.employeeId());
        EXPECT_EQ(item.title, "Subject");
        EXPECT_EQ(item.projectId, project.id);
        auto notes = log.notified();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].kind, "message");
        EXPECT_EQ(notes[0].title, c.title);
        // The notification shows the first 180 of the 200 characters in the body.
        EXPECT_EQ(notes[0].body, std::string(180, 'b'));
        EXPECT_EQ(notes[0].deeplink, "didid://inbox/" + item.id);
        EXPECT_TRUE(log.of("wake").empty());
    }
    // "manager" from someone without a manager is the CEO, under the CEO rule.
    EXPECT_EQ(service->sendMessage(msg(Caller::employee("solo"), "manager")).toKind, RecipientKind::human);
}

TEST_F(OfficeMessagingTest, MarksTheParentAnsweredOnlyForItsRecipientOrTheCEO) {
    auto toE2 = addMessage("c1", ActorKind::employee, "e1", RecipientKind::employee, "e2");
    // A second message of the same kind, still unanswered, so the next reply is not judged on a
    // row that e2 has already marked.
    auto toE2Again = addMessage("c1", ActorKind::employee, "e1", RecipientKind::employee, "e2");
    auto toMgr = addMessage("c1", ActorKind::employee, "e1", RecipientKind::employee, "mgr");

    auto reply = msg(Caller::employee("e2"), "e1");
    reply.inReplyTo = toE2.id;
    service->sendMessage(reply);
    EXPECT_TRUE(row<Message>(toE2.id)->repliedAt);

    // mgr may reply to a message addressed to e2, and the reply is stored, but e2 still owes its
    // answer.
    auto other = msg(Caller::employee("mgr"), "e1");
    other.inReplyTo = toE2Again.id;
    service->sendMessage(other);
    EXPECT_FALSE(row<Message>(toE2Again.id)->repliedAt);

    // The CEO may answer for anybody: this message was addressed to mgr, and it still counts as
    // replied to.
    auto ceo = msg(Caller::human(), "e1");
    ceo.company = "c1";
    ceo.inReplyTo = toMgr.id;
    service->sendMessage(ceo);
    EXPECT_TRUE(row<Message>(toMgr.id)->repliedAt);
}

TEST_F(OfficeMessagingTest, TaskAndProjectOfAMessage) {
    auto p2 = addProject("p2", "c1", 1);
    auto p3 = addProject("p3", "c1", 2);
    WorkTask task = WorkTask::make({IDGen::make(clock.now()), "c1", 7, "AC-7", "T"}, clock);
    task.projectId = p2.id;
    WorkTask foreignTask = WorkTask::make({IDGen::make(clock.now()), "c2", 1, "OT-1", "F"}, clock);
    change([&](Connection& c) {
        c.insert(task);
        c.insert(foreignTask);
    });
    auto parent = addMessage("c1", ActorKind::employee, "e2", RecipientKind::employee, "e1");
    // The parent gets a task of p2 but the project p3. The mismatch shows which of the two a reply
    // takes its project from.
    change([&](Connection& c) {
        auto p = *Q::byId<Message>(c, parent.id);
        p.taskId = task.id;
        p.projectId = p3.id;
        c.update(p);
    });

    auto m = msg(Caller::employee("e1"), "e2");
    // The key matches regardless of case. The referenced task's project p2 then wins over the
    // explicitly given p3.
    m.taskRef = "ac-7";
    m.project = p3.id;
    auto byKey = service->sendMessage(m);
    EXPECT_EQ(byKey.taskId, task.id);
    EXPECT_EQ(byKey.projectId, p2.id);

    // An unknown or foreign task reference is no task; the parent's task stays.
    m = msg(Caller::employee("e1"), "e2");
    m.taskRef = foreignTask.id;
    m.inReplyTo = parent.id;
    auto reply = service->sendMessage(m);
    EXPECT_EQ(reply.taskId, task.id);
    EXPECT_EQ(reply.projectId, p3.id); // no referenced task: the parent's project

    m = msg(Caller::employee("e1"), "e2");
    m.taskRef = "nothing";
    m.project = p3.id;
    auto plain = service->sendMessage(m);
    EXPECT_FALSE(plain.taskId);
    EXPECT_EQ(plain.projectId, p3.id);

    // A project of another workspace is never stored.
    auto otherProject = addProject("p9", "c2");
    // Only the project changes from the accepted message above. Unlike a task reference, which is
    // dropped when it does not resolve, a foreign project refuses the whole message.
    m.project = otherProject.id;
    expectError([&] { service->sendMessage(m); }, OfficeError::notFound("No project p9."));
}

TEST_F(OfficeMessagingTest, AnEmployeeAlwaysWritesInItsOwnWorkspace) {
    auto m = msg(Caller::employee("e1"), "e2");
    // c2 exists, so this is not a failed lookup: for an employee the field is ignored rather than
    // refused.
    m.company = "c2";
    EXPECT_EQ(service->sendMessage(m).companyId, "c1");
}

TEST_F(OfficeMessagingTest, FinishingWithoutAMessageOrStopIsAnError) {
    OfficeEffects none;
    expectError([&] { service->finishMessage(msg(Caller::human(), "e1"), MessageWrite{}, none); },
                OfficeError::invalid("Message not sent."));
}

// ---- CEO chat

TEST(SlashCommandTest, RecognisesCommandWords) {
    struct Case {
        std::string text;
        bool command;
    };
    // The slash must be the first character and a letter must follow, which may be non-ASCII. The
    // word then runs to whitespace or the end of the text and may contain hyphens, colons and
    // underscores. Another slash or punctuation such as "!" disqualifies it, which keeps file
    // paths from passing as commands.
    for (const auto& c : std::vector<Case>{{"/review-pr 12", true},
                                           {"/compact", true},
                                           {"/mcp:tool_x", true},
                                           {"/é", true},
                                           {"/review\tnow", true},
                                           {"/ review", false},
                                           {"/", false},
                                           {"/2fa", false},
                                           {"/usr/bin/env", false},
                                           {" /review", false},
                                           {"please /review", false},
                                           {"/review!", false},
                                           {"", false}}) {
        EXPECT_EQ(OfficeService::isSlashCommand(c.text), c.command) << c.text;
    }
}

TEST_F(OfficeMessagingTest, ChatStoresTheCEOsMessageAndAsksForAChatTurn) {
    auto m = service->humanChat("e1", "Please look at this", std::nullopt, std::nullopt);
    EXPECT_EQ(*row<Message>(m.id), m);
    EXPECT_EQ(m.subject, "Chat");
    EXPECT_EQ(m.fromKind, ActorKind::human);
    EXPECT_FALSE(m.fromId);
    EXPECT_EQ(m.toId, "e1");
    EXPECT_EQ(m.act, SpeechAct::request);
    EXPECT_TRUE(m.requiresReply);
    EXPECT_EQ(m.threadId, m.id);
    EXPECT_EQ(m.hops, 0);
    EXPECT_FALSE(m.sessionId);
    EXPECT_EQ(m.projectId, project.id);
    // The hook receives the employee and the session, with "-" for no session. Chat has its own
    // hook, so no wake is logged.
    EXPECT_EQ(log.all(), std::vector<std::string>{"humanChat:e1|-"});
    EXPECT_EQ(liveOf<LiveEvent::MessageSent>(),
              (std::vector<LiveEvent::MessageSent>{{"c1", std::nullopt, "e1", SpeechAct::request}}));
    EXPECT_EQ(service->humanChat("e1", "/review-pr 4", std::nullopt, std::nullopt).subject, "Command");
    // Without any project the message has none.
    EXPECT_FALSE(service->humanChat("x1", "hi", std::nullopt, std::nullopt).projectId);
}

TEST_F(OfficeMessagingTest, ChatClearsAnErrorOrPause) {
    struct Case {
        EmployeeStatus before, after;
    };
    // Only paused and error are reset to idle. An employee who is working or waiting on the CEO
    // keeps that status.
    for (auto c : std::vector<Case>{{EmployeeStatus::paused, EmployeeStatus::idle},
                                    {EmployeeStatus::error, EmployeeStatus::idle},
                                    {EmployeeStatus::working, EmployeeStatus::working},
                                    {EmployeeStatus::waitingOnHuman, EmployeeStatus::waitingOnHuman}}) {
        setEmployee("e1", [&](Employee& e) {
            e.status = c.before;
            e.statusReason = "why";
        });
        service->humanChat("e1", "hi", std::nullopt, std::nullopt);
        auto e = *row<Employee>("e1");
        EXPECT_EQ(e.status, c.after);
        // The reason goes exactly when the status changes. From paused to idle it is cleared,
        // while working keeps its "why".
        EXPECT_EQ(e.statusReason.has_value(), c.before == c.after);
    }
}

TEST_F(OfficeMessagingTest, ChatInASessionTakesItsProjectAndOnlyChatSessionsReachTheHook) {
    auto p2 = addProject("p2", "c1", 1);
    auto chat = addSession("e1", SessionScope::chat, p2.id);
    auto taskSession = addSession("e1", SessionScope::task, p2.id);
    // The session belongs to p2 while the call asks for p1, and the session's project wins.
    auto inChat = service->humanChat("e1", "hi", chat.id, project.id);
    EXPECT_EQ(inChat.sessionId, chat.id);
    EXPECT_EQ(inChat.projectId, p2.id);
    // The message still records the task session, but the hook is told "-", as the second entry of
    // the list below shows.
    auto inTask = service->humanChat("e1", "hi", taskSession.id, std::nullopt);
    EXPECT_EQ(inTask.sessionId, taskSession.id);
    EXPECT_EQ(inTask.projectId, p2.id);
    // A session without a project leaves the choice to the project given in the call.
    auto chatNoProject = addSession("e1", SessionScope::chat);
    EXPECT_EQ(service->humanChat("e1", "hi", chatNoProject.id, p2.id).projectId, p2.id);
    EXPECT_EQ(log.of("humanChat"),
              (std::vector<std::string>{"e1|" + chat.id, "e1|-", "e1|" + chatNoProject.id}));
}

TEST_F(OfficeMessagingTest, ChatRefusesSessionsAndProjectsThatAreNotTheEmployees) {
    auto theirs = addSession("e2", SessionScope::chat);
    auto foreignProject = addProject("p9", "c2");
    int64_t before = count("message");
    // A colleague's session gets the same answer as one that does not exist.
    expectError([&] { service->humanChat("e1", "hi", theirs.id, std::nullopt); },
                OfficeError::notFound("No session " + theirs.id + "."));
    expectError([&] { service->humanChat("e1", "hi", "no-such-session", std::nullopt); },
                OfficeError::notFound("No session no-such-session."));
    expectError([&] { service->humanChat("e1", "hi", std::nullopt, foreignProject.id); },
                OfficeError::notFound("No project p9."));
    fire("e2");
    expectError([&] { service->humanChat("e2", "hi", std::nullopt, std::nullopt); },
                OfficeError::notFound("No active employee e2."));
    expectNothingHappened(before);
}

// ---- CEO replies

TEST_F(OfficeMessagingTest, ReplyAnswersTheItemInTheEmployeesThread) {
    // solo's question to the CEO creates both the message and the inbox item that the reply below
    // refers to.
    auto question = service->sendMessage(msg(Caller::employee("solo"), "ceo", SpeechAct::query));
    auto item = inbox().back();
    log.clear();
    events.clear();

    // The reply goes to the item's sender and uses the item's message as parent. From there it
    // gets the thread and hop 0 + 1 = 1, and it marks the question as replied to.
    service->humanReply(item.id, "Yes, go ahead");
    auto replies = messagesTo("solo");
    ASSERT_EQ(replies.size(), 1u);
    auto& r = replies[0];
    EXPECT_EQ(r.fromKind, ActorKind::human);
    EXPECT_EQ(r.subject, "Re: reply from the CEO");
    EXPECT_EQ(r.bodyMD, "Yes, go ahead");
    EXPECT_EQ(r.act, SpeechAct::request);
    EXPECT_EQ(r.inReplyToId, question.id);
    EXPECT_EQ(r.threadId, question.threadId);
    EXPECT_EQ(r.hops, 1);
    EXPECT_TRUE(row<Message>(question.id)->repliedAt);

    auto answered = *row<InboxItem>(item.id);
    EXPECT_EQ(answered.status, InboxStatus::answered);
    EXPECT_EQ(answered.responseMD, "Yes, go ahead");
    EXPECT_TRUE(answered.respondedAt);
    EXPECT_TRUE(answered.responseDelivered);
    // An inbox reply reaches the employee as an ordinary wake, not through the chat hook.
    EXPECT_EQ(log.all(), std::vector<std::string>{"wake:solo"});
    EXPECT_EQ(liveOf<LiveEvent::MessageSent>().size(), 1u);
}

TEST_F(OfficeMessagingTest, ReplyToAnItemWithoutMessageStartsAThread) {
    // This item has no message behind it, so the reply has no parent and becomes the root of a new
    // thread.
    auto item = service->createInboxItem({"c1", InboxKind::question, "e1", "Which colour?", ""});
    service->humanReply(item.id, "Blue");
    auto r = messagesTo("e1").at(0);
    EXPECT_EQ(r.hops, 0);
    EXPECT_EQ(r.threadId, r.id);
    EXPECT_EQ(row<InboxItem>(item.id)->status, InboxStatus::answered);
}

TEST_F(OfficeMessagingTest, ReplyPastTheHopCapLeavesTheItemOpenAndReportsALoop) {
    auto deep = addMessage("c1", ActorKind::employee, "solo", RecipientKind::human, std::nullopt, 6);
    NewInboxItem spec{"c1", InboxKind::message, "solo", "Deep", ""};
    auto item = service->createInboxItem(spec);
    // The spec above carries no message, so the link to the hop 6 parent is written into the row
    // afterwards. An answer would be hop 7, one over the cap.
    change([&](Connection& c) {
        auto i = *Q::byId<InboxItem>(c, item.id);
        i.messageId = deep.id;
        c.update(i);
    });
    log.clear();
    std::string text(600, 'r');
    expectError([&] { service->humanReply(item.id, text); },
                OfficeError::limit("This thread hit the hop limit (6). Stop replying; the CEO was notified."));
    // The answer was not delivered, so the item must not be marked answered.
    EXPECT_EQ(row<InboxItem>(item.id)->status, InboxStatus::open);
    auto loop = inbox().back();
    EXPECT_EQ(loop.kind, InboxKind::loop);
    // The CEO wrote the refused reply, so the loop item has no employee as its sender.
    EXPECT_FALSE(loop.fromEmployeeId);
    EXPECT_EQ(loop.title, "Conversation loop stopped: Re: reply from the CEO");
    EXPECT_EQ(loop.bodyMD, "A message thread exceeded 6 hops and was stopped.\n\n> " + std::string(500, 'r'));
    EXPECT_TRUE(messagesTo("solo").empty());
    EXPECT_EQ(log.of("notify").size(), 1u);
    EXPECT_TRUE(log.of("wake").empty());
}

TEST_F(OfficeMessagingTest, ReplyToAFiredSenderFailsAndLeavesTheItemOpen) {
    auto item = service->createInboxItem({"c1", InboxKind::question, "e2", "Q", ""});
    fire("e2");
    // The reply is addressed by employee id through the usual colleague lookup, which does not
    // find fired people. That is why the CEO sees the same text an employee would.
    expectError([&] { service->humanReply(item.id, "answer"); },
                OfficeError::notFound("No colleague matches \"e2\". Use read_org_chart to see ids."));
    EXPECT_EQ(row<InboxItem>(item.id)->status, InboxStatus::open);
}

TEST_F(OfficeMessagingTest, ReplyThatCannotReachAnyoneSaysSo) {
    auto item = service->createInboxItem({"c1", InboxKind::loop, std::nullopt, "Loop", ""});
    // Cleared after the item is created, so the final check covers only the two failed replies.
    log.clear();
    expectError([&] { service->humanReply(item.id, "ok"); },
                OfficeError::invalid("Inbox item #1 has no sender to reply to."));
    expectError([&] { service->humanReply("nope", "ok"); }, OfficeError::notFound("No inbox item nope."));
    EXPECT_EQ(row<InboxItem>(item.id)->status, InboxStatus::open);
    EXPECT_EQ(count("message"), 0);
    EXPECT_TRUE(log.all().empty());
}

} // namespace
} // namespace didid::test
