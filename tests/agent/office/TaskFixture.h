/*
 * Builds the workspace the task tests start from and gives them short ways to create, seed and
 * read tasks. create() goes through the service with its checks, while seedTask() writes a row
 * straight to the database for states a test wants ready-made. The readers fetch from the database
 * each time, so they show what was stored and not what a call returned.
 */
#pragma once

// An office with a small org chart for the task operations:
//   cos (chief of staff) ─ mgr (manager) ─ e1, e2
//                        └ solo
// and a foreign workspace c2 with x1; project p1 (the default), repository r1.

#include "agent/office/OfficeFixture.h"
#include "core/model/TaskActivity.h"

namespace didid::test {

class TaskFixture : public OfficeFixture {
protected:
    // Each employee is added after the one it reports to, so a manager's row exists before an id
    // refers to it.
    void SetUp() override {
        addCompany("c1", "AC");
        addCompany("c2", "OT");
        addEmployee("cos", "Chief Person", "c1", std::nullopt, EmployeeKind::chiefOfStaff);
        addEmployee("mgr", "Mara Manager", "c1", "cos", EmployeeKind::manager);
        addEmployee("e1", "Eve One", "c1", "mgr");
        addEmployee("e2", "Ed Two", "c1", "mgr");
        addEmployee("solo", "Sol Solo", "c1", "cos");
        addEmployee("x1", "Xena Foreign", "c2");
        p1 = addProject("p1");
        r1 = addRepo("r1");
    }

    TaskDraft draft(std::string title, std::optional<std::string> assignee = std::nullopt,
                    TaskStatus status = TaskStatus::todo) {
        TaskDraft d;
        d.title = std::move(title);
        d.assigneeId = std::move(assignee);
        d.status = status;
        return d;
    }

    // The company is passed on as given, so a test can hand in std::nullopt to call the service
    // without one.
    WorkTask create(const Caller& by, TaskDraft d, std::optional<std::string> company = "c1") {
        return service->createTask(by, company, d);
    }

    // A task stored directly, bypassing the service.
    WorkTask seedTask(const std::string& key, std::optional<std::string> assignee, TaskStatus status,
                      const std::string& company = "c1") {
        // The number comes from the fixture's own counter and the key from the caller, so the two
        // needn't agree. The company's nextTaskNumber isn't touched.
        WorkTask t = WorkTask::make({IDGen::make(clock.now()), company, nextNumber++, key, "Task " + key, "", status, 2,
                                     assignee, ActorKind::human, std::nullopt, 1024},
                                    clock);
        change([&](Connection& c) { c.insert(t); });
        return t;
    }

    // The id must exist, as the result is dereferenced unchecked.
    WorkTask task(const std::string& id) { return *row<WorkTask>(id); }

    std::vector<TaskActivity> history(const std::string& taskId) {
        // Sorted by time alone: entries with the same timestamp have no guaranteed order, so move
        // the clock between steps whose order matters.
        return rows<TaskActivity>("SELECT * FROM task_activity WHERE taskId = ? ORDER BY ts", dbArgs(taskId));
    }
    std::vector<std::string> historyBodies(const std::string& taskId) {
        std::vector<std::string> out;
        for (auto& a : history(taskId)) out.push_back(a.bodyMD);
        return out;
    }
    int64_t nextTaskNumber(const std::string& company = "c1") { return row<Company>(company)->nextTaskNumber; }

    static TaskContract contract() {
        return {"Ship the page", "A merged PR", "Browser, git", "No new dependencies"};
    }

    Project p1;
    Repo r1;
    int64_t nextNumber = 100;
};

} // namespace didid::test
