// The Mobile pane over a real companion server on loopback: a phone (the link's test
// client) pairs with the six-digit code the pane shows, the pane lists it as connected,
// and removing it from the pane ends its pairing.

#include "ui/UiTestSupport.h"

#include "app/wiring/PhoneCompanion.h"
#include "companion/CompanionAdvertiser.h"
#include "companion/CompanionBridge.h"
#include "companion/CompanionServer.h"
#include "link/LinkTestPeers.h"
#include "support/TempDir.h"
#include "ui/mobile/MobilePane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace didid::test {
namespace {

class QuietBridge final : public CompanionBridge {
public:
    asio::awaitable<Subscription> subscribe(std::optional<std::string>, LinkServerInfo) override { co_return Subscription{}; }
    asio::awaitable<LinkReply> handle(LinkCall, std::optional<std::string>) override { co_return LinkReply{}; }
};

TEST(MobilePairing, APhonePairsWithThePanesCodeAndIsRemovedFromThePane) {
    qtApp();
    TempDir dir;
    Runtime runtime{Runtime::Options{2, 2}};
    CompanionServer::Options options;
    options.directory = dir / "support";
    options.serverName = "Studio";
    options.bindAddress = "127.0.0.1";
    options.preferredPort = 0;
    // Its store reads and saves its file: off the GUI thread, as the application makes it.
    auto server = offGuiThread([&] {
        return CompanionServer::create(runtime, std::make_shared<QuietBridge>(), makeSilentAdvertiser(), options);
    });
    server->start();
    auto port = std::make_shared<CompanionServerPort>(server);
    MobilePaneModel pane(port, [] { return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); },
                         "en_US");
    // As the application wires it: the server's changes refresh the pane.
    port->setOnChange([&pane] { pane.refresh(); });
    pane.setPairingShown(true);
    ASSERT_TRUE(pane.hasWindow());
    const auto code = pane.code().toStdString();
    ASSERT_EQ(code.size(), 7u) << "three digits, a space, three digits";
    EXPECT_TRUE(pane.pairingLink().startsWith("didid://pair?"));
    EXPECT_EQ(pane.statusText(), "Not visible on your network yet. Check that the Avahi daemon runs on this computer.")
        << "the silent advertiser announces nothing";

    LinkIdentity phone;
    auto client = LinkClient::create(runtime.makeStrand(), runtime.scheduler(), "127.0.0.1", *server->state().port);
    linktest::await(runtime.executor(), client->connect(phone, "phone-1", server->store().identity().publicKey(), 5s));
    auto reply = linktest::await(
        runtime.executor(),
        client->call(LinkCall{LinkCall::pair{LinkPairRequest{std::nullopt, code, "Ada's phone", "Model"}}}, 5s));
    ASSERT_TRUE(std::holds_alternative<LinkReply::paired>(reply.value));

    auto* rows = pane.phones();
    auto role = [&](const char* name) { return rows->data(rows->index(0), rows->roleNames().key(name)).toString(); };
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 1 && role("caption").startsWith("Connected now"); }));
    EXPECT_EQ(role("name"), "Ada's phone");
    EXPECT_TRUE(role("caption").endsWith(QString::fromStdString(" · key " + LinkIdentity::fingerprint(phone.publicKey()))))
        << role("caption").toStdString();
    EXPECT_NE(pane.code().toStdString(), code) << "a used code pairs nobody else";

    // The removal is saved off the GUI thread; the pane shows it once it is done, told by the
    // server (the pairing card is closed, so its countdown refreshes nothing).
    pane.setPairingShown(false);
    pane.revoke("phone-1");
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 0; }));
    EXPECT_TRUE(server->state().devices.empty());

    port->setOnChange({});
    client->close();
    server->stop();
    runtime.shutdown();
}

} // namespace
} // namespace didid::test
