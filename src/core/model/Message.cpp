/*
 * Builds a new message from its Init, deriving the thread, the reply flag and the creation time.
 */
#include "core/model/Message.h"

namespace didid {

Message Message::make(Init init, const Clock& clock) {
    Message m;
    // Must come before init.id is moved from on the next line, or a new thread would lose its id.
    m.threadId = init.threadId ? std::move(*init.threadId) : init.id;
    m.id = std::move(init.id);
    m.companyId = std::move(init.companyId);
    m.inReplyToId = std::move(init.inReplyToId);
    m.fromKind = init.fromKind;
    m.fromId = std::move(init.fromId);
    m.toKind = init.toKind;
    m.toId = std::move(init.toId);
    m.act = init.act;
    m.subject = std::move(init.subject);
    m.bodyMD = std::move(init.bodyMD);
    m.taskId = std::move(init.taskId);
    m.hops = init.hops;
    // Qualified because the data member of the same name hides the free function here.
    m.requiresReply = didid::requiresReply(init.act);
    m.createdAt = clock.now();
    return m;
}

} // namespace didid
