// The proposed hire card and the tools check card as poses of the stage clock, at the
// moments where their rules turn, and the tools check's rows for what the check found.

#include "ui/tour/cards/TourCardModels.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace didid {
namespace {

using Scene = OnboardingState::Scene;

// A hired value counts the time since the hire, not a point on the scene's clock: 0.0 means hired
// just now. Leaving it empty means nobody has been hired, which is a different state from 0.0.
StageClock moment(Scene scene, double t, std::optional<double> hired = std::nullopt) {
    StageClock c;
    c.scene = scene;
    c.t = t;
    c.hired = hired;
    return c;
}

TEST(ProposedHirePose, CardEntranceExitAndInput) {
    struct Case {
        const char* what;
        StageClock clock;
        // The offset is 36 times what the entrance still lacks, so an overshooting entrance makes
        // it negative: at about 1.118 it gives 36 * (1 - 1.118), roughly -4.25.
        double opacity, scale, offset, blur;
        bool interactive;
    };
    // The spring's peak: settle overshoots most near u = 0.293.
    const double peak = 0.3 + 0.293 * 0.8;
    // Input follows the scene and the hire, not what can be seen: the card takes input at 0.2
    // while still invisible, and stops the moment a hire exists, although it stays fully opaque
    // until the fade. In another scene the entrance counts as not begun, and a finished exit
    // multiplies onto it: 0.92 * 0.86.
    const Case cases[] = {
        {"before the entrance", moment(Scene::hire, 0.2), 0, 0.92, 36, 0, true},
        {"at the spring's peak", moment(Scene::hire, peak), 1, 1, -4.25, 0, true},
        {"entrance over", moment(Scene::hire, 1.1), 1, 1, 0, 0, true},
        {"just hired", moment(Scene::hire, 2, 0.0), 1, 1, 0, 0, false},
        {"hired, fade not begun", moment(Scene::hire, 2, 0.35), 1, 1, 0, 0, false},
        {"hired, gone", moment(Scene::hire, 3, 0.75), 0, 0.86, 0, 6, false},
        {"another scene, hired", moment(Scene::engine, 1, 3.0), 0, 0.92 * 0.86, 36, 6, false},
        {"another scene, not hired", moment(Scene::team, 4), 0, 0.92, 36, 0, false},
    };
    for (const auto& c : cases) {
        const auto p = hirePose(c.clock);
        EXPECT_NEAR(p.cardOpacity, c.opacity, 1e-9) << c.what;
        EXPECT_NEAR(p.cardScale, c.scale, 1e-9) << c.what;
        // Looser than the other checks because the peak's place and the -4.25 are both rounded
        // figures.
        EXPECT_NEAR(p.cardOffset, c.offset, 0.05) << c.what;
        EXPECT_NEAR(p.cardBlur, c.blur, 1e-9) << c.what;
        EXPECT_EQ(p.interactive, c.interactive) << c.what;
    }
    // The entrance overshoots but opacity and scale never pass their full values.
    const auto top = hirePose(moment(Scene::hire, peak));
    // The entrance value itself stays uncapped, since the offset needs the overshoot to carry the
    // card above its resting place. Only opacity and scale are held at 1.
    EXPECT_GT(top.entrance, 1.1);
    EXPECT_LT(top.cardOffset, -4);
}

// The portrait depends on whether a hire exists, not on how old it is, so a hire at 0.0 already
// hides it.
TEST(ProposedHirePose, HiredHidesThePortraitAtOnceAndAnEarlyHireShrinksTheEntranceScale) {
    EXPECT_EQ(hirePose(moment(Scene::hire, 2)).portraitOpacity, 1);
    EXPECT_EQ(hirePose(moment(Scene::hire, 2, 0.0)).portraitOpacity, 0);
    const auto early = hirePose(moment(Scene::hire, 0.4, 1.0));
    // At 0.4 the entrance is 0.1 into its 0.8, so u is 0.125. The hire time of 1.0 is past the
    // exit's end, so the full 0.86 multiplies the unfinished entrance scale instead of replacing
    // it.
    const double entranceScale = 0.92 + 0.08 * std::min(Stage::settle(0.1 / 0.8), 1.0);
    EXPECT_NEAR(early.cardScale, entranceScale * 0.86, 1e-9);
}

// A clock at 5 in another scene must not leak into the card: its inner time T is 0 there, and
// every part compared below looks as it does at the scene's start.
TEST(ProposedHirePose, InsideTimelineOutsideTheSceneUsesTimeZero) {
    const auto off = hirePose(moment(Scene::engine, 5));
    const auto zero = hirePose(moment(Scene::hire, 0));
    EXPECT_EQ(off.T, 0);
    // The first element is spelled out as std::pair because the plain braces after it cannot have
    // their type deduced. Exact equality is right here, since both sides come from the same time.
    for (auto [a, b] : {std::pair{off.headerOpacity, zero.headerOpacity},
                        {off.portraitScale, zero.portraitScale},
                        {off.quoteReveal, zero.quoteReveal},
                        {off.buttonOpacity, zero.buttonOpacity},
                        {off.glowOpacity, zero.glowOpacity}})
        EXPECT_EQ(a, b);
}

// Both chips share one curve shifted by 0.08: what the first shows at 1.25, the second shows at
// 1.33. The samples run from the first chip's start at 1.2 through its rise.
TEST(ProposedHirePose, SecondSkillChipLagsTheFirstByEightHundredths) {
    for (double T : {1.2, 1.25, 1.3, 1.4, 1.5, 1.7}) {
        const auto now = hirePose(moment(Scene::hire, T));
        const auto later = hirePose(moment(Scene::hire, T + 0.08));
        EXPECT_NEAR(later.chipScale[1], now.chipScale[0], 1e-9) << T;
        EXPECT_NEAR(later.chipOpacity[1], now.chipOpacity[0], 1e-9) << T;
    }
    const auto start = hirePose(moment(Scene::hire, 1.2));
    EXPECT_EQ(start.chipOpacity[0], 0);
    EXPECT_EQ(start.chipScale[0], 0.85);
    // The second chip is the last to settle. At 1.8 it stands where the first stood at 1.72, and
    // both values must have reached exactly 1.
    const auto end = hirePose(moment(Scene::hire, 1.8));
    EXPECT_EQ(end.chipOpacity[1], 1);
    EXPECT_EQ(end.chipScale[1], 1);
}

// The expected words are built from the cast itself, so renaming a person there keeps this test
// valid, while a name typed into the card's texts would fail it.
TEST(ProposedHirePose, StagedWordsNameTheManagerAndTheCandidate) {
    const auto& x = hireTexts();
    const auto* manager = TourPerson::find(TourCast::engManager);
    const auto* candidate = TourPerson::find(TourCast::candidate);
    // Stops the test before the lookups are dereferenced, as find returns a pointer that may be
    // null.
    ASSERT_TRUE(manager && candidate);
    EXPECT_EQ(x.managerFirst, manager->first());
    EXPECT_EQ(x.candidateName, candidate->name);
    EXPECT_EQ(x.metaReports, "Reports to " + manager->first());
    EXPECT_EQ(x.metaModel, "Opus 5.5 \u00b7 High");
    EXPECT_EQ(x.quote, "\u201cWe ship faster than we can test. " + candidate->first() +
                           " keeps CI green so nobody else has to.\u201d");
    EXPECT_EQ(x.hireLabel, "Hire " + candidate->first());
}

TEST(EngineCheckPose, CardAppearsOnlyInTheEngineScene) {
    struct Case {
        StageClock clock;
        double opacity, scale;
        bool interactive;
    };
    // As with the hire card, input depends on the scene alone: it is on before the card shows, and
    // even at a time of -3. A negative time holds the card at its starting pose of opacity 0 and
    // scale 0.94.
    const Case cases[] = {
        {moment(Scene::engine, 0.2), 0, 0.94, true},
        {moment(Scene::engine, 0.5), 1, 1, true}, // spring overshoot capped
        {moment(Scene::engine, 0.9), 1, 1, true},
        {moment(Scene::engine, -3), 0, 0.94, true},
        {moment(Scene::hire, 2), 0, 0.94, false},
        {moment(Scene::projects, 2), 0, 0.94, false},
    };
    for (const auto& c : cases) {
        const auto p = enginePose(c.clock, {});
        EXPECT_NEAR(p.opacity, c.opacity, 1e-9) << c.clock.t;
        EXPECT_NEAR(p.scale, c.scale, 1e-9) << c.clock.t;
        EXPECT_EQ(p.interactive, c.interactive) << c.clock.t;
    }
}

TEST(EngineCheckPose, RowsRiseInThenLookThenAnswer) {
    // The fields in order are divozo, its version, git, gh, and whether gh is signed in. The two
    // empty ones mean not known, which is different from missing.
    TourActions::Tools all{true, std::nullopt, true, true, std::nullopt};
    // Returns a copy of the row, because the pose it is taken from is a temporary.
    auto row = [&](double t, int i) { return enginePose(moment(Scene::engine, t), all).rows[i]; };
    // Row 0 rises from 6 below its place between 0.55 and 0.8. Row 2 comes later and is not fully
    // there until after 1.6.
    EXPECT_EQ(row(0.55, 0).opacity, 0);
    EXPECT_EQ(row(0.55, 0).offset, 6);
    EXPECT_EQ(row(0.8, 0).opacity, 1);
    EXPECT_EQ(row(0.8, 0).offset, 0);
    EXPECT_EQ(row(1.7, 2).opacity, 1);
    EXPECT_LT(row(1.6, 2).opacity, 1);

    struct Case {
        double t;
        const char* status;
        bool done;
    };
    // The dots cycle from three back to none between 0.6 and 0.7. The answer needs a time strictly
    // after 1.0: at exactly 1.0 the row still looks, although the tools are known all along.
    for (const Case& c :
         {Case{0.6, "looking...", false}, Case{0.7, "looking", false}, Case{0.85, "looking.", false},
          Case{1.0, "looking..", false}, Case{1.0001, "ready", true}}) {
        const auto r = row(c.t, 0);
        EXPECT_EQ(r.status, c.status) << c.t;
        EXPECT_EQ(r.done, c.done) << c.t;
        EXPECT_EQ(r.mark, c.done ? ToolMark::found : ToolMark::pending) << c.t;
    }
    // A clock set back leaves every row pending and invisible, with 0 to 3 dots.
    for (double t : {-0.1, -0.2, -0.35, -100.05}) {
        const auto p = enginePose(moment(Scene::engine, t), all);
        for (const auto& r : p.rows) {
            EXPECT_FALSE(r.done) << t;
            EXPECT_EQ(r.opacity, 0) << t;
        }
        const int dots = lookingDots(t);
        EXPECT_GE(dots, 0) << t;
        EXPECT_LE(dots, 3) << t;
    }
    // Below zero the cycle runs on backwards, three dots and then two. A plain remainder would
    // turn negative here and give no valid number of dots.
    EXPECT_EQ(lookingDots(-0.1), 3);
    EXPECT_EQ(lookingDots(-0.2), 2);
    // A time this large does not fit an int, so the count has to be wrapped before it is narrowed.
    EXPECT_LE(lookingDots(1e15), 3);
}

TEST(EngineCheckPose, EachToolShowsWhatTheCheckFound) {
    using Tools = TourActions::Tools;
    struct Case {
        const char* what;
        Tools tools;
        int row;
        ToolMark mark;
        const char* status;
        bool selectable;
    };
    const Tools all{true, std::string("2.1.4"), true, true, true};
    // Starts each case from a copy of the full set, so a case differs from it only by what its
    // change names.
    auto with = [&](auto change) {
        Tools t = all;
        change(t);
        return t;
    };
    // A missing divozo or git is a failure, while a missing gh is only skipped, because it is
    // optional. Being signed out still counts as found and changes just the words. Only rows that
    // show an install command are selectable.
    const Case cases[] = {
        {"version known", all, 0, ToolMark::found, "2.1.4 \u00b7 ready", false},
        {"no version", with([](Tools& t) { t.divozoVersion.reset(); }), 0, ToolMark::found, "ready", false},
        {"divozo missing", with([](Tools& t) { t.divozo = false; }), 0, ToolMark::failed,
         "npm install -g @divozo/divozo-code", true},
        {"git found", all, 1, ToolMark::found, "isolated worktrees for every coding task", false},
        {"git missing", with([](Tools& t) { t.git = false; }), 1, ToolMark::failed, "sudo apt install git",
         true},
        {"gh signed in", all, 2, ToolMark::found, "pull requests", false},
        {"gh not yet answered", with([](Tools& t) { t.ghSignedIn.reset(); }), 2, ToolMark::found,
         "pull requests", false},
        {"gh signed out", with([](Tools& t) { t.ghSignedIn = false; }), 2, ToolMark::found,
         "installed; run gh auth login for pull requests", false},
        {"gh missing", with([](Tools& t) {
             // Both fields change, since the full set says signed in, which makes no sense for a
             // tool that is absent.
             t.gh = false;
             t.ghSignedIn = false;
         }),
         2, ToolMark::skipped, "sudo apt install gh  (optional)", true},
    };
    for (const auto& c : cases) {
        // 1.95 lies just after 1.9, when the last row answers, so all three rows show their
        // result.
        const auto r = enginePose(moment(Scene::engine, 1.95), c.tools).rows[c.row];
        EXPECT_EQ(r.mark, c.mark) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.selectable, c.selectable) << c.what;
        EXPECT_EQ(r.statusOpacity, c.selectable ? 0.75 : 0.5) << c.what;
    }
    // The optional tool's answer waits for its own row's moment.
    const Tools noGh = with([](Tools& t) { t.gh = false; });
    // The bound is strict, as for row 0 at 1.0: exactly 1.9 is still pending.
    EXPECT_EQ(enginePose(moment(Scene::engine, 1.9), noGh).rows[2].mark, ToolMark::pending);
    EXPECT_EQ(enginePose(moment(Scene::engine, 1.9001), noGh).rows[2].mark, ToolMark::skipped);
    const auto labels = enginePose(moment(Scene::engine, 2), all).rows;
    EXPECT_EQ(labels[0].label, "Divozo Code");
    EXPECT_EQ(labels[1].label, "git");
    EXPECT_EQ(labels[2].label, "GitHub CLI");
}

TEST(EngineCheckModelTools, ANewCheckShowsWithoutWaitingForTheClock) {
    TourClock clock;
    clock.set(moment(Scene::engine, 2));
    // Held by pointer so that it can be destroyed while the model still refers to it.
    auto actions = std::make_unique<TourActions>();
    EngineCheckModel model;
    model.setClock(&clock);
    model.setActions(actions.get());
    // Fresh actions report no tools, and at time 2 the rows have already answered, so git shows as
    // failed, not pending.
    EXPECT_EQ(model.pose().rows[1].mark, ToolMark::failed);
    actions->setTools({true, std::nullopt, true, false, std::nullopt});
    EXPECT_EQ(model.pose().rows[1].mark, ToolMark::found);
    // The rows handed to QML carry the mark as a word, not as the enum's number.
    EXPECT_EQ(model.rows()[1].toMap()[QStringLiteral("mark")].toString(), QStringLiteral("found"));
    // Actions gone: the next frame shows nothing found rather than reading freed memory.
    actions.reset();
    // Moving the clock makes the model work out its pose again, now without any actions behind it.
    clock.setMoment(QStringLiteral("engine"), 2.1);
    EXPECT_EQ(model.pose().rows[1].mark, ToolMark::failed);
}

} // namespace
} // namespace didid
