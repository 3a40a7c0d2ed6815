#pragma once

// The office fixture with the few extra rows the organisation tests seed.

#include "agent/office/OfficeFixture.h"

namespace didid::test {

class OrgFixture : public OfficeFixture {
protected:
    WorkTask addTask(const std::string& id, const std::string& key, std::optional<std::string> assignee,
                     TaskStatus status, const std::string& company = "c1",
                     std::optional<std::string> project = std::nullopt) {
        WorkTask::Init init;
        init.id = id;
        init.companyId = company;
        init.key = key;
        init.title = "Task " + key;
        init.status = status;
        init.assigneeId = std::move(assignee);
        auto t = WorkTask::make(init, clock);
        t.projectId = std::move(project);
        db->write([&](Connection& c) { c.insert(t); });
        return t;
    }
};

} // namespace didid::test
