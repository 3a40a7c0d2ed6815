// Pages at the narrowest they get: the main window at its minimum width with a file open in
// the inspector beside the page. The file viewer's header keeps the name readable and its
// buttons (and settles at once while its column is hidden), a repository's card keeps its
// names and buttons inside, the team step of the workspace wizard wraps its pills instead of
// cutting them, and a long hire brief scrolls to its end.

#include "ui/UiTestSupport.h"
#include "LayoutCheck.h"
#include "WindowTestSupport.h"

#include "ui/app/AppModel.h"
#include "ui/app/CreationFlows.h"
#include "ui/app/Navigation.h"
#include "ui/shell/Shell.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace didid::test {
namespace {

// What of the item is on screen: its rectangle cut by every clipping item above it.
QRectF visibleRect(const QQuickItem* item) {
    QRectF shown = sceneRect(item);
    for (auto* up = item->parentItem(); up; up = up->parentItem())
        if (up->clip()) shown &= sceneRect(up);
    return shown;
}

bool inside(const QRectF& inner, const QRectF& outer) { return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner); }

std::vector<QQuickItem*> within(QQuickItem* from, const QString& name) { return findWithin(from, name); }

class NarrowPagesWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return m().currentProject(); }));
        dismissToasts();
        ASSERT_NO_FATAL_FAILURE(resizeTo(w().shell().minimumWidth()));
    }

    void resizeTo(int width) {
        w().window()->resize(width, 760);
        ASSERT_TRUE(waitUntil([&] { return w().window()->width() == width; }));
        w().settle();
    }

    // Opens a file of that name (folders made as needed) in the inspector.
    void openFile(const std::string& relative, const std::string& text = "# Notes\n\nA line.\n") {
        auto path = h_->dir().path() / "files" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        inEvent([&] { m().navigation().openFile(path.string()); });
        auto name = QString::fromStdString(path.filename().string());
        ASSERT_TRUE(waitUntil([&] {
            auto* title = w().find("previewTitle");
            return title && title->property("text").toString() == name && w().find("previewCloseButton");
        }));
        w().settle();
    }
};

// The name keeps the room before the folder and the buttons stay whole beside it; the
// toggle's words turn to symbols only where the name would lose them.
TEST_F(NarrowPagesWindowTest, TheFileViewersHeaderKeepsTheNameAndItsButtons) {
    struct Case {
        std::string file;
        int width;
        bool whole;  // the name fits without being shortened
        bool words;  // the Preview/Source toggle in words
    };
    const int narrow = w().shell().minimumWidth();
    for (const Case& c : {Case{"README.md", narrow, true, false},
                          Case{"deep/folder/chain/with/long/names/notes.txt", narrow, true, false},
                          Case{"a-rather-long-name-for-the-quarterly-budget-review-and-forecast.md", narrow, false, false},
                          Case{"README.md", 1800, true, true}}) {
        SCOPED_TRACE(c.file + " at " + std::to_string(c.width));
        ASSERT_NO_FATAL_FAILURE(resizeTo(c.width));
        ASSERT_NO_FATAL_FAILURE(openFile(c.file));
        auto* header = w().find("previewTitle")->parentItem()->parentItem();
        auto* title = w().find("previewTitle");
        auto* subtitle = w().find("previewSubtitle");
        ASSERT_TRUE(subtitle);
        if (c.whole)
            EXPECT_FALSE(title->property("truncated").toBool()) << title->width();
        else
            EXPECT_GE(title->width(), 80) << "the name shortened to a few letters";
        EXPECT_LE(subtitle->width(), title->width() + 0.5);

        QRectF names = sceneRect(title).united(sceneRect(subtitle));
        for (const char* button : {"previewModeToggle", "previewOpenButton", "previewMoreButton", "previewCloseButton"}) {
            auto* b = w().find(button);
            if (!b) continue;  // the toggle shows for Markdown only
            EXPECT_TRUE(inside(sceneRect(b), sceneRect(header))) << button;
            EXPECT_FALSE(sceneRect(b).intersects(names)) << button;
        }
        EXPECT_TRUE(w().find("previewCloseButton"));
        if (auto* toggle = w().find("previewModeToggle"))
            EXPECT_EQ(toggle->property("iconsOnly").toBool(), !c.words);
    }
    for (bool dark : {false, true}) {
        w().setDark(dark);
        w().settle();
        w().save(w().grab(), dark ? "wide-file-header-dark.png" : "wide-file-header-light.png");
    }
}

// Counts the header's mode flips and, past a bound, pins the toggle's form so that a header
// flipping at every polish lets the frame end and the test fail rather than hang for ever.
std::unique_ptr<QObject> watchFlips(QQuickItem* header, QQuickItem* toggle) {
    QQmlComponent component(qmlEngine(header));
    component.setData("import QtQml\n"
                      "QtObject {\n"
                      "  property QtObject header\n  property QtObject toggle\n  property int flips: 0\n"
                      "  property Connections watch: Connections {\n"
                      "    target: header\n"
                      "    function onCompactChanged() { if (++flips === 50) toggle.compact = false }\n"
                      "  }\n}\n",
                      QUrl(QStringLiteral("qrc:/NarrowPagesFlipWatch.qml")));
    std::unique_ptr<QObject> watch(component.createWithInitialProperties(
        {{"header", QVariant::fromValue<QObject*>(header)}, {"toggle", QVariant::fromValue<QObject*>(toggle)}}));
    EXPECT_TRUE(watch) << component.errorString().toStdString();
    return watch;
}

// The inspector's column is hidden in the first frames of its slide-in, and the header lays
// out there too: for every name, folder and width it settles in one pass (here the window
// takes its size while the column is hidden), and once shown keeps the name before its
// buttons.
TEST_F(NarrowPagesWindowTest, TheFileViewersHeaderSettlesAtOnceWhileItsColumnIsHidden) {
    const std::string deep = "a-long-folder-name/another-long-folder/and-one-more-folder/docs/";
    struct Size {
        int width;
        int height;
        int before;  // the window's width while the file opens, the column shown
    };
    int pictures = 0;
    for (Size size : {Size{980, 640, 1150}, Size{1150, 760, 1320}, Size{1320, 840, 1150}})
        for (const char* name : {"README.md", "Plan notes.md", "Launch checklist.md", "Quarterly launch review.md",
                                 "a-rather-long-name-for-the-quarterly-budget-review-and-forecast.md"})
            for (const std::string& folder : {std::string("docs/"), deep}) {
                std::string file = std::to_string(size.width) + "/" + folder + name;
                SCOPED_TRACE(file);
                ASSERT_NO_FATAL_FAILURE(resizeTo(size.before));
                ASSERT_NO_FATAL_FAILURE(openFile(file));
                auto* column = w().find("inspectorColumn");
                ASSERT_TRUE(column);
                // The toggle comes once the file is read as Markdown, after its name shows.
                QQuickItem* header = nullptr;
                QQuickItem* toggle = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    header = w().find("previewHeader");
                    toggle = w().find("previewModeToggle");
                    return header && toggle;
                }));
                auto watch = watchFlips(header, toggle);
                ASSERT_TRUE(watch);

                column->setVisible(false);
                w().window()->resize(size.width, size.height);
                ASSERT_TRUE(waitUntil([&] { return w().window()->width() == size.width; }));
                ASSERT_TRUE(waitForFrame(w().window()));
                EXPECT_LE(watch->property("flips").toInt(), 1) << "the header flips its form at every polish";
                column->setVisible(true);
                ASSERT_TRUE(waitForFrame(w().window()));
                EXPECT_LE(watch->property("flips").toInt(), 1);

                QRectF names = sceneRect(w().find("previewTitle")).united(sceneRect(w().find("previewSubtitle")));
                for (const char* button : {"previewModeToggle", "previewOpenButton", "previewMoreButton", "previewCloseButton"}) {
                    auto* b = w().find(button);
                    ASSERT_TRUE(b) << button;
                    EXPECT_TRUE(inside(sceneRect(b), sceneRect(header))) << button;
                    EXPECT_FALSE(sceneRect(b).intersects(names)) << button;
                }
                if (folder == deep && std::string(name) == "Launch checklist.md") {
                    w().save(w().grab(), "file-header-" + std::to_string(size.width) + ".png");
                    ++pictures;
                }
            }
    EXPECT_EQ(pictures, 3);
}

// A repository's name, folder and branch stay readable in its card, and its buttons inside
// the card: beside the names on a wide page, under them (wrapping) at the narrowest.
TEST_F(NarrowPagesWindowTest, TheRepositoriesPaneKeepsNamesAndButtonsInsideItsCard) {
    auto root = h_->dir().path() / "src" / "kestrel-quill-customer-web-frontend";
    std::filesystem::create_directories(root);
    ASSERT_EQ(std::system(("git init -q -b main '" + root.string() + "'").c_str()), 0);
    std::string company = *m().selectedCompanyId();
    h_->call([&](OfficeService& s) {
        return s.addRepo(company, root.string(), "main", std::string("git@example.com:kestrel/customer-web-frontend.git"));
    });
    ASSERT_NO_FATAL_FAILURE(openFile("README.md"));
    m().setSettingsRequest("repositories");
    inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::settings)); });
    struct Case {
        int width;
        int height;
        bool under;  // the buttons under the names
    };
    for (const Case& c : {Case{w().shell().minimumWidth(), w().shell().minimumHeight(), true}, Case{1800, 840, false}}) {
        SCOPED_TRACE(c.width);
        w().window()->resize(c.width, c.height);
        ASSERT_TRUE(waitUntil([&] { return w().window()->width() == c.width && w().find("repoSection"); }));
        w().settle();
        auto* section = w().find("repoSection");
        QRectF card = sceneRect(section);
        QRectF names;
        for (const char* part : {"repoName", "repoPath", "repoSummary"}) {
            auto* t = w().find(part);
            ASSERT_TRUE(t) << part;
            EXPECT_GE(t->width(), 150) << part << " squeezed to a few letters";
            EXPECT_TRUE(inside(sceneRect(t), card)) << part;
            names = names.united(sceneRect(t));
        }
        if (!c.under) EXPECT_FALSE(w().find("repoName")->property("truncated").toBool());
        for (const char* name : {"revealRepositoryButton", "removeRepositoryButton"}) {
            auto* b = w().find(name);
            ASSERT_TRUE(b);
            EXPECT_TRUE(inside(visibleRect(b), card)) << name;
            EXPECT_TRUE(inside(sceneRect(b), card)) << name;
            EXPECT_FALSE(sceneRect(b).intersects(names)) << name;
            if (c.under)
                EXPECT_GE(sceneRect(b).top(), names.bottom());
            else
                EXPECT_LT(sceneRect(b).top(), names.bottom());
        }
        EXPECT_EQ(describe(layoutProblems(w().find("repositoriesSettingsPane"))), "");
        for (bool dark : {false, true}) {
            w().setDark(dark);
            w().save(w().grab(), "repositories-" + std::to_string(c.width) + (dark ? "-dark.png" : "-light.png"));
        }
        w().setDark(false);
    }
}

// Every pill of the team step whole inside the step, and the subtitle in whole lines: at
// the narrowest the pills go under the names, on a wide window they stay beside them.
TEST_F(NarrowPagesWindowTest, TheTeamStepWrapsItsPillsWhole) {
    ASSERT_NO_FATAL_FAILURE(openFile("README.md"));
    m().companyFlow().beginNew();
    ASSERT_TRUE(m().companyFlow().draft());
    auto d = *m().companyFlow().draft();
    d.name = "Moonshot";
    d.mission = "Make the friendliest budgeting app for freelancers.";
    d.cosApps = {"gmail", "slack"};
    m().companyFlow().set(d);
    m().companyFlow().go(CompanyDraft::Step::team);
    ASSERT_TRUE(waitUntil([&] { return within(w().window()->contentItem(), "hireBrain").size() >= 2; }));
    ASSERT_TRUE(w().find("previewTitle")) << "the inspector stays open beside the wizard";

    struct Case {
        int width;
        bool under;  // the pills on a line of their own under the name
        const char* picture;
    };
    for (const Case& c : {Case{w().shell().minimumWidth(), true, "narrow-team"}, Case{1800, false, "wide-team"}}) {
        SCOPED_TRACE(c.picture);
        ASSERT_NO_FATAL_FAILURE(resizeTo(c.width));
        for (bool dark : {false, true}) {
            w().setDark(dark);
            w().settle();
            w().save(w().grab(), std::string(c.picture) + (dark ? "-dark.png" : "-light.png"));
        }

        auto* roster = w().find("teamRoster");
        ASSERT_TRUE(roster);
        auto* step = w().find("wizardStep");
        ASSERT_TRUE(step);
        QRectF card = visibleRect(step);
        ASSERT_GT(card.width(), 200);

        auto* subtitle = w().find("teamSubtitle");
        ASSERT_TRUE(subtitle);
        EXPECT_GE(subtitle->width(), (c.under ? 0.6 : 0.4) * roster->width()) << "the subtitle squeezed to a word a line";
        EXPECT_LE(subtitle->property("lineCount").toInt(), 4);
        for (const char* pill : {"everyonePill", "changeTeam"}) {
            auto* p = w().find(pill);
            ASSERT_TRUE(p) << pill;
            EXPECT_TRUE(inside(sceneRect(p), card)) << pill;
            EXPECT_FALSE(sceneRect(p).intersects(sceneRect(subtitle))) << pill;
        }

        int lines = 0;
        for (auto* name : within(roster, "hireName")) {
            auto* line = name->parentItem()->parentItem();
            QRectF at = sceneRect(name);
            std::vector<QQuickItem*> pills = within(line, "hireBrain");
            for (auto* apps : within(line, "appsPill")) pills.push_back(apps);
            for (auto* pill : pills) {
                ++lines;
                SCOPED_TRACE(name->property("text").toString().toStdString());
                QRectF r = sceneRect(pill);
                EXPECT_TRUE(inside(r, sceneRect(roster)));
                EXPECT_FALSE(r.intersects(at));
                if (c.under)
                    EXPECT_GE(r.top(), at.bottom());
                else
                    EXPECT_NEAR(r.center().y(), at.center().y(), 2);
            }
        }
        EXPECT_GE(lines, 1);
        // The roles show whole where the line has room for them.
        if (!c.under)
            for (const char* roleName : {"chiefRole", "hireTitle"})
                for (auto* role : within(roster, roleName))
                    EXPECT_FALSE(role->property("truncated").toBool()) << role->property("text").toString().toStdString();
        auto* chief = w().find("chiefBrain");
        ASSERT_TRUE(chief);
        EXPECT_TRUE(inside(sceneRect(chief), sceneRect(roster)));
        // The roster runs on below the fold of the scrolling step, never off its sides.
        EXPECT_GE(sceneRect(roster).left(), card.left() - 0.5);
        EXPECT_LE(sceneRect(roster).right(), card.right() + 0.5);
    }
}

// A brief longer than the field scrolls: its last line can be brought into view.
TEST_F(NarrowPagesWindowTest, ALongHireBriefScrollsToItsEnd) {
    ASSERT_NO_FATAL_FAILURE(openFile("README.md"));
    m().hireFlow().begin();
    ASSERT_TRUE(m().hireFlow().state());
    QString need;
    for (int i = 1; i <= 30; ++i) need += QStringLiteral("Line %1 of what the hire should do.\n").arg(i);
    need += QStringLiteral("The last line.");
    auto h = *m().hireFlow().state();
    h.need = need.toStdString();
    m().hireFlow().set(h);
    ASSERT_TRUE(waitUntil([&] {
        auto* brief = w().find("hireBrief");
        return brief && brief->property("text").toString() == need;
    }));
    w().settle();
    auto* brief = w().find("hireBrief");
    QRectF shown = visibleRect(brief);
    ASSERT_GT(shown.height(), 40);

    // The caret at the end, as when typing on: the last line comes into view.
    brief->forceActiveFocus();
    brief->setProperty("cursorPosition", need.size());
    w().settle();
    QRectF caret = brief->mapRectToScene(brief->property("cursorRectangle").toRectF());
    EXPECT_TRUE(waitUntil([&] {
        caret = brief->mapRectToScene(brief->property("cursorRectangle").toRectF());
        return inside(caret, visibleRect(brief));
    })) << "caret at y " << caret.y() << ", field shows " << visibleRect(brief).top() << " to "
        << visibleRect(brief).bottom();
    // And the first line is still there to scroll back to.
    brief->setProperty("cursorPosition", 0);
    EXPECT_TRUE(waitUntil([&] {
        return inside(brief->mapRectToScene(brief->property("cursorRectangle").toRectF()), visibleRect(brief));
    }));
    w().save(w().grab(), "narrow-hire-brief.png");
}

// An employee's Memory tab at the narrowest a page gets (two employees side by side, a file
// open beside them): its shelves wrap inside the room the search leaves, none under the
// search field, and the header keeps its menu's button whole and its pill back to the chat
// on its own page.
TEST_F(NarrowPagesWindowTest, AnEmployeesMemoryTabAndItsHeaderKeepToTheirRoom) {
    const auto people = m().snap().employees;
    ASSERT_GE(people.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(openFile("notes.md"));
    inEvent([&] {
        m().navigation().navigate(Route::employee(people[0].id));
        m().navigation().setSplitEmployeeId(people[1].id);
    });
    ASSERT_TRUE(waitUntil([&] { return w().find("splitView") && w().find("splitPage"); }));
    w().settle();
    inEvent([&] { m().navigation().requestEmployeeTab(std::string("Memory")); });
    ASSERT_TRUE(waitUntil([&] { return w().find("memorySearch") && w().find("memoryShelf_own"); }));
    w().settle();
    // At the narrowest the search goes under the shelves; on a wide window it stays beside them.
    for (const int width : {w().shell().minimumWidth(), 1800}) {
        SCOPED_TRACE(width);
        ASSERT_NO_FATAL_FAILURE(resizeTo(width));
        for (auto* search : w().findAll("memorySearch")) {
            // The search's own rounded field, and the bar it shares with the shelves.
            QQuickItem* field = search->parentItem()->parentItem();
            QQuickItem* bar = field->parentItem();
            const QRectF searchRect = sceneRect(field);
            const auto first = findWithin(bar, "memoryShelf_own");
            ASSERT_EQ(first.size(), 1u);
            for (auto* shelf : first.front()->parentItem()->childItems()) {
                if (!shelf->isVisible() || !shelf->objectName().startsWith("memoryShelf_")) continue;
                const QRectF r = sceneRect(shelf);
                SCOPED_TRACE(shelf->objectName().toStdString());
                EXPECT_FALSE(r.intersects(searchRect))
                    << "the shelf at " << r.left() << "-" << r.right() << ", " << r.top() << "-" << r.bottom()
                    << " lies under the search at " << searchRect.left() << "-" << searchRect.right();
                EXPECT_TRUE(inside(r, sceneRect(bar)))
                    << "the shelf ends at " << r.right() << ", its bar at " << sceneRect(bar).right();
            }
            EXPECT_TRUE(inside(searchRect, sceneRect(bar)));
            const QRectF own = sceneRect(first.front());
            if (width > 1000)
                EXPECT_LT(searchRect.top(), own.bottom()) << "the search is not beside the shelves on a wide window";
        }
        // The header's pill back to the chat stays within its own page.
        for (const char* page : {"page", "splitPage"}) {
            auto* pageItem = w().find(page);
            ASSERT_TRUE(pageItem) << page;
            for (auto* pill : findWithin(pageItem, "backToChat"))
                EXPECT_TRUE(inside(visibleRect(pill), sceneRect(pageItem)))
                    << page << "'s pill ends at " << visibleRect(pill).right() << ", the page at "
                    << sceneRect(pageItem).right();
            // And the actions menu's button, whole: it leads to every tab.
            const auto menu = findWithin(pageItem, "employeeMenuButton");
            ASSERT_EQ(menu.size(), 1u) << page;
            EXPECT_EQ(visibleRect(menu.front()), sceneRect(menu.front())) << page << "'s menu button is cut";
            EXPECT_TRUE(inside(sceneRect(menu.front()), sceneRect(pageItem))) << page;
        }
        // The chat beside it: its composer keeps the send and attach buttons whole inside it,
        // and a decision card's answers wrap inside the card, none over another.
        for (const char* button : {"composerSend", "composerAttach"}) {
            const auto found = findWithin(w().find("splitPage"), button);
            ASSERT_EQ(found.size(), 1u) << button;
            EXPECT_EQ(visibleRect(found.front()), sceneRect(found.front())) << button << " is cut";
            EXPECT_TRUE(inside(sceneRect(found.front()), sceneRect(w().find("splitPage")))) << button;
        }
        const auto rows = findWithin(w().find("splitPage"), "chatDecisionActions");
        ASSERT_FALSE(rows.empty()) << "no decision card in the chat beside";
        for (auto* row : rows) {
            std::vector<QRectF> shown;
            for (auto* line : row->childItems())
                for (auto* b : line->childItems())
                    if (b->isVisible() && b->objectName().startsWith("inboxButton_")) shown.push_back(sceneRect(b));
            ASSERT_GE(shown.size(), 2u);
            for (size_t i = 0; i < shown.size(); ++i) {
                EXPECT_TRUE(inside(shown[i], sceneRect(row))) << "an answer at " << shown[i].left() << "-"
                                                              << shown[i].right() << " leaves its row";
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(shown[i].intersects(shown[j])) << "two answers overlap";
            }
        }
        w().save(w().grab(), "memory-tab-" + std::to_string(width) + ".png");
    }
}

} // namespace
} // namespace didid::test

