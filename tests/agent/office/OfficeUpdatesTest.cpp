/*
 * Exercises the office service's inbox reading, update posts, status lines and follow-up routines
 * against the fixture's database. The tests seed rows through the fixture, call the service, and
 * then compare its answer and the stored rows with what they expect. Refusals are matched against
 * the exact error. People are fired through the fixture where a test needs an inactive employee,
 * because several of these calls treat one differently from an active one.
 */
#include "agent/office/OfficeFixture.h"
#include "core/util/TimeZone.h"

#include <date/tz.h>

namespace didid::test {
namespace {

class OfficeUpdatesTest : public OfficeFixture {
protected:
    // The update post test relies on the difference between these two: e1 belongs to a department,
    // e2 to none.
    void SetUp() override {
        addCompany("c1");
        addDepartment("d1");
        addEmployee("e1", "Eve One", "c1", std::nullopt, EmployeeKind::ic, "d1");
        addEmployee("e2", "Ed Two");
    }
};

TEST_F(OfficeUpdatesTest, ReadInboxReturnsTheNewestWithoutMarkingThem) {
    std::vector<Message> sent;
    // Index 0 is the oldest, so sent[9] is the newest message to e1.
    for (int i = 0; i < 10; ++i) sent.push_back(addMessage("c1", ActorKind::employee, "e2", RecipientKind::employee, "e1"));
    // Sent by e1 and not to e1, so it must stay out of the inbox: the read with a limit of 100
    // below finds 10 messages, not 11.
    addMessage("c1", ActorKind::employee, "e1", RecipientKind::human, std::nullopt);
    // The two newest were read already.
    change([&](Connection& c) {
        for (int i : {8, 9}) {
            auto m = sent[size_t(i)];
            m.readAt = clock.now();
            c.update(m);
        }
    });
    auto newest = service->readInbox("e1", false, 3);
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(newest[0].id, sent[9].id);
    EXPECT_EQ(newest[2].id, sent[7].id);
    // The unread filter applies before the limit. Messages 9 and 8 are read, so the three newest
    // unread ones are 7, 6 and 5; limiting first would have left only 7.
    auto unread = service->readInbox("e1", true, 3);
    ASSERT_EQ(unread.size(), 3u);
    EXPECT_EQ(unread[0].id, sent[7].id);
    EXPECT_EQ(unread[2].id, sent[5].id);
    // Message 7 has been returned by both reads and is still unread.
    EXPECT_FALSE(row<Message>(sent[7].id)->readAt);
    EXPECT_EQ(service->readInbox("e1", false, 100).size(), 10u);
    // An unknown employee and a limit of zero both give an empty list rather than an error.
    EXPECT_TRUE(service->readInbox("nobody", false, 10).empty());
    EXPECT_TRUE(service->readInbox("e1", false, 0).empty());
}

TEST_F(OfficeUpdatesTest, PostUpdateGoesToTheAuthorsDepartmentOrTheWorkspace) {
    struct Case {
        Caller from;
        bool departmentWide;
        std::optional<std::string> department;
        ActorKind author;
    };
    // Only an employee with a department gets a departmental post. When e2 or the human asks for
    // one, the post falls back to a null departmentId, meaning the workspace, and is not refused.
    std::vector<Case> cases = {
        {Caller::employee("e1"), true, "d1", ActorKind::employee},
        {Caller::employee("e1"), false, std::nullopt, ActorKind::employee},
        {Caller::employee("e2"), true, std::nullopt, ActorKind::employee}, // no department
        {Caller::human(), true, std::nullopt, ActorKind::human},
        {Caller::system(), false, std::nullopt, ActorKind::system},
    };
    for (const auto& c : cases) {
        auto post = service->postUpdate(c.from, c.departmentWide, "**Shipped** it", "c1");
        EXPECT_EQ(*row<UpdatePost>(post.id), post);
        EXPECT_EQ(post.companyId, "c1");
        EXPECT_EQ(post.departmentId, c.department);
        EXPECT_EQ(post.authorKind, c.author);
        EXPECT_EQ(post.authorId, c.from.employeeId());
        EXPECT_EQ(post.bodyMD, "**Shipped** it");
    }
    // An update post is only stored: it wakes nobody and sends no live event.
    EXPECT_TRUE(log.all().empty());
    EXPECT_TRUE(liveEvents().empty());
}

TEST_F(OfficeUpdatesTest, PostUpdateRefusals) {
    fire("e2");
    expectError([&] { service->postUpdate(Caller::employee("e2"), false, "x", "c1"); },
                OfficeError::notFound("No active employee e2."));
    expectError([&] { service->postUpdate(Caller::human(), false, "x", std::nullopt); },
                OfficeError::invalid("Company context required."));
    expectError([&] { service->postUpdate(Caller::system(), false, "x", "nope"); },
                OfficeError::notFound("Company not found."));
    // The refusals come before anything is written.
    EXPECT_EQ(count("update_post"), 0);
}

TEST_F(OfficeUpdatesTest, StatusLineIsCutToNinetyCharactersOrCleared) {
    // Each flag is one character made of several code points.
    std::string flags;
    // One flag is two code points of four bytes, 8 bytes together, so 90 flags end at byte 90 * 8
    // = 720. Counting code points instead would stop after 45 flags.
    for (int i = 0; i < 100; ++i) flags += "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    service->setStatusLine("e1", std::string(200, 'a'));
    EXPECT_EQ(row<Employee>("e1")->statusLine, std::string(90, 'a'));
    service->setStatusLine("e1", flags);
    EXPECT_EQ(row<Employee>("e1")->statusLine, flags.substr(0, 90 * 8));
    // A huge line is cut just the same, reading only its start.
    service->setStatusLine("e1", "e\u0301" + std::string(16 * 1024 * 1024, 'b'));
    // The letter and its combining accent count as one character, which leaves room for 89 more.
    EXPECT_EQ(row<Employee>("e1")->statusLine, "e\u0301" + std::string(89, 'b'));
    service->setStatusLine("e1", std::nullopt);
    EXPECT_FALSE(row<Employee>("e1")->statusLine);
    fire("e2");
    // Unlike posts and follow-ups, a status line is accepted for a fired employee, and an unknown
    // id is ignored.
    service->setStatusLine("e2", "still set");
    EXPECT_EQ(row<Employee>("e2")->statusLine, "still set");
    service->setStatusLine("nobody", "no error");
}

TEST_F(OfficeUpdatesTest, FollowUpIsAOneShotRoutine) {
    std::string note(100, 'n');
    // Five characters replace five, so the note stays 100 long. The name takes the first 40,
    // "Check" and 35 n's, while the prompt carries the whole note.
    note.replace(0, 5, "Check");
    Timestamp at = fromMillis(1'800'000'000'000);
    auto r = service->scheduleFollowup("e1", at, note);
    EXPECT_EQ(*row<Routine>(r.id), r);
    EXPECT_EQ(r.companyId, "c1");
    EXPECT_EQ(r.employeeId, "e1");
    EXPECT_FALSE(r.departmentId);
    EXPECT_EQ(r.name, "Follow-up: " + note.substr(0, 40));
    EXPECT_EQ(r.kind, RoutineKind::followup);
    // The row has a daily cron although it is meant to run once; the requested time is in
    // nextRunAt.
    EXPECT_EQ(r.cron, "@daily");
    EXPECT_EQ(r.timezone, std::string(currentZone()->name()));
    EXPECT_EQ(r.promptTemplate, "Follow-up you scheduled: " + note);
    EXPECT_FALSE(r.taskTitleTemplate);
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.nextRunAt, at);
    EXPECT_FALSE(r.lastRunAt);
    EXPECT_EQ(r.catchUp, CatchUpPolicy::once);
    EXPECT_TRUE(r.oneShot);
    // A time in the past is taken as given.
    EXPECT_EQ(service->scheduleFollowup("e1", fromMillis(0), "past").nextRunAt, fromMillis(0));
}

TEST_F(OfficeUpdatesTest, AtMostFivePendingFollowUps) {
    std::vector<Routine> made;
    // The limit counts an employee's enabled, stored follow-ups. Disabling one of the five leaves
    // 4 and makes room for "sixth"; deleting another leaves 4 again and makes room for "seventh";
    // "eighth" then meets five once more.
    for (int i = 0; i < 5; ++i) made.push_back(service->scheduleFollowup("e1", clock.now(), "n" + std::to_string(i)));
    expectError([&] { service->scheduleFollowup("e1", clock.now(), "sixth"); },
                OfficeError::limit("You already have 5 pending follow-ups."));
    // Someone else's follow-ups do not count.
    service->scheduleFollowup("e2", clock.now(), "mine");
    change([&](Connection& c) {
        made[0].enabled = false;
        c.update(made[0]);
    });
    service->scheduleFollowup("e1", clock.now(), "sixth");
    change([&](Connection& c) { Q::deleteById<Routine>(c, made[1].id); });
    service->scheduleFollowup("e1", clock.now(), "seventh");
    expectError([&] { service->scheduleFollowup("e1", clock.now(), "eighth"); },
                OfficeError::limit("You already have 5 pending follow-ups."));
    // e2 has a single follow-up, so this refusal comes from the firing and not from the limit.
    fire("e2");
    expectError([&] { service->scheduleFollowup("e2", clock.now(), "x"); },
                OfficeError::notFound("No active employee e2."));
}

} // namespace
} // namespace didid::test
