// The first-run tour in the main window, driven by keys and clicks on a fixed clock: from
// the greeting to the new-workspace wizard, with the names stored, a tools check that finds
// git missing, and the project carousel turned by keys.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "agent/process/ExecutableLocator.h"
#include "ui/app/AppModel.h"
#include "ui/app/CreationFlows.h"
#include "ui/model/AppSettings.h"
#include "ui/shell/Shell.h"
#include "ui/tour/TourFlow.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace didid::test {
namespace {

using Scene = OnboardingState::Scene;

class TourWindowTest : public didid::test::WindowTest {
protected:
    void SetUp() override {
        TourFlow::useClock([this] { return now_; });
        ModelHarness::Options options;
        // The agent tool is there; git is not.
        options.tools = ToolPaths("/usr/bin", std::string("/opt/divozo/bin/divozo"), std::nullopt, std::nullopt,
                                  std::string("2.1.0"));
        h_ = std::make_unique<ModelHarness>(options);
        h_->start();
        win_ = std::make_unique<MainWindow>(m());
        ASSERT_TRUE(win_->window());
        ASSERT_TRUE(waitUntil([&] { return w().find("tour") != nullptr; }));
        flow_ = qvariant_cast<TourFlow*>(w().find("tour")->property("flow"));
        ASSERT_TRUE(flow_);
    }
    void TearDown() override {
        win_.reset();
        h_.reset();
        TourFlow::useClock(nullptr);
    }

    AppModel& m() { return h_->model(); }
    MainWindow& w() { return *win_; }
    QQuickWindow* window() { return win_->window(); }
    Scene scene() { return m().onboarding() ? m().onboarding()->scene : Scene::hello; }

    // Moves the clock and the window's timers on, and shows the frame of that moment.
    void wait(std::chrono::milliseconds by) {
        now_ += by;
        h_->timers().advance(by);
        flow_->tick();
        w().settle();
    }
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window(), c.toLatin1());
    }
    void press(Qt::Key key) {
        QTest::keyClick(window(), key);
        w().settle();
    }
    // A picture of the moment, for a person to look at.
    void look(const std::string& name) { w().save(w().grab(), "tour-" + name + ".png"); }
    bool shows(const QString& name) {
        auto* item = w().find(name);
        return item && item->isVisible() && item->opacity() > 0;
    }

    OnboardingState::Time now_ = OnboardingState::Time(5000s);
    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
    TourFlow* flow_ = nullptr;
};

TEST_F(TourWindowTest, FromTheGreetingToTheFirstWorkspaceByKeysAndClicks) {
    ASSERT_EQ(w().layer(), "tour");
    ASSERT_EQ(scene(), Scene::hello);

    // Hello: the field takes focus at its moment; a blank name goes nowhere.
    wait(3000ms);
    auto* field = w().find("helloNameField");
    ASSERT_TRUE(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    for (int i = 0; i < 40; ++i) QTest::keyClick(window(), Qt::Key_Backspace);
    type("   ");
    press(Qt::Key_Return);
    EXPECT_EQ(scene(), Scene::hello);
    for (int i = 0; i < 3; ++i) QTest::keyClick(window(), Qt::Key_Backspace);
    type(" Ada ");
    look("hello");
    press(Qt::Key_Return);
    ASSERT_EQ(scene(), Scene::chief);
    EXPECT_EQ(m().onboarding()->name, "Ada");
    EXPECT_EQ(m().settings().string("ceoName"), "Ada");

    // Chief: the namer's field comes at its moment; Return with a name moves to the team.
    wait(6000ms);
    auto* chief = w().find("chiefNameField");
    ASSERT_TRUE(chief);
    ASSERT_TRUE(waitUntil([&] { return chief->hasActiveFocus(); }));
    type("Mara Quinn");
    look("chief");
    press(Qt::Key_Return);
    ASSERT_EQ(scene(), Scene::team);
    EXPECT_EQ(m().settings().string("cosName"), "Mara Quinn");
    EXPECT_EQ(m().onboarding()->chiefName, "Mara Quinn");

    // Team: Continue once its button shows.
    wait(6000ms);
    ASSERT_TRUE(shows("sceneButton"));
    look("team");
    w().click("sceneButton");
    ASSERT_EQ(scene(), Scene::hire);

    // Hire: the card's button hires once; the engine check follows 2.6 s later.
    wait(2500ms);
    ASSERT_TRUE(shows("hireButton"));
    look("hire");
    w().click("hireButton");
    ASSERT_TRUE(m().onboarding()->hiredAt);
    const auto hired = *m().onboarding()->hiredAt;
    w().click("hireButton");
    EXPECT_EQ(*m().onboarding()->hiredAt, hired);
    wait(2500ms);
    EXPECT_EQ(scene(), Scene::hire);
    wait(200ms);
    ASSERT_EQ(scene(), Scene::engine);

    // Engine: git is missing, so its install hint shows and Return does not move on;
    // "Set up later" does.
    wait(4000ms);
    ASSERT_TRUE(shows("engineHint1"));
    look("engine");
    EXPECT_TRUE(w().find("engineHint1")->property("text").toString().contains("sudo apt install git"));
    ASSERT_TRUE(shows("setUpLater"));
    press(Qt::Key_Return);
    EXPECT_EQ(scene(), Scene::engine);
    w().click("setUpLater");
    ASSERT_EQ(scene(), Scene::projects);

    // Projects: the arrow keys turn the carousel by hand, which stops its own play.
    wait(1000ms);
    look("projects");
    press(Qt::Key_Right);
    EXPECT_EQ(m().onboarding()->project, 1);
    EXPECT_TRUE(m().onboarding()->userSwitched);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(m().onboarding()->project, 2);
    EXPECT_EQ(m().onboarding()->projectStep, -1);
    wait(6000ms);
    EXPECT_EQ(m().onboarding()->project, 2) << "no automatic turn after a pick by hand";
    ASSERT_TRUE(shows("sceneButton"));
    w().click("sceneButton");
    ASSERT_EQ(scene(), Scene::welcome);

    // Welcome: the letter names the CEO; the final button finishes into the wizard.
    wait(5000ms);
    ASSERT_TRUE(shows("sceneButton"));
    look("welcome");
    press(Qt::Key_Return);
    EXPECT_TRUE(flow_->leaving());
    flow_ = nullptr; // the view goes with the tour
    now_ += 700ms;
    h_->timers().advance(700ms);
    ASSERT_TRUE(m().onboarding());
    EXPECT_TRUE(m().onboarding()->finishing);
    now_ += 520ms;
    h_->timers().advance(520ms);
    EXPECT_FALSE(m().onboarding());
    EXPECT_FALSE(m().needsOnboarding());
    ASSERT_TRUE(m().companyFlow().draft());
    EXPECT_TRUE(waitUntil([&] { return w().layer() != "tour"; }));
}

} // namespace
} // namespace didid::test
