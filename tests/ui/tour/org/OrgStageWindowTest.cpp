// The org chart's lines and boxes, the sub-agents and the prompt on an offscreen stage at a
// few moments: what shows, where, and that the painted lines really reach the picture.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/tour/TourStageTypes.h"
#include "ui/tour/org/OrgStageModels.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace didid::test {
namespace {

using Scene = OnboardingState::Scene;

// Builds a real QML window with the chart's layers on one shared clock, sets that clock to chosen
// moments and inspects the outcome on three levels: the models' properties, the items' geometry
// and visibility, and the brightness of grabbed pixels. The fixture makes a new engine and scene
// for each window test and takes them down in the opposite order. Pixel checks compare with an
// area or moment known to be empty, so they do not depend on exact colours. The last test needs no
// window and drives the edge model directly.
struct OrgStageWindow : didid::test::WindowTest {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // Neither pointer owns anything: the window is the root object itself and the clock lives
    // inside it, so both dangle once root is reset.
    QQuickWindow* window = nullptr;
    TourClock* clock = nullptr;

    void SetUp() override {
        // The application object has to exist before the engine and the window are made.
        qtApp();
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData(R"(
import QtQuick
import Didid
Window {
    width: 1000; height: 600; visible: true; color: "#131416"
    TourClock { id: stageClock; objectName: "clock" }
    Departments { clock: stageClock }
    OrgEdges { clock: stageClock }
    SubAgents { clock: stageClock }
    PromptPill { clock: stageClock }
}
)",
                          QUrl(QStringLiteral("qrc:/OrgStageTest.qml")));
        // A failed ASSERT in SetUp skips the test body but not TearDown, so the QML error text is
        // what gets reported instead of a null window later on.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // Grabbing pixels needs a window that is really on its platform's screen, so the setup
        // waits for exposure.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        clock = root->findChild<TourClock*>(QStringLiteral("clock"));
        ASSERT_TRUE(clock);
    }
    void TearDown() override {
        // Objects made by a QML engine must not outlive it, so the scene goes first and the engine
        // after it.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    void moment(Scene scene, double t, std::optional<double> hired = std::nullopt) {
        // A fresh clock replaces the old one whole, so a hire time from an earlier moment does not
        // linger.
        StageClock c;
        c.scene = scene;
        c.t = t;
        c.hired = hired;
        clock->set(c);
    }
    // Repeated items are not the window's QObject children: walk the item tree.
    QQuickItem* item(const char* name) const {
        // The lambda calls itself, which needs a named std::function. The search goes depth first,
        // returns the first match and gives null when the name is absent.
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* from) -> QQuickItem* {
            for (auto* child : from->childItems()) {
                if (child->objectName() == QLatin1String(name)) return child;
                if (auto* found = walk(child)) return found;
            }
            return nullptr;
        };
        return walk(window->contentItem());
    }
    QVariant model(const char* name, const char* property) const {
        auto* o = root->findChild<QObject*>(QLatin1String(name));
        // A missing object gives an invalid QVariant, which toInt reads as 0. A check for 0
        // therefore needs a non-zero check on the same model beside it.
        return o ? o->property(property) : QVariant();
    }
    // Shown: visible with some opacity all the way up.
    static bool shown(QQuickItem* it) {
        if (!it) return false;
        // An item's opacity does not include its parents', so a chip at 1 inside a layer at 0 is
        // found hidden only by walking up.
        for (; it; it = it->parentItem())
            if (!it->isVisible() || it->opacity() <= 0) return false;
        return true;
    }
    // The brightest pixel of a canvas rectangle.
    int brightest(const QImage& image, const QRectF& rect) const {
        // Canvas points become image pixels here: at a ratio of 2, x from 494 to 506 reads pixels
        // 988 to 1011. The rectangle must lie within the image.
        const double s = image.devicePixelRatio();
        int best = 0;
        for (int y = int(rect.top() * s); y < int(rect.bottom() * s); ++y)
            for (int x = int(rect.left() * s); x < int(rect.right() * s); ++x)
                best = std::max(best, qGray(image.pixel(x, y)));
        return best;
    }
};

TEST_F(OrgStageWindow, NothingShowsBeforeTheTeamButThePrompt) {
    moment(Scene::hello, 2);
    EXPECT_FALSE(shown(item("orgEdgesLines")));
    EXPECT_FALSE(shown(item("departmentsLayer")));
    EXPECT_FALSE(shown(item("subAgentChip0")));
    EXPECT_FALSE(shown(item("promptPill")));
    const int background = brightest(window->grabWindow(), {0, 0, 1000, 600});

    // Halfway through typing: three letters, the capsule fully open in the middle.
    moment(Scene::chief, 1.3);
    auto* pill = item("promptPill");
    ASSERT_TRUE(pill);
    EXPECT_TRUE(shown(pill));
    EXPECT_EQ(item("promptTyped")->property("text").toString(), QStringLiteral("div"));
    // The capsule is centred on 500, so a width of 330 puts its left edge at 335.
    EXPECT_NEAR(pill->x(), 500 - 165, 0.5);
    EXPECT_NEAR(pill->width(), 330, 0.5);
    EXPECT_NEAR(pill->y(), 292, 1e-9);
    EXPECT_FALSE(shown(item("orgEdgesLines")));
    EXPECT_GT(brightest(window->grabWindow(), {400, 300, 200, 44}), background + 60) << "the typed text";

    // Springing shut it is briefly narrower than tall.
    moment(Scene::chief, 2.4 + 0.293 * 0.7);
    EXPECT_LT(pill->width(), 40);
    EXPECT_NEAR(pill->x() + pill->width() / 2, 500, 1e-9);

    moment(Scene::chief, 3.2);
    EXPECT_FALSE(shown(item("promptPill")));
}

TEST_F(OrgStageWindow, LinesGrowThenPulseWhileChipsWork) {
    // A strip around x = 500, inside the line's run from y 196 to 244. At 0.5 s that line has not
    // started, which gives the dark reading to compare with.
    const QRectF rootLine(494, 205, 12, 30);
    moment(Scene::team, 0.5);
    EXPECT_EQ(model("orgEdgesModel", "lines").toInt(), 0);
    const int before = brightest(window->grabWindow(), rootLine);

    moment(Scene::team, 3.0);
    EXPECT_EQ(model("orgEdgesModel", "lines").toInt(), 8);
    EXPECT_EQ(model("orgEdgesModel", "pulses").toInt(), 8);
    auto picture = window->grabWindow();
    EXPECT_GT(brightest(picture, rootLine), before + 20) << "the line from the chip to the chief of staff";
    // The candidate's slot, inside the engineering box, is as empty as the box elsewhere.
    EXPECT_LE(brightest(picture, {478, 400, 10, 20}), brightest(picture, {440, 455, 10, 20}) + 2);

    auto* eng = item("engineeringBox");
    ASSERT_TRUE(eng);
    EXPECT_TRUE(shown(eng));
    EXPECT_NEAR(eng->x(), 96, 1e-9);
    EXPECT_NEAR(eng->width(), 396, 1e-9);
    EXPECT_NEAR(item("growthBox")->x(), 572, 1e-9);

    for (auto [name, cx] : {std::pair{"subAgentChip0", 114.0}, {"subAgentChip1", 218.0}}) {
        auto* chip = item(name);
        ASSERT_TRUE(chip) << name;
        EXPECT_TRUE(shown(chip)) << name;
        EXPECT_NEAR(chip->x() + chip->width() / 2, cx, 1e-9) << name;
        EXPECT_NEAR(chip->y() + chip->height() / 2, 520, 1e-9) << name;
    }
    EXPECT_EQ(item("subAgentIcon0")->property("symbol").toString(), QStringLiteral("sparkle"));
    // Popping in: half grown, half faded in.
    moment(Scene::team, 2.15);
    EXPECT_NEAR(item("subAgentChip1")->opacity(), 0.5, 1e-9);
    EXPECT_NEAR(item("subAgentChip1")->scale(), 0.85, 1e-9);
    moment(Scene::team, 6.0);
    EXPECT_EQ(item("subAgentIcon0")->property("symbol").toString(), QStringLiteral("checkmark"));
}

TEST_F(OrgStageWindow, TheHireAddsALineAndWidensEngineeringThenProjectsHideBoth) {
    const QRectF rootLine(494, 205, 12, 30);
    const int background = brightest(window->grabWindow(), rootLine);
    moment(Scene::hire, 5, 0.5);
    // Half a second after the hire the candidate's line has not begun; it starts at 0.9 s.
    EXPECT_EQ(model("orgEdgesModel", "lines").toInt(), 8);
    // Pushed back and softened, but still drawn.
    EXPECT_GT(model("orgEdgesModel", "blur").toDouble(), 0.5);
    // The margin is small because the chart is dimmed here.
    EXPECT_GT(brightest(window->grabWindow(), rootLine), background + 4);
    moment(Scene::engine, 2);
    EXPECT_EQ(model("orgEdgesModel", "lines").toInt(), 9);
    EXPECT_EQ(model("orgEdgesModel", "pulses").toInt(), 0);
    EXPECT_NEAR(item("engineeringBox")->x(), 32, 1e-9);
    EXPECT_NEAR(item("engineeringBox")->width(), 524, 1e-9);
    EXPECT_TRUE(shown(item("orgEdgesLines")));
    EXPECT_FALSE(shown(item("subAgentChip0")));

    moment(Scene::projects, 0);
    EXPECT_FALSE(shown(item("orgEdgesLines")));
    EXPECT_FALSE(shown(item("departmentsLayer")));
}

// A still chart is not painted again frame after frame; a moving one is.
TEST(TourOrgStrokes, RevisionMovesOnlyWhenTheLinesDo) {
    TourClock clock;
    OrgEdgesModel lines;
    lines.setClock(&clock);
    auto at = [&](Scene scene, double t) {
        StageClock c;
        c.scene = scene;
        c.t = t;
        clock.set(c);
        return lines.revision();
    };
    // The two calls may run in either order, which is harmless as the comparison is symmetrical.
    // Neither scene has strokes, so nothing changes between them.
    EXPECT_EQ(at(Scene::hello, 1), at(Scene::chief, 4));
    EXPECT_NE(at(Scene::team, 3.0), at(Scene::team, 3.1)) << "pulses run";
    EXPECT_EQ(at(Scene::engine, 2), at(Scene::engine, 5));
}

} // namespace
} // namespace didid::test
