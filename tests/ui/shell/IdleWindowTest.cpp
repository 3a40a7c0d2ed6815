// The window at rest draws nothing: frames counted over idle time, with the animation
// clock stepped by hand, on the picker and inside a workspace; and when looping
// indicators count an item as in view.

#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "ui/design/TokensQml.h"
#include "ui/employee/EmployeePage.h"

#include <QAnimationDriver>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace didid::test {
namespace {

// The animation clock, moved only by step().
class SteppedAnimationClock : public QAnimationDriver {
public:
    qint64 elapsed() const override { return now_; }
    void step(qint64 ms) {
        now_ += ms;
        advance();
    }

private:
    qint64 now_ = 0;
};

// What keeps animating below `root`: running animations, spinners and moving pictures, each
// with the file that made it.
void collectRunning(QObject* root, std::set<QObject*>& seen, std::vector<std::string>& out) {
    if (!root || !seen.insert(root).second) return;
    bool running = false;
    if (root->inherits("QQuickAbstractAnimation")) running = root->property("running").toBool();
    else if (root->inherits("QQuickBusyIndicator")) running = root->property("running").toBool() && root->property("visible").toBool();
    else if (root->inherits("QQuickAnimatedImage")) running = root->property("playing").toBool() && root->property("visible").toBool();
    if (running) {
        auto* context = qmlContext(root);
        out.push_back(std::string(root->metaObject()->className()) + " in " +
                      (context ? context->baseUrl().toString().toStdString() : std::string("?")));
    }
    for (auto* child : root->children()) collectRunning(child, seen, out);
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (auto* child : item->childItems()) collectRunning(child, seen, out);
}

std::vector<std::string> runningBelow(QObject* root) {
    std::set<QObject*> seen;
    std::vector<std::string> out;
    collectRunning(root, seen, out);
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

class IdleWindowTest : public WindowTest {
protected:
    void SetUp() override {
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.agentToolFound = true, .env = env});
        h_->start();
        ASSERT_TRUE(waitUntil([&] { return h_->model().companies().size() == 3; }));
        win_ = std::make_unique<MainWindow>(h_->model());
        ASSERT_TRUE(win_->window());
        // As the application runs: with motion.
        MotionSingleton::instance().setEnabled(true);
        clock_.install();
        QObject::connect(win_->window(), &QQuickWindow::frameSwapped, [this] { ++frames_; });
    }
    void TearDown() override {
        clock_.uninstall();
        MotionSingleton::instance().setEnabled(false);
        win_.reset();
        h_.reset();
    }

    // Frames drawn over `seconds` of animation time, stepped 100 ms at a time, and over
    // at least `realMs` of wall time (for what runs on ordinary timers, such as a blinking
    // cursor).
    int framesOver(int seconds, int realMs = 1500) {
        frames_ = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        for (int i = 0; i < seconds * 10 || std::chrono::steady_clock::now() < end; ++i) {
            clock_.step(100);
            waitUntil([] { return false; }, std::chrono::milliseconds(2));
        }
        return frames_;
    }
    // Steps on until a second of animation and wall time draws nothing: what arrives
    // meanwhile (pictures, toasts, the rows of a page) takes longer on a busy machine.
    // False when the window never rests.
    bool quiet(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
            if (framesOver(1, 1000) == 0) return true;
        return false;
    }

    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
    SteppedAnimationClock clock_;
    int frames_ = 0;
};

TEST_F(IdleWindowTest, ThePickerAndTheWorkspaceAtRestDrawNothing) {
    ASSERT_EQ(win_->layer(), "picker");
    // The mark's highlight turns at first, then rests; start-up settles (pictures
    // arrive, toasts come) meanwhile.
    EXPECT_GT(framesOver(5, 0), 0);
    EXPECT_TRUE(quiet()) << "the picker keeps drawing";
    EXPECT_EQ(framesOver(20), 0) << "the picker keeps drawing";

    QTest::keyClick(win_->window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return win_->layer() == "workspace" && win_->find("mainSidebar"); }));
    EXPECT_TRUE(quiet()) << "the workspace keeps drawing";
    EXPECT_EQ(framesOver(20), 0) << "the workspace keeps drawing";

    // The palette shown and closed leaves nothing drawing either.
    QTest::keyClick(win_->window(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return h_->model().showCommandBar(); }));
    QTest::keyClick(win_->window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !h_->model().showCommandBar(); }));
    EXPECT_TRUE(quiet()) << "the closed palette keeps drawing";
    EXPECT_EQ(framesOver(20), 0) << "the closed palette keeps drawing";
}

// The employee page (its chat and its profile) of the chief of staff and of an engineer:
// once settled, nothing in it animates and the window draws no frame.
TEST_F(IdleWindowTest, TheEmployeePageAtRestDrawsNothing) {
    QTest::keyClick(win_->window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return win_->layer() == "workspace" && h_->model().snap().employees.size() > 2; }));
    const auto& people = h_->model().snap().employees;
    auto engineer = std::find_if(people.begin(), people.end(),
                                 [](const Employee& e) { return e.title.find("Engineer") != std::string::npos; });
    ASSERT_NE(engineer, people.end());
    for (const auto& id : {people.front().id, engineer->id}) {
        inEvent([&] { h_->model().navigation().navigate(Route::employee(id)); });
        ASSERT_TRUE(waitUntil([&] {
            auto* page = win_->find("page");
            return page && page->property("employeeId").toString().toStdString() == id;
        }));
        for (const char* tab : {"Chat", "Profile"}) {
            SCOPED_TRACE(id + " " + tab);
            auto* page = win_->find("page");
            auto* model = qobject_cast<EmployeePageModel*>(page->property("model").value<QObject*>());
            ASSERT_TRUE(model);
            model->showTab(QString::fromLatin1(tab));
            // The transcript and the profile arrive from the database meanwhile.
            EXPECT_TRUE(quiet()) << "the page keeps drawing";
            EXPECT_EQ(runningBelow(page), std::vector<std::string>{}) << joined(runningBelow(page));
            EXPECT_EQ(framesOver(20), 0) << "the page keeps drawing";
        }
    }
}

TEST(LoopingInViewTest, OnlyShownItemsInAWindowThatIsNeitherHiddenNorMinimised) {
    struct Case {
        bool visible;
        QWindow::Visibility window;
        bool seen;
    };
    for (auto c : std::vector<Case>{{true, QWindow::Windowed, true},
                                    {true, QWindow::Maximized, true},
                                    {true, QWindow::FullScreen, true},
                                    {true, QWindow::AutomaticVisibility, true},
                                    {true, QWindow::Minimized, false},
                                    {true, QWindow::Hidden, false},
                                    {false, QWindow::Windowed, false}})
        EXPECT_EQ(MotionSingleton::seen(c.visible, c.window), c.seen) << c.visible << " " << c.window;
}

} // namespace
} // namespace didid::test
