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
        // Numbers are unique in a workspace; far above the ones the office hands out.
        init.number = 100'000 + int64_t(++orgTaskNumber_);
        init.title = "Task " + key;
        init.status = status;
        init.assigneeId = std::move(assignee);
        auto t = WorkTask::make(init, clock);
        t.projectId = std::move(project);
        db->write([&](Connection& c) { c.insert(t); });
        return t;
    }

    size_t orgTaskNumber_ = 0;
};

} // namespace didid::test
