// The proposed hire card and the tools check card on an offscreen stage-sized window at
// fixed moments of the clock: the hire button and Return each hire once and only while the
// card takes input; the tools check shows each tool's result or its install command.

#include "ui/UiTestSupport.h"
#include "ui/design/SymbolMap.h"
#include "ui/design/TokensQml.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/tour/TourStageTypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace didid::test {
namespace {

// Hosts one card in a real window, with a clock and actions the tests drive by hand. A test calls
// host() first, then at() to fix a moment; find() and text() see only what a user could see, while
// clickAt() also reaches hidden items.
struct TourCardsWindow : didid::test::WindowTest {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // These three point into the object tree that root owns and are valid only as long as root is.
    QQuickWindow* window = nullptr;
    TourClock* clock = nullptr;
    TourActions* actions = nullptr;
    int hires = 0;

    void SetUp() override {
        // The application has to exist before the QML engine and any window are made.
        qtApp();
        MotionSingleton::instance().setEnabled(false);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override {
        // The scene goes before the engine that created it. The guard covers a setup that stopped
        // early, because TearDown runs even then.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    void host(const char* view) {
        QQmlComponent component(engine.get());
        // The ids bind the clock and actions to the card inside the QML, and the object names let
        // the test find the same two objects from C++.
        component.setData(
            QStringLiteral("import QtQuick\nimport Didid\n"
                           "Window { width: 1000; height: 600; visible: true; color: \"#131416\"\n"
                           "  TourClock { id: clk; objectName: \"clock\" }\n"
                           "  TourActions { id: acts; objectName: \"actions\" }\n"
                           "  %1 { clock: clk; actions: acts }\n}\n")
                .arg(QLatin1String(view))
                .toUtf8(),
            QUrl(QStringLiteral("qrc:/TourCardsTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        clock = root->findChild<TourClock*>(QStringLiteral("clock"));
        actions = root->findChild<TourActions*>(QStringLiteral("actions"));
        ASSERT_TRUE(clock && actions);
        // This only counts. It does not tell the clock about a hire, so the card stays open to
        // input until a test sets one through at().
        actions->onHire = [this] { ++hires; };
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // The item by name if it and every item above it are visible.
    QQuickItem* find(const QString& name) const {
        // Skips a whole branch once an item is hidden or fully transparent. That is needed because
        // opacity() gives an item's own value: a button inside a card faded to 0 still reports 1.
        // A std::function is used so that the lambda can call itself.
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* from) -> QQuickItem* {
            for (auto* child : from->childItems()) {
                if (!child->isVisible() || child->opacity() <= 0) continue;
                if (child->objectName() == name) return child;
                if (auto* found = walk(child)) return found;
            }
            return nullptr;
        };
        return walk(window->contentItem());
    }
    // The same search without the visibility test, for reaching items that find() must not return.
    QQuickItem* anyItem(const QString& name) const {
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* from) -> QQuickItem* {
            for (auto* child : from->childItems()) {
                if (child->objectName() == name) return child;
                if (auto* found = walk(child)) return found;
            }
            return nullptr;
        };
        return walk(window->contentItem());
    }
    QString text(const QString& name) const {
        auto* item = find(name);
        // A marker no label uses, so a hidden item fails a text comparison with a readable message
        // instead of a null pointer.
        return item ? item->property("text").toString() : QStringLiteral("<hidden>");
    }
    // Clicks the item's centre whether or not it shows.
    void clickAt(const QString& name) {
        // Looks among hidden items too, so a click on a vanished button is really sent and the
        // card has to ignore it.
        auto* item = anyItem(name);
        ASSERT_TRUE(item) << name.toStdString();
        didid::test::click(window, item);
    }
    void pressReturn() {
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitForFrame(window));
    }
    // A negative hired value means no hire. Because it is set on every call, a hire from an
    // earlier moment does not linger. Waiting for a frame lets the items take the new pose before
    // they are checked.
    void at(const char* scene, double t, double hired = -1) {
        clock->setMoment(QString::fromLatin1(scene), t);
        clock->setHired(hired);
        ASSERT_TRUE(waitForFrame(window));
    }
};

TEST_F(TourCardsWindow, HireButtonAndReturnEachHireOnceAndNothingOnceHired) {
    host("ProposedHire");
    at("hire", 2);
    auto* card = find(QStringLiteral("hireCard"));
    ASSERT_TRUE(card);
    // The window is 1000 by 600, so the card is centred across it and sits 34 below the middle:
    // 300 + 34.
    const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
    EXPECT_NEAR(centre.x(), 500, 0.5);
    EXPECT_NEAR(centre.y(), 334, 0.5);
    EXPECT_EQ(text(QStringLiteral("hireButtonLabel")), QStringLiteral("Hire Omar"));
    EXPECT_TRUE(find(QStringLiteral("hirePortrait")));
    auto* name = find(QStringLiteral("hireName"));
    ASSERT_TRUE(name);
    // Where the name sits on the card once its text is laid out.
    ASSERT_TRUE(waitForFrame(window));
    const QPointF namePlace = name->mapToItem(card, QPointF(0, 0));

    clickAt(QStringLiteral("hireButton"));
    EXPECT_EQ(hires, 1);
    // Return hires a second time because nothing has recorded the first hire yet. Each action must
    // give exactly one hire, so the count goes from 1 to 2.
    pressReturn();
    EXPECT_EQ(hires, 2);

    // The flow records the hire; from then on the card acts no more.
    at("hire", 2.2, 0);
    EXPECT_EQ(text(QStringLiteral("hireButtonLabel")), QStringLiteral("Hired"));
    EXPECT_FALSE(find(QStringLiteral("hirePortrait")));
    // The hidden portrait keeps its place: the name does not jump.
    EXPECT_EQ(name->mapToItem(card, QPointF(0, 0)), namePlace);
    clickAt(QStringLiteral("hireButton"));
    pressReturn();
    // The label still shows at this moment, so it is the recorded hire that stops the click and
    // the key, not a hidden card.
    EXPECT_EQ(hires, 2);

    // Faded away after the hire, and invisible and deaf in other scenes.
    at("hire", 3, 0.8);
    // 0.8 after the hire is past 0.75, where the card's opacity has reached 0.
    EXPECT_FALSE(find(QStringLiteral("hireCard")));
    // No hire is set in these scenes, so the scene alone must close the card to input.
    for (const char* scene : {"team", "engine"}) {
        at(scene, 2);
        clock->setHired(-1);
        EXPECT_FALSE(find(QStringLiteral("hireCard"))) << scene;
        clickAt(QStringLiteral("hireButton"));
        pressReturn();
        EXPECT_EQ(hires, 2) << scene;
    }
}

// Input opens with the scene, while the entrance starts only at 0.3. At 0.1 the card cannot be
// seen, yet Return works.
TEST_F(TourCardsWindow, HireCardIsInvisibleBeforeItsEntranceButReturnAlreadyHires) {
    host("ProposedHire");
    at("hire", 0.1);
    EXPECT_FALSE(find(QStringLiteral("hireCard")));
    pressReturn();
    EXPECT_EQ(hires, 1);
}

TEST_F(TourCardsWindow, EngineCheckShowsInstallHintsAndSignInState) {
    host("EngineCheck");
    // All rows have answered by 2, the last of them just after 1.9, so later changes to the tools
    // show without moving the clock.
    at("engine", 2);
    ASSERT_TRUE(find(QStringLiteral("engineCard")));

    // git missing: its install command shows, selectable; the others are found.
    actions->setTools({true, std::string("2.1.4"), false, true, std::nullopt});
    ASSERT_TRUE(waitForFrame(window));
    auto* hint = find(QStringLiteral("engineHint1"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->property("text").toString(), QStringLiteral("sudo apt install git"));
    // The command can be selected for copying but not edited.
    EXPECT_TRUE(hint->property("selectByMouse").toBool());
    EXPECT_TRUE(hint->property("readOnly").toBool());
    EXPECT_EQ(text(QStringLiteral("engineStatus0")), QStringLiteral("2.1.4 \u00b7 ready"));
    // Each row has two text items, and only one shows: the selectable hint for an install command,
    // or the plain status otherwise.
    EXPECT_FALSE(find(QStringLiteral("engineStatus1")));

    struct Case {
        // An invalid variant stands for a sign-in check that has not answered. It leaves the field
        // empty below and must read the same as signed in.
        QVariant signedIn;
        QString status;
    };
    for (const auto& c :
         {Case{QVariant(), QStringLiteral("pull requests")}, Case{true, QStringLiteral("pull requests")},
          Case{false, QStringLiteral("installed; run gh auth login for pull requests")}}) {
        TourActions::Tools tools{true, std::nullopt, true, true, std::nullopt};
        if (c.signedIn.isValid()) tools.ghSignedIn = c.signedIn.toBool();
        actions->setTools(tools);
        ASSERT_TRUE(waitForFrame(window));
        EXPECT_EQ(text(QStringLiteral("engineStatus2")), c.status) << c.signedIn.toString().toStdString();
        EXPECT_FALSE(find(QStringLiteral("engineHint2")));
    }

    // Missing gh: the optional tool's dash and its install command.
    actions->setTools({true, std::nullopt, true, false, std::nullopt});
    ASSERT_TRUE(waitForFrame(window));
    EXPECT_EQ(text(QStringLiteral("engineHint2")), QStringLiteral("sudo apt install gh  (optional)"));
    const char32_t minus = *symbols::codepoint("minus");
    // The length of 1 is needed because a single code point has no terminator after it.
    EXPECT_EQ(text(QStringLiteral("engineMark2")), QString::fromUcs4(&minus, 1));
}

// The missing tool is known from the start, but its row keeps looking through 1.0 and gives the
// install command only afterwards.
TEST_F(TourCardsWindow, EngineCheckLooksFirstAndShowsOnlyInItsScene) {
    host("EngineCheck");
    actions->setTools({false, std::nullopt, true, true, std::nullopt});
    at("engine", 1.0);
    EXPECT_EQ(text(QStringLiteral("engineStatus0")), QStringLiteral("looking.."));
    EXPECT_FALSE(find(QStringLiteral("engineHint0")));
    at("engine", 1.2);
    EXPECT_EQ(text(QStringLiteral("engineHint0")), QStringLiteral("npm install -g @divozo/divozo-code"));
    // The time stays at 1.2, so only the change of scene can hide the card.
    at("projects", 1.2);
    EXPECT_FALSE(find(QStringLiteral("engineCard")));
}

} // namespace
} // namespace didid::test
