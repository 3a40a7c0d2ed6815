// The scene list of the screenshot run: each scene's set-up, in the order the run pictures
// them, and the tables of what each picture must show (its page and subjects, and what its
// set-up chose). The driver that walks them is SnapshotDriver.cpp.

#include "ui/screenshot/SnapshotDriver.h"
#include "ui/screenshot/SceneParts.h"

#ifndef Q_MOC_RUN
#include "agent/engine/OfficeEngine.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/services/PageServices.h"
#include "ui/services/AppsCenter.h"
#include "ui/bridge/MainThread.h"
#include "ui/shared/MentionSearch.h"
#include "ui/demo/DemoScenes.h"
#include "ui/design/GlyphAvatarStore.h"
#include "ui/design/PaletteModel.h"
#include "ui/design/PaletteQml.h"
#include "ui/model/Text.h"
#include "ui/services/VaultCenter.h"
#include "ui/shared/TasksGroups.h"
#include "ui/git/GitPageRules.h"
#include "ui/model/FloatingBrowsers.h"
#include "ui/shared/FolderFacts.h"
#include "ui/screenshot/LayoutCheck.h"
#include "ui/screenshot/StageTime.h"
#include "ui/shell/Shell.h"
#include "ui/tour/TourFlow.h"
#include "ui/wizard/hire/HireWizardModel.h"
#endif

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QSet>

#include <charconv>
#include <set>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>


namespace didid::SnapshotDriver {

using parts::RunIds;
using parts::wideWindow;

namespace {

constexpr const char* kEngineeringManager = "Theo Park";
constexpr const char* kHeadOfGrowth = "Ravi Desai";
// The hires the apps and vault scenes put on their cards.
constexpr const char* kNewMarketer = "Priya Raman";
constexpr const char* kNewEngineer = "Maya Lindqvist";
// The chief's side chat in the demo, which the chat scene opens.
constexpr const char* kSideChat = "Pricing thoughts";
// The names typed in the tour's pictures.
constexpr const char* kTourCeo = "Alex";
constexpr const char* kTourChief = "Nora Vance";
// The moment the designing view is pictured at, in seconds since it came up.
constexpr double kDesignMoment = 0.8;

const Employee* named(const AppModel& model, const std::string& name) {
    for (const auto& e : model.snap().employees)
        if (e.name == name) return &e;
    return nullptr;
}

// The first visible item named `name` in the visual tree under `from`: the pages of chats
// shown before stay made, hidden.
QQuickItem* snapshotItemNamed(QQuickItem* from, const QString& name) {
    for (QQuickItem* child : from->childItems()) {
        if (!child->isVisible()) continue;
        if (child->objectName() == name) return child;
        if (auto* found = snapshotItemNamed(child, name)) return found;
    }
    return nullptr;
}

// The window's frame for the pages, and the narrower one of the people scenes on.
constexpr int kPageWidth = 1320;
constexpr int kPageHeight = 840;
constexpr int kNarrowWidth = 1120;

// Resizes the window on a later turn, after the set-up's own changes.
void resizeWindow(int width, int height) {
    QTimer::singleShot(0, qApp, [width, height] {
        if (QWindow* w = wideWindow(400)) w->resize(width, height);
    });
}

bool windowIs(int width, int height) {
    QWindow* w = wideWindow(400);
    return w && w->width() == width && w->height() == height;
}

// Brings the chat on screen to its end, where a new decision or reply comes: a scene before
// may have left the same chat scrolled back, out of reach of what it makes.
void toChatEnd(QQuickItem& root) {
    // Laid out from the bottom: its beginning is the newest row.
    if (auto* list = snapshotItemNamed(&root, QStringLiteral("transcriptList")))
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
}

// Opens the model panel of the composer on screen, once its chip is there.
void openComposerModelPanel(QPointer<AppModel> model, int tries) {
    auto* window = qobject_cast<QQuickWindow*>(wideWindow(400));
    QQuickItem* menu = window ? snapshotItemNamed(window->contentItem(), QStringLiteral("composerModelMenu")) : nullptr;
    if (menu) {
        QMetaObject::invokeMethod(menu, "open");
        return;
    }
    if (tries <= 0 || !model) return;
    QTimer::singleShot(100, model, [model, tries] { openComposerModelPanel(model, tries - 1); });
}

// Opens the actions menu of the employee page on screen, as DIDID_SNAPSHOT_MENU opens it
// on a page made afresh.
void openEmployeeMenu(QQuickItem* item) {
    if (!item || !item->isVisible()) return;
    if (item->objectName() == QStringLiteral("page") && item->property("pageType") == QStringLiteral("EmployeeView")) {
        if (QObject* model = item->property("model").value<QObject*>()) model->setProperty("menuOpen", true);
        return;
    }
    for (auto* child : item->childItems()) openEmployeeMenu(child);
}

void openEmployeeMenu() {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && quick->isVisible())
            openEmployeeMenu(quick->contentItem());
}

void closeEmployeeMenus(QQuickItem* item) {
    if (!item) return;
    if (item->objectName() == QStringLiteral("page") && item->property("pageType") == QStringLiteral("EmployeeView"))
        if (QObject* model = item->property("model").value<QObject*>()) model->setProperty("menuOpen", false);
    for (auto* child : item->childItems()) closeEmployeeMenus(child);
}

// The request a scene's set-up raised, by its id once made, and whether the scene is over.
struct RaisedRequest {
    std::optional<std::string> id;
    bool ended = false;
};

// Denies the request, as the CEO's Deny on its card: the office's answer, which the asker
// hears on its next turn. Once: the id goes with it.
void denyRaised(AppModel& model, RaisedRequest& raised) {
    if (!raised.id) return;
    auto id = std::move(*raised.id);
    raised.id.reset();
    auto service = model.engine()->service();
    QPointer<AppModel> target(&model);
    startJob<bool>(
        model.anchor(), model.runtime(), JobKind::write,
        [service, id] {
            service->respond(id, InboxDecision::deny(), Caller::human());
            return true;
        },
        [target](std::optional<bool>, std::exception_ptr error) {
            if (target && error) target->notices().report(error);
        });
}

// What a scene before may have left open over any page: the inspector's preview, the
// command bar, the apps' sheet, the login editor, the composer's menus and the employee
// page's actions.
void closeLeftOpen(AppModel& model) {
    model.closeInspector();
    model.setShowCommandBar(false);
    model.pages().apps().setJustConnected(std::nullopt);
    model.pages().vault().setEditing(std::nullopt);
    model.setComposerPrefill(std::string());
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && quick->isVisible())
            closeEmployeeMenus(quick->contentItem());
}

} // namespace

RunIds parts::runIds(const AppModel& model, const Env& env) {
    RunIds ids;
    const auto& snap = model.snap();
    if (snap.company && snap.company->chiefOfStaffId)
        ids.chief = snap.company->chiefOfStaffId;
    else if (!snap.employees.empty())
        ids.chief = snap.employees.front().id;
    auto engineerName = env("DIDID_SNAPSHOT_EMPLOYEE").value_or(DemoScenes::seniorEngineer);
    if (auto e = named(model, engineerName)) ids.engineer = e->id;
    if (!model.companies().empty()) ids.firstWorkspace = model.companies().front().id;
    for (const auto& i : snap.openInbox)
        if (i.kind == InboxKind::hireRequest) {
            ids.hireItem = i.id;
            break;
        }
    return ids;
}

double settleSeconds(const std::string& scene) {
    static const std::map<std::string, double> table = {
        {"00b-onboarding-hello", 3.4}, {"00c-onboarding-tool", 1.8},   {"00c1-onboarding-company", 1.9},
        {"00c2-onboarding-chief", 3.4}, {"00c3-onboarding-org", 2.6},  {"00d-onboarding-hire", 2.2},
        {"00d2-onboarding-hired", 2.8}, {"00e-onboarding-engine", 2.9}, {"00f-onboarding-projects", 1.4},
        {"00f2-onboarding-switched", 1.8}, {"00g-onboarding-welcome", 2.8}};
    auto it = table.find(scene);
    return it == table.end() ? 0.0 : it->second;
}

std::optional<MentionSend> mentionSend(const std::vector<Employee>& people, const Project* project) {
    if (!project || !project->path || project->path->empty()) return std::nullopt;
    for (const auto& e : people) {
        if (e.name != DemoScenes::seniorEngineer) continue;
        const std::string file = "Sources/App/Budget.swift";
        auto text = std::string("Pair with @") + kEngineeringManager + " on @" + file +
                    ", the remaining amount goes negative";
        return MentionSend{e.id, MentionNote::compose(text, people, {{file, *project->path + "/" + file}}), project->id};
    }
    return std::nullopt;
}

// Sends the mention message in the current project. The file it names is in the demo
// repository, which the git scene makes; when that scene was left out of the run (its page
// missing, or not among the prefixes) the repository alone is made here first, without the
// git scene's task, whose wake would take the engineer's turn away from the chat. The
// project is read again once it is there, since the snapshot follows the change later.
namespace {

void sendMention(AppModel& model) {
    const Project* project = model.currentProject();
    if (!project) return;
    QPointer<AppModel> target(&model);
    auto send = [target, people = model.snap().employees, projectId = project->id] {
        if (!target) return;
        auto engine = target->engine();
        startJob<bool>(
            target->anchor(), target->runtime(), JobKind::write,
            [engine, people, projectId] {
                auto row = engine->db()->read([&](Connection& c) { return Q::byId<Project>(c, projectId); });
                auto message = mentionSend(people, row ? &*row : nullptr);
                if (!message) return false;
                engine->service()->humanChat(message->employeeId, message->text, std::nullopt, message->projectId);
                return true;
            },
            [target](std::optional<bool>, std::exception_ptr error) {
                if (target && error) target->notices().report(error);
            });
    };
    if (project->path && !project->path->empty()) return send();
    DemoScenes::seedRepository(model, send);
}

} // namespace

namespace {

// Each scene's page and subjects: what must be on screen for its picture to mean anything.
struct Subject {
    std::string page;
    std::vector<std::string> subjects;
    std::string scroller;
};

void describeSubjects(std::vector<Scene>& scenes) {
    static const std::map<std::string, Subject> table = {
        {"00-picker", {"picker", {"workspacePicker"}}},
        {"01-floor", {"FloorView", {"floorTitle", "floorStat_*"}}},
        {"02-org", {"OrgChartView", {"orgRootNode", "orgNode_*"}}},
        {"03-board", {"BoardView", {"column_*"}}},
        {"04-inbox", {"InboxView", {"inboxRow"}}},
        {"04b-inbox-hire", {"InboxView", {"inboxHireCard"}}},
        {"04c0-panel-open", {"FloorView", {"floorTitle", "inspectorView"}}},
        {"04c-inbox-panel", {"InboxView", {"inboxRow", "inspectorView"}}},
        {"04d-inbox-panel-open", {"InboxView", {"inboxTitle", "inspectorView"}}},
        {"04e-inbox-wide-again", {"InboxView", {"inboxHireCard", "!inspectorView"}}},
        {"05-memory", {"MemoryView", {"memoryCard_*"}}},
        {"06-routines", {"BoardView", {"routinesHost"}}},
        {"07-docs", {"DocsView", {"docsList"}}},
        {"08-settings", {"SettingsView", {"settingsPane"}}},
        // The project wizard's steps, each by its own field.
        {"08b-project-sheet", {"projectWizard", {"folderDropZone"}}},
        {"08b2-project-folder", {"projectWizard", {"folderPath~kestrel-app"}}},
        {"08b3-project-look", {"projectWizard", {"projectThemeStudio"}}},
        {"08b4-project-review", {"projectWizard", {"reviewPath~kestrel-app"}}},
        // The chief's page (its name added with the scenes) and its latest chat.
        {"09-employee", {"EmployeeView", {"composerCard"}}},
        {"09c-employee-chat", {"EmployeeView", {"ceoBubble~what would you charge"}, "transcriptList"}},
        {"09d-profile", {"EmployeeView", {"profileTab"}}},
        {"09e-memory", {"EmployeeView", {"memoryRow"}}},
        {"09f-subagents", {"EmployeeView", {"subagentCard"}, "transcriptList"}},
        {"09g0-narrow-window", {"EmployeeView", {"composerCard"}}},
        {"09g-side-panel", {"EmployeeView", {"composerCard", "inspectorView"}}},
        {"09b-engineer", {"EmployeeView", {"ceoBubble~retry behaviour"}, "transcriptList"}},
        // The open decision's card itself, in view, at the chat's end (where the chat
        // opens: no paging back while it comes).
        {"09h-chat-permission", {"EmployeeView", {"+decisionCard~Wants to use Bash"}}},
        {"09i-chat-question", {"EmployeeView", {"decisionCard~free team tier"}}},
        {"09j-actions-menu", {"EmployeeView", {"employeeMenu"}}},
        {"09k-tasks", {"EmployeeView", {"tasksTab"}}},
        {"10-command", {"FloorView", {"commandBar"}}},
        {"11-hire", {"hireWizard", {"hireBrief"}}},
        // The people list is taller than the step: its title is brought back after it.
        {"11b-placement", {"hireWizard", {"hirePeople", "stepTitle"}}},
        // The design is held until the picture.
        {"11d-designing", {"hireWizard", {"hireDesigning"}}},
        {"11e-candidate", {"hireWizard", {"hireCardBand"}}},
        // The grid is taller than the step at a narrow width: the title is brought back
        // into view after it, so the grid shows under the step's title.
        {"11f-roles", {"hireWizard", {"hireRoleGrid", "stepTitle"}}},
        {"12-company", {"companyWizard", {"companyNameField"}}},
        {"12b-mission", {"companyWizard", {"companyMissionField"}}},
        // The studio is taller than the step: its title is brought back after it.
        {"12c-look", {"companyWizard", {"companyThemeStudio", "stepTitle"}}},
        {"12c2-project", {"companyWizard", {"firstProjectFolder"}}},
        {"12d-chief", {"companyWizard", {"chiefNameField"}}},
        {"12d2-team", {"companyWizard", {"teamPresetName"}}},
        {"12e-review", {"companyWizard", {"reviewChief"}}},
        {"13-light", {"FloorView", {"floorTitle"}}},
        {"14a-apps-settings-nokey", {"SettingsView", {"appsKeyField"}}},
        {"14b-apps", {"AppsView", {"connectedAppCard_*"}}},
        {"14c-apps-access", {"AppsView", {"justConnectedSheet"}}},
        {"14d-apps-settings", {"SettingsView", {"appsActive"}}},
        {"14e-apps-profile", {"EmployeeView", {"appsCard"}}},
        {"14f-apps-hire", {"hireWizard", {"appChooser"}}},
        {"17a-git-changes", {"GitView", {"changesPane", "changeLetter"}}},
        {"17b-git-worktree", {"GitView", {"tab_Review", "changeLetter"}}},
        // The latest commit's files, once read: its detail loads after the row shows.
        {"17c-git-worktree-history", {"GitView", {"tab_Review", "commitRow_0", "commitFiles"}}},
        {"17d-git-worktree-review", {"GitView", {"reviewFiles"}}},
        {"18a-slash-menu", {"EmployeeView", {"slashMenu"}}},
        {"18b-slash-filtered", {"EmployeeView", {"slashMenu"}}},
        {"18c-mention-menu", {"EmployeeView", {"mentionMenu"}}},
        // The sent mention, the stand-in's whole reply to it and the footer of its turn, drawn
        // once it is over, at the chat's end: each made after the send. The reply's text is
        // every turn's; a row the list reuses for it is told by its key.
        {"18d-mention-sent", {"EmployeeView", {"+ceoBubble~Pair with", "+agentText~report back here", "+turnFooter"}}},
        {"18e-model-panel", {"EmployeeView", {"modelList"}}},
        {"15a-vault-empty", {"VaultView", {"vaultEmpty"}}},
        {"15b-vault", {"VaultView", {"vaultRow_*"}}},
        {"15c-vault-add", {"VaultView", {"vaultEditor"}}},
        {"15d-vault-edit", {"VaultView", {"vaultEditor"}}},
        {"15e-vault-hire", {"hireWizard", {"loginChooser"}}},
        {"14g-apps-first-hires", {"companyWizard", {"appsPill"}}},
    };
    for (auto& scene : scenes) {
        if (auto fixed = settleSeconds(scene.name); fixed > 0) {
            scene.page = "tour";
            scene.subjects = {"tourLayer"};
            scene.fixedSeconds = fixed;
            scene.fixedWhy = "the tour's stage plays on its own clock; the picture is of a set moment of it";
            continue;
        }
        auto it = table.find(scene.name);
        if (it == table.end()) continue;
        scene.page = it->second.page;
        scene.subjects = it->second.subjects;
        scene.scroller = it->second.scroller;
    }
}

// What each scene's set-up chose, for its picture to show: whose page or items, the tab,
// the rows of its list and the look of the workspace it entered.
void describeContent(std::vector<Scene>& scenes, const AppModel& model, const RunIds& ids) {
    auto nameOf = [&](const std::optional<std::string>& id) -> std::optional<std::string> {
        if (!id) return std::nullopt;
        if (const Employee* e = model.snap().employee(*id)) return e->name;
        return std::nullopt;
    };
    auto exists = [&](const char* name) -> std::optional<std::string> {
        if (named(model, name)) return std::string(name);
        return std::nullopt;
    };
    // A workspace's look when it sets one; one that follows the system has none to expect.
    auto lookOf = [&](auto&& pick) -> std::optional<std::string> {
        for (const auto& c : model.companies())
            if (pick(c)) {
                if (c.theme.mode == ThemeMode::dark) return "dark";
                if (c.theme.mode == ThemeMode::light) return "light";
                return std::nullopt;
            }
        return std::nullopt;
    };
    auto first = lookOf([&](const Company& c) { return ids.firstWorkspace && c.id == *ids.firstWorkspace; });
    auto light = lookOf([](const Company& c) { return c.name == "Side Quest"; });
    // The new workspace's wizard shows its draft's look, which the set-ups leave as a new
    // draft has it: following the system's appearance.
    const std::optional<std::string> draftLook =
        Palette::make(CompanyDraft{}.theme, PaletteSingleton::instance().systemDark()).isDark ? "dark" : "light";
    auto chief = nameOf(ids.chief), engineer = nameOf(ids.engineer);
    auto manager = exists(kEngineeringManager), growth = exists(kHeadOfGrowth);
    // Who asked for the hire the inbox scenes open.
    std::optional<std::string> hireFrom;
    for (const auto& i : model.snap().openInbox)
        if (ids.hireItem && i.id == *ids.hireItem) hireFrom = nameOf(i.fromEmployeeId);

    using C = Content;
    struct Row {
        const char* scene;
        C what;
        const char* item;
        std::optional<std::string> value;
        const char* within = "";
    };
    // The employee page's chat shows its conversation tabs: the office one unless a side
    // chat is chosen.
    const std::optional<std::string> office = "Office", open = "Open", yes = "open", one = "1";
    std::vector<Row> table = {
        {"01-floor", C::rows, "floorStat_*", one},
        {"02-org", C::rows, "orgNode_*", one},
        {"03-board", C::tab, "", "Tasks"},
        {"03-board", C::rows, "card_*", one},
        {"04-inbox", C::tab, "", open},
        {"04-inbox", C::rows, "inboxRow", one},
        // The hire request open in the reading view, from the one who asked for it.
        {"04b-inbox-hire", C::tab, "", open},
        {"04b-inbox-hire", C::person, "inboxSender", hireFrom},
        {"04c-inbox-panel", C::tab, "", open},
        {"04c-inbox-panel", C::rows, "inboxRow", one},
        {"04d-inbox-panel-open", C::person, "inboxSender", hireFrom},
        {"04e-inbox-wide-again", C::tab, "", open},
        {"04e-inbox-wide-again", C::person, "inboxSender", hireFrom},
        // Every author and owner a live person, by name: the chief wrote memories, the
        // manager owns a routine.
        {"05-memory", C::person, "personName", chief},
        {"05-memory", C::rows, "memoryCard_*", one},
        {"06-routines", C::person, "personName", manager},
        {"06-routines", C::tab, "", "Routines"},
        {"06-routines", C::rows, "routineCard", one},
        {"07-docs", C::tab, "", "Workspace"},
        {"07-docs", C::rows, "docRow", one},
        {"08-settings", C::rows, "settingsRow_*", one},
        {"08b-project-sheet", C::sheet, "projectWizard", yes},
        {"09-employee", C::person, "employeeName", chief},
        {"09-employee", C::tab, "", office},
        {"09c-employee-chat", C::person, "employeeName", chief},
        {"09c-employee-chat", C::tab, "", kSideChat},
        {"09d-profile", C::person, "employeeName", chief},
        {"09d-profile", C::tab, "", "Profile"},
        {"09e-memory", C::person, "employeeName", chief},
        {"09e-memory", C::tab, "", "Memory"},
        {"09e-memory", C::rows, "memoryRow", one},
        {"09f-subagents", C::person, "employeeName", manager},
        {"09f-subagents", C::tab, "", office},
        {"09g0-narrow-window", C::person, "employeeName", manager},
        {"09g0-narrow-window", C::tab, "", office},
        {"09g-side-panel", C::person, "employeeName", manager},
        {"09g-side-panel", C::tab, "", office},
        {"09b-engineer", C::person, "employeeName", engineer},
        {"09b-engineer", C::tab, "", office},
        {"09h-chat-permission", C::person, "employeeName", engineer},
        {"09h-chat-permission", C::tab, "", office},
        {"09i-chat-question", C::person, "employeeName", growth},
        {"09i-chat-question", C::tab, "", office},
        // The menu opens on the page the scene before left.
        {"09j-actions-menu", C::person, "employeeName", growth},
        {"09j-actions-menu", C::sheet, "employeeMenu", yes},
        {"09k-tasks", C::person, "employeeName", manager},
        {"09k-tasks", C::tab, "", "Tasks"},
        {"09k-tasks", C::rows, "taskRow", one},
        {"10-command", C::sheet, "commandBar", yes},
        {"13-light", C::rows, "floorStat_*", one},
        {"14b-apps", C::tab, "", "Popular"},
        {"14b-apps", C::rows, "connectedAppCard_*", one},
        {"14c-apps-access", C::sheet, "justConnectedSheet", yes},
        {"14e-apps-profile", C::person, "employeeName", chief},
        {"14e-apps-profile", C::tab, "", "Profile"},
        {"17a-git-changes", C::tab, "", "Changes"},
        {"17a-git-changes", C::rows, "changeRow_*", one},
        // The worktree opens on the tab the page shows.
        {"17b-git-worktree", C::tab, "", "Changes"},
        {"17c-git-worktree-history", C::tab, "", "History"},
        {"17c-git-worktree-history", C::rows, "commitRow_*", one},
        {"17d-git-worktree-review", C::tab, "", "Review"},
        {"17d-git-worktree-review", C::rows, "reviewRow_*", one},
        {"18a-slash-menu", C::sheet, "slashMenu", yes},
        {"18b-slash-filtered", C::sheet, "slashMenu", yes},
        {"18c-mention-menu", C::sheet, "mentionMenu", yes},
        {"18c-mention-menu", C::rows, "mentionRow", one, "mentionMenu"},
        {"18e-model-panel", C::sheet, "modelList", yes},
        {"18e-model-panel", C::rows, "modelRow:*", one, "modelList"},
        {"15b-vault", C::rows, "vaultRow_*", one},
        // The workspaces to choose from, and the wizards' people and choices.
        {"00-picker", C::rows, "workspaceRow", std::to_string(model.companies().size())},
        {"11f-roles", C::rows, "hireRole_*", one},
        {"14f-apps-hire", C::person, "hireCardName*", kNewMarketer},
        {"14f-apps-hire", C::rows, "appChip_*", "2", "appChooser"},
        {"15e-vault-hire", C::person, "hireCardName*", kNewEngineer},
        // The login editor with the fields its set-up filled.
        {"15c-vault-add", C::sheet, "vaultEditor", "filled"},
        {"15d-vault-edit", C::sheet, "vaultEditor", "filled"},
        // Where each page's list stands: at its first rows, as a page opens.
        {"03-board", C::list, "boardColumns", "start"},
        {"04-inbox", C::list, "inboxList", "start"},
        {"05-memory", C::list, "memoryList", "start"},
        {"07-docs", C::list, "docsList", "start"},
        {"09e-memory", C::list, "memoryList", "start"},
        {"17a-git-changes", C::list, "changesList", "start"},
        {"17c-git-worktree-history", C::list, "historyList", "start"},
        // A chat paged back to its subject shows rows of it, wherever they stand.
        {"09b-engineer", C::list, "transcriptList", "rows"},
        {"09f-subagents", C::list, "transcriptList", "rows"},
    };
    // A chat opens at its end, where its newest rows are.
    for (const char* name : {"09-employee", "09c-employee-chat", "09g0-narrow-window", "09g-side-panel",
                             "09h-chat-permission", "09i-chat-question", "18a-slash-menu",
                             "18b-slash-filtered", "18c-mention-menu", "18d-mention-sent", "18e-model-panel"})
        table.push_back({name, C::list, "transcriptList", "end"});
    // The engineer's chat in each composer scene.
    for (const char* name : {"18a-slash-menu", "18b-slash-filtered", "18c-mention-menu", "18d-mention-sent", "18e-model-panel"}) {
        table.push_back({name, C::person, "employeeName", engineer});
        table.push_back({name, C::tab, "", office});
    }
    // Every page of a workspace in its look: the first one's, the light one's for its floor.
    for (const char* name : {"01-floor", "02-org", "03-board", "04-inbox", "04b-inbox-hire", "04c0-panel-open",
                             "04c-inbox-panel", "04d-inbox-panel-open", "04e-inbox-wide-again", "05-memory",
                             "06-routines", "07-docs", "08-settings", "09-employee", "09c-employee-chat",
                             "09d-profile", "09e-memory", "09f-subagents", "09g0-narrow-window", "09g-side-panel",
                             "09b-engineer", "09h-chat-permission", "09i-chat-question", "09j-actions-menu",
                             "09k-tasks", "10-command", "14a-apps-settings-nokey", "14b-apps", "14c-apps-access",
                             "14d-apps-settings", "14e-apps-profile", "17a-git-changes", "17b-git-worktree",
                             "17c-git-worktree-history", "17d-git-worktree-review", "18a-slash-menu",
                             "18b-slash-filtered", "18c-mention-menu", "18d-mention-sent", "18e-model-panel",
                             "15a-vault-empty", "15b-vault", "15c-vault-add", "15d-vault-edit"})
        table.push_back({name, C::look, "", first});
    table.push_back({"13-light", C::look, "", light});
    for (const char* name : {"12-company", "12b-mission", "12c-look", "12c2-project", "12d-chief", "12d2-team",
                             "12e-review", "14g-apps-first-hires"})
        table.push_back({name, C::look, "", draftLook});
    for (auto& scene : scenes)
        for (const auto& row : table)
            if (scene.name == row.scene && row.value)
                scene.content.push_back({row.what, row.item, *row.value, row.within});
}

} // namespace

// ---- Scenes

std::vector<Scene> scenes(AppModel& model, const Env& env) {
    AppModel* m = &model;
    auto ids = parts::runIds(model, env);
    // The run's own project: the demo repository in the data folder, made before the first
    // scene, whatever folder the run was started in.
    const auto repository = model.environment().dataDir
                                ? DemoScenes::repositoryFolder(*model.environment().dataDir).string()
                                : std::string();
    auto readme = repository + "/README.md";
    auto floor = [m] { m->navigation().navigate(Route::page(Route::Kind::floor)); };
    auto go = [m](Route::Kind kind) { return [m, kind] { m->navigation().navigate(Route::page(kind)); }; };
    // The tour's scenes write its state directly, one value at a time, so that its stage is
    // taken at fixed moments; without a state (the hello scene left out) they do nothing.
    using Tour = OnboardingState::Scene;
    auto tour = [m](std::function<void(OnboardingState&)> change) {
        return [m, change] {
            if (!m->onboarding()) return;
            auto state = *m->onboarding();
            change(state);
            m->setOnboarding(state);
        };
    };
    auto tourScene = [tour](Tour scene) { return tour([scene](OnboardingState& s) { s.scene = scene; }); };
    const std::vector<std::string> tourView = {"OnboardingFlow.qml"};
    std::vector<Scene> out = {
        {"00-picker", [m] { m->showWorkspacePicker(); }, {"WorkspacePicker.qml"}},
        {"00b-onboarding-hello", [m] { m->setOnboarding(OnboardingState{}); }, tourView},
        {"00c-onboarding-tool",
         tour([](OnboardingState& s) {
             s.name = kTourCeo;
             s.scene = Tour::chief;
         }),
         tourView},
        {"00c1-onboarding-company", [] {}, tourView},
        {"00c2-onboarding-chief", tour([](OnboardingState& s) { s.chiefName = kTourChief; }), tourView},
        {"00c3-onboarding-org", tourScene(Tour::team), tourView},
        {"00d-onboarding-hire", tourScene(Tour::hire), tourView},
        {"00d2-onboarding-hired",
         tour([](OnboardingState& s) { s.hiredAt = TourFlow::viewNow(); }),
         tourView},
        {"00e-onboarding-engine", tourScene(Tour::engine), tourView},
        {"00f-onboarding-projects", tourScene(Tour::projects), tourView},
        {"00f2-onboarding-switched", [] {}, tourView},
        {"00g-onboarding-welcome", tourScene(Tour::welcome), tourView},
        // The pages are pictured in the window's own first frame, which the tour (sized
        // for its stage) left smaller; the people scenes narrow it from there.
        {"01-floor",
         [m, ids] {
             m->setOnboarding(std::nullopt);
             if (ids.firstWorkspace) m->enterWorkspace(*ids.firstWorkspace);
             m->navigation().navigate(Route::page(Route::Kind::floor));
             resizeWindow(kPageWidth, kPageHeight);
         },
         {"FloorView.qml"},
         "",
         {},
         [] { return windowIs(kPageWidth, kPageHeight); }},
        {"02-org", go(Route::Kind::org), {"OrgChartView.qml"}},
        {"03-board", go(Route::Kind::board), {"BoardView.qml"}},
        {"04-inbox", go(Route::Kind::inbox), {"InboxView.qml"}},
        {"04b-inbox-hire", [m, ids] { m->navigation().setInboxFocus(ids.hireItem); }, {"InboxView.qml"}},
        {"04c0-panel-open",
         [m, floor, readme] {
             floor();
             m->navigation().openFile(readme);
         },
         {"FloorView.qml", "InspectorView.qml"}},
        {"04c-inbox-panel", go(Route::Kind::inbox), {"InboxView.qml", "InspectorView.qml"}},
        {"04d-inbox-panel-open",
         [m, ids] { m->navigation().setInboxFocus(ids.hireItem); },
         {"InboxView.qml", "InspectorView.qml"}},
        {"04e-inbox-wide-again", [m] { m->closeInspector(); }, {"InboxView.qml", "InspectorView.qml"}},
        {"05-memory", go(Route::Kind::memory), {"MemoryView.qml"}},
        {"06-routines", go(Route::Kind::routines), {"RoutinesView.qml"}},
        // The demo's documents are the workspace's, so the page shows its Workspace tab.
        {"07-docs",
         [m] {
             m->setDocsShared(true);
             m->navigation().navigate(Route::page(Route::Kind::docs));
         },
         {"DocsView.qml"}},
        {"08-settings", go(Route::Kind::settings), {"SettingsView.qml"}},
        {"08b-project-sheet",
         [m, floor] {
             floor();
             m->projectFlow().beginNew();
         },
         {"ProjectWizard.qml"}},
        {"08b2-project-folder",
         [m, repository] {
             if (!m->projectFlow().draft()) return;
             auto draft = *m->projectFlow().draft();
             const auto& folder = repository;
             draft.path = folder;
             draft.name = folderDisplayName(folder);
             m->projectFlow().set(draft);
         },
         {"ProjectWizard.qml"}},
        {"08b3-project-look", [m] { m->projectFlow().go(ProjectDraft::Step::look); }, {"ProjectWizard.qml"}},
        {"08b4-project-review", [m] { m->projectFlow().go(ProjectDraft::Step::review); }, {"ProjectWizard.qml"}},
    };

    // People scenes, each group only when its person exists.
    if (ids.chief) {
        auto chief = *ids.chief;
        out.push_back({"09-employee",
                       [m, chief, ids] {
                           // Inside the workspace even when the floor scene (which enters it)
                           // is not taken.
                           if (ids.firstWorkspace) m->enterWorkspace(*ids.firstWorkspace);
                           m->projectFlow().set(std::nullopt);
                           m->navigation().navigate(Route::employee(chief));
                       },
                       {"EmployeeView.qml"}});
        out.push_back({"09c-employee-chat",
                       [m, chief] {
                           m->navigation().navigate(Route::employee(chief));
                           auto db = m->db();
                           QPointer<AppModel> target(m);
                           startJob<std::optional<std::string>>(
                               m->anchor(), m->runtime(), JobKind::read,
                               [db, chief]() -> std::optional<std::string> {
                                   auto s = db->read([&](Connection& c) {
                                       return Q::latestActiveSession(c, chief, SessionScope::chat);
                                   });
                                   if (!s) return std::nullopt;
                                   return s->id;
                               },
                               // Without a chat session, or when the read fails, the page
                               // shows its own choice.
                               [target, chief](std::optional<std::optional<std::string>> id, std::exception_ptr) {
                                   if (!target) return;
                                   if (id && *id)
                                       target->setChatTab(chief, **id);
                                   else
                                       target->clearChatTab(chief);
                               });
                       },
                       {"EmployeeView.qml"}});
        out.push_back({"09d-profile",
                       [m, chief] {
                           m->clearChatTab(chief);
                           m->navigation().navigate(Route::employee(chief));
                           m->navigation().requestEmployeeTab("Profile");
                       },
                       {"EmployeeView.qml", "ProfileTab.qml"}});
        out.push_back({"09e-memory", [m] { m->navigation().requestEmployeeTab("Memory"); },
                       {"EmployeeView.qml", "MemoryTab.qml"}});
        // The chief's own shelf is empty in the demo: the workspace's holds the memories.
        out.back().reveal = [](QQuickItem& root) {
            if (auto* tab = snapshotItemNamed(&root, QStringLiteral("memoryTab")))
                if (auto* memory = tab->property("model").value<QObject*>()) memory->setProperty("shelf", "workspace");
        };
    }
    if (auto manager = named(model, kEngineeringManager)) {
        auto id = manager->id;
        out.push_back({"09f-subagents",
                       [m, id] {
                           m->navigation().requestEmployeeTab("Chat");
                           m->navigation().navigate(Route::employee(id));
                       },
                       {"EmployeeView.qml"}});
        out.push_back({"09g0-narrow-window", [] { resizeWindow(kNarrowWidth, kPageHeight); }, {"EmployeeView.qml"}});
        out.back().ready = [] { return windowIs(kNarrowWidth, kPageHeight); };
        out.push_back({"09g-side-panel",
                       [m, readme] { m->navigation().openFile(readme); },
                       {"EmployeeView.qml"}});
    }
    if (ids.engineer) {
        auto engineer = *ids.engineer;
        out.push_back({"09b-engineer",
                       [m, engineer] { m->navigation().navigate(Route::employee(engineer)); },
                       {"EmployeeView.qml"}});
        auto raised = std::make_shared<RaisedRequest>();
        out.push_back({"09h-chat-permission",
                       [m, engineer, raised] {
                           raised->ended = false;
                           if (m->snap().company) {
                               NewInboxItem item;
                               item.company = m->snap().company->id;
                               item.kind = InboxKind::permission;
                               item.from = engineer;
                               item.title = std::string(DemoScenes::seniorEngineer) + " wants to use Bash";
                               item.body = "Pushing the login-race fix so CI can run it.";
                               item.payload.toolName = "Bash";
                               item.payload.toolInputJSON =
                                   R"({"command":"git push origin fix/login-race","description":"Push the fix branch"})";
                               item.blocking = true;
                               auto service = m->engine()->service();
                               QPointer<AppModel> target(m);
                               startJob<std::string>(
                                   m->anchor(), m->runtime(), JobKind::write,
                                   [service, item] { return service->createInboxItem(item).id; },
                                   // A scene set-up: the picture is taken without the card.
                                   [target, raised](std::optional<std::string> id, std::exception_ptr) {
                                       if (!id) return;
                                       raised->id = *id;
                                       // Pictured already (or given up on): answered now.
                                       if (raised->ended && target) denyRaised(*target, *raised);
                                   });
                           }
                           m->clearChatTab(engineer);
                           m->navigation().requestEmployeeTab("Chat");
                           m->navigation().navigate(Route::employee(engineer));
                       },
                       {"EmployeeView.qml"}});
        // The request's toast would cover the card it stands for.
        out.back().withoutToasts = true;
        out.back().reveal = toChatEnd;
        out.back().ending = [m, raised] {
            raised->ended = true;
            denyRaised(*m, *raised);
        };
    }
    if (auto growth = named(model, kHeadOfGrowth)) {
        auto id = growth->id;
        out.push_back({"09i-chat-question",
                       [m, id] { m->navigation().navigate(Route::employee(id)); },
                       {"EmployeeView.qml"}});
        out.back().reveal = toChatEnd;
    }
    if (ids.chief)
        out.push_back({"09j-actions-menu",
                       [] { openEmployeeMenu(); },
                       {"EmployeeView.qml", "EmployeeMenu.qml"}});
    if (auto manager = named(model, kEngineeringManager)) {
        auto id = manager->id;
        // The manager's own work and what it handed to its reports.
        out.push_back({"09k-tasks",
                       [m, id] {
                           // Asked after the move: the page still on screen would take it.
                           m->navigation().navigate(Route::employee(id));
                           m->navigation().requestEmployeeTab("Tasks");
                       },
                       {"EmployeeView.qml", "TasksTab.qml"}});
    }

    // The palette, the wizards, the light workspace and the git page.
    out.push_back({"10-command",
                   [m, floor] {
                       floor();
                       m->setShowCommandBar(true);
                   },
                   {"CommandBar.qml"}});
    out.push_back({"11-hire",
                   [m] {
                       m->setShowCommandBar(false);
                       m->hireFlow().begin();
                       if (!m->hireFlow().state()) return;
                       auto h = *m->hireFlow().state();
                       h.need = "Someone to write our weekly newsletter from what the team shipped";
                       m->hireFlow().set(h);
                   },
                   {"HireWizard.qml"}});
    out.push_back({"11b-placement", [m] { m->hireFlow().go(HireState::Step::placement); }, {"HireWizard.qml"}});
    // The stand-in answers at once: its design is held until the designing step is pictured.
    // Its view is a function of the seconds since it came up: held at a moment inside its
    // first phase, it stands still for the picture, with no phase line fading into the next.
    out.push_back({"11d-designing",
                   [m] {
                       DesigningClock::holdAt(kDesignMoment);
                       m->hireFlow().holdDesigns(true);
                       m->hireFlow().go(HireState::Step::candidate);
                   },
                   {"HireWizard.qml"}});
    out.push_back({"11e-candidate",
                   [m] {
                       DesigningClock::holdAt(std::nullopt);
                       m->hireFlow().holdDesigns(false);
                   },
                   {"HireWizard.qml"}});
    out.back().ready = [m] { return !(m->hireFlow().state() && m->hireFlow().state()->designing); };
    out.push_back({"11f-roles",
                   [m] {
                       m->hireFlow().holdDesigns(false);
                       if (!m->hireFlow().state()) return;
                       auto h = *m->hireFlow().state();
                       h.mode = HireState::Mode::role;
                       m->hireFlow().set(h);
                       m->hireFlow().go(HireState::Step::start);
                   },
                   {"HireWizard.qml"}});
    auto draft = [m](std::function<void(CompanyDraft&)> change) {
        return [m, change] {
            if (!m->companyFlow().draft()) return;
            auto d = *m->companyFlow().draft();
            change(d);
            m->companyFlow().set(d);
        };
    };
    out.push_back({"12-company",
                   [m, draft] {
                       m->hireFlow().set(std::nullopt);
                       m->companyFlow().beginNew();
                       draft([](CompanyDraft& d) { d.name = "Moonshot"; })();
                   },
                   {"CompanyWizard.qml"}});
    out.push_back({"12b-mission",
                   [m, draft] {
                       draft([](CompanyDraft& d) { d.mission = "Make the friendliest budgeting app for freelancers."; })();
                       m->companyFlow().go(CompanyDraft::Step::mission);
                   },
                   {"CompanyWizard.qml"}});
    for (auto [name, step] : {std::pair{"12c-look", CompanyDraft::Step::look},
                              std::pair{"12c2-project", CompanyDraft::Step::project},
                              std::pair{"12d-chief", CompanyDraft::Step::chief},
                              std::pair{"12d2-team", CompanyDraft::Step::team},
                              std::pair{"12e-review", CompanyDraft::Step::review}})
        out.push_back({name, [m, step] { m->companyFlow().go(step); }, {"CompanyWizard.qml"}});
    out.push_back({"13-light",
                   [m] {
                       m->companyFlow().set(std::nullopt);
                       for (const auto& c : m->companies())
                           if (c.name == "Side Quest") {
                               m->enterWorkspace(c.id);
                               break;
                           }
                   },
                   {"FloorView.qml"}});
    // The apps: the settings pane before any connection, the page with the demo's
    // connections, the sheet right after connecting Slack, and the pane again.
    out.push_back({"14a-apps-settings-nokey",
                   [m, ids] {
                       if (ids.firstWorkspace) m->enterWorkspace(*ids.firstWorkspace);
                       m->setSettingsRequest(std::string("apps"));
                       m->navigation().navigate(Route::page(Route::Kind::settings));
                   },
                   {"SettingsView.qml"}});
    out.push_back({"14b-apps",
                   [m] {
                       QPointer<AppModel> target(m);
                       DemoScenes::seedApps(*m, [target] {
                           if (target) target->navigation().navigate(Route::page(Route::Kind::apps));
                       });
                   },
                   {"AppsView.qml"}});
    out.push_back({"14c-apps-access",
                   [m] { m->pages().apps().setJustConnected(std::string("slack")); },
                   {"AppsView.qml", "JustConnectedSheet.qml"}});
    out.push_back({"14d-apps-settings",
                   [m] {
                       m->setSettingsRequest(std::string("apps"));
                       m->navigation().navigate(Route::page(Route::Kind::settings));
                   },
                   {"SettingsView.qml"}});
    // The apps where people get them: the chief's profile and a hire's card. Taken also
    // without a chief: the picture then shows the settings pane the scene before left.
    out.push_back({"14e-apps-profile",
                   [m, chief = ids.chief] {
                       if (!chief) return;
                       m->navigation().navigate(Route::employee(*chief));
                       m->navigation().requestEmployeeTab("Profile");
                   },
                   {"EmployeeView.qml", "ProfileTab.qml"}});
    out.push_back({"14f-apps-hire",
                   [m] {
                       m->hireFlow().begin(std::string("marketer"));
                       if (!m->hireFlow().state()) return;
                       auto h = *m->hireFlow().state();
                       h.name = kNewMarketer;
                       h.title = "Growth Marketer";
                       h.apps = {"gmail", "notion"};
                       m->hireFlow().set(h);
                       m->hireFlow().go(HireState::Step::candidate);
                   },
                   {"HireWizard.qml"}});
    // The task's worktree is on the page once the snapshot has it.
    auto gitSeeded = std::make_shared<bool>(false);
    auto worktreeKnown = [m] {
        return !GitPageRules::agentTasks(TasksGroups::inView(m->snap(), m->currentProject())).empty();
    };
    out.push_back({"17a-git-changes",
                   [m, ids, gitSeeded] {
                       m->companyFlow().set(std::nullopt);
                       m->hireFlow().set(std::nullopt);
                       if (ids.firstWorkspace) m->enterWorkspace(*ids.firstWorkspace);
                       QPointer<AppModel> target(m);
                       DemoScenes::seedGit(*m, [target, gitSeeded] {
                           *gitSeeded = true;
                           if (target) target->navigation().navigate(Route::page(Route::Kind::git));
                       });
                   },
                   {"GitView.qml"}});
    out.back().ready = [gitSeeded, worktreeKnown] { return *gitSeeded && worktreeKnown(); };
    // The same page on the first agent worktree, then its history and its review.
    out.push_back({"17b-git-worktree",
                   [m] {
                       auto tasks = GitPageRules::agentTasks(TasksGroups::inView(m->snap(), m->currentProject()));
                       if (!tasks.empty()) m->navigation().requestGitTab("worktree:" + tasks.front().key);
                   },
                   {"GitView.qml"}});
    out.push_back({"17c-git-worktree-history", [m] { m->navigation().requestGitTab("History"); }, {"GitView.qml"}});
    out.push_back({"17d-git-worktree-review", [m] { m->navigation().requestGitTab("Review"); }, {"GitView.qml"}});

    // The composer's menus and a sent mention, in the senior engineer's chat.
    const std::vector<std::string> composer = {"EmployeeView.qml", "ComposerCard.qml"};
    for (auto [name, prefill] : {std::pair{"18a-slash-menu", "/"}, std::pair{"18b-slash-filtered", "/re"},
                                 std::pair{"18c-mention-menu", "Can you and @b"}})
        out.push_back({name,
                       [m, prefill] {
                           DemoScenes::openEngineerChat(*m);
                           m->setComposerPrefill(std::string(prefill));
                       },
                       composer});
    out.push_back({"18d-mention-sent",
                   [m] {
                       DemoScenes::openEngineerChat(*m);
                       m->setComposerPrefill(std::string());
                       sendMention(*m);
                   },
                   composer});
    out.back().reveal = toChatEnd;
    out.push_back({"18e-model-panel",
                   [m] {
                       DemoScenes::openEngineerChat(*m);
                       openComposerModelPanel(QPointer<AppModel>(m), 10);
                   },
                   {"EmployeeView.qml", "ComposerCard.qml", "ModelMenu.qml"}});

    // The vault: empty, with the demo's logins, a new login in the editor, and GitHub's.
    const std::vector<std::string> vault = {"VaultView.qml"};
    out.push_back({"15a-vault-empty",
                   [m, ids] {
                       m->hireFlow().set(std::nullopt);
                       // As the wizard's Cancel: its look's preview goes with it.
                       m->companyFlow().cancel();
                       if (ids.firstWorkspace) m->enterWorkspace(*ids.firstWorkspace);
                       m->navigation().navigate(Route::page(Route::Kind::vault));
                   },
                   vault});
    out.push_back({"15b-vault", [m] { m->pages().vault().seedDemo(m->snap().employees); }, vault});
    out.push_back({"15c-vault-add",
                   [m] {
                       VaultDraft d;
                       d.sites = "linear.app";
                       d.username = "ops@moonshot.dev";
                       d.password = "Wq4tz-Hn8pK-c3VxR-m7JdY";
                       d.totp = "KRSXG5CTMVRXEZLU";
                       m->pages().vault().setEditing(d);
                   },
                   vault});
    out.push_back({"15d-vault-edit",
                   [m] {
                       m->pages().vault().setEditing(std::nullopt);
                       for (const auto& item : m->pages().vault().items())
                           if (item.name == "GitHub") {
                               m->pages().vault().beginEditing(item);
                               break;
                           }
                   },
                   vault});
    // The hire card with the first two logins of the vault chosen.
    out.push_back({"15e-vault-hire",
                   [m] {
                       m->pages().vault().setEditing(std::nullopt);
                       m->hireFlow().begin(std::string("software-engineer"));
                       if (!m->hireFlow().state()) return;
                       auto h = *m->hireFlow().state();
                       h.name = kNewEngineer;
                       h.title = "Software Engineer";
                       h.logins.clear();
                       const auto& items = m->pages().vault().items();
                       for (size_t i = 0; i < items.size() && i < 2; ++i) h.logins.insert(items[i].id);
                       m->hireFlow().set(h);
                       m->hireFlow().go(HireState::Step::candidate);
                   },
                   {"HireWizard.qml"}});
    out.push_back({"14g-apps-first-hires",
                   [m] {
                       m->hireFlow().set(std::nullopt);
                       m->companyFlow().beginNew();
                       if (!m->companyFlow().draft()) return;
                       auto d = *m->companyFlow().draft();
                       d.name = "Moonshot";
                       d.cosApps = {"gmail", "googlecalendar", "slack", "notion"};
                       m->companyFlow().set(d);
                       m->companyFlow().go(CompanyDraft::Step::team);
                   },
                   {"CompanyWizard.qml"}});
    describeSubjects(out);
    describeContent(out, model, ids);
    // Each scene starts with nothing left open by the ones before, but those that go on
    // from the scene before: the inspector's scenes on the inbox, and the tour.
    static const std::set<std::string> goesOn = {"04c-inbox-panel", "04d-inbox-panel-open", "04e-inbox-wide-again"};
    for (auto& scene : out)
        if (scene.page != "tour" && !goesOn.count(scene.name)) scene.fresh = [m] { closeLeftOpen(*m); };
    return out;
}

} // namespace didid::SnapshotDriver
