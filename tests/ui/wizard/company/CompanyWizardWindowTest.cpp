// The workspace wizard in the main window, headless, driven by keys and clicks: a new
// workspace with its suggested team is created end to end, exactly once however often
// "Create workspace" is pressed, and its chief of staff is woken through the scripted
// stand-in of the agent tool.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "agent/support/StandIn.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/design/TokensQml.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

using Step = CompanyDraft::Step;

class CompanyWizardWindowTest : public didid::test::WindowTest {
protected:
    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        StartEnvironment env;
        env.skipOnboarding = "1";
        ToolPaths tools(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin", StandIn::path());
        tools.extraEnv = standIn_.environment();
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.tools = tools, .env = env, .mcpServer = true});
        h_->start();
        win_ = std::make_unique<MainWindow>(m());
        ASSERT_TRUE(win_->window());
    }
    void TearDown() override {
        win_.reset();
        h_.reset();
        MotionSingleton::instance().setEnabled(true);
    }

    AppModel& m() { return h_->model(); }
    MainWindow& w() { return *win_; }
    QQuickWindow* window() { return win_->window(); }
    Step step() { return m().companyFlow().draft()->step; }
    QString stageText(const char* name) {
        auto* item = w().find(QLatin1String(name));
        return item ? item->property("text").toString() : QString();
    }
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window(), c.toLatin1());
    }
    size_t companies() {
        return h_->read([](Connection& db) { return Q::companies(db).size(); });
    }

    StandIn standIn_;
    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
};

TEST_F(CompanyWizardWindowTest, ANewWorkspaceWithItsSuggestedTeamIsCreatedOnceAndItsChiefWakes) {
    m().companyFlow().beginNew();
    ASSERT_TRUE(waitUntil([&] { return w().find("companyNameField") != nullptr; }));
    w().settle();
    ASSERT_TRUE(waitUntil([&] { return w().find("companyNameField")->hasActiveFocus(); }));
    EXPECT_EQ(stageText("flowTitle"), "New workspace");
    EXPECT_FALSE(w().find("wizardBack"));

    // The caret is in the name field at once; Return moves on.
    type("Moonshot");
    EXPECT_EQ(m().companyFlow().draft()->name, "Moonshot");
    EXPECT_EQ(w().find("companySummaryName")->property("text").toString(), "Moonshot");
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_EQ(step(), Step::mission);
    w().settle();
    EXPECT_EQ(stageText("stepTitle"), "What's it for?");
    EXPECT_EQ(w().find("wizardPrimary")->property("text").toString(), "Skip");
    ASSERT_TRUE(waitUntil([&] { auto* f = w().find("companyMissionField"); return f && f->hasActiveFocus(); }));
    type("A research desk for market questions");
    EXPECT_EQ(w().find("wizardPrimary")->property("text").toString(), "Continue");

    // Continue through the look, the project and the chief by clicks.
    for (Step expected : {Step::look, Step::project, Step::chief, Step::team}) {
        w().click("wizardPrimary");
        ASSERT_EQ(step(), expected);
        w().settle();
    }
    ASSERT_FALSE(m().companyFlow().draft()->hires.empty()) << "the team step suggests a team when it shows";
    EXPECT_EQ(m().companyFlow().draft()->teamSource, std::optional<std::string>("research-desk"));
    const auto hires = m().companyFlow().draft()->hires.size();
    const auto chiefName = m().companyFlow().draft()->cosName;
    w().click("wizardPrimary");
    ASSERT_EQ(step(), Step::review);
    w().settle();
    EXPECT_EQ(stageText("stepTitle"), "Ready to open Moonshot");
    EXPECT_EQ(w().find("wizardPrimary")->property("text").toString(), "Create workspace");

    // A quick second press while the first commit runs does nothing.
    const auto before = companies();
    QPointer<QQuickItem> create = w().find("wizardPrimary");
    const QPoint centre = create->mapToScene(QPointF(create->width() / 2, create->height() / 2)).toPoint();
    w().click(create);
    // Sent at once, without waiting for a frame, in which a fast commit may already have
    // closed the wizard.
    QTest::keyClick(window(), Qt::Key_Return);
    if (create && create->isVisible()) QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(waitUntil([&] { return !m().companyFlow().draft(); }, std::chrono::seconds(30)));
    EXPECT_EQ(companies(), before + 1);
    ASSERT_TRUE(waitUntil([&] { return m().snap().company && m().snap().company->name == "Moonshot"; }));
    ASSERT_TRUE(waitUntil([&] { return m().snap().employees.size() == hires + 1; }));
    const std::string chief = m().snap().company->chiefOfStaffId.value_or("");
    ASSERT_NE(m().snap().employee(chief), nullptr);
    EXPECT_EQ(m().snap().employee(chief)->name, chiefName);

    // The chief's first wake starts the agent tool as the chief.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& s : standIn_.log("start"))
                if (s["env"].value("DIDID_EMPLOYEE_ID", "") == chief) return true;
            return false;
        },
        std::chrono::seconds(60)));
}

TEST_F(CompanyWizardWindowTest, EditingListsFourRowsThatAllClick) {
    std::string id = h_->call([](OfficeService& s) {
        return s.createCompany("Acme", "Rockets", SpaceTheme::defaultTheme(), std::string("Sam"), "divozo-opus-5-5",
                               "First", std::nullopt).id;
    });
    ASSERT_TRUE(waitUntil([&] { return m().companies().size() == 1; }));
    m().enterWorkspace(id);
    ASSERT_TRUE(waitUntil([&] { return m().snap().company.has_value(); }));
    m().companyFlow().beginEdit();
    ASSERT_TRUE(waitUntil([&] { return w().find("companyNameField") != nullptr; }));
    w().settle();
    EXPECT_EQ(stageText("flowTitle"), "Edit workspace");
    EXPECT_EQ(stageText("stepTitle"), "Rename your workspace");
    EXPECT_TRUE(w().find("flowStep3"));
    EXPECT_FALSE(w().find("flowStep4"));
    w().click("flowStep3");
    ASSERT_EQ(step(), Step::review);
    w().settle();
    EXPECT_EQ(stageText("stepTitle"), "Save Acme?");
    EXPECT_FALSE(w().find("reviewChief"));
    EXPECT_EQ(stageText("reviewMission"), "Rockets");
    QTest::keyClick(window(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(step(), Step::look);
    w().click("flowCancel");
    EXPECT_FALSE(m().companyFlow().draft());
}

// A plain Return in the chief's name is the field's, straight to the review; with Ctrl it is
// the step's primary action, on to the first hires, as on every other step.
TEST_F(CompanyWizardWindowTest, ReturnInTheChiefsNameGoesToTheReviewAndCtrlReturnToTheFirstHires) {
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Step reached;
    };
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, Step::review},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, Step::review},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, Step::team},
        {"Ctrl+keypad Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, Step::team},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m().companyFlow().beginNew();
        auto d = *m().companyFlow().draft();
        d.name = "Moonshot";
        m().companyFlow().set(d);
        m().companyFlow().go(Step::chief);
        ASSERT_TRUE(waitUntil([&] { return w().find("chiefNameField") != nullptr; }));
        w().settle();
        w().click("chiefNameField");
        QTest::keyClick(window(), Qt::Key_End);
        QTest::keyClick(window(), Qt::Key_A);
        EXPECT_EQ(m().companyFlow().draft()->cosName, d.cosName + "a");
        QTest::keyClick(window(), c.key, c.modifiers);
        EXPECT_EQ(step(), c.reached);
        if (c.reached == Step::review) EXPECT_TRUE(m().companyFlow().draft()->hires.empty());
        m().companyFlow().cancel();
        ASSERT_TRUE(waitUntil([&] { return w().find("chiefNameField") == nullptr; }));
        // The closed wizard goes now, its stage's shortcuts with it, not at a later turn of
        // the event loop: two stages' Ctrl+Return would take the key from each other.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CompanyWizardWindowTest, ANameOfSpacesMovesOnByReturnInItsFieldOnly) {
    m().companyFlow().beginNew();
    ASSERT_TRUE(waitUntil([&] { return w().find("companyNameField") != nullptr; }));
    w().settle();
    ASSERT_TRUE(waitUntil([&] { return w().find("companyNameField")->hasActiveFocus(); }));
    type("  ");
    EXPECT_FALSE(w().find("wizardPrimary")->isEnabled());
    w().click("wizardPrimary");
    EXPECT_EQ(step(), Step::name);
    w().click("companyNameField");
    ASSERT_TRUE(w().find("companyNameField")->hasActiveFocus());
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(step(), Step::mission);
}

// The chief's step opens with the caret in the name: typing lands there, and Tab writes
// no tab into the name.
TEST_F(CompanyWizardWindowTest, TheChiefsNameTakesTypingAsTheStepOpens) {
    m().companyFlow().beginNew();
    auto d = *m().companyFlow().draft();
    d.name = "Moonshot";
    m().companyFlow().set(d);
    m().companyFlow().go(Step::chief);
    ASSERT_TRUE(waitUntil([&] { return w().find("chiefNameField") != nullptr; }));
    w().settle();
    QQuickItem* field = w().find("chiefNameField");
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    type("Ada");
    EXPECT_EQ(m().companyFlow().draft()->cosName, "Ada");

    QTest::keyClick(window(), Qt::Key_Tab);
    EXPECT_EQ(m().companyFlow().draft()->cosName, "Ada");
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Ada"));
    EXPECT_EQ(step(), Step::chief);
}

} // namespace
} // namespace didid::test
