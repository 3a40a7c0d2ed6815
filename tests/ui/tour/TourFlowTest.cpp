// The first-run tour's controller over plain state, settings and manual timers: the scene
// machine with its guards, the staged hire's pause, the carousel's picks by hand, swipe and
// automatic play, and the finish sequence that hands over to the first workspace.

#include "ui/UiTestSupport.h"

#include "core/text/TextUtil.h"
#include "ui/tour/TourFlow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWheelEvent>
#include <QWindow>

#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace didid::test {
namespace {

using Scene = OnboardingState::Scene;

// Runs the tour's controller with no screen and no real time: the fixture's fields stand behind
// the callbacks of TourFlow::Host, so a test sets its inputs there and reads the results from the
// same place. make() builds the flow and has to come before reach(), and wait() moves the clock
// and the timers together, which makes the tested moments exact to the millisecond. Requests that
// would be answered later, for the sign-in and for locating the tools, are parked in vectors until
// the test calls them, in the order it chooses.
struct Tour : ::testing::Test {
    // Empty means that no tour is under way; finishing the tour clears it.
    std::optional<OnboardingState> stored = OnboardingState{};
    std::map<std::string, std::string> settings;
    std::shared_ptr<ManualUiTimers> timers = std::make_shared<ManualUiTimers>();
    OnboardingState::Time now = OnboardingState::Time(100s);
    bool tools = true;
    bool workspaces = false;
    int onboarded = 0;
    int newCompanies = 0;
    std::string gecos = "Ada Lovelace,,,";
    TourActions::Tools found;
    std::vector<std::function<void(std::optional<bool>)>> signInAsks;
    std::vector<std::function<void()>> relocations;
    std::unique_ptr<TourFlow> flow;

    void SetUp() override { qtApp(); }

    TourFlow& make() {
        TourFlow::Host h;
        // Returns a copy, so a change made by the flow counts only when it comes back through
        // setState.
        h.state = [this] { return stored; };
        h.setState = [this](std::optional<OnboardingState> s) { stored = std::move(s); };
        // A key never written gives no value, which is different from an empty string.
        h.setting = [this](const std::string& k) -> std::optional<std::string> {
            auto it = settings.find(k);
            return it == settings.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        h.setSetting = [this](const std::string& k, const std::string& v) { settings[k] = v; };
        h.toolsReady = [this] { return tools; };
        h.hasWorkspaces = [this] { return workspaces; };
        h.onboarded = [this] { ++onboarded; };
        h.beginNewCompany = [this] { ++newCompanies; };
        h.timers = timers;
        h.now = [this] { return now; };
        h.gecos = gecos;
        // Read afresh on each call, so a test can change found after make() and have the flow look
        // again.
        h.tools = [this] { return found; };
        h.signedIn = [this](std::function<void(std::optional<bool>)> answer) {
            // Without gh the answer comes at once and has no value, and no ask is recorded; the
            // tests count the asks on that basis.
            if (!found.gh) return answer(std::nullopt);
            signInAsks.push_back(std::move(answer));
        };
        h.relocate = [this](std::function<void()> done) { relocations.push_back(std::move(done)); };
        h.launchedAt = OnboardingState::Time(99s);
        flow = std::make_unique<TourFlow>(std::move(h));
        return *flow;
    }
    void wait(std::chrono::milliseconds by) {
        // The clock moves before the timers fire, so a callback already reads the time at the end
        // of the whole step, even if it was due earlier in it.
        now += by;
        timers->advance(by);
    }
    Scene scene() const { return stored ? stored->scene : Scene::hello; }
    // Writes the scene past the flow's own guards and then lets the flow notice the change. It
    // needs a stored state and a flow from make().
    void reach(Scene target) {
        stored->scene = target;
        flow->refresh();
    }
};

TEST(TourText, TheHelloNameComesFromTheStoredNameOrTheAccount) {
    EXPECT_EQ(TourText::helloName(std::string("Grace"), "Ada Lovelace,,,"), "Grace");
    // The account's text is cut at the first comma and then reduced to its first word: "Ada
    // Lovelace,,," gives "Ada", while ",,," leaves nothing.
    EXPECT_EQ(TourText::helloName(std::nullopt, "Ada Lovelace,,,"), "Ada");
    EXPECT_EQ(TourText::helloName(std::nullopt, "  Ada  Lovelace"), "Ada");
    EXPECT_EQ(TourText::helloName(std::nullopt, ",,,"), "");
    EXPECT_EQ(TourText::helloName(std::nullopt, ""), "");
    EXPECT_EQ(trimmedAsciiWhitespace(" \tAda \n"), "Ada");
}

TEST_F(Tour, TheNamesAreStoredTrimmedAndABlankChiefNameGoesNowhere) {
    auto& f = make();
    // Nothing is stored yet, so the field starts with the account's first name.
    EXPECT_EQ(f.name(), "Ada");
    f.setName("  Grace Hopper \n");
    f.next();
    EXPECT_EQ(settings["ceoName"], "Grace Hopper");
    EXPECT_EQ(stored->name, "Grace Hopper");
    EXPECT_EQ(scene(), Scene::chief);

    f.setChiefName("   ");
    f.next();
    EXPECT_EQ(scene(), Scene::chief);
    // Asked with count(), since reading with [] would itself create the key.
    EXPECT_FALSE(settings.count("cosName"));
    f.setChiefName(" Nora ");
    f.next();
    EXPECT_EQ(settings["cosName"], "Nora");
    EXPECT_EQ(stored->chiefName, "Nora");
    EXPECT_EQ(scene(), Scene::team);
    f.next();
    EXPECT_EQ(scene(), Scene::hire);
}

TEST_F(Tour, TheStagedHireIsApprovedOnceAndMovesOnAfterItsPause) {
    auto& f = make();
    reach(Scene::hire);
    f.hire();
    auto hiredAt = stored->hiredAt;
    ASSERT_TRUE(hiredAt);
    wait(1s);
    f.hire();
    EXPECT_EQ(stored->hiredAt, hiredAt) << "a second approval is ignored";
    // 2.5 s in total, just short of the pause. Had the second hire() restarted it, the move would
    // come at 3.6 s and the check after the next 100 ms would fail.
    wait(1500ms);
    EXPECT_EQ(scene(), Scene::hire);
    wait(100ms);
    EXPECT_EQ(scene(), Scene::engine) << "2.6 s after the first approval";

    // next() after the approval moves at once; the pending move then finds the scene changed.
    reach(Scene::hire);
    // Cleared by hand, because hire() ignores a scene that is already approved.
    stored->hiredAt.reset();
    f.hire();
    f.next();
    EXPECT_EQ(scene(), Scene::engine);
    // One scene beyond where the hire leads, so a late move would be seen.
    f.next();
    EXPECT_EQ(scene(), Scene::projects);
    // Longer than the 2.6 s pause, so the pending move has come due by now.
    wait(3s);
    EXPECT_EQ(scene(), Scene::projects);
}

TEST_F(Tour, PicksTurnTheCarouselBothWaysAndTheSameProjectChangesNothing) {
    auto& f = make();
    reach(Scene::projects);
    struct Case {
        int from, pick, project, step;
    };
    // Three projects form a ring: -1 wraps to 2 and 3 wraps to 0. The step keeps the direction of
    // the pick before wrapping, so going from 2 to 3 is a step forward although it lands on 0.
    for (auto c : {Case{0, -1, 2, -1}, Case{2, 3, 0, 1}, Case{1, 2, 2, 1}, Case{1, 0, 0, -1}}) {
        stored->project = c.from;
        f.pick(c.pick, true);
        EXPECT_EQ(stored->project, c.project) << c.from << " pick " << c.pick;
        EXPECT_EQ(stored->projectStep, c.step) << c.from << " pick " << c.pick;
    }
    // Cleared first, so that a pick wrongly taken as a switch would leave a trace in both fields.
    stored->userSwitched = false;
    stored->switchedAt.reset();
    f.pick(stored->project, true);
    EXPECT_FALSE(stored->userSwitched) << "the project in front is no pick";
    EXPECT_FALSE(stored->switchedAt);
}

TEST_F(Tour, TheCarouselPlaysTwelveTurnsAndStopsAtAPickByHand) {
    auto& f = make();
    reach(Scene::projects);
    // The first turn comes 2.2 s after entering the scene, the later ones 2.8 s apart.
    wait(2199ms);
    EXPECT_EQ(stored->project, 0);
    wait(1ms);
    EXPECT_EQ(stored->project, 1);
    int turns = 1;
    // Twenty intervals are more than the eleven turns that remain, so the count also proves that
    // the play stops.
    for (int i = 0; i < 20; ++i) {
        int before = stored->project;
        wait(2800ms);
        if (stored->project != before) ++turns;
    }
    EXPECT_EQ(turns, 12);
    // Turns made by the play do not count as the user's.
    EXPECT_FALSE(stored->userSwitched);

    // Entered anew: a pick by hand ends the play.
    reach(Scene::welcome);
    // Coming from another scene makes this a new entry, so the play begins again with its 2.2 s
    // wait.
    reach(Scene::projects);
    wait(2200ms);
    int shown = stored->project;
    f.pick(shown + 1, true);
    shown = stored->project;
    // Room for ten turns of 2.8 s; with three projects ten turns would not end on the same one, so
    // a play still running would be noticed.
    wait(30s);
    EXPECT_EQ(stored->project, shown);
}

TEST_F(Tour, ASwipePastTheThresholdTurnsOnceAndOnlyInTheProjectsScene) {
    auto& f = make();
    // The first movement travels with "began" and counts towards the sum like the later ones.
    auto gesture = [&](std::initializer_list<double> deltas) {
        bool first = true;
        for (double dx : deltas) {
            f.scroll(first ? "began" : "changed", dx, 0);
            first = false;
        }
        f.scroll("ended", 0, 0);
    };
    // -80 in total would be enough in the projects scene.
    gesture({-40, -40});
    EXPECT_FALSE(stored->switchedAt) << "no swipes outside the projects scene";
    reach(Scene::projects);
    gesture({-30, -30});
    EXPECT_EQ(stored->project, 0) << "exactly -60 does not turn";
    gesture({-30, -31});
    EXPECT_EQ(stored->project, 1) << "past -60 moves forward";
    gesture({40, 21});
    EXPECT_EQ(stored->project, 0) << "past 60 moves back";
    EXPECT_TRUE(stored->userSwitched);
    // Mostly vertical scrolling is not a swipe.
    f.scroll("began", 0, 0);
    f.scroll("changed", -50, -80);
    // The sum across is now -100, past the threshold, but -160 down outweighs it.
    f.scroll("changed", -50, -80);
    f.scroll("ended", 0, 0);
    EXPECT_EQ(stored->project, 0);
}

TEST_F(Tour, FinishingOnceFadesThenClearsAndOpensTheFirstWorkspace) {
    struct Case {
        bool workspaces;
        int newCompanies;
    };
    for (auto c : {Case{false, 1}, Case{true, 0}}) {
        // The round before has cleared the state, so each round starts from a new one and a new
        // flow.
        stored = OnboardingState{};
        onboarded = newCompanies = 0;
        workspaces = c.workspaces;
        auto& f = make();
        reach(Scene::team);
        f.finish();
        // The repeated call must not start a second sequence; onboarded, checked at the end, stays
        // at 1.
        f.finish();
        EXPECT_TRUE(f.leaving());
        // The stage fades for 700 ms before finishing is set, and 520 ms later the state is
        // cleared.
        wait(699ms);
        EXPECT_FALSE(stored->finishing);
        wait(1ms);
        EXPECT_TRUE(stored->finishing);
        wait(519ms);
        EXPECT_TRUE(stored);
        wait(1ms);
        EXPECT_FALSE(stored);
        EXPECT_EQ(onboarded, 1);
        // A new company is begun only when there is no workspace to go to.
        EXPECT_EQ(newCompanies, c.newCompanies) << c.workspaces;
    }
}

TEST_F(Tour, WithoutAStoredStateNothingButTheNameIsWritten) {
    stored.reset();
    auto& f = make();
    f.setName("Ada ");
    f.next();
    EXPECT_EQ(settings["ceoName"], "Ada");
    EXPECT_FALSE(stored);
    f.go(Scene::team);
    f.hire();
    f.finish();
    // Longer than the 1.22 s a finish takes, so a sequence wrongly started would have ended and
    // raised onboarded.
    wait(2s);
    EXPECT_FALSE(stored);
    EXPECT_EQ(onboarded, 0);
}

TEST_F(Tour, TheStageClockCountsFromTheSceneAndTheRecordedMoments) {
    auto& f = make();
    f.next(); // to chief
    // Time spent in the chief scene; it must not count in the team scene's t below.
    wait(1500ms);
    f.setChiefName("Mara Quinn");
    f.next(); // to team
    wait(250ms);
    // The clock's values are brought up to date by tick(), so it is called after the wait and
    // before reading.
    f.tick();
    const auto& c = f.clock()->clock();
    EXPECT_EQ(c.scene, Scene::team);
    EXPECT_DOUBLE_EQ(c.t, 0.25);
    EXPECT_EQ(c.chiefFirst(), "Mara");
    EXPECT_EQ(c.name, "Ada");
    EXPECT_FALSE(c.hired);
    reach(Scene::hire);
    f.actions()->hire();
    wait(400ms);
    f.tick();
    ASSERT_TRUE(f.clock()->clock().hired);
    EXPECT_DOUBLE_EQ(*f.clock()->clock().hired, 0.4);
    // 1.5 + 0.25 + 0.4 s, counted from when the flow was made at 100 s; from launchedAt at 99 s it
    // would be 3.15.
    EXPECT_DOUBLE_EQ(f.shownFor(), 2.15);
    EXPECT_TRUE(f.quickStart());
}

TEST_F(Tour, TheToolsCheckAsksTheSignInOnlyWithGhAndDropsAStaleAnswer) {
    found.divozo = true;
    found.divozoVersion = "2.1.0";
    found.git = true;
    // Building the flow already checks the tools, so the values can be read without toolsMoved().
    auto& f = make();
    EXPECT_TRUE(f.actions()->divozo());
    EXPECT_EQ(f.actions()->divozoVersion(), "2.1.0");
    EXPECT_FALSE(f.actions()->gh());
    EXPECT_FALSE(f.actions()->ghSignedIn().isValid()) << "no gh: undetermined, not false";
    EXPECT_TRUE(signInAsks.empty());

    found.gh = true;
    f.toolsMoved();
    // Asks again while the first ask is still open, so two answers are outstanding.
    f.toolsMoved();
    ASSERT_EQ(signInAsks.size(), 2u);
    signInAsks[0](false); // the first ask was overtaken
    EXPECT_FALSE(f.actions()->ghSignedIn().isValid());
    signInAsks[1](true);
    // The sign-in has three states: an invalid QVariant for not known, otherwise true or false.
    EXPECT_EQ(f.actions()->ghSignedIn(), QVariant(true));
}

TEST_F(Tour, CheckingAgainShowsWhileTheToolsAreLocatedAndThenWhatWasFound) {
    auto& f = make();
    EXPECT_FALSE(f.actions()->git());
    f.actions()->recheck();
    EXPECT_TRUE(f.actions()->checking());
    ASSERT_EQ(relocations.size(), 1u);
    // Set before the callback runs, because the flow reads the tools again when locating is done.
    found.git = true;
    relocations[0]();
    EXPECT_FALSE(f.actions()->checking());
    EXPECT_TRUE(f.actions()->git());
}

TEST_F(Tour, WheelEventsWithoutPhasesMakeOneSwipeEndedByAPause) {
    make();
    reach(Scene::projects);
    // The flow is never handed this window, yet it has to notice the wheel events sent to it.
    QWindow window;
    auto send = [&](QPoint angle, Qt::ScrollPhase phase) {
        // The pixel delta is left null, so the distance has to come from the angle, a quarter of a
        // point per unit: -120 gives -30.
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), angle, Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(&window, &e);
    };
    send({-120, 0}, Qt::NoScrollPhase); // 30 points
    send({-120, 10}, Qt::NoScrollPhase);
    EXPECT_EQ(stored->project, 0) << "the gesture has not ended";
    send({-40, 0}, Qt::NoScrollPhase); // past 60 now
    // The sum is -70, but events without phases have no end of their own: after 100 ms of quiet
    // the gesture is still open, after 160 ms it has ended and turns the carousel.
    wait(100ms);
    EXPECT_EQ(stored->project, 0);
    wait(60ms);
    EXPECT_EQ(stored->project, 1);
    EXPECT_TRUE(stored->userSwitched);
    // With phases: a swipe the other way, ended by its own end event.
    send({0, 0}, Qt::ScrollBegin);
    // 300 units are 75 points, past 60 in the other direction.
    send({300, 0}, Qt::ScrollUpdate);
    send({0, 0}, Qt::ScrollEnd);
    EXPECT_EQ(stored->project, 0);
    EXPECT_EQ(stored->projectStep, -1);
}

} // namespace
} // namespace didid::test
