// The projects scene's poses at the moments where their rules turn: the staged projects,
// the five slots at rest, arriving, after a switch and leaving, what a click, drag or key
// asks for, the swipe hint's cycle and the folder card's focus, figures and glyphs.

#include "ui/tour/projects/ProjectStage.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace didid {
namespace {

using Scene = OnboardingState::Scene;

// Fields not set here keep StageClock's defaults, so the tests that need a switch set those on
// top. The project index goes in unwrapped, which lets a test put -1 or 5 in front.
StageClock projectsAt(Scene scene, double t, int project = 0) {
    StageClock c;
    c.scene = scene;
    c.t = t;
    c.project = project;
    return c;
}

// The project given is the one in front after the switch, the step is the direction taken (1
// forward, -1 back) and since is the time passed from that moment. Time 20 lies far past the
// arrival, so the pose holds nothing but the switch's own motion.
StageClock switchedAt(int project, int step, double since) {
    auto c = projectsAt(Scene::projects, 20, project);
    c.projectStep = step;
    c.switched = since;
    c.userSwitched = true;
    return c;
}

TEST(StagedProjects, ThreeProjectsWhoseWorkIsDoneByTheCast) {
    const auto& list = ProjectCarousel::projects();
    // Fatal on a mismatch, because the loop and the checks after it index the list directly.
    ASSERT_EQ(list.size(), 3u);
    struct Row {
        const char* name;
        const char* path;
        double hue;
        int tasks, docs, chats;
    };
    // The order counts as well as the values: a project's place in this list is the index that
    // wrap() yields and that the carousel puts in a slot.
    const Row rows[] = {{"Didid", "~/code/didid", 0.74, 8, 5, 3},
                        {"Mobile", "~/code/mobile", 0.56, 5, 2, 1},
                        {"Website", "~/sites/kestrel", 0.07, 6, 9, 2}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(list[i].name, rows[i].name);
        EXPECT_EQ(list[i].path, rows[i].path);
        EXPECT_DOUBLE_EQ(list[i].hue, rows[i].hue);
        EXPECT_EQ(list[i].counts.tasks, rows[i].tasks);
        EXPECT_EQ(list[i].counts.docs, rows[i].docs);
        EXPECT_EQ(list[i].counts.chats, rows[i].chats);
        // This one is fatal too, as the checks after the loop read work[1] and work[2].
        ASSERT_EQ(list[i].work.size(), 3u);
        // An id outside the cast gives a null avatar, as "nobody" shows below, so a staged piece
        // of work with a mistyped id fails here with its title.
        for (const auto& w : list[i].work) EXPECT_NE(workAvatar(w.who), nullptr) << w.title;
    }
    EXPECT_EQ(list[0].work[0].who, TourCast::techLead);
    EXPECT_EQ(list[0].work[1].status, TaskStatus::inReview);
    EXPECT_EQ(list[2].work[2].who, TourCast::growthLead);
    EXPECT_EQ(workAvatar(TourCast::candidate)->id, TourCast::candidate);
    EXPECT_EQ(workAvatar("nobody"), nullptr);
}

TEST(StagedProjects, IndicesWrapIntoTheThree) {
    // Negative indices must wrap upwards: -4 is two below -6 plus 4, that is 2, while C++'s plain
    // remainder of -4 by 3 would be -1 and index outside the list.
    for (auto [index, wrapped] :
         {std::pair{0, 0}, {2, 2}, {3, 0}, {4, 1}, {-1, 2}, {-2, 1}, {-3, 0}, {-4, 2}})
        EXPECT_EQ(ProjectCarousel::wrap(index), wrapped) << index;
}

TEST(CarouselSlots, AtRestThreeCardsShowAndTheOuterTwoAreTransparent) {
    struct Row {
        int slot;
        double x, scale, opacity, blur, focus;
    };
    // The places lie 322 apart around the middle at 500, so slot 2 rests at 500 + 2 * 322 = 1144
    // and slot -2 at -144. The outer two share the neighbours' blur and differ from them in scale
    // and opacity.
    const Row rows[] = {{-2, -144, 0.74, 0, 1.5, 0},
                        {-1, 178, 0.84, 0.45, 1.5, 0},
                        {0, 500, 1, 1, 0, 1},
                        {1, 822, 0.84, 0.45, 1.5, 0},
                        {2, 1144, 0.74, 0, 1.5, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.slot);
        // Time 2.0 is past the arrival. With project 1 in front the five slots hold 2, 0, 1, 2, 0:
        // three projects fill five slots, so two of them appear twice, and the transparent outer
        // slots keep the doubles from showing.
        const auto pose = carouselSlot(projectsAt(Scene::projects, 2.0, 1), r.slot);
        EXPECT_NEAR(pose.x, r.x, 1e-9);
        EXPECT_NEAR(pose.y, 290, 1e-9);
        EXPECT_NEAR(pose.drop, 0, 1e-9);
        EXPECT_NEAR(pose.scale, r.scale, 1e-9);
        EXPECT_NEAR(pose.opacity, r.opacity, 1e-9);
        EXPECT_NEAR(pose.blur, r.blur, 1e-9);
        EXPECT_NEAR(pose.focus, r.focus, 1e-9);
        EXPECT_EQ(pose.project, ProjectCarousel::wrap(1 + r.slot));
    }
    // The front card must be stacked above its neighbour.
    EXPECT_GT(carouselSlot(projectsAt(Scene::projects, 2.0), 0).z, carouselSlot(projectsAt(Scene::projects, 2.0), 1).z);
}

TEST(CarouselSlots, AnyFrontIndexShowsTheSameThreeCards) {
    // Each pair differs by a multiple of three, such as 5 and 2, so every slot must hold the same
    // project for both.
    for (auto [a, b] : {std::pair{-1, 2}, {3, 0}, {5, 2}, {-3, 0}})
        for (int slot = -2; slot <= 2; ++slot)
            EXPECT_EQ(carouselSlot(projectsAt(Scene::projects, 2, a), slot).project,
                      carouselSlot(projectsAt(Scene::projects, 2, b), slot).project)
                << a << " " << b << " slot " << slot;
    // The loop compares poses only with each other; this pins one of them to a fixed project.
    EXPECT_EQ(carouselSlot(projectsAt(Scene::projects, 2, -1), 0).project, 2);
}

TEST(CarouselSlots, CardsArriveLowSmallAndTransparentTheOuterOnesLast) {
    for (int slot = -2; slot <= 2; ++slot) {
        // At 0.15 no slot has started to move yet, whatever its distance from the middle.
        const auto pose = carouselSlot(projectsAt(Scene::projects, 0.15), slot);
        // The starting scale is a share of the slot's own rest scale, so a neighbour starts at 0.9
        // * 0.84 = 0.756 rather than at 0.9.
        const double rest = carouselSlot(projectsAt(Scene::projects, 5), slot).scale;
        EXPECT_EQ(pose.opacity, 0) << slot;
        EXPECT_NEAR(pose.drop, 30, 1e-9) << slot;
        EXPECT_NEAR(pose.scale, 0.9 * rest, 1e-9) << slot;
    }
    // At 0.3 s the front card and its neighbours have begun, the outer ones not yet.
    const auto c = projectsAt(Scene::projects, 0.3);
    // The drop is measured downwards from the resting place and shrinks from 30 to 0, so anything
    // under 30 means the card has started.
    EXPECT_LT(carouselSlot(c, 0).drop, 30);
    EXPECT_LT(carouselSlot(c, 1).drop, 30);
    EXPECT_NEAR(carouselSlot(c, 2).drop, 30, 1e-9);
    EXPECT_GT(carouselSlot(c, 0).opacity, carouselSlot(c, 1).opacity);
    // While it springs past its place the card is scaled past its rest size, never past full opacity.
    const auto over = carouselSlot(projectsAt(Scene::projects, 0.15 + 0.293 * 0.8), 0);
    EXPECT_GT(over.scale, 1.0);
    // A negative drop puts the card above its resting place for a moment, the same overshoot that
    // takes the scale past 1.
    EXPECT_LT(over.drop, 0);
    // Compared exactly, since the opacity has to be held at 1 while the spring behind the other
    // values runs beyond its end.
    EXPECT_EQ(over.opacity, 1);
}

TEST(CarouselSlots, AfterASwitchEveryCardStartsWhereItStoodAndSpringsIn) {
    struct Row {
        int step;
        double since;
        double frontX;
    };
    // At the moment of a forward switch the new front card still stands in the right neighbour's
    // place, 500 + 322 = 822; after a step back it comes from 178. By 0.75 the spring must have
    // ended, not just come close, because the tolerance is 1e-9.
    const Row rows[] = {{1, 0, 822}, {-1, 0, 178}, {1, 0.75, 500}, {-1, 2, 500}};
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.step << " " << r.since);
        const auto c = switchedAt(2, r.step, r.since);
        EXPECT_NEAR(carouselSlot(c, 0).x, r.frontX, 1e-9);
        EXPECT_EQ(carouselSlot(c, 0).project, 2);
    }
    // The card that was in front (slot -1 after a forward switch) is still in the middle.
    const auto just = switchedAt(2, 1, 0);
    // Slot -1 rests at 178, and the full shift of 322 right after the switch puts it at 500.
    EXPECT_NEAR(carouselSlot(just, -1).x, 500, 1e-9);
    EXPECT_NEAR(carouselSlot(just, -1).focus, 1, 1e-9);
    // Focus follows the place on screen and not the slot number, so the brightness passes from one
    // card to the other without a jump.
    EXPECT_NEAR(carouselSlot(just, 0).focus, 0, 1e-9);
    // The card leaving to two slots away still shows while the carousel moves.
    EXPECT_GT(carouselSlot(switchedAt(2, 1, 0.1), -2).opacity, 0);
    // Halfway through, the spring has carried the front card past the middle.
    EXPECT_LT(carouselSlot(switchedAt(2, 1, 0.293 * 0.75), 0).x, 500);
}

TEST(CarouselSlots, TheWelcomeSceneFadesTheCardsOutInFourTenths) {
    // Half of the four tenths leaves half of the opacity, and long afterwards it stays at 0
    // instead of running below it.
    for (auto [t, front] : {std::pair{0.0, 1.0}, {0.2, 0.5}, {0.4, 0.0}, {3.0, 0.0}}) {
        const auto c = projectsAt(Scene::welcome, t);
        EXPECT_NEAR(carouselSlot(c, 0).opacity, front, 1e-9) << t;
        // The cards fade where they stand; leaving does not play the arrival backwards.
        EXPECT_NEAR(carouselSlot(c, 0).drop, 0, 1e-9) << t;
    }
    // At 1 the cards are already transparent, yet they still count as shown: that answer goes by
    // the scene and not by the opacity, and input is refused separately.
    EXPECT_TRUE(ProjectCarousel::shown(projectsAt(Scene::welcome, 1)));
    EXPECT_FALSE(ProjectCarousel::takesInput(projectsAt(Scene::welcome, 1)));
    for (auto scene : {Scene::hello, Scene::chief, Scene::team, Scene::hire, Scene::engine})
        EXPECT_FALSE(ProjectCarousel::shown(projectsAt(scene, 5)));
}

TEST(CarouselInput, ClicksDragsAndWhereTheyLand) {
    // A pick is the index to bring to the front, left unwrapped, so with project 2 in front the
    // right card asks for 3 and with project 0 the left card asks for -1. No value means that the
    // gesture asks for nothing.
    struct Row {
        const char* what;
        Scene scene;
        int project;
        QPointF from, to;
        std::optional<int> pick;
    };
    const auto P = Scene::projects;
    // Hits go by the drawn size: the right card centred on 822 takes a click at 681, 141 away,
    // while 675, 147 away, falls into the gap. A drag has to go more than 50 sideways: 600 to 549
    // is 51 and moves on by one, 600 to 550 does nothing. Dragging left asks for the next project
    // and dragging right for the one before, even when the drag starts on a side card. A long
    // vertical move is neither click nor swipe.
    const Row rows[] = {
        {"front card", P, 1, {500, 290}, {500, 290}, std::nullopt},
        {"left card", P, 1, {178, 290}, {178, 290}, 0},
        {"right card", P, 1, {822, 290}, {822, 290}, 2},
        {"right card, unwrapped", P, 2, {822, 290}, {822, 290}, 3},
        {"left card, unwrapped", P, 0, {178, 290}, {178, 290}, -1},
        {"between the cards", P, 1, {675, 290}, {675, 290}, std::nullopt},
        {"right card where it is drawn scaled", P, 1, {681, 290}, {681, 290}, 2},
        {"below the cards", P, 1, {500, 550}, {500, 550}, std::nullopt},
        {"19 points is still a click", P, 1, {178, 290}, {197, 290}, 0},
        {"drag left 51", P, 1, {600, 300}, {549, 300}, 2},
        {"drag left 50", P, 1, {600, 300}, {550, 300}, std::nullopt},
        {"drag right 50", P, 1, {600, 300}, {650, 300}, std::nullopt},
        {"drag right 51", P, 1, {600, 300}, {651, 300}, 0},
        {"drag across a side card", P, 1, {178, 290}, {300, 320}, 0},
        {"vertical drag", P, 1, {178, 200}, {178, 400}, std::nullopt},
        {"welcome click", Scene::welcome, 1, {178, 290}, {178, 290}, std::nullopt},
        {"welcome drag", Scene::welcome, 1, {600, 300}, {400, 300}, std::nullopt},
        {"engine click", Scene::engine, 1, {178, 290}, {178, 290}, std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ProjectCarousel::pointerPick(projectsAt(r.scene, 2, r.project), r.from, r.to), r.pick) << r.what;
}

TEST(CarouselInput, CardsTakeClicksWhereTheyAreDrawn) {
    // A tenth of a second after a forward switch the new front card is still right of the
    // middle and its old place belongs to the next card.
    const auto moving = switchedAt(1, 1, 0.1);
    // Makes sure the carousel is still moving at this moment; once settled, the clicks below would
    // only repeat the cards at rest.
    ASSERT_GT(ProjectCarousel::shift(moving), 0.1);
    for (auto [x, pick] : {std::pair{822.0, std::optional<int>(2)}, {600.0, std::nullopt}, {300.0, 0}})
        EXPECT_EQ(ProjectCarousel::pointerPick(moving, {x, 290}, {x, 290}), pick) << x;
    // Cards not yet arrived are transparent and take no click.
    EXPECT_EQ(ProjectCarousel::pointerPick(projectsAt(Scene::projects, 0.1, 1), {178, 290}, {178, 290}),
              std::nullopt);
    // The same click counts once the card has come in, so the refusal before it is due to the
    // arrival alone.
    EXPECT_EQ(ProjectCarousel::pointerPick(projectsAt(Scene::projects, 0.5, 1), {178, 290}, {178, 290}), 0);
}

TEST(SwipeHintPose, FadesInOnceAndVanishesWhenTheCeoSwitches) {
    struct Row {
        Scene scene;
        double t;
        bool byYou;
        double visible;
    };
    // The hint fades in between 1.0 and 1.4, so 1.2 gives one half, and then stays. At 30 the two
    // rows differ only in who switched, which alone takes it away.
    const Row rows[] = {{Scene::projects, 0.9, false, 0},   {Scene::projects, 1.0, false, 0},
                        {Scene::projects, 1.2, false, 0.5}, {Scene::projects, 1.4, false, 1},
                        {Scene::projects, 30, false, 1},    {Scene::projects, 30, true, 0},
                        {Scene::welcome, 2, false, 0},      {Scene::engine, 2, false, 0}};
    for (const auto& r : rows) {
        auto c = projectsAt(r.scene, r.t);
        c.userSwitched = r.byYou;
        EXPECT_NEAR(swipeHint(c).visible, r.visible, 1e-9) << r.t << " " << r.byYou;
    }
}

TEST(SwipeHintPose, TheFingersSlideOncePerAutomaticSwitch) {
    // The dots light up over the first 0.08 of a cycle: 0.05 / 0.08 = 0.625 and 0.02 / 0.08 = 0.25
    // are the shares handed to the easing. The row at 1.0 comes before the first cycle and must
    // give the resting pose. The last two rows lie one cycle of 2.8 later, where the fingers have
    // to be back at 0 before they slide again.
    struct Row {
        double t;
        double slide, dots;
    };
    // Phase 0 lies at 1.5 + 2.8k; each slide is done by phase 0.6, the dots dim from 0.65 to 0.9.
    const Row rows[] = {{1.0, 0, 0},
                        {1.5, 0, 0},
                        {1.5 + 0.05, 0, Stage::ease(0.625)},
                        {1.5 + 0.62, -16, 1},
                        {1.5 + 0.9, -16, 0},
                        {1.5 + 2.8 + 0.02, 0, Stage::ease(0.25)},
                        {1.5 + 2.8 + 0.62, -16, 1}};
    for (const auto& r : rows) {
        const auto pose = swipeHint(projectsAt(Scene::projects, r.t));
        EXPECT_NEAR(pose.slide, r.slide, 1e-6) << r.t;
        EXPECT_NEAR(pose.dots, r.dots, 1e-6) << r.t;
    }
    const auto mid = swipeHint(projectsAt(Scene::projects, 1.5 + 0.3));
    // At phase 0.3 the fingers are past half of their 16 but not at the end, so bounds are checked
    // here instead of one exact figure.
    EXPECT_LT(mid.slide, -8);
    EXPECT_GT(mid.slide, -16);
}

TEST(FolderCardLooks, FocusBrightensTheCardAndOpensTheFolder) {
    // Each figure runs in a straight line between its two ends: at focus 0.5 the glow is 0.088 +
    // 0.5 * 0.132 = 0.154 and the paper lift 4 + 0.5 * 8 = 8.
    for (auto [focus, glow, rim, paper] :
         {std::tuple{1.0, 0.22, 0.36, 12.0}, {0.0, 0.088, 0.26, 4.0}, {0.5, 0.154, 0.31, 8.0}}) {
        const auto look = folderCardLook(focus);
        EXPECT_NEAR(look.glow, glow, 1e-9) << focus;
        EXPECT_NEAR(look.rimTop, rim, 1e-9) << focus;
        EXPECT_NEAR(look.paperLift, paper, 1e-9) << focus;
    }
}

TEST(FolderCardLooks, FiguresDropTheirLastLetterForExactlyOne) {
    // Only the number 1 itself is singular: 0 and 11 keep the letter. An empty label with 1 has no
    // letter to drop and must come back empty.
    for (auto [n, label, shown] : {std::tuple{1, "open tasks", "open task"},
                                   {1, "docs", "doc"},
                                   {1, "chats", "chat"},
                                   {0, "docs", "docs"},
                                   {2, "chats", "chats"},
                                   {11, "docs", "docs"},
                                   {1, "", ""}})
        EXPECT_EQ(folderCountLabel(n, label), shown) << n << " " << label;
}

TEST(FolderCardLooks, EachStatusHasItsGlyph) {
    using K = StatusGlyphShape;
    struct Row {
        TaskStatus status;
        K::Kind kind;
        double fill;
    };
    // A ring is kept for work under way, and its fill tells in progress from in review. Blocked
    // and cancelled look the same as work not yet begun.
    const Row rows[] = {{TaskStatus::backlog, K::dashed, 0},    {TaskStatus::todo, K::dashed, 0},
                        {TaskStatus::inProgress, K::ring, 0.5}, {TaskStatus::inReview, K::ring, 0.75},
                        {TaskStatus::blocked, K::dashed, 0},    {TaskStatus::done, K::disc, 1},
                        {TaskStatus::cancelled, K::dashed, 0}};
    for (const auto& r : rows) {
        const auto shape = statusGlyphShape(r.status);
        EXPECT_EQ(shape.kind, r.kind) << static_cast<int>(r.status);
        EXPECT_DOUBLE_EQ(shape.fill, r.fill) << static_cast<int>(r.status);
    }
}

} // namespace
} // namespace didid
