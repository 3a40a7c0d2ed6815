/*
 * Sends and lists messages between employees, posts updates and sets an agent's status line.
 * Arguments are read before the offload, and the service does the storing and the access decisions
 * that depend on who is calling. Sending and posting pass the caller, while the inbox and the
 * status line use the employee id from the call's context, so an agent cannot name someone else's.
 */
#include "agent/office/OfficeService.h"
#include "core/util/Unicode.h"
#include "mcp/Offload.h"
#include "mcp/tools/OfficeHandlers.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <algorithm>

namespace didid::officetools {

namespace {


// Changes ASCII letters alone, whatever the locale; the bytes of a multi-byte UTF-8 character pass
// through untouched.
std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

} // namespace

Result sendMessage(CallContext ctx, ToolArgs args) {
    OutgoingMessage m;
    m.from = ctx.caller;
    // The act must be present, but an unknown word falls back to inform so that the message still
    // goes out.
    m.act = fromString<SpeechAct>(args.require("act")).value_or(SpeechAct::inform);
    m.to = args.require("to");
    m.subject = args.require("subject");
    m.body = args.require("body");
    m.taskRef = args.string("task_id");
    m.inReplyTo = args.string("in_reply_to");
    auto sent = co_await offload(ctx.runtime(), [&] { return ctx.service().sendMessage(m); });
    co_return "Sent (message " + sent.id + ").";
}

Result readInbox(CallContext ctx, ToolArgs args) {
    bool unreadOnly = args.boolean("unread_only").value_or(false);
    // A negative limit would mean "no limit" to the database.
    int64_t limit = std::max<int64_t>(0, args.integer("limit").value_or(15));
    auto messages =
        co_await offload(ctx.runtime(), [&] { return ctx.service().readInbox(ctx.info.employeeId, unreadOnly, limit); });
    if (messages.empty()) co_return "No messages.";
    std::string text;
    for (size_t i = 0; i < messages.size(); ++i) {
        const auto& m = messages[i];
        if (i) text += "\n\n";
        // A sender without an employee id is shown by its kind. The body is cut at 1500 characters
        // to keep a long message from crowding out the others in the answer.
        text += "[" + m.id + "] " + abbreviatedDateShortTime(m.createdAt) + " " + upper(toString(m.act)) + " from " +
                (m.fromId ? *m.fromId : std::string(toString(m.fromKind))) + ": " + m.subject + "\n" +
                prefixCharacters(m.bodyMD, 1500);
    }
    co_return text;
}

Result postUpdate(CallContext ctx, ToolArgs args) {
    // Any channel other than the exact word "department", or none, makes this an update that isn't
    // department-wide.
    bool departmentWide = args.string("channel") == std::optional<std::string>("department");
    std::string body = args.require("body");
    co_await offload(ctx.runtime(), [&] { ctx.service().postUpdate(ctx.caller, departmentWide, body, std::nullopt); });
    co_return "Posted.";
}

Result setStatus(CallContext ctx, ToolArgs args) {
    std::string line = args.require("line");
    co_await offload(ctx.runtime(), [&] { ctx.service().setStatusLine(ctx.info.employeeId, line); });
    co_return "Status set.";
}

} // namespace didid::officetools
