// The stage's cast positions and scene curves at the moments where their rules turn.

#include "ui/tour/StageClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace didid {
namespace {

using Scene = OnboardingState::Scene;

// Compares the stage's positions and curves with values worked out by hand. A clock here is a set
// of plain values frozen at one moment, so no time passes and each case stands alone; leaving out
// the hire time means that nobody has been hired yet. The cast tests look up people by id,
// including ids that have no place of their own.
StageClock clockAt(Scene scene, double t, std::optional<double> hired = std::nullopt) {
    StageClock c;
    c.scene = scene;
    c.t = t;
    c.hired = hired;
    return c;
}

// The tolerance only absorbs floating-point rounding in computed positions.
void expectClockPoint(QPointF got, double x, double y) {
    EXPECT_NEAR(got.x(), x, 1e-9);
    EXPECT_NEAR(got.y(), y, 1e-9);
}

TEST(StageCast, NineDistinctPeopleWithTheCandidateLastAndOutOfTheTeam) {
    const auto& all = TourPerson::all();
    ASSERT_EQ(all.size(), 9u);
    // A set drops duplicates, so nine entries left mean nine different ids.
    std::set<std::string> ids;
    for (const auto& p : all) ids.insert(p.id);
    EXPECT_EQ(ids.size(), 9u);
    EXPECT_EQ(all[0].role, "Chief of Staff");
    EXPECT_EQ(all[8].role, "QA Engineer");
    ASSERT_EQ(TourPerson::team().size(), 8u);
    for (const auto& p : TourPerson::team()) EXPECT_NE(p.id, TourCast::candidate);
}

TEST(StageCast, PositionsInChartRingAndRow) {
    // An unknown id gets a fallback place instead of an error, here and in the ring and row below.
    expectClockPoint(TourPerson::orgAt("nobody", 0), 770, 440);
    expectClockPoint(TourPerson::orgAt(TourCast::techLead, 1), 102, 440);
    // The second argument slides the person to the left: 134 at 0.5 and 102 at 1, so the second
    // half covers 32.
    expectClockPoint(TourPerson::orgAt(TourCast::techLead, 0.5), 134, 440);
    expectClockPoint(TourPerson::ringAt("nobody"), 500, 322);
    // The candidate has no place in the ring and shares the fallback, but has one in the row, at
    // 676.
    expectClockPoint(TourPerson::ringAt(TourCast::candidate), 500, 322);
    expectClockPoint(TourPerson::ringAt(TourCast::engManager), 500, 150);
    expectClockPoint(TourPerson::rowAt("nobody"), 324, 482);
    expectClockPoint(TourPerson::rowAt(TourCast::candidate), 676, 482);
}

TEST(StageCast, FirstWords) {
    StageClock c;
    // A name of blanks counts as none and gives the role's title.
    for (auto [chief, first] : {std::pair{"", "Chief of Staff"}, {"   ", "Chief of Staff"}, {"Ada Byron", "Ada"}}) {
        c.chief = chief;
        EXPECT_EQ(c.chiefFirst(), first) << chief;
    }
    TourPerson p;
    p.name = "Solo";
    EXPECT_EQ(p.first(), "Solo");
    // A person, unlike the chief, has no title to fall back on: empty stays empty.
    p.name = "";
    EXPECT_EQ(p.first(), "");
}

TEST(StageCurves, DimShiftAndGrowth) {
    struct Case {
        const char* what;
        double got;
        double want;
    };
    // The shift follows the seconds since the hire, not the scene's time: with t = 1 throughout
    // the hire scene it is 0 at 0.3 and 1 at 1.3. Without a hire it stays 0 there, yet the later
    // engine scene has it at 1 even with no hire time.
    const Case cases[] = {
        {"dim before hire at 0.6", orgDim(clockAt(Scene::hire, 0.6)), 0.7},
        {"dim 0.9 s after hire", orgDim(clockAt(Scene::hire, 5, 0.9)), 0},
        {"dim engine from 0.6", orgDim(clockAt(Scene::engine, 3)), 0.86},
        {"dim projects", orgDim(clockAt(Scene::projects, 0)), 1},
        {"shift at 0.3", hiredShift(clockAt(Scene::hire, 1, 0.3)), 0},
        {"shift at 1.3", hiredShift(clockAt(Scene::hire, 1, 1.3)), 1},
        {"shift without hire", hiredShift(clockAt(Scene::hire, 1)), 0},
        {"shift after hire scene", hiredShift(clockAt(Scene::engine, 0)), 1},
        {"grow level 2 at 0.99", edgeGrow(clockAt(Scene::team, 0.99), 2), 0},
        {"grow level 2 at 1.54", edgeGrow(clockAt(Scene::team, 1.54), 2), 1},
        {"grow in chief", edgeGrow(clockAt(Scene::chief, 9), 0), 0},
        {"grow in hire", edgeGrow(clockAt(Scene::hire, 0), 1), 1},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-9) << c.what;
    // The shift starts 0.3 s after the hire, so this is 0.293 s into the settling curve, which
    // overshoots to about 1.118 before it rests at 1. The expected value is rounded, hence the
    // wider tolerance.
    EXPECT_NEAR(hiredShift(clockAt(Scene::hire, 1, 0.3 + 0.293)), 1.118, 0.002);
    EXPECT_NEAR(Stage::settle(0.293), 1.118, 0.002);
}

} // namespace
} // namespace didid
