#pragma once

// A turn composed from the office's pending work, and who composes it.

#include "core/db/Connection.h"
#include "core/model/Message.h"
#include "core/model/Run.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace didid {

// A composed turn.
struct Wake {
    std::string text;
    RunTrigger trigger = RunTrigger::message;
    int64_t priority = 0;
    bool hasHumanChat = false;
    std::optional<std::string> taskId;
    std::optional<std::string> projectId;
    std::vector<std::string> messageIds;
    std::vector<std::string> answerIds;
};

// Composes turns from the office's pending work, inside the caller's write transaction.
class WakeComposer {
public:
    virtual ~WakeComposer() = default;
    virtual std::optional<std::string> focusProject(Connection& db, const std::string& employeeId) = 0;
    // The employee's unread office messages, oldest first.
    virtual std::vector<Message> officeUnread(Connection& db, const std::string& employeeId);
    virtual std::optional<Wake> compose(Connection& db, const std::string& employeeId, const std::string& runId,
                                        Timestamp now, const std::optional<std::string>& preamble,
                                        const std::optional<std::string>& projectId) = 0;
    // The CEO's unread messages of a chat session (or, without one, outside chat
    // sessions), marked read and delivered to `runId`.
    virtual std::optional<Wake> composeChat(Connection& db, const std::string& employeeId,
                                            const std::optional<std::string>& sessionId, const std::string& runId,
                                            Timestamp now);
};

} // namespace didid
