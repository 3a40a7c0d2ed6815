#pragma once

// What the sessions and the dispatcher ask of the office.

#include "core/model/Message.h"

#include <optional>
#include <string>
#include <vector>

namespace didid {

// A message from the office itself to an employee. One about a task goes to the task's
// project.
struct SystemNote {
    std::string companyId;
    std::string toId;
    SpeechAct act = SpeechAct::request;
    std::string subject;
    std::string body;
    std::optional<std::string> taskId;
    bool operator==(const SystemNote&) const = default;
};

// The office operations the sessions and the dispatcher call.
class OfficeCalls {
public:
    virtual ~OfficeCalls() = default;
    // The employee's status line: the first 90 characters of `line`, nothing clears it.
    virtual void setStatusLine(const std::string& employeeId, const std::optional<std::string>& line) = 0;
    // Asks for the employee to be woken for an office turn soon.
    virtual void wake(const std::string& employeeId) = 0;
    // Stores the messages in one transaction and sends their live events after it.
    virtual void sendSystemMessages(const std::vector<SystemNote>& notes) = 0;
};

} // namespace didid
