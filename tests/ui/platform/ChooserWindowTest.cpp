// The file and folder choosers in the main window over the real desktop service (no fake):
// each button that asks for a file or folder gets its request to the window's chooser, which
// opens its dialog with the button's title, and cancelling the dialog keeps what was there.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "core/query/Q.h"
#include "ui/app/CreationFlows.h"
#include "ui/app/Navigation.h"
#include "ui/design/TokensQml.h"
#include "ui/platform/DesktopActions.h"
#include "ui/services/DocsLibrary.h"

#include <gtest/gtest.h>

#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

struct ChooserCase {
    const char* name;
    // Opens the place the button is on.
    std::function<void()> open;
    // The button's object name.
    const char* button;
    bool folders;
    QString title;
    // What the choice would change, as text: the same after a cancel.
    std::function<std::string()> held;
};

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
        win = std::make_unique<MainWindow>(h.model());
        ASSERT_TRUE(win->window());
        // Tall enough for every settings row to show unscrolled.
        win->window()->resize(1320, 1400);
        ASSERT_TRUE(waitUntil([&] { return win->window()->height() == 1400; }));
        ASSERT_TRUE(waitUntil([&] { return win->find("mainSidebar") != nullptr; }));
    }
    void TearDown() override { win.reset(); }

    // The request the window's chooser shows: {id, title, folders, …}; empty for none.
    QVariantMap request() {
        auto* chooser = win->find("desktopChooser");
        if (!chooser) return {};
        QVariant v = chooser->property("request");
        if (v.metaType() == QMetaType::fromType<QJSValue>()) v = v.value<QJSValue>().toVariant();
        return v.toMap();
    }
    QObject* dialog(bool folders) {
        auto* dialogs = win->find("desktopChooserDialogs");
        return dialogs ? dialogs->findChild<QObject*>(folders ? "desktopFolderDialog" : "desktopFileDialog") : nullptr;
    }
    void openSettings(const char* section, const char* pane) {
        h->navigation().navigate(Route::page(Route::Kind::settings));
        const QString row = QStringLiteral("settingsRow_") + QLatin1String(section);
        ASSERT_TRUE(waitUntil([&] { return win->find(row) != nullptr; }));
        win->click(row);
        ASSERT_TRUE(waitUntil([&] { return win->find(QLatin1String(pane)) != nullptr; })) << pane;
    }

    // The path the first tool row shows.
    std::string toolPath() {
        for (QQuickItem* at = win->find("chooseTool"); at; at = at->parentItem())
            if (at->objectName().startsWith("tool_")) return at->property("toolPath").toString().toStdString();
        return "no tool row";
    }

    ModelHarness h{[] {
        ModelHarness::Options o;
        o.env.skipOnboarding = "1";
        return o;
    }()};
    Company company;
    std::unique_ptr<MainWindow> win;
};

TEST_F(ChooserWindowTest, EveryChooserButtonReachesTheWindowsChooserAndCancellingKeepsWhatWasThere) {
    auto setting = [&](std::string key) { return [&, key] { return h->settings().string(key).value_or(""); }; };
    auto docs = [&] {
        std::string names;
        for (const auto& e : fs::directory_iterator(*h->docsDir())) names += e.path().filename().string() + ";";
        return names;
    };
    const ChooserCase cases[] = {
        {"General › Change…", [&] { openSettings("general", "generalPane"); }, "changeFolder", true,
         "Choose where Didid keeps workspace folders", setting("workspaceRoot")},
        {"General › a tool's Choose…", [&] { openSettings("general", "generalPane"); }, "chooseTool", false,
         "Choose the ", [&] { return toolPath(); }},
        {"Repositories › Add repository…", [&] { openSettings("repositories", "repositoriesSettingsPane"); },
         "addRepositoryButton", true, "",
         [&] { return std::to_string(win->findAll("repoName").size()); }},
        {"Docs › Add files…",
         [&] {
             h->navigation().navigate(Route::page(Route::Kind::docs));
             ASSERT_TRUE(waitUntil([&] { return win->find("docsAddFilesButton") != nullptr; }));
         },
         "docsAddFilesButton", false, "", docs},
        {"New project › the folder box",
         [&] {
             QTest::keyClick(win->window(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
             ASSERT_TRUE(waitUntil([&] { return win->find("folderDropZone") != nullptr; }));
         },
         "folderDropZone", true, "",
         [&] { return h->projectFlow().draft() ? h->projectFlow().draft()->path.value_or("none") : "no draft"; }},
        {"New workspace › the first project's folder",
         [&] {
             h->companyFlow().beginNew();
             auto d = *h->companyFlow().draft();
             d.name = "Moonshot";
             h->companyFlow().set(d);
             h->companyFlow().go(CompanyDraft::Step::project);
             ASSERT_TRUE(waitUntil([&] { return win->find("firstProjectFolder") != nullptr; }));
         },
         "firstProjectFolder", true, "Choose your project's folder",
         [&] { return h->companyFlow().draft() ? h->companyFlow().draft()->projectPath.value_or("none") : "no draft"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.open());
        const std::string before = c.held();
        ASSERT_TRUE(request().isEmpty());
        win->settle();
        win->click(c.button);

        ASSERT_TRUE(waitUntil([&] { return !request().isEmpty(); })) << "the request never reached the chooser";
        EXPECT_EQ(request().value("folders").toBool(), c.folders);
        EXPECT_TRUE(request().value("title").toString().startsWith(c.title)) << request().value("title").toString().toStdString();
        QObject* shown = dialog(c.folders);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(waitUntil([&] { return shown->property("opened").toBool(); })) << "the dialog never opened";

        QMetaObject::invokeMethod(shown, "reject");
        ASSERT_TRUE(waitUntil([&] { return request().isEmpty(); }));
        ASSERT_TRUE(waitForOfficeCalls());
        EXPECT_EQ(c.held(), before);
        // Back to a page of the workspace for the next button.
        if (h->projectFlow().draft()) h->projectFlow().putAway();
        if (h->companyFlow().draft()) h->companyFlow().cancel();
        h->navigation().navigate(Route::page(Route::Kind::floor));
        win->settle();
    }
}


// The attach buttons open the window's own file and folder dialogs (a desktop dialog cannot
// choose both): the task page's "Attach files…" and "Attach folder…", the composer's
// attach button and the quick-add card's attach menu. Cancelling attaches nothing.
TEST_F(ChooserWindowTest, EveryAttachButtonOpensItsDialogAndCancellingAttachesNothing) {
    const std::string projectId = h->currentProject()->id;
    const std::string taskId = h.call([&](OfficeService& s) {
        TaskDraft draft;
        draft.title = "Ship the onboarding";
        draft.projectId = projectId;
        return s.createTask(Caller::human(), company.id, draft).id;
    });
    const std::string employeeId = h->snap().employees.back().id;
    auto attachments = [&] {
        return std::to_string(h.read([&](Connection& c) { return Q::task(c, taskId, company.id); })->attachments.size());
    };
    auto composerFiles = [&] {
        auto* tray = win->find("composerTray");
        return tray ? std::to_string(tray->property("paths").toStringList().size()) : std::string("none");
    };
    auto openTask = [&] {
        h->navigation().navigate(Route::task(taskId));
        ASSERT_TRUE(waitUntil([&] { return win->find("attachFiles") != nullptr; }));
    };
    auto openChat = [&] {
        h->navigation().navigate(Route::employee(employeeId));
        ASSERT_TRUE(waitUntil([&] { return win->find("composerAttach") != nullptr; }));
    };
    auto openQuickAdd = [&] {
        h->navigation().navigate(Route::page(Route::Kind::board));
        ASSERT_TRUE(waitUntil([&] { return win->find("columnAdd") != nullptr; }));
        win->click("columnAdd");
        ASSERT_TRUE(waitUntil([&] { return win->find("quickAddAttach") != nullptr; }));
    };
    struct AttachCase {
        const char* name;
        std::function<void()> open;
        // The button, and the menu entry it opens (none: the button opens the dialog).
        const char* button;
        const char* entry;
        const char* dialog;
        std::function<std::string()> held;
    };
    const AttachCase cases[] = {
        {"Task › Attach files…", openTask, "attachFiles", nullptr, "attachFilesDialog", attachments},
        {"Task › Attach folder…", openTask, "attachFolder", nullptr, "attachFolderDialog", attachments},
        {"Chat › the composer's attach", openChat, "composerAttach", nullptr, "composerFilesDialog", composerFiles},
        {"Board › quick add › Attach files…", openQuickAdd, "quickAddAttach", "Attach files…", "quickAddFilesDialog",
         [&] { return std::to_string(win->findAll("quickAddFile").size()); }},
        {"Board › quick add › Attach folder…", openQuickAdd, "quickAddAttach", "Attach folder…", "quickAddFolderDialog",
         [&] { return std::to_string(win->findAll("quickAddFile").size()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.open());
        const std::string before = c.held();
        win->settle();
        win->click(c.button);
        if (c.entry) {
            QQuickItem* entry = nullptr;
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
                for (auto* child : from->childItems()) {
                    if (child->inherits("QQuickMenuItem") && child->isVisible() &&
                        child->property("text").toString() == QString::fromUtf8(c.entry))
                        entry = child;
                    walk(child);
                }
            };
            ASSERT_TRUE(waitUntil([&] {
                walk(win->window()->contentItem());
                return entry != nullptr;
            })) << "no menu entry " << c.entry;
            win->click(entry);
        }
        // The dialog is declared beside its button: in one of the button's ancestors.
        QObject* shown = nullptr;
        for (QQuickItem* at = win->find(c.button); at && !shown; at = at->parentItem())
            shown = at->findChild<QObject*>(QLatin1String(c.dialog));
        ASSERT_TRUE(shown) << "no dialog " << c.dialog;
        EXPECT_TRUE(waitUntil([&] { return shown->property("opened").toBool(); })) << "the dialog never opened";
        QMetaObject::invokeMethod(shown, "reject");
        ASSERT_TRUE(waitUntil([&] { return !shown->property("opened").toBool(); }));
        ASSERT_TRUE(waitForOfficeCalls());
        EXPECT_EQ(c.held(), before);
        h->navigation().navigate(Route::page(Route::Kind::floor));
        win->settle();
    }
}

} // namespace
} // namespace didid::test
