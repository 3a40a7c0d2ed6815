// The Mobile pane's texts as tables, and its model over a fake companion port: the card
// keeps a live window while it shows and replaces one that ran out, "New code" always
// makes a new one, phones are listed newest first and a removed one leaves its row.

#include "ui/UiTestSupport.h"

#include "ui/mobile/MobilePane.h"
#include "ui/mobile/QrCode.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace didid::test {
namespace {

using Time = MobileText::Time;

// Each time in these tests is an offset from this fixed instant, so countdowns and captions don't
// hang on when the tests run.
const Time t0 = Time(std::chrono::milliseconds(1'780'000'000'000));

// The healthy starting view: on, running, announced, with no phone connected, no error and no
// pairing window. A test changes just the field it is about, so a different result comes from that
// field alone.
CompanionView running(int port) {
    CompanionView v;
    v.enabled = true;
    v.running = true;
    v.port = port;
    v.advertisedName = "Studio";
    v.serverName = "Studio";
    v.fingerprint = "AB12-CD34";
    return v;
}

TEST(MobileText, StatusLine) {
    struct Case {
        const char* what;
        std::function<void(CompanionView&)> change;
        const char* text;
    };
    // The rows also fix which state wins. An error is shown although the view still has a port and
    // runs, and a missing port reads as starting even with the running flag set.
    std::vector<Case> cases = {
        {"waiting", [](CompanionView&) {}, "Waiting for your phone · port 47330"},
        {"one phone", [](CompanionView& v) { v.connected = {"a"}; }, "1 phone connected · port 47330"},
        {"two phones", [](CompanionView& v) { v.connected = {"a", "b"}; }, "2 phones connected · port 47330"},
        {"not announced", [](CompanionView& v) { v.advertisedName.reset(); },
         "Not visible on your network yet. Check that the Avahi daemon runs on this computer."},
        {"an error wins", [](CompanionView& v) { v.lastError = "Couldn't open a port for your phone: denied"; },
         "Couldn't open a port for your phone: denied"},
        {"no port yet", [](CompanionView& v) { v.port.reset(); }, "Starting…"},
        {"not running", [](CompanionView& v) { v.running = false; }, "Starting…"},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so one row's change, such as its error text, can't reach the
        // next.
        auto v = running(47330);
        c.change(v);
        EXPECT_EQ(MobileText::status(v).toStdString(), c.text) << c.what;
    }
}

TEST(MobileText, CountdownCodeAndAddresses) {
    EXPECT_EQ(MobileText::remaining(t0 + 600s, t0), "10:00");
    // With 599.7 seconds left the text is 9:59: part seconds are dropped, not rounded up.
    EXPECT_EQ(MobileText::remaining(t0 + 600s, t0 + 300ms), "9:59");
    EXPECT_EQ(MobileText::remaining(t0 + 59s, t0), "0:59");
    // Three seconds past the end the countdown stays at zero and doesn't go negative.
    EXPECT_EQ(MobileText::remaining(t0, t0 + 3s), "0:00");
    EXPECT_EQ(MobileText::code("123456"), "123 456");
    EXPECT_EQ(MobileText::addresses({}), "None");
    // Four addresses go in and the first three come out, in the order given.
    EXPECT_EQ(MobileText::addresses({"10.0.0.2", "192.168.1.4", "100.64.0.1", "172.16.0.9"}),
              "10.0.0.2, 192.168.1.4, 100.64.0.1");
}

TEST(MobileText, PhonesNewestFirstWithTheirCaptions) {
    CompanionView::Phone a{"a", "Ada's phone", "1111-2222", t0 - 48h, t0 - 2h};
    CompanionView::Phone b{"b", "Bo's phone", "3333-4444", t0 - 1h, std::nullopt};
    CompanionView::Phone c{"c", "Cy's phone", "5555-6666", t0 - 48h, std::nullopt};
    // The order goes by the pairing date, the fourth value. Bo's phone, paired one hour before t0,
    // comes first; the other two tie at 48 hours, and only a stable sort keeps them as given.
    auto order = MobileText::ordered({a, b, c});
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].id, "b");
    EXPECT_EQ(order[1].id, "a") << "equal dates keep the server's order";
    EXPECT_EQ(order[2].id, "c");

    // This phone also has a last-seen time two hours back; being connected takes precedence over
    // it.
    auto online = MobileText::caption(a, true, t0, "en_US");
    EXPECT_TRUE(online.startsWith("Connected now · paired ")) << online.toStdString();
    EXPECT_TRUE(online.endsWith(" · key 1111-2222")) << online.toStdString();
    EXPECT_TRUE(MobileText::caption(a, false, t0, "en_US").startsWith("Last seen "));
    EXPECT_TRUE(MobileText::caption(b, false, t0, "en_US").startsWith("Not seen yet · paired "));
}

TEST(MobileText, AQrCodeHasSquareModulesOrNothing) {
    auto image = qrImage("didid://pair?id=x&k=y&s=z&p=47330");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    // The smallest standard QR code is 21 modules a side, so a narrower image couldn't hold one
    // even at one pixel per module.
    EXPECT_GE(image.width(), 21);
    EXPECT_TRUE(qrImage("").isNull());
    // The largest QR code holds 2,953 bytes, so 5,000 characters fail in the encoder and must come
    // back as a null image, not a cut-off code.
    EXPECT_TRUE(qrImage(QString(5000, u'x')).isNull()) << "too long for any code";
}

// Without libqrencode (missing, or a library without its functions) there is no code, and
// the reason names the library; the real one still makes codes after.
TEST(MobileText, WithoutTheQrLibraryThereIsNoCodeAndTheReasonNamesIt) {
    struct Case {
        const char* library;
        const char* why;
    };
    // Two different failures: the first name can't be loaded at all, while the C library loads but
    // lacks the encoder function. Only the start of the reason is compared, since the loader's own
    // words may follow the colon.
    for (const Case& c : {Case{"libqrencode-missing.so.4", "Couldn't load libqrencode-missing.so.4: "},
                          Case{"libc.so.6", "libc.so.6 has no function QRcode_encodeData"}}) {
        SCOPED_TRACE(c.library);
        QString why;
        EXPECT_TRUE(qrImage("didid://pair?id=x", &why, c.library).isNull());
        EXPECT_TRUE(why.startsWith(QString::fromUtf8(c.why))) << why.toStdString();
    }
    // Filled beforehand so that the empty check proves a success clears an old reason rather than
    // merely leaving the string alone.
    QString why = "stale";
    EXPECT_FALSE(qrImage("didid://pair?id=x", &why).isNull());
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
}

// A companion port held in memory. Calls change the public state before they return, and tests
// read the counters to see what the model asked for. It drops the paired callback and announces no
// change, so the model has to read the view again after its own calls.
class FakeCompanionPort : public CompanionPort {
public:
    CompanionView state = running(47330);
    // Points at the test's clock, the same one the model reads, so both agree on when a window
    // ends. It must be set before a pairing window is opened, which dereferences it.
    Time* now = nullptr;
    int windows = 0;
    std::vector<std::string> revoked;

    void setOnPaired(std::function<void(std::string)>) override {}
    void startIfEnabled() override {}
    void stop(std::function<void()> done) override {
        if (done) done();
    }
    std::optional<CompanionView> view() const override { return state; }
    void setEnabled(bool on) override {
        state.enabled = on;
        state.running = on;
    }
    void openPairingWindow(bool fresh) override {
        // A window that ends exactly now counts as over, because the comparison is strict. A live
        // one keeps its code and end time unless a fresh one is asked for.
        if (!fresh && state.expiresAt && *state.expiresAt > *now) return;
        ++windows;
        // The code tells which window it belongs to: the first gives 100001, which the pane shows
        // as "100 001".
        state.code = std::to_string(100000 + windows);
        state.expiresAt = *now + 10min;
    }
    std::optional<std::string> pairingLink() override {
        if (!state.code) return std::nullopt;
        return "didid://pair?s=" + *state.code;
    }
    std::vector<std::string> localAddresses() const override { return {"192.168.1.4"}; }
    void revoke(const std::string& id) override {
        // The id is recorded even when no phone has it, and the connected list is left as it was.
        revoked.push_back(id);
        std::erase_if(state.phones, [&](const CompanionView::Phone& p) { return p.id == id; });
    }
};

TEST(MobilePaneModelTest, TheCardKeepsALiveWindowAndReplacesOneThatRanOut) {
    qtApp();
    Time now = t0;
    auto port = std::make_shared<FakeCompanionPort>();
    port->now = &now;
    MobilePaneModel model(port, [&] { return now; }, "en_US");
    EXPECT_TRUE(model.showPairing());
    EXPECT_FALSE(model.hasWindow());

    model.setPairingShown(true);
    EXPECT_EQ(port->windows, 1);
    EXPECT_EQ(model.code(), "100 001");
    EXPECT_EQ(model.countdown(), "10:00");
    EXPECT_EQ(model.pairingLink(), "didid://pair?s=100001");
    EXPECT_EQ(model.addresses(), "192.168.1.4");

    // The test moves the clock and calls advance() itself, so no real second has to pass.
    now += 1s;
    model.advance();
    EXPECT_EQ(model.countdown(), "9:59");
    EXPECT_EQ(port->windows, 1) << "a live window is kept";

    // The clock is now 601 seconds past t0 and the first window ended at 600, so this tick has to
    // open the second.
    now += 10min;
    model.advance();
    EXPECT_EQ(port->windows, 2) << "the window ran out and a fresh one took its place";
    EXPECT_EQ(model.code(), "100 002");
    EXPECT_EQ(model.countdown(), "10:00");

    // The second window still has its full ten minutes, so a third can only come from asking the
    // port for a fresh one.
    model.newCode();
    EXPECT_EQ(port->windows, 3);
    EXPECT_EQ(model.code(), "100 003");

    // Off screen the card neither ticks nor makes windows.
    model.setPairingShown(false);
    // Eleven minutes outlast the third window, so the refresh meets one that ran out and still
    // must not replace it while the card is hidden.
    now += 11min;
    model.refresh();
    EXPECT_FALSE(model.hasWindow());
    EXPECT_EQ(port->windows, 3);

    model.setEnabled(false);
    EXPECT_FALSE(model.showPairing());
    EXPECT_FALSE(model.enabled());
}

// The card keeps a window and its countdown only while it is shown: made inside a pane
// part that is hidden (the pairing group before the link is on, a pane not on screen) it
// opens no window until it shows.
TEST(MobilePaneModelTest, TheCardOpensItsWindowWhenItShowsNotWhenItIsMade) {
    qtApp();
    Time now = t0;
    auto port = std::make_shared<FakeCompanionPort>();
    port->now = &now;
    MobilePaneModel model(port, [&] { return now; }, "en_US");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The engine gets a bare pointer. The model is declared before the engine and the root item,
    // so it is destroyed after them.
    engine.rootContext()->setContextProperty(QStringLiteral("paneModel"), &model);
    QQmlComponent component(&engine);
    // Only the holder is hidden. Qt Quick items inherit that from their parent, so the card counts
    // as not visible without being told so itself.
    component.setData("import QtQuick\nimport Didid\n"
                      "Item { width: 600; height: 400\n"
                      "  Item { objectName: 'holder'; visible: false; anchors.fill: parent\n"
                      "    PairingCard { width: 560; model: paneModel } } }\n",
                      QUrl(QStringLiteral("qrc:/PairingCardTest.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* holder = root->findChild<QQuickItem*>(QStringLiteral("holder"));
    ASSERT_TRUE(holder);
    EXPECT_FALSE(model.pairingShown());
    EXPECT_EQ(port->windows, 0);
    EXPECT_FALSE(model.hasWindow());

    // Nothing waits for events between this and the checks, so the card must tell the model within
    // the call.
    holder->setVisible(true);
    EXPECT_TRUE(model.pairingShown());
    EXPECT_EQ(port->windows, 1);
    EXPECT_EQ(model.countdown(), "10:00");

    holder->setVisible(false);
    EXPECT_FALSE(model.pairingShown());
}

TEST(MobilePaneModelTest, PhonesAreListedNewestFirstAndARemovedOneLeavesItsRow) {
    qtApp();
    Time now = t0;
    auto port = std::make_shared<FakeCompanionPort>();
    port->now = &now;
    // Given oldest first, so the model has to reorder them for Bo's phone to reach row 0.
    port->state.phones = {{"a", "Ada's phone", "1111-2222", t0 - 48h, t0 - 2h},
                          {"b", "Bo's phone", "3333-4444", t0 - 1h, t0}};
    port->state.connected = {"b"};
    MobilePaneModel model(port, [&] { return now; }, "en_US");
    auto* rows = model.phones();
    ASSERT_EQ(rows->rowCount(), 2);
    auto role = [&](int row, const char* name) {
        return rows->data(rows->index(row), rows->roleNames().key(name)).toString();
    };
    EXPECT_EQ(role(0, "name"), "Bo's phone");
    EXPECT_TRUE(role(0, "caption").startsWith("Connected now"));
    EXPECT_TRUE(role(1, "caption").startsWith("Last seen "));

    // The row must go without a call to refresh(), although the fake still lists the id as
    // connected.
    model.revoke("b");
    EXPECT_EQ(port->revoked, std::vector<std::string>{"b"});
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(role(0, "phoneId"), "a");
}

} // namespace
} // namespace didid::test
