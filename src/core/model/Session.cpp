/*
 * Creates the record of a new conversation: active, not yet started, with a random UUID as its id.
 */
#include "core/model/Session.h"

#include "core/ids/IDGen.h"

namespace didid {

SessionRecord SessionRecord::make(Init init, const Clock& clock, RandomSource& random) {
    SessionRecord s;
    s.id = IDGen::uuid(random);
    s.employeeId = std::move(init.employeeId);
    s.scope = init.scope;
    s.taskId = std::move(init.taskId);
    s.projectId = std::move(init.projectId);
    s.title = std::move(init.title);
    s.cwd = std::move(init.cwd);
    s.model = std::move(init.model);
    s.promptHash = std::move(init.promptHash);
    s.state = SessionState::active;
    s.started = false;
    s.createdAt = clock.now();
    // A second reading of the clock, so a new session's lastActiveAt can differ slightly from its
    // createdAt.
    s.lastActiveAt = clock.now();
    return s;
}

} // namespace didid
