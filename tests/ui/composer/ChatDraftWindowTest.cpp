// A chat's draft in the main window over the demo workspace: it stays with its chat while
// the CEO visits another's, across a restart of the application, and goes once sent.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "ui/app/AppModel.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace didid::test {
namespace {

class ChatDraftWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return m().snap().employees.size() >= 2; }));
        dismissToasts();
    }
    // The chat's composer field once the page shows that employee.
    QQuickItem* openChat(const std::string& id) {
        inEvent([&] { m().navigation().navigate(Route::employee(id)); });
        bool shown = waitUntil([&] {
            auto* page = w().find("page");
            return page && page->property("employeeId") == id.c_str() && w().find("composerField");
        });
        EXPECT_TRUE(shown);
        if (!shown) return nullptr;
        EXPECT_TRUE(waitForFrame(w().window()));
        return w().find("composerField");
    }
    QString draftOf(const std::string& id) {
        QQuickItem* field = openChat(id);
        return field ? field->property("text").toString() : QStringLiteral("<no composer>");
    }
    // As the CEO quits and starts the application again over the same data.
    void restart() {
        win_.reset();
        h_->restart();
        ASSERT_TRUE(waitUntil([&] { return m().companies().size() == 3; }));
        win_ = std::make_unique<MainWindow>(m());
        ASSERT_TRUE(win_->window());
        QTest::keyClick(win_->window(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return w().layer() == "workspace" && m().snap().employees.size() >= 2; }));
        dismissToasts();
    }

    // An employee other than `one`.
    std::optional<Employee> otherThan(const Employee& one) {
        for (const auto& e : m().snap().employees)
            if (e.id != one.id) return e;
        return std::nullopt;
    }
};

TEST_F(ChatDraftWindowTest, ADraftStaysWithItsChatUntilSent) {
    const Employee first = m().snap().employees.front();
    const std::optional<Employee> second = otherThan(first);
    ASSERT_TRUE(second);

    QQuickItem* field = openChat(first.id);
    ASSERT_TRUE(field);
    w().click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    type(w().window(), "First line");
    pressKey(w().window(), Qt::Key_Return, Qt::ShiftModifier);
    type(w().window(), "second line");
    const QString draft = QStringLiteral("First line\nsecond line");
    ASSERT_EQ(field->property("text").toString(), draft);

    // Another's chat has its own (empty) draft; coming back finds this one.
    EXPECT_EQ(draftOf(second->id), QString());
    EXPECT_EQ(draftOf(first.id), draft);

    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_EQ(draftOf(second->id), QString());
    field = openChat(first.id);
    ASSERT_TRUE(field);
    ASSERT_EQ(field->property("text").toString(), draft);

    // Typing on goes at its end; sending takes the draft away for good.
    w().click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    type(w().window(), "!");
    EXPECT_EQ(field->property("text").toString(), draft + "!");
    pressKey(w().window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString().isEmpty(); }));
    ASSERT_TRUE(waitForOfficeCalls());
    EXPECT_EQ(draftOf(second->id), QString());
    EXPECT_EQ(draftOf(first.id), QString());
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_EQ(draftOf(first.id), QString());
}

// A chat's page kept made while the split shows the same chat beside another: what was
// typed in the split's page is what the kept page shows once the split closes, and typing
// on there keeps it.
TEST_F(ChatDraftWindowTest, AKeptChatShowsTheDraftTypedInTheSplitMeanwhile) {
    const Employee first = m().snap().employees.front();
    const std::optional<Employee> second = otherThan(first);
    ASSERT_TRUE(second);
    QQuickItem* field = openChat(first.id);
    ASSERT_TRUE(field);
    inEvent([&] { m().navigation().setSplitEmployeeId(second->id); });
    ASSERT_TRUE(waitUntil([&] { return w().find("splitPage") && w().find("composerField") != field; }));
    auto* routed = w().find("composerField");
    ASSERT_TRUE(routed);
    w().click(routed);
    ASSERT_TRUE(waitUntil([&] { return routed->hasActiveFocus(); }));
    type(w().window(), "typed in the split");
    inEvent([&] { m().navigation().setSplitEmployeeId(std::nullopt); });
    ASSERT_TRUE(waitUntil([&] { return !w().find("splitPage") && w().find("composerField") == field; }));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("typed in the split"));
    w().click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    type(w().window(), "!");
    EXPECT_EQ(draftOf(second->id), QString());
    EXPECT_EQ(draftOf(first.id), QStringLiteral("typed in the split!"));
}

// A model shortcut with no model to pick still takes its key: nothing is typed into the
// composer and the employee keeps its model.
TEST_F(ChatDraftWindowTest, AModelShortcutWithoutAModelTypesNothing) {
    const Employee who = m().snap().employees.front();
    QQuickItem* field = openChat(who.id);
    ASSERT_TRUE(field);
    w().click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    type(w().window(), "Hi");
    pressKey(w().window(), Qt::Key_9, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(waitForFrame(w().window()));
    ASSERT_TRUE(waitForOfficeCalls());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Hi"));
    ASSERT_TRUE(m().snap().employee(who.id));
    EXPECT_EQ(m().snap().employee(who.id)->model, who.model);
    // The digit typed plainly still reaches the text.
    type(w().window(), "9");
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Hi9"));
}

// A side chat's draft is its own: it stays while the CEO visits another page and comes back
// to the chat, and the office conversation beside it keeps its own.
TEST_F(ChatDraftWindowTest, ASideChatsDraftStaysWhileTheCeoVisitsAnotherPage) {
    const Employee first = m().snap().employees.front();
    QQuickItem* field = openChat(first.id);
    ASSERT_TRUE(field);
    // The new-chat key opens a side chat, with a composer of its own.
    QTest::keyClick(w().window(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return m().chatTab().count(first.id) > 0; }));
    const std::string side = m().chatTab().at(first.id);
    ASSERT_TRUE(waitForFrame(w().window()));
    field = w().find("composerField");
    ASSERT_TRUE(field);
    w().click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    type(w().window(), "For the side chat");
    ASSERT_EQ(field->property("text").toString(), QStringLiteral("For the side chat"));

    inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::inbox)); });
    ASSERT_TRUE(waitUntil([&] { return w().find("composerField") == nullptr; }));
    field = openChat(first.id);
    ASSERT_TRUE(field);
    ASSERT_EQ(m().chatTab().count(first.id), 1u);
    EXPECT_EQ(m().chatTab().at(first.id), side);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("For the side chat"));
}

} // namespace
} // namespace didid::test
