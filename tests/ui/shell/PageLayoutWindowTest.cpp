// Every page of the demo workspace in the real main window, at the narrowest the page can
// get (the smallest window with the inspector open) and at the window's usual width: no
// text overprints another, leaves its page or its clipping parent, or breaks inside a word.

#include "ui/UiTestSupport.h"
#include "LayoutCheck.h"
#include "WindowTestSupport.h"

#include "support/TempDir.h"

#include "ui/app/AppModel.h"
#include "ui/services/PageServices.h"
#include "ui/app/CreationFlows.h"
#include "ui/shell/Shell.h"
#include "ui/services/VaultCenter.h"
#include "ui/services/VaultDraft.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>

namespace didid::test {
namespace {

using K = Route::Kind;

// Fixture over the demo window with what the three tests share: telling which page shows, waiting
// until its layout problems stop changing, and resizing. The big test builds a table of PageCase
// entries, then walks it at two window sizes: open, wait, measure, close. Problems gather in a map
// by page and width and are reported after the walk, so one bad page does not hide the next. The
// other two tests look closer at a single part, the team card and the theme panel, and measure
// items in scene coordinates.
class PageLayoutWindowTest : public DemoWindowTest {
protected:
    // The condition holds the tests back until employees and tasks have loaded: they search the
    // employees for the chief of staff, and the first test calls tasks.front(), which is undefined
    // on an empty container.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return !m().snap().employees.empty() && !m().snap().tasks.empty(); }));
        dismissToasts();
    }

    // The type of the page shown: a wizard's, or the routed page's.
    QString pageType() {
        // The item named "page" is asked first; the shell's own answer counts when there is no
        // such item or its pageType is empty.
        auto* page = w().find("page");
        QString type = page ? page->property("pageType").toString() : QString();
        return type.isEmpty() ? w().shell().pageType() : type;
    }
    // A page's rows come in over a few frames: the problems once two looks agree.
    std::vector<LayoutProblem> settledProblems() {
        // Looks at most six times and compares the problems by their described text. Descriptions
        // A, B, B end the loop at the third look; if no two neighbours agree, the sixth result is
        // returned.
        std::string last;
        std::vector<LayoutProblem> problems;
        for (int look = 0; look < 6; ++look) {
            w().settle();
            problems = layoutProblems(w().find("contentCard"));
            std::string now = describe(problems);
            // The first look has nothing to agree with: last starts empty, so without look > 0 an
            // empty first description would count as settled.
            if (look > 0 && now == last) break;
            last = now;
        }
        return problems;
    }
    // Tab wins over section, so a model with both reports its tab. Without a page or a model the
    // result is empty, which matches no case that names a part.
    QString shownPart() {
        auto* page = w().find("page");
        auto* model = page ? page->property("model").value<QObject*>() : nullptr;
        if (!model) return {};
        QString tab = model->property("tab").toString();
        return tab.isEmpty() ? model->property("section").toString() : tab;
    }
    // ASSERT_TRUE leaves this method alone, not the test that called it, so callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE to stop there.
    void resize(int width, int height) {
        w().window()->resize(width, height);
        ASSERT_TRUE(waitUntil([&] { return w().window()->width() == width; }));
    }
};

// One row of the walk. The entries fill it by position, so the order of the fields matters; a
// condition left empty is not waited for.
struct PageCase {
    std::string name;
    std::function<void(AppModel&)> open;
    // The page type shown once it is open, or empty.
    QString pageType;
    // An item that shows once the page is complete, or empty.
    QString shows;
    // Left empty for pages that the next navigation replaces. The wizards and the vault editor set
    // it, since they hold state of their own that has to be cleared.
    std::function<void(AppModel&)> close;
    // What the page's model says it shows (the employee page's tab, the settings
    // section), or empty.
    QString part;
};

TEST_F(PageLayoutWindowTest, EveryPageKeepsItsTextsApartWholeAndInsideAtEveryWidth) {
    const auto& snap = m().snap();
    std::string chief;
    for (const auto& e : snap.employees)
        if (e.kind == EmployeeKind::chiefOfStaff) chief = e.id;
    // Without a chief the employee cases would navigate to an empty id, so the test ends here.
    ASSERT_FALSE(chief.empty());
    std::string task = snap.tasks.front().id;

    // The three helpers below return functions that run later, in the walk, so they capture their
    // arguments by value; a reference to a parameter would dangle by then.
    auto page = [](K kind) {
        return [kind](AppModel& a) { inEvent([&] { a.navigation().navigate(Route::page(kind)); }); };
    };
    auto settings = [](std::string section) {
        return [section](AppModel& a) {
            // The section is requested ahead of the navigation; the case's part then checks that
            // the page really shows it.
            a.setSettingsRequest(section);
            inEvent([&] { a.navigation().navigate(Route::page(K::settings)); });
        };
    };
    auto employeeTab = [chief](std::string tab) {
        return [chief, tab](AppModel& a) {
            inEvent([&] {
                a.navigation().navigate(Route::employee(chief));
                a.navigation().requestEmployeeTab(tab);
            });
        };
    };
    // The third text is the type to expect, the fourth an item to wait for. "page" asks for no
    // more than the page item itself, while names such as "floorCards" wait for a particular item
    // of the page.
    std::vector<PageCase> pages = {
        {"floor", page(K::floor), "FloorView", "floorCards", {}},
        {"inbox", page(K::inbox), "InboxView", "page", {}},
        {"board", page(K::board), "BoardView", "page", {}},
        {"routines", page(K::routines), "BoardView", "page", {}},
        {"org", page(K::org), "OrgChartView", "page", {}},
        {"git", page(K::git), "GitView", "page", {}},
        {"memory", page(K::memory), "MemoryView", "page", {}},
        {"docs", page(K::docs), "DocsView", "page", {}},
        {"apps", page(K::apps), "AppsView", "appsView", {}},
        {"vault", page(K::vault), "VaultView", "vaultView", {}},
        {"vault editor",
         [](AppModel& a) {
             a.navigation().navigate(Route::page(K::vault));
             VaultDraft d;
             d.sites = "linear.app";
             d.username = "ops@moonshot.dev";
             d.password = "Wq4tz-Hn8pK-c3VxR-m7JdY";
             d.totp = "KRSXG5CTMVRXEZLU";
             // Opens the editor on the filled draft; the case waits for vaultEditorSave, as the
             // type "VaultView" is the same with and without the editor.
             a.pages().vault().setEditing(d);
         },
         "VaultView", "vaultEditorSave", [](AppModel& a) { a.pages().vault().closeEditor(); }},
        {"employee chat", employeeTab("Chat"), "EmployeeView", "page", {}, "Chat"},
        {"employee tasks", employeeTab("Tasks"), "EmployeeView", "page", {}, "Tasks"},
        {"employee memory", employeeTab("Memory"), "EmployeeView", "page", {}, "Memory"},
        {"employee profile", employeeTab("Profile"), "EmployeeView", "page", {}, "Profile"},
        {"task",
         [task](AppModel& a) { inEvent([&] { a.navigation().navigate(Route::task(task)); }); },
         "TaskDetailView",
         "page",
         {}},
    };
    // Each name serves three times: in the case's name, as the section to request and as the part
    // the model must report, so "apps" opens as "settings apps" and waits for the part "apps".
    for (const char* section :
         {"general", "agents", "apps", "notifications", "mobile", "company", "repositories", "departments", "advanced"})
        pages.push_back({std::string("settings ") + section, settings(section), "SettingsView", "page", {}, section});
    // The wizards show in the page's place.
    for (auto [name, step] : {std::pair{"hire brief", HireState::Step::start},
                              std::pair{"hire placement", HireState::Step::placement}})
        pages.push_back({name,
                         [step](AppModel& a) {
                             a.hireFlow().begin();
                             // auto makes h a copy, so the changed brief reaches the flow through
                             // set, not by the assignment alone.
                             if (auto h = a.hireFlow().state()) {
                                 h->need = "Someone to write our weekly newsletter from what the team shipped";
                                 a.hireFlow().set(h);
                             }
                             a.hireFlow().go(step);
                         },
                         "HireWizard", "page", [](AppModel& a) { a.hireFlow().set(std::nullopt); }});
    pages.push_back({"hire roles",
                     [](AppModel& a) {
                         // No step is chosen here: role mode is set on the state begin leaves, and
                         // the case waits for hireRoleGrid.
                         a.hireFlow().begin();
                         if (auto h = a.hireFlow().state()) {
                             h->mode = HireState::Mode::role;
                             a.hireFlow().set(h);
                         }
                     },
                     "HireWizard", "hireRoleGrid", [](AppModel& a) { a.hireFlow().set(std::nullopt); }});
    for (auto [name, step] : {std::pair{"workspace wizard name", CompanyDraft::Step::name},
                              std::pair{"workspace wizard mission", CompanyDraft::Step::mission},
                              std::pair{"workspace wizard look", CompanyDraft::Step::look},
                              std::pair{"workspace wizard project", CompanyDraft::Step::project},
                              std::pair{"workspace wizard chief", CompanyDraft::Step::chief},
                              std::pair{"workspace wizard team", CompanyDraft::Step::team},
                              std::pair{"workspace wizard review", CompanyDraft::Step::review}})
        pages.push_back({name,
                         [step](AppModel& a) {
                             // Each case begins a new draft and jumps straight to its step, so no
                             // case relies on the steps walked before it.
                             a.companyFlow().beginNew();
                             if (auto d = a.companyFlow().draft()) {
                                 d->name = "Moonshot";
                                 d->mission = "Make the friendliest budgeting app for freelancers.";
                                 a.companyFlow().set(d);
                             }
                             a.companyFlow().go(step);
                         },
                         "CompanyWizard", "page", [](AppModel& a) { a.companyFlow().set(std::nullopt); }});
    // These cases give no page type; the item projectWizard alone tells that the wizard has come.
    for (auto [name, step] : {std::pair{"project wizard folder", ProjectDraft::Step::folder},
                              std::pair{"project wizard details", ProjectDraft::Step::details},
                              std::pair{"project wizard look", ProjectDraft::Step::look},
                              std::pair{"project wizard review", ProjectDraft::Step::review}})
        pages.push_back({name,
                         [step](AppModel& a) {
                             a.projectFlow().beginNew();
                             if (auto d = a.projectFlow().draft()) {
                                 d->name = "Billing";
                                 a.projectFlow().set(d);
                             }
                             a.projectFlow().go(step);
                         },
                         {}, "projectWizard", [](AppModel& a) { a.projectFlow().set(std::nullopt); }});

    // Pages whose narrow form is mended apart, with why they still fail here; an entry
    // goes once its page passes.
    const std::map<std::string, std::string> known = {
    };

    TempDir dir;
    QFile readme(QString::fromStdString((dir / "README.md").string()));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.write("# Kestrel Quill\n\nThe team's notes.\n");
    // Closing flushes the buffered text to disk before the inspector opens the file.
    readme.close();

    struct Width {
        const char* name;
        int width;
        int height;
        bool inspector;
    };
    // The first size opens the inspector and the second closes it again, each for its whole walk
    // through the pages.
    const std::vector<Width> widths = {
        {"narrowest", w().shell().minimumWidth(), w().shell().minimumHeight(), true},
        {"normal", 1320, 840, false},
    };
    // The key joins page and width, as in "vault (narrowest)", so the same page can fail at one
    // width and pass at the other.
    std::map<std::string, std::string> failures;
    for (const auto& width : widths) {
        ASSERT_NO_FATAL_FAILURE(resize(width.width, width.height));
        if (width.inspector) {
            // Opening a file is what brings up the inspector; the wait below makes sure the pages
            // are measured beside it.
            inEvent([&] { m().navigation().openFile(readme.fileName().toStdString()); });
            ASSERT_TRUE(waitUntil([&] { return w().shell().hasInspector(); }));
        } else {
            inEvent([&] { m().closeInspector(); });
            ASSERT_TRUE(waitUntil([&] { return !w().shell().hasInspector(); }));
        }
        for (const auto& p : pages) {
            std::string name = p.name + " (" + width.name + ")";
            p.open(m());
            // An expectation, not an assertion: a page that does not come is reported with the
            // type and part shown instead, and the walk goes on. "settings apps" passes once the
            // type is "SettingsView", the item page exists and the part is "apps".
            EXPECT_TRUE(waitUntil([&] {
                return (p.pageType.isEmpty() || pageType() == p.pageType) && (p.shows.isEmpty() || w().find(p.shows)) &&
                       (p.part.isEmpty() || shownPart() == p.part);
            })) << name << ": " << pageType().toStdString() << " " << shownPart().toStdString();
            auto problems = settledProblems();
            if (!problems.empty()) failures[name] = describe(problems);
            // Pictures of the failing pages, or of every page for a person to look at.
            if (!problems.empty() || std::getenv("DIDID_TEST_PNG_DIR"))
                w().save(w().grab(), "layout-" + p.name + "-" + width.name + ".png");
            // Closing comes before the deferred deletes below, so that items released by it can go
            // in the same round.
            if (p.close) p.close(m());
            // The pages let go of go now, as the application's event loop would have them go:
            // one left alive would take the next page's tab request.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    for (const auto& [name, problems] : failures)
        if (!known.contains(name)) ADD_FAILURE() << name << "\n" << problems;
    // The check the other way round: a listed page that no longer fails makes the test fail, so
    // the list cannot keep stale entries.
    for (const auto& [name, why] : known) {
        EXPECT_TRUE(failures.contains(name)) << name << " passes now: its entry goes";
        // The contains guard matters, as failures[name] would insert an empty entry for a missing
        // name.
        if (failures.contains(name)) std::cout << "known: " << name << " (" << why << ")\n" << failures[name];
    }
}

// The team card of a manager's profile lists the direct reports as chips in a row below
// the line that counts them, each chip at its own size, with nothing printed over another.
TEST_F(PageLayoutWindowTest, TheProfilesTeamCardKeepsItsReportChipsApartBelowTheirLine) {
    std::string chief;
    for (const auto& e : m().snap().employees)
        if (e.kind == EmployeeKind::chiefOfStaff) chief = e.id;
    ASSERT_FALSE(chief.empty());
    inEvent([&] {
        m().navigation().navigate(Route::employee(chief));
        m().navigation().requestEmployeeTab("Profile");
    });
    QQuickItem* card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = w().find("teamCard")) != nullptr; }));
    auto* line = w().find("reportsLine");
    ASSERT_TRUE(line);
    // The line can exist before its text is filled in, so the text is waited for as well.
    ASSERT_TRUE(waitUntil([&] { return line->property("text").toString().contains("direct report"); }))
        << line->property("text").toString().toStdString();
    // Scrolled so that the card shows whole.
    for (QQuickItem* p = card->parentItem(); p; p = p->parentItem())
        if (p->inherits("QQuickFlickable")) {
            // Mapped into the flickable's content item, the card's top is already in the units of
            // contentY, whatever the current scroll position.
            QRectF r = card->mapRectToItem(p->property("contentItem").value<QQuickItem*>(),
                                           QRectF(0, 0, card->width(), card->height()));
            // Leaves 10 pixels above the card and never scrolls past the start: a top of 250 gives
            // 240, a top of 6 gives 0.
            p->setProperty("contentY", std::max(0.0, r.top() - 10));
            break;
        }
    std::vector<LayoutProblem> problems;
    std::string last;
    for (int look = 0; look < 6; ++look) {
        w().settle();
        // The same wait for two equal looks as settledProblems, but limited to the card instead of
        // the whole content card.
        problems = layoutProblems(card);
        std::string now = describe(problems);
        if (look > 0 && now == last) break;
        last = now;
    }
    EXPECT_TRUE(problems.empty()) << describe(problems);
    // Line and chips may have different parents, so both are compared in scene coordinates.
    const double lineBottom = line->mapRectToScene(QRectF(0, 0, line->width(), line->height())).bottom();
    int chips = 0;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
        for (QQuickItem* child : from->childItems()) {
            // A chip is a visible direct child of a FlowRow. The Repeater that makes delegates is
            // itself an item in the row, so it is left out.
            if (child->parentItem() && child->parentItem()->inherits("didid::FlowRow") && child->isVisible() &&
                !child->inherits("QQuickRepeater")) {
                ++chips;
                QRectF r = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
                EXPECT_GT(r.width(), 20) << "chip " << chips;
                EXPECT_GT(r.height(), 20) << "chip " << chips;
                EXPECT_GE(r.top(), lineBottom) << "chip " << chips;
            }
            walk(child);
        }
    };
    walk(card);
    // With no chip found, the checks inside walk would never run and the test would pass without
    // having measured anything.
    EXPECT_GE(chips, 1);
}

// The look step's theme panel at the narrowest page: its controls stand under the canvas,
// every label of theirs inside the panel (the panel clips: one beside a canvas too wide
// for both is not drawn at all).
TEST_F(PageLayoutWindowTest, TheLookPanelKeepsItsControlsInsideAtTheNarrowestWidth) {
    ASSERT_NO_FATAL_FAILURE(resize(w().shell().minimumWidth(), w().shell().minimumHeight()));
    TempDir dir;
    QFile readme(QString::fromStdString((dir / "README.md").string()));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.write("# Notes\n");
    readme.close();
    // The open file takes room beside the page, which makes the page narrower than the minimum
    // window alone would.
    inEvent([&] { m().navigation().openFile(readme.fileName().toStdString()); });
    ASSERT_TRUE(waitUntil([&] { return w().shell().hasInspector(); }));
    m().companyFlow().beginNew();
    m().companyFlow().go(CompanyDraft::Step::look);
    QQuickItem* studio = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (studio = w().find("companyThemeStudio")) != nullptr; }));
    // Settled before measuring: the panel's rectangle is taken once and every label is held
    // against it.
    w().settle();
    const QRectF panel = studio->mapRectToScene(QRectF(0, 0, studio->width(), studio->height()));
    QStringList labels;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
        for (QQuickItem* child : from->childItems()) {
            // Skips the hidden item together with its children, so labels of controls not on show
            // are not measured.
            if (!child->isVisible()) continue;
            if (child->inherits("QQuickText")) {
                QString text = child->property("text").toString();
                if (text.trimmed().isEmpty()) continue;
                labels << text;
                QRectF r = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
                // One pixel of slack on each side absorbs rounding: in a panel from 0 to 300, a
                // label ending at 301 passes and one ending at 302 fails.
                EXPECT_TRUE(panel.adjusted(-1, -1, 1, 1).contains(r))
                    << text.toStdString() << " " << child->objectName().toStdString() << " (" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
            }
            walk(child);
        }
    };
    walk(studio);
    // Labels are matched by their whole text, case included. This also guards the walk above,
    // which would pass if the panel showed no text.
    for (const char* label : {"MODE", "COLOURS", "GRAIN", "INTENSITY"})
        EXPECT_TRUE(labels.contains(label)) << label;
}

} // namespace
} // namespace didid::test
