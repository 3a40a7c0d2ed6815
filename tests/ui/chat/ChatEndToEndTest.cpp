// The chat with an employee end to end in the main window, headless: the office runs the
// demo workspace with the scripted stand-in as the agent tool and its real MCP server; the
// CEO types and clicks with real key and mouse events.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "agent/support/StandIn.h"
#include "ui/app/AppModel.h"
#include "ui/design/TokensQml.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

namespace didid::test {
namespace {

using Json = nlohmann::json;

// Agent processes start, answer and call the office's tools: only a slow machine or a
// sanitizer build comes near this.
constexpr auto kChatPatience = std::chrono::seconds(60);

class ChatEndToEndTest : public didid::test::WindowTest {
protected:
    void SetUp() override {
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        ToolPaths tools(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin", StandIn::path());
        tools.extraEnv = standIn_.environment();
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.tools = tools, .env = env, .mcpServer = true});
        h_->start();
        ASSERT_TRUE(waitUntil([&] { return m().companies().size() == 3; }));
        win_ = std::make_unique<MainWindow>(m());
        ASSERT_TRUE(win_->window());
        QTest::keyClick(win_->window(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return win_->layer() == "workspace" && !m().snap().employees.empty(); }));
    }
    void TearDown() override {
        win_.reset();
        h_.reset();
    }

    AppModel& m() { return h_->model(); }
    QQuickWindow* window() { return win_->window(); }

    // Waits as waitUntil does while the application's timers keep pace with the real clock,
    // as they would outside a test: a streaming chat lands its text at the end of a rest.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        auto last = std::chrono::steady_clock::now();
        return waitUntil(
            [&] {
                auto by = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - last);
                if (by.count() > 0) {
                    last += by;
                    h_->timers().advance(by);
                }
                return done();
            },
            timeout);
    }

    // Visible items whose `text` is exactly `text` (plain texts and markdown alike).
    std::vector<QQuickItem*> showing(const QString& text) const {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (!item->isVisible()) return;
            if (item->property("text").toString() == text) out.push_back(item);
            for (auto* child : item->childItems()) visit(child);
        };
        visit(win_->window()->contentItem());
        return out;
    }
    bool shows(const QString& text) const { return !showing(text).empty(); }
    // The visible items of that name, the lowest on screen first.
    std::vector<QQuickItem*> lowestFirst(const QString& name) const {
        auto items = win_->findAll(name);
        std::sort(items.begin(), items.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({0, 0}).y() > b->mapToScene({0, 0}).y(); });
        return items;
    }
    // The office's answers to the stand-in's calls of `tool`.
    std::vector<Json> answers(const std::string& tool) const {
        std::vector<Json> out;
        for (auto& e : standIn_.log("mcp"))
            if (e.value("method", "") == "tools/call" && e["params"].value("name", "") == tool) out.push_back(e);
        return out;
    }

    StandIn standIn_;
    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
};

Json chatToolUse(const std::string& id, const std::string& name, Json input) {
    return {{"out",
             {{"type", "assistant"},
              {"message",
               {{"content", Json::array({{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}}})}}}}}};
}
Json chatToolResult(const std::string& id, const std::string& text) {
    return {{"out",
             {{"type", "user"},
              {"message",
               {{"content", Json::array({{{"type", "tool_result"}, {"tool_use_id", id}, {"content", text}}})}}}}}};
}

TEST_F(ChatEndToEndTest, TheCeoChatsAndApprovesAToolCallFromTheChat) {
    const Json push = {{"command", "git push origin fix/login-race"}, {"description", "Push the fix branch"}};
    // The turn streams a first sentence, then asks the office before it pushes (the agent
    // tool's permission prompt, not a step of the turn) and waits for the answer.
    standIn_.setScenario(
        {{"turns",
          Json::array({Json::array(
              {{{"partial", "Checking the login race"}},
               {{"mcp",
                 {{"server", "didid"},
                  {"tool", "approve"},
                  {"arguments", {{"tool_name", "Bash"}, {"input", push}, {"tool_use_id", "toolu_push"}}}}}},
               chatToolUse("toolu_push", "Bash", push), chatToolResult("toolu_push", "pushed"),
               chatToolUse("toolu_read", "Read", {{"file_path", "/tmp/ci-notes.md"}}),
               chatToolResult("toolu_read", "all green"),
               {{"text", "Pushed the fix; CI is running."}},
               {{"result", {{"total_cost_usd", 0.0123}, {"num_turns", 3}}}}})})}});

    const auto e = m().snap().employees[1];
    const QString first = QString::fromStdString(e.name.substr(0, e.name.find(' ')));
    inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
    ASSERT_TRUE(waitFor([&] { return win_->find("composerField") != nullptr; }));

    // The CEO types into the composer and presses Enter.
    win_->click("composerField");
    const QString said = QStringLiteral("Please push the login race fix");
    for (QChar c : said) QTest::keyClick(window(), c.toLatin1());
    ASSERT_TRUE(waitFor([&] { return win_->find("composerField")->property("text").toString() == said; }));
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return win_->find("composerField")->property("text").toString().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return shows(said); })) << "the CEO's bubble";

    // The agent starts; its streamed text is the live tail while it waits for the CEO.
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("Checking the login race")); }, kChatPatience));
    auto* status = win_->find("liveStatus");
    ASSERT_TRUE(status);
    // The status line pulses while in view; with motion reduced it rests at full strength.
    auto* pulse = status->findChild<QObject*>(QStringLiteral("livePulse"));
    ASSERT_TRUE(pulse);
    auto& motion = MotionSingleton::instance();
    const bool motionWas = motion.enabled();
    motion.setEnabled(true);
    EXPECT_TRUE(pulse->property("running").toBool());
    motion.setEnabled(false);
    EXPECT_FALSE(pulse->property("running").toBool());
    EXPECT_EQ(status->opacity(), 1.0);
    motion.setEnabled(motionWas);
    const QString code = QStringLiteral("git push origin fix/login-race\n\n# Push the fix branch");
    ASSERT_TRUE(waitFor([&] { return shows(code); }, kChatPatience)) << "the decision card";
    EXPECT_TRUE(shows(QStringLiteral("Needs your OK \u00b7 ") + first + QStringLiteral(" is waiting")));
    EXPECT_TRUE(answers("approve").empty()) << "the agent's call waits for the CEO";

    // "Approve once" by a click reaches the waiting call; the card goes.
    // The newest card is the lowest.
    auto buttons = showing(QStringLiteral("Approve once"));
    ASSERT_FALSE(buttons.empty());
    std::sort(buttons.begin(), buttons.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({0, 0}).y() > b->mapToScene({0, 0}).y(); });
    win_->click(buttons.front());
    ASSERT_TRUE(waitFor([&] { return !answers("approve").empty(); }, kChatPatience));
    auto answer = answers("approve").front()["response"]["result"]["content"][0].value("text", "");
    EXPECT_EQ(Json::parse(answer), (Json{{"behavior", "allow"}, {"updatedInput", push}}));
    EXPECT_TRUE(waitFor([&] { return !shows(code); }));

    // The finished turn: its text, its steps by their phrases, and the footer.
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("Pushed the fix; CI is running.")); }, kChatPatience));
    ASSERT_TRUE(waitFor([&] {
        for (auto* f : win_->findAll(QStringLiteral("turnFooter")))
            // The time it started, the cost, how long it took as the office measured it.
            if (f->property("text").toString().contains(QStringLiteral(" \u00b7 $0.0123 \u00b7 "))) return true;
        return false;
    })) << "the footer: " << [&] {
        std::string out;
        for (auto* f : lowestFirst(QStringLiteral("turnFooter"))) out += f->property("text").toString().toStdString() + " | ";
        return out;
    }();
    EXPECT_FALSE(shows(QStringLiteral("Checking the login race")));
    // The steps can come as one group or, when text arrived between them, as several: open
    // each closed group on screen (found afresh: rows are made again as the turn settles).
    ASSERT_FALSE(lowestFirst(QStringLiteral("activityHeader")).empty());
    EXPECT_TRUE(waitFor([&] {
        for (auto* header : win_->findAll(QStringLiteral("activityHeader")))
            if (header->parentItem() && !header->parentItem()->property("expanded").toBool()) win_->click(header);
        std::set<QString> phrases;
        for (auto* p : win_->findAll(QStringLiteral("toolPhrase"))) phrases.insert(p->property("text").toString());
        return phrases.count(QStringLiteral("Push the fix branch")) && phrases.count(QStringLiteral("Read"));
    }));
}

} // namespace
} // namespace didid::test
