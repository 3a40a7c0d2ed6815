// The Mobile pane's one-second tick on the pairing card over a real companion server on
// loopback with three paired phones: the server's state, a fresh read of the network
// interfaces, the pairing link and the QR code's text. The QR code is encoded again only
// when its text changes, so a tick within one window encodes nothing.

#include "BenchSupport.h"
#include "app/wiring/PhoneCompanion.h"
#include "companion/CompanionAdvertiser.h"
#include "companion/CompanionBridge.h"
#include "companion/CompanionServer.h"
#include "core/runtime/Runtime.h"
#include "ui/mobile/MobilePane.h"
#include "ui/mobile/QrCode.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <memory>

using namespace didid;

namespace {

class SilentBridge final : public CompanionBridge {
public:
    asio::awaitable<Subscription> subscribe(std::optional<std::string>, LinkServerInfo) override { co_return Subscription{}; }
    asio::awaitable<LinkReply> handle(LinkCall, std::optional<std::string>) override { co_return LinkReply{}; }
};

void BM_MobilePaneTick(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name};
    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);
    bench::ScratchDir dir;
    Runtime runtime{Runtime::Options{2, 2}};
    CompanionServer::Options options;
    options.directory = dir.path() / "support";
    options.serverName = "Studio";
    options.bindAddress = "127.0.0.1";
    options.preferredPort = 0;
    auto server = CompanionServer::create(runtime, std::make_shared<SilentBridge>(), makeSilentAdvertiser(), options);
    server->start();
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    for (int i = 0; i < 3; ++i) {
        PairedDevice d;
        d.id = "phone-" + std::to_string(i);
        d.name = "Phone " + std::to_string(i);
        d.publicKey = Bytes(32, static_cast<uint8_t>(i + 1));
        d.pairedAt = now - std::chrono::hours(24 * i);
        d.lastSeenAt = now - std::chrono::minutes(5 * i);
        server->store().upsert(d);
    }
    auto port = std::make_shared<CompanionServerPort>(server);
    MobilePaneModel model(port, [] { return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); },
                          "en_US");
    model.setPairingShown(true);
    QrCodeItem qr;
    for (auto _ : state) {
        model.advance();
        qr.setText(model.pairingLink());
        benchmark::DoNotOptimize(qr.modules());
    }
    model.setPairingShown(false);
    server->stop();
    runtime.shutdown();
}
BENCHMARK(BM_MobilePaneTick)->Unit(benchmark::kMicrosecond);

} // namespace
