// The tour's words at the moments where their rules turn: the hello scene's poses and
// Return rule, the chief namer's chips, the captions of every scene and each scene's button.

#include "ui/tour/captions/TourCaptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace didid::TourCaptions {
namespace {

using Scene = OnboardingState::Scene;
constexpr double inf = std::numeric_limits<double>::infinity();

// Takes `hired` as seconds since the approval, not as a scene time, so `at(Scene::hire, 5, 2.0)`
// stands for an approval at 3.0. Left at `std::nullopt` it means nobody has been hired yet, and
// cases that need just a chief's name pass it explicitly to reach the last parameter.
StageClock at(Scene scene, double t, std::optional<double> hired = std::nullopt, std::string chief = "") {
    StageClock c;
    c.scene = scene;
    c.t = t;
    c.hired = hired;
    c.chief = std::move(chief);
    return c;
}

// `progress` is the elapsed share of the span, clamped to 0 and 1: 0.5 of a 0 to 2 span gives
// 0.25. `eased` bends that share, so both ramps agree at the middle but differ on the way there.
TEST(TourRamps, ClampedAndSmoothed) {
    EXPECT_EQ(Stage::progress(-1, 0, 2), 0);
    EXPECT_DOUBLE_EQ(Stage::progress(0.5, 0, 2), 0.25);
    EXPECT_EQ(Stage::progress(3, 0, 2), 1);
    EXPECT_DOUBLE_EQ(Stage::eased(1, 0, 2), 0.5);
    // The share here is 0.25, and 3p² - 2p³ gives 0.1875 - 0.03125 = 0.15625, well below the
    // linear value.
    EXPECT_DOUBLE_EQ(Stage::eased(0.5, 0, 2), 0.15625);
    // A zero span is a step, not a division by zero.
    EXPECT_EQ(Stage::progress(1, 1, 1), 0);
    // With start and end both at 1, the start itself still counts as before the step, and any
    // later time is past it.
    EXPECT_EQ(Stage::progress(1.001, 1, 1), 1);
}

// The poses are compared exactly at both ends, so each ramp has to rest on its end value and not
// merely come near it. By 3.4 the latest of them must have finished; a ramp made longer or started
// later shows up in the second half of this test.
TEST(HelloScene, RestsBeforeTheMarkGrowsAndIsCompleteFromThreePointFour) {
    auto start = helloPose(0.2, "Ada");
    EXPECT_DOUBLE_EQ(start.markScale, 0.94);
    EXPECT_EQ(start.crescentReveal, 0);
    EXPECT_EQ(start.bloom, 0);
    EXPECT_EQ(start.wordProgress, 0);
    EXPECT_EQ(start.questionProgress, 0);
    EXPECT_EQ(start.questionDrop, 8);
    EXPECT_EQ(start.nameOpacity, 0);
    EXPECT_EQ(start.hintOpacity, 0);
    EXPECT_EQ(start.skipOpacity, 0);
    // The underline starts as a 20 wide stub and grows to 240, so it has a width even while the
    // name is still fully transparent.
    EXPECT_EQ(start.underlineWidth, 20);
    EXPECT_FALSE(start.sheen);

    auto end = helloPose(3.4, "Ada");
    EXPECT_EQ(end.markScale, 1);
    EXPECT_EQ(end.crescentReveal, 1);
    EXPECT_EQ(end.bloom, 1);
    EXPECT_EQ(end.wordProgress, 1);
    EXPECT_EQ(end.questionProgress, 1);
    EXPECT_EQ(end.questionDrop, 0);
    EXPECT_EQ(end.nameOpacity, 1);
    EXPECT_EQ(end.underlineWidth, 240);
    EXPECT_EQ(end.hintOpacity, 1);
    EXPECT_EQ(end.skipOpacity, 1);
    EXPECT_TRUE(end.sheen);
}

TEST(HelloScene, TheProductWordRevealsLinearlyAndTheSheenSwitchesOnAfterOnePointEight) {
    // The word is half revealed at 1.675, which fixes the midpoint of its ramp. The sheen is a
    // plain switch with a strict comparison: 1.8 itself is still off.
    EXPECT_DOUBLE_EQ(helloPose(1.675, "").wordProgress, 0.5);
    EXPECT_FALSE(helloPose(1.8, "").sheen);
    EXPECT_TRUE(helloPose(1.81, "").sheen);
}

// The hint's opacity depends on scene time and on whether the name is blank at that frame, not on
// when the name was typed. At 3.0 the fade from 2.8 to 3.2 has run 0.2 of 0.4 s, hence 0.5, while
// at 9 the ramp is long over and one character is enough for full opacity.
TEST(HelloScene, TheHintFollowsANameThatIsNotBlank) {
    struct Case {
        double t;
        const char* name;
        double hint;
    };
    for (auto c : std::initializer_list<Case>{
             {5, "", 0},          // blank: hidden at every moment
             {5, " \n\t ", 0},    // line breaks count as blank
             {2.8, "Ada", 0},     // a pre-filled name fades in from 2.8 s
             {3.0, "Ada", 0.5},   //
             {3.2, "Ada", 1},     //
             {9, "A", 1},         // the first character typed late shows it at once
         })
        EXPECT_DOUBLE_EQ(helloPose(c.t, c.name).hintOpacity, c.hint) << c.t << " '" << c.name << "'";
}

TEST(HelloScene, ReturnAdvancesOnlyWithANameThatIsNotBlank) {
    // The first element is spelled as `std::pair` because the list's type is deduced from it; the
    // bare braces after it could not be deduced alone. Spaces, tabs and both line break characters
    // count as blank, and spaces around a real name do not spoil it.
    for (auto [name, ok] : {std::pair{"", false}, {"   ", false}, {"\n", false}, {" \t\r\n", false},
                            {"Ada", true}, {"  Ada  ", true}})
        EXPECT_EQ(helloAccepts(name), ok) << "'" << name << "'";
}

// The opacity, drop and underline have settled by the time the last chip finishes. The checks on
// either side of an edge, such as 5.96 and 5.97 for the third chip, hold each moment to about a
// hundredth of a second, so a small change in timing fails here.
TEST(ChiefNamer, FadesInFromFivePointThreeAndIsCompleteWhenTheThirdChipHas) {
    std::vector<std::string> three{"Iris", "Mara", "Jules"};
    auto before = namerPose(5.3, "", three);
    EXPECT_EQ(before.opacity, 0);
    EXPECT_EQ(before.drop, 8);
    EXPECT_EQ(before.underlineWidth, 40);
    for (double o : before.chipOpacity) EXPECT_EQ(o, 0);

    auto mid = namerPose(5.97, "", three);
    EXPECT_EQ(mid.opacity, 1);
    EXPECT_EQ(mid.drop, 0);
    EXPECT_EQ(mid.underlineWidth, 260);
    // The size is asserted first because the next line indexes the third chip, and reading past
    // the end of a vector is undefined.
    ASSERT_EQ(mid.chipOpacity.size(), 3u);
    EXPECT_EQ(mid.chipOpacity[2], 1);
    EXPECT_LT(namerPose(5.96, "", three).chipOpacity[2], 1);
    // Each chip starts 0.06 s after the one before.
    EXPECT_EQ(namerPose(5.65, "", three).chipOpacity[1], 0);
    EXPECT_GT(namerPose(5.67, "", three).chipOpacity[1], 0);
}

// `picked` is the index of the suggestion equal to the whole name, or -1 for none. Nothing is
// trimmed or case-folded, so "Iris " and "iris" pick nothing, and neither does "Mara", although
// that is the label its chip would show.
TEST(ChiefNamer, TheHighlightFollowsExactEquality) {
    std::vector<std::string> names{"Iris", "Mara Vance"};
    for (auto [name, picked] : {std::pair{"Iris", 0}, {"Mara Vance", 1}, {"Mara", -1}, {"Iris ", -1},
                                {"iris", -1}, {"", -1}})
        EXPECT_EQ(namerPose(6, name, names).picked, picked) << "'" << name << "'";
}

TEST(ChiefNamer, ChipsShowTheFirstWordOfAtMostFourNames) {
    // Leading spaces are skipped before the first word is taken. A suggestion without any word
    // comes back unchanged, so three spaces stay three spaces.
    for (auto [suggestion, label] : {std::pair{"Iris", "Iris"}, {"Mara Vance", "Mara"}, {"  Jules Park", "Jules"},
                                     {"   ", "   "}, {"", ""}})
        EXPECT_EQ(chipLabel(suggestion), label) << "'" << suggestion << "'";
    // The first four are kept in their given order and the fifth is dropped; an empty list stays
    // empty.
    EXPECT_EQ(firstSuggestions({"a", "b", "c", "d", "e"}), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(firstSuggestions({}).empty());
    // The built-in chief of staff suggests three person names.
    EXPECT_EQ(chiefSuggestions().size(), 3u);
}

// From the chief scene on, a scene's list holds its own captions, and from the team scene on it
// opens with the last caption of the scene before. That one gets a start of -10 and an end of 0,
// so it is already fully revealed when the new scene begins and fades from there.
TEST(StageCaptions, EachSceneListsItsCaptionsAfterTheOneBefore) {
    struct Case {
        StageClock clock;
        std::vector<std::pair<std::string, double>> titles; // title and tin
    };
    auto cand = candidateFirst();
    ASSERT_FALSE(cand.empty());
    // The chief is named by first word, so "  Ada   Byron " becomes "Ada", and an empty name falls
    // back to "Chief of Staff". The hire scene has a third caption just once `hired` is set: scene
    // time 5 less 2.0 puts the approval at 3.0, and the caption starts 0.85 later, at 3.85.
    std::vector<Case> cases{
        {at(Scene::hello, 1), {}},
        {at(Scene::chief, 1),
         {{"One agent is a tool.", 0.6}, {"A team is a company.", 2.85}, {"Every team needs someone to run it.", 5.0}}},
        {at(Scene::team, 1, std::nullopt, "  Ada   Byron "),
         {{"Every team needs someone to run it.", -10}, {"You lead. Ada runs the office.", 0.4}}},
        {at(Scene::team, 1), {{"Every team needs someone to run it.", -10},
                              {"You lead. Chief of Staff runs the office.", 0.4}}},
        {at(Scene::hire, 1, std::nullopt, "Ada"),
         {{"You lead. Ada runs the office.", -10}, {"They propose. You approve.", 0.25}}},
        {at(Scene::hire, 5, 2.0, "Ada"),
         {{"You lead. Ada runs the office.", -10}, {"They propose. You approve.", 0.25},
          {cand + " joins Engineering.", 3.85}}},
        {at(Scene::engine, 1), {{cand + " joins Engineering.", -10}, {"Your team runs on this computer.", 0.2}}},
        {at(Scene::projects, 1),
         {{"Your team runs on this computer.", -10}, {"Every project is a folder on your computer.", 0.3}}},
        {at(Scene::welcome, 1), {{"Every project is a folder on your computer.", -10}, {"Welcome to the office.", 0.2}}},
    };
    for (const auto& c : cases) {
        auto list = captions(c.clock);
        // A wrong length has to stop the test here, since the loop below indexes the expected
        // titles by the position in the actual list.
        ASSERT_EQ(list.size(), c.titles.size()) << OnboardingState::sceneName(c.clock.scene);
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].title, c.titles[i].first);
            EXPECT_DOUBLE_EQ(list[i].tin, c.titles[i].second) << list[i].title;
            // A carried caption leaves as the scene begins.
            if (list[i].tin < 0) EXPECT_EQ(list[i].tout, 0) << list[i].title;
        }
    }
    auto chief = captions(at(Scene::chief, 1));
    EXPECT_FALSE(chief[0].sub);
    EXPECT_EQ(chief[2].sub, "Name your Chief of Staff. They turn what you ask for into work for the right people.");
    // An infinite end keeps the scene's last caption up for as long as the scene lasts; it fades
    // later as the carried caption of the next one.
    EXPECT_EQ(chief[2].tout, inf);
    EXPECT_EQ(captions(at(Scene::welcome, 0))[1].sub, std::nullopt);
}

TEST(StageCaptions, TheApprovalMomentFixesTheHireCaptionsWhileTheScenePlaysOn) {
    // Approved at scene time 3.0, seen at two later frames.
    for (double t : {3.2, 6.0}) {
        // The approval time is worked out again at each frame as `t - hired`: 3.2 - 0.2 and 6.0 -
        // 3.0 both give 3.0. The old caption therefore ends at 3.5 and the new one starts at 3.85
        // whichever frame asks.
        auto list = captions(at(Scene::hire, t, t - 3.0));
        ASSERT_EQ(list.size(), 3u);
        EXPECT_DOUBLE_EQ(list[1].tout, 3.5);
        EXPECT_DOUBLE_EQ(list[2].tin, 3.85);
        EXPECT_EQ(list[2].tout, inf);
    }
    auto list = captions(at(Scene::hire, 4, 1.0));
    EXPECT_DOUBLE_EQ(captionPose(list[1], 3.5).opacity, 1);
    EXPECT_LT(captionPose(list[1], 3.8).opacity, 1);
    // A caption is gone 0.5 s after its end, here 3.5 + 0.5 = 4.0, while the next is drawn from
    // just after 3.80. Its title starts to reveal at 3.85, so it is on stage for 0.05 s with
    // nothing to read.
    EXPECT_FALSE(captionPose(list[1], 4.0).shown);
    EXPECT_FALSE(captionPose(list[2], 3.8).shown);
    EXPECT_TRUE(captionPose(list[2], 3.81).shown);
    EXPECT_EQ(captionPose(list[2], 3.85).titleProgress, 0);
    EXPECT_GT(captionPose(list[2], 3.86).titleProgress, 0);
}

// A caption is drawn strictly between `tin - 0.05` and `tout + 0.5`. The sub line starts 0.35 s
// after the title and takes 1.15 s, so at 2.375 it has run 0.025 of 1.15, and both are complete at
// 3.5.
TEST(StageCaptions, ACaptionAppearsLeavesAndIsGoneAtItsEdges) {
    Caption timed{"A", std::string("sub"), 2.0, 4.0};
    Caption carried{"B", std::nullopt, -10, 0};
    struct Case {
        const Caption* caption;
        double t;
        bool shown;
        double opacity, lift, title, sub;
    };
    // 4.225 is the middle of the 0.45 s exit, so this is 0.5: the caption is at opacity 0.5,
    // lifted by 8 and blurred by 3.5.
    auto half = Stage::eased(4.225, 4.0, 4.45);
    for (auto c : std::initializer_list<Case>{
             {&timed, 1.95, false, 0, 0, 0, 0},           // not at tin - 0.05 exactly
             {&timed, 1.96, true, 1, 0, 0, 0},            // just after: drawn, nothing revealed
             {&timed, 2.375, true, 1, 0, 0.5, 0.025 / 1.15}, // title half revealed, sub begun
             {&timed, 3.5, true, 1, 0, 1, 1},             // both complete
             {&timed, 4.225, true, 1 - half, 16 * half, 1, 1}, // leaving
             {&timed, 4.45, true, 0, 16, 1, 1},           // faded, still drawn
             {&timed, 4.5, false, 0, 0, 0, 0},            // gone at tout + 0.5 exactly
             {&carried, 0, true, 1, 0, 1, 1},             // carried over: full at the scene change
             {&carried, 0.45, true, 0, 16, 1, 1},         // faded out
             {&carried, 0.5, false, 0, 0, 0, 0},          // gone
         }) {
        auto p = captionPose(*c.caption, c.t);
        EXPECT_EQ(p.shown, c.shown) << c.caption->title << " " << c.t;
        // The zeros in the table for hidden captions are fillers, so the other values are compared
        // just for captions that are drawn.
        if (!c.shown) continue;
        EXPECT_NEAR(p.opacity, c.opacity, 1e-9) << c.t;
        EXPECT_NEAR(p.lift, c.lift, 1e-9) << c.t;
        EXPECT_NEAR(p.blur, 7 * (1 - p.opacity), 1e-9) << c.t;
        EXPECT_NEAR(p.titleProgress, c.title, 1e-9) << c.t;
        EXPECT_NEAR(p.subProgress, c.sub, 1e-9) << c.t;
    }
    // The caption with a sub line is centred at 88, the one with a title alone at 74.
    EXPECT_EQ(captionPose(timed, 3).centreY, 88);
    EXPECT_EQ(captionPose(carried, 0).centreY, 74);
    // In the chief scene the first two overlap briefly.
    auto chief = captions(at(Scene::chief, 0));
    // The first caption is gone at 2.95 and the second, which starts at 2.85, is drawn from just
    // after 2.80, which leaves about 0.15 s with both.
    EXPECT_TRUE(captionPose(chief[0], 2.9).shown);
    EXPECT_FALSE(captionPose(chief[0], 2.95).shown);
    EXPECT_FALSE(captionPose(chief[1], 2.8).shown);
    EXPECT_TRUE(captionPose(chief[1], 2.81).shown);
}

// `entrance` is the time since the button's delay, not below 0: the chief scene's delay is 5.6, so
// 5.7 gives 0.1. It runs on even while a blank name hides the button. `shown` needs a time
// strictly past the delay, so the team button is still hidden at exactly 1.8.
TEST(StageCaptions, EachSceneShowsItsButtonAfterItsDelay) {
    struct Case {
        StageClock clock;
        const char* chief;
        bool ready, empty;
        ActionKind kind;
        bool shown;
        const char* title;
        // Whether Return presses the button. It is off in the chief scene, where the name field
        // handles Return, and in the engine scene it follows `ready`.
        bool key;
        double entrance;
    };
    for (const auto& c : std::initializer_list<Case>{
             {at(Scene::hello, 9), "", false, true, ActionKind::none, false, "", false, 0},
             {at(Scene::chief, 5.6), "Ada", false, true, ActionKind::button, false, "Continue", false, 0},
             {at(Scene::chief, 5.7), "Ada", false, true, ActionKind::button, true, "Continue", false, 0.1},
             {at(Scene::chief, 5.7), "  \t", false, true, ActionKind::button, false, "Continue", false, 0.1},
             // Only spaces are trimmed here: a line break counts.
             {at(Scene::chief, 5.7), "\n", false, true, ActionKind::button, true, "Continue", false, 0.1},
             {at(Scene::team, 1.8), "", false, true, ActionKind::button, false, "Continue", true, 0},
             {at(Scene::team, 2.0), "", false, true, ActionKind::button, true, "Continue", true, 0.2},
             {at(Scene::hire, 9), "", false, true, ActionKind::none, false, "", false, 0},
             {at(Scene::engine, 2.5), "", false, true, ActionKind::tools, true, "Continue", false, 0.3},
             {at(Scene::engine, 2.5), "", true, true, ActionKind::tools, true, "Continue", true, 0.3},
             {at(Scene::engine, 2.2), "", true, true, ActionKind::tools, false, "Continue", true, 0},
             {at(Scene::projects, 2.7), "", false, true, ActionKind::button, true, "Continue", true, 0.1},
             {at(Scene::welcome, 1.7), "", false, true, ActionKind::button, true, "Create your first workspace", true, 0.1},
             {at(Scene::welcome, 1.7), "", false, false, ActionKind::button, true, "Open Didid", true, 0.1},
             {at(Scene::welcome, 1.6), "", false, false, ActionKind::button, false, "Open Didid", true, 0},
         }) {
        auto a = sceneAction(c.clock, c.chief, c.ready, c.empty);
        auto what = std::string(OnboardingState::sceneName(c.clock.scene)) + " " + std::to_string(c.clock.t);
        EXPECT_EQ(a.kind, c.kind) << what;
        EXPECT_EQ(a.shown, c.shown) << what;
        // A scene without an action leaves nothing further to compare.
        if (c.kind == ActionKind::none) continue;
        EXPECT_EQ(a.title, c.title) << what;
        EXPECT_EQ(a.defaultKey, c.key) << what;
        EXPECT_NEAR(a.entrance, c.entrance, 1e-9) << what;
    }
}

// Each expected value is the smaller of width / 1000 and height / 600: 500 by 600 gives 0.5 from
// its width, and 2000 by 600 gives 1 from its height. An empty window gives 0.
TEST(StageCaptions, TheStageScalesToFitAndKeepsItsProportion) {
    for (auto [w, h, s] : {std::tuple{500.0, 300.0, 0.5}, {2000.0, 600.0, 1.0}, {1000.0, 1200.0, 1.0},
                           {500.0, 600.0, 0.5}, {0.0, 0.0, 0.0}})
        EXPECT_DOUBLE_EQ(stageScale(w, h), s) << w << "x" << h;
}

} // namespace
} // namespace didid::TourCaptions
