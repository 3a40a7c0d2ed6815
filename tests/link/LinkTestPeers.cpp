/*
 * Plays the server side for link tests: one coroutine picks a scripted reply by the kind of call.
 * Pairing and ping are answered for anyone, and the calls after them need a paired session. Some
 * calls trigger special conditions instead of plain answers, such as an exception, an oversized
 * reply, a burst of pushes or a long wait. The call count and paired keys are shared and changed
 * under the mutex.
 */
#include "LinkTestPeers.h"

namespace didid::linktest {

asio::awaitable<LinkReply> TestHandler::handle(LinkServerSession& session, LinkCall call) {
    {
        // The inner block frees the lock before the coroutine can suspend.
        std::lock_guard lock(mutex);
        ++calls;
    }
    if (auto* p = std::get_if<LinkCall::pair>(&call.value)) {
        // A wrong code returns before the key is stored or the session marked.
        if (p->value.code != "123456") co_return LinkReply::fail("That code isn't right.");
        {
            std::lock_guard lock(mutex);
            paired.insert(session.clientKey());
        }
        session.markPaired();
        co_return LinkReply{LinkReply::paired{info}};
    }
    if (std::holds_alternative<LinkCall::ping>(call.value))
        co_return LinkReply{LinkReply::pong{LinkDate::fromTimestamp(scheduler_.now())}};
    if (!session.paired()) co_return LinkReply::fail("Pair this phone with your Mac first.");

    if (auto* s = std::get_if<LinkCall::subscribe>(&call.value)) {
        LinkHome home{info, {}, std::nullopt, {}};
        LinkWorkspace w;
        w.id = s->workspaceId.value_or("w1");
        w.name = "Acme";
        w.theme = LinkTheme::defaultTheme();
        home.workspaces.push_back(w);
        co_return LinkReply{LinkReply::home{home}};
    }
    if (auto* c = std::get_if<LinkCall::chat>(&call.value)) {
        // The exception reaches whoever awaits this coroutine, in place of a reply.
        if (c->text == "boom") throw std::runtime_error("The employee could not be reached.");
        // Echo a large, compressible answer.
        LinkMemory m{"m", "company", std::nullopt, std::nullopt, "fact", c->text + c->text, false, {1}};
        co_return LinkReply{LinkReply::memory{{m}}};
    }
    if (auto* mem = std::get_if<LinkCall::memory>(&call.value)) {
        // An answer too large for one frame, even compressed: incompressible text.
        std::vector<LinkMemory> rows;
        // The caller sets the size in bytes through limit.
        Bytes noise = LinkHandshake::randomNonce(size_t(mem->limit));
        LinkFile f{"/big", "big", noise, {0}};
        co_return LinkReply{LinkReply::file{f}};
    }
    if (std::holds_alternative<LinkCall::docs>(call.value)) {
        // JSON has no way to write NaN, so this reply tests a value that cannot be encoded
        // normally.
        LinkDoc d{"/a", "a", 1, {std::nan("")}, true};
        co_return LinkReply{LinkReply::docs{{d}}};
    }
    if (auto* t = std::get_if<LinkCall::task>(&call.value)) {
        // A push may overtake the reply it comes before.
        session.push(LinkPush{LinkPush::notification{
            LinkNotification{"n1", "w1", "approval", t->taskId, "body", std::string("i1"), {2}}}});
        co_return LinkReply{LinkReply::ok{}};
    }
    if (auto* r = std::get_if<LinkCall::resume>(&call.value)) {
        // The employeeId carries the number of pushes; text that is no number makes stoi throw.
        // Numbered from 0, they let the receiver check order and gaps.
        int n = std::stoi(r->employeeId);
        for (int i = 0; i < n; ++i)
            session.push(LinkPush{LinkPush::live{LinkLive{LinkLive::text{"e", "s", std::to_string(i)}}}});
        co_return LinkReply{LinkReply::ok{}};
    }
    if (std::holds_alternative<LinkCall::pause>(call.value)) {
        // Keeps the call unanswered for a minute of the scheduler's time.
        co_await scheduler_.sleep(std::chrono::seconds(60));
        co_return LinkReply{LinkReply::ok{}};
    }
    co_return LinkReply{LinkReply::ok{}};
}

} // namespace didid::linktest
