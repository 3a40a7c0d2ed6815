/*
 * Checks the organisation chart and the rules decided from it. OrgSnapshot is built from a list of
 * employees, drops the fired ones and indexes the rest by manager; OrgPolicy's functions take ids
 * and that snapshot and answer who may message, delegate, ask a human, hire, or change and review
 * a task. Many tests share chart, which mixes an ordinary tree with awkward cases such as a
 * missing manager and a loop. A refusal carries its reason, and the tests compare that text word
 * for word.
 */
#include "core/model/Task.h"
#include "core/policy/OrgPolicy.h"

#include <gtest/gtest.h>

using namespace didid;

namespace didid {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to be in the namespace of
// PolicyDecision; in the unnamed namespace below it would not be found, and failures would not
// show the reason.
void PrintTo(const PolicyDecision& d, std::ostream* os) { *os << (d.isAllowed() ? "allow" : "deny: " + d.reason()); }
} // namespace didid

namespace {

// Rights follow from the kind: all but an individual contributor may hire, and only the chief of
// staff has the direct line. Tests that need another mix change the fields afterwards. sort stays
// 0 unless given, which leaves the name to decide the order.
Employee person(std::string id, std::string name, EmployeeKind kind, std::optional<std::string> reportsTo,
                std::optional<std::string> department = std::nullopt, int64_t sort = 0) {
    Employee e;
    e.id = std::move(id);
    e.companyId = "c1";
    e.name = std::move(name);
    e.kind = kind;
    e.reportsToId = std::move(reportsTo);
    e.departmentId = std::move(department);
    e.sort = sort;
    e.canHire = kind != EmployeeKind::ic;
    e.directLineToCEO = kind == EmployeeKind::chiefOfStaff;
    return e;
}

std::vector<std::string> ids(const std::vector<Employee>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.id);
    return out;
}

// A chief of staff over two departments, a fired engineer, an orphan whose manager was
// fired, a top-level individual contributor and a two-person reporting loop.
std::vector<Employee> chart() {
    // Fired people keep their manager and department; firedAt alone takes them out of the
    // snapshot.
    auto fired = person("fred", "Fred", EmployeeKind::ic, "em", "eng");
    fired.firedAt = fromMillis(1'700'000'000'000);
    auto firedBoss = person("gone", "Gone", EmployeeKind::manager, "cos", "ops");
    firedBoss.firedAt = fromMillis(1'700'000'000'000);
    // Bo is listed before Ada so that input order and name order differ. solo names a manager id
    // that belongs to no one and, like orphan, ends up at the top level.
    return {
        person("cos", "Casey", EmployeeKind::chiefOfStaff, std::nullopt),
        person("em", "Erin", EmployeeKind::manager, "cos", "eng"),
        person("eng2", "Bo", EmployeeKind::ic, "em", "eng"),
        person("eng1", "Ada", EmployeeKind::ic, "em", "eng"),
        fired,
        firedBoss,
        person("pm", "Pat", EmployeeKind::manager, "cos", "product"),
        person("des", "Dee", EmployeeKind::ic, "pm", "product"),
        person("orphan", "Olive", EmployeeKind::ic, "gone", "ops"),
        person("solo", "Sol", EmployeeKind::ic, "nobody"),
        person("loopA", "Ann", EmployeeKind::ic, "loopB"),
        person("loopB", "Ben", EmployeeKind::ic, "loopA"),
    };
}

} // namespace

TEST(OrgSnapshot, BuildsActiveChartWithOrderedReports) {
    OrgSnapshot org(chart());
    EXPECT_EQ(org.employees.size(), 10u);
    EXPECT_EQ(org.find("fred"), nullptr);
    EXPECT_EQ(org[std::optional<std::string>("gone")], nullptr);
    EXPECT_EQ(org[std::nullopt], nullptr);
    ASSERT_NE(org.find("em"), nullptr);
    EXPECT_EQ(org.find("em")->name, "Erin");

    // loopA and loopB are absent: each has a manager who is present, so neither is top level,
    // though no path leads from them to the top.
    EXPECT_EQ(ids(org.topLevel()), (std::vector<std::string>{"cos", "orphan", "solo"}));
    EXPECT_EQ(ids(org.reports("em")), (std::vector<std::string>{"eng1", "eng2"}));
    EXPECT_EQ(ids(org.reports("cos")), (std::vector<std::string>{"em", "pm"}));
    EXPECT_EQ(ids(org.reports("loopA")), (std::vector<std::string>{"loopB"}));
    EXPECT_TRUE(org.reports("eng1").empty());
    EXPECT_TRUE(org.reports("fred").empty());

    // Every present id sits in exactly one list.
    std::map<std::string, int> seen;
    for (const auto& [key, list] : org.reportsIndex) {
        // The empty key holds the top level, so it names no one to look up.
        if (key) {
            EXPECT_TRUE(org.find(*key)) << *key;
        }
        for (const auto& id : list) ++seen[id];
    }
    EXPECT_EQ(seen.size(), org.employees.size());
    for (const auto& [id, count] : seen) EXPECT_EQ(count, 1) << id;
}

TEST(OrgSnapshot, ReportOrder) {
    // Order is by sort, then name, then place in the input. In the first case Zed with 1 precedes
    // Amy with 2, although the names alone would turn them round.
    struct Case {
        std::vector<Employee> reports;
        std::vector<std::string> expected;
    } cases[] = {
        // Sort first, then name.
        {{person("a", "Zed", EmployeeKind::ic, "m", {}, 1), person("b", "Amy", EmployeeKind::ic, "m", {}, 2)},
         {"a", "b"}},
        // Upper-case initials before lower-case ones.
        {{person("a", "adam", EmployeeKind::ic, "m"), person("b", "Zed", EmployeeKind::ic, "m")}, {"b", "a"}},
        // Equal in both keys: input order.
        {{person("a", "Sam", EmployeeKind::ic, "m"), person("b", "Sam", EmployeeKind::ic, "m"),
          person("c", "Sam", EmployeeKind::ic, "m")},
         {"a", "b", "c"}},
        // Names compare in canonical form: a decomposed "É" orders as U+00C9, after "F".
        {{person("a", "E\u0301mile", EmployeeKind::ic, "m"), person("b", "F", EmployeeKind::ic, "m")}, {"b", "a"}},
    };
    for (const auto& c : cases) {
        auto list = c.reports;
        // The manager has to be in the list: reports of an absent manager would be placed at the
        // top level, and reports("m") would be empty.
        list.insert(list.begin(), person("m", "Boss", EmployeeKind::manager, std::nullopt));
        EXPECT_EQ(ids(OrgSnapshot(list).reports("m")), c.expected);
    }
}

TEST(OrgSnapshot, DuplicateIdIsListedOnceUnderTheLaterRecord) {
    // x is first under m, then at the top level. The later record has to replace the earlier one
    // in the index as well, or x would be listed twice, once under a manager it no longer has.
    OrgSnapshot org({person("m", "Boss", EmployeeKind::manager, std::nullopt),
                     person("x", "Old", EmployeeKind::ic, "m"), person("y", "Yan", EmployeeKind::ic, "m"),
                     person("x", "New", EmployeeKind::ic, std::nullopt)});
    EXPECT_EQ(org.find("x")->name, "New");
    EXPECT_EQ(ids(org.reports("m")), (std::vector<std::string>{"y"}));
    EXPECT_EQ(ids(org.topLevel()), (std::vector<std::string>{"m", "x"}));
}

TEST(OrgSnapshot, Queries) {
    OrgSnapshot org(chart());
    EXPECT_EQ(org.managerId("eng1"), "em");
    // The stored reportsToId of orphan is still "gone"; managerId gives only a manager who is in
    // the snapshot.
    EXPECT_EQ(org.managerId("orphan"), std::nullopt);
    EXPECT_EQ(org.managerId("solo"), std::nullopt);
    EXPECT_EQ(org.managerId("fred"), std::nullopt);
    EXPECT_EQ(org.managerId("cos"), std::nullopt);
    EXPECT_EQ(org.manager("des")->id, "pm");
    EXPECT_EQ(org.manager("cos"), nullptr);

    // The chain runs from the nearest manager upwards and leaves out the person asked about; depth
    // is its length, here 2.
    EXPECT_EQ(ids(org.chain("eng1")), (std::vector<std::string>{"em", "cos"}));
    EXPECT_EQ(org.depth("eng1"), 2u);
    EXPECT_EQ(org.depth("cos"), 0u);
    EXPECT_EQ(org.depth("unknown"), 0u);
    // The walk from loopA reaches loopB and must stop before it comes round to loopA, or it would
    // not end.
    EXPECT_EQ(ids(org.chain("loopA")), (std::vector<std::string>{"loopB"}));
    EXPECT_TRUE(org.isAncestor("cos", "des"));
    EXPECT_TRUE(org.isAncestor("pm", "des"));
    EXPECT_FALSE(org.isAncestor("des", "pm"));
    EXPECT_FALSE(org.isAncestor("em", "des"));
    EXPECT_FALSE(org.isAncestor("eng1", "eng1"));

    EXPECT_EQ(ids(org.peers("eng1")), (std::vector<std::string>{"eng2"}));
    EXPECT_EQ(ids(org.peers("orphan")), (std::vector<std::string>{"cos", "solo"}));
    // An id that is not in the snapshot has no manager, so it is treated like a top-level person
    // and gets the whole top level.
    EXPECT_EQ(ids(org.peers("unknown")), (std::vector<std::string>{"cos", "orphan", "solo"}));

    // Depth first, the last report of each level first.
    EXPECT_EQ(ids(org.subtree("cos")), (std::vector<std::string>{"pm", "des", "em", "eng2", "eng1"}));
    EXPECT_TRUE(org.subtree("eng1").empty());
    EXPECT_TRUE(org.subtree("unknown").empty());
    // A loop leads back to the start, which then appears once.
    EXPECT_EQ(ids(org.subtree("loopA")), (std::vector<std::string>{"loopB", "loopA"}));

    EXPECT_TRUE(org.isManager("cos"));
    EXPECT_TRUE(org.isManager("pm"));
    EXPECT_FALSE(org.isManager("eng1"));
    EXPECT_TRUE(org.isManager("loopA")); // an individual contributor with a report
    EXPECT_FALSE(org.isManager("fred"));
}

TEST(OrgPolicy, CanMessage) {
    OrgSnapshot org(chart());
    auto allow = PolicyDecision::allow();
    // The refusal to message oneself comes before the chart's rules: cos to cos is denied although
    // the chief of staff may message anyone else. The advice in a refusal names the sender's
    // manager; solo and orphan have none in the snapshot, so they are told to escalate or ask.
    struct Case {
        std::string from, to;
        PolicyDecision expected;
    } cases[] = {
        {"fred", "em", PolicyDecision::deny("Unknown sender.")},
        {"ghost", "em", PolicyDecision::deny("Unknown sender.")},
        {"em", "fred", PolicyDecision::deny("No active employee with id fred. Use read_org_chart to find colleagues.")},
        {"em", "em", PolicyDecision::deny("You cannot message yourself.")},
        {"cos", "cos", PolicyDecision::deny("You cannot message yourself.")},
        {"des", "cos", allow},    // anyone to the chief of staff
        {"cos", "eng1", allow},   // the chief of staff to anyone
        {"eng1", "em", allow},    // to one's manager
        {"em", "eng1", allow},    // to one's report
        {"eng1", "eng2", allow},  // peers
        {"orphan", "solo", allow}, // both top level
        {"cos", "loopA", allow},
        {"em", "des",
         PolicyDecision::deny("Dee is outside your reach in the org chart. Route it through your manager Casey (cos).")},
        {"pm", "em", allow},     // peers under the chief of staff
        {"loopA", "loopB", allow},
        {"eng1", "des",
         PolicyDecision::deny("Dee is outside your reach in the org chart. Route it through your manager Erin (em).")},
        {"des", "eng1",
         PolicyDecision::deny("Ada is outside your reach in the org chart. Route it through your manager Pat (pm).")},
        {"solo", "em",
         PolicyDecision::deny("Erin is outside your reach in the org chart. Use escalate or ask_human instead.")},
        {"orphan", "eng1",
         PolicyDecision::deny("Ada is outside your reach in the org chart. Use escalate or ask_human instead.")},
    };
    for (const auto& c : cases) {
        auto d = OrgPolicy::canMessage(c.from, c.to, org);
        EXPECT_EQ(d, c.expected) << c.from << " -> " << c.to << ": " << d.reason();
    }
}

TEST(OrgPolicy, CanMessageAcrossLevelsAndDepartments) {
    // cos > vp (manager, eng) > lead (ic, eng, has a report) > dev (ic, eng); vp > qa (ic, qa dept).
    OrgSnapshot org({person("cos", "Casey", EmployeeKind::chiefOfStaff, std::nullopt),
                     person("vp", "Vic", EmployeeKind::manager, "cos", "eng"),
                     person("lead", "Lee", EmployeeKind::ic, "vp", "eng"),
                     person("dev", "Dev", EmployeeKind::ic, "lead", "web"),
                     person("qa", "Quinn", EmployeeKind::ic, "vp", "qa"),
                     person("pm", "Pat", EmployeeKind::manager, "cos", "product")});
    // vp is not dev's manager but lies on dev's chain, which is enough downwards; the same pair in
    // the other direction is refused below.
    EXPECT_TRUE(OrgPolicy::canMessage("vp", "dev", org).isAllowed());  // down two levels
    // lead is an individual contributor, but having dev as a report makes it count as a manager.
    EXPECT_TRUE(OrgPolicy::canMessage("lead", "pm", org).isAllowed()); // manager to manager
    EXPECT_TRUE(OrgPolicy::canMessage("lead", "qa", org).isAllowed()); // peers
    // An individual contributor to its manager's manager in another department.
    EXPECT_EQ(OrgPolicy::canMessage("dev", "vp", org),
              PolicyDecision::deny("Vic is outside your reach in the org chart. Route it through your manager Lee (lead)."));
    EXPECT_EQ(OrgPolicy::canMessage("qa", "dev", org).reason(),
              "Dev is outside your reach in the org chart. Route it through your manager Vic (vp).");
}

TEST(OrgPolicy, CanDelegate) {
    OrgSnapshot org(chart());
    const std::string noReports =
        "You have no direct reports. Do the work yourself, or use hire_request / escalate to get help.";
    // Delegating to oneself is allowed even without reports, as eng1 shows, so it must be settled
    // before the check for reports. Otherwise only direct reports count: cos may not hand work to
    // eng1, two levels down, and is told whom to ask. The reasons list the reports in the
    // snapshot's order.
    struct Case {
        std::string from, to;
        PolicyDecision expected;
    } cases[] = {
        {"fred", "em", PolicyDecision::deny("Unknown delegator.")},
        {"em", "fred", PolicyDecision::deny("No active employee with id fred.")},
        {"eng1", "eng1", PolicyDecision::allow()},
        {"em", "eng2", PolicyDecision::allow()},
        {"cos", "pm", PolicyDecision::allow()},
        {"cos", "eng1",
         PolicyDecision::deny("Ada is not your direct report. Your direct reports: Erin (em), Pat (pm). Ask their "
                              "manager instead.")},
        {"em", "des",
         PolicyDecision::deny(
             "Dee is not your direct report. Your direct reports: Ada (eng1), Bo (eng2). Ask their manager instead.")},
        {"eng1", "eng2", PolicyDecision::deny(noReports)},
        {"eng1", "em", PolicyDecision::deny(noReports)},
    };
    for (const auto& c : cases) {
        auto d = OrgPolicy::canDelegate(c.from, c.to, org);
        EXPECT_EQ(d, c.expected) << c.from << " -> " << c.to << ": " << d.reason();
    }
}

TEST(OrgPolicy, EmptySnapshotKnowsNoOne) {
    OrgSnapshot org(std::vector<Employee>{});
    EXPECT_TRUE(org.employees.empty());
    EXPECT_TRUE(org.topLevel().empty());
    EXPECT_EQ(OrgPolicy::canMessage("a", "b", org).reason(), "Unknown sender.");
    // Both ids are the same, and the answer is still a refusal: the delegator must be known before
    // delegating to oneself is allowed.
    EXPECT_EQ(OrgPolicy::canDelegate("a", "a", org).reason(), "Unknown delegator.");
    EXPECT_FALSE(OrgPolicy::canAskHuman("a", org));
    EXPECT_FALSE(OrgPolicy::canHire("a", org));
    EXPECT_EQ(OrgPolicy::teamIds("a", org), (std::set<std::string>{"a"}));
}

TEST(OrgPolicy, AskHumanHireReparentTeam) {
    auto list = chart();
    for (auto& e : list)
        if (e.id == "eng2") {
            e.directLineToCEO = true;
            e.canHire = true;
        }
    OrgSnapshot org(list);

    // Two ways lead to yes: the direct line (cos, eng2) or a place at the top level (orphan,
    // solo). A manager such as em has neither, and loopA is not top level even though its chain
    // never reaches anyone who is.
    for (auto [id, expected] : std::vector<std::pair<std::string, bool>>{
             {"cos", true}, {"orphan", true}, {"solo", true}, {"eng1", false}, {"eng2", true},
             {"em", false}, {"fred", false}, {"ghost", false}, {"loopA", false}})
        EXPECT_EQ(OrgPolicy::canAskHuman(id, org), expected) << id;

    auto hireOrg = chart();
    for (auto& e : hireOrg)
        if (e.id == "pm") e.canHire = false; // the switch does not stop a manager
    OrgSnapshot hiring(hireOrg);
    // Managers may hire whatever their canHire says. loopA counts because it has a report,
    // although its kind is ic and its canHire false; eng1 has neither a report nor the right.
    for (auto [id, expected] : std::vector<std::pair<std::string, bool>>{
             {"cos", true}, {"pm", true}, {"em", true}, {"eng1", false}, {"loopA", true}, {"fred", false}})
        EXPECT_EQ(OrgPolicy::canHire(id, hiring), expected) << id;
    EXPECT_TRUE(OrgPolicy::canHire("eng2", org));

    // A move makes a cycle when the new manager is the employee or someone below. eng1 lies under
    // em, and des under cos through pm. The top level or an unknown manager closes no circle,
    // while ghost under ghost does, as equal ids are enough without the person being known.
    struct Reparent {
        std::string employee;
        std::optional<std::string> newManager;
        bool cycle;
    } moves[] = {{"em", std::nullopt, false}, {"em", "em", true},       {"em", "eng1", true},
                 {"cos", "des", true},        {"des", "em", false},     {"loopA", "loopB", true},
                 {"eng1", "pm", false},       {"solo", "ghost", false}, {"ghost", "ghost", true}};
    for (const auto& m : moves)
        EXPECT_EQ(OrgPolicy::reparentCreatesCycle(m.employee, m.newManager, org), m.cycle)
            << m.employee << " under " << m.newManager.value_or("(top)");

    EXPECT_EQ(OrgPolicy::teamIds("em", org), (std::set<std::string>{"em", "eng1", "eng2"}));
    EXPECT_EQ(OrgPolicy::teamIds("eng1", org), (std::set<std::string>{"eng1"}));
    EXPECT_EQ(OrgPolicy::teamIds("ghost", org), (std::set<std::string>{"ghost"}));
    EXPECT_EQ(OrgPolicy::teamIds("loopA", org), (std::set<std::string>{"loopA", "loopB"}));
}

TEST(OrgPolicy, UpdateAndReviewTasks) {
    OrgSnapshot org(chart());
    // The three roles go to three people so that each is tested apart; pm is outside eng1's chain,
    // so only being the creator gives pm the right.
    WorkTask assigned;
    assigned.assigneeId = "eng1";
    assigned.creatorId = "pm";
    assigned.delegatedById = "em";
    WorkTask unassigned;
    unassigned.creatorId = "des";
    WorkTask bare; // no assignee, no creator, no delegator

    // review is the stricter right: in these cases an unassigned task may be updated by any active
    // person, but reviewed only by its creator or the chief of staff. cos may review even bare,
    // which has no creator.
    struct Case {
        std::string actor;
        const WorkTask* task;
        bool update, review;
    } cases[] = {
        {"eng1", &assigned, true, false}, // the assignee may not review its own work
        {"pm", &assigned, true, true},    // creator
        {"em", &assigned, true, true},    // delegator and manager
        {"cos", &assigned, true, true},   // in the chain and chief of staff
        {"eng2", &assigned, false, false},
        {"des", &assigned, false, false},
        {"des", &unassigned, true, true},
        {"eng2", &unassigned, true, false}, // anyone on the team may pick it up
        {"cos", &unassigned, true, true},
        {"cos", &bare, true, true},
        {"solo", &bare, true, false},
        // A fired or unknown actor is no one on the team.
        {"fred", &unassigned, false, false},
        {"ghost", &unassigned, false, false},
        {"fred", &bare, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrgPolicy::canUpdateTask(c.actor, *c.task, org), c.update) << c.actor;
        EXPECT_EQ(OrgPolicy::canReview(c.actor, *c.task, org), c.review) << c.actor;
    }

    // The assignee's manager's chain counts, the assignee's reports do not.
    WorkTask managersTask;
    managersTask.assigneeId = "em";
    EXPECT_TRUE(OrgPolicy::canUpdateTask("cos", managersTask, org));
    EXPECT_FALSE(OrgPolicy::canUpdateTask("eng1", managersTask, org));
    // em manages others, but that does not let it review a task assigned to itself.
    EXPECT_FALSE(OrgPolicy::canReview("em", managersTask, org));
}

TEST(PolicyDecision, Equality) {
    EXPECT_EQ(PolicyDecision::allow(), PolicyDecision::allow());
    EXPECT_TRUE(PolicyDecision::allow().isAllowed());
    EXPECT_FALSE(PolicyDecision::deny("x").isAllowed());
    EXPECT_EQ(PolicyDecision::deny("x"), PolicyDecision::deny("x"));
    EXPECT_NE(PolicyDecision::deny("x"), PolicyDecision::deny("y"));
    // Equality has to look at the verdict as well as the text, or a refusal with an empty reason
    // could compare equal to permission.
    EXPECT_NE(PolicyDecision::deny(""), PolicyDecision::allow());
}
