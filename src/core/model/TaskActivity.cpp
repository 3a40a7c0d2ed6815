/*
 * Assembles a history entry in memory from the caller's values, moving the strings in.
 */
#include "core/model/TaskActivity.h"

#include "core/ids/IDGen.h"

namespace didid {

TaskActivity TaskActivity::make(std::string taskId, ActorKind actorKind, std::optional<std::string> actorId,
                                TaskActivityKind kind, std::string bodyMD, const Clock& clock, RandomSource& random) {
    TaskActivity a;
    // Read once, since a second reading could differ from the time the id was made from.
    Timestamp now = clock.now();
    a.id = IDGen::make(now, random);
    a.taskId = std::move(taskId);
    a.ts = now;
    a.actorKind = actorKind;
    a.actorId = std::move(actorId);
    a.kind = kind;
    a.bodyMD = std::move(bodyMD);
    return a;
}

} // namespace didid
