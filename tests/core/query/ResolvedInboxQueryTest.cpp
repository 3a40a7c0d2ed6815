// The inbox's Resolved tab reads: the CEO's resolved items of one project and of none,
// the most recently answered first, unanswered ones last, then the newest first, capped.

#include "core/query/QInterface.h"

#include "core/model/Inbox.h"
#include "core/query/QueryFixture.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

using test::ids;
using test::OfficeDb;
using Ids = std::vector<std::string>;

// Inherits the database as a base, so a test calls the builders directly and starts from its own
// new file. The second company exists only to hold an item that must not show up.
class ResolvedInboxQuery : public ::testing::Test, public OfficeDb {
protected:
    void SetUp() override {
        company("c1");
        company("c2");
        employee("e1", "c1");
        project("p1", "c1");
        project("p2", "c1");
    }

    // An empty responded leaves respondedAt unset, which is how the expired and open items are
    // made. An assignee marks an item as routed to an employee.
    void item(const std::string& id, std::optional<std::string> project, InboxStatus status, int64_t created,
              std::optional<int64_t> responded, const std::string& company = "c1",
              std::optional<std::string> assignee = std::nullopt) {
        InboxItem i;
        i.id = id;
        i.companyId = company;
        // Counts up before use, so the items of one test are numbered 1, 2, 3 and never share a
        // number.
        i.number = ++number_;
        i.kind = InboxKind::question;
        i.status = status;
        i.projectId = std::move(project);
        i.assigneeEmployeeId = std::move(assignee);
        i.createdAt = at(created);
        if (responded) i.respondedAt = at(*responded);
        db->write([&](Connection& c) {
            // The insert and the update share one write call. The check reads i.projectId because
            // the parameter was already moved from.
            c.insert(i);
            // Stored items get a project; one whose project was deleted has none.
            if (!i.projectId) c.execute("UPDATE inbox_item SET projectId = NULL WHERE id = ?", dbArgs(i.id));
        });
    }

    Ids resolved(std::optional<std::string> project, int64_t limit = 100) {
        return ids(db->read([&](Connection& c) { return Q::resolvedCeoInbox(c, "c1", project, limit); }));
    }

    int64_t number_ = 0;
};

// For p1 the answer times 30, 20, 20, 10 give the first four. The tie at 20 is settled by
// creation, 5 before 4, and the unanswered pair follows by creation, 8 before 3.
TEST_F(ResolvedInboxQuery, OneProjectAndTheProjectlessMostRecentlyAnsweredFirst) {
    item("p1-early-answer", "p1", InboxStatus::answered, 1, 10);
    item("none-late-answer", std::nullopt, InboxStatus::approved, 2, 30);
    item("p1-expired-old", "p1", InboxStatus::expired, 3, std::nullopt);
    item("p1-expired-new", "p1", InboxStatus::expired, 8, std::nullopt);
    // Answered at the same moment: the newer item first.
    item("p1-tie-old", "p1", InboxStatus::denied, 4, 20);
    item("p1-tie-new", "p1", InboxStatus::dismissed, 5, 20);
    item("p2-answered", "p2", InboxStatus::answered, 6, 40);
    item("p1-open", "p1", InboxStatus::open, 7, std::nullopt);
    // This item and the next carry the latest answer time, 50, so either would head a list if the
    // query ignored the assignee or the company.
    item("routed", "p1", InboxStatus::answered, 9, 50, "c1", "e1");
    item("elsewhere", std::nullopt, InboxStatus::answered, 9, 50, "c2");

    struct Case {
        std::optional<std::string> project;
        Ids expected;
    };
    for (const auto& c : std::vector<Case>{
             {"p1", {"none-late-answer", "p1-tie-new", "p1-tie-old", "p1-early-answer", "p1-expired-new",
                     "p1-expired-old"}},
             {"p2", {"p2-answered", "none-late-answer"}},
             {std::nullopt, {"none-late-answer"}},
         })
        EXPECT_EQ(resolved(c.project), c.expected) << c.project.value_or("(none)");
}

// Answer times run from 1000 to 1102. The limit of 100 keeps r102 down to r3 and drops r0, r1 and
// r2, which shows that sorting happens before the cut.
TEST_F(ResolvedInboxQuery, KeepsOnlyTheNewestHundred) {
    for (int i = 0; i < 103; ++i) item("r" + std::to_string(i), "p1", InboxStatus::answered, i, 1000 + i);
    auto got = resolved("p1");
    // Stops the test on a wrong size, since front and back must not be called on an empty vector.
    ASSERT_EQ(got.size(), 100u);
    EXPECT_EQ(got.front(), "r102");
    EXPECT_EQ(got.back(), "r3");
}

} // namespace
} // namespace didid
