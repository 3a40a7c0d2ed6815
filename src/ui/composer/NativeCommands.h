#pragma once

// The slash commands the application performs itself for one employee's composer: plan,
// model, effort, fast, new, stop and terminal. Model, effort and fast mode are decided
// from the employee's stored row inside the write that saves them, and only the fields
// they set are written, so a status set by a turn or a quick second toggle is not lost;
// their toasts follow a successful save, and a failed one is told instead. Main thread.

#include "agent/office/OrgTypes.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class AppModel;
class LiveState;
class MainAnchor;
class Navigation;
class Notices;

// A toast's texts.
struct NativeReply {
    std::string title;
    std::string body;
    std::string symbol;
    bool operator==(const NativeReply&) const = default;
};

// What a command decided from an employee record: the fields to save (none: nothing is
// written), what to tell the CEO once saved, and what to put back into the draft.
struct NativeOutcome {
    std::optional<EmployeeChange> change;
    std::optional<NativeReply> reply;
    std::optional<std::string> draft;
};

NativeOutcome fastOutcome(const Employee& stored);
NativeOutcome modelOutcome(const Employee& stored, const std::optional<std::string>& argument);
NativeOutcome effortOutcome(const Employee& stored, const std::optional<std::string>& argument);
// The prompt for a "/model" without a usable argument.
NativeOutcome modelPrompt();

// A typed draft as a native command: the first word after "/" when it is one of the seven
// (exact case), and the rest trimmed of spaces and tabs as the argument.
struct NativeInvocation {
    std::string name;
    std::optional<std::string> argument;
    bool operator==(const NativeInvocation&) const = default;
};
std::optional<NativeInvocation> parseNative(const std::string& text);

// What the commands use of the application besides the office.
struct NativeCommandParts {
    LiveState* live = nullptr;
    Navigation* navigation = nullptr;
    Notices* notices = nullptr;
    std::function<void(const std::string& employeeId)> newChat;

    static NativeCommandParts of(AppModel& model);
};

class NativeCommands : public PageModel {
    Q_OBJECT

public:
    NativeCommands(OfficeRef office, NativeCommandParts parts, QObject* parent = nullptr);

    // The composer's employee and the session of its conversation (none: the office
    // conversation before it has one).
    void setEmployee(std::string employeeId) { employeeId_ = std::move(employeeId); }
    void setSession(std::optional<std::string> sessionId) { sessionId_ = std::move(sessionId); }

    // Performs a native command; a name outside the seven does nothing (false).
    bool run(const std::string& name, const std::optional<std::string>& argument);
    // The submit path's hand-over: a draft whose first word is native runs here (true);
    // the caller empties the draft. Anything else is the caller's to send.
    bool trySubmit(const std::string& draft);
    // A command picked in the slash menu: native ones run without argument, any other is
    // sent to the employee as "/" and its name through `send`.
    void runPicked(const std::string& name, const std::function<void(const std::string&)>& send);
    // Interrupts the conversation's running turn (none without a session), then runs `then`
    // through `where` once the interrupt landed or failed (a failure is told).
    void interruptThen(std::shared_ptr<MainAnchor> where, std::function<void()> then);
    // Flips plan mode of the conversation at once and tells the employee's agent; a
    // refusal puts it back and is told. `settled` runs once the agent was told or refused
    // (false: nothing was started, and `settled` never runs).
    bool togglePlanMode(const std::string& employeeId, const std::string& sessionId,
                        std::function<void()> settled = {});

Q_SIGNALS:
    // Text for the composer's draft, after the command that asked for it ("/model ").
    void draftPrompt(const QString& text);

private:
    // Decides from the stored row inside the write, saves what it set, then tells.
    void editStored(std::function<NativeOutcome(const Employee&)> decide);
    void tell(const NativeOutcome& outcome);

    NativeCommandParts parts_;
    std::string employeeId_;
    std::optional<std::string> sessionId_;
};

} // namespace didid
