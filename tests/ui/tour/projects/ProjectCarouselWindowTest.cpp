// The projects scene's carousel in an offscreen window at fixed moments of its clock: the
// arrow keys, a click on a side card and a drag each ask the tour for the right project and
// nothing else; the card in front after a switch; the folder card's footer, strike and
// folder; the swipe hint until the CEO switches.

#include "ui/UiTestSupport.h"
#include "ui/design/TokensQml.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/tour/TourStageTypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace didid::test {
namespace {

using Scene = OnboardingState::Scene;

// Hosts the carousel with a clock the tests set by hand and an actions object that records each
// request in picks. Nothing feeds a pick back into the clock, so the front project changes when a
// test calls at() and not through input. window and clock are borrowed from root and are invalid
// once it is reset.
struct ProjectCarouselWindow : didid::test::WindowTest {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    TourClock* clock = nullptr;
    std::vector<int> picks;

    // An ASSERT that fails here ends the setup early, and the test body is then skipped, so tests
    // can use window and clock without checking them.
    void SetUp() override {
        qtApp();
        MotionSingleton::instance().setEnabled(false);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { width: 1000; height: 600; visible: true; color: \"#131416\"\n"
                          "  TourClock { id: clock; objectName: \"clock\" }\n"
                          "  TourActions { id: actions; objectName: \"actions\" }\n"
                          "  ProjectCarousel { clock: clock; actions: actions }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/ProjectCarouselTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        clock = root->findChild<TourClock*>(QStringLiteral("clock"));
        auto* actions = root->findChild<TourActions*>(QStringLiteral("actions"));
        ASSERT_TRUE(clock && actions);
        // Stores the index exactly as asked, so out-of-range requests such as -1 stay visible to
        // the tests.
        actions->onPick = [this](int index) { picks.push_back(index); };
        // Key events reach an item that has active focus, which needs an active window, so this is
        // asked for before any test sends keys.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        // TearDown() also runs after a failed SetUp(), hence the check. The scene goes before the
        // engine that its objects belong to.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    // Starts from a fresh StageClock each time, so no field lingers from an earlier call. In a
    // switch, switched = 0.0 is its first instant, and a step of 1 brings the new card from the
    // right, -1 from the left. Bindings follow the set at once, so tests read positions without
    // waiting for a frame.
    void at(Scene scene, double t, int project = 0, std::optional<double> switched = std::nullopt,
            int step = 1, bool byYou = false) {
        StageClock c;
        c.scene = scene;
        c.t = t;
        c.project = project;
        c.switched = switched;
        c.projectStep = step;
        c.userSwitched = byYou;
        clock->set(c);
    }

    QQuickItem* find(const QString& name, QQuickItem* from = nullptr) const {
        // Unlike a plain search by name, this skips items that aren't visible, so null also means
        // "not shown" and tests rely on that. Opacity doesn't count: an item faded to 0 is still
        // found unless its visible property is off too.
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
            for (auto* child : item->childItems()) {
                if (child->objectName() == name && child->isVisible()) return child;
                if (auto* found = walk(child)) return found;
            }
            return nullptr;
        };
        return walk(from ? from : window->contentItem());
    }
    // Gathers matches in tree order and goes on searching inside a match. The order matters to the
    // test that compares the figures as a list.
    std::vector<QQuickItem*> findAll(const QString& name, QQuickItem* from) const {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            for (auto* child : item->childItems()) {
                if (child->objectName() == name && child->isVisible()) out.push_back(child);
                walk(child);
            }
        };
        walk(from);
        return out;
    }
    // Slot 0 is the front card, negative slots lie to its left and positive ones to its right.
    // ASSERT can't be used in a function that returns a value, so a missing slot is recorded as a
    // failure and null still comes back.
    QQuickItem* slot(int s) const {
        auto* item = find(QStringLiteral("carouselSlot%1").arg(s));
        EXPECT_TRUE(item) << s;
        return item;
    }
    static QPointF centre(QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }

    void drag(QPoint from, QPoint to) {
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        // Moves in five equal steps ending exactly at the target, e.g. 600 to 520 passes 584, 568,
        // 552 and 536. A single jump might not give a drag handler the movement it needs to take
        // over before the release.
        for (int i = 1; i <= 5; ++i) QTest::mouseMove(window, from + (to - from) * i / 5);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    }
};

TEST_F(ProjectCarouselWindow, ArrowKeysAskForTheNeighbourOfTheFrontProjectOnlyInTheProjectsScene) {
    struct Row {
        Scene scene;
        int project;
        Qt::Key key;
        std::vector<int> picks;
    };
    // At the ends the carousel asks for -1 and 3 as they are; it neither wraps nor clamps, and
    // leaves that to whoever handles the pick. The last two rows expect silence outside the
    // projects scene.
    const Row rows[] = {{Scene::projects, 1, Qt::Key_Left, {0}},  {Scene::projects, 1, Qt::Key_Right, {2}},
                        {Scene::projects, 0, Qt::Key_Left, {-1}}, {Scene::projects, 2, Qt::Key_Right, {3}},
                        {Scene::welcome, 1, Qt::Key_Right, {}},   {Scene::engine, 1, Qt::Key_Left, {}}};
    for (const auto& r : rows) {
        // All rows share one fixture, so picks from the row before have to go first. Comparing the
        // whole list also catches a key that asks twice.
        picks.clear();
        at(r.scene, 3, r.project);
        QTest::keyClick(window, r.key);
        EXPECT_EQ(picks, r.picks) << static_cast<int>(r.scene) << " " << r.project << " " << r.key;
    }
}

TEST_F(ProjectCarouselWindow, ClickingASideCardAsksForItAndTheFrontCardDoesNothing) {
    struct Row {
        Scene scene;
        QPoint at;
        std::vector<int> picks;
    };
    // With project 1 in front, project 0 is centred at x = 178 and project 2 at 822. The point
    // (500, 560) is far below the front card's centre at 290, and the last row clicks a side card
    // in a scene that takes no clicks.
    const Row rows[] = {{Scene::projects, {178, 290}, {0}},
                        {Scene::projects, {822, 290}, {2}},
                        {Scene::projects, {500, 290}, {}},
                        {Scene::projects, {500, 560}, {}},
                        {Scene::welcome, {178, 290}, {}}};
    for (const auto& r : rows) {
        picks.clear();
        at(r.scene, 3, 1);
        didid::test::click(window, QPointF(r.at));
        EXPECT_EQ(picks, r.picks) << r.at.x() << "," << r.at.y();
        // The click is a request; the clock has to keep its project until something else sets it.
        EXPECT_EQ(clock->clock().project, 1) << "only the tour moves the front project";
    }
}

TEST_F(ProjectCarouselWindow, ADragSidewaysBeyondFiftyPointsAsksForTheNextOrPreviousProject) {
    struct Row {
        QPoint from, to;
        std::vector<int> picks;
    };
    // Moving 80 points left asks for the next project and 80 right for the previous one, while 40
    // falls short of the limit. The fourth row drags 242 points from a side card: a list of {0, 0}
    // would mean that both the drag and the card's click had answered.
    const Row rows[] = {{{600, 300}, {520, 300}, {2}},
                        {{600, 300}, {680, 300}, {0}},
                        {{600, 300}, {560, 300}, {}},
                        {{178, 290}, {420, 300}, {0}},
                        {{178, 290}, {186, 290}, {0}}}; // too short to drag: a click on the card
    for (const auto& r : rows) {
        picks.clear();
        at(Scene::projects, 3, 1);
        drag(r.from, r.to);
        EXPECT_EQ(picks, r.picks) << r.from.x() << " -> " << r.to.x();
    }
    picks.clear();
    // 200 points would be plenty in the projects scene, so an empty list here is due to the scene.
    at(Scene::welcome, 1, 1);
    drag({600, 300}, {400, 300});
    EXPECT_TRUE(picks.empty());
}

TEST_F(ProjectCarouselWindow, AfterASwitchTheNewFrontCardSpringsFromTheSideIntoTheMiddle) {
    // At the first instant of a switch nothing may jump: the new front card still stands in the
    // right-hand place, 822, and the old one, now slot -1, still in the middle.
    at(Scene::projects, 10, 2, 0.0, 1, true);
    auto* front = slot(0);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->property("project").toInt(), 2);
    auto* name = find(QStringLiteral("folderCardName"), front);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Website"));
    EXPECT_NEAR(centre(front).x(), 822, 0.5);
    EXPECT_NEAR(centre(slot(-1)).x(), 500, 0.5);

    // t stays at 10 and just switched advances, so the movement can come from nothing but the
    // switch. By 0.75 the spring has settled to within half a point. front is still the same item,
    // as slots keep their place and take on another project.
    at(Scene::projects, 10, 2, 0.75, 1, true);
    EXPECT_NEAR(centre(front).x(), 500, 0.5);
    EXPECT_NEAR(centre(front).y(), 290, 0.5);
    EXPECT_NEAR(front->scale(), 1, 1e-9);
    EXPECT_NEAR(centre(slot(-1)).x(), 178, 0.5);
    EXPECT_NEAR(slot(-1)->opacity(), 0.45, 1e-9);
    EXPECT_FALSE(find(QStringLiteral("carouselSlot2"))) << "the outer slots are invisible at rest";

    if (qEnvironmentVariableIsSet("DIDID_TEST_PNG_DIR"))
        window->grabWindow().save(qEnvironmentVariable("DIDID_TEST_PNG_DIR") + "/carousel-rest.png");

    // A backward switch brings the new front card in from the left.
    at(Scene::projects, 10, 1, 0.0, -1, true);
    EXPECT_NEAR(centre(slot(0)).x(), 178, 0.5);
    // No check follows for this moment; it is set up for the picture of a card on its way.
    at(Scene::projects, 10, 1, 0.15, -1, true);
    if (qEnvironmentVariableIsSet("DIDID_TEST_PNG_DIR"))
        window->grabWindow().save(qEnvironmentVariable("DIDID_TEST_PNG_DIR") + "/carousel-moving.png");
}

TEST_F(ProjectCarouselWindow, TheCarouselDrawsOnlyInTheProjectsAndWelcomeScenes) {
    // The first tuple is spelled out so that the compiler can deduce the list's element type,
    // which the braced rows after it then use. Welcome is shown at 0.1 because the carousel fades
    // out there rather than vanishing at once.
    for (auto [scene, t, shown] :
         {std::tuple{Scene::engine, 2.0, false}, {Scene::projects, 2.0, true}, {Scene::welcome, 0.1, true}}) {
        at(scene, t, 0);
        EXPECT_EQ(find(QStringLiteral("carouselSlot0")) != nullptr, shown) << static_cast<int>(scene);
    }
    // find() ignores opacity, so this passes only if the faded carousel is also made invisible.
    at(Scene::welcome, 0.4, 0);
    EXPECT_FALSE(find(QStringLiteral("carouselSlot0"))) << "faded out";
}

TEST_F(ProjectCarouselWindow, TheFrontCardShowsItsFiguresStrikeAndOpenFolder) {
    at(Scene::projects, 3, 1);
    auto* front = slot(0);
    ASSERT_TRUE(front);
    QStringList labels;
    for (auto* figure : findAll(QStringLiteral("folderFigure"), front)) {
        QStringList parts;
        // A figure's text may be spread over several child items, so they are joined with spaces
        // before comparing. The expected list covers the order and the singular "1 chat" too.
        for (auto* text : figure->childItems()) parts << text->property("text").toString();
        labels << parts.join(' ');
    }
    EXPECT_EQ(labels, (QStringList{"5 open tasks", "2 docs", "1 chat"}));

    // "App icon" is done: only it is struck through; every item shows who does it.
    const auto strikes = findAll(QStringLiteral("folderWorkStrike"), front);
    ASSERT_EQ(strikes.size(), 1u);
    // The strike is a child of the text it crosses, so its parent tells which item is struck.
    EXPECT_EQ(strikes[0]->parentItem()->property("text").toString(), QStringLiteral("App icon"));
    EXPECT_EQ(findAll(QStringLiteral("folderWorkAvatar"), front).size(), 3u);

    // The paper stands 12 points out of the front card's folder and 4 out of a side card's.
    auto paperLift = [&](QQuickItem* card) {
        // Measures from the bottom of the folder mark up to the bottom of the paper. In the front
        // card the mark is 44 high, so a lift of 12 puts the paper's lower edge at 32. These are
        // the items' own coordinates, so a side card's scale doesn't change the 4.
        auto* mark = find(QStringLiteral("folderMark"), card);
        auto* paper = find(QStringLiteral("folderPaper"), card);
        return mark->height() - (paper->y() + paper->height());
    };
    EXPECT_NEAR(paperLift(front), 12, 1e-9);
    EXPECT_NEAR(paperLift(slot(1)), 4, 1e-9);
    auto* mark = find(QStringLiteral("folderMark"), front);
    EXPECT_EQ(mark->width(), 46);
    EXPECT_EQ(mark->height(), 44);
}

TEST_F(ProjectCarouselWindow, TheSwipeHintShowsUntilTheCeoSwitches) {
    // The hint comes in late: absent at 0.5 and fully opaque by 1.4.
    at(Scene::projects, 0.5, 0);
    EXPECT_FALSE(find(QStringLiteral("swipeHint")));
    at(Scene::projects, 1.4, 0);
    auto* hint = find(QStringLiteral("swipeHint"));
    ASSERT_TRUE(hint);
    EXPECT_NEAR(hint->opacity(), 1, 1e-9);
    EXPECT_NEAR(centre(hint).x(), 500, 0.5);
    EXPECT_NEAR(centre(hint).y(), 428, 0.5);
    at(Scene::projects, 1.8, 0);
    if (qEnvironmentVariableIsSet("DIDID_TEST_PNG_DIR"))
        window->grabWindow().save(qEnvironmentVariable("DIDID_TEST_PNG_DIR") + "/carousel-hint.png");
    // Same t as when the hint was fully shown, so its absence is due to the switch and not to the
    // time.
    at(Scene::projects, 1.4, 1, 0.0, 1, true);
    EXPECT_FALSE(find(QStringLiteral("swipeHint")));
}

// Works without the fixture because it needs neither clock nor actions. The engine is declared
// first so that it is destroyed last, after the root and the component that use it.
TEST(StatusGlyphWindow, EachStatusFillsItsPartOfTheRing) {
    qtApp();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // Four glyphs drawn 4 times their size, so each part of the ring has whole pixels.
    component.setData("import QtQuick\nimport Didid\n"
                      "Window { width: 240; height: 60; visible: true; color: \"black\"\n"
                      "  Row { Repeater { model: [\"todo\", \"inProgress\", \"inReview\", \"done\"]\n"
                      "    Item { required property string modelData; width: 60; height: 60\n"
                      "      StatusGlyphShapeItem { status: modelData; x: 4; y: 4; width: 13; height: 13; "
                      "scale: 4; transformOrigin: Item.TopLeft } } } }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/StatusGlyphTest.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage image = window->grabWindow();
    // Lit or dark at a point of glyph i, in the glyph's own 13-point frame.
    auto lit = [&](int i, double x, double y) {
        // Cells are 60 wide, glyphs start 4 in and are drawn 4 times their size. For glyph 1, the
        // point (8.5, 6.5) becomes pixel (60 + 4 + 34, 4 + 26) = (98, 30).
        const QColor c = image.pixelColor(QPoint(int(i * 60 + 4 + x * 4), int(4 + y * 4)));
        // The background is black, so taking the brightest channel counts a glyph of any hue as
        // lit.
        return std::max({c.red(), c.green(), c.blue()}) > 60;
    };
    struct Row {
        const char* status;
        int i;
        bool rightHalf, bottomLeft, topLeft, centre;
    };
    // The inner disc spans 3…10; top left is beyond the chord that closes three quarters.
    const Row rows[] = {{"todo", 0, false, false, false, false},
                        {"inProgress", 1, true, false, false, false},
                        {"inReview", 2, true, true, false, true},
                        {"done", 3, true, true, true, true}};
    // The four points separate the fills. (5.2, 6.5) lies just left of the middle, so a half fill
    // leaves it dark. The three-quarter chord runs from (3, 6.5) to (6.5, 3), where x + y = 9.5:
    // that point sums to 11.7 and is filled, while (4.2, 4.2) sums to 8.4 and stays dark.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.status);
        EXPECT_EQ(lit(r.i, 8.5, 6.5), r.rightHalf);
        EXPECT_EQ(lit(r.i, 4.8, 8.2), r.bottomLeft);
        EXPECT_EQ(lit(r.i, 4.2, 4.2), r.topLeft);
        EXPECT_EQ(lit(r.i, 5.2, 6.5), r.centre);
        // Every glyph draws its ring, dashed or whole, at the edge.
        bool ring = false;
        // Looks around a circle of radius 5.8 about the glyph's centre and stops at the first lit
        // point. One fixed point could fall into a gap of a dashed ring, while steps of 0.2
        // radians, about 1.2 points along the edge, try 32 places.
        for (double a = 0; a < 6.28 && !ring; a += 0.2)
            ring = lit(r.i, 6.5 + 5.8 * std::cos(a), 6.5 + 5.8 * std::sin(a));
        EXPECT_TRUE(ring);
    }
    if (qEnvironmentVariableIsSet("DIDID_TEST_PNG_DIR"))
        image.save(qEnvironmentVariable("DIDID_TEST_PNG_DIR") + "/status-glyphs.png");
}

} // namespace
} // namespace didid::test
