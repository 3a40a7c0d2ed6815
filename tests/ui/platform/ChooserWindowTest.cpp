// The file and folder choosers in the main window over the real desktop service (no fake).
// Every caller of a chooser, read from the sources, is pressed and must open one; where the
// desktop has no dialog of its own the window's chooser takes the folder it shows, an empty
// one too, its list has the keys, and a chooser of several files takes several.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/platform/ChooserCallers.h"

#include "core/query/Q.h"
#include "support/TempDir.h"
#include "ui/app/CreationFlows.h"
#include "ui/app/Navigation.h"
#include "ui/design/TokensQml.h"
#include "ui/platform/DesktopActions.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

class ChooserWindowTest : public WindowTest {
protected:
    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        // The service the application runs with: the window's chooser is its only answer.
        ASSERT_TRUE(qobject_cast<QtDesktopActions*>(&DesktopActions::shared()));
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->currentProject() != nullptr && h->snap().employees.size() == 2; }));
        taskId = h.call([&](OfficeService& s) {
            TaskDraft draft;
            draft.title = "Ship the onboarding";
            draft.projectId = h->currentProject()->id;
            return s.createTask(Caller::human(), company.id, draft).id;
        });
        win = std::make_unique<MainWindow>(h.model());
        ASSERT_TRUE(win->window());
        // Tall enough for every settings row to show unscrolled.
        win->window()->resize(1320, 1400);
        ASSERT_TRUE(waitUntil([&] { return win->window()->height() == 1400; }));
        ASSERT_TRUE(waitUntil([&] { return win->find("mainSidebar") != nullptr; }));
    }
    void TearDown() override { win.reset(); }

    // Every object of the window: its items, what they hold, and what those items hold (a
    // loader's item and a menu's entries are no children of theirs).
    std::vector<QObject*> everything() {
        std::set<QObject*> seen;
        std::vector<QObject*> out;
        std::function<void(QObject*)> walk = [&](QObject* at) {
            if (!at || !seen.insert(at).second) return;
            out.push_back(at);
            if (auto* item = qobject_cast<QQuickItem*>(at))
                for (QQuickItem* child : item->childItems())
                    walk(child);
            for (QObject* child : at->children())
                walk(child);
            if (at->inherits("QQuickPopup")) walk(at->property("contentItem").value<QObject*>());
        };
        walk(win->window()->contentItem());
        return out;
    }
    // Every chooser of the window: the desktop service's and those declared beside their buttons.
    std::vector<QObject*> dialogs() {
        std::vector<QObject*> out;
        for (QObject* o : everything())
            if (QString::fromLatin1(o->metaObject()->className()).startsWith(QLatin1String("ChooserDialog_QMLTYPE")))
                out.push_back(o);
        return out;
    }
    QObject* openDialog() {
        for (QObject* d : dialogs())
            if (d->property("opened").toBool()) return d;
        return nullptr;
    }
    // The window's own chooser shown now, and its parts.
    QQuickItem* part(const char* name) { return win->find(QLatin1String(name)); }
    QString shownFolder() {
        auto* path = part("chooserPath");
        return path ? path->property("text").toString() : QString();
    }

    void openSettings(const char* section, const char* pane) {
        inEvent([&] { h->navigation().navigate(Route::page(Route::Kind::settings)); });
        const QString row = QStringLiteral("settingsRow_") + QLatin1String(section);
        ASSERT_TRUE(waitUntil([&] { return win->find(row) != nullptr; }));
        win->click(row);
        ASSERT_TRUE(waitUntil([&] { return win->find(QLatin1String(pane)) != nullptr; })) << pane;
    }
    void openFirstProjectStep() {
        h->companyFlow().beginNew();
        auto d = *h->companyFlow().draft();
        d.name = "Moonshot";
        h->companyFlow().set(d);
        h->companyFlow().go(CompanyDraft::Step::project);
        ASSERT_TRUE(waitUntil([&] { return win->find("firstProjectFolder") != nullptr; }));
    }
    void openProjectWizard(std::optional<std::string> folder) {
        QTest::keyClick(win->window(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitUntil([&] { return h->projectFlow().draft().has_value(); }));
        if (folder) {
            auto d = *h->projectFlow().draft();
            d.path = folder;
            h->projectFlow().set(d);
            ASSERT_TRUE(waitUntil([&] { return win->find("changeFolder") != nullptr; }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return win->find("folderDropZone") != nullptr; }));
        }
    }
    void openDocs() {
        inEvent([&] { h->navigation().navigate(Route::page(Route::Kind::docs)); });
        ASSERT_TRUE(waitUntil([&] { return win->find("docsAddFilesButton") != nullptr; }));
    }
    void openTask() {
        inEvent([&] { h->navigation().navigate(Route::task(taskId)); });
        ASSERT_TRUE(waitUntil([&] { return win->find("attachFiles") != nullptr; }));
    }
    void openQuickAdd() {
        inEvent([&] { h->navigation().navigate(Route::page(Route::Kind::board)); });
        ASSERT_TRUE(waitUntil([&] { return win->find("columnAdd") != nullptr; }));
        win->click("columnAdd");
        ASSERT_TRUE(waitUntil([&] { return win->find("quickAddAttach") != nullptr; }));
    }
    // Back to a page of the workspace, no wizard open.
    void leave() {
        if (auto* d = openDialog()) QMetaObject::invokeMethod(d, "reject");
        ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr; }));
        if (h->projectFlow().draft()) h->projectFlow().putAway();
        if (h->companyFlow().draft()) h->companyFlow().cancel();
        inEvent([&] { h->navigation().navigate(Route::page(Route::Kind::floor)); });
        if (win->window()->width() != 1320) {
            win->window()->resize(1320, 1400);
            ASSERT_TRUE(waitUntil([&] { return win->window()->width() == 1320; }));
        }
        win->settle();
    }

    // The entries labelled `text` of the menus in (or named) `within`, where that is shown.
    std::vector<QObject*> menuEntries(const QString& within, const QString& text) {
        auto shown = [](QObject* o) {
            if (auto* item = qobject_cast<QQuickItem*>(o)) return item->isVisible();
            auto* parent = o->property("parent").value<QQuickItem*>();
            return parent && parent->isVisible();
        };
        std::vector<QObject*> out;
        for (QObject* o : everything()) {
            if (!o->inherits("QQuickMenuItem") || o->property("text").toString() != text) continue;
            QObject* menu = o->property("menu").value<QObject*>();
            for (QObject* at = menu; at; at = at->parent())
                if (at->objectName() == within) {
                    if (shown(at)) out.push_back(o);
                    break;
                }
        }
        return out;
    }
    // Opens the entry's menu and presses the entry.
    void pressEntry(QObject* entry) {
        auto* item = qobject_cast<QQuickItem*>(entry);
        ASSERT_TRUE(item);
        QObject* menu = entry->property("menu").value<QObject*>();
        ASSERT_TRUE(menu) << "the entry is in no menu";
        QMetaObject::invokeMethod(menu, "open");
        ASSERT_TRUE(waitUntil([&] { return item->isVisible() && item->window() && menu->property("opened").toBool(); }));
        win->click(item);
    }

    ModelHarness h{[] {
        ModelHarness::Options o;
        o.env.skipOnboarding = "1";
        return o;
    }()};
    Company company;
    std::string taskId;
    std::unique_ptr<MainWindow> win;
};

// The callers the sources hold, as the inventory beside this test lists them: one that is
// there no longer lost its call (or went, and leaves the list with it).
QStringList inventory(const QString& root) {
    QFile f(root + QStringLiteral("/tests/ui/platform/chooser-callers.txt"));
    QStringList out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#'))) out << entry;
    }
    return out;
}

TEST_F(ChooserWindowTest, EveryCallerOfAChooserInTheSourcesOpensOneAndCancellingKeepsWhatWasThere) {
    const QString root = chooserSourceRoot();
    ASSERT_FALSE(root.isEmpty()) << "no support/source-root.txt beside the test program";
    const auto methods = chooserMethods(root);
    ASSERT_FALSE(methods.empty()) << "no C++ method asks the chooser: the scan is broken";
    const auto callers = chooserCallers(moduleQmlFiles(), methods);

    std::set<QString> found;
    for (const auto& c : callers)
        found.insert(c.key());
    const QStringList listed = inventory(root);
    ASSERT_FALSE(listed.isEmpty()) << "no tests/ui/platform/chooser-callers.txt";
    for (const QString& entry : listed)
        EXPECT_TRUE(found.count(entry)) << entry.toStdString()
                                        << " calls no chooser any more: its call was lost (a caller that went "
                                           "leaves tests/ui/platform/chooser-callers.txt too)";
    for (const auto& c : callers)
        EXPECT_TRUE(listed.contains(c.key())) << c.where().toStdString()
                                              << " calls a chooser: list it in tests/ui/platform/chooser-callers.txt";

    // What a cancel must leave as it was.
    auto held = [&] {
        std::string s = h->settings().string("workspaceRoot").value_or("") + "|";
        for (const auto& e : fs::directory_iterator(*h->docsDir())) s += e.path().filename().string() + ";";
        s += "|" + std::to_string(h.read([&](Connection& c) { return Q::task(c, taskId, company.id); })->attachments.size());
        s += "|" + std::to_string(h->snap().projects.size());
        s += "|" + (h->projectFlow().draft() ? h->projectFlow().draft()->path.value_or("none") : "no draft");
        s += "|" + (h->companyFlow().draft() ? h->companyFlow().draft()->projectPath.value_or("none") : "no draft");
        auto* tray = win->find("composerTray");
        s += "|" + (tray ? std::to_string(tray->property("paths").toStringList().size()) : std::string("no composer"));
        s += "|" + std::to_string(win->findAll("quickAddFile").size());
        return s;
    };
    // Where each file's callers are shown.
    const std::map<QString, std::function<void(const ChooserCaller&)>> places = {
        {"settings/GeneralSettingsPane.qml", [&](auto&) { openSettings("general", "generalPane"); }},
        {"settings/panes/RepositoriesSettingsPane.qml",
         [&](auto&) { openSettings("repositories", "repositoriesSettingsPane"); }},
        {"docs/DocsView.qml",
         [&](const ChooserCaller& c) {
             openDocs();
             // The More menu stands for the header's buttons in a narrow window.
             if (c.within != "docsMoreMenu") return;
             win->window()->resize(640, 1400);
             ASSERT_TRUE(waitUntil([&] { return win->find("docsMoreMenu") != nullptr; }));
         }},
        {"wizard/project/FolderStep.qml",
         [&](const ChooserCaller& c) {
             // "Change…" stands beside a chosen folder; the drop zone is there before one is.
             openProjectWizard(c.objectName == "changeFolder" ? std::optional(fs::temp_directory_path().string())
                                                             : std::nullopt);
         }},
        {"wizard/project/FirstProjectStep.qml", [&](auto&) { openFirstProjectStep(); }},
        {"board/QuickAddCard.qml", [&](auto&) { openQuickAdd(); }},
        {"task/TaskAttachmentsSection.qml", [&](auto&) { openTask(); }},
        {"task/TaskPage.qml", [&](auto&) { openTask(); }},
        {"composer/ComposerCard.qml",
         [&](auto&) {
             inEvent([&] { h->navigation().navigate(Route::employee(h->snap().employees.back().id)); });
             ASSERT_TRUE(waitUntil([&] { return win->find("composerAttach") != nullptr; }));
         }},
    };
    // Callers no press reaches by name: a view model's signal, with the press that sends it.
    const std::map<QString, std::function<std::vector<std::function<void()>>()>> sends = {
        {"task/TaskPage.qml TaskPageModel.onChooseFilesRequested",
         [&] {
             return std::vector<std::function<void()>>{[&] {
                 win->click("taskMoreButton");
                 QQuickItem* entry = nullptr;
                 ASSERT_TRUE(waitUntil([&] { return (entry = win->find("taskMenu_attachFiles")) != nullptr; }))
                     << "the task page's menu has no Attach files";
                 win->click(entry);
             }};
         }},
    };

    std::set<QString> pressed;
    for (const auto& c : callers) {
        // Calls of one control (its handler calls twice) are its one press.
        if (!pressed.insert(c.key()).second) continue;
        SCOPED_TRACE(c.where().toStdString());
        auto place = places.find(c.file);
        if (place == places.end()) {
            ADD_FAILURE() << c.where().toStdString() << " calls a chooser on a page this test cannot open: add its place";
            continue;
        }
        // Each instance (the rows of a list, the menus an entry is in) is pressed in turn.
        ASSERT_NO_FATAL_FAILURE(place->second(c));
        std::vector<std::function<void()>> presses;
        if (auto send = sends.find(c.key()); send != sends.end()) {
            presses = send->second();
        } else if (!c.objectName.isEmpty()) {
            for (size_t i = 0; i < win->findAll(c.objectName).size(); ++i)
                presses.push_back([&, i] { win->click(win->findAll(c.objectName).at(i)); });
        } else if (c.type.endsWith(QLatin1String("MenuItem"))) {
            for (size_t i = 0; i < menuEntries(c.within, c.text).size(); ++i)
                presses.push_back([&, i] { pressEntry(menuEntries(c.within, c.text).at(i)); });
        }
        EXPECT_FALSE(presses.empty()) << c.where().toStdString() << " is not shown where its page opens";
        for (size_t i = 0; i < presses.size(); ++i) {
            SCOPED_TRACE("instance " + std::to_string(i + 1) + " of " + std::to_string(presses.size()));
            if (i > 0) {
                ASSERT_NO_FATAL_FAILURE(leave());
                ASSERT_NO_FATAL_FAILURE(place->second(c));
            }
            const std::string before = held();
            win->settle();
            ASSERT_NO_FATAL_FAILURE(presses[i]());
            QObject* shown = nullptr;
            EXPECT_TRUE(waitUntil([&] { return (shown = openDialog()) != nullptr; }))
                << "pressing " << c.where().toStdString() << " opened no chooser";
            if (!shown) continue;
            QMetaObject::invokeMethod(shown, "reject");
            ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr; }));
            ASSERT_TRUE(waitForOfficeCalls());
            EXPECT_EQ(held(), before) << "cancelling changed something";
        }
        ASSERT_NO_FATAL_FAILURE(leave());
    }
}

// Where the desktop has no dialog of its own: the chooser opened by the real button, the
// folder typed into it, accepted as the CEO leaves it. A folder chooser takes the folder
// shown when nothing was selected (an empty one too), never its first subfolder; the list
// has the keys; a chooser of several files takes several.
TEST_F(ChooserWindowTest, TheWindowsOwnChooserTakesWhatTheCeoChose) {
    TempDir tree;
    fs::create_directories(tree / "empty");
    fs::create_directories(tree / "two" / "alpha");
    fs::create_directories(tree / "two" / "beta");
    writeFile(tree / "files" / "brief.md", "# Brief\n");
    writeFile(tree / "files" / "notes.txt", "notes\n");
    writeFile(tree / "files" / "plan.txt", "plan\n");
    for (const char* name : {"a.md", "b.txt", "c.txt"}) writeFile(tree / "keys" / name, name);
    for (const char* name : {"d.md", "e.txt", "f.txt"}) writeFile(tree / "more" / name, name);
    auto path = [&](const char* name) { return (tree / name).string(); };
    auto firstProject = [&] { return h->companyFlow().draft() ? h->companyFlow().draft()->projectPath.value_or("") : ""; };
    auto newProject = [&] { return h->projectFlow().draft() ? h->projectFlow().draft()->path.value_or("") : ""; };
    auto docs = [&] {
        std::set<std::string> sorted;
        for (const auto& e : fs::directory_iterator(*h->docsDir())) sorted.insert(e.path().filename().string());
        std::string names;
        for (const auto& n : sorted) names += n + ";";
        return names;
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* button;
        const char* folder;
        // What the CEO does in the list before accepting: keys, or clicks on entries (a
        // leading '+' holds Control).
        std::vector<Qt::Key> keys;
        std::vector<std::string> clicks;
        std::function<std::string()> taken;
        std::string expected;
    };
    const Case cases[] = {
        {"First project › an empty folder", [&] { openFirstProjectStep(); }, "firstProjectFolder", "empty", {}, {},
         firstProject, path("empty")},
        {"First project › a folder of two subfolders", [&] { openFirstProjectStep(); }, "firstProjectFolder", "two", {},
         {}, firstProject, path("two")},
        {"First project › Down selects the first subfolder", [&] { openFirstProjectStep(); }, "firstProjectFolder",
         "two", {Qt::Key_Down}, {}, firstProject, (tree / "two" / "alpha").string()},
        {"First project › Down, Down selects the second", [&] { openFirstProjectStep(); }, "firstProjectFolder", "two",
         {Qt::Key_Down, Qt::Key_Down}, {}, firstProject, (tree / "two" / "beta").string()},
        {"First project › Return takes the folder typed", [&] { openFirstProjectStep(); }, "firstProjectFolder", "two",
         {Qt::Key_Return}, {}, firstProject, path("two")},
        {"New project › a folder of two subfolders", [&] { openProjectWizard(std::nullopt); }, "folderDropZone", "two",
         {}, {}, newProject, path("two")},
        {"General › Change… › an empty folder", [&] { openSettings("general", "generalPane"); }, "changeFolder", "empty",
         {}, {}, [&] { return h->settings().string("workspaceRoot").value_or(""); }, path("empty")},
        {"Docs › Add files… › two of three files", [&] { openDocs(); }, "docsAddFilesButton", "files", {},
         {"brief.md", "+plan.txt"}, docs, "brief.md;plan.txt;"},
        // Each adds to the docs the cases before it added.
        {"Docs › Add files… › two of three files by keys alone", [&] { openDocs(); }, "docsAddFilesButton", "keys",
         {Qt::Key_Down, Qt::Key_Space, Qt::Key_Down, Qt::Key_Down, Qt::Key_Space}, {}, docs,
         "a.md;brief.md;c.txt;plan.txt;"},
        {"Docs › Add files… › Return picks the cursor's file with those chosen", [&] { openDocs(); },
         "docsAddFilesButton", "more", {Qt::Key_Down, Qt::Key_Space, Qt::Key_Down, Qt::Key_Return}, {}, docs,
         "a.md;brief.md;c.txt;d.md;e.txt;plan.txt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.open());
        win->settle();
        win->click(c.button);
        ASSERT_TRUE(waitUntil([&] { return openDialog() != nullptr && part("chooserList") != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return part("chooserList")->hasActiveFocus(); })) << "the list has not the keys";
        // The folder typed into the chooser's field, Return.
        win->click(part("chooserPath"));
        pressKey(win->window(), Qt::Key_A, Qt::ControlModifier);
        type(win->window(), QString::fromStdString(path(c.folder)) + "\n");
        ASSERT_TRUE(waitUntil([&] { return shownFolder() == QString::fromStdString(path(c.folder)); }));
        win->settle();
        EXPECT_TRUE(part("chooserList")->hasActiveFocus()) << "the folder typed gave the list no keys";
        for (Qt::Key k : c.keys)
            pressKey(win->window(), k);
        // The keys' row is drawn: an outline apart from the selection's fill.
        if (!c.keys.empty() && c.keys.back() != Qt::Key_Return) {
            const int cursor = part("chooserList")->property("cursor").toInt();
            ASSERT_GE(cursor, 0);
            QQuickItem* row = nullptr;
            for (QObject* o : everything())
                if (auto* item = qobject_cast<QQuickItem*>(o);
                    item && item->objectName().startsWith(QLatin1String("chooserEntry_")) &&
                    item->property("index").toInt() == cursor && item->isVisible())
                    row = item;
            ASSERT_TRUE(row);
            EXPECT_GE(row->property("border").value<QObject*>()->property("width").toReal(), 2.0) << "no cursor drawn";
        }
        for (const auto& name : c.clicks) {
            const bool control = name.front() == '+';
            auto* entry = part(("chooserEntry_" + name.substr(control ? 1 : 0)).c_str());
            ASSERT_TRUE(entry) << name;
            click(win->window(), entry, Qt::LeftButton, control ? Qt::ControlModifier : Qt::NoModifier);
        }
        // Return in the list accepts by itself; otherwise the CEO presses the accept button.
        if (c.keys.empty() || c.keys.back() != Qt::Key_Return) win->click(part("chooserAccept"));
        ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr; })) << "the chooser did not take it";
        EXPECT_TRUE(waitUntil([&] { return c.taken() == c.expected; })) << c.taken();
        ASSERT_TRUE(waitForOfficeCalls());
        ASSERT_NO_FATAL_FAILURE(leave());
    }
}

double chooserLuminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double chooserContrast(const QColor& a, const QColor& b) {
    const double x = chooserLuminance(a), y = chooserLuminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// A path typed wrong in the wizard's First project: the list shows nothing, the line says
// why and reads on the dialog in both looks, and nothing is there to accept, by the button
// or by Return; a folder not made yet is offered to be made, and once made it is the one
// taken. Opened again, the chooser shows the folder chosen.
TEST_F(ChooserWindowTest, AMistypedPathLeavesNothingToAcceptAndANewFolderIsMade) {
    TempDir tree;
    fs::create_directories(tree / "two" / "alpha");
    writeFile(tree / "notes.txt", "notes\n");
    auto firstProject = [&] { return h->companyFlow().draft() ? h->companyFlow().draft()->projectPath.value_or("") : ""; };
    ASSERT_NO_FATAL_FAILURE(openFirstProjectStep());
    win->settle();
    win->click("firstProjectFolder");
    ASSERT_TRUE(waitUntil([&] { return openDialog() != nullptr && part("chooserList") != nullptr; }));
    auto typePath = [&](const std::string& path) {
        win->click(part("chooserPath"));
        pressKey(win->window(), Qt::Key_A, Qt::ControlModifier);
        type(win->window(), QString::fromStdString(path) + "\n");
    };
    typePath((tree / "two").string());
    ASSERT_TRUE(waitUntil([&] { return shownFolder() == QString::fromStdString((tree / "two").string()); }));
    ASSERT_TRUE(waitUntil([&] { return part("chooserAccept")->isEnabled(); }));

    struct Case {
        const char* name;
        fs::path typed;
        bool offeredToMake;
    };
    const Case cases[] = {
        {"a folder not made yet", tree / "tw" / "new", true},
        {"a file", tree / "notes.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        typePath(c.typed.string());
        ASSERT_TRUE(waitUntil([&] { return part("chooserProblem") != nullptr; }));
        win->settle();
        EXPECT_EQ(shownFolder(), QString::fromStdString(c.typed.string())) << "the typed path was replaced";
        EXPECT_EQ(part("chooserList")->property("count").toInt(), 0);
        EXPECT_FALSE(part("chooserAccept")->isEnabled()) << "the folder shown before is still there to accept";
        EXPECT_EQ(part("chooserMakeFolder") != nullptr, c.offeredToMake);
        for (bool dark : {false, true}) {
            win->setDark(dark);
            win->settle();
            ASSERT_TRUE(part("chooserProblem") && part("chooserBackground"));
            const QColor ink = part("chooserProblem")->property("color").value<QColor>();
            const QColor ground = part("chooserBackground")->property("color").value<QColor>();
            EXPECT_GE(chooserContrast(ink, ground), 4.5) << (dark ? "dark" : "light");
        }
        win->setDark(false);
        // Return in the field and in the list takes nothing either.
        pressKey(win->window(), Qt::Key_Return);
        part("chooserList")->forceActiveFocus();
        pressKey(win->window(), Qt::Key_Return);
        ASSERT_TRUE(waitForFrame(win->window()));
        EXPECT_NE(openDialog(), nullptr) << "the chooser took something";
        EXPECT_EQ(firstProject(), "");
    }

    // Made at the CEO's word, shown, and taken.
    typePath((tree / "tw" / "new").string());
    ASSERT_TRUE(waitUntil([&] { return part("chooserMakeFolder") != nullptr; }));
    win->settle();
    win->click("chooserMakeFolder");
    ASSERT_TRUE(waitUntil([&] { return part("chooserAccept")->isEnabled(); }));
    EXPECT_TRUE(fs::is_directory(tree / "tw" / "new"));
    EXPECT_EQ(shownFolder(), QString::fromStdString((tree / "tw" / "new").string()));
    EXPECT_EQ(part("chooserProblem"), nullptr);
    win->click(part("chooserAccept"));
    ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return firstProject() == (tree / "tw" / "new").string(); })) << firstProject();

    // Opened again: at the folder chosen, not at home.
    win->settle();
    win->click("firstProjectFolder");
    ASSERT_TRUE(waitUntil([&] { return openDialog() != nullptr && part("chooserPath") != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return shownFolder() == QString::fromStdString((tree / "tw" / "new").string()); }))
        << shownFolder().toStdString();
    ASSERT_NO_FATAL_FAILURE(leave());
}

// Quick add keeps the keyboard: after its chooser closes, picked or cancelled, typing goes to
// the title and Return makes the task.
TEST_F(ChooserWindowTest, QuickAddTakesTheKeysBackAfterItsChooser) {
    for (const char* entryText : {"Attach files\u2026", "Attach folder\u2026"}) {
        SCOPED_TRACE(entryText);
        ASSERT_NO_FATAL_FAILURE(openQuickAdd());
        const auto entries = menuEntries("quickAddAttach", QString::fromUtf8(entryText));
        ASSERT_EQ(entries.size(), 1u);
        win->click("quickAddAttach");
        auto* entry = qobject_cast<QQuickItem*>(entries.front());
        ASSERT_TRUE(waitUntil([&] { return entry->isVisible() && entry->window(); }));
        win->click(entry);
        ASSERT_TRUE(waitUntil([&] { return openDialog() != nullptr; }));
        win->settle();
        ASSERT_TRUE(part("chooserTitle"));
        EXPECT_EQ(part("chooserTitle")->property("text").toString(), QStringLiteral("Choose files to attach"));
        pressKey(win->window(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr; }));
        win->settle();
        const QString title = QStringLiteral("Typed after ") + QString::fromUtf8(entryText);
        type(win->window(), title + "\n");
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& t : h->snap().tasks)
                if (t.title == title.toStdString()) return true;
            return false;
        })) << "the typed title made no task";
        ASSERT_NO_FATAL_FAILURE(leave());
    }
}

} // namespace
} // namespace didid::test
