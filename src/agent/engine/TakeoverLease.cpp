#include "agent/engine/TakeoverLease.h"

#include "agent/engine/OfficeEngine.h"

namespace didid {

TakeoverLease::TakeoverLease(std::weak_ptr<OfficeEngine> engine, std::shared_ptr<AgentSession> session,
                             std::shared_ptr<Dispatcher> dispatcher, AgentSession::Takeover takeover)
    : engine_(std::move(engine)), session_(std::move(session)), dispatcher_(std::move(dispatcher)),
      takeover_(std::move(takeover)) {}

TakeoverLease::~TakeoverLease() {
    if (handedBack_.exchange(true)) return;
    // The owner went without handing back (the view that held it is gone): the engine
    // finishes it, and its shutdown waits for it.
    auto engine = engine_.lock();
    if (!engine) return;
    engine->spawnBackground(run(session_, dispatcher_, takeover_.generation, takeover_.record.id), "engine.takeover");
}

asio::awaitable<void> TakeoverLease::handBack() {
    if (handedBack_.exchange(true)) co_return;
    co_await run(session_, dispatcher_, takeover_.generation, takeover_.record.id);
}

asio::awaitable<void> TakeoverLease::run(std::shared_ptr<AgentSession> session, std::shared_ptr<Dispatcher> dispatcher,
                                         uint64_t generation, std::string sessionId) {
    session->takeoverProcessExited(generation);
    co_await session->endTakeover(generation, std::move(sessionId));
    dispatcher->trigger(session->employeeId());
}

} // namespace didid
