/*
 * Covers how tasks come into being and change hands: creation, delegation and reassignment. A
 * successful call stores the row and its history, and where the assignee has to hear of it, also a
 * message and a wake. Delegation either makes a new task, makes a subtask of the one referred to,
 * or hands that one over, depending on who calls and who holds it. Refusal tests compare row
 * counts, the next task number and the log, because a refused call must leave no trace. Tasks made
 * through the service use up numbers, so the expected keys depend on the order of the calls.
 */
#include "agent/office/TaskFixture.h"
#include "core/text/DateText.h"

#include <thread>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

using OfficeTaskCreateTest = TaskFixture;

TEST_F(OfficeTaskCreateTest, TheCEOAssignsATaskWithAContract) {
    auto d = draft("Draft the pricing page", "e1");
    d.contract = contract();
    d.labels = {"web"};
    auto t = create(Caller::human(), d);
    EXPECT_EQ(task(t.id), t);
    EXPECT_EQ(t.key, "AC-1");
    EXPECT_EQ(t.number, 1);
    EXPECT_EQ(t.status, TaskStatus::todo);
    EXPECT_EQ(t.creatorKind, ActorKind::human);
    // The CEO has no employee id, so the creator is known by kind alone, and nobody is recorded as
    // delegator.
    EXPECT_FALSE(t.creatorId);
    EXPECT_FALSE(t.delegatedById);
    // Cards are spaced 1024 apart: the first gets 1024 and the second, at the end of this test,
    // 2048.
    EXPECT_EQ(t.sortKey, 1024);
    // The draft names no project and has no parent, yet the task still gets one.
    EXPECT_EQ(t.projectId, p1.id);
    EXPECT_EQ(t.labels, std::vector<std::string>{"web"});
    EXPECT_EQ(t.contract, contract());
    EXPECT_EQ(nextTaskNumber(), 2);
    EXPECT_EQ(historyBodies(t.id), std::vector<std::string>{"Created AC-1"});

    auto msgs = messagesTo("e1");
    // ASSERT, because the lines below index msgs[0].
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].subject, "Task AC-1: Draft the pricing page");
    // With no description the contract follows the title line directly. The body ends in a line
    // break even when nothing comes after it.
    EXPECT_EQ(msgs[0].bodyMD, "the CEO assigned you AC-1: Draft the pricing page\n\n" + contract().markdown() + "\n");
    EXPECT_EQ(msgs[0].act, SpeechAct::request);
    EXPECT_EQ(msgs[0].fromKind, ActorKind::human);
    EXPECT_EQ(msgs[0].taskId, t.id);
    EXPECT_EQ(msgs[0].projectId, p1.id);
    // The assignment opens a thread of its own, so its thread id is its own id.
    EXPECT_EQ(msgs[0].threadId, msgs[0].id);
    EXPECT_EQ(log.all(), std::vector<std::string>{"wake:e1"});
    EXPECT_TRUE(liveEvents().empty());
    // The next card goes below it.
    EXPECT_EQ(create(Caller::human(), draft("Second")).sortKey, 2048);
}

TEST_F(OfficeTaskCreateTest, WhoIsToldAndWoken) {
    struct Case {
        Caller by;
        std::optional<std::string> assignee;
        TaskStatus status;
        std::optional<std::string> delegatedBy;
        bool told;
    };
    std::vector<Case> cases = {
        {Caller::employee("e1"), "e1", TaskStatus::todo, std::nullopt, false},   // for itself
        {Caller::employee("mgr"), "e1", TaskStatus::todo, "mgr", true},          // for a report
        {Caller::human(), "e2", TaskStatus::backlog, std::nullopt, false},       // backlog waits
        {Caller::system(), "e2", TaskStatus::inProgress, std::nullopt, true},
        {Caller::employee("mgr"), std::nullopt, TaskStatus::todo, std::nullopt, false},
    };
    for (const auto& c : cases) {
        log.clear();
        // Messages pile up over the loop, so a case is judged by the difference; the log is simply
        // cleared instead.
        auto before = count("message");
        auto t = create(c.by, draft("T", c.assignee, c.status));
        EXPECT_EQ(t.delegatedById, c.delegatedBy) << t.key;
        // Empty on both sides for the human and the system, the employee's id otherwise.
        EXPECT_EQ(t.creatorId, c.by.employeeId()) << t.key;
        EXPECT_EQ(count("message") - before, c.told ? 1 : 0) << t.key;
        EXPECT_EQ(log.of("wake").size(), c.told ? 1u : 0u) << t.key;
    }
    // The manager's message names the manager.
    auto fromManager = messagesTo("e1").back();
    EXPECT_EQ(fromManager.fromId, "mgr");
    // The manager's entry is second in the table, hence AC-2. The first case assigned e1 silently
    // and the later ones go to others, so this is still the last message to e1.
    EXPECT_EQ(fromManager.bodyMD, "Mara Manager assigned you AC-2: T\n");
}

TEST_F(OfficeTaskCreateTest, RefusalsStoreNothingAndKeepTheNumber) {
    auto foreignTask = seedTask("OT-1", std::nullopt, TaskStatus::todo, "c2");
    // Fired before the cases run, so the manager's list of direct reports in the error below names
    // Eve One alone, and e2 is refused as inactive.
    fire("e2");
    auto foreignProject = addProject("p9", "c2");
    auto foreignRepo = addRepo("r9", "c2");
    addDepartment("d9", "c2");
    struct Case {
        Caller by;
        TaskDraft d;
        // Passed on as it stands: the first case leaves it out and the second names an unknown
        // workspace.
        std::optional<std::string> company;
        OfficeError error;
    };
    // Returns a valid draft with one thing changed, so a refusal can be traced to that change.
    auto with = [&](std::function<void(TaskDraft&)> f) {
        auto d = draft("T");
        f(d);
        return d;
    };
    // Employees are held to their direct reports and get a denial, while the CEO may pick an
    // active employee of the workspace and gets "not found" otherwise. Parents, dependencies,
    // projects, repositories and departments of c2 read as missing.
    std::vector<Case> cases = {
        {Caller::human(), draft("T"), std::nullopt, OfficeError::invalid("Company context required.")},
        {Caller::human(), draft("T"), "nope", OfficeError::notFound("Company not found.")},
        {Caller::employee("ghost"), draft("T"), "c1", OfficeError::notFound("No active employee ghost.")},
        {Caller::employee("e1"), draft("T", "solo"), "c1",
         OfficeError::denied("You have no direct reports. Do the work yourself, or use hire_request / escalate to "
                             "get help.")},
        {Caller::employee("mgr"), draft("T", "solo"), "c1",
         OfficeError::denied("Sol Solo is not your direct report. Your direct reports: Eve One (e1). Ask their "
                             "manager instead.")},
        {Caller::employee("mgr"), draft("T", "zz"), "c1", OfficeError::denied("No active employee with id zz.")},
        {Caller::human(), draft("T", "e2"), "c1", OfficeError::notFound("No active employee e2.")},
        {Caller::human(), draft("T", "x1"), "c1", OfficeError::notFound("No active employee x1.")},
        {Caller::human(), with([](TaskDraft& d) { d.parentRef = "AC-77"; }), "c1",
         OfficeError::notFound("No parent task AC-77.")},
        {Caller::human(), with([&](TaskDraft& d) { d.parentRef = foreignTask.id; }), "c1",
         OfficeError::notFound("No parent task " + foreignTask.id + ".")},
        {Caller::human(), with([](TaskDraft& d) { d.dependsOn = {"nope"}; }), "c1",
         OfficeError::notFound("No task nope to depend on.")},
        {Caller::human(), with([&](TaskDraft& d) { d.dependsOn = {foreignTask.id}; }), "c1",
         OfficeError::notFound("No task " + foreignTask.id + " to depend on.")},
        {Caller::human(), with([&](TaskDraft& d) { d.projectId = foreignProject.id; }), "c1",
         OfficeError::notFound("No project p9.")},
        {Caller::human(), with([&](TaskDraft& d) { d.repoId = foreignRepo.id; }), "c1",
         OfficeError::notFound("No repository r9.")},
        {Caller::human(), with([](TaskDraft& d) { d.departmentId = "d9"; }), "c1",
         OfficeError::notFound("No department d9.")},
    };
    // The seeded foreign task is already in the table, so the count is compared with this value
    // and not with zero.
    int64_t tasksBefore = count("task");
    for (auto& c : cases) {
        SCOPED_TRACE(c.error.message());
        expectError([&] { service->createTask(c.by, c.company, c.d); }, c.error);
    }
    EXPECT_EQ(count("task"), tasksBefore);
    EXPECT_EQ(count("task_activity"), 0);
    EXPECT_EQ(count("message"), 0);
    // A refused creation must not use up a number. The successful one that follows still gets
    // AC-1.
    EXPECT_EQ(nextTaskNumber(), 1);
    EXPECT_TRUE(log.all().empty());
    EXPECT_EQ(create(Caller::human(), draft("T")).key, "AC-1");
}

TEST_F(OfficeTaskCreateTest, PriorityIsClamped) {
    struct Case {
        int64_t given, stored;
    };
    // Values are held to the range 0 to 3: -2 is stored as 0 and 7 as 3, while the values inside
    // stay as given.
    for (auto c : std::vector<Case>{{-2, 0}, {0, 0}, {2, 2}, {3, 3}, {7, 3}}) {
        auto d = draft("T");
        d.priority = c.given;
        EXPECT_EQ(create(Caller::human(), d).priority, c.stored);
    }
}

TEST_F(OfficeTaskCreateTest, ProjectRepositoryAndDepartmentAreInherited) {
    auto p2 = addProject("p2", "c1", 1);
    auto r2 = addRepo("r2");
    auto dept = addDepartment("d1");
    // Gives the assignee defaults that differ from the parent's values, so the checks can tell
    // which source was used.
    setEmployee("e1", [&](Employee& e) {
        e.defaultRepoId = r2.id;
        e.departmentId = dept.id;
    });
    auto parentDraft = draft("Parent");
    parentDraft.projectId = p2.id;
    parentDraft.repoId = r1.id;
    auto parent = create(Caller::human(), parentDraft);

    auto sub = draft("Sub", "e1");
    sub.parentRef = parent.key;
    auto child = create(Caller::human(), sub);
    EXPECT_EQ(child.parentTaskId, parent.id);
    EXPECT_EQ(child.projectId, p2.id);
    // The parent's repository wins over the assignee's default.
    EXPECT_EQ(child.repoId, r1.id);
    // The parent has no department, so it comes from the assignee.
    EXPECT_EQ(child.departmentId, dept.id);

    // A project named in the draft wins over the parent's.
    sub.projectId = p1.id;
    EXPECT_EQ(create(Caller::human(), sub).projectId, p1.id);

    auto plain = create(Caller::human(), draft("Plain", "e1"));
    // Without a parent the assignee's default repository is used; with neither parent nor
    // assignee, as in the last check, there is none.
    EXPECT_EQ(plain.repoId, r2.id);
    EXPECT_EQ(plain.projectId, p1.id);
    EXPECT_FALSE(create(Caller::human(), draft("Nobody's")).repoId);
}

TEST_F(OfficeTaskCreateTest, OpenDependenciesTurnTheAssignmentIntoAnInform) {
    auto dep1 = create(Caller::human(), draft("First"));
    auto dep2 = create(Caller::human(), draft("Second"));
    auto d = draft("Third", "e1");
    // The first task is named twice, by key and by id. References are resolved before duplicates
    // are dropped, so three entries give two dependency rows.
    d.dependsOn = {dep1.key, dep2.id, dep1.id};
    d.description = "Some context";
    Timestamp due = fromMillis(1'790'000'000'000);
    d.dueAt = due;
    auto t = create(Caller::human(), d);
    EXPECT_EQ(rows<TaskDependency>("SELECT * FROM task_dependency").size(), 2u);
    auto m = messagesTo("e1").back();
    EXPECT_EQ(m.act, SpeechAct::inform);
    // The parts follow a fixed order: title line, description, due date, waiting list. The list
    // shows keys even where the draft gave ids, and has AC-1 once.
    EXPECT_EQ(m.bodyMD, "the CEO assigned you AC-3: Third\n\nSome context\n\nDue: " + abbreviatedDateShortTime(due) +
                            "\nWaiting on: AC-1, AC-2 — you'll be woken when they're done. Prepare, but don't start "
                            "dependent work yet.");
    // The inform still puts the assignee on the wake list; the composer shows it then.
    EXPECT_EQ(log.of("wake"), std::vector<std::string>{"e1"});

    // With every dependency finished the same message is a request.
    change([&](Connection& c) {
        for (auto id : {dep1.id, dep2.id}) {
            auto x = *Q::byId<WorkTask>(c, id);
            // One dependency ends as done and the other as cancelled: both count as finished and
            // no longer hold up the new task.
            x.status = id == dep1.id ? TaskStatus::done : TaskStatus::cancelled;
            c.update(x);
        }
    });
    d.title = "Fourth";
    // Description and due date are cleared so that the body shrinks to its first line. The
    // dependencies stay in the draft, which proves that finished ones add no waiting line.
    d.description.clear();
    d.dueAt.reset();
    create(Caller::human(), d);
    m = messagesTo("e1").back();
    EXPECT_EQ(m.act, SpeechAct::request);
    EXPECT_EQ(m.bodyMD, "the CEO assigned you AC-4: Fourth\n");
}

TEST_F(OfficeTaskCreateTest, AttachmentsAreCopiedIntoTheTaskFolder) {
    std::vector<fs::path> files;
    for (std::string name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        writeFile(dir / "src" / name, "content of " + name);
        files.push_back(dir / "src" / name);
    }
    auto d = draft("With files", "e1");
    d.attachments = files;
    auto t = create(Caller::human(), d);
    // The folder is named after the task key, which is known only once the number has been given
    // out.
    fs::path folder = dir / "Didid" / "c1" / "attachments" / "AC-1";
    ASSERT_EQ(t.attachments.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fs::path(t.attachments[i]), folder / files[i].filename());
        EXPECT_EQ(readFile(t.attachments[i]), "content of " + files[i].filename().string());
    }
    // Four files are one too many to name in full: the first two are named and the rest counted.
    EXPECT_EQ(historyBodies(t.id), (std::vector<std::string>{"Created AC-1", "Attached a.txt, b.txt and 2 more"}));
    auto body = messagesTo("e1").back().bodyMD;
    // Looks only for the heading and the first entry, so the rest of the list is free to follow.
    EXPECT_NE(body.find("Attached files (read them with the Read tool):\n- `" + t.attachments[0] + "`"),
              std::string::npos);
    // Only the task folder is left in the attachments folder: no staging copies.
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(folder.parent_path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"AC-1"});
}

TEST_F(OfficeTaskCreateTest, AFailedCreationLeavesNoCopies) {
    writeFile(dir / "src" / "a.txt", "a");
    auto d = draft("With files");
    d.attachments = {dir / "src" / "a.txt"};
    // The source file is fine, but the dependency is unknown, so creation fails for a reason
    // unrelated to the files. Copies made by then have to be gone.
    d.dependsOn = {"AC-99"};
    expectError([&] { create(Caller::human(), d); }, OfficeError::notFound("No task AC-99 to depend on."));
    fs::path attachments = dir / "Didid" / "c1" / "attachments";
    // Both outcomes are fine: the folder was never made, or it was made and emptied again.
    EXPECT_TRUE(!fs::exists(attachments) || fs::is_empty(attachments));

    // A source that cannot be copied fails before anything is written.
    d.dependsOn.clear();
    // Now the dependency is gone and the file is the problem, so the error is the file system's,
    // not an OfficeError.
    d.attachments = {dir / "src" / "missing.txt"};
    EXPECT_THROW(create(Caller::human(), d), fs::filesystem_error);
    EXPECT_EQ(count("task"), 0);
    EXPECT_TRUE(!fs::exists(attachments) || fs::is_empty(attachments));
    EXPECT_EQ(nextTaskNumber(), 1);
}

TEST_F(OfficeTaskCreateTest, ConcurrentCreationsGetConsecutiveNumbers) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            // Six threads with five tasks each make 30 creations that compete for the same
            // counter.
            for (int i = 0; i < 5; ++i) create(Caller::human(), draft("T"));
        });
    // All threads must finish before the rows are read. Destroying a thread that was not joined
    // would also end the program.
    for (auto& t : threads) t.join();
    auto keys = db->read([&](Connection& c) {
        std::vector<int64_t> numbers;
        for (auto& t : c.fetchAll<WorkTask>("SELECT * FROM task ORDER BY number")) numbers.push_back(t.number);
        return numbers;
    });
    ASSERT_EQ(keys.size(), 30u);
    // Checks the numbers 1 to 30 in order, which rules out both gaps and duplicates.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], int64_t(i + 1));
}

TEST(AttachedSummaryTest, NamesUpToThreeFilesThenCounts) {
    // Only the file name is shown, not its folder. Up to three names are listed in full; from four
    // on, two are named and the rest counted, so the count starts at 2.
    EXPECT_EQ(OfficeService::attachedSummary({"/x/a.txt"}), "Attached a.txt");
    EXPECT_EQ(OfficeService::attachedSummary({"/x/a.txt", "/y/b.txt", "c.txt"}), "Attached a.txt, b.txt, c.txt");
    EXPECT_EQ(OfficeService::attachedSummary({"a", "b", "c", "d"}), "Attached a, b and 2 more");
    EXPECT_EQ(OfficeService::attachedSummary({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}),
              "Attached a.txt, b.txt and 3 more");
}

// ---- Delegation

TEST_F(OfficeTaskCreateTest, DelegationNeedsAWholeContract) {
    struct Case {
        TaskContract c;
        std::string field;
    };
    // Fields are checked in order and the first blank one is named: the last entry lacks three and
    // reports "output". Spaces, tabs and line breaks alone count as blank.
    std::vector<Case> cases = {
        {{"", "o", "t", "b"}, "objective"},
        {{"o", " \n", "t", "b"}, "output"},
        {{"o", "o", "  \n\t ", "b"}, "tools"},
        {{"o", "o", "t", ""}, "boundaries"},
        {{"o", "", "", ""}, "output"},
    };
    for (const auto& c : cases) {
        Delegation d;
        d.title = "T";
        d.assignee = "e1";
        d.contract = c.c;
        expectError([&] { service->delegate(Caller::employee("mgr"), d); },
                    OfficeError::invalid("Contract field " + c.field +
                                         " is required (OBJECTIVE / OUTPUT / TOOLS / BOUNDARIES)."));
    }
    Delegation d;
    d.assignee = "e1";
    d.contract = contract();
    // Contract and assignee are valid here, so what is missing is either a title or a task
    // reference.
    expectError([&] { service->delegate(Caller::employee("mgr"), d); },
                OfficeError::invalid("Provide task_id or title."));
    // The title is still missing, yet the error is about the assignee: the assignee is resolved
    // before the title is asked for. The same holds for "Nobody" below.
    d.assignee = "the CEO";
    expectError([&] { service->delegate(Caller::employee("mgr"), d); },
                OfficeError::invalid("Delegate to an employee id from read_org_chart."));
    d.assignee = "Nobody";
    expectError([&] { service->delegate(Caller::employee("mgr"), d); },
                OfficeError::notFound("No colleague matches \"Nobody\". Use read_org_chart to see ids."));
    d.assignee = "solo";
    // The title is now needed to get as far as the check on direct reports.
    d.title = "T";
    expectError([&] { service->delegate(Caller::employee("mgr"), d); },
                OfficeError::denied("Sol Solo is not your direct report. Your direct reports: Ed Two (e2), Eve One "
                                    "(e1). Ask their manager instead."));
    EXPECT_EQ(count("task"), 0);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(OfficeTaskCreateTest, DelegatingANewTask) {
    setEmployee("e1", [&](Employee& e) { e.defaultRepoId = r1.id; });
    Delegation d;
    d.title = "Write the copy";
    // Part of a name is enough here: "Eve" resolves to Eve One, whose id is stored on the task.
    d.assignee = "Eve";
    d.contract = contract();
    d.priority = 1;
    auto t = service->delegate(Caller::employee("mgr"), d);
    EXPECT_EQ(t.status, TaskStatus::todo);
    EXPECT_EQ(t.assigneeId, "e1");
    EXPECT_EQ(t.delegatedById, "mgr");
    EXPECT_EQ(t.creatorId, "mgr");
    EXPECT_EQ(t.priority, 1);
    EXPECT_EQ(t.contract, contract());
    // The delegation names no repository, so the one set as the assignee's default above is used.
    EXPECT_EQ(t.repoId, r1.id);
    EXPECT_EQ(t.projectId, p1.id);
    EXPECT_EQ(messagesTo("e1").back().bodyMD,
              "Mara Manager assigned you AC-1: Write the copy\n\n" + contract().markdown() + "\n");
    EXPECT_EQ(log.all(), std::vector<std::string>{"wake:e1"});
}

TEST_F(OfficeTaskCreateTest, DelegatingPartOfOwnTaskMakesASubtask) {
    auto p2 = addProject("p2", "c1", 1);
    // The parent is given its own priority, due date, repository and project, so the subtask can
    // be seen to take them over.
    auto own = draft("Big job", "mgr");
    own.priority = 1;
    own.dueAt = fromMillis(1'800'000'000'000);
    own.repoId = r1.id;
    own.projectId = p2.id;
    auto parent = create(Caller::human(), own);
    // Drops the wake that mgr got for the parent.
    log.clear();
    Delegation d;
    // Names the task but gives no title. mgr holds that task, so the call makes a subtask under it
    // and leaves the parent with mgr.
    d.taskRef = parent.key;
    d.assignee = "e1";
    d.contract = contract();
    auto sub = service->delegate(Caller::employee("mgr"), d);
    EXPECT_NE(sub.id, parent.id);
    EXPECT_EQ(sub.parentTaskId, parent.id);
    // Title, priority, due date, repository and project come from the parent, as the delegation
    // sets none of them.
    EXPECT_EQ(sub.title, "Big job");
    EXPECT_EQ(sub.priority, 1);
    EXPECT_EQ(sub.dueAt, own.dueAt);
    EXPECT_EQ(sub.repoId, r1.id);
    EXPECT_EQ(sub.projectId, p2.id);
    EXPECT_EQ(sub.delegatedById, "mgr");
    EXPECT_EQ(log.all(), std::vector<std::string>{"wake:e1"});
}

TEST_F(OfficeTaskCreateTest, DelegatingSomeoneElsesTaskHandsItOver) {
    auto t = create(Caller::human(), draft("Fix it", "e1"));
    log.clear();
    Delegation d;
    d.taskRef = t.id;
    d.assignee = "e2";
    d.contract = contract();
    auto handed = service->delegate(Caller::employee("mgr"), d);
    // mgr does not hold this task but manages the one who does, so the same row changes hands and
    // no subtask is made.
    EXPECT_EQ(handed.id, t.id);
    EXPECT_EQ(handed.assigneeId, "e2");
    EXPECT_EQ(handed.delegatedById, "mgr");
    EXPECT_EQ(handed.contract, contract());
    EXPECT_EQ(historyBodies(t.id).back(), "Assigned to Ed Two");
    EXPECT_EQ(log.all(), std::vector<std::string>{"wake:e2"});

    // An employee who may not update the task cannot hand it over.
    d.assignee = "e2";
    // By now e2 holds the task and mgr is its delegator, so e1 has no say in it. The refusal is
    // the one reassign gives.
    expectError([&] { service->delegate(Caller::employee("e1"), d); }, OfficeError::denied("You can't reassign AC-1."));
}

TEST_F(OfficeTaskCreateTest, WhoseDelegationMakesASubtask) {
    auto assigned = create(Caller::human(), draft("Assigned", "e1"));
    auto open = create(Caller::human(), draft("Open"));
    struct Case {
        Caller by;
        std::string ref;
        bool subtask;
    };
    // The CEO gets a subtask whether or not the task has an assignee. The system gets one for the
    // open task but hands over the assigned one. That entry is last because it changes the task
    // itself: a case added after it would find e2 as assignee.
    std::vector<Case> cases = {
        {Caller::human(), assigned.id, true},
        {Caller::human(), open.id, true},
        {Caller::system(), open.id, true},
        {Caller::system(), assigned.id, false},
    };
    for (const auto& c : cases) {
        Delegation d;
        d.taskRef = c.ref;
        d.assignee = "e2";
        d.contract = contract();
        // Neither the human nor the system caller carries a workspace, so the delegation has to
        // name one.
        d.company = "c1";
        auto t = service->delegate(c.by, d);
        // A new id means a subtask was made; the same id means the task itself was handed over.
        EXPECT_EQ(t.id != c.ref, c.subtask) << c.ref;
    }
    Delegation d;
    d.taskRef = "AC-99";
    d.assignee = "e2";
    d.contract = contract();
    d.company = "c1";
    expectError([&] { service->delegate(Caller::human(), d); }, OfficeError::notFound("No task AC-99."));
}

// ---- Reassignment

TEST_F(OfficeTaskCreateTest, ReassigningMovesWorkAndTellsTheNewAssignee) {
    auto t = seedTask("AC-1", "e1", TaskStatus::inProgress);
    // Naming the current assignee again keeps the task in progress, but still writes a history
    // line and wakes e1, as the checks at the end show.
    auto same = service->reassign(Caller::human(), t.id, "e1", std::nullopt);
    EXPECT_EQ(same.status, TaskStatus::inProgress);
    auto moved = service->reassign(Caller::human(), t.id, "e2", contract());
    EXPECT_EQ(moved.status, TaskStatus::todo);
    EXPECT_EQ(moved.assigneeId, "e2");
    EXPECT_EQ(moved.contract, contract());
    // The CEO made the change, so no delegator is recorded; the manager's hand-over above does
    // record one.
    EXPECT_FALSE(moved.delegatedById);
    // The second "Task AC-1" is the title that seedTask gave the row.
    EXPECT_EQ(messagesTo("e2").back().subject, "Task AC-1: Task AC-1");
    // No assignee clears the field and adds a history line, but nobody is left to wake.
    auto none = service->reassign(Caller::human(), t.id, std::nullopt, std::nullopt);
    EXPECT_FALSE(none.assigneeId);
    EXPECT_EQ(historyBodies(t.id),
              (std::vector<std::string>{"Assigned to Eve One", "Assigned to Ed Two", "Assigned to nobody"}));
    EXPECT_EQ(log.of("wake"), (std::vector<std::string>{"e1", "e2"}));
}

TEST_F(OfficeTaskCreateTest, ReassigningTellsOnlyForWorkableStatuses) {
    struct Case {
        TaskStatus status;
        bool told;
    };
    // Backlog and done stay silent. A cancelled task still brings a message, just like a blocked
    // one or one in review.
    for (auto c : std::vector<Case>{{TaskStatus::backlog, false},
                                    {TaskStatus::done, false},
                                    {TaskStatus::cancelled, true},
                                    {TaskStatus::blocked, true},
                                    {TaskStatus::inReview, true}}) {
        // The status value makes the key different for each seeded task.
        auto t = seedTask("AC-" + std::to_string(int(c.status) + 10), std::nullopt, c.status);
        auto before = messagesTo("e2").size();
        service->reassign(Caller::human(), t.id, "e2", std::nullopt);
        EXPECT_EQ(messagesTo("e2").size() - before, c.told ? 1u : 0u) << toString(c.status);
        // The history line is written whether or not the new assignee is told.
        EXPECT_EQ(historyBodies(t.id), std::vector<std::string>{"Assigned to Ed Two"});
    }
}

TEST_F(OfficeTaskCreateTest, ReassigningByAnEmployee) {
    auto t = seedTask("AC-1", "e1", TaskStatus::todo);
    // To itself: no delegation check and no message.
    auto mine = service->reassign(Caller::employee("cos"), t.id, "cos", std::nullopt);
    EXPECT_FALSE(mine.delegatedById);
    EXPECT_TRUE(messagesTo("cos").empty());
    // The right to change the task is checked even when the caller wants it for itself.
    expectError([&] { service->reassign(Caller::employee("e2"), t.key, "e2", std::nullopt); },
                OfficeError::denied("You can't reassign AC-1."));
    auto handed = service->reassign(Caller::employee("cos"), t.key, "mgr", std::nullopt);
    // Handing the task to a direct report makes the caller its delegator.
    EXPECT_EQ(handed.delegatedById, "cos");
    // Only direct reports count: e1 reports to mgr, who reports to cos, and that is one step too
    // far.
    expectError([&] { service->reassign(Caller::employee("cos"), t.key, "e1", std::nullopt); },
                OfficeError::denied("Eve One is not your direct report. Your direct reports: Mara Manager (mgr), Sol "
                                    "Solo (solo). Ask their manager instead."));
}

TEST_F(OfficeTaskCreateTest, ReassignRefusals) {
    auto t = seedTask("AC-1", "e1", TaskStatus::todo);
    auto foreign = seedTask("OT-1", std::nullopt, TaskStatus::todo, "c2");
    fire("e2");
    // A key without a workspace cannot be looked up. The CEO's calls below use the id and get as
    // far as the check on the assignee.
    expectError([&] { service->reassign(Caller::human(), "AC-1", "e1", std::nullopt); },
                OfficeError::invalid("Company context required."));
    expectError([&] { service->reassign(Caller::employee("e1"), "AC-9", "e1", std::nullopt); },
                OfficeError::notFound("No task AC-9."));
    expectError([&] { service->reassign(Caller::employee("e1"), foreign.id, "e1", std::nullopt); },
                OfficeError::notFound("No task " + foreign.id + "."));
    // The CEO's target must be an active employee of the task's workspace.
    for (std::string to : {"e2", "x1", "nobody"})
        expectError([&] { service->reassign(Caller::human(), t.id, to, std::nullopt); },
                    OfficeError::notFound("No active employee " + to + "."));
    // The refused calls must leave the assignee, the history and the log as they were.
    EXPECT_EQ(task(t.id).assigneeId, "e1");
    EXPECT_EQ(count("task_activity"), 0);
    EXPECT_TRUE(log.all().empty());
}

} // namespace
} // namespace didid::test
