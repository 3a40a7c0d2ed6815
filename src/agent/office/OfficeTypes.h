#pragma once

// The values every office operation shares: who calls, how an operation fails, the
// callbacks through which the service reaches the engine, and what an operation hands
// out of its transaction to be published after the commit.

#include "agent/session/LiveFeed.h"
#include "core/model/Actor.h"
#include "core/model/Inbox.h"
#include "core/model/Message.h"
#include "core/model/Notification.h"
#include "core/model/Task.h"
#include "core/util/Time.h"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace didid {

// Who asks for an operation: an employee (through its tools, with the run of the turn
// that made the call), the CEO (window or phone), or the office itself.
class Caller {
public:
    enum class Kind { employee, human, system };

    static Caller employee(std::string id, std::optional<std::string> runId = std::nullopt) {
        return Caller(Kind::employee, std::move(id), std::move(runId));
    }
    static Caller human() { return Caller(Kind::human, std::nullopt, std::nullopt); }
    static Caller system() { return Caller(Kind::system, std::nullopt, std::nullopt); }

    Kind kind() const { return kind_; }
    bool isEmployee() const { return kind_ == Kind::employee; }
    bool isHuman() const { return kind_ == Kind::human; }
    bool isSystem() const { return kind_ == Kind::system; }
    // The employee id for an employee caller; none otherwise.
    const std::optional<std::string>& employeeId() const { return employeeId_; }
    const std::optional<std::string>& runId() const { return runId_; }

    // The caller as the actor of history lines, creators, senders and authors.
    ActorKind actorKind() const;
    std::optional<std::string> actorId() const { return employeeId_; }
    // "ceo", "system" or the employee id: the actor of audit rows.
    std::string auditActor() const;

    bool operator==(const Caller&) const = default;

private:
    Caller(Kind kind, std::optional<std::string> id, std::optional<std::string> runId)
        : kind_(kind), employeeId_(std::move(id)), runId_(std::move(runId)) {}

    Kind kind_;
    std::optional<std::string> employeeId_;
    std::optional<std::string> runId_;
};

struct CallerHash {
    size_t operator()(const Caller& c) const noexcept;
};

// The error of every office operation: one sentence the agent reads as its tool error
// and the CEO sees in a toast.
class OfficeError : public std::exception {
public:
    enum class Kind { denied, notFound, invalid, limit };

    OfficeError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    static OfficeError denied(std::string m) { return {Kind::denied, std::move(m)}; }
    static OfficeError notFound(std::string m) { return {Kind::notFound, std::move(m)}; }
    static OfficeError invalid(std::string m) { return {Kind::invalid, std::move(m)}; }
    static OfficeError limit(std::string m) { return {Kind::limit, std::move(m)}; }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const OfficeError& other) const {
        return kind_ == other.kind_ && message_ == other.message_;
    }

private:
    Kind kind_;
    std::string message_;
};

std::string_view toString(OfficeError::Kind kind);

// What the service tells the engine after a change has committed. Each callback may be
// called from any thread; the engine fills them in once. A new record does nothing.
struct OfficeHooks {
    using IdHook = std::function<void(const std::string&)>;

    IdHook wake = [](const std::string&) {};
    IdHook wakeNow = [](const std::string&) {};
    IdHook stopEmployee = [](const std::string&) {};
    IdHook memoryChanged = [](const std::string&) {};
    std::function<void(const AppNotification&)> notify = [](const AppNotification&) {};
    IdHook taskStarted = [](const std::string&) {};
    IdHook taskFinished = [](const std::string&) {};
    // Employee id and the chat session the CEO wrote in, if any.
    std::function<void(const std::string&, const std::optional<std::string>&)> humanChat =
        [](const std::string&, const std::optional<std::string>&) {};
};

// What an operation publishes once its transaction has committed. Fired in this order:
// live events, notifications, stops, memory changes, started tasks, finished tasks,
// CEO chats, wakes (distinct ids only).
struct OfficeEffects {
    std::vector<LiveEvent> live;
    std::vector<AppNotification> notifications;
    std::vector<std::string> stop;
    std::vector<std::string> memoryChanged;
    std::vector<std::string> started;
    std::vector<std::string> finished;
    std::vector<std::pair<std::string, std::optional<std::string>>> humanChats;
    std::vector<std::string> wake;

    void merge(OfficeEffects&& other);
    bool empty() const;
};

// A recipient as resolved from what an agent wrote: an employee with its id, or the CEO.
struct Recipient {
    RecipientKind kind = RecipientKind::human;
    std::optional<std::string> employeeId;

    bool operator==(const Recipient&) const = default;
};

// The arguments of the one step that stores an inbox item with its notification.
struct NewInboxItem {
    std::string company;
    InboxKind kind = InboxKind::message;
    std::optional<std::string> from;
    std::string title;
    std::string body;
    InboxPayload payload;
    bool blocking = false;
    std::optional<std::string> taskId;
    // An employee the item is routed to instead of the CEO (a manager's approval).
    std::optional<std::string> assignee;
    // The caller of the operation that raises the item; only finds its project.
    std::optional<Caller> caller;
};

// One message to send through the message transaction.
struct OutgoingMessage {
    Caller from = Caller::system();
    // A recipient reference as an agent writes it (id, name, first name, slug, "manager",
    // or a name of the CEO).
    std::string to;
    SpeechAct act = SpeechAct::inform;
    std::string subject;
    std::string body;
    std::optional<std::string> taskRef;
    std::optional<std::string> inReplyTo;
    // Needed only when the caller is not an employee.
    std::optional<std::string> company;
    std::optional<std::string> project;
};

// What the message transaction hands out: the stored message (with a notification when
// it went to the CEO), or the hop stop (nothing written).
struct MessageWrite {
    std::optional<Message> message;
    Recipient recipient;
    struct HopStop {
        std::string companyId;
        int64_t hopCap = 0;
    };
    std::optional<HopStop> hopStop;
};

// The description of a task to create.
struct TaskDraft {
    std::string title;
    std::string description;
    int64_t priority = 2;
    TaskStatus status = TaskStatus::todo;
    std::optional<std::string> parentRef;
    std::optional<std::string> assigneeId;
    std::vector<std::string> dependsOn;
    std::vector<std::string> labels;
    std::optional<Timestamp> dueAt;
    std::optional<std::string> repoId;
    std::optional<std::string> departmentId;
    std::optional<TaskContract> contract;
    std::vector<std::filesystem::path> attachments;
    std::optional<std::string> projectId;
};

// The arguments of `delegate`.
struct Delegation {
    std::optional<std::string> taskRef;
    std::optional<std::string> title;
    std::optional<std::string> description;
    // A recipient reference, resolved like a message's.
    std::string assignee;
    TaskContract contract;
    std::optional<Timestamp> dueAt;
    std::optional<int64_t> priority;
    std::vector<std::string> dependsOn;
    std::optional<std::string> company;
};

// The changes of `updateTask`; an absent field is left alone. `dueAt` present but empty
// clears the due date.
struct TaskUpdate {
    std::optional<TaskStatus> status;
    std::optional<std::string> note;
    std::optional<std::string> blockedReason;
    std::optional<std::string> title;
    std::optional<std::string> description;
    // The description the writer started from: the update is refused when the stored one
    // differs, so an edit never overwrites one made meanwhile unseen.
    std::optional<std::string> descriptionWas;
    std::optional<int64_t> priority;
    std::optional<std::optional<Timestamp>> dueAt;
    std::optional<std::vector<std::string>> labels;
    std::optional<std::string> company;
};

} // namespace didid
