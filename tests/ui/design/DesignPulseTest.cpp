// The pulses' shared clock: the value's course over a cycle, each pulse's own phase, and a
// clock that steps only while some pulse runs.

#include "ui/UiTestSupport.h"
#include "ui/design/PulseDots.h"
#include "ui/design/PulseFade.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <vector>

namespace didid {
namespace {

TEST(DesignPulseTest, TheValueEasesToItsLowAndBackEachCycleAfterItsPauses) {
    struct Case {
        const char* what;
        double from, to;
        int duration, pause;
        int64_t ms;
        double value;
    };
    for (const auto& c : std::vector<Case>{
             {"a dot starts at full strength", 1, 0.45, 900, 0, 0, 1},
             {"eased: slow at first", 1, 0.45, 900, 0, 225, 1 - 0.55 * 0.125},
             {"half way down", 1, 0.45, 900, 0, 450, 0.725},
             {"at its low", 1, 0.45, 900, 0, 900, 0.45},
             {"half way back", 1, 0.45, 900, 0, 1350, 0.725},
             {"the next cycle", 1, 0.45, 900, 0, 1800 + 225, 1 - 0.55 * 0.125},
             {"held during the pause", 0.25, 1, 500, 300, 299, 0.25},
             {"half way up after it", 0.25, 1, 500, 300, 550, 0.625},
             {"held at the top", 0.25, 1, 500, 300, 1000, 1},
             {"half way down after the second pause", 0.25, 1, 500, 300, 1350, 0.625},
             {"back to its start", 0.25, 1, 500, 300, 1600, 0.25},
             {"no time before its start", 1, 0.45, 900, 0, -40, 1},
         })
        EXPECT_NEAR(PulseFade::at(c.from, c.to, c.duration, c.pause, c.ms), c.value, 1e-9) << c.what;
}

TEST(DesignPulseTest, PulsesStepWhileTheyRunAndRestAtTheirStartOnceStopped) {
    ASSERT_EQ(PulseFade::runningCount(), 0);
    auto a = std::make_unique<PulseFade>();
    auto b = std::make_unique<PulseFade>();
    EXPECT_EQ(a->value(), 1);
    a->setRunning(true);
    b->setProperty("from", 0.25);
    b->setProperty("to", 1.0);
    EXPECT_EQ(b->value(), 0.25);
    b->setRunning(true);
    EXPECT_EQ(PulseFade::runningCount(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return a->value() < 1 && b->value() > 0.25; }));
    EXPECT_GE(a->value(), 0.45);

    a->setRunning(false);
    EXPECT_EQ(a->value(), 1);
    EXPECT_EQ(PulseFade::runningCount(), 1);
    // One started later starts at its own beginning, not at the others' phase.
    a->setRunning(true);
    EXPECT_EQ(a->value(), 1);
    a->setRunning(false);

    // A running pulse that goes away leaves the clock, which then stops.
    b.reset();
    EXPECT_EQ(PulseFade::runningCount(), 0);
}

// The working dots: one item, drawn once per step of their three staggered pulses.
TEST(DesignPulseTest, TheWorkingDotsPulseOneAfterAnotherAndStandStillWhenStopped) {
    ASSERT_EQ(PulseFade::runningCount(), 0);
    PulseDots dots;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dots.strength(i), 1) << "still dots are drawn at full strength";
    dots.setRunning(true);
    EXPECT_EQ(PulseFade::runningCount(), 3);
    // At the start each waits out its own pause at the low; the first rises first.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dots.strength(i), 0.25);
    ASSERT_TRUE(test::waitUntil([&] { return dots.strength(0) > dots.strength(2); }));
    dots.setRunning(false);
    EXPECT_EQ(PulseFade::runningCount(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dots.strength(i), 1);
}

// A pulse given the item it fades holds while that item is scrolled out of a clipping view
// or lies outside the window, and steps again once some of it shows.
TEST(DesignPulseTest, APulseHoldsWhileItsItemIsOutOfSight) {
    test::qtApp();
    ASSERT_EQ(PulseFade::runningCount(), 0);
    QQuickWindow window;
    window.resize(300, 200);
    QQuickItem view(window.contentItem());
    view.setPosition({40, 20});
    view.setSize({100, 100});
    view.setClip(true);
    // Drawn at half its size from its corner: what it holds lies nearer than its place says.
    QQuickItem half(window.contentItem());
    half.setTransformOrigin(QQuickItem::TopLeft);
    half.setScale(0.5);
    auto dot = [&](QQuickItem* parent, QPointF at) {
        auto* item = new QQuickItem(parent);
        item->setPosition(at);
        item->setSize({8, 8});
        return item;
    };
    QQuickItem* shown = dot(&view, {10, 10});
    QQuickItem* scrolledOut = dot(&view, {10, 140});      // in the window, below the view's clip
    QQuickItem* outside = dot(window.contentItem(), {320, 10}); // beyond the window's edge
    QQuickItem* edge = dot(&view, {96, 96});               // partly in sight
    QQuickItem* scaledIn = dot(&half, {500, 10});          // at x 250 once scaled
    std::vector<std::unique_ptr<PulseFade>> pulses;
    for (QQuickItem* item : {shown, scrolledOut, outside, edge, scaledIn}) {
        pulses.push_back(std::make_unique<PulseFade>());
        pulses.back()->setTarget(item);
        pulses.back()->setRunning(true);
    }
    int steps = 0;
    QObject::connect(pulses[0].get(), &PulseFade::valueChanged, [&] { ++steps; });
    ASSERT_TRUE(test::waitUntil([&] { return steps >= 3; }));
    EXPECT_LT(pulses[3]->value(), 1) << "partly in sight";
    EXPECT_LT(pulses[4]->value(), 1) << "in sight once scaled";
    EXPECT_EQ(pulses[1]->value(), 1) << "scrolled out";
    EXPECT_EQ(pulses[2]->value(), 1) << "outside the window";

    // Scrolled into view, it steps at its own phase.
    scrolledOut->setY(40);
    ASSERT_TRUE(test::waitUntil([&] { return pulses[1]->value() < 1; }));
    EXPECT_EQ(pulses[2]->value(), 1);
    pulses.clear();
    EXPECT_EQ(PulseFade::runningCount(), 0);
}

} // namespace
} // namespace didid
