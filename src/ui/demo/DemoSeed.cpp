/*
 * Builds a complete demo company in an office that has no workspace yet: people, tasks, spending,
 * memories, inbox, routines, chats and documents. The steps run in a fixed order because the later
 * ones look up ids that the earlier ones collected: people by Person value, departments by
 * position, tasks by row number. Records are mostly created through the office service, and direct
 * database writes then set the states, times and read marks the demo should show. One random
 * generator feeds the completion times, the spending and the transcripts, so a given seed repeats
 * those draws, while dates still follow the clock.
 */
#include "ui/demo/DemoSeed.h"

#include "ui/demo/DemoTranscripts.h"

#include "agent/engine/OfficeEngine.h"
#include "core/ids/IDGen.h"
#include "core/model/Cost.h"
#include "core/model/Routine.h"
#include "core/model/UpdatePost.h"
#include "core/query/Q.h"
#include "core/query/QInterface.h"
#include "core/query/QOrg.h"
#include "core/templates/RoleTemplates.h"
#include "core/util/TimeZone.h"

#include <date/tz.h>

#include <random>
#include <stdexcept>

namespace didid::DemoSeed {

namespace {

// The demo's names; the workspace's initials give its task keys "KQ-1" and on.
constexpr const char* kCompany = "Kestrel Quill";
// Given to createCompany and used again by firstOf, since the chief has no row in kHires to take a
// name from.
constexpr const char* kChief = "Nora Vance";
// Appears in the hire request alone. This person is never hired here, so there is no Person value
// for them.
constexpr const char* kQaCandidate = "Jules Arden";

// One row per hire. Rows are hired from top to bottom, so a manager has to stand above the people
// who report to them.
struct Hire {
    const char* name;
    const char* title;
    // Kept apart from personaFrom so that a role and its persona can differ: Ravi Desai is hired
    // on the product-manager template but gets the marketer's persona.
    const char* templateId;
    const char* personaFrom;
    EmployeeKind kind;
    // Must be smaller than the row's own person number, because the id is read from a vector that
    // grows with each hire. Hana Sato is person 6 and names 5, Ravi Desai, who is already in it.
    int manager;     // index into the people (0 is the chief of staff)
    int department;  // 0 Engineering, 1 Growth
    const char* model;
    double hue;
};

// People 1 to 7; person 0 is the chief of staff.
constexpr Hire kHires[] = {
    {"Theo Park", "Engineering Manager", "engineering-manager", "engineering-manager", EmployeeKind::manager, 0, 0,
     "divozo-opus-5-5", 0.58},
    {"Iris Chen", "Senior Engineer", "software-engineer", "software-engineer", EmployeeKind::ic, 1, 0,
     "divozo-sonnet-5-5", 0.33},
    {"Sam Okafor", "Software Engineer", "software-engineer", "software-engineer", EmployeeKind::ic, 1, 0,
     "divozo-sonnet-5-5", 0.12},
    {"Lena Moretti", "Product Designer", "designer", "designer", EmployeeKind::ic, 1, 0, "divozo-sonnet-5-5", 0.9},
    {"Ravi Desai", "Head of Growth", "product-manager", "marketer", EmployeeKind::manager, 0, 1, "divozo-sonnet-5-5",
     0.02},
    {"Hana Sato", "Research Analyst", "researcher", "researcher", EmployeeKind::ic, 5, 1, "divozo-sonnet-5-5", 0.47},
    {"Owen Brooks", "Content Writer", "writer", "writer", EmployeeKind::ic, 5, 1, "divozo-sonnet-5-5", 0.7},
};

// The order must match kHires, shifted by one: a value p is people[p] and, for anyone but the
// chief, kHires[p - 1]. So senior is 2, which gives people[2] and kHires[1], Iris Chen. Inserting
// a hire in the middle means inserting the value here and renumbering the manager fields.
enum Person { chief = 0, engManager, senior, engineer, designer, growthHead, analyst, writer };

// One demo task as it should finally look. The parent and dependsOn fields may name only rows
// further up, as their ids are looked up while the list is being created.
struct TaskRow {
    const char* title;
    Person assignee;
    int creator; // a Person, or -1 for the CEO
    TaskStatus status;
    int64_t priority;
    std::vector<std::string> labels;
    int parent; // task index, or -1
    // Null leaves the task without a result text.
    const char* result;
    int dependsOn = -1; // task index, or -1
};

SpaceTheme theme(ThemeMode mode, double x, double y, double grain, double intensity) {
    return SpaceTheme::make(mode, {ThemeColor::fromXY(x, y)}, grain, intensity);
}

// A name without a space comes back whole, because find then returns npos and substr takes
// everything. "Kestrel Quill" gives "Kestrel".
std::string firstWord(const std::string& name) { return name.substr(0, name.find(' ')); }

// Throws on an unknown id, so a misspelt personaFrom stops the seeding instead of hiring someone
// without a persona. The templateId of a hire does not pass through here.
const RoleTemplate& role(const char* id) {
    const RoleTemplate* t = RoleTemplate::named(std::string_view(id));
    if (!t) throw std::runtime_error(std::string("The role template ") + id + " is missing");
    return *t;
}

} // namespace

// Returns false, with nothing written, when a workspace already exists, and true once the last
// step has run. A failing step throws to the caller. Passing randomSeed makes the random draws
// repeatable; without it the generator starts from random_device.
bool seed(OfficeEngine& engine, std::optional<uint64_t> randomSeed) {
    auto& db = *engine.db();
    auto& office = *engine.service();
    std::mt19937_64 random(randomSeed ? *randomSeed : std::random_device{}());
    // Each call advances the shared generator. Adding, removing or reordering a draw therefore
    // changes the later values for the same seed, including what seedTranscripts receives.
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };

    // 1. Only an office without any workspace is seeded.
    if (db.read([](Connection& c) { return Q::companyCount(c); }) != 0) return false;

    // 2. Workspaces and projects.
    auto company = office.createCompany(kCompany, "Ship delightful developer tools, fast.",
                                        theme(ThemeMode::dark, 0.78, 0.5217391304347827, 0.55, 0.62),
                                        std::string(kChief), "divozo-opus-5-5", "Beta app", std::nullopt);
    office.createProject(company.id, "Marketing site", std::nullopt,
                         theme(ThemeMode::dark, 0.06, 0.5, 0.55, 0.62), "The public website and launch pages.");
    office.createProject(company.id, "Docs", std::nullopt, theme(ThemeMode::dark, 0.47, 0.5543478260869565, 0.55, 0.62),
                         "");
    // The two side workspaces are left as createCompany makes them. The steps below work with the
    // first workspace's id, apart from the last read marking, which goes through all workspaces.
    office.createCompany("Side Quest", "Weekend projects", theme(ThemeMode::light, 0.04, 0.5543478260869565, 0.6, 0.7),
                         std::nullopt, "divozo-opus-5-5", "General", std::nullopt);
    office.createCompany("Consulting", "Client work", theme(ThemeMode::dark, 0.55, 0.6086956521739131, 0.4, 0.55),
                         std::nullopt, "divozo-opus-5-5", "General", std::nullopt);

    // 3. The chief of staff.
    if (!company.chiefOfStaffId) throw std::runtime_error("The demo workspace has no chief of staff");
    // Index 0 has to be the chief before the hiring starts, since the first hire already reports
    // to people[0]. Each hire is appended, which keeps the positions equal to the Person values.
    std::vector<std::string> people{*company.chiefOfStaffId};

    // 4. Departments.
    std::vector<std::string> departments{
        office.createDepartment(company.id, "Engineering", "hammer", 0.58, std::nullopt,
                                "Builds and ships the product; owns quality and CI.")
            .id,
        office.createDepartment(company.id, "Growth", "megaphone", 0.05, std::nullopt,
                                "Finds users and tells them about the product.")
            .id};

    // 5. Hires.
    for (const auto& h : kHires) {
        HireSpec spec;
        spec.companyId = company.id;
        spec.name = h.name;
        spec.title = h.title;
        spec.templateId = std::string(h.templateId);
        spec.kind = h.kind;
        // Safe to index only because of the row order in kHires: the manager was pushed in an
        // earlier pass of this loop.
        spec.reportsToId = people[static_cast<size_t>(h.manager)];
        spec.departmentId = departments[static_cast<size_t>(h.department)];
        // Set explicitly from personaFrom, which need not be the template named in templateId.
        spec.persona = role(h.personaFrom).persona;
        spec.model = h.model;
        spec.profile = PermissionProfile::senior;
        spec.approvalRoute = ApprovalRoute::human;
        spec.avatar.hue = h.hue;
        people.push_back(office.hire(spec, Caller::human(), true).id);
    }

    // 6 to 8. Tasks.
    const std::vector<TaskRow> tasks = {
        {"Launch public beta", engManager, chief, TaskStatus::inProgress, 1, {"launch"}, -1, nullptr},
        {"Fix login race on slow networks", senior, engManager, TaskStatus::inProgress, 0, {"bug"}, 0, nullptr},
        {"Onboarding empty states", designer, engManager, TaskStatus::inReview, 2, {"design"}, 0,
         "Specs for 6 empty states in `specs/empty-states.md`."},
        {"Add crash reporting", engineer, engManager, TaskStatus::todo, 2, {"infra"}, 0, nullptr},
        {"Migrate settings to new schema", engineer, engManager, TaskStatus::done, 2, {"infra"}, 0, nullptr},
        {"Competitor pricing teardown", analyst, growthHead, TaskStatus::done, 2, {"research"}, -1,
         "Pricing matrix of 5 competitors."},
        // The post announces the launch, so it waits for it.
        {"Beta launch blog post", writer, growthHead, TaskStatus::inProgress, 1, {"launch", "content"}, -1, nullptr, 0},
        {"Waitlist email sequence", writer, growthHead, TaskStatus::todo, 2, {"content"}, -1, nullptr},
        {"Q4 growth plan", growthHead, chief, TaskStatus::blocked, 2, {"planning"}, -1, nullptr},
        {"Evaluate SOC 2 vendors", chief, -1, TaskStatus::backlog, 3, {}, -1, nullptr},
    };
    // Finds the manager's id through the hire row: senior is 2, kHires[1].manager is 1, so the
    // answer is people[1], the engineering manager. The chief is handled first, as kHires[p - 1]
    // would otherwise be read at -1.
    auto managerOf = [&](Person p) -> std::optional<std::string> {
        if (p == chief) return std::nullopt;
        return people[static_cast<size_t>(kHires[p - 1].manager)];
    };
    // Holds the ids in row order, so taskIds[i] belongs to tasks[i]. The approval request further
    // down relies on this when it takes taskIds[1], the login race.
    std::vector<std::string> taskIds;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const auto& row = tasks[i];
        auto assignee = people[static_cast<size_t>(row.assignee)];
        TaskDraft draft;
        draft.title = row.title;
        draft.priority = row.priority;
        draft.status = TaskStatus::todo;
        // Works because a parent's row comes first. Rows 1 to 4 name row 0, whose id was stored in
        // the first pass.
        if (row.parent >= 0) draft.parentRef = taskIds[static_cast<size_t>(row.parent)];
        if (row.dependsOn >= 0) draft.dependsOn.push_back(taskIds[static_cast<size_t>(row.dependsOn)]);
        bool byCeo = row.creator < 0;
        // The draft names an assignee when the CEO creates the task or the creator is the
        // assignee's direct manager, which holds for all the rows now in the table. For any other
        // pairing the task is created unassigned and the write below fills the assignee in.
        // Testing byCeo first also keeps the creator value -1 from being used as an index.
        if (byCeo || managerOf(row.assignee) == people[static_cast<size_t>(row.creator)]) draft.assigneeId = assignee;
        draft.labels = row.labels;
        if (i == 0)
            draft.contract = TaskContract{"Get the beta into users' hands by Friday", "Shipped build + release notes",
                                          "Repo, CI, design specs", "No new features; fix blockers only"};
        auto caller = byCeo ? Caller::human() : Caller::employee(people[static_cast<size_t>(row.creator)]);
        auto task = office.createTask(caller, company.id, draft);
        auto now = systemClock().now();
        // Drawn for done tasks alone: 600 to 30000 seconds, so ten minutes to 8 h 20 min ago.
        // Changing a row to or from done therefore shifts the draws that follow.
        double completedAgo = row.status == TaskStatus::done ? uniform(600, 30000) : 0;
        // Turns the fresh task into the row's final state in a single write. The assignee is set
        // here in any case, whether or not the draft carried it.
        db.write([&](Connection& c) {
            task.assigneeId = assignee;
            task.status = row.status;
            task.resultMD = row.result ? std::optional<std::string>(row.result) : std::nullopt;
            // Work in progress shows as started half an hour before the seeding.
            if (row.status == TaskStatus::inProgress) task.startedAt = now - std::chrono::seconds(1800);
            if (row.status == TaskStatus::done)
                task.completedAt = now - std::chrono::milliseconds(static_cast<int64_t>(completedAgo * 1000));
            task.sortKey = Q::nextSortKey(c, company.id, row.status);
            c.update(task);
        });
        taskIds.push_back(task.id);
    }

    // 9. Office state.
    auto firstOf = [&](Person p) { return firstWord(p == chief ? std::string(kChief) : std::string(kHires[p - 1].name)); };
    {
        // One moment for the whole block: spending dates, read marks and both posts count from it.
        auto now = systemClock().now();
        struct Status {
            Person who;
            EmployeeStatus status;
            std::optional<std::string> line;
        };
        // The engineer is not listed and keeps the status that hiring gave. The lines should agree
        // with the task table: the senior is on the login race and the designer's specs are in
        // review.
        std::vector<Status> statuses = {
            {senior, EmployeeStatus::working, "Editing AuthSession.swift"},
            {writer, EmployeeStatus::working, "Drafting launch post intro"},
            {engManager, EmployeeStatus::working, "Reviewing " + firstOf(designer) + "'s empty-state specs"},
            {growthHead, EmployeeStatus::waitingOnHuman, "Waiting on your call about pricing"},
            {designer, EmployeeStatus::idle, "Specs ready for review"},
            {analyst, EmployeeStatus::idle, std::nullopt},
            {chief, EmployeeStatus::idle, "Daily brief sent"},
        };
        // Fixes the order in which people take their draws, and so which amounts they get for a
        // given seed.
        static constexpr Person spendOrder[] = {chief, engManager, senior, engineer, designer, growthHead, analyst, writer};
        // Collected before the write opens, so the drawing of amounts stays out of the
        // transaction.
        std::vector<CostEntry> costs;
        for (int d = 0; d <= 13; ++d)
            for (auto p : spendOrder) {
                // Leaves out about a quarter of the 14 days times 8 people, so roughly 84 of 112
                // possible entries remain and the days look uneven. A draw of 0.2 skips the entry,
                // 0.6 keeps it. A skipped entry uses one draw, a kept one three.
                if (uniform(0, 1) <= 0.25) continue;
                double max = p == engManager ? 1.6 : 0.9;
                double cost = uniform(0.05, max);
                double s = uniform(0, 20000);
                // The cost is the drawn amount and is not worked out from the token counts, which
                // are the same in all entries. The time lies d full days plus up to 20000 seconds
                // (about 5 h 33 min) before now: d = 3 and s = 5000 give 3 days, 1 h 23 min 20 s
                // ago.
                costs.push_back(CostEntry::make(
                    {.companyId = company.id, .employeeId = people[p], .model = std::string("divozo-sonnet-5-5"),
                     .tokensIn = 2000, .tokensOut = 800, .cacheRead = 40000, .cacheWrite = 3000, .costUSD = cost,
                     .ts = now - std::chrono::seconds(86400LL * d) -
                           std::chrono::milliseconds(static_cast<int64_t>(s * 1000))}));
            }
        db.write([&](Connection& c) {
            for (const auto& st : statuses) {
                auto e = Q::byId<Employee>(c, people[st.who]);
                // An employee who cannot be found is passed over; the rest of the write goes on.
                if (!e) continue;
                e->status = st.status;
                e->statusLine = st.line;
                c.update(*e);
            }
            Q::markCompanyMessagesRead(c, company.id, now);
            for (const auto& cost : costs)
                c.insert(cost);
            // Belongs to no department, unlike the second post, which goes to Growth through
            // departments[1].
            auto first = UpdatePost::make(company.id, std::nullopt, ActorKind::employee, people[engManager],
                                          "Beta is on track: 3 of 4 blockers closed. Login race fix lands today.");
            auto second = UpdatePost::make(company.id, departments[1], ActorKind::employee, people[analyst],
                                           "Pricing teardown is in memory \u2014 we're the only one with a free team tier.");
            // Both ids and times are set after make, so that the two posts rest on this block's
            // moment.
            first.id = IDGen::make(now);
            second.id = IDGen::make(now);
            first.createdAt = second.createdAt = now;
            c.insert(first);
            c.insert(second);
        });
    }

    // 10. First memories.
    auto remember = [&](Person who, const char* text, MemoryKind kind, MemoryScope scope,
                        std::vector<std::string> tags, int64_t importance) {
        // Stores the memory in the name of the employee given, as if they had noted it themselves.
        // Steps 10 and 15 share this helper.
        office.remember(Caller::employee(people[who]), text, kind, scope, tags, importance, std::nullopt, std::nullopt);
    };
    remember(chief, "The CEO prefers short bullet summaries with a clear recommendation.", MemoryKind::preference,
             MemoryScope::company, {}, 2);
    remember(analyst, "Competitors price per seat at $12\u2013$20; none offer a free team tier.", MemoryKind::fact,
             MemoryScope::company, {"pricing"}, 2);
    remember(engManager, "Run `make test` before every PR; CI is flaky on the e2e target.", MemoryKind::procedure,
             MemoryScope::department, {"ci"}, 2);
    remember(senior, "Auth tokens refresh in AuthSession.refresh(); never on the main thread.", MemoryKind::lesson,
             MemoryScope::employee, {"auth"}, 2);

    // 11. Inbox items.
    {
        NewInboxItem permission;
        permission.company = company.id;
        permission.kind = InboxKind::permission;
        permission.from = people[senior];
        permission.title = std::string(kHires[senior - 1].name) + " wants to use Bash";
        permission.body = "```sh\ngit push origin didid/kx-2-fix-login-race\n```\nPush the fix branch for review";
        permission.payload.toolName = "Bash";
        // The same command stands in the body, for the reader, and here as the tool's input.
        // Change both together.
        permission.payload.toolInputJSON = "{\"command\":\"git push origin didid/kx-2-fix-login-race\"}";
        permission.blocking = true;
        // Created through the service first; the returned item is then changed and saved again in
        // the write below.
        auto asked = office.createInboxItem(permission);
        // No agent process waits for it: the first start would expire it and wake its
        // asker to hear so (a paid turn), so it is written as that start leaves it, told already.
        db.write([&](Connection& c) {
            asked.status = InboxStatus::expired;
            asked.respondedAt = systemClock().now();
            asked.responseDelivered = true;
            c.update(asked);
        });

        // No agent process runs behind the demo, so every task it shows in progress waits on
        // something (subtasks, a dependency, this answer): otherwise the office would nudge
        // its owner back to work once the stall time passed, a paid turn nobody asked for.
        office.requestApproval(Caller::employee(people[senior]), "Push the login race fix for review",
                               "The fix for the login race passes all 214 tests; pushing "
                               "`didid/kx-2-fix-login-race` lets " + firstOf(engManager) + " open the PR.",
                               "Low \u2014 a new branch; main is untouched.", std::nullopt, taskIds[1], true);

        // Stays open, unlike the permission above, so the inbox has a decision waiting. It matches
        // the growth head's status line about pricing.
        NewInboxItem question;
        question.company = company.id;
        question.kind = InboxKind::question;
        question.from = people[growthHead];
        question.title = "Should the beta include a free team tier?";
        question.body = "**Decide whether the beta launches with a free team tier.**\n\nCompetitors charge "
                        "$12\u2013$20/seat. A free tier is our clearest differentiator but delays revenue.";
        question.payload.options = std::vector<std::string>{"Yes \u2014 free for up to 5 seats",
                                                            "No \u2014 14-day trial only", "Decide after beta feedback"};
        // Repeats the first option word for word; edit the two together.
        question.payload.recommendation = "Yes \u2014 free for up to 5 seats";
        question.blocking = true;
        office.createInboxItem(question);

        NewInboxItem report;
        report.company = company.id;
        report.kind = InboxKind::report;
        report.from = people[chief];
        report.title = "Daily brief \u2014 Tuesday";
        // Fixed text that only takes the first names from the hires. It repeats the states in the
        // task table, such as the two done tasks, so a changed row there needs a change here too.
        report.body = "**Shipped:** settings migration, pricing teardown.\n\n**In progress:** login race fix (" +
                      firstOf(senior) + "), launch post (" + firstOf(writer) + "), empty states in review.\n\n"
                      "**Needs you:** free-tier decision (" + firstOf(growthHead) + ").";
        office.createInboxItem(report);
    }

    // 12. A hire request.
    {
        // Only a request: nothing is added to people, and the manager who asks is also the one the
        // new hire would report to.
        HireDraft draft;
        draft.title = "QA Engineer";
        draft.name = std::string(kQaCandidate);
        draft.departmentId = departments[0];
        draft.reportsToId = people[engManager];
        draft.roleTemplateId = std::string("software-engineer");
        // Written for this role, because the request borrows the software-engineer template and
        // has no QA template behind it.
        draft.persona = "You own test reliability for " + firstWord(kCompany) +
                        ". Triage flaky tests the day they appear, harden CI, and add a regression test for every "
                        "bug that's fixed. Keep the e2e suite under ten minutes and green.";
        draft.justification = "CI flakiness is slowing every PR; nobody owns it, so it keeps slipping behind feature work.";
        draft.model = std::string("divozo-opus-5-5");
        draft.pitch = std::string("Makes CI boring again so the team ships with confidence.");
        draft.responsibilities = std::vector<std::string>{"Fix and quarantine flaky tests",
                                                          "Keep CI green and under 10 minutes",
                                                          "Regression tests for every fixed bug", "Weekly test-health note"};
        draft.effort = std::string("high");
        draft.profile = PermissionProfile::senior;
        draft.avatarHue = 0.52;
        office.hireRequest(Caller::employee(people[engManager]), draft);
    }

    // 13. Scripted conversations.
    seedTranscripts(engine,
                    DemoPeople{company.id, people[chief], people[engManager], people[senior], people[growthHead],
                               firstOf(designer), firstOf(engineer), firstOf(writer)},
                    random);

    // 14. Routines.
    {
        auto now = systemClock().now();
        // The routines take the zone of the machine that runs the seeding, so their cron hours are
        // meant as local time there.
        std::string zone(currentZone()->name());
        struct RoutineRow {
            Person who;
            const char* name;
            RoutineKind kind;
            const char* cron;
            const char* prompt;
            // Without a value the routine gets no task title template. The {date} mark is stored
            // as it stands; nothing here fills it in.
            std::optional<std::string> title;
        };
        std::vector<RoutineRow> rows = {
            {engManager, "Weekly engineering retro", RoutineKind::report, "0 16 * * 5",
             "Run a short retro with your team and post what went well, what didn't, and one change for next week.",
             std::nullopt},
            {chief, "Inbox sweep", RoutineKind::checkIn, "0 */3 * * *",
             "Check for stale requests and unanswered questions across the company; nudge owners.", std::nullopt},
            {growthHead, "Monday growth metrics", RoutineKind::report, "0 10 * * 1",
             "Summarize last week's signups, activation and churn for the CEO.",
             std::string("Growth metrics \u2014 {date}")},
        };
        db.write([&](Connection& c) {
            for (const auto& r : rows) {
                auto routine = Routine::make({.id = IDGen::make(now),
                                              .companyId = company.id,
                                              .employeeId = people[r.who],
                                              .name = r.name,
                                              .kind = r.kind,
                                              .cron = r.cron,
                                              .promptTemplate = r.prompt,
                                              .timezone = zone});
                // Has to follow make, since it is worked out on the routine that already holds its
                // cron text and time zone.
                routine.nextRunAt = routine.computeNext(now);
                routine.taskTitleTemplate = r.title;
                c.insert(routine);
            }
        });
    }

    // 15. More memories.
    remember(chief, "Public beta target is Friday; scope is fixes only \u2014 no new features.", MemoryKind::decision,
             MemoryScope::company, {"launch"}, 1);
    remember(writer, "Brand voice: confident, plain-spoken, no exclamation marks.", MemoryKind::preference,
             MemoryScope::company, {"brand"}, 2);
    remember(engManager, "Flaky e2e tests: rerun once before investigating; file a ticket if it fails twice.",
             MemoryKind::lesson, MemoryScope::company, {"ci"}, 2);
    remember(chief, "Release checklist: changelog, version bump, smoke test on staging, then tag.",
             MemoryKind::procedure, MemoryScope::company, {"release"}, 2);
    remember(analyst, "Our ICP is 5\u201350 person dev teams already paying for CI.", MemoryKind::fact,
             MemoryScope::company, {"market"}, 2);

    // Nothing left unread wakes anyone at the first start (the side workspaces' welcomes
    // and anything the steps above sent).
    db.write([&](Connection& c) {
        // A fresh time, taken after the steps that create, hire and ask. Step 9 marked just the
        // main workspace, and more was sent since. A new step that sends messages belongs above
        // this write, or its messages stay unread.
        auto now = systemClock().now();
        for (const auto& w : Q::companies(c))
            Q::markCompanyMessagesRead(c, w.id, now);
    });

    // 16. The memory files.
    engine.mirror().scheduleRender(company.id);

    // 17. Documents.
    seedDocs(engine.paths().workspaceRoot / company.slug / "docs");
    // Reached only when all the steps went through, so true means a fully seeded office.
    return true;
}

} // namespace didid::DemoSeed
