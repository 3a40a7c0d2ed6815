#pragma once

#include "agent/prompts/PromptBuilder.h"
#include "agent/session/Wake.h"

#include <optional>
#include <string>

namespace didid {

// The office's wake composer: the wake block of an office turn, the text of a chat turn,
// and the ranking rules the dispatcher uses. Stateless; every call runs in the caller's
// database access (compose and composeChat need a write access: they mark what they show).
class OfficeWakeComposer final : public WakeComposer {
public:
    std::optional<std::string> focusProject(Connection& db, const std::string& employeeId) override;
    std::vector<Message> officeUnread(Connection& db, const std::string& employeeId) override;
    std::optional<Wake> compose(Connection& db, const std::string& employeeId, const std::string& runId,
                                Timestamp now, const std::optional<std::string>& preamble,
                                const std::optional<std::string>& projectId) override;
    std::optional<Wake> composeChat(Connection& db, const std::string& employeeId,
                                    const std::optional<std::string>& sessionId, const std::string& runId,
                                    Timestamp now) override;

    // Something calls for an office turn: an unread office message that is not an
    // inform, or an answer not yet handed back.
    static bool hasWork(Connection& db, const std::string& employeeId);
    // 0 (an unread CEO message) to 4 (nothing in particular); lower wakes first.
    static int priority(Connection& db, const std::string& employeeId);
    static std::optional<std::string> focus(Connection& db, const std::string& employeeId);

    // The time text of the opening tag and of due dates.
    static std::string timeText(Timestamp t);

    static constexpr size_t bodyLimit = 6000;
    // Characters can be long (marks stacked on one): bytes bound a body and a subject too.
    static constexpr size_t bodyByteLimit = 4 * bodyLimit;
    static constexpr size_t subjectByteLimit = 2048;
    // The new messages one wake lists, in bytes: as much as the role text may take. The
    // rest are counted, for read_inbox.
    static constexpr size_t messagesByteLimit = PromptBuilder::maxPersonaBytes;
    static constexpr size_t openTaskLimit = 15;
    static constexpr size_t attachmentLimit = 10;
};

} // namespace didid
