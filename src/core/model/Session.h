/*
 * Describes an employee's conversation with the agent tool as plain data, together with the table
 * and field names it is recorded under. A session begins in make, which takes the caller's choices
 * from Init and sets the id, state and timestamps itself. The usage figures start at zero and are
 * written directly into the record later.
 */
#pragma once

#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/util/Random.h"
#include "core/util/Time.h"

#include <optional>
#include <string>

namespace didid {

enum class SessionScope { main, task, chat };
enum class SessionState { active, retired };

// Pairs each value with its text form; a new enumerator needs an entry here too.
DIDID_ENUM_CASES(SessionScope, {SessionScope::main, "main"}, {SessionScope::task, "task"},
                 {SessionScope::chat, "chat"});
DIDID_ENUM_CASES(SessionState, {SessionState::active, "active"}, {SessionState::retired, "retired"});

// One conversation of an employee with the agent tool. The id doubles as the agent
// tool's own session id, so it is a random UUID rather than a time-ordered one.
struct SessionRecord {
    std::string id;
    std::string employeeId;
    // make copies scope and taskId separately and does not compare them, so the caller must keep
    // them consistent.
    SessionScope scope = SessionScope::main;
    std::optional<std::string> taskId;
    std::optional<std::string> projectId;
    std::optional<std::string> title;
    std::string cwd;
    std::string model;
    std::string promptHash;
    SessionState state = SessionState::active;
    // Separate from state: a new session is already active while this is still false.
    bool started = false;
    Timestamp createdAt{};
    Timestamp lastActiveAt{};
    double cumulativeCostUSD = 0;
    int64_t lastContextTokens = 0;
    int64_t contextWindow = 0;
    double cliCostTotal = 0;

    // What the caller decides about a new session. Designated initializers must name these members
    // in the order declared here.
    struct Init {
        std::string employeeId;
        SessionScope scope = SessionScope::main;
        std::optional<std::string> taskId;
        std::string cwd;
        std::string model;
        std::string promptHash;
        std::optional<std::string> projectId;
        std::optional<std::string> title;
    };
    static SessionRecord make(Init init, const Clock& clock = systemClock(), RandomSource& random = secureRandom());

    // Compares every member, so two copies that differ only in lastActiveAt are unequal.
    bool operator==(const SessionRecord&) const = default;
};

template <> struct RecordInfo<SessionRecord> {
    static constexpr std::string_view name = "SessionRecord";
    static constexpr std::string_view table = "agent_session";
    // Lists every data member of the record; one added to the struct needs its own entry here.
    static constexpr auto fields = fieldList(
        field("id", &SessionRecord::id), field("employeeId", &SessionRecord::employeeId),
        field("scope", &SessionRecord::scope), field("taskId", &SessionRecord::taskId),
        field("projectId", &SessionRecord::projectId), field("title", &SessionRecord::title),
        field("cwd", &SessionRecord::cwd), field("model", &SessionRecord::model),
        field("promptHash", &SessionRecord::promptHash), field("state", &SessionRecord::state),
        field("started", &SessionRecord::started), field("createdAt", &SessionRecord::createdAt),
        field("lastActiveAt", &SessionRecord::lastActiveAt),
        field("cumulativeCostUSD", &SessionRecord::cumulativeCostUSD),
        field("lastContextTokens", &SessionRecord::lastContextTokens),
        field("contextWindow", &SessionRecord::contextWindow), field("cliCostTotal", &SessionRecord::cliCostTotal));
};

} // namespace didid
