// The settings page in the main window, reached through navigation, over the application's
// model (a real engine and database), driven by clicks and keys: a runtime limit changed in
// the Agents pane reaches the engine and the stored setting, a number typed and Return, a
// request switching the section, and the notification switches stored.

#include "ui/FakeDesktop.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "core/query/Q.h"
#include "ui/app/Navigation.h"
#include "ui/design/TokensQml.h"
#include "ui/settings/SettingsPage.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

namespace didid::test {
namespace {

// Drives the settings page by clicks and keys and checks each result on three levels: what the
// items show, what the engine runs with and what the database holds. SetUp enters a workspace,
// opens the main window and navigates to the page, so each test starts with the page present.
// Items are looked up afresh by object name, and only visible ones count, which is how the tests
// tell the open pane from the others. Effects of a click or key may arrive later, so they are
// mostly polled with waitUntil.
struct SettingsWindow : didid::test::WindowTest {
    FakeDesktop desktop;
    // Declared before win, so the model is built first and destroyed last; the window holds a
    // reference to it.
    ModelHarness h{[] {
        ModelHarness::Options o;
        o.env.skipOnboarding = "1";
        return o;
    }()};
    std::unique_ptr<MainWindow> win;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        auto company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // The window is made only once the workspace has a current project, so the page never
        // starts on a half-entered workspace.
        ASSERT_TRUE(waitUntil([&] { return h->currentProject() != nullptr; }));
        win = std::make_unique<MainWindow>(h.model());
        ASSERT_TRUE(win->window());
        window = win->window();
        // Tall enough for every pane's rows to show unscrolled.
        window->resize(1320, 1400);
        ASSERT_TRUE(waitUntil([&] { return window->height() == 1400; }));
        inEvent([&] { h->navigation().navigate(Route::page(Route::Kind::settings)); });
        ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
    }

    // The window goes while the model and the fake desktop still exist.
    void TearDown() override { win.reset(); }

    // Walks the visual tree depth first, parents before their children. The starting item itself
    // is not tested.
    static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    // Several items may share a name, so the first visible one in tree order wins. A null start
    // gives null, which lets lookups be nested.
    static QQuickItem* in(QQuickItem* from, const char* name) {
        if (!from) return nullptr;
        std::vector<QQuickItem*> found;
        collect(from, QString::fromLatin1(name), found);
        for (auto* f : found)
            if (f->isVisible()) return f;
        return nullptr;
    }
    QQuickItem* item(const char* name) { return in(window->contentItem(), name); }
    // Null while another page is shown, because the cast fails for a different model; SetUp waits
    // on that to know the navigation is done.
    SettingsPageModel* page() {
        auto* view = item("page");
        return view ? qobject_cast<SettingsPageModel*>(view->property("model").value<QObject*>()) : nullptr;
    }
    void click(QQuickItem* target) { didid::test::click(window, target); }
    void openSection(const char* row, const char* pane) {
        ASSERT_TRUE(waitUntil([&] { return item(row) != nullptr; }));
        click(item(row));
        ASSERT_TRUE(waitUntil([&] { return item(pane) != nullptr; })) << pane;
    }
    // Reads the database, not the engine's copy. Empty until a setting has been written, hence the
    // check before the first dereference below.
    std::optional<RuntimeSettings> stored() {
        auto json = h.read([](Connection& c) { return Q::settingJson(c, RuntimeSettings::settingKey); });
        if (!json) return std::nullopt;
        return RuntimeSettings::fromJson(*json);
    }
};

TEST_F(SettingsWindow, ARuntimeLimitChangedByClicksReachesTheEngineAndTheStore) {
    ASSERT_TRUE(waitUntil([&] { return item("generalPane") != nullptr; }));
    EXPECT_EQ(page()->section(), QStringLiteral("general"));
    EXPECT_TRUE(item("settingsRow_general"));
    EXPECT_TRUE(item("tool_divozo"));
    openSection("settingsRow_agents", "agentsPane");

    auto* stepper = item("concurrentStepper");
    click(in(stepper, "stepUp"));
    ASSERT_TRUE(waitUntil([&] { return h->engine()->settings().maxConcurrentAgents == 9; }));
    ASSERT_TRUE(waitUntil([&] { return stored() && stored()->maxConcurrentAgents == 9; }));
    ASSERT_TRUE(waitUntil([&] { return in(stepper, "stepperValue")->property("text").toString() == "9"; }));
    ASSERT_TRUE(waitUntil([&] { return item("restoreDefaults")->isEnabled(); }));

    // A number typed and Return: stored at 1000 at least, the typing left as it was.
    auto* field = item("toolOutputField");
    click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    // Selects the old number, so the typed digits replace it instead of being inserted into it.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (char c : std::string("500")) QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return h->engine()->settings().maxToolResultChars == 1000; }));
    // Not empty here, since the stepper's change was already seen in the store.
    EXPECT_EQ(stored()->maxToolResultChars, 1000);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("500"));
    // Both limits live in one JSON value under one key, so the second change must carry the first
    // along.
    EXPECT_EQ(h->engine()->settings().maxConcurrentAgents, 9);

    // The button does nothing while the change before it runs.
    ASSERT_TRUE(waitUntil([&] { return item("restoreDefaults")->isEnabled(); }));
    click(item("restoreDefaults"));
    // Compares the whole struct, so both the 9 and the 1000 must be gone.
    ASSERT_TRUE(waitUntil([&] { return h->engine()->settings() == RuntimeSettings(); }));
    ASSERT_TRUE(waitUntil([&] { return !item("restoreDefaults")->isEnabled(); }));
    EXPECT_EQ(*stored(), RuntimeSettings());
}

TEST_F(SettingsWindow, ARequestSwitchesTheSectionAndTheSwitchesAreStored) {
    h->setSettingsRequest(std::string("notifications"));
    ASSERT_TRUE(waitUntil([&] { return item("notificationsPane") != nullptr; }));
    EXPECT_FALSE(h->settingsRequest());
    click(item("soundToggle"));
    // The fallback is true, so an absent setting reads as on and the wait ends only when false is
    // really stored.
    ASSERT_TRUE(waitUntil([&] { return !h.settings().boolean("notify.sound", true); }));
    EXPECT_FALSE(item("soundToggle")->property("checked").toBool());
    EXPECT_TRUE(item("systemToggle")->property("checked").toBool());
    click(item("openDesktopSettings"));
    EXPECT_EQ(desktop.notificationSettingsOpened, 1);

    openSection("settingsRow_apps", "appsPane");
    openSection("settingsRow_mobile", "mobilePane");
    openSection("settingsRow_advanced", "advancedPane");
    EXPECT_FALSE(item("notificationsPane"));
    // Lowered first, so the flag seen afterwards can only come from the click.
    h->setNeedsOnboarding(false);
    click(item("startTour"));
    EXPECT_TRUE(h->needsOnboarding());
}

// Every pane names the Linux desktop's own things: the keyring, the file manager, this
// computer, never the other platform's.
TEST_F(SettingsWindow, PanesNameTheDesktopsOwnThings) {
    // A std::function because it calls itself. Hidden items are skipped with their whole subtree,
    // and items without a text property would otherwise add empty strings.
    std::function<void(QQuickItem*, QStringList&)> texts = [&](QQuickItem* from, QStringList& out) {
        for (auto* child : from->childItems()) {
            if (!child->isVisible()) continue;
            if (child->metaObject()->indexOfProperty("text") >= 0) out << child->property("text").toString();
            texts(child, out);
        }
    };
    for (const char* section : {"general", "agents", "apps", "notifications", "mobile", "advanced"}) {
        SCOPED_TRACE(section);
        // Pane names follow the section's id: "apps" gives "appsPane".
        const std::string pane = std::string(section) + "Pane";
        h->setSettingsRequest(std::string(section));
        ASSERT_TRUE(waitUntil([&] { return item(pane.c_str()) != nullptr; }));
        QStringList shown;
        texts(item(pane.c_str()), shown);
        // With no texts collected, the loop below would pass without checking anything.
        ASSERT_FALSE(shown.isEmpty());
        for (const QString& t : shown)
            for (const char* word : {"Keychain", "Finder", "this Mac", "Dock"})
                EXPECT_FALSE(t.contains(QLatin1String(word))) << t.toStdString();
        // Joined by line breaks, so the sentence must stand within a single item's text.
        if (pane == "appsPane") EXPECT_TRUE(shown.join('\n').contains("The key stays in your keyring"));
    }
}

} // namespace
} // namespace didid::test
