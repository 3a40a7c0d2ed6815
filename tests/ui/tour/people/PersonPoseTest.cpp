// The staged people's poses and the CEO's chip at the moments where their rules turn:
// the scene changes that must not jump, the staggered starts, the hire's flight, the hop
// on a project switch, the working badges and the chip's name.

#include "ui/tour/people/PersonPose.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

namespace didid {
namespace {

using Scene = OnboardingState::Scene;

// Asks for the pose of a person at one moment and compares position, card opening, portrait size,
// opacity and blur with expected values. Poses are looked up by id through the helpers below, so a
// test reads as person, scene and second. The tests follow the tour's order, from the hidden start
// over ring, chart and hire to the final row, and compare the end of one scene with the start of
// the next where a jump would show. Node frames, names and the CEO's chip are checked at the end.
StageClock peopleAt(Scene scene, double t) {
    StageClock c;
    c.scene = scene;
    c.t = t;
    return c;
}

const TourPerson& cast(std::string_view id) {
    const auto* p = TourPerson::find(id);
    EXPECT_TRUE(p) << id;
    // An unknown id has already been recorded as a failure; the first person stands in so that the
    // test can go on without a null pointer.
    return p ? *p : TourPerson::all().front();
}

PersonPose poseOf(std::string_view id, const StageClock& c) { return personPose(c, cast(id)); }

void expectSame(const PersonPose& a, const PersonPose& b, const std::string& what) {
    EXPECT_NEAR(a.position.x(), b.position.x(), 1e-6) << what;
    EXPECT_NEAR(a.position.y(), b.position.y(), 1e-6) << what;
    EXPECT_NEAR(a.card, b.card, 1e-6) << what;
    EXPECT_NEAR(a.size, b.size, 1e-6) << what;
    EXPECT_NEAR(a.opacity, b.opacity, 1e-6) << what;
    EXPECT_NEAR(a.blur, b.blur, 1e-6) << what;
}

TEST(PersonPose, HelloKeepsEveryoneHiddenAndTheTeamAtTheCentre) {
    for (const auto& p : TourPerson::all()) {
        const auto pose = personPose(peopleAt(Scene::hello, 3), p);
        EXPECT_EQ(pose.opacity, 0) << p.id;
        // The candidate is not gathered at the centre with the team, so being invisible is all
        // that is asked of it.
        if (p.id == TourCast::candidate) continue;
        EXPECT_EQ(pose.position, QPointF(500, 322)) << p.id;
        EXPECT_EQ(pose.size, 52) << p.id;
    }
}

TEST(PersonPose, ChiefSceneEntrancesStartOnTime) {
    struct Case {
        std::string_view id;
        double t;
        bool visible;
    };
    // The writer is six places after the eng manager and starts at 2.85 + 6 × 0.055 = 3.18 s. Both
    // come into sight a little over 0.05 s after their start: 2.9 and 3.23 are still hidden, 2.92
    // and 3.245 are not.
    const Case cases[] = {
        {TourCast::chief, 2.55, false},
        {TourCast::chief, 2.6, true},
        // Each springs out 0.055 s after the one before it in the team: the eng manager
        // first, the writer seventh.
        {TourCast::engManager, 2.9, false},
        {TourCast::engManager, 2.92, true},
        {TourCast::writer, 2.85 + 0.38, false},
        {TourCast::writer, 2.85 + 0.395, true},
        // The candidate is not on the ring at all.
        {TourCast::candidate, 4, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(poseOf(c.id, peopleAt(Scene::chief, c.t)).opacity > 0, c.visible) << c.id << " at " << c.t;
    EXPECT_NEAR(poseOf(TourCast::chief, peopleAt(Scene::chief, 2.95)).opacity, 1, 1e-9);
    // Springing out, the ring overshoots its place before the widening starts.
    const auto ring = TourPerson::ringAt(TourCast::engManager);
    // y grows downwards, so a smaller y means further out from the centre at 322 than the place on
    // the ring.
    EXPECT_LT(poseOf(TourCast::engManager, peopleAt(Scene::chief, 3.15)).position.y(), ring.y());
    expectSame(poseOf(TourCast::engManager, peopleAt(Scene::chief, 4.8)), {ring, 0, 52, 1, 0}, "ring at rest");
}

TEST(PersonPose, TheChiefSceneEndsWhereTheTeamSceneBegins) {
    const auto chiefEnd = poseOf(TourCast::chief, peopleAt(Scene::chief, 6));
    EXPECT_EQ(chiefEnd.position, QPointF(500, 250));
    EXPECT_EQ(chiefEnd.size, 96);
    // Both sides describe the same instant, the cut between two scenes. A difference in any field
    // would be seen as a jump.
    for (const auto& p : TourPerson::team())
        expectSame(personPose(peopleAt(Scene::chief, 6), p), personPose(peopleAt(Scene::team, 0), p), p.id);
    // The stretched ring is dimmed and blurred.
    const auto end = poseOf(TourCast::growthLead, peopleAt(Scene::team, 0));
    EXPECT_NEAR(end.opacity, 0.38, 1e-9);
    EXPECT_NEAR(end.blur, 1.5, 1e-9);
}

TEST(PersonPose, TeamFoldsLevelByLevelIntoTheChart) {
    struct Case {
        std::string_view id;
        double start; // the move into the chart starts here
    };
    // The starts are 0.14 s apart per level: 0.1, 0.24 and 0.38. At the start itself the position
    // must still equal the one at 0 s, and 0.02 s later it must differ.
    for (auto c :
         {Case{TourCast::chief, 0.1}, Case{TourCast::engManager, 0.24}, Case{TourCast::growthLead, 0.24},
          Case{TourCast::techLead, 0.38}, Case{TourCast::writer, 0.38}}) {
        const auto still = poseOf(c.id, peopleAt(Scene::team, 0));
        EXPECT_EQ(poseOf(c.id, peopleAt(Scene::team, c.start)).position, still.position) << c.id;
        EXPECT_NE(poseOf(c.id, peopleAt(Scene::team, c.start + 0.02)).position, still.position) << c.id;
        const auto settled = poseOf(c.id, peopleAt(Scene::team, 3));
        expectSame(settled, {TourPerson::orgAt(c.id, 0), 1, 52, 1, 0}, std::string(c.id));
    }
    // An open card is 38 high, so this one's top is at 264 - 19 = 245, just below the line that
    // ends at 244.
    EXPECT_EQ(poseOf(TourCast::chief, peopleAt(Scene::team, 3)).position, QPointF(500, 264));
    // Cards open later for each level: at 1.0 s the chief's is open, the others' still opening.
    EXPECT_EQ(poseOf(TourCast::chief, peopleAt(Scene::team, 1.0)).card, 1);
    // Strictly smaller for each deeper level, which fixes the order of opening without fixing the
    // curve.
    EXPECT_LT(poseOf(TourCast::engManager, peopleAt(Scene::team, 1.0)).card, 1);
    EXPECT_LT(poseOf(TourCast::techLead, peopleAt(Scene::team, 1.0)).card,
              poseOf(TourCast::engManager, peopleAt(Scene::team, 1.0)).card);
}

TEST(PersonPose, TheChartDimsBehindTheCardsOfHireAndEngine) {
    const auto before = poseOf(TourCast::engineer, peopleAt(Scene::hire, 0.6));
    EXPECT_NEAR(before.opacity, 0.3, 1e-9);
    EXPECT_NEAR(before.blur, 2.1, 1e-9);
    EXPECT_EQ(before.card, 1);
    const auto engine = poseOf(TourCast::engineer, peopleAt(Scene::engine, 0.6));
    EXPECT_NEAR(engine.opacity, 0.14, 1e-9);
    // The second argument of 1 asks for the chart with the hire settled, although this clock has
    // no hire time.
    EXPECT_EQ(engine.position, TourPerson::orgAt(TourCast::engineer, 1));
}

TEST(PersonPose, TheCandidateAppearsOnlyWithTheHireAndFliesIntoTheChart) {
    // The slot's x is where the ninth line of the chart ends; its y is 20 below that end, as for
    // the other reports.
    const QPointF slot(486, 440);
    struct Case {
        Scene scene;
        double t;
        std::optional<double> hired;
        PersonPose want;
    };
    // Before the hire the candidate waits unseen at its slot. By 0.4 s it has moved to (358, 297)
    // as a portrait of 64, still at opacity 0, so the move is not seen. It is half visible at 0.45
    // and has landed by 1.35 s.
    const Case cases[] = {
        {Scene::team, 2, std::nullopt, {slot, 1, 28, 0, 0}},
        {Scene::hire, 5, std::nullopt, {slot, 1, 28, 0, 0}},
        {Scene::hire, 5, 0.4, {{358, 297}, 0, 64, 0, 0}},
        {Scene::hire, 5, 0.45, {{358, 297}, 0, 64, 0.5, 0}},
        {Scene::hire, 5, 1.35, {slot, 1, 28, 1, 0}},
        {Scene::engine, 0, 2.6, {slot, 1, 28, 1, 0}},
    };
    for (const auto& c : cases) {
        auto clock = peopleAt(c.scene, c.t);
        clock.hired = c.hired;
        expectSame(poseOf(TourCast::candidate, clock), c.want,
                   std::string(OnboardingState::sceneName(c.scene)) + " hired " +
                       std::to_string(c.hired.value_or(-1)));
    }
    // Fully visible half a second after the hire, its card open from 1.2 s.
    auto clock = peopleAt(Scene::hire, 5);
    clock.hired = 0.5;
    EXPECT_EQ(poseOf(TourCast::candidate, clock).opacity, 1);
    clock.hired = 1.19;
    EXPECT_LT(poseOf(TourCast::candidate, clock).card, 1);
    clock.hired = 1.2;
    EXPECT_EQ(poseOf(TourCast::candidate, clock).card, 1);
    // The eng manager's reports make room while it lands.
    clock.hired = 2;
    // The tech lead makes room by moving 64 to the left, from 166 to 102.
    EXPECT_EQ(poseOf(TourCast::techLead, clock).position, QPointF(102, 440));
}

TEST(PersonPose, TheRowHopsFromLeftToRightOnASwitch) {
    // Returns how far a person is above their place in the row, positive upwards. The switch has
    // its own count of seconds, separate from the scene's time, which stays at 5 here.
    auto lift = [](std::string_view id, double switched) {
        auto c = peopleAt(Scene::projects, 5);
        c.switched = switched;
        return TourPerson::rowAt(id).y() - poseOf(id, c).position.y();
    };
    // A hop lasts 0.42 s and peaks at 14 points halfway through.
    EXPECT_NEAR(lift(TourCast::chief, 0.21), 14, 1e-9);
    EXPECT_NEAR(lift(TourCast::chief, 0.42), 0, 1e-9);
    // The candidate, ninth in the row, hops 0.28 s after the first.
    for (double s : {0.0, 0.1, 0.21, 0.3, 0.42})
        EXPECT_NEAR(lift(TourCast::candidate, s + 0.28), lift(TourCast::chief, s), 1e-9) << s;
    EXPECT_EQ(lift(TourCast::candidate, 0.28), 0);
    // Without a switch nobody hops.
    EXPECT_EQ(poseOf(TourCast::writer, peopleAt(Scene::projects, 5)).position, TourPerson::rowAt(TourCast::writer));
}

TEST(PersonPose, TheRowComesFromTheChartAndFadesInWelcome) {
    for (const auto& p : TourPerson::all()) {
        const auto start = personPose(peopleAt(Scene::projects, 0), p);
        // The row starts from the chart as it stands after the hire, with the cards still open at
        // 120 wide, so that the cut from the engine scene does not jump.
        EXPECT_EQ(start.position, TourPerson::orgAt(p.id, 1)) << p.id;
        EXPECT_EQ(nodeFrame(start).width, 120) << p.id;
        const auto rested = personPose(peopleAt(Scene::projects, 3), p);
        expectSame(rested, personPose(peopleAt(Scene::welcome, 0), p), p.id);
        // By 0.35 s the row has faded out in place: the positions stay and the opacity reaches 0.
        expectSame(personPose(peopleAt(Scene::welcome, 0.35), p), {TourPerson::rowAt(p.id), 0, 34, 0, 0}, p.id);
    }
}

TEST(PersonPose, WorkingBadges) {
    struct Case {
        std::string_view id;
        Scene scene;
        double t;
        bool working;
    };
    // The designer's badge comes and goes: on at 3.5 s, off at 8.9, on again at 9.5. The tech
    // lead's is off in the hire scene, and the engineer has none at 3.5 s.
    const Case cases[] = {
        {TourCast::designer, Scene::team, 2, false},   {TourCast::designer, Scene::team, 3.5, true},
        {TourCast::designer, Scene::team, 8.9, false}, {TourCast::designer, Scene::team, 9.5, true},
        {TourCast::techLead, Scene::team, 1.5, false}, {TourCast::techLead, Scene::team, 1.6, true},
        {TourCast::techLead, Scene::hire, 5, false},   {TourCast::engineer, Scene::team, 3.5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(personWorking(peopleAt(c.scene, c.t), c.id), c.working) << c.id << " at " << c.t;
    EXPECT_NEAR(badgeOpacity(peopleAt(Scene::team, std::numbers::pi / 8), true), 1, 1e-9);
    EXPECT_EQ(badgeOpacity(peopleAt(Scene::team, std::numbers::pi / 8), false), 1);
}

TEST(PersonPose, NodeFrameUnfoldsFromPortraitToCard) {
    struct Case {
        double card, size, avatar, width, height;
        bool badge;
    };
    // The portrait shrinks from its size to 28, and the width runs from the portrait's current
    // width to 120. At card 0.5 with size 52 the avatar is (52 + 28) / 2 = 40 and the width (40 +
    // 120) / 2 = 80. The height is the avatar's but at least 38, which is why a portrait of 34
    // still gets 38.
    for (auto c : {Case{0, 52, 52, 52, 52, false}, Case{0, 34, 34, 34, 38, false},
                   Case{0.5, 52, 40, 80, 40, false}, Case{1, 52, 28, 120, 38, true}}) {
        const auto f = nodeFrame({{0, 0}, c.card, c.size, 1, 0});
        EXPECT_NEAR(f.avatar, c.avatar, 1e-9) << c.card;
        EXPECT_NEAR(f.width, c.width, 1e-9) << c.card;
        EXPECT_NEAR(f.height, c.height, 1e-9) << c.card;
        EXPECT_EQ(f.badge, c.badge) << c.card;
    }
    // The text is still fully hidden just past half open, while the card is too narrow for it.
    EXPECT_EQ(nodeFrame({{0, 0}, 0.55, 52, 1, 0}).textOpacity, 0);
}

TEST(PersonPose, TheChiefIsNamedByTheCeoButKeepsItsPortrait) {
    auto c = peopleAt(Scene::team, 2);
    const auto& chief = cast(TourCast::chief);
    // Without a chosen name the title is shown whole; a chosen one is cut to its first word.
    EXPECT_EQ(nodeFirstName(c, chief), "Chief of Staff");
    c.chief = "Ada Lovelace";
    EXPECT_EQ(nodeFirstName(c, chief), "Ada");
    // The key is taken from the person alone, without the clock, so naming the chief cannot change
    // the portrait.
    EXPECT_EQ(avatarKey(chief), "Chief of Staff");
    const auto& writer = cast(TourCast::writer);
    EXPECT_EQ(nodeFirstName(c, writer), QString::fromStdString(writer.first()));
    EXPECT_EQ(avatarKey(writer), QString::fromStdString(writer.name));
}

TEST(YouChipPose, AppearsWithTheTeamAndDimsWithTheChart) {
    struct Case {
        Scene scene;
        double t;
        double opacity, blur;
    };
    // Before the chip arrives it is hidden without blur. Once the chart dims, blur follows 3 × (1
    // - opacity), so the hidden chip of the later scenes carries the full 3.
    const Case cases[] = {
        {Scene::hello, 5, 0, 0},        {Scene::chief, 9, 0, 0},    {Scene::team, 0.15, 0, 0},
        {Scene::team, 2, 1, 0},         {Scene::hire, 0, 1, 0},     {Scene::hire, 0.6, 0.3, 2.1},
        {Scene::engine, 1, 0.14, 2.58}, {Scene::projects, 0, 0, 3}, {Scene::welcome, 1, 0, 3},
    };
    for (const auto& c : cases) {
        const auto chip = youChipPose(peopleAt(c.scene, c.t));
        EXPECT_NEAR(chip.opacity, c.opacity, 1e-9) << OnboardingState::sceneName(c.scene) << " " << c.t;
        EXPECT_NEAR(chip.blur, c.blur, 1e-9) << OnboardingState::sceneName(c.scene) << " " << c.t;
    }
    // The spring overshoots in scale, never past 1.0075, and never in opacity.
    double most = 0;
    for (double t = 0; t < 2; t += 0.01) {
        const auto chip = youChipPose(peopleAt(Scene::team, t));
        most = std::max(most, chip.scale);
        EXPECT_LE(chip.opacity, 1);
    }
    EXPECT_GT(most, 1);
    // Samples 0.01 s apart would hardly hit a smooth peak to within 1e-9. They can because the
    // scale is held at this limit.
    EXPECT_NEAR(most, 1.0075, 1e-9);
}

TEST(YouChipPose, NameAndInitial) {
    struct Case {
        const char* typed;
        QString name, initial;
    };
    // An empty name falls back to You. The initial is put in upper case while the name stays as
    // typed. The last name starts with a character that takes two QString units, and cutting after
    // one would leave half a character.
    const Case cases[] = {
        {"", "You", "Y"},
        {"ada", "ada", "A"},
        {"émile zola", "émile zola", "É"},
        // A character outside the basic plane stays whole.
        {"\xF0\x9D\x92\x9C"
         "da",
         QString::fromUtf8("\xF0\x9D\x92\x9C"
                           "da"),
         QString::fromUtf8("\xF0\x9D\x92\x9C")},
    };
    for (const auto& c : cases) {
        auto clock = peopleAt(Scene::team, 2);
        clock.name = c.typed;
        const auto chip = youChipPose(clock);
        EXPECT_EQ(chip.name, c.name) << c.typed;
        EXPECT_EQ(chip.initial, c.initial) << c.typed;
    }
}

} // namespace
} // namespace didid
