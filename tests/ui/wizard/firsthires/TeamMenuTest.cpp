// The menu of team presets: its rows as values, and the menu on an offscreen window driven
// by clicks.

#include "ui/wizard/firsthires/TeamMenu.h"
#include "ui/shell/WindowTestSupport.h"

#include "core/templates/TeamPresets.h"
#include "ui/UiTestSupport.h"
#include "ui/design/TokensQml.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace didid::test {
namespace {

// The badge follows the suggested id and the check mark follows the current one, independently, so
// one row can carry both. An id that matches no preset marks no row.
TEST(TeamMenuRowsTest, EveryPresetInOrderWithBadgeAndCheck) {
    struct Case {
        const char* name;
        std::optional<std::string> current;
        std::string suggested;
        std::string badged; // "" for no row
        std::string checked;
    };
    const Case cases[] = {
        {"different rows", "launch", "research-desk", "research-desk", "launch"},
        {"the same row", "solo", "solo", "solo", "solo"},
        {"from no preset", std::nullopt, "launch", "launch", ""},
        {"unknown ids", "first-hires", "nothing", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = teamMenuRows(c.current, c.suggested);
        ASSERT_EQ(rows.size(), TeamPreset::all().size());
        // Ids are appended rather than assigned, so two marked rows would give both ids run
        // together and fail the comparison.
        std::string badged, checked;
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto& preset = TeamPreset::all()[i];
            EXPECT_EQ(rows[i].id, preset.id);
            // The chief is not among a preset's seats but is counted in the number shown.
            EXPECT_EQ(rows[i].headcount, int(preset.seats.size()) + 1);
            if (rows[i].suggested) badged += rows[i].id;
            if (rows[i].current) checked += rows[i].id;
        }
        EXPECT_EQ(badged, c.badged);
        EXPECT_EQ(checked, c.checked);
    }
    // The first preset has no seats at all, so its count is 0 + 1.
    EXPECT_EQ(teamMenuRows(std::nullopt, "").front().headcount, 1); // just the chief
}

// A press decides the fill by itself: 0.12 with or without the pointer over the row. Hover matters
// only while nothing is pressed.
TEST(TeamMenuRowsTest, RowFillFollowsPressAndHover) {
    struct Case {
        bool pressed, hovering;
        double fill;
    };
    for (const auto& c :
         {Case{false, false, 0.0}, Case{false, true, 0.07}, Case{true, true, 0.12}, Case{true, false, 0.12}})
        EXPECT_DOUBLE_EQ(teamMenuRowFill(c.pressed, c.hovering), c.fill);
}

// Loads the menu inside a real QML window, so tests can look up its items and click on them.
struct TeamMenuWindow : didid::test::WindowTest {
    std::unique_ptr<QQmlEngine> engine;
    // Declared after the engine and so destroyed before it, as QML objects must not outlive the
    // engine that made them.
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    QObject* menu = nullptr;

    void SetUp() override {
        // Qt needs its application object before any window or engine is created.
        qtApp();
        // With animations off, items reach their final state at once and can be checked without
        // waiting.
        MotionSingleton::instance().setEnabled(false);
    }

    void open(const QString& current, const QString& suggested) {
        engine = std::make_unique<QQmlEngine>();
        // Lets "import Didid" find the module in the resources built into the program.
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { width: 400; height: 700; visible: true\n"
                          "  property alias menu: menu\n"
                          "  TeamMenu { id: menu }\n}\n",
                          QUrl(QStringLiteral("qrc:/TeamMenuTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // The alias on the window hands out the menu itself, so its properties and signals can be
        // used directly.
        menu = root->property("menu").value<QObject*>();
        ASSERT_TRUE(menu);
        menu->setProperty("current", current);
        menu->setProperty("suggested", suggested);
        // Clicks and positions are only dependable once the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Searches depth first through the visual children, because items made by a repeater or view
    // hang there and need not be QObject children of the menu. Returns the first match, or null.
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == name) return child;
            if (auto* found = find(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* row(const std::string& id) {
        return find(window->contentItem(), QString::fromStdString("teamMenuRow-" + id));
    }
    // A missing row or part counts as not shown. isVisible() is also false when any parent item is
    // hidden.
    bool shows(const std::string& id, const char* part) {
        auto* r = row(id);
        auto* item = r ? find(r, part) : nullptr;
        return item && item->isVisible();
    }
};

TEST_F(TeamMenuWindow, RowsShowTheCatalogueAndAClickPicksOnce) {
    open("launch", "research-desk");
    // The menu is held as a plain QObject, so the signal has to be named by its text.
    QSignalSpy picked(menu, SIGNAL(pick(QString)));
    double lastY = -1;
    for (const auto& preset : TeamPreset::all()) {
        SCOPED_TRACE(preset.id);
        auto* r = row(preset.id);
        ASSERT_TRUE(r);
        EXPECT_GT(r->mapToScene({0, 0}).y(), lastY); // catalogue order, top to bottom
        lastY = r->mapToScene({0, 0}).y();
        EXPECT_EQ(find(r, "teamMenuName")->property("text").toString().toStdString(), preset.name);
        EXPECT_EQ(find(r, "teamMenuHeadcount")->property("text").toInt(), preset.headcount());
        EXPECT_EQ(find(r, "teamMenuBestFor")->property("text").toString().toStdString(), preset.bestFor);
        // The badge and the check must each appear on exactly the one row given to open().
        EXPECT_EQ(shows(preset.id, "teamMenuSuggested"), preset.id == "research-desk");
        EXPECT_EQ(shows(preset.id, "teamMenuCheck"), preset.id == "launch");
    }
    // The current preset too: the host rebuilds the proposal from it afresh.
    for (const char* id : {"solo", "launch"}) {
        auto* r = row(id);
        didid::test::click(window, r);
    }
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked[0][0].toString(), "solo");
    EXPECT_EQ(picked[1][0].toString(), "launch");

    // No proposal from a preset: no check anywhere.
    menu->setProperty("current", QString());
    // The rows must follow a change of "current" while the menu is already on screen.
    for (const auto& preset : TeamPreset::all()) EXPECT_FALSE(shows(preset.id, "teamMenuCheck")) << preset.id;
}

} // namespace
} // namespace didid::test
