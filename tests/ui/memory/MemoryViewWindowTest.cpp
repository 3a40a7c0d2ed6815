// The memory page in the main window over the application's model and a real office, reached
// through navigation and driven by clicks and keys: adding a memory through the composer,
// pinning, editing and deleting it from its card, Escape keeping what was typed, and an
// agent's text shown as typed.

#include "ui/QtTestText.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/UiTestSupport.h"

#include "core/query/Q.h"
#include "ui/app/Navigation.h"
#include "ui/design/TokensQml.h"
#include "ui/memory/MemoryPageModel.h"
#include "ui/shell/Shell.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

struct MemoryViewWindow : didid::test::WindowTest {
    ModelHarness h{[] {
        ModelHarness::Options o;
        o.env.skipOnboarding = "1";
        return o;
    }()};
    Company company;
    std::unique_ptr<MainWindow> win;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2 && h->currentProject(); }));
    }
    void TearDown() override { win.reset(); }

    // The main window, the memory page reached through navigation; motion as the test set it.
    void open() {
        const bool motion = MotionSingleton::instance().enabled();
        win = std::make_unique<MainWindow>(h.model());
        ASSERT_TRUE(win->window());
        window = win->window();
        MotionSingleton::instance().setEnabled(motion);
        inEvent([&] { h->navigation().navigate(Route::page(Route::Kind::memory)); });
        ASSERT_TRUE(waitUntil([&] {
            auto* shown = item("page");
            return shown && shown->property("pageType") == "MemoryView" && pageModel() && pageModel()->loaded();
        }));
    }

    MemoryPageModel* pageModel() {
        auto* shown = item("page");
        return shown ? qobject_cast<MemoryPageModel*>(shown->property("model").value<QObject*>()) : nullptr;
    }
    MemoryPageModel& page() { return *pageModel(); }
    static QQuickItem* below(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name && from->isVisible()) return from;
        for (auto* child : from->childItems())
            if (auto* found = below(child, name)) return found;
        return nullptr;
    }
    static QQuickItem* textBelow(QQuickItem* from, const QString& shown) {
        if (!from) return nullptr;
        if (from->property("text").toString() == shown) return from;
        for (auto* child : from->childItems())
            if (auto* found = textBelow(child, shown)) return found;
        return nullptr;
    }
    QQuickItem* item(const QString& name) { return below(window ? window->contentItem() : nullptr, name); }
    QQuickItem* item(const char* name) { return item(QString::fromLatin1(name)); }
    QQuickItem* cardItem(const std::string& id, const char* name) {
        return below(item(QString::fromStdString("memoryCard_" + id)), QString::fromLatin1(name));
    }
    QString text(QQuickItem* i) { return i ? i->property("text").toString() : QString(); }
    // Lets the window lay out and draw what changed, so a click lands where the item now is.
    void settle() {
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->update();
        drawn.wait(1000);
    }
    void click(QQuickItem* i) { didid::test::click(window, i); }
    void type(const std::string& typed) {
        for (char c : typed) QTest::keyClick(window, c);
    }
    void focusAndType(QQuickItem* field, const std::string& typed) {
        click(field);
        ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
        type(typed);
    }
    void ctrlReturn() { QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier); }

    std::vector<MemoryEntry> live() {
        return h.read([&](Connection& c) { return Q::memories(c, company.id, std::nullopt, std::nullopt); });
    }
};

TEST_F(MemoryViewWindow, AddPinEditAndDeleteByClicksAndKeys) {
    open();
    ASSERT_TRUE(waitUntil([&] { return item("memoryEmpty") != nullptr; }));
    EXPECT_FALSE(item("memoryComposer"));

    // Add.
    click(item("memoryAdd"));
    ASSERT_TRUE(waitUntil([&] { return item("memoryComposer") != nullptr; }));
    EXPECT_EQ(text(item("memoryComposerHeading")), QStringLiteral("New memory for the whole workspace"));
    EXPECT_FALSE(item("memoryRemember")->isEnabled());
    focusAndType(below(item("memoryComposerWell"), "memoryTextArea"), "Deploys go out on Tuesdays");
    EXPECT_EQ(text(item("memoryCounter")), QStringLiteral("26/1000"));
    EXPECT_TRUE(item("memoryRemember")->isEnabled());
    click(item("memoryKindPicker"));
    ASSERT_TRUE(waitUntil([&] { return item("memoryKind_decision") != nullptr; }));
    click(item("memoryKind_decision"));
    ASSERT_TRUE(waitUntil([&] { return page().kind() == QStringLiteral("decision"); }));
    click(item("memoryImportance_High"));
    EXPECT_EQ(page().importance(), 1);
    focusAndType(item("memoryTags"), "ops, #Release");
    ctrlReturn();
    ASSERT_TRUE(waitUntil([&] { return live().size() == 1 && !item("memoryComposer"); }));
    auto stored = live()[0];
    EXPECT_EQ(stored.body, "Deploys go out on Tuesdays");
    EXPECT_EQ(stored.tags, (std::vector<std::string>{"ops", "release"}));
    EXPECT_EQ(stored.scope, MemoryScope::company);
    EXPECT_EQ(stored.kind, MemoryKind::decision);
    EXPECT_EQ(stored.importance, 1);
    ASSERT_TRUE(waitUntil([&] { return cardItem(stored.id, "memoryBody") != nullptr; }));
    EXPECT_EQ(text(item("memorySectionTitle")), QStringLiteral("Decisions"));
    EXPECT_FALSE(item("memoryEmpty"));

    // Pin from the card.
    EXPECT_FALSE(cardItem(stored.id, "memoryPinMark"));
    click(cardItem(stored.id, "memoryPin"));
    ASSERT_TRUE(waitUntil([&] { return cardItem(stored.id, "memoryPinMark") != nullptr; }));
    EXPECT_TRUE(live()[0].pinned);
    EXPECT_EQ(cardItem(stored.id, "memoryPin")->property("help").toString(), QStringLiteral("Unpin"));

    // Edit: the editor opens on the stored text; Ctrl+Return saves.
    click(cardItem(stored.id, "memoryEdit"));
    ASSERT_TRUE(waitUntil([&] { return cardItem(stored.id, "memoryEditWell") != nullptr; }));
    auto* area = below(cardItem(stored.id, "memoryEditWell"), "memoryTextArea");
    EXPECT_EQ(text(area), QStringLiteral("Deploys go out on Tuesdays"));
    click(area);
    ASSERT_TRUE(waitUntil([&] { return area->hasActiveFocus(); }));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    type("Deploys go out on Wednesdays  ");
    ctrlReturn();
    ASSERT_TRUE(waitUntil([&] { return live()[0].body == "Deploys go out on Wednesdays"; }));
    ASSERT_TRUE(waitUntil([&] {
        return !cardItem(stored.id, "memoryEditWell") &&
               text(cardItem(stored.id, "memoryBody")) == QStringLiteral("Deploys go out on Wednesdays");
    }));
    EXPECT_TRUE(live()[0].pinned);

    // Delete: cancelled once, then confirmed in the dialog.
    click(cardItem(stored.id, "memoryDelete"));
    ASSERT_TRUE(waitUntil([&] { return item("memoryDeleteCancel") != nullptr; }));
    click(item("memoryDeleteCancel"));
    ASSERT_TRUE(waitUntil([&] { return !item("memoryDeleteCancel") && page().pendingDelete().isEmpty(); }));
    EXPECT_EQ(live().size(), 1u);
    click(cardItem(stored.id, "memoryDelete"));
    ASSERT_TRUE(waitUntil([&] { return item("memoryDeleteConfirm") != nullptr; }));
    click(item("memoryDeleteConfirm"));
    ASSERT_TRUE(waitUntil([&] { return live().empty() && item("memoryEmpty") != nullptr; }));
    EXPECT_FALSE(item(QString::fromStdString("memoryCard_" + stored.id)));

    // Another scope tab closes the open composer.
    std::string iris;
    for (const auto& e : h->snap().employees)
        if (e.name == "Iris Chen") iris = e.id;
    click(item("memoryAdd"));
    ASSERT_TRUE(waitUntil([&] { return item("memoryComposer") != nullptr; }));
    click(item(QString::fromStdString("memoryTab_employee:" + iris)));
    ASSERT_TRUE(waitUntil([&] { return !item("memoryComposer"); }));
    EXPECT_EQ(page().scopeKey().toStdString(), "employee:" + iris);
    EXPECT_TRUE(item(QString::fromStdString("memoryTab_employee:" + iris))->property("selected").toBool());
}

// A memory of a thousand characters, words or one unbroken run, makes its card as tall as
// its lines, whether it was there when the page opened, arrived while it was shown (in a
// section of its own above the others) or was edited long: the list lays out by the cards'
// real heights, so nothing below is drawn over, and every section is drawn opaque.
TEST_F(MemoryViewWindow, ALongMemoryGrowsItsCardAndPushesTheRestDown) {
    std::string words;
    while (words.size() < 1000) words += "ship the launch checklist before the review ";
    words = "- " + words.substr(0, 998);
    const std::string run = "- " + std::string(998, 'x');
    auto remember = [&](const std::string& body, MemoryKind kind) {
        return h.call([&](OfficeService& s) {
                    return s.remember(Caller::human(), body, kind, MemoryScope::company, {}, 2, company.id, std::nullopt);
                }).id;
    };
    std::vector<std::string> ids = {remember(words, MemoryKind::decision),
                                    remember("Deploys go out on Tuesdays", MemoryKind::decision),
                                    remember("The beta is invite only", MemoryKind::lesson),
                                    remember("Pricing is per seat", MemoryKind::lesson)};
    // With motion, as the CEO has it: sections come and go while the list's springs run.
    MotionSingleton::instance().setEnabled(true);
    open();
    ASSERT_TRUE(waitUntil([&] { return cardItem(ids[3], "memoryBody") != nullptr; }));
    settle();
    // One arrives in a section of its own above the others, and one is edited long, while
    // the page is shown.
    ids.push_back(remember(run, MemoryKind::fact));
    h.call([&](OfficeService& s) {
        s.editMemory(ids[2], words);
        return 0;
    });
    // The main window at its usual width, its narrowest and a wide one, tall enough to show
    // every card.
    for (int width : {1320, win->shell().minimumWidth(), 1800}) {
        SCOPED_TRACE(width);
        window->resize(width, 2400);
        ASSERT_TRUE(waitUntil([&] {
            return window->width() == width && cardItem(ids[4], "memoryBody") &&
                   text(cardItem(ids[2], "memoryBody")) == QString::fromStdString(words);
        }));
        // Once a frame changes nothing: no card moves, no section fades.
        auto sections = [&] { return findWithin(window->contentItem(), "memorySectionTitle"); };
        std::vector<double> last;
        ASSERT_TRUE(waitUntil([&] {
            settle();
            std::vector<double> now;
            for (const auto& id : ids)
                if (auto* card = item(QString::fromStdString("memoryCard_" + id))) now.push_back(sceneRect(card).top());
            for (auto* title : sections()) now.push_back(title->parentItem()->parentItem()->opacity());
            bool still = now.size() == ids.size() + 3 && now == last;
            last = now;
            return still;
        }));
        for (auto* title : sections())
            EXPECT_EQ(title->parentItem()->parentItem()->opacity(), 1.0) << text(title).toStdString() << " see-through";
        std::vector<QRectF> cards;
        for (const auto& id : ids) {
            auto* card = item(QString::fromStdString("memoryCard_" + id));
            ASSERT_TRUE(card);
            QRectF at = sceneRect(card);
            // The body and the line under it inside the card.
            for (const char* part : {"memoryBody", "memoryMeta"}) {
                QRectF r = sceneRect(cardItem(id, part));
                EXPECT_TRUE(at.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r))
                    << part << " of " << id.substr(0, 8) << " at " << r.top() << "-" << r.bottom() << ", card "
                    << at.top() << "-" << at.bottom();
            }
            for (const auto& other : cards)
                EXPECT_FALSE(at.adjusted(0.5, 0.5, -0.5, -0.5).intersects(other))
                    << at.top() << "-" << at.bottom() << " over " << other.top() << "-" << other.bottom();
            cards.push_back(at);
        }
        for (size_t i : {0, 2, 4}) EXPECT_GT(cards[i].height(), 150) << "a thousand characters in a card of a few lines";
        for (auto* title : sections())
            for (const auto& card : cards) EXPECT_FALSE(sceneRect(title).intersects(card)) << text(title).toStdString();
    }
}

TEST_F(MemoryViewWindow, EscapeKeepsTheComposersTextWithoutStoringAndAgentTextStaysPlain) {
    std::string iris;
    for (const auto& e : h->snap().employees)
        if (e.name == "Iris Chen") iris = e.id;
    auto agent = h.call([&](OfficeService& s) {
        return s.remember(Caller::employee(iris), "<b>bold</b> & <i>sure</i>", MemoryKind::decision, MemoryScope::company, {},
                          2, company.id, std::nullopt);
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return cardItem(agent.id, "memoryBody") != nullptr; }));
    auto* body = cardItem(agent.id, "memoryBody");
    EXPECT_EQ(text(body), QStringLiteral("<b>bold</b> & <i>sure</i>"));
    EXPECT_EQ(body->property("textFormat").toInt(), int(Qt::PlainText));

    click(item("memoryAdd"));
    ASSERT_TRUE(waitUntil([&] { return item("memoryComposer") != nullptr; }));
    auto* composerArea = below(item("memoryComposerWell"), "memoryTextArea");
    focusAndType(composerArea, "never mind");
    // Escape warns, keeps what is typed and stores nothing; Cancel throws it away.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return item("draftEscapeWarning") != nullptr; }));
    ASSERT_TRUE(item("memoryComposer"));
    EXPECT_EQ(text(composerArea), QStringLiteral("never mind"));
    EXPECT_EQ(live().size(), 1u);
    click(item("memoryComposerCancel"));
    ASSERT_TRUE(waitUntil([&] { return !item("memoryComposer"); }));
    EXPECT_EQ(live().size(), 1u);
    // Opened again, it starts empty.
    click(item("memoryAdd"));
    ASSERT_TRUE(waitUntil([&] { return item("memoryComposer") != nullptr; }));
    EXPECT_EQ(text(below(item("memoryComposerWell"), "memoryTextArea")), QString());
    // A second press of Add closes it.
    click(item("memoryAdd"));
    ASSERT_TRUE(waitUntil([&] { return !item("memoryComposer"); }));

    // A search runs once typing pauses; what it found nothing for is quoted as typed.
    focusAndType(below(item("memorySearch"), "headerSearchField"), "<u>nope");
    EXPECT_TRUE(cardItem(agent.id, "memoryBody"));
    h.timers().advance(std::chrono::milliseconds(180));
    ASSERT_TRUE(waitUntil([&] { return item("memoryEmpty") != nullptr; }));
    auto* title = textBelow(item("memoryEmpty"), QStringLiteral("No matches for \u201c<u>nope\u201d"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText));
}

} // namespace
} // namespace didid::test
