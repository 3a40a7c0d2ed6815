// The letter of appointment on an offscreen window at fixed moments of the stage clock:
// hidden before the welcome scene, shown there with the CEO's name as typed (never as
// markup), its signature drawn only once its moment has come, and leaning toward the
// pointer in the welcome scene only.

#include "ui/UiTestSupport.h"

#include "ui/shell/WindowTestSupport.h"
#include "ui/tour/TourStageTypes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

// Loads the card once per test in a 1000 × 600 window with a clock the test sets by hand.
// setMoment(scene, seconds) stands in for elapsed time, so a picture can be taken at a chosen
// moment without waiting for it.
struct AppointmentCardWindow : didid::test::WindowTest {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // This and the three pointers below are borrowed from the tree under root and end with it.
    QQuickWindow* window = nullptr;
    TourClock* clock = nullptr;
    QObject* letter = nullptr;
    QQuickItem* card = nullptr;

    void SetUp() override {
        qtApp();
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        // The letter and the test share this clock object; its objectName is how SetUp finds it
        // again.
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { width: 1000; height: 600; visible: true; color: \"#131416\"\n"
                          "  property TourClock stageClock: TourClock { objectName: \"clock\" }\n"
                          "  AppointmentCard { clock: stageClock }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/AppointmentCardTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        clock = root->findChild<TourClock*>(QStringLiteral("clock"));
        letter = root->findChild<QObject*>(QStringLiteral("appointmentLetter"));
        card = root->findChild<QQuickItem*>(QStringLiteral("appointmentCard"));
        // Checked here once, so the tests can use these three without checks of their own.
        ASSERT_TRUE(clock && letter && card);
    }
    void TearDown() override {
        // The QML objects have to go before the engine. The check covers a SetUp that ended before
        // there was one.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    // Null if nothing has that name, so check the result before using it.
    QQuickItem* item(const char* name) const { return root->findChild<QQuickItem*>(QLatin1String(name)); }
    // The lean on each axis: 0 at rest, and about −1 with the pointer at the left or top edge.
    QPointF tilt() const { return {letter->property("tiltX").toDouble(), letter->property("tiltY").toDouble()}; }
    QImage grab() { return window->grabWindow(); }
    // For a person to look at: DIDID_TEST_PNG_DIR, or "didid-ui-pngs" in the temporary folder.
    static void keep(const QImage& image, const char* name) {
        // The environment variable wins over the temporary folder. The result of saving is not
        // asserted, so a folder that cannot be written does not change the test's outcome.
        QString dir = qEnvironmentVariable("DIDID_TEST_PNG_DIR", QDir::tempPath() + QStringLiteral("/didid-ui-pngs"));
        QDir().mkpath(dir);
        image.save(dir + QLatin1Char('/') + QLatin1String(name));
    }
    // Pixels of an item's area brighter than mid-grey.
    int brightPixels(const QImage& image, QQuickItem* of) {
        double scale = image.width() / static_cast<double>(window->width());
        QRectF r = of->mapRectToScene(QRectF(0, 0, of->width(), of->height()));
        int n = 0;
        for (int y = static_cast<int>(r.top() * scale); y < static_cast<int>(r.bottom() * scale); ++y)
            for (int x = static_cast<int>(r.left() * scale); x < static_cast<int>(r.right() * scale); ++x)
                if (qGray(image.pixel(x, y)) > 128) ++n;
        return n;
    }
};

TEST_F(AppointmentCardWindow, HiddenBeforeWelcomeThenShowsTheNameAsTyped) {
    clock->setNames(QStringLiteral("<b>Ada</b> &amp;"), QString());
    // The other six scenes, each well into its run, so the card must be hidden by the scene and
    // not just by an early moment.
    for (const char* scene : {"hello", "chief", "team", "hire", "engine", "projects"}) {
        clock->setMoment(QString::fromLatin1(scene), 5);
        EXPECT_FALSE(card->isVisible()) << scene;
        EXPECT_FALSE(card->isEnabled()) << scene;
    }
    // The window's background is far darker than 128, so any count above 0 would come from the
    // card.
    EXPECT_EQ(brightPixels(grab(), card), 0);

    clock->setMoment(QStringLiteral("welcome"), 3);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(card->isEnabled());
    QRectF placed = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    // By 3 s the card is at rest: centred across at 1000 / 2 and 18 below the middle of 600. At
    // 460 wide its left edge is at 270, which the pointer test relies on.
    EXPECT_NEAR(placed.center().x(), 500, 0.5);
    EXPECT_NEAR(placed.center().y(), 318, 0.5);
    EXPECT_NEAR(placed.width(), 460, 0.5);

    auto* name = item("appointeeName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("<b>Ada</b> &amp;"));
    // Every typed character is drawn: markup would leave "Ada &".
    EXPECT_GE(name->property("glyphCount").toInt(), 13) << "the typed name is plain text";
    EXPECT_EQ(item("signerLine")->property("text").toString(), QStringLiteral("Your, Chief of Staff"));
    EXPECT_FALSE(item("appointmentDate")->property("text").toString().isEmpty());

    // Names may change while the card is up: both texts follow at once, with no new moment set.
    clock->setNames(QString(), QStringLiteral("Grace"));
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("You"));
    EXPECT_EQ(item("signerLine")->property("text").toString(), QStringLiteral("Grace, Chief of Staff"));
}

TEST_F(AppointmentCardWindow, TheNameAppearsThenTheSignatureWritesItself) {
    clock->setNames(QStringLiteral("Ada Byron"), QStringLiteral("Grace"));
    auto* name = item("appointeeName");
    auto* signature = item("signature");
    ASSERT_TRUE(name && signature);
    // Nothing of the name at 0.7 and clear ink by 1.4; the bound of 100 rules out a few stray
    // pixels.
    clock->setMoment(QStringLiteral("welcome"), 0.7);
    EXPECT_EQ(brightPixels(grab(), name), 0);
    clock->setMoment(QStringLiteral("welcome"), 1.4);
    EXPECT_GT(brightPixels(grab(), name), 100);

    // The clock steps back from 1.4 to 1.3 here. That works because what is drawn depends on the
    // moment set, not on the moments before it.
    clock->setMoment(QStringLiteral("welcome"), 1.3);
    EXPECT_EQ(brightPixels(grab(), signature), 0);
    // Midway between 1.3, where nothing is written, and 2.4, where the signature is done. The ink
    // must grow in between, so a signature that appeared all at once would fail.
    clock->setMoment(QStringLiteral("welcome"), 1.85);
    int half = brightPixels(grab(), signature);
    clock->setMoment(QStringLiteral("welcome"), 2.4);
    auto done = grab();
    int whole = brightPixels(done, signature);
    EXPECT_GT(half, 20);
    EXPECT_GT(whole, half + 20);
    keep(done, "appointment-card-welcome.png");
}

TEST_F(AppointmentCardWindow, LeansTowardThePointerOnlyInTheWelcomeScene) {
    QPoint corner(271, 184); // just inside the card's top-leading corner when in place

    // The pointer rests where the card would be, and 4 s pass on the clock, yet there must be no
    // lean at all outside welcome.
    clock->setMoment(QStringLiteral("projects"), 5);
    QTest::mouseMove(window, corner);
    QTest::mouseMove(window, corner + QPoint(2, 2));
    clock->setMoment(QStringLiteral("projects"), 9);
    EXPECT_EQ(tilt(), QPointF(0, 0));

    // Moves the pointer off the card before the scene starts, so the lean below begins from rest.
    QTest::mouseMove(window, QPoint(5, 5));
    clock->setMoment(QStringLiteral("welcome"), 3);
    QTest::mouseMove(window, corner);
    QTest::mouseMove(window, corner + QPoint(1, 0));
    // The lean advances by the clock time between two moments. After 0.05 s it must have begun but
    // not arrived, which a jump straight to the end would fail.
    clock->setMoment(QStringLiteral("welcome"), 3.05);
    EXPECT_LT(tilt().x(), -0.05) << "on its way";
    EXPECT_GT(tilt().x(), -0.9);
    clock->setMoment(QStringLiteral("welcome"), 6);
    // The pointer is at x 272, which is 228 left of the centre at 500; over the half width of 230
    // that is about −0.99.
    EXPECT_NEAR(tilt().x(), -1, 0.02);
    EXPECT_NEAR(tilt().y(), -1, 0.02);
    // At full lean the card turns by 1.2 and shifts by 8, both with the sign of the lean.
    EXPECT_NEAR(letter->property("tiltRotation").toDouble(), -1.2, 0.03);
    EXPECT_NEAR(letter->property("shiftX").toDouble(), -8, 0.2);
    keep(grab(), "appointment-card-leaning.png");

    // Leaving springs it back to rest.
    QTest::mouseMove(window, QPoint(5, 5));
    clock->setMoment(QStringLiteral("welcome"), 6.05);
    // Still well over half the lean 0.05 s after the pointer left: the way back is gradual too.
    EXPECT_LT(tilt().x(), -0.5);
    clock->setMoment(QStringLiteral("welcome"), 9);
    EXPECT_NEAR(tilt().x(), 0, 0.01);
    EXPECT_NEAR(tilt().y(), 0, 0.01);

    // A lean does not outlast its scene: shown again, the card starts at rest.
    QTest::mouseMove(window, corner);
    QTest::mouseMove(window, corner + QPoint(1, 1));
    clock->setMoment(QStringLiteral("welcome"), 12);
    EXPECT_LT(tilt().x(), -0.9);
    // The pointer stays over the corner throughout, so the exact zero below shows that the scene
    // change clears the lean, rather than the pointer leaving.
    clock->setMoment(QStringLiteral("projects"), 1);
    clock->setMoment(QStringLiteral("welcome"), 3);
    EXPECT_EQ(tilt(), QPointF(0, 0));
}

} // namespace
} // namespace didid::test
