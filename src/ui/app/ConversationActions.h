#pragma once

// What the CEO does in a conversation with an employee or on their behalf: messages,
// answers to the inbox, resuming, letting go, approving a hire, attachments and new chats.
// Each runs off this thread; a failure is told to the CEO (a toast) and the callbacks run
// only while the model lives; callers keep what the CEO typed until told it was stored.
// Main thread only.

#include <QList>
#include <QUrl>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;
class OfficeService;
class OfficeWriter;
struct Employee;
struct InboxDecision;
struct InboxItem;

class ConversationActions {
public:
    explicit ConversationActions(AppModel& model);
    ~ConversationActions();

    // Stores the CEO's message to the employee; `stored` (optional) is told whether it was:
    // a blank text is not, and a failure is a toast as well.
    void chat(const std::string& employeeId, const std::string& text, const std::optional<std::string>& session,
              std::function<void(bool stored)> stored = {});
    // The same, telling `sent` whether the message was stored (a failure is a toast as well);
    // with `interruptFirst` the conversation's running turn (every one of the employee's
    // without a session) is interrupted first.
    void sendChat(const std::string& employeeId, const std::string& text, const std::optional<std::string>& session,
                  bool interruptFirst, std::function<void(bool sent)> sent);
    void respond(const InboxItem& item, const InboxDecision& decision, std::function<void()> done = {});
    // Lets a paused employee take work again; a failure is a toast. `done` (optional) is
    // told whether the office resumed them.
    void resume(const std::string& employeeId, std::function<void(bool resumed)> done = {});
    // Copies files into the employee's attachments folder on the runtime's pool; `done`
    // gets their paths, or nothing when the copy failed or the employee's workspace is not
    // known (either is a toast; a copy that failed half-way leaves no copies behind).
    void importChatAttachments(std::vector<std::filesystem::path> files, const Employee& employee,
                               std::function<void(std::optional<std::vector<std::string>>)> done);
    void newChat(const std::string& employeeId, std::function<void()> done = {});
    // Copies the local files and folders among `urls` onto the task as the CEO, off this
    // thread; a failure is a toast, success shows through the snapshot. False, and nothing
    // done, when no URL names a local file. `always` runs after a started copy either way.
    bool attach(const QList<QUrl>& urls, const std::string& taskId, std::function<void()> always = {});
    // `fired` runs only when the office let the employee go; `done` after either outcome.
    void fire(const std::string& employeeId, std::function<void()> done = {}, std::function<void()> fired = {});
    // Approves a hire request as the manager proposed it; `hired` runs only when it worked,
    // `done` after either outcome.
    void approveHire(const std::string& itemId, std::function<void()> done = {}, std::function<void()> hired = {});

private:
    // An office-service call through the one write path (OfficeWriter): a failure is told
    // to the CEO; `done` runs after, told whether it worked, while the model lives. Without
    // an office `done` is told false at once.
    void write(std::function<void(OfficeService&)> work, std::function<void(bool)> done);
    // The failure path for what does not reach the office (a copy of files).
    void report(std::exception_ptr failure);

    AppModel& model_;
    std::unique_ptr<OfficeWriter> writer_;
};

} // namespace didid
