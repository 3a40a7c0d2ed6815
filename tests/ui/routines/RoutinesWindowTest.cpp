// The routines page in the main window, reached through navigation, over the application's
// model (a real engine without agents), driven by real clicks and keys: a routine created
// through the editor from a template, a refused schedule, Escape and Ctrl+S taken by the
// sheet before the window's own, pause, run now and delete with its question.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "core/query/Q.h"
#include "core/query/QInterface.h"
#include "ui/app/Navigation.h"
#include "ui/design/TokensQml.h"
#include "ui/routines/RoutineEditor.h"
#include "ui/routines/RoutinesPage.h"
#include "ui/design/PlainTip.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

struct RoutinesWindow : didid::test::WindowTest {
    ModelHarness h{[] {
        ModelHarness::Options o;
        o.env.skipOnboarding = "1";
        return o;
    }()};
    Company company;
    std::unique_ptr<MainWindow> win;
    QQuickWindow* window = nullptr;
    // The window's own Escape and Ctrl+S, counted.
    std::unique_ptr<QSignalSpy> escapes;
    std::unique_ptr<QSignalSpy> toggles;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2 && h->snap().routines.size() == 1; }));

        win = std::make_unique<MainWindow>(h.model());
        ASSERT_TRUE(win->window());
        window = win->window();
        ASSERT_TRUE(win->windowEscape() && win->shortcut("Ctrl+S"));
        escapes = std::make_unique<QSignalSpy>(win->windowEscape(), SIGNAL(unclaimedEscape()));
        toggles = std::make_unique<QSignalSpy>(win->shortcut("Ctrl+S"), SIGNAL(activated()));
        inEvent([&] { h->navigation().navigate(Route::page(Route::Kind::routines)); });
        ASSERT_TRUE(waitUntil([&] { return cards().size() == 1 && page(); }));
    }

    void TearDown() override {
        escapes.reset();
        toggles.reset();
        win.reset();
    }

    RoutinesPageModel* page() {
        // The board hosts the routines as its own part.
        auto* view = item("routinesHost");
        return view ? qobject_cast<RoutinesPageModel*>(view->property("model").value<QObject*>()) : nullptr;
    }
    static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    static QQuickItem* in(QQuickItem* from, const char* name) {
        if (!from) return nullptr;
        std::vector<QQuickItem*> found;
        collect(from, QString::fromLatin1(name), found);
        for (auto* f : found)
            if (f->isVisible()) return f;
        return found.empty() ? nullptr : found.front();
    }
    QQuickItem* item(const char* name) { return in(window->contentItem(), name); }
    std::vector<QQuickItem*> cards() {
        std::vector<QQuickItem*> found, shown;
        collect(window->contentItem(), QStringLiteral("routineCard"), found);
        for (auto* c : found)
            if (c->isVisible()) shown.push_back(c);
        return shown;
    }
    QQuickItem* cardNamed(const QString& name) {
        for (auto* c : cards())
            if (c->property("name").toString() == name) return c;
        return nullptr;
    }
    void click(QQuickItem* target) { didid::test::click(window, target); }
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window, key, mods); }
    std::vector<Routine> stored() {
        return h.read([&](Connection& c) { return Q::companyRoutines(c, company.id); });
    }
    std::optional<Routine> storedNamed(const std::string& name) {
        for (auto& r : stored())
            if (r.name == name) return r;
        return std::nullopt;
    }
    // Picks a template from the new-routine menu.
    void startTemplate(const char* entry) {
        click(item("newRoutineButton"));
        QQuickItem* choice = nullptr;
        // The menu's items live in the window's overlay, below its content item.
        ASSERT_TRUE(waitUntil([&] {
            choice = item(entry);
            return choice && choice->isVisible() && choice->width() > 0;
        }));
        click(choice);
        ASSERT_TRUE(waitUntil([&] { return item("routineEditor") && item("routineEditor")->isVisible(); }));
    }
    void focusName() {
        click(item("routineNameField"));
        ASSERT_TRUE(waitUntil([&] { return item("routineNameField")->hasActiveFocus(); }));
    }
};

TEST_F(RoutinesWindow, CreatePauseRunAndDeleteByClicksAndKeys) {
    EXPECT_TRUE(cardNamed("Daily brief"));
    EXPECT_FALSE(item("followUpsSection")->isVisible());

    // Escape closes the sheet without writing, and the window's Escape never hears it.
    startTemplate("templateStandup");
    focusName();
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !page()->editor()->isOpen(); }));
    EXPECT_EQ(escapes->count(), 0);
    EXPECT_EQ(stored().size(), 1u);

    // Weekly retro: a schedule that does not parse shows the warning and Return writes nothing.
    startTemplate("templateRetro");
    EXPECT_EQ(item("routineEditorTitle")->property("text").toString(), QStringLiteral("New routine"));
    EXPECT_EQ(item("routineSave")->property("text").toString(), QStringLiteral("Create routine"));
    click(item("routinePreset_Custom"));
    ASSERT_TRUE(waitUntil([&] { return item("routineCronField") && item("routineCronField")->isVisible(); }));
    click(item("routineCronField"));
    item("routineCronField")->setProperty("text", QString());
    type("0 9 * *");
    ASSERT_TRUE(waitUntil([&] { return item("routinePreviewInvalid")->isVisible(); }));
    EXPECT_FALSE(item("routineSave")->isEnabled());
    press(Qt::Key_Return);
    ASSERT_TRUE(h.drain());
    EXPECT_TRUE(page()->editor()->isOpen());
    EXPECT_EQ(stored().size(), 1u);

    // Back to weekly, renamed; Ctrl+S saves (the window's Ctrl+S stays quiet).
    click(item("routinePreset_Weekly"));
    ASSERT_TRUE(waitUntil([&] { return !item("routinePreviewInvalid")->isVisible(); }));
    EXPECT_TRUE(item("routinePreviewNext")->property("text").toString().startsWith("next "));
    focusName();
    type(" 2");
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !page()->editor()->isOpen(); }));
    EXPECT_EQ(toggles->count(), 0);
    auto retro = storedNamed("Weekly retro 2");
    ASSERT_TRUE(retro);
    EXPECT_EQ(retro->cron, "0 16 * * 5");
    EXPECT_EQ(retro->taskTitleTemplate, "Weekly retro \u2014 {date}");
    EXPECT_TRUE(retro->nextRunAt);
    QQuickItem* card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = cardNamed("Weekly retro 2")); }));
    EXPECT_TRUE(in(card, "routineTaskPill")->isVisible());
    EXPECT_EQ(in(card, "routineKindPill")->property("text").toString(), QStringLiteral("Report"));

    // Pause by the switch: "Paused", no next run stored.
    click(in(card, "routineSwitch"));
    ASSERT_TRUE(waitUntil([&] {
        card = cardNamed("Weekly retro 2");
        return card && in(card, "routineNext")->property("text").toString() == QStringLiteral("Paused");
    }));
    EXPECT_FALSE(storedNamed("Weekly retro 2")->enabled);
    EXPECT_FALSE(storedNamed("Weekly retro 2")->nextRunAt);
    EXPECT_LT(card->opacity(), 1.0);

    // Run now fires it and leaves it enabled.
    click(in(card, "routineRunNow"));
    ASSERT_TRUE(waitUntil([&] {
        auto r = storedNamed("Weekly retro 2");
        return r && r->lastRunAt && r->enabled;
    }, std::chrono::seconds(10)));
    ASSERT_TRUE(waitUntil([&] {
        card = cardNamed("Weekly retro 2");
        return card && in(card, "routineLast")->isVisible();
    }));
    EXPECT_TRUE(in(card, "routineLast")->property("text").toString().startsWith("Last: "));

    // Delete asks first; Cancel keeps it, Delete removes it.
    click(in(card, "routineDelete"));
    ASSERT_TRUE(waitUntil([&] { return item("routineDeleteConfirm")->isVisible(); }));
    EXPECT_EQ(item("routineDeleteTitle")->property("text").toString(), QStringLiteral("Delete \u201cWeekly retro 2\u201d?"));
    click(item("routineDeleteCancel"));
    ASSERT_TRUE(waitUntil([&] { return !item("routineDeleteConfirm")->isVisible(); }));
    EXPECT_TRUE(storedNamed("Weekly retro 2"));
    click(in(cardNamed("Weekly retro 2"), "routineDelete"));
    ASSERT_TRUE(waitUntil([&] { return item("routineDeleteConfirm")->isVisible(); }));
    click(item("routineDeleteConfirmButton"));
    ASSERT_TRUE(waitUntil([&] { return !cardNamed("Weekly retro 2"); }));
    EXPECT_FALSE(storedNamed("Weekly retro 2"));
    for (const auto& t : h->notices().toasts()) EXPECT_NE(t.title, "Couldn't do that") << t.body;
}

// A time typed into the schedule's hour or minute counts without leaving the field: Save
// pressed at once stores what the field shows, and a number past the end is taken as the
// last one the field allows.
TEST_F(RoutinesWindow, ATypedTimeIsSavedWithoutLeavingItsField) {
    ASSERT_EQ(stored().front().cron, "0 9 * * 1-5");
    struct Case {
        const char* field;
        const char* typed;
        const char* shown;
        const char* cron;
    };
    const Case cases[] = {
        {"routineHourPicker", "7", "7", "0 7 * * 1-5"},
        {"routineMinuteOfHourPicker", "45", "45", "45 7 * * 1-5"},
        {"routineHourPicker", "99", "23", "45 23 * * 1-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        click(in(cardNamed("Daily brief"), "routineEdit"));
        ASSERT_TRUE(waitUntil([&] { return item("routineEditor") && item("routineEditor")->isVisible(); }));
        QQuickItem* field = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (field = item(c.field)) && field->isVisible(); }));
        click(field);
        ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
        press(Qt::Key_A, Qt::ControlModifier);
        type(QString::fromLatin1(c.typed));
        EXPECT_EQ(field->property("text").toString(), QString::fromLatin1(c.shown));
        // Straight to Save: the field keeps the keys until the press.
        click(item("routineSave"));
        ASSERT_TRUE(waitUntil([&] { return !page()->editor()->isOpen(); }));
        EXPECT_TRUE(waitUntil([&] { return stored().front().cron == c.cron; })) << stored().front().cron;
    }
    for (const auto& t : h->notices().toasts()) EXPECT_NE(t.title, "Couldn't do that") << t.body;
}

// A schedule stored before it was checked (older data) shows on its card as broken, with
// why, in place of its next run.
TEST_F(RoutinesWindow, AStoredScheduleThatCannotBeReadShowsAsBroken) {
    auto brief = stored().front();
    EXPECT_FALSE(in(cardNamed("Daily brief"), "routineBrokenIcon")->isVisible());
    brief.cron = "75 9 * * 1-5";
    brief.nextRunAt.reset();
    h.write([&](Connection& c) { c.update(brief); });
    QQuickItem* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        card = cardNamed("Daily brief");
        return card && in(card, "routineNext")->property("text").toString() ==
                           QStringLiteral("Broken: Not a valid cron expression (5 fields: minute hour day month weekday)");
    }));
    EXPECT_TRUE(in(card, "routineBrokenIcon")->isVisible());
}

// The menu's tip says what it offers, and, in a workspace without anyone, why it is
// disabled: the disabled button takes no hover itself.
TEST_F(RoutinesWindow, TheMenusTipSaysWhyItIsDisabled) {
    QQuickItem* menu = item("newRoutineButton");
    ASSERT_TRUE(menu);
    QObject* tip = qmlAttachedPropertiesObject<PlainTip>(menu);
    ASSERT_TRUE(tip);
    auto hover = [&] {
        QTest::mouseMove(window, QPoint(5, 5));
        EXPECT_TRUE(waitUntil([&] { return !tip->property("visible").toBool(); }));
        QTest::mouseMove(window, menu->mapToScene(QPointF(menu->width() / 2, menu->height() / 2)).toPoint());
        return waitUntil([&] { return tip->property("visible").toBool(); });
    };
    EXPECT_TRUE(menu->property("available").toBool());
    ASSERT_TRUE(hover());
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Create a routine from a template"));

    // Nobody left: the service never fires the chief of staff, the row can say so all the same.
    h.write([&](Connection& c) {
        c.exec("UPDATE employee SET firedAt = '2026-01-01T00:00:00.000Z' WHERE companyId = '" + company.id + "'");
    });
    ASSERT_TRUE(waitUntil([&] { return h->snap().employees.empty() && !page()->canCreate(); }));
    ASSERT_TRUE(h->snap().employees.empty());
    EXPECT_FALSE(menu->property("available").toBool());
    ASSERT_TRUE(hover()) << "a disabled menu shows no tip";
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Hire someone first"));
}

// While the editor is up the page behind takes no hover: a card's button under the sheet is
// not hovered, so its tip never shows through.
TEST_F(RoutinesWindow, TheSheetKeepsHoverFromThePageBehind) {
    // Wide enough for the card's own buttons.
    window->resize(1400, 900);
    QQuickItem* runNow = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (runNow = in(cards().front(), "routineRunNow")) && runNow->isVisible(); }));
    const QPoint over = runNow->mapToScene(QPointF(runNow->width() / 2, runNow->height() / 2)).toPoint();
    QTest::mouseMove(window, over);
    ASSERT_TRUE(waitUntil([&] { return runNow->property("hovered").toBool(); }));
    QTest::mouseMove(window, QPoint(2, 2));
    ASSERT_TRUE(waitUntil([&] { return !runNow->property("hovered").toBool(); }));

    click(in(cards().front(), "routineEdit"));
    ASSERT_TRUE(waitUntil([&] { return item("routineEditor") && item("routineEditor")->isVisible(); }));
    ASSERT_TRUE(item("routineEditor")->contains(item("routineEditor")->mapFromScene(QPointF(over))));
    // A move is delivered as it is sent: what it hovers is hovered on its return.
    QTest::mouseMove(window, over + QPoint(1, 0));
    QTest::mouseMove(window, over);
    EXPECT_FALSE(runNow->property("hovered").toBool());
}

// A very long name and schedule stored before they were checked (older data) are cut at
// the card's text column, never drawn over its buttons or out of the card.
TEST_F(RoutinesWindow, ALongNameAndScheduleAreCutAtTheCardsTextColumn) {
    auto brief = stored().front();
    brief.name = std::string(5'000, 'N');
    brief.cron = std::string(10'000, '7');
    brief.nextRunAt.reset();
    h.write([&](Connection& c) { c.update(brief); });
    QQuickItem* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        card = cardNamed(QString::fromStdString(brief.name));
        return card && in(card, "routineSchedule")->property("text").toString().size() > 1000;
    }));
    const double cardRight = card->mapToScene({card->width(), 0}).x();
    for (const char* name : {"routineName", "routineSchedule", "routineNext"}) {
        auto* text = in(card, name);
        ASSERT_TRUE(text) << name;
        EXPECT_LT(text->mapToScene({text->width(), 0}).x(), cardRight - 60) << name;
    }
}

} // namespace
} // namespace didid::test
