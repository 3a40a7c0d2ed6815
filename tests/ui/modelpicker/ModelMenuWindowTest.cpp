// The composer's model chip on an offscreen window over the application's model, driven by
// real keys and clicks: the panel's search, arrows and Enter, the picker's keys, and what
// is stored (never the employee's status). Also the chip's and the panel's view models
// over the same model: texts, refusals, list and highlight, the effort bar's preview.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "agent/session/LiveFeed.h"
#include "core/query/Q.h"
#include "ui/app/LiveState.h"
#include "ui/composer/ChatComposer.h"
#include "ui/composer/ComposerModel.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/modelpicker/ModelPickerModels.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

struct ModelMenuWindow : didid::test::WindowTest {
    ModelHarness h;
    Company company;
    Employee nora;
    std::unique_ptr<ChatComposer> chat;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
        for (const auto& e : h->snap().employees)
            if (e.name != "Iris Chen") nora = e;
        // Without an agent tool the office's first wake of Nora ends in an error status;
        // after that nothing but the test writes her status.
        ASSERT_TRUE(waitUntil([&] { return stored().status == EmployeeStatus::error; }));
    }

    void TearDown() override {
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
        chat.reset();
    }

    Employee stored() {
        return h.read([&](Connection& c) { return *Q::byId<Employee>(c, nora.id); });
    }
    void store(const std::function<void(Employee&)>& edit) {
        h.write([&](Connection& c) {
            auto e = *Q::byId<Employee>(c, nora.id);
            edit(e);
            c.update(e);
        });
    }
    // Waits until the snapshot shows Nora's row as stored.
    bool snapCaughtUp() {
        const Employee want = stored();
        return waitUntil([&] {
            const Employee* e = h->snap().employee(nora.id);
            return e && *e == want;
        });
    }

    // The composer card of a chat with Nora, its field focused.
    void open() {
        chat = std::make_unique<ChatComposer>(h.model(), nora, std::nullopt);
        engine = std::make_unique<QQmlEngine>();
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: win; width: 900; height: 700; visible: true\n"
                          "  required property ChatComposer chat\n"
                          "  Item { objectName: \"elsewhere\"; width: 10; height: 10 }\n"
                          "  ComposerCard { width: parent.width; anchors.bottom: parent.bottom; chat: win.chat }\n}\n",
                          QUrl(QStringLiteral("qrc:/ModelMenuTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.createWithInitialProperties({{"chat", QVariant::fromValue(chat.get())}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        chat->composer()->setFocused(true);
        ASSERT_TRUE(waitUntil([&] { return field() && field()->hasActiveFocus(); }));
    }

    // Repeaters' rows and the popup's items are found through the visual tree.
    QQuickItem* item(const QString& name) {
        if (auto* found = root->findChild<QQuickItem*>(name)) return found;
        return visualChild(window->contentItem(), name);
    }
    static QQuickItem* visualChild(QQuickItem* from, const QString& name) {
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == name) return child;
            if (auto* found = visualChild(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* field() { return item("composerField"); }
    QQuickItem* chip() { return item("modelMenuChip"); }
    QString text(const QString& name) {
        auto* i = item(name);
        return i ? i->property("text").toString() : QString("(missing " + name + ")");
    }
    bool panelOpen() {
        auto* s = item("modelSearch");
        return s && s->isVisible();
    }
    void click(QQuickItem* target) { didid::test::click(window, target); }
    void type(const std::string& s) {
        for (char c : s) QTest::keyClick(window, c);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window, key, mods); }
};

TEST_F(ModelMenuWindow, SearchArrowAndEnterPickAModelAndTheStatusStays) {
    // Paused: the harness's engine leaves that status alone.
    store([](Employee& e) {
        e.status = EmployeeStatus::paused;
        e.fastMode = true;
        e.effort = "xhigh";
    });
    ASSERT_TRUE(snapCaughtUp());
    open();
    EXPECT_EQ(text("modelMenuName"), "Opus 5.5");
    EXPECT_EQ(text("modelMenuEffort"), "Extra high");
    ASSERT_TRUE(item("modelMenuBolt"));
    EXPECT_TRUE(item("modelMenuBolt")->isVisible());

    click(chip());
    ASSERT_TRUE(waitUntil([&] { return panelOpen() && item("modelSearch")->hasActiveFocus(); }));
    EXPECT_FALSE(item("modelFooterNote")->isVisible());

    type("son");
    // The first match is highlighted; Down moves to the next one.
    auto* panel = root->findChild<ModelPanelModel*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->highlight(), "divozo-sonnet-5-5");
    press(Qt::Key_Down);
    EXPECT_EQ(panel->highlight(), "divozo-sonnet-5");
    // The arrows never moved the text cursor.
    EXPECT_EQ(item("modelSearch")->property("cursorPosition").toInt(), 3);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return stored().model == "divozo-sonnet-5"; }));
    EXPECT_TRUE(waitUntil([&] { return !panelOpen(); }));
    Employee after = stored();
    // Sonnet 5 has no fast mode: off in the same write; the effort is kept as stored.
    EXPECT_FALSE(after.fastMode);
    EXPECT_EQ(after.effort, "xhigh");
    EXPECT_EQ(after.status, EmployeeStatus::paused);
    ASSERT_TRUE(waitUntil([&] { return text("modelMenuName") == "Sonnet 5"; }));
    EXPECT_FALSE(item("modelMenuBolt")->isVisible());
}

TEST_F(ModelMenuWindow, EscapeClosesAndReturnWithoutHighlightOutsideASearchPicksNothing) {
    open();
    click(chip());
    ASSERT_TRUE(waitUntil([&] { return panelOpen() && item("modelSearch")->hasActiveFocus(); }));
    auto* panel = root->findChild<ModelPanelModel*>();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->highlight(), "");
    press(Qt::Key_Return);
    EXPECT_TRUE(panelOpen());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !panelOpen(); }));
    // A new opening starts with an empty search.
    click(chip());
    ASSERT_TRUE(waitUntil([&] { return panelOpen(); }));
    EXPECT_EQ(text("modelSearch"), "");
    // Up from Opus 5.5 (Nora's model) highlights Fable 5.1; a click on a row picks it too.
    press(Qt::Key_Up);
    panel = root->findChild<ModelPanelModel*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->highlight(), "divozo-fable-5-1");
    click(item("modelRow:divozo-haiku-4-5"));
    ASSERT_TRUE(waitUntil([&] { return stored().model == "divozo-haiku-4-5"; }));
    EXPECT_TRUE(waitUntil([&] { return !panelOpen(); }));
    EXPECT_EQ(stored().model, "divozo-haiku-4-5");
}

TEST_F(ModelMenuWindow, KeysCycleEffortPickModelsAndToggleFastOnlyWhileTheBoxHasFocusOrThePanelIsOpen) {
    store([](Employee& e) { e.status = EmployeeStatus::paused; });
    ASSERT_TRUE(snapCaughtUp());
    open();
    const auto chord = Qt::ControlModifier | Qt::AltModifier;
    press(Qt::Key_E, chord);
    ASSERT_TRUE(waitUntil([&] { return stored().effort == std::optional<std::string>("low"); }));
    // Each press reads what the last one stored.
    press(Qt::Key_E, chord);
    press(Qt::Key_E, chord);
    ASSERT_TRUE(waitUntil([&] { return stored().effort == std::optional<std::string>("high"); }));
    EXPECT_TRUE(waitUntil([&] { return text("modelMenuEffort") == "High"; }));
    press(Qt::Key_B, chord);
    ASSERT_TRUE(waitUntil([&] { return stored().fastMode; }));
    // The third current model, Sonnet 5.5: fast mode goes off with it.
    press(Qt::Key_3, chord);
    ASSERT_TRUE(waitUntil([&] { return stored().model == "divozo-sonnet-5-5"; }));
    EXPECT_FALSE(stored().fastMode);
    EXPECT_EQ(stored().status, EmployeeStatus::paused);
    // The keys did not type into the message box.
    EXPECT_EQ(chat->composer()->draft(), "");

    // Focus elsewhere and the panel closed: the keys are not bound.
    ASSERT_TRUE(snapCaughtUp());
    item("elsewhere")->forceActiveFocus();
    ASSERT_TRUE(waitUntil([&] { return !chat->composer()->focused(); }));
    press(Qt::Key_E, chord);
    press(Qt::Key_1, chord);
    // A write the keys began would be stored once the frame after them is drawn and the
    // writes are done.
    ASSERT_TRUE(waitForFrame(window));
    ASSERT_TRUE(waitForOfficeCalls());
    EXPECT_EQ(stored().effort, std::optional<std::string>("high"));
    EXPECT_EQ(stored().model, "divozo-sonnet-5-5");

    // The open panel carries them.
    click(chip());
    ASSERT_TRUE(waitUntil([&] { return panelOpen(); }));
    press(Qt::Key_E, chord);
    ASSERT_TRUE(waitUntil([&] { return stored().effort == std::optional<std::string>("xhigh"); }));
    EXPECT_TRUE(panelOpen());
    // The fast switch is off and cannot be turned on Sonnet 5.5; on Opus 5.5 it saves.
    EXPECT_FALSE(item("modelFastSwitch")->isEnabled());
    press(Qt::Key_2, chord);
    ASSERT_TRUE(waitUntil([&] { return item("modelFastSwitch")->isEnabled(); }));
    EXPECT_EQ(stored().model, "divozo-opus-5-5");
    click(item("modelFastSwitch"));
    ASSERT_TRUE(waitUntil([&] { return stored().fastMode; }));
    EXPECT_TRUE(waitUntil([&] { return item("modelFastSwitch")->property("checked").toBool(); }));
    EXPECT_TRUE(panelOpen());
    EXPECT_EQ(stored().status, EmployeeStatus::paused);
}

TEST_F(ModelMenuWindow, EffortBarPreviewsOnHoverAndAClickStoresOrClears) {
    store([](Employee& e) {
        e.model = "divozo-sonnet-4-6";
        e.effort = "xhigh";
    });
    ASSERT_TRUE(snapCaughtUp());
    open();
    // The chip shows the level in effect.
    EXPECT_EQ(text("modelMenuName"), "Sonnet 4.6");
    EXPECT_EQ(text("modelMenuEffort"), "High");
    click(chip());
    ASSERT_TRUE(waitUntil([&] { return panelOpen(); }));
    // An older model opens with the older entries listed.
    EXPECT_TRUE(item("modelRow:divozo-sonnet-4-6"));
    EXPECT_EQ(text("modelEffortLabel"), "High");
    EXPECT_TRUE(item("modelEffortReset")->isVisible());

    auto* low = item("modelEffort:low");
    ASSERT_TRUE(low);
    QTest::mouseMove(window, low->mapToScene(QPointF(low->width() / 2, low->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return text("modelEffortLabel") == "Low"; }));
    EXPECT_EQ(text("modelEffortLine"), "Quick replies and the fewest tokens");
    EXPECT_FALSE(item("modelEffortReset")->isVisible());
    // Hovering the level Sonnet 4.6 lacks previews nothing.
    auto* xhigh = item("modelEffort:xhigh");
    QTest::mouseMove(window, xhigh->mapToScene(QPointF(xhigh->width() / 2, xhigh->height() / 2)).toPoint());
    EXPECT_EQ(text("modelEffortLabel"), "Low");
    click(xhigh);
    ASSERT_TRUE(waitForFrame(window));
    ASSERT_TRUE(waitForOfficeCalls());
    EXPECT_EQ(stored().effort, std::optional<std::string>("xhigh"));

    // High is the level in effect: a click clears the effort; the panel stays open.
    click(item("modelEffort:high"));
    ASSERT_TRUE(waitUntil([&] { return !stored().effort.has_value(); }));
    EXPECT_TRUE(panelOpen());
    click(item("modelEffort:medium"));
    ASSERT_TRUE(waitUntil([&] { return stored().effort == std::optional<std::string>("medium"); }));
    // Leaving the bar ends the preview.
    QTest::mouseMove(window, chip()->mapToScene(QPointF(2, 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return text("modelEffortLabel") == "Medium"; }));
}

TEST_F(ModelMenuWindow, FastRefusalsShowOnTheChipAndInThePanel) {
    ModelMenuModel menu(&h.model());
    ModelPanelModel panel(&h.model());
    menu.setProperty("employeeId", QString::fromStdString(nora.id));
    panel.setProperty("employeeId", QString::fromStdString(nora.id));
    auto refuse = [&](std::optional<std::string> code) {
        h->liveState().handleLive(LiveEvent{LiveEvent::FastMode{nora.id, false, std::move(code)}});
    };
    // Fast mode off with a refusal: no bolt, the ordinary tooltip.
    refuse("pending");
    EXPECT_FALSE(menu.fastShown());
    EXPECT_EQ(menu.tooltip(), "Model, effort and fast mode");
    EXPECT_EQ(panel.fastSymbol(), "bolt.fill");
    EXPECT_EQ(panel.fastSubtitle(), "Faster output at a higher price");

    store([](Employee& e) { e.fastMode = true; });
    ASSERT_TRUE(waitUntil([&] { return menu.fastShown(); }));
    EXPECT_TRUE(menu.fastBlocked());
    EXPECT_EQ(menu.tooltip(), "Fast mode is still being enabled for your account");
    EXPECT_EQ(panel.fastSymbol(), "bolt.slash.fill");
    EXPECT_EQ(panel.fastSubtitle(), "Fast mode is still being enabled for your account");
    refuse("Pending");
    EXPECT_EQ(menu.tooltip(), "Fast mode is unavailable (Pending)");
    refuse(std::nullopt);
    EXPECT_FALSE(menu.fastBlocked());
    EXPECT_EQ(menu.tooltip(), "Model, effort and fast mode");

    // A model without fast mode: no bolt even with fast stored on and a refusal.
    refuse("pending");
    store([](Employee& e) { e.model = "divozo-sonnet-5-5"; });
    ASSERT_TRUE(waitUntil([&] { return !menu.fastShown(); }));
    EXPECT_EQ(menu.tooltip(), "Model, effort and fast mode");
    EXPECT_FALSE(panel.fastOn());
    EXPECT_EQ(panel.fastSubtitle(), "Available on Opus 5.5, Opus 5, or Opus 4.8");
}

TEST_F(ModelMenuWindow, PanelListHighlightAndSearchRules) {
    ModelPanelModel panel(&h.model());
    panel.setProperty("employeeId", QString::fromStdString(nora.id));
    // Outside a search: the current models with their key numbers, the older folded away.
    auto rows = panel.currentRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].toMap()["checked"].toBool(), true);
    EXPECT_EQ(rows[3].toMap()["shortcut"].toInt(), 4);
    EXPECT_TRUE(panel.olderRows().isEmpty());
    EXPECT_FALSE(panel.olderCaption());

    panel.setQuery("sonnet");
    EXPECT_EQ(panel.highlight(), "divozo-sonnet-5-5");
    EXPECT_TRUE(panel.olderCaption());
    EXPECT_EQ(panel.olderRows().size(), 2);
    EXPECT_EQ(panel.currentRows()[0].toMap()["shortcut"].toInt(), 0);
    // Pointer off a row that is not the highlighted one leaves the highlight.
    panel.hoverRow("divozo-sonnet-5", false);
    EXPECT_EQ(panel.highlight(), "divozo-sonnet-5-5");
    panel.hoverRow("divozo-sonnet-5-5", false);
    EXPECT_EQ(panel.highlight(), "");

    panel.setQuery("gpt");
    EXPECT_EQ(panel.noMatch(), "No models match \u201cgpt\u201d");
    panel.move(1);
    EXPECT_EQ(panel.highlight(), "");
    EXPECT_FALSE(panel.pickReturn());
    panel.setQuery("   ");
    EXPECT_FALSE(panel.searching());
    EXPECT_EQ(panel.highlight(), "");
    EXPECT_EQ(panel.currentRows().size(), 4);

    // While Nora works the footer says when a change applies.
    EXPECT_EQ(panel.footerNote(), "");
    store([](Employee& e) { e.status = EmployeeStatus::working; });
    ASSERT_TRUE(waitUntil([&] { return panel.footerNote() == "Applies from Nora's next turn"; }));
}

} // namespace
} // namespace didid::test
