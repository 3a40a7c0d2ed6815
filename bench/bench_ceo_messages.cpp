// One employee sends the CEO 2,000 messages in one turn (send_message to "human", from a
// worker thread) while the main window shows the Floor with the command bar closed and a
// paired phone follows the workspace over a real companion server on loopback: the main
// thread's longest stretch without returning to its event loop, from the first message
// until the last call has answered and its items have reached the window, and the phone's
// slowest ping meanwhile. The office stores the turn's share and refuses the rest in
// words. Before messages to the CEO were counted, 2,000 held the window for 176 s in one
// stretch and left a phone's call unanswered after 60 s.

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "BenchWorkspace.h"
#include "companion/CompanionAdvertiser.h"
#include "companion/CompanionServer.h"
#include "companion/CompanionStore.h"
#include "companion/OfficeBridge.h"
#include "core/runtime/Runtime.h"
#include "link/LinkClient.h"
#include "ui/app/AppModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

int floodMessages() { return didid::bench::smokeRun() ? 50 : 2000; }

// Runs a link coroutine and waits for it, at most `limit`.
template <class T> T linkAwait(asio::any_io_executor ex, asio::awaitable<T> op, std::chrono::seconds limit = std::chrono::seconds(120)) {
    auto f = asio::co_spawn(ex, std::move(op), asio::use_future);
    if (f.wait_for(limit) != std::future_status::ready) throw std::runtime_error("the link did not answer");
    return f.get();
}

void BM_CeoMessageFloodLongestDispatch(benchmark::State& state) {
    for (auto _ : state) {
        didid::bench::BenchWorkspace office("Busy Co");
        didid::HireSpec spec;
        spec.companyId = office.company.id;
        spec.name = "Chatty Lead";
        spec.title = "Lead";
        spec.model = "divozo-sonnet-5-5";
        // Reporting to the CEO: a direct line, so every message makes an inbox item.
        const std::string sender = office.service().hire(spec, didid::Caller::human(), false).id;
        didid::bench::MainWindowOver main(*office.model, office.company.id);
        if (!main.window()) {
            state.SkipWithError("the main window could not be loaded");
            return;
        }
        office.model->navigation().restart(didid::Route::page(didid::Route::Kind::floor));
        office.model->setShowCommandBar(false);

        // The phone: paired, following the workspace, reading every push.
        didid::Runtime runtime{didid::Runtime::Options{2, 2}};
        didid::OfficeBridge::Options bridgeOptions;
        bridgeOptions.home = office.dir.path() / "home";
        const std::string companyId = office.company.id;
        bridgeOptions.selectedCompany = [companyId] { return std::optional<std::string>(companyId); };
        didid::CompanionServer::Options serverOptions;
        serverOptions.directory = office.dir.path() / "companion";
        serverOptions.serverName = "Bench computer";
        serverOptions.bindAddress = "127.0.0.1";
        serverOptions.preferredPort = 0;
        serverOptions.liveFeed = office.model->engine()->live();
        auto server = didid::CompanionServer::create(
            runtime, didid::OfficeBridge::create(office.model->engine(), bridgeOptions),
            didid::makeSilentAdvertiser(), serverOptions);
        server->start();
        auto phone = didid::LinkClient::create(runtime.makeStrand(), runtime.scheduler(), "127.0.0.1",
                                               *server->state().port);
        didid::LinkIdentity phoneIdentity;
        linkAwait(runtime.executor(),
                  phone->connect(phoneIdentity, "phone-1", server->store().identity().publicKey(), std::chrono::seconds(5)));
        auto code = server->currentPairingWindow()->code;
        linkAwait(runtime.executor(),
                  phone->call(didid::LinkCall{didid::LinkCall::pair{didid::LinkPairRequest{
                                  std::nullopt, code, "Bench phone", "Model"}}},
                              std::chrono::seconds(10)));
        linkAwait(runtime.executor(),
                  phone->call(didid::LinkCall{didid::LinkCall::subscribe{companyId}}, std::chrono::seconds(30)));
        std::atomic<bool> flooding{true};
        std::atomic<int64_t> pushes{0};
        std::thread reading([&] {
            while (linkAwait(runtime.executor(), phone->nextPush(), std::chrono::seconds(600))) ++pushes;
        });
        double slowestPingMs = 0;
        int pings = 0;
        std::thread pinging([&] {
            while (flooding) {
                auto sent = std::chrono::steady_clock::now();
                try {
                    linkAwait(runtime.executor(), phone->call(didid::LinkCall{didid::LinkCall::ping{}}, std::chrono::seconds(120)));
                } catch (const std::exception&) {
                    slowestPingMs = std::max(slowestPingMs, 120000.0);
                    break;
                }
                slowestPingMs = std::max(
                    slowestPingMs,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
                ++pings;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });

        // A zero timer runs once per pass of the event loop: the longest gap between two
        // of its runs is the longest the main thread was away.
        QElapsedTimer sinceTick;
        double longestMs = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestMs = std::max(longestMs, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });

        std::atomic<int> refused{0};
        std::atomic<bool> sent{false};
        size_t stored = 0;
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        tick.start();
        std::thread sending([&] {
            const auto by = didid::Caller::employee(sender, "bench-turn");
            for (int n = 0; n < floodMessages(); ++n) {
                didid::OutgoingMessage m;
                m.from = by;
                m.to = "human";
                m.subject = "Update " + std::to_string(n);
                m.body = "Still working on it.";
                try {
                    office.service().sendMessage(m);
                } catch (const std::exception&) {
                    ++refused;
                }
            }
            sent = true;
        });
        auto fromSender = [&] {
            return size_t(std::count_if(office.model->snap().openInbox.begin(), office.model->snap().openInbox.end(),
                                        [&](const didid::InboxItem& i) { return i.fromEmployeeId == sender; }));
        };
        while (clock.elapsed() < 600000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!sent) continue;
            stored = fromSender();
            if (stored + size_t(refused.load()) >= size_t(floodMessages())) break;
        }
        sending.join();
        tick.stop();
        flooding = false;
        pinging.join();
        phone->close();
        reading.join();
        server->stop();
        runtime.shutdown();
        state.counters["messages"] = double(floodMessages());
        state.counters["stored"] = double(stored);
        state.counters["refused"] = double(refused.load());
        state.counters["longest_dispatch_ms"] = longestMs;
        state.counters["slowest_ping_ms"] = slowestPingMs;
        state.counters["pings"] = double(pings);
        state.counters["pushes"] = double(pushes.load());
        state.counters["seconds"] = double(clock.nsecsElapsed()) / 1e9;
    }
}
BENCHMARK(BM_CeoMessageFloodLongestDispatch)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
