#pragma once

// What the sessions and the dispatcher ask of the office.

#include "core/model/Employee.h"
#include "core/model/Message.h"
#include "core/util/Time.h"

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

// How one of the employee's runs ended, as its status sees it.
struct RunSettlement {
    // Why an office run failed; none for a run that went well and for a chat run.
    std::optional<std::string> failure;
    // Office runs that failed in a row, this one included.
    int failuresInARow = 0;
    // Another run of the employee is still going.
    bool othersRunning = false;
    bool operator==(const RunSettlement&) const = default;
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

    // A run of the employee started at `at`: it is working, unless paused or fired.
    virtual void markEmployeeWorking(const std::string& employeeId, Timestamp at) = 0;
    // A run ended at `at`. With no other run going, a queued or working employee becomes
    // error (the second failure in a row), waitingOnHuman (a blocking inbox item open),
    // blocked (every open task blocked) or idle. After a first failure it is told so and
    // woken.
    virtual void settleEmployeeAfterRun(const std::string& employeeId, const RunSettlement& end,
                                        Timestamp at) = 0;
    // The status and its reason, whatever the status was.
    virtual void setEmployeeStatus(const std::string& employeeId, EmployeeStatus status,
                                   const std::optional<std::string>& reason, Timestamp at) = 0;
};

} // namespace didid
