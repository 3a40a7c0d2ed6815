// The inbox page in the main window, headless, on the demo workspace: the list's keys and
// clicks side by side, the reading view beside the inspector (Enter, Ctrl+Up/Down, and Esc
// taken before the window's own Escape), a didid://inbox link, and the Resolved tab of the
// project in view.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/inbox/InboxModel.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace didid::test {
namespace {

using Ids = std::vector<std::string>;

// Drives the inbox page of the demo window with real key presses and clicks, then checks the
// page's model and the items on screen. The tests start with openInbox(), which returns once the
// rows are loaded and the list has the keyboard. The helpers look the page up again at every call,
// because navigating away removes it and coming back makes another. ids(), selection() and row
// lookups read the current state, so a test copies the ids into its own list before it changes
// anything.
class InboxWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        // A fatal failure inside openDemo() only leaves that function; the wrapper makes SetUp
        // stop as well, so no test body runs on a window that never opened.
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return !m().snap().employees.empty(); }));
        // The tests index up to order[2], so fewer than three items would read past the end.
        ASSERT_GE(m().projectInbox().size(), 3u);
    }

    QQuickWindow* window() { return w().window(); }

    // The inbox among the window's pages (the inspector shows one of its own).
    InboxModel* page() {
        // Several items carry the name "page", so the pageType property decides. The result is
        // null while the inbox is not among them.
        for (auto* view : w().findAll("page"))
            if (view->property("pageType").toString() == "InboxView")
                return qobject_cast<InboxModel*>(view->property("model").value<QObject*>());
        return nullptr;
    }
    void openInbox() {
        inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::inbox)); });
        // The page can exist before its rows do, so both are awaited; the null check has to come
        // first.
        ASSERT_TRUE(waitUntil([&] { return page() && page()->rowItems().size() == m().projectInbox().size(); }));
        // Key presses sent before the list has the focus would go to another item.
        ASSERT_TRUE(waitUntil([&] { return listFocused(); }));
    }
    // Hands on the model's own list, which changes as items are answered and lives only as long as
    // the page.
    const Ids& ids() { return page()->orderedIds(); }
    // No selection reads as an empty string, which matches none of the ids, so a comparison fails
    // instead of throwing.
    std::string selection() { return page()->selection().value_or(""); }
    bool listFocused() {
        // The list is absent while the reading view is shown, which counts as not focused.
        auto* list = w().find("inboxList");
        return list && list->hasActiveFocus();
    }
    // The rows on screen, top to bottom.
    std::vector<QQuickItem*> rows() {
        auto all = w().findAll("inboxRow");
        // Hidden rows are dropped, so the count can be compared with the number of ids.
        std::erase_if(all, [](QQuickItem* r) { return !r->isVisible(); });
        // Compared in scene coordinates, since a row's own y is relative to its parent.
        std::sort(all.begin(), all.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
        return all;
    }
    // Null when the item has no visible row, so a caller first makes sure that it is on screen.
    QQuickItem* row(const std::string& id) {
        for (auto* r : rows())
            if (r->property("itemId").toString().toStdString() == id) return r;
        return nullptr;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window(), k, mods);
        // Settling here lets a test check the selection right after a key press, without waiting.
        w().settle();
    }
    QString counter() {
        auto* c = w().find("inboxCounter");
        return c ? c->property("text").toString() : QString();
    }
    // Called before clicks: a click goes to the topmost item at its point, so a toast over a row
    // would take it.
    void clearToasts() {
        dismissToasts();
    }

};

TEST_F(InboxWindowTest, ArrowsAndClicksMoveTheSelectionSideBySide) {
    openInbox();
    ASSERT_TRUE(page()->sideBySide());
    const Ids order = ids();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(selection(), order[0]);
    w().settle();
    EXPECT_EQ(rows().size(), order.size());

    key(Qt::Key_Down);
    EXPECT_EQ(selection(), order[1]);
    // Two presses more than there are items: the selection must stop at the last one. With three
    // items it starts at index 1, and five presses with wrapping would end at index 0.
    for (size_t i = 0; i < order.size() + 2; ++i) key(Qt::Key_Down);
    EXPECT_EQ(selection(), order.back());
    key(Qt::Key_Up);
    EXPECT_EQ(selection(), order[order.size() - 2]);
    for (size_t i = 0; i < order.size() + 2; ++i) key(Qt::Key_Up);
    EXPECT_EQ(selection(), order.front());

    // A click selects and gives the list the keys.
    clearToasts();
    w().click(row(order[2]));
    EXPECT_TRUE(waitUntil([&] { return selection() == order[2]; }));
    EXPECT_TRUE(listFocused());
    EXPECT_TRUE(row(order[2])->property("selected").toBool());
    EXPECT_FALSE(row(order[0])->property("selected").toBool());
    key(Qt::Key_Up);
    EXPECT_EQ(selection(), order[1]);

    // Side by side, Return and the reading view's keys do nothing.
    key(Qt::Key_Return);
    // Ctrl+Down must not count as a plain Down either, or the selection would move on to order[2].
    key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(selection(), order[1]);
    EXPECT_FALSE(page()->readingShown());
    EXPECT_FALSE(w().find("inboxReadingView"));
}

TEST_F(InboxWindowTest, BesideTheInspectorTheReadingViewOpensStepsAndTakesEscFirst) {
    auto file = h_->dir() / "notes.md";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the inspector opens the file.
    std::ofstream(file) << "# Notes\n";
    openInbox();
    inEvent([&] { m().navigation().openFile(file.string()); });
    // The inspector takes its width from the page, which then falls below the limit for side by
    // side.
    ASSERT_TRUE(waitUntil([&] { return page() && !page()->sideBySide(); }));
    const Ids order = ids();
    EXPECT_FALSE(page()->readingShown());

    // Return in the narrow list reads the selected item.
    w().find("inboxList")->forceActiveFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page()->readingShown() && w().find("inboxReadingView"); }));
    // The reading view replaces the list instead of lying over it.
    EXPECT_FALSE(w().find("inboxList"));
    EXPECT_EQ(counter().toStdString(), "1 of " + std::to_string(order.size()));
    EXPECT_FALSE(w().find("inboxPrevious")->isEnabled());

    key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(selection(), order[1]);
    EXPECT_EQ(counter().toStdString(), "2 of " + std::to_string(order.size()));
    key(Qt::Key_Up, Qt::ControlModifier);
    // The second press comes at the first item and must leave the selection there.
    key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(selection(), order[0]);

    // Esc goes back to the list, which holds the keys; the inspector stays open.
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !page()->readingShown() && listFocused(); }));
    EXPECT_TRUE(m().navigation().inspector().has_value());
    key(Qt::Key_Down);
    EXPECT_EQ(selection(), order[1]);

    // A click on a row reads it too; the back button returns.
    clearToasts();
    w().click(row(order[2]));
    ASSERT_TRUE(waitUntil([&] { return page()->readingShown() && selection() == order[2]; }));
    w().click("inboxBack");
    EXPECT_TRUE(waitUntil([&] { return !page()->readingShown() && listFocused(); }));

    // From the list, Esc is the window's again: the inspector closes, the page widens.
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !m().navigation().inspector() && page()->sideBySide(); }));
}

TEST_F(InboxWindowTest, AnInboxLinkSelectsItsItemOnScreenAndWhenThePageComes) {
    openInbox();
    const Ids order = ids();
    // The last item is linked because the page opens on the first, so only the link can bring the
    // selection there.
    inEvent([&] { m().openDeeplink(QString::fromStdString("didid://inbox/" + order.back())); });
    EXPECT_TRUE(waitUntil([&] { return selection() == order.back(); }));
    // The request is used up once its item is selected.
    EXPECT_FALSE(m().navigation().inboxFocus());

    inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::board)); });
    // With the page gone, the link has to bring it back, and the request must last until the new
    // page takes it.
    ASSERT_TRUE(waitUntil([&] { return !page(); }));
    inEvent([&] { m().openDeeplink(QString::fromStdString("didid://inbox/" + order[1])); });
    // order[1] again differs from the first item, which a new page selects by itself.
    ASSERT_TRUE(waitUntil([&] { return page() && selection() == order[1]; }))
        << (page() ? selection() : "no page") << " " << m().navigation().inboxFocus().value_or("-") << " "
        << (std::find(order.begin(), order.end(), selection()) - order.begin());
    // Following a link counts as picking the item, unlike the default selection.
    EXPECT_TRUE(page()->picked());
    EXPECT_FALSE(m().navigation().inboxFocus());
}

TEST_F(InboxWindowTest, TheResolvedTabListsAnsweredItemsOfTheProjectInViewOnly) {
    openInbox();
    const std::string here = ids().front();
    const std::string company = *m().selectedCompanyId();
    const std::string project = m().currentProject()->id;
    // An item of another project, answered as well.
    auto other = h_->call([&](OfficeService& s) {
        return s.createProject(company, "Elsewhere", std::nullopt, std::nullopt, "").id;
    });
    InboxItem there;
    there.id = "inbox-elsewhere";
    there.companyId = company;
    there.number = 9999;
    there.kind = InboxKind::question;
    there.title = "A question of another project";
    there.projectId = other;
    there.createdAt = fromMillis(toMillis(std::chrono::time_point_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now())));
    // Written straight to the store with a known id, so the test can look for exactly this item
    // below.
    h_->write([&](Connection& c) { c.insert(there); });
    h_->call([&](OfficeService& s) {
        s.respond(here, InboxDecision::answer("Yes"), Caller::human());
        s.respond(there.id, InboxDecision::answer("Yes"), Caller::human());
    });
    // Waits for the answer to reach the Open tab before the tab is switched.
    ASSERT_TRUE(waitUntil([&] { return std::find(ids().begin(), ids().end(), here) == ids().end(); }));

    clearToasts();
    w().click("inboxTabResolved");
    ASSERT_TRUE(waitUntil([&] { return page()->tab() == "Resolved" && !ids().empty(); }));
    EXPECT_EQ(ids().front(), here);
    EXPECT_EQ(selection(), here);
    EXPECT_EQ(std::count(ids().begin(), ids().end(), there.id), 0);
    for (const auto& id : ids()) {
        // The stored row is checked, not what the list says about it.
        auto stored = h_->read([&](Connection& c) {
            return c.fetchOne<InboxItem>("SELECT * FROM inbox_item WHERE id = ?", dbArgs(id));
        });
        ASSERT_TRUE(stored);
        EXPECT_NE(stored->status, InboxStatus::open) << id;
        // An item without a project is shown in every project, so it may be listed here too.
        EXPECT_TRUE(!stored->projectId || *stored->projectId == project) << id;
    }
    // The model can list an item before its row is on screen.
    ASSERT_TRUE(waitUntil([&] { return row(here) != nullptr; }));
    auto* detail = row(here)->findChild<QQuickItem*>("inboxRowDetail");
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->property("text").toString(), "Answered");
}

} // namespace
} // namespace didid::test
