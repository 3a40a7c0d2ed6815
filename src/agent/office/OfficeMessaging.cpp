// Messages between employees and to the CEO, the CEO's chat and the CEO's replies.

#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"
#include "core/model/Session.h"
#include "core/policy/OrgPolicy.h"
#include "core/query/Q.h"
#include "core/util/Unicode.h"

#include <algorithm>

namespace didid {

namespace {

// Body of the loop inbox item, shared by finishMessage and humanReply. The message text is
// shortened, so a long one doesn't fill the inbox.
std::string hopStopBody(int64_t hopCap, std::string_view body) {
    return "A message thread exceeded " + std::to_string(hopCap) + " hops and was stopped.\n\n> " +
           officetext::prefix(body, 500);
}

// Tells the sender that the CEO was notified, so callers create the loop item before they throw
// this.
std::string hopLimitSentence(int64_t hopCap) {
    return "This thread hit the hop limit (" + std::to_string(hopCap) + "). Stop replying; the CEO was notified.";
}

} // namespace

// Validates the message, resolves workspace and recipient, and stores it through the caller's open
// connection. Nothing is published here: effects gather in fx for the caller to publish after the
// write. The result holds either a message or a hopStop; refusals are thrown.
MessageWrite OfficeService::writeMessage(Connection& db, const OutgoingMessage& m, OfficeEffects& fx) const {
    officetext::requireLine(m.subject, "subject");
    officetext::requireBody(m.body, "message");
    const Caller& caller = m.from;
    std::optional<Employee> sender;
    std::string companyId;
    if (caller.isEmployee()) {
        sender = employee(db, *caller.employeeId());
        companyId = sender->companyId;
    } else {
        // Only an employee's record can supply the workspace, so other senders must bring it
        // along.
        if (!m.company) throw OfficeError::invalid("Company context required.");
        companyId = *m.company;
    }
    Company co = company(db, companyId);
    int64_t hopCap = co.settings.hopCap;

    MessageWrite out;
    out.recipient = resolveRecipient(db, m.to, caller.employeeId(), companyId);

    // Org rules bind employees only; a sender without an employee record skips both checks.
    if (sender) {
        OrgSnapshot org = Q::org(db, companyId);
        if (out.recipient.kind == RecipientKind::human) {
            if (!OrgPolicy::canAskHuman(sender->id, org))
                throw OfficeError::denied("Only people who report to the CEO may message them directly. Send it to "
                                          "your manager instead (to: \"manager\").");
        } else {
            auto decision = OrgPolicy::canMessage(sender->id, *out.recipient.employeeId, org);
            if (!decision.isAllowed()) throw OfficeError::denied(decision.reason());
        }
    }

    std::optional<Message> parent;
    if (m.inReplyTo) {
        // A message of another workspace is no parent: its thread, task and project stay there.
        parent = Q::messageIn(db, *m.inReplyTo, companyId);
        if (!parent) throw OfficeError::notFound("No message " + *m.inReplyTo + " to reply to.");
    }
    // A message without a parent starts at 0, and each reply adds one to its parent. With a cap of
    // 3, a reply to hop 2 is stored as hop 3, while a reply to hop 3 would be 4 and is stopped.
    int64_t hops = parent ? parent->hops + 1 : 0;
    if (hops > hopCap) {
        // Returned rather than thrown, before anything is inserted, so that the caller can create
        // the loop item in a step of its own.
        out.hopStop = MessageWrite::HopStop{companyId, hopCap};
        return out;
    }

    std::optional<WorkTask> task;
    // A task reference that finds nothing is dropped silently, whereas an unknown project or
    // parent is an error.
    if (m.taskRef) task = Q::taskIn(db, *m.taskRef, companyId);

    std::optional<std::string> project;
    if (m.project && !Q::projectIn(db, *m.project, companyId))
        throw OfficeError::notFound("No project " + *m.project + ".");
    // The task's project wins, then the parent's, then the named one, then the caller's own. A
    // named project must exist even when an earlier choice wins.
    if (task && task->projectId) project = task->projectId;
    else if (parent && parent->projectId) project = parent->projectId;
    else if (m.project) project = m.project;
    else project = projectId(caller, db, companyId);

    Message::Init init;
    init.id = newId();
    init.companyId = companyId;
    if (parent) {
        init.threadId = parent->threadId;
        init.inReplyToId = parent->id;
    }
    init.fromKind = caller.actorKind();
    init.fromId = caller.employeeId();
    init.toKind = out.recipient.kind;
    init.toId = out.recipient.employeeId;
    init.act = m.act;
    init.subject = m.subject;
    init.bodyMD = m.body;
    // A reply that names no task of its own inherits the parent's, which keeps the thread tied to
    // its work.
    init.taskId = task ? std::optional(task->id) : parent ? parent->taskId : std::nullopt;
    init.hops = hops;
    Message message = Message::make(init, clock_);
    message.projectId = project;
    db.insert(message);

    // Only the first answer sets the time. The CEO's reply counts whoever the parent was addressed
    // to; an employee's counts only if it was addressed to them, so following up on one's own
    // message leaves it open.
    if (parent && !parent->repliedAt && (caller.isHuman() || parent->toId == caller.employeeId())) {
        parent->repliedAt = now();
        db.update(*parent);
    }

    if (out.recipient.kind == RecipientKind::human) {
        InboxItem::Init item;
        item.id = newId();
        item.companyId = companyId;
        // Reading the next number and inserting the item belong to the same write, since a gap
        // between them could give two items one number.
        item.number = Q::nextInboxNumber(db, companyId);
        item.kind = m.act == SpeechAct::done ? InboxKind::report : InboxKind::message;
        item.fromEmployeeId = caller.employeeId();
        item.title = message.subject;
        item.bodyMD = message.bodyMD;
        item.blocking = message.requiresReply;
        // Items that need a reply get priority 1 and are blocking; the rest get 2.
        item.priority = message.requiresReply ? 1 : 2;
        item.taskId = message.taskId;
        item.messageId = message.id;
        InboxItem inboxItem = InboxItem::make(item, clock_);
        inboxItem.projectId = message.projectId;
        db.insert(inboxItem);
        auto text = messageNotification(sender ? std::optional(sender->name) : std::nullopt, message.subject,
                                        message.bodyMD, inboxItem.id);
        auto n = AppNotification::make(companyId, text.kind, text.title, text.body, text.deeplink, clock_);
        db.insert(n);
        // Set after the insert, so the published notification names the sender but the insert ran
        // without it.
        n.fromEmployeeId = caller.employeeId();
        fx.notifications.push_back(std::move(n));
    }

    fx.live.push_back({LiveEvent::MessageSent{companyId, message.fromId, message.toId, message.act}});
    // An inform is delivered without waking the recipient; any other act to an employee wakes
    // them.
    if (out.recipient.kind == RecipientKind::employee && m.act != SpeechAct::inform)
        fx.wake.push_back(*out.recipient.employeeId);
    out.message = std::move(message);
    return out;
}

// Second half of sending, to be called after the write that ran writeMessage has returned. It
// publishes and returns a stored message, or turns a hop stop into a loop item and an error.
Message OfficeService::finishMessage(const OutgoingMessage& m, const MessageWrite& written,
                                     const OfficeEffects& fx) {
    if (written.message) {
        publish(fx);
        return *written.message;
    }
    if (written.hopStop) {
        NewInboxItem loop;
        loop.company = written.hopStop->companyId;
        loop.kind = InboxKind::loop;
        loop.from = m.from.employeeId();
        loop.title = "Conversation loop stopped: " + m.subject;
        loop.body = hopStopBody(written.hopStop->hopCap, m.body);
        loop.caller = m.from;
        // Created before the throw, because the error text says the CEO already knows.
        createInboxItem(loop);
        throw OfficeError::limit(hopLimitSentence(written.hopStop->hopCap));
    }
    throw OfficeError::invalid("Message not sent.");
}

Message OfficeService::sendMessage(const OutgoingMessage& message) {
    // A message an employee sends the CEO makes an inbox item: counted like a question. One
    // to a colleague wakes them: counted on its own.
    std::optional<CreationLimits::Ticket> counted;
    if (message.from.isEmployee()) {
        // The recipient is resolved ahead of the write because the kind of ticket depends on it.
        // writeMessage resolves it again for the message itself.
        bool toCeo = db_->read([&](Connection& db) {
            Employee sender = employee(db, *message.from.employeeId());
            return resolveRecipient(db, message.to, sender.id, sender.companyId).kind == RecipientKind::human;
        });
        counted.emplace(
            creations_.take(message.from, toCeo ? Creation::question : Creation::colleagueMessage, now()));
    }
    OfficeEffects fx;
    MessageWrite written = db_->write([&](Connection& db) { return writeMessage(db, message, fx); });
    Message sent = finishMessage(message, written, fx);
    // Reached only for a stored message: a refusal or a hop stop has thrown by now, leaving the
    // ticket unkept.
    if (counted) counted->keep();
    return sent;
}

// ---- The CEO's chat

bool OfficeService::isSlashCommand(std::string_view text) {
    // The slash must be the very first character, so leading blanks make the text ordinary chat.
    // "/help me" is a command; "/usr/bin" isn't, because of its second slash.
    if (text.empty() || text.front() != '/') return false;
    // Only the first word is read.
    std::string_view rest = text.substr(1);
    size_t wordEnd = 0;
    while (wordEnd < rest.size() && rest[wordEnd] != ' ' && rest[wordEnd] != '\t' && rest[wordEnd] != '\n' &&
           rest[wordEnd] != '\r')
        ++wordEnd;
    // Room for other white space that ends the word.
    auto scalars = toScalars(rest.substr(0, std::min(rest.size(), wordEnd + 4)));
    size_t end = 0;
    while (end < scalars.size() && !isWhitespace(scalars[end])) ++end;
    // The word must begin with a letter, which rules out a lone "/" as well as "/2x".
    if (end == 0 || !isLetter(scalars[0])) return false;
    for (size_t i = 0; i < end; ++i) {
        char32_t c = scalars[i];
        bool ok = isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// Stores the CEO's chat message directly instead of through writeMessage, so no reply parent, hop
// limit or org rule applies. Each message starts at hop 0.
Message OfficeService::humanChat(const std::string& employeeId, const std::string& text,
                                 const std::optional<std::string>& session,
                                 const std::optional<std::string>& project) {
    OfficeEffects fx;
    Message stored = db_->write([&](Connection& db) {
        Employee e = employee(db, employeeId);

        std::optional<SessionRecord> found;
        if (session) {
            // Only one of the employee's own sessions can carry the CEO's message.
            found = Q::byId<SessionRecord>(db, *session);
            if (!found || found->employeeId != e.id) throw OfficeError::notFound("No session " + *session + ".");
        }
        if (project && !Q::projectIn(db, *project, e.companyId))
            throw OfficeError::notFound("No project " + *project + ".");

        Message::Init init;
        init.id = newId();
        init.companyId = e.companyId;
        init.fromKind = ActorKind::human;
        init.toKind = RecipientKind::employee;
        init.toId = e.id;
        init.act = SpeechAct::request;
        init.subject = isSlashCommand(text) ? "Command" : "Chat";
        init.bodyMD = text;
        init.hops = 0;
        Message m = Message::make(init, clock_);
        if (found) m.sessionId = found->id;
        // The session's project comes first, then the named one, then the workspace's default;
        // with none of them the message has no project.
        if (found && found->projectId) m.projectId = found->projectId;
        else if (project) m.projectId = project;
        else if (auto p = Q::defaultProject(db, e.companyId)) m.projectId = p->id;
        db.insert(m);

        // A message from the CEO puts an employee in error or paused back to idle and clears the
        // reason. Other states are left alone.
        if (e.status == EmployeeStatus::error || e.status == EmployeeStatus::paused) {
            e.status = EmployeeStatus::idle;
            e.statusReason.reset();
            e.statusChangedAt = now();
            db.update(e);
        }
        std::optional<std::string> chatSession;
        // The message keeps its link to any session found, but only a chat session is passed on
        // with the effect; for another scope the employee goes out with no session.
        if (found && found->scope == SessionScope::chat) chatSession = found->id;
        fx.live.push_back({LiveEvent::MessageSent{m.companyId, std::nullopt, e.id, SpeechAct::request}});
        fx.humanChats.emplace_back(e.id, chatSession);
        return m;
    });
    publish(fx);
    return stored;
}

// ---- The CEO's reply to an inbox item

void OfficeService::humanReply(const std::string& itemId, const std::string& text) {
    // The CEO's typed answer must never vanish: an item that cannot be answered says so.
    auto [item, company] = db_->read([&](Connection& db) {
        auto item = Q::byId<InboxItem>(db, itemId);
        if (!item) throw OfficeError::notFound("No inbox item " + itemId + ".");
        if (!item->fromEmployeeId)
            throw OfficeError::invalid("Inbox item #" + std::to_string(item->number) +
                                       " has no sender to reply to.");
        // If the sender's record is gone, company stays empty and writeMessage refuses the reply,
        // so the item isn't marked as answered.
        auto sender = Q::byId<Employee>(db, *item->fromEmployeeId);
        return std::pair(std::move(*item), sender ? std::optional(sender->companyId) : std::nullopt);
    });

    OutgoingMessage reply;
    reply.from = Caller::human();
    reply.to = *item.fromEmployeeId;
    reply.act = SpeechAct::request;
    reply.subject = "Re: reply from the CEO";
    reply.body = text;
    // An item that didn't come from a message has no id here, so the reply starts a new thread at
    // hop 0.
    reply.inReplyTo = item.messageId;
    reply.company = company;

    OfficeEffects fx;
    MessageWrite written = db_->write([&](Connection& db) { return writeMessage(db, reply, fx); });
    // Handled here rather than by finishMessage. The throw comes before the item is marked, so it
    // stays unanswered.
    if (written.hopStop) {
        NewInboxItem loop;
        loop.company = written.hopStop->companyId;
        loop.kind = InboxKind::loop;
        loop.title = "Conversation loop stopped: Re: reply from the CEO";
        loop.body = hopStopBody(written.hopStop->hopCap, text);
        loop.caller = Caller::human();
        createInboxItem(loop);
        throw OfficeError::limit(hopLimitSentence(written.hopStop->hopCap));
    }
    if (!written.message) throw OfficeError::invalid("Message not sent.");
    publish(fx);
    // The item is marked only after the reply is stored and published. It is read again so that
    // changes made since the first read aren't overwritten; if it has gone meanwhile, the sent
    // reply still stands.
    db_->write([&](Connection& db) {
        auto again = Q::byId<InboxItem>(db, itemId);
        if (!again) return;
        again->status = InboxStatus::answered;
        again->responseMD = text;
        again->respondedAt = now();
        // The answer has already gone out as a message, so it is recorded as delivered.
        again->responseDelivered = true;
        db.update(*again);
    });
}

} // namespace didid
