// The Apps pane over the application's model with a loopback stand-in of the
// tool-integration service and a memory keyring: the captions, a pasted key checked and
// kept or refused (the typing stays after a refusal), the installed key's kind, removal
// at once, and the same through keys and clicks on an offscreen window.

#include "support/LoopbackService.h"
#include "ui/FakeDesktop.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/services/PageServices.h"

#include "agent/office/OfficeService.h"
#include "core/vault/Keychain.h"
#include "ui/services/AppsCenter.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/settings/AppsSettings.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

// Keys the stand-in knows: "ak_good" and "ck_good" are taken, "ak_busy" meets the rate
// limit, "ak_broken" a server error with a long body; every other key is refused.
LoopbackService::Response composioAnswer(const LoopbackService::Request& r) {
    // The key may come under either header. x-api-key is looked at first, and a request with
    // neither counts as an empty key, which falls through to the 401 below.
    auto key = r.headers.count("x-api-key") ? r.headers.at("x-api-key")
               : r.headers.count("x-consumer-api-key") ? r.headers.at("x-consumer-api-key")
                                                       : std::string();
    // This and the next test must stand before the refusal, which would otherwise answer both keys
    // with a 401.
    if (key == "ak_busy") return {429, "{}"};
    // The body is 400 characters long so that it exceeds what the pane shows: the ak_broken case
    // below expects "Composio: " followed by only 300 of them.
    if (key == "ak_broken") return {500, std::string(400, 'x')};
    if (key != "ak_good" && key != "ck_good") return {401, R"({"error":{"message":"Invalid API key"}})"};
    // From here the path alone picks the answer, so a taken key of either kind succeeds on both
    // endpoints.
    if (r.path == "/mcp") return {200, R"({"jsonrpc":"2.0","id":1,"result":{"tools":[]}})"};
    return {200, R"({"items":[]})"};
}

// Shared by the model tests and the window tests. The order of the members matters, because the
// harness is configured from the two declared above it.
struct AppsPaneFixture {
    LoopbackService service{composioAnswer};
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    // Must stay last: options() runs during this initialisation and reads service and secrets.
    // Destruction runs in reverse, so the harness goes while the loopback service is still there.
    ModelHarness h{options()};

    ModelHarness::Options options() {
        ModelHarness::Options o;
        ComposioEndpoints e;
        // Both endpoints lie on the loopback service; the /mcp suffix is what composioAnswer uses
        // to tell them apart.
        e.base = service.url() + "/api/v3.1";
        e.connectURL = service.url() + "/mcp";
        e.logoBase = "https://logos.example/";
        o.composioEndpoints = e;
        // The store is shared, not copied, so a test can look into the same keyring that the model
        // writes to.
        o.secrets = secrets;
        return o;
    }
    // Reads the keyring itself, not the model, so it shows what would outlast the run. No item
    // gives nullopt, which stays distinct from a stored empty string. Writes and removals may land
    // after the model has changed, so callers mostly wait on it.
    std::optional<std::string> stored() {
        auto item = secrets->item(Keychain::composioKeyAccount);
        return item ? std::optional(item->value) : std::nullopt;
    }
};

TEST(AppsSettingsText, CaptionsAndWhenSaveMayAct) {
    EXPECT_EQ(appsKindCaption("project"), "A project key, shared by every workspace.");
    EXPECT_EQ(appsKindCaption("connect"), "A Connect key, shared by every workspace.");
    EXPECT_EQ(appsKindCaption(""), "Shared by every workspace.");
    EXPECT_EQ(appsActiveCaption({}), "Nothing yet. Each workspace connects its own apps.");
    EXPECT_EQ(appsActiveCaption({"Gmail", "Notion", "Slack"}), "Gmail, Notion, Slack");
    EXPECT_TRUE(appsKeyCaption().contains("(it starts with ck_)"));

    // The key is judged without its surrounding whitespace, so " \t " counts as empty while "
    // ak_1\n" may be saved. An earlier refusal ("invalid") allows another try; a running check
    // does not.
    struct Case {
        QString key, state;
        bool can;
    } cases[] = {
        {"", "none", false},       {" \t ", "none", false},  {"ak_1", "none", true},
        {" ak_1\n", "invalid", true}, {"ak_1", "checking", false},
    };
    for (auto& c : cases) EXPECT_EQ(appsCanSave(c.key, c.state), c.can) << c.key.toStdString() << c.state.toStdString();
}

// Both bases and the fake desktop are built before SetUp runs, so the harness starts with the
// desktop already in place.
struct AppsSettingsModelTest : didid::test::WindowTest, AppsPaneFixture {
    FakeDesktop desktop;
    void SetUp() override { h.start(); }
    // Waits in two stages. After a refusal installed() is false and the second wait ends at once;
    // after a success it lasts until the field is empty. Its result is not checked here, so a
    // timeout shows up in the caller's expectation on key(). The ASSERT leaves only this helper,
    // not the calling test.
    void saveAndWait(AppsSettingsModel& m) {
        m.save();
        ASSERT_TRUE(waitUntil([&] { return !m.checking(); }));
        // The kept key's synchronisation ends the save; the field empties after it.
        waitUntil([&] { return !m.installed() || m.key().isEmpty(); });
    }
};

// Each outcome of a check: what the pane shows, whether the typing stays, what is kept.
TEST_F(AppsSettingsModelTest, APastedKeyIsCheckedAndKeptOrRefusedWithItsTypingKept) {
    // One row for each kind of outcome. "  ak_good\n" is stored as "ak_good", so the whitespace is
    // cut before the key is kept, while a refused key must come back exactly as typed.
    struct Case {
        QString typed;
        bool installed;
        QString error;
        QString kind;
        std::optional<std::string> stored;
    } cases[] = {
        {"ak_bad", false, "Composio didn't accept that API key.", "", std::nullopt},
        {"ak_busy", false, "Composio is rate limiting requests. Try again in a minute.", "", std::nullopt},
        {"ak_broken", false, "Composio: " + QString(300, 'x'), "", std::nullopt},
        {"  ak_good\n", true, "", "A project key, shared by every workspace.", "ak_good"},
        {"ck_good", true, "", "A Connect key, shared by every workspace.", "ck_good"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The pane is new for each case but the application's model is not, so a key installed by
        // one case would still be there in the next. Hence the removal first.
        AppsSettingsModel m(&h.model());
        m.removeKey();
        // The removal reaches the keyring later. Without this wait the previous case's key could
        // still be found by the checks on stored() below.
        ASSERT_TRUE(waitUntil([&] { return !stored(); }));
        m.setKey(c.typed);
        ASSERT_TRUE(m.canSave());
        saveAndWait(m);
        EXPECT_EQ(m.installed(), c.installed);
        EXPECT_EQ(m.error(), c.error);
        // A refused key stays to be corrected; a kept one leaves an empty field.
        EXPECT_EQ(m.key(), c.installed ? QString() : c.typed);
        if (c.installed) {
            EXPECT_EQ(m.kindCaption(), c.kind);
            // The keyring write may land after the check has ended, so the value is awaited, not
            // read once.
            ASSERT_TRUE(waitUntil([&] { return stored() == c.stored; }));
        } else {
            // The store was seen empty before the save, so anything found here would have been
            // written by the refused key.
            EXPECT_FALSE(stored());
        }
    }

    // Removal acts at once: no client, the entry again with an empty field.
    AppsSettingsModel m(&h.model());
    // The key installed at this point is "ck_good", left by the last case, so one call has to drop
    // both an installed key and unsaved typing. The pane's state is read straight after it; only
    // the keyring is waited for.
    m.setKey("leftover");
    m.removeKey();
    EXPECT_FALSE(m.installed());
    EXPECT_TRUE(m.key().isEmpty());
    EXPECT_EQ(m.kindCaption(), "Shared by every workspace.");
    EXPECT_TRUE(waitUntil([&] { return !stored(); }));
}

// A keyring that cannot keep the key: the key works for this run, told once and calmly.
TEST_F(AppsSettingsModelTest, AMissingKeyringIsACalmNoteNotAnError) {
    // Has to be set before the save, whose write is the one to fail.
    secrets->refuseWrites(true);
    AppsSettingsModel m(&h.model());
    m.setKey("ak_good");
    saveAndWait(m);
    EXPECT_TRUE(m.installed());
    EXPECT_TRUE(m.error().isEmpty());
    // The note is a separate channel from error(), which must stay empty, and it may come after
    // the save has finished.
    ASSERT_TRUE(waitUntil([&] { return !m.keyringNote().isEmpty(); }));
    EXPECT_FALSE(stored());
}

// Leaving the section while the check runs: the answer arrives with no pane to tell, and
// the key is still kept.
TEST_F(AppsSettingsModelTest, ACheckOutlivesThePaneThatStartedIt) {
    {
        // The inner scope destroys this pane while its check is still running.
        AppsSettingsModel m(&h.model());
        m.setKey("ak_good");
        m.save();
        // save() enters the checking state before it returns, which proves that the pane goes away
        // in the middle of the check.
        EXPECT_TRUE(m.checking());
    }
    // With no pane left, the outcome is read from the centre, which holds the key's state.
    ASSERT_TRUE(waitUntil([&] { return h->pages().apps().keyState() == AppsCenter::KeyState::ok; }));
    ASSERT_TRUE(waitUntil([&] { return stored() == "ak_good"; }));
    // A new pane takes the installed state from the centre. Typing belongs to one pane, so its
    // field starts empty.
    AppsSettingsModel again(&h.model());
    EXPECT_TRUE(again.installed());
    EXPECT_TRUE(again.key().isEmpty());
}

// Only active connections are named, in the centre's order (by name); removing the key
// keeps them.
TEST_F(AppsSettingsModelTest, TheActiveAppsAreNamedAndOutliveTheKey) {
    // Created before any workspace is entered, so the later captions also show that a living pane
    // follows the centre.
    AppsSettingsModel m(&h.model());
    EXPECT_EQ(m.activeCaption(), "Nothing yet. Each workspace connects its own apps.");
    auto company = h.call([](OfficeService& s) { return makeKestrel(s); });
    h->enterWorkspace(company.id);
    // The centre must have switched to this company before its connections are saved and their
    // names expected.
    ASSERT_TRUE(waitUntil([&] { return h->pages().apps().company() == company.id; }));
    using S = AppConnection::Status;
    // Saved out of order on purpose: slack, gmail and notion are active and come back as "Gmail,
    // Notion, Slack", while the pending jira and the failed figma are left out.
    struct Row {
        const char *slug, *name;
        S status;
    } rows[] = {{"slack", "Slack", S::active},     {"gmail", "Gmail", S::active}, {"jira", "Jira", S::pending},
                {"figma", "Figma", S::failed},     {"notion", "Notion", S::active}};
    for (auto& r : rows)
        h.call([&](OfficeService& s) {
            // Only active rows get an account id; the others have none.
            s.saveConnection(AppConnection::make(company.id, r.slug, r.name, std::nullopt,
                                                 r.status == S::active ? std::optional<std::string>("acc") : std::nullopt,
                                                 r.status));
            return 0;
        });
    ASSERT_TRUE(waitUntil([&] { return m.activeCaption() == "Gmail, Notion, Slack"; })) << m.activeCaption().toStdString();
    m.removeKey();
    // All five rows remain, the pending and failed ones included, though the caption names three.
    EXPECT_EQ(h->pages().apps().connections().size(), 5u);
    EXPECT_EQ(m.activeCaption(), "Gmail, Notion, Slack");

    m.openApps();
    EXPECT_EQ(h->navigation().route().text(), "apps");
    m.openConnectPage();
    m.openDashboard();
    // openApps() stays inside the application, so only the two page openings reach the desktop,
    // recorded in the order of the calls.
    ASSERT_EQ(desktop.opened.size(), 2u);
    EXPECT_EQ(desktop.opened[0], AppsSettingsModel::kConnectPage);
    EXPECT_EQ(desktop.opened[1], AppsSettingsModel::kDashboard);
}

// Runs the real settings view in a window. The scene depends on the engine and the engine on the
// model, so they are set up in the order model, engine, scene and taken down in reverse.
struct AppsPaneWindow : didid::test::WindowTest, AppsPaneFixture {
    FakeDesktop desktop;
    std::unique_ptr<QQmlEngine> engine;
    // Declared after engine so that the scene is destroyed first, even without TearDown.
    std::unique_ptr<QObject> root;
    // Not owned: it points to the same object as root and is invalid once root is reset.
    QQuickWindow* window = nullptr;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        // Set before the view is created, so that it opens on the Apps section.
        h->setSettingsRequest(std::string("apps"));
        engine = std::make_unique<QQmlEngine>();
        // The context has to be in the engine before the component is created, since the view's
        // bindings look it up.
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { width: 1100; height: 900; visible: true\n"
                          "  SettingsView { anchors.fill: parent }\n}\n",
                          QUrl(QStringLiteral("qrc:/AppsPaneWindow.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // Keys and clicks are sent to this window, so it is activated and exposed before a test
        // begins.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, so engine may be null. The scene must be
        // gone before its engine is.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }
    // Depth-first search for the first visible item with this object name. A hidden item counts as
    // absent, so nullptr can mean either; the tests rely on this when the entry and the installed
    // row change places.
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == name && child->isVisible()) return child;
            if (auto* f = find(child, name)) return f;
        }
        return nullptr;
    }
    QQuickItem* item(const char* name) { return find(window->contentItem(), QString::fromLatin1(name)); }
    // A missing item also gives an empty string, so an empty result alone doesn't prove that the
    // item is there.
    QString text(const char* name) { return item(name) ? item(name)->property("text").toString() : QString(); }
    // Replaces the field's text: Ctrl+A selects what is there and the first key overwrites it. An
    // empty string would only select the old text. Characters go through Latin-1, so others can't
    // be typed.
    void type(const QString& keys) {
        ASSERT_TRUE(item("appsKeyField"));
        didid::test::click(window, item("appsKeyField"));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (QChar ch : keys) QTest::keyClick(window, ch.toLatin1());
    }
};

TEST_F(AppsPaneWindow, ARefusedKeyShowsItsErrorAndKeepsTheTypingThenAGoodKeyInstalls) {
    ASSERT_TRUE(waitUntil([&] { return item("appsPane") != nullptr; }));
    EXPECT_FALSE(item("appsKeySave")->isEnabled());
    type("   ");
    EXPECT_FALSE(item("appsKeySave")->isEnabled());

    type("ak_nope");
    ASSERT_TRUE(item("appsKeySave")->isEnabled());
    didid::test::click(window, item("appsKeySave"));
    ASSERT_TRUE(waitUntil([&] { return item("appsKeyError") != nullptr; }));
    EXPECT_EQ(text("appsKeyError"), "Composio didn't accept that API key.");
    EXPECT_EQ(text("appsKeyField"), "ak_nope");
    EXPECT_EQ(text("appsKeySave"), "Save");
    EXPECT_FALSE(stored());

    // Corrected and Return: the connected rows with the key's kind, the field emptied.
    type("ak_good");
    // type() leaves the focus in the field, so Return is handled there and saves without the
    // button.
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return item("appsKeyInstalled") != nullptr; }));
    EXPECT_EQ(item("appsKeyInstalled")->property("caption").toString(), "A project key, shared by every workspace.");
    // No workspace was entered in this test, so there are no connections to name.
    EXPECT_EQ(item("appsActive")->property("caption").toString(), "Nothing yet. Each workspace connects its own apps.");
    EXPECT_FALSE(item("appsKeyEntry"));
    // The key must have reached the keyring before it is removed, or the last wait for an empty
    // store could pass without any removal.
    ASSERT_TRUE(waitUntil([&] { return stored() == "ak_good"; }));

    // Removed at once, no dialog: the entry again, empty.
    didid::test::click(window, item("appsRemoveKey"));
    ASSERT_TRUE(waitUntil([&] { return item("appsKeyEntry") != nullptr; }));
    EXPECT_EQ(text("appsKeyField"), "");
    // The message from the first refusal must not return along with the entry.
    EXPECT_FALSE(item("appsKeyError"));
    EXPECT_TRUE(waitUntil([&] { return !stored(); }));
}

} // namespace
} // namespace didid::test
