// The staged people and the CEO's chip on an offscreen stage: where the nodes stand and
// whether they show at moments of every scene, names shown as typed and cut at the card's
// end, and portraits that cover the disc without changing its size.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/design/DesignImages.h"
#include "ui/design/DesignTokens.h"
#include "ui/design/GlyphAvatarStore.h"
#include "ui/design/ThemeVariant.h"
#include "ui/design/TokensQml.h"
#include "ui/tour/TourStageTypes.h"
#include "ui/tour/people/PersonPose.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace didid::test {
namespace {

using Scene = OnboardingState::Scene;

// Takes the expected colour from the design tokens, so the badge checks compare by status and hold
// no colour values of their own.
QColor statusColour(EmployeeStatus status) { return toQColor(tokens::statusColor(status)); }

// Hosts QML in a real but offscreen window and reads the items back. A test calls host() or
// hostStage() first, since window stays null until then, and on the stage moves time with
// setClock() rather than waiting. The fixture owns the store, engine and root object, while window
// is a borrowed pointer into root. cacheTemp stands before cacheDir because members are
// initialised in order and the path comes from it.
struct TourPeopleWindow : didid::test::WindowTest {
    TempDir cacheTemp;
    QString cacheDir = QString::fromStdString(cacheTemp.path().string());
    std::unique_ptr<GlyphAvatarStore> store;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    // The application object has to exist before the engine, and motion is off before any item is
    // created, because the tests read positions straight after a jump of the clock.
    void SetUp() override {
        qtApp();
        MotionSingleton::instance().setEnabled(false);
        // Portraits come from the cache folder only: nothing listens at the service's port.
        QTcpServer closed;
        // Port 0 lets the system pick a free port. The number has to be read while the server
        // still listens, as serverPort() gives 0 after close().
        closed.listen(QHostAddress::LocalHost, 0);
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        closed.close();
        store = std::make_unique<GlyphAvatarStore>(cacheDir, base);
        // The slot gets a bare pointer and the fixture keeps ownership, so TearDown() takes the
        // pointer back before it destroys the store.
        GlyphSlot::setStoreForTests(store.get());
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        DesignImages::install(engine.get());
    }
    void TearDown() override {
        // Teardown runs against the order of setup: the QML objects go while their engine is
        // alive, then the engine, and the store last, once nothing in the scene can ask it for a
        // portrait.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
        GlyphSlot::setStoreForTests(nullptr);
        store.reset();
    }

    // Wraps the body in a 1000 by 600 window, so scene coordinates are stage coordinates and x =
    // 500 is the middle. A failed ASSERT returns from this helper alone, which is why callers wrap
    // it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void host(const QString& body) {
        QQmlComponent component(engine.get());
        component.setData(("import QtQuick\nimport Didid\n"
                           "Window { width: 1000; height: 600; visible: true; color: \"#131416\"\n" +
                           body + "\n}\n")
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/TourPeopleTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // The cast gives null if the root is not a window. Waiting for exposure comes before any
        // grab, since a window not yet exposed may have nothing rendered.
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void hostStage() {
        // The Repeater makes one PersonNode for each id in the clock's cast, and they all share
        // that clock with the chip. The object name "clock" is what setClock() searches for.
        host(QStringLiteral(
            "TourClock { id: stageClock; objectName: \"clock\" }\n"
            "YouChip { clock: stageClock }\n"
            "Repeater { model: stageClock.cast\n"
            "  PersonNode { required property string modelData; clock: stageClock; personId: modelData } }"));
    }

    // Any item by name, visible or not.
    QQuickItem* find(const QString& name, QQuickItem* from = nullptr) const {
        // Walks depth first through childItems(), the visual tree, because items made by a
        // Repeater need not be QObject children of the item they appear in. The first match wins
        // and null means none, so names that repeat in each node, such as personName, need a
        // starting item. The lambda is a std::function so that it can call itself.
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* at) -> QQuickItem* {
            for (auto* child : at->childItems()) {
                if (child->objectName() == name) return child;
                if (auto* found = walk(child)) return found;
            }
            return nullptr;
        };
        return walk(from ? from : window->contentItem());
    }
    QQuickItem* node(std::string_view id) const {
        // The length is passed along because a string_view need not end in a null character.
        return find(QStringLiteral("personNode-") + QString::fromUtf8(id.data(), qsizetype(id.size())));
    }
    void setClock(const StageClock& c) {
        // The clock is not a visual item, so find() can't reach it; findChild() goes through the
        // QObject tree instead.
        auto* clock = root->findChild<TourClock*>(QStringLiteral("clock"));
        ASSERT_TRUE(clock);
        clock->set(c);
        QCoreApplication::processEvents();
        // Layouts (the chip's row) settle when a frame is made, and processing events need
        // not make one; a grab always does.
        window->grabWindow();
    }
    static QPointF centre(QQuickItem* item) {
        // Mapping the item's own middle takes in every offset and scale up to the window, so the
        // result compares directly with stage positions.
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }
    // isVisible() already accounts for hidden parents, but opacity() is the item's own value. The
    // small threshold counts an almost finished fade as hidden.
    static bool shown(QQuickItem* item) { return item->isVisible() && item->opacity() > 0.001; }
    // For a person to look at, when DIDID_TEST_PNG_DIR names a folder.
    void picture(const std::string& name) {
        if (const char* dir = std::getenv("DIDID_TEST_PNG_DIR"))
            window->grabWindow().save(QString(dir) + "/tourpeople-" + QString::fromStdString(name) + ".png");
    }
};

// Builds a clock from defaults, so whatever isn't passed stays as in a fresh StageClock. An empty
// hired or switched means that event has not happened, which differs from 0, the instant it
// happens.
StageClock moment(Scene scene, double t, std::optional<double> hired = std::nullopt,
                  std::optional<double> switched = std::nullopt) {
    StageClock c;
    c.scene = scene;
    c.t = t;
    c.hired = hired;
    c.switched = switched;
    return c;
}

// Uses one stage for all moments and jumps between them, so a node that kept something from the
// moment before would fail here.
TEST_F(TourPeopleWindow, NodesAndChipStandWhereTheClockPutsThem) {
    ASSERT_NO_FATAL_FAILURE(hostStage());
    struct Spot {
        std::string_view id; // empty: the CEO's chip
        bool visible;
        QPointF at;
        // Zero means the width is not checked. A hidden spot leaves its position empty too, and
        // the loop below skips it.
        double width = 0;
    };
    struct Moment {
        std::string name;
        StageClock clock;
        std::vector<Spot> spots;
    };
    // Positions are written out by hand, apart from those in motion. The engineering manager in
    // "chief" is 0.9 of the way up a 172-point rise: 322 - 154.8 = 167.2. The candidate in "hire"
    // is 0.15 into a move of 0.9, with x and y sharing one settled fraction, and at hired = 2 it
    // stands at the end of that move, (486, 440).
    const std::vector<Moment> moments = {
        {"hello",
         moment(Scene::hello, 1),
         {{TourCast::chief, false, {}}, {TourCast::writer, false, {}}, {"", false, {}}}},
        {"chief-early",
         moment(Scene::chief, 2.5),
         {{TourCast::chief, false, {}}, {TourCast::engManager, false, {}}}},
        {"chief",
         moment(Scene::chief, 6),
         {{TourCast::chief, true, {500, 250}, 96},
          {TourCast::engManager, true, {500, 322 - 172 * 0.9}, 52},
          {TourCast::candidate, false, {}},
          {"", false, {}}}},
        {"team",
         moment(Scene::team, 3),
         {{TourCast::chief, true, {500, 264}, 120},
          {TourCast::techLead, true, {166, 440}, 120},
          {TourCast::candidate, false, {}},
          {"", true, {500, 178}}}},
        {"hire",
         moment(Scene::hire, 5, 0.6),
         {{TourCast::candidate,
           true,
           {358 + (486 - 358) * Stage::settle(0.15 / 0.9), 297 + 143 * Stage::settle(0.15 / 0.9)}},
          {"", true, {500, 178}}}},
        {"hired",
         moment(Scene::hire, 5, 2),
         {{TourCast::candidate, true, {486, 440}, 120}, {TourCast::techLead, true, {102, 440}, 120}}},
        {"projects",
         moment(Scene::projects, 5, 40, 0.21),
         {{TourCast::chief, true, {324, 468}, 34},
          {TourCast::candidate, true, {676, 482}, 34},
          {"", false, {}}}},
        {"welcome",
         moment(Scene::welcome, 0.5, 60),
         {{TourCast::chief, false, {}}, {TourCast::candidate, false, {}}}},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        ASSERT_NO_FATAL_FAILURE(setClock(m.clock));
        for (const auto& s : m.spots) {
            auto* item = s.id.empty() ? find(QStringLiteral("youChip")) : node(s.id);
            ASSERT_TRUE(item) << s.id;
            EXPECT_EQ(shown(item), s.visible) << s.id;
            if (!s.visible) continue;
            EXPECT_NEAR(centre(item).x(), s.at.x(), 0.01) << s.id;
            EXPECT_NEAR(centre(item).y(), s.at.y(), 0.01) << s.id;
            if (s.width > 0) EXPECT_NEAR(item->width(), s.width, 0.01) << s.id;
        }
        // Every node, not only the ones named above, follows its pose.
        for (const auto& p : TourPerson::all()) {
            // The table above pins chosen poses to fixed numbers, and this loop ties the QML to
            // personPose() for the whole cast. A wrong pose fails the first check, a node that
            // ignores its pose fails this one.
            const auto pose = personPose(m.clock, p);
            auto* item = node(p.id);
            ASSERT_TRUE(item) << p.id;
            EXPECT_EQ(shown(item), pose.opacity > 0.001) << p.id;
            EXPECT_NEAR(item->opacity(), pose.opacity, 1e-6) << p.id;
            EXPECT_NEAR(centre(item).x(), pose.position.x(), 0.01) << p.id;
            EXPECT_NEAR(centre(item).y(), pose.position.y(), 0.01) << p.id;
            EXPECT_NEAR(item->height(), nodeFrame(pose).height, 0.01) << p.id;
        }
        picture(m.name);
    }
}

TEST_F(TourPeopleWindow, TypedNamesShowAsTypedAndLongOnesEndAtTheCard) {
    ASSERT_NO_FATAL_FAILURE(hostStage());
    auto c = moment(Scene::team, 3);
    // Markup in a name would vanish or turn bold if the text were read as rich text. Expecting "<"
    // as the initial shows that the first typed character is used, whatever it is.
    c.name = "<b>Ada</b>";
    c.chief = "Bartholomew-Maximilian-Featherstonehaugh the Third";
    ASSERT_NO_FATAL_FAILURE(setClock(c));
    auto* you = find(QStringLiteral("youName"));
    ASSERT_TRUE(you);
    EXPECT_EQ(you->property("text").toString(), QStringLiteral("<b>Ada</b>"));
    EXPECT_EQ(you->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(find(QStringLiteral("youInitial"))->property("text").toString(), QStringLiteral("<"));
    // A capsule 36 high around its content, centred above the chart.
    auto* chip = find(QStringLiteral("youChip"));
    EXPECT_EQ(chip->height(), 36);
    // The name's width depends on the font, so this is a lower bound: the chip has to be more than
    // 47 points wider than its text.
    EXPECT_GT(chip->width(), 5 + 26 + 8 + you->implicitWidth() + 8);
    EXPECT_NEAR(centre(chip).x(), 500, 0.01);

    auto* chief = node(TourCast::chief);
    ASSERT_TRUE(chief);
    auto* name = find(QStringLiteral("personName"), chief);
    ASSERT_TRUE(name);
    // The card shows the chief's name up to the first space; hyphens don't end it.
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Bartholomew-Maximilian-Featherstonehaugh"));
    EXPECT_EQ(name->property("textFormat").toInt(), int(Qt::PlainText));
    // Makes sure the case tests something: the text has to want more than the card's 120 points,
    // while the card itself stays at 120.
    EXPECT_GT(name->implicitWidth(), 120);
    EXPECT_NEAR(chief->width(), 120, 0.01);

    // Nothing of the name shows past the card's end, and some of it shows inside.
    const QImage shot = window->grabWindow();
    picture("long-name");
    const QRectF card = chief->mapRectToScene(QRectF(0, 0, chief->width(), chief->height()));
    // Counts light pixels in the columns from x0 up to but not including x1, leaving out 4 rows at
    // the top and bottom so the card's edges don't count. Scene coordinates serve as pixel
    // indices, which needs a device pixel ratio of 1.
    auto bright = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = int(card.top()) + 4; y < int(card.bottom()) - 4; ++y)
                if (qGray(shot.pixel(x, y)) > 150) ++n;
        return n;
    };
    // The card is centred at 500 and 120 wide, so it ends at 560 and the columns searched are 561
    // to 619. The second check guards against passing because no text was drawn at all.
    EXPECT_EQ(bright(int(card.right()) + 1, int(card.right()) + 60), 0);
    EXPECT_GT(bright(int(card.left()) + 40, int(card.right()) - 2), 0);
}

TEST_F(TourPeopleWindow, BadgesShowOnOpenCardsAndTellWorkFromIdle) {
    ASSERT_NO_FATAL_FAILURE(hostStage());
    // Each node has a badge of the same name, so the search starts inside one person's node. It is
    // repeated at every use and so reads the state after the latest setClock().
    auto badge = [&](std::string_view id) { return find(QStringLiteral("personBadge"), node(id)); };
    ASSERT_NO_FATAL_FAILURE(setClock(moment(Scene::team, 0.6)));
    EXPECT_FALSE(badge(TourCast::designer)->isVisible()); // the card is still opening
    ASSERT_NO_FATAL_FAILURE(setClock(moment(Scene::team, 2)));
    ASSERT_TRUE(badge(TourCast::designer)->isVisible());
    // Copied as a value, so it outlives the jump to 3.5, where the designer's badge has to have
    // changed colour.
    const auto idle = badge(TourCast::designer)->property("color").value<QColor>();
    EXPECT_EQ(badge(TourCast::techLead)->property("color").value<QColor>(),
              statusColour(EmployeeStatus::working));
    ASSERT_NO_FATAL_FAILURE(setClock(moment(Scene::team, 3.5)));
    EXPECT_NE(badge(TourCast::designer)->property("color").value<QColor>(), idle);
    EXPECT_EQ(idle, statusColour(EmployeeStatus::idle));
}

TEST_F(TourPeopleWindow, ThePortraitCoversTheDiscWithoutResizing) {
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    QDir().mkpath(cacheDir);
    // The picture has to be in the cache under the very name the avatar asks for, and before
    // host() creates that avatar. It is 64 pixels wide while the disc is 52, so a disc that took
    // the picture's size would be noticed.
    ASSERT_TRUE(red.save(store->filePath(QStringLiteral("glyphs"), QStringLiteral("Chief of Staff"))));
    ASSERT_NO_FATAL_FAILURE(host(QStringLiteral(
        "TourAvatar { objectName: \"pictured\"; x: 100; y: 100; name: \"Chief of Staff\"; hue: 0.58; size: "
        "52 }\n"
        "TourAvatar { objectName: \"bare\"; x: 300; y: 100; name: \"Nobody Here\"; hue: 0.58; size: 52 }")));
    // The portrait may arrive some frames after the window shows, so this grabs repeatedly until
    // the disc's middle, 100 + 52 / 2 = 126, turns red.
    ASSERT_TRUE(waitUntil([&] {
        const QColor c = window->grabWindow().pixelColor(126, 126);
        return c.red() > 200 && c.green() < 60;
    })) << "the portrait never showed";
    const QImage shot = window->grabWindow();
    picture("avatars");
    EXPECT_EQ(find(QStringLiteral("pictured"))->width(), 52);
    EXPECT_EQ(find(QStringLiteral("pictured"))->height(), 52);
    // This point is 25 points left of and above the centre, about 35 away, and the radius is 26. A
    // square portrait would cover it.
    EXPECT_EQ(shot.pixelColor(101, 101), QColor("#131416")); // outside the circle
    // The bare disc: a blue gradient, light at the top-left and darker at the bottom-right.
    const QColor topLeft = shot.pixelColor(312, 112);
    // The second disc is centred at (326, 126), so the two samples lie 14 points either side of it
    // on the diagonal, about 20 from the centre and inside the radius.
    const QColor bottomRight = shot.pixelColor(340, 140);
    EXPECT_GT(topLeft.blue(), topLeft.red());
    EXPECT_GT(topLeft.value(), bottomRight.value() + 30);
    EXPECT_EQ(shot.pixelColor(301, 101), QColor("#131416"));
}

} // namespace
} // namespace didid::test
