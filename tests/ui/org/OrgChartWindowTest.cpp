// The org chart in the main window, headless, on the demo workspace: the zoom segments
// and "Fit" driven by clicks, someone dragged onto another manager with real mouse events
// and moved once the dialog is confirmed, a manager dragged onto their own report refused
// with the loop toast, a drop on the CEO dismissed with Escape, Escape while a move is
// stored kept by the dialog, and people's texts drawn as plain text.

#include "core/query/Q.h"
#include "ui/UiTestSupport.h"
#include "ui/app/AppModel.h"
#include "ui/app/CreationFlows.h"
#include "ui/app/Navigation.h"
#include "ui/app/Notices.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/org/OrgChartModel.h"
#include "ui/shell/WindowTestSupport.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Checks the org chart from both ends: real mouse, wheel and key events go into the window, and
// the results are read back from the chart model, the QML items and the database. SetUp leaves a
// loaded chart with no toasts, and the test bodies and helpers rely on that state. Effects that
// arrive later are awaited with waitUntil, while settle() comes before a check that something did
// not happen or before positions are read. The helpers find nodes by employee id, so a test can go
// from a person's name to a click point and on to the stored manager.
class OrgChartWindowTest : public DemoWindowTest {
protected:
    // The order matters. nodeName() goes through person(), which records a failure for an unknown
    // name, so the employees must be loaded before the second wait polls it. Toasts go last,
    // because refusals() reads whatever is still standing.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return m().snap().employees.size() == 8; }));
        inEvent([&] { m().navigate("org"); });
        ASSERT_TRUE(waitUntil([&] { return chart() && w().find(nodeName("Iris Chen")); }));
        dismissToasts();
        w().settle();
    }

    // Null while another page is showing, which lets waits poll it during navigation. The page is
    // looked up on each call, so no pointer is kept across a page change.
    OrgChartModel* chart() {
        auto* page = w().find("page");
        return page && page->property("pageType") == "OrgChartView"
                   ? qobject_cast<OrgChartModel*>(page->property("model").value<QObject*>())
                   : nullptr;
    }
    // Tests copy the result into a local Employee, so the old id and manager can still be compared
    // after the workspace changes.
    const Employee& person(const std::string& name) {
        for (const auto& e : m().snap().employees)
            if (e.name == name) return e;
        // ASSERT macros need a void function, so this records a non-fatal failure and hands back a
        // blank employee. That one is static because the reference outlives the call.
        ADD_FAILURE() << "no employee " << name;
        static Employee none;
        return none;
    }
    // Built from the id, so the name still finds the node after its person moves.
    QString nodeName(const std::string& name) { return "orgNode_" + QString::fromStdString(person(name).id); }
    // mapToScene applies the canvas's scale and offset, so the point is right at any zoom. It is
    // rounded to whole points for the mouse events.
    QPoint centreOf(QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // The chart has come to rest where the model says.
    bool atRest() {
        // A missing canvas counts as not at rest. The chart itself is not checked for null, so the
        // org page must be open.
        auto* canvas = w().find("orgCanvas");
        return canvas && std::abs(canvas->scale() - chart()->zoom()) < 1e-6 &&
               std::abs(canvas->x() - chart()->offsetX()) < 1e-6 &&
               std::abs(canvas->y() - chart()->offsetY()) < 1e-6;
    }
    // Presses on the node, moves in steps to `to`, releases there.
    void drag(const std::string& name, QPoint to) {
        auto* node = w().find(nodeName(name));
        ASSERT_TRUE(node) << name;
        // Read once before the press; all later steps are measured from this fixed point.
        QPoint from = centreOf(node);
        auto* win = w().window();
        QTest::mousePress(win, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 12; ++i) {
            // Multiplying before dividing keeps rounding from adding up: for a distance of 5, the
            // last step gives 5 * 12 / 12 = 5, while 5 / 12 rounded first would give 0 at every
            // step. Step 12 therefore lands exactly on the release point.
            QTest::mouseMove(win, from + (to - from) * i / 12);
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(win, Qt::LeftButton, {}, to);
        QCoreApplication::processEvents();
    }
    void dragOnto(const std::string& name, const std::string& target) {
        auto* t = w().find(nodeName(target));
        ASSERT_TRUE(t) << target;
        drag(name, centreOf(t));
    }
    // Reads the database rather than the snapshot, so a match proves the move was stored. The
    // employee must exist; an empty result means no manager.
    std::optional<std::string> storedManager(const std::string& id) {
        return h_->read([id](Connection& c) { return Q::byId<Employee>(c, id); })->reportsToId;
    }
    // An absent item gives an empty string, so a wait can compare texts before the dialog exists.
    QString text(const char* name) {
        auto* item = w().find(name);
        return item ? item->property("text").toString() : QString();
    }
    void wheel(QPoint at, int angle, Qt::KeyboardModifiers modifiers) {
        auto* win = w().window();
        // Angles are in eighths of a degree, so 120 is one 15-degree notch. The pixel delta stays
        // empty, as with an ordinary mouse wheel.
        QWheelEvent event(at, win->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(win, &event);
        QCoreApplication::processEvents();
    }
    // The open menu's entries, top to bottom.
    std::vector<QQuickItem*> menuEntries() {
        std::vector<QQuickItem*> found;
        // A std::function, because the lambda has to call itself by name.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
            for (auto* child : from->childItems()) {
                // Hidden entries are skipped, so a closed menu yields an empty list and tests can
                // wait for that.
                if (child->inherits("QQuickMenuItem") && child->isVisible()) found.push_back(child);
                walk(child);
            }
        };
        walk(w().window()->contentItem());
        // Sorted by scene position, which can be compared even between entries with different
        // parents.
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return found;
    }
    // Same order as menuEntries(), so an index checked here is the one to click there.
    std::vector<std::string> menuTexts() {
        std::vector<std::string> out;
        for (auto* i : menuEntries()) out.push_back(i->property("text").toString().toStdString());
        return out;
    }
    void rightClick(QQuickItem* item) { didid::test::click(w().window(), item, Qt::RightButton); }
    std::vector<std::string> refusals() {
        std::vector<std::string> out;
        for (const auto& t : m().notices().toasts())
            if (t.title == "Couldn't do that") out.push_back(t.body);
        return out;
    }
};

TEST_F(OrgChartWindowTest, ZoomSegmentsStepAndFitBringsTheWholeChartBack) {
    ASSERT_TRUE(waitUntil([&] { return atRest(); }));
    auto* area = w().find("orgChartArea");
    ASSERT_TRUE(area);
    // Worked out from the live area and layout sizes, so the test holds no zoom number that
    // depends on the window's size.
    auto fitted = *OrgChartRules::fit({area->width(), area->height()}, chart()->layout().size);
    EXPECT_NEAR(chart()->zoom(), fitted.zoom, 1e-9);
    EXPECT_LE(chart()->zoom(), 1.0);
    EXPECT_EQ(text("orgZoomReset"), chart()->zoomText());
    EXPECT_EQ(chart()->subtitle().toStdString(),
              "8 people · 2 departments · Drag someone onto a manager to reorganize");

    double start = chart()->zoom();
    w().click("orgZoomIn");
    ASSERT_TRUE(waitUntil([&] { return std::abs(chart()->zoom() - *OrgChartRules::stepIn(start)) < 1e-9; }));
    w().click("orgZoomIn");
    // The second step's exact value is left open; 0.01 is enough to tell it from the first.
    // Stepping out must then land on the first step again, so both directions share their stops.
    ASSERT_TRUE(waitUntil([&] { return chart()->zoom() > *OrgChartRules::stepIn(start) + 0.01; }));
    w().click("orgZoomOut");
    ASSERT_TRUE(waitUntil([&] { return std::abs(chart()->zoom() - *OrgChartRules::stepIn(start)) < 1e-9; }));
    w().click("orgZoomReset");
    ASSERT_TRUE(waitUntil([&] { return chart()->zoom() == 1.0 && text("orgZoomReset") == "100%"; }));
    EXPECT_TRUE(chart()->adjusted());
    ASSERT_TRUE(waitUntil([&] { return atRest(); }));

    w().click("orgFit");
    // Both parts are needed: the model can drop its adjusted mark before the canvas has reached
    // the fitted place.
    ASSERT_TRUE(waitUntil([&] { return !chart()->adjusted() && atRest(); }));
    EXPECT_NEAR(chart()->zoom(), fitted.zoom, 1e-9);
    EXPECT_NEAR(chart()->offsetX(), fitted.offset.x, 1e-9);
    EXPECT_NEAR(chart()->offsetY(), fitted.offset.y, 1e-9);
}

TEST_F(OrgChartWindowTest, TheBackgroundPansAndCtrlWheelZoomsAboutThePointer) {
    ASSERT_TRUE(waitUntil([&] { return atRest(); }));
    auto* area = w().find("orgChartArea");
    ASSERT_TRUE(area);
    // Below the chart: background only.
    QPoint from = area->mapToScene(QPointF(area->width() / 2, area->height() - 30)).toPoint();
    auto* win = w().window();
    auto start = chart()->view();

    // Less than 10 points moves nothing.
    QTest::mousePress(win, Qt::LeftButton, {}, from);
    // The offset (4, 3) is 5 points long, half the threshold.
    QTest::mouseMove(win, from + QPoint(4, 3));
    QTest::mouseRelease(win, Qt::LeftButton, {}, from + QPoint(4, 3));
    EXPECT_EQ(chart()->view(), start);
    EXPECT_FALSE(chart()->adjusted());

    QTest::mousePress(win, Qt::LeftButton, {}, from);
    // The first step, (-12, -8), is about 14 points and already passes the threshold. The checks
    // below expect the full (-60, -40), so the stretch before panning began is not lost.
    for (int i = 1; i <= 5; ++i) QTest::mouseMove(win, from + QPoint(-12 * i, -8 * i));
    QTest::mouseRelease(win, Qt::LeftButton, {}, from + QPoint(-60, -40));
    EXPECT_NEAR(chart()->offsetX(), start.offset.x - 60, 1e-9);
    EXPECT_NEAR(chart()->offsetY(), start.offset.y - 40, 1e-9);
    EXPECT_EQ(chart()->zoom(), start.zoom);
    EXPECT_TRUE(chart()->adjusted());

    // A wheel without Ctrl does not zoom; with it, one notch about the pointer.
    auto panned = chart()->view();
    QPoint at = area->mapToScene(QPointF(200, 150)).toPoint();
    wheel(at, 120, Qt::NoModifier);
    EXPECT_EQ(chart()->view(), panned);
    wheel(at, 120, Qt::ControlModifier);
    // Mapped back from the rounded point that was really sent, so rounding cannot shift the
    // expected zoom centre.
    auto local = area->mapFromScene(at);
    auto expected = OrgChartRules::wheel(panned, 120, {local.x(), local.y()});
    EXPECT_NEAR(chart()->zoom(), expected.zoom, 1e-9);
    EXPECT_NEAR(chart()->offsetX(), expected.offset.x, 1e-9);
    EXPECT_NEAR(chart()->offsetY(), expected.offset.y, 1e-9);
}

TEST_F(OrgChartWindowTest, NodeMenusOpenHireAndPin) {
    const Employee iris = person("Iris Chen");
    ASSERT_FALSE(iris.pinned);
    rightClick(w().find(nodeName("Iris Chen")));
    ASSERT_TRUE(waitUntil([&] { return menuEntries().size() == 3; }));
    EXPECT_EQ(menuTexts(), (std::vector<std::string>{"Open", "Hire a report for Iris", "Pin"}));
    w().click(menuEntries()[2]);
    ASSERT_TRUE(waitUntil([&] { return m().snap().employee(iris.id)->pinned; }));
    // The next right click must not find the old menu still open, or its three entries could be
    // mistaken for the new ones.
    ASSERT_TRUE(waitUntil([&] { return menuEntries().empty(); }));

    rightClick(w().find(nodeName("Iris Chen")));
    ASSERT_TRUE(waitUntil([&] { return menuTexts().size() == 3 && menuTexts()[2] == "Unpin"; }));
    w().click(menuEntries()[1]);
    ASSERT_TRUE(waitUntil([&] { return m().hireFlow().state().has_value(); }));
    EXPECT_EQ(m().hireFlow().state()->reportsToId, iris.id);
    // Cleared so that the later wait for a hire flow cannot be met by this one.
    m().hireFlow().set(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return chart() && w().find("orgRootNode"); }));

    rightClick(w().find("orgRootNode"));
    ASSERT_TRUE(waitUntil([&] { return menuEntries().size() == 1; }));
    EXPECT_EQ(menuTexts(), std::vector<std::string>{"Hire someone"});
    w().click(menuEntries()[0]);
    ASSERT_TRUE(waitUntil([&] { return m().hireFlow().state().has_value(); }));
    // A hire from the root node reports to the company's chiefOfStaffId, not to an empty manager.
    EXPECT_EQ(m().hireFlow().state()->reportsToId, m().snap().company->chiefOfStaffId);
}

TEST_F(OrgChartWindowTest, DraggingSomeoneOntoAManagerAsksThenMovesAndALoopIsRefused) {
    const Employee iris = person("Iris Chen");
    const Employee ravi = person("Ravi Desai");
    const Employee theo = person("Theo Park");
    // Iris must start under Theo, since the Escape step below proves "nothing moved" by finding
    // him still stored.
    ASSERT_EQ(iris.reportsToId, theo.id);

    // A manager onto their own report: the loop toast, no dialog, nothing moved.
    dragOnto("Theo Park", "Sam Okafor");
    ASSERT_TRUE(waitUntil([&] { return !refusals().empty(); }));
    EXPECT_EQ(refusals().back(), "That would make someone report to their own report.");
    // Gives a wrongly opened dialog time to appear before its absence is checked.
    w().settle();
    EXPECT_FALSE(chart()->pending());
    EXPECT_FALSE(w().find("orgMoveConfirm"));
    dismissToasts();

    // Onto the CEO, then Escape: the dialog goes and nothing moves.
    auto* rootNode = w().find("orgRootNode");
    ASSERT_TRUE(rootNode);
    drag("Iris Chen", centreOf(rootNode));
    ASSERT_TRUE(waitUntil([&] {
        return w().find("orgMoveConfirm") && text("orgMoveTitle") == "Move Iris Chen under you (CEO)?";
    }));
    QTest::keyClick(w().window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !w().find("orgMoveConfirm") && !chart()->pending(); }));
    EXPECT_EQ(storedManager(iris.id), theo.id);
    w().settle();

    // Onto another manager: the dialog names both; "Move" stores it and the node follows.
    dragOnto("Iris Chen", "Ravi Desai");
    ASSERT_TRUE(waitUntil([&] {
        return w().find("orgMoveConfirm") && text("orgMoveTitle") == "Move Iris Chen under Ravi Desai?";
    }));
    // The highlighted target is cleared on release, while the dialog is still asking.
    EXPECT_TRUE(chart()->dropTarget().isEmpty());
    w().click("orgMoveConfirm");
    ASSERT_TRUE(waitUntil([&] { return storedManager(iris.id) == ravi.id; }));
    ASSERT_TRUE(waitUntil(
        [&] { return !w().find("orgMoveConfirm") && chart()->layout().parents.at(iris.id) == ravi.id; }));
    // The loop toast was dismissed earlier, so a refusal here would come from the later drags.
    EXPECT_TRUE(refusals().empty());
}

// While the move is stored the dialog refuses Escape; the key stops there and does not run
// the window's Escape behind it (which would close the inspector).
TEST_F(OrgChartWindowTest, EscapeWhileAMoveIsStoredStaysWithTheDialog) {
    const Employee iris = person("Iris Chen");
    const Employee ravi = person("Ravi Desai");
    // An open inspector makes the window's own Escape visible: it would close.
    inEvent([&] { m().navigation().openFile("/tmp"); });
    ASSERT_TRUE(waitUntil([&] { return w().find("inspectorCard"); }));
    w().settle();
    dragOnto("Iris Chen", "Ravi Desai");
    ASSERT_TRUE(waitUntil([&] { return w().find("orgMoveConfirm"); }));
    {
        // Keeps the database writer busy until the block ends, so the move stays unfinished while
        // Escape is pressed.
        HeldWriter writer(m().db());
        w().click("orgMoveConfirm");
        // Without this wait Escape could arrive before the move starts and simply dismiss the
        // dialog.
        ASSERT_TRUE(waitUntil([&] { return chart()->moving(); }));
        QTest::keyClick(w().window(), Qt::Key_Escape);
        EXPECT_TRUE(m().navigation().inspector());
        EXPECT_TRUE(chart()->pending());
        EXPECT_TRUE(w().find("orgMoveTitle"));
    }
    // The move still goes through once the writer is free; Escape did not cancel it.
    ASSERT_TRUE(waitUntil([&] { return storedManager(iris.id) == ravi.id && !chart()->pending(); }));
    ASSERT_TRUE(waitUntil([&] { return !w().find("orgMoveTitle"); }));
    EXPECT_TRUE(m().navigation().inspector());
    // With the dialog gone, Escape is the window's again.
    QTest::keyClick(w().window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !m().navigation().inspector(); }));
}

TEST_F(OrgChartWindowTest, PeoplesTextsAreDrawnAsPlainText) {
    const Employee iris = person("Iris Chen");
    h_->write([&](Connection& c) {
        c.execute("UPDATE employee SET name = ?, title = ?, status = 'working', statusLine = ? WHERE id = ?",
                  dbArgs(std::string("<b>Iris</b> Chen"), std::string("<i>Senior</i> Engineer"),
                         std::string("<a href='x'>link</a>"), iris.id));
    });
    // Built from the copied id, because a lookup by the old name fails after the update.
    const QString nodeId = "orgNode_" + QString::fromStdString(iris.id);
    ASSERT_TRUE(waitUntil([&] {
        const Employee* e = m().snap().employee(iris.id);
        return e && e->name == "<b>Iris</b> Chen" && w().find(nodeId);
    }));
    w().settle();
    auto* node = w().find(nodeId);
    ASSERT_TRUE(node);
    std::map<QString, QString> shown;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
        for (auto* child : from->childItems()) {
            auto name = child->objectName();
            if (name == "orgNodeName" || name == "orgNodeTitle" || name == "orgNodeLine") {
                EXPECT_EQ(child->property("textFormat").toInt(), 0) << name.toStdString(); // Text.PlainText
                shown[name] = child->property("text").toString();
            }
            walk(child);
        }
    };
    walk(node);
    // A label the walk never met reads as an empty string here, so a missing one fails the
    // comparison.
    EXPECT_EQ(shown["orgNodeName"].toStdString(), "<b>Iris</b> Chen");
    EXPECT_EQ(shown["orgNodeTitle"].toStdString(), "<i>Senior</i> Engineer");
    EXPECT_EQ(shown["orgNodeLine"].toStdString(), "<a href='x'>link</a>");
    for (auto* group : w().findAll("orgGroupName")) EXPECT_EQ(group->property("textFormat").toInt(), 0);
    // The loop above passes on an empty list, so this makes sure at least one group name was
    // checked.
    EXPECT_FALSE(w().findAll("orgGroupName").empty());
}

} // namespace
} // namespace didid::test
