// The "Running now" list: an employee's live sub-agents as rows, and the list drawn from
// them with the agents' own texts shown as written.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "ui/app/AppModel.h"
#include "ui/app/LiveState.h"
#include "ui/design/TokensQml.h"
#include "ui/employee/LiveSubagents.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>

namespace didid::test {
namespace {

// Turns live events into rows and rows into drawn items, testing the two steps apart. The model
// test sends hand-made events through the live state and reads the rows back as flat strings. The
// window tests skip the live state and give the QML list rows built by hand, so the keys taskId,
// description and summary must match in both halves. A window test calls open() first, which waits
// until the scene is at rest, and then looks items up by object name with all().
LiveEvent subagentStarted(std::string employee, std::string session, std::string task, std::string description,
                          std::optional<std::string> summary = std::nullopt,
                          std::optional<std::string> kind = std::nullopt) {
    SubagentEvent ev;
    ev.phase = SubagentEvent::Phase::started;
    ev.taskId = std::move(task);
    ev.description = std::move(description);
    ev.summary = std::move(summary);
    ev.kind = std::move(kind);
    return {LiveEvent::Subagent{std::move(employee), std::move(session), ev}};
}

// A key missing from the map reads as an empty string, so "t2||" says that description and summary
// are empty or absent, not which of the two.
std::vector<std::string> rowTexts(const QVariantList& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        auto m = r.toMap();
        out.push_back((m["taskId"].toString() + "|" + m["description"].toString() + "|" + m["summary"].toString())
                          .toStdString());
    }
    return out;
}

TEST(LiveSubagentsTest, ListsTheEmployeesRunningSubagentsAndFollowsTheirTurn) {
    ModelHarness h;
    LiveSubagents list(&h.model());
    int changes = 0;
    QObject::connect(&list, &LiveSubagents::agentsChanged, [&] { ++changes; });
    list.setEmployeeId("e1");
    EXPECT_TRUE(list.agents().isEmpty());

    auto& live = h->liveState();
    live.handleLive(subagentStarted("e1", "s1", "t1", "Read the <b>logs</b>", "Found 3 errors"));
    live.handleLive(subagentStarted("e1", "s1", "t2", ""));
    // Another employee's, and a kind of task that is no agent of theirs.
    live.handleLive(subagentStarted("e2", "s2", "t3", "Not theirs"));
    // The kind decides here: t1 and t2 carry none and are listed, t4 differs by its "local_bash"
    // and is left out.
    live.handleLive(subagentStarted("e1", "s1", "t4", "A shell", std::nullopt, "local_bash"));
    EXPECT_EQ(rowTexts(list.agents()),
              (std::vector<std::string>{"t1|Read the <b>logs</b>|Found 3 errors", "t2||"}));
    // Taken as a baseline because the number of signals for the events so far is not fixed by this
    // test.
    const int seen = changes;
    // Another employee's news changes nothing here.
    live.handleLive(subagentStarted("e2", "s2", "t5", "Still not theirs"));
    EXPECT_EQ(changes, seen);

    // The turn's end takes its sub-agents with it.
    live.handleLive({LiveEvent::TurnEnded{"e1", "s1"}});
    // One event for session s1 clears both t1 and t2; neither got an end of its own.
    EXPECT_TRUE(list.agents().isEmpty());
}

class SubagentListQml : public didid::test::WindowTest {
protected:
    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    void open(const QVariantList& agents) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { width: 320; height: 300; visible: true\n"
                          "  property alias agents: list.agents\n"
                          "  SubagentList { id: list; objectName: \"list\" }\n}\n",
                          QUrl(QStringLiteral("qrc:/SubagentListTest.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // Goes through the alias declared in the QML above; without it setProperty would only add
        // a dynamic property and the list would stay empty.
        root->setProperty("agents", agents);
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // Line count and truncation are known only after layout, so the tests must not read them
        // earlier.
        ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
        ASSERT_TRUE(waitForRest(window));
    }
    // The visible items of that name, in the item tree's order.
    std::vector<QQuickItem*> all(const char* name) {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            // An item under a hidden parent counts as hidden too, so the walk can stop here
            // without losing a visible one.
            if (!item->isVisible()) return;
            if (item->objectName() == QLatin1String(name)) out.push_back(item);
            for (auto* child : item->childItems()) walk(child);
        };
        walk(qobject_cast<QQuickWindow*>(root.get())->contentItem());
        return out;
    }

    // Members are built in this order: the application must exist before the QML engine, and root
    // comes last so that it is destroyed before its engine.
    struct App {
        App() { qtApp(); }
    } app;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
};

TEST_F(SubagentListQml, ShowsTitlesAsWrittenAndSummariesOnlyWhenThere) {
    // 49 characters eight times, 392 in all, cannot fit two lines of a window 320 wide.
    const QString longSummary = QString("Went through every failing run and grouped them. ").repeated(8);
    open({QVariantMap{{"taskId", "t1"}, {"description", "Read the <b>logs</b>"}, {"summary", longSummary}},
          QVariantMap{{"taskId", "t2"}, {"description", ""}, {"summary", ""}}});
    auto titles = all("subagentTitle");
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0]->property("text").toString(), "Read the <b>logs</b>");
    // The text property would hold the same string under rich text, so the format is checked as
    // well: it is what keeps the tags from becoming bold type.
    EXPECT_EQ(titles[0]->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(titles[1]->property("text").toString(), "Sub-agent");
    auto summaries = all("subagentSummary");
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0]->property("textFormat").toInt(), int(Qt::PlainText));
    // A long summary stops after two lines.
    EXPECT_EQ(summaries[0]->property("lineCount").toInt(), 2);
    EXPECT_TRUE(summaries[0]->property("truncated").toBool());
}

TEST_F(SubagentListQml, AnEmptyListIsOnlyItsHeading) {
    open({});
    EXPECT_TRUE(all("subagentRow").empty());
    EXPECT_EQ(all("subagentHeading").size(), 1u);
}

} // namespace
} // namespace didid::test
