#include "ui/screenshot/SnapshotDriver.h"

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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace didid::SnapshotDriver {

namespace {

constexpr const char* kEngineeringManager = "Theo Park";
constexpr const char* kHeadOfGrowth = "Ravi Desai";
// What the stand-in answers every turn of a scene run.
constexpr const char* kAgentReply = "On it. I'll look into it now and report back here.";
// The names typed in the tour's pictures.
constexpr const char* kTourCeo = "Alex";
constexpr const char* kTourChief = "Nora Vance";
// The moment the designing view is pictured at, in seconds since it came up.
constexpr double kDesignMoment = 0.8;

std::optional<double> number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    double v = 0;
    auto begin = text->data();
    auto end = begin + text->size();
    auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::chrono::milliseconds ms(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(std::max(0.0, seconds) * 1000.0));
}

const Employee* named(const AppModel& model, const std::string& name) {
    for (const auto& e : model.snap().employees)
        if (e.name == name) return &e;
    return nullptr;
}

// Sets the design system's Motion switch when the module has one; the previous value.
bool setAnimations(QQmlEngine* engine, bool on) {
    if (!engine) return true;
    int type = qmlTypeId("Didid", 1, 0, "Motion");
    if (type < 0) return true;
    QObject* motion = engine->singletonInstance<QObject*>(type);
    if (!motion) return true;
    bool before = motion->property("enabled").toBool();
    motion->setProperty("enabled", on);
    return before;
}

// The first visible window wider than `minWidth`.
QWindow* wideWindow(int minWidth) {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->width() > minWidth) return w;
    return nullptr;
}

// The first item named `name` in the visual tree under `from`.
QQuickItem* snapshotItemNamed(QQuickItem* from, const QString& name) {
    for (QQuickItem* child : from->childItems()) {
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

struct RunIds {
    std::optional<std::string> chief;
    std::optional<std::string> engineer;
    std::optional<std::string> firstWorkspace;
    std::optional<std::string> hireItem;
};

RunIds runIds(const AppModel& model, const Env& env) {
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



} // namespace

Env processEnv() {
    return [](const std::string& name) -> std::optional<std::string> {
        if (const char* v = std::getenv(name.c_str())) return std::string(v);
        return std::nullopt;
    };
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

std::vector<Scene> withPrefixes(std::vector<Scene> list, const std::string& prefixes) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= prefixes.size()) {
        auto comma = prefixes.find(',', start);
        auto item = prefixes.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) items.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<Scene> out;
    for (auto& scene : list)
        for (const auto& p : items)
            if (scene.name.starts_with(p)) {
                out.push_back(std::move(scene));
                break;
            }
    return out;
}

std::optional<double> holdSeconds(const std::string& value, const std::string& scene) {
    auto head = scene + ":";
    if (!value.starts_with(head)) return std::nullopt;
    return number(value.substr(head.size()));
}

bool moduleHasView(const std::string& fileName) {
    static QSet<QString> files = [] {
        QSet<QString> out;
        QDirIterator it(QStringLiteral(":/Didid"), QDirIterator::Subdirectories);
        while (it.hasNext())
            out.insert(QFileInfo(it.next()).fileName());
        return out;
    }();
    return files.contains(QString::fromStdString(fileName));
}

std::string_view contentName(Content what) {
    switch (what) {
    case Content::person: return "person";
    case Content::tab: return "tab";
    case Content::rows: return "rows";
    case Content::look: return "look";
    }
    return "person";
}

bool holds(const ContentShot& shot) {
    if (shot.what != contentName(Content::rows)) return shot.seen == shot.expected;
    int seen = 0, wanted = 1;
    auto number = [](const std::string& text, int& out) {
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && ptr == text.data() + text.size();
    };
    return number(shot.seen, seen) && number(shot.expected, wanted) && seen >= wanted;
}

std::string_view statusName(SceneStatus status) {
    switch (status) {
    case SceneStatus::written: return "written";
    case SceneStatus::missing: return "missing";
    case SceneStatus::failed: return "failed";
    }
    return "failed";
}

namespace {

QJsonArray stringsJson(const std::vector<std::string>& items) {
    QJsonArray out;
    for (const auto& i : items) out.append(qText(i));
    return out;
}

std::vector<std::string> stringsFrom(const QJsonValue& v) {
    std::vector<std::string> out;
    for (const auto& i : v.toArray()) out.push_back(i.toString().toStdString());
    return out;
}

QJsonArray boxJson(const Box& b) { return QJsonArray{b.x, b.y, b.w, b.h}; }

Box boxFrom(const QJsonValue& v) {
    auto a = v.toArray();
    return {a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble(), a.at(3).toDouble()};
}

} // namespace

bool writeSummary(const std::filesystem::path& file, const RunSummary& summary) {
    QJsonArray scenes;
    for (const auto& r : summary.scenes) {
        auto status = statusName(r.status);
        QJsonObject o{{"name", QString::fromStdString(r.name)},
                      {"status", QString::fromLatin1(status.data(), qsizetype(status.size()))}};
        if (!r.missingViews.empty()) o["missingViews"] = stringsJson(r.missingViews);
        if (!r.reason.empty()) o["reason"] = qText(r.reason);
        if (r.status != SceneStatus::missing) {
            o["page"] = qText(r.page);
            o["shownPage"] = qText(r.shownPage);
            o["window"] = QJsonArray{r.width, r.height};
            QJsonArray subjects, layers;
            for (const auto& sub : r.subjects)
                subjects.append(QJsonObject{{"name", qText(sub.name)},
                                            {"rect", boxJson(sub.rect)},
                                            {"shown", boxJson(sub.shown)},
                                            {"room", boxJson(sub.room)},
                                            {"layer", int(sub.layer)}});
            for (const auto& l : r.layers)
                layers.append(QJsonObject{{"name", qText(l.name)}, {"layer", int(l.layer)}, {"rect", boxJson(l.rect)}});
            o["subjects"] = subjects;
            o["missingSubjects"] = stringsJson(r.missingSubjects);
            QJsonArray content;
            for (const auto& c : r.content)
                content.append(QJsonObject{{"what", qText(c.what)},
                                           {"item", qText(c.item)},
                                           {"expected", qText(c.expected)},
                                           {"seen", qText(c.seen)}});
            o["content"] = content;
            o["layers"] = layers;
            o["problems"] = stringsJson(r.problems);
            o["seconds"] = r.seconds;
            o["frames"] = r.frames;
        }
        scenes.append(o);
    }
    QJsonArray fixed;
    for (const auto& f : summary.fixedWaits)
        fixed.append(QJsonObject{
            {"what", qText(f.what)}, {"seconds", f.seconds}, {"why", qText(f.why)}, {"realSeconds", f.realSeconds}});
    QJsonObject root{{"scenes", scenes},
                     {"themeEditor", summary.themeEditor},
                     {"waitSeconds", summary.waitSeconds},
                     {"fixedWaits", fixed},
                     {"awaitSeconds", summary.awaitSeconds},
                     {"settleSeconds", summary.settleSeconds},
                     {"workSeconds", summary.workSeconds},
                     {"waitRealSeconds", summary.waitRealSeconds},
                     {"restSeconds", summary.restSeconds},
                     {"wallSeconds", summary.wallSeconds}};
    if (summary.refused) root["refused"] = QString::fromStdString(*summary.refused);
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(QJsonDocument(root).toJson());
    return out.commit();
}

std::optional<RunSummary> readSummary(const std::filesystem::path& file) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    auto doc = QJsonDocument::fromJson(in.readAll());
    if (!doc.isObject()) return std::nullopt;
    auto root = doc.object();
    RunSummary out;
    if (root.contains("refused")) out.refused = root["refused"].toString().toStdString();
    for (const auto& v : root["scenes"].toArray()) {
        auto o = v.toObject();
        SceneReport r;
        r.name = o["name"].toString().toStdString();
        auto status = o["status"].toString().toStdString();
        r.status = SceneStatus::failed;
        for (auto known : {SceneStatus::written, SceneStatus::missing})
            if (status == statusName(known)) r.status = known;
        r.missingViews = stringsFrom(o["missingViews"]);
        r.reason = o["reason"].toString().toStdString();
        r.page = o["page"].toString().toStdString();
        r.shownPage = o["shownPage"].toString().toStdString();
        r.width = o["window"].toArray().at(0).toDouble();
        r.height = o["window"].toArray().at(1).toDouble();
        for (const auto& v : o["subjects"].toArray()) {
            auto sub = v.toObject();
            r.subjects.push_back({sub["name"].toString().toStdString(), boxFrom(sub["rect"]), boxFrom(sub["shown"]),
                                  boxFrom(sub["room"]), Layer(sub["layer"].toInt())});
        }
        r.missingSubjects = stringsFrom(o["missingSubjects"]);
        for (const auto& v : o["content"].toArray()) {
            auto c = v.toObject();
            r.content.push_back({c["what"].toString().toStdString(), c["item"].toString().toStdString(),
                                 c["expected"].toString().toStdString(), c["seen"].toString().toStdString()});
        }
        for (const auto& v : o["layers"].toArray()) {
            auto l = v.toObject();
            r.layers.push_back({l["name"].toString().toStdString(), Layer(l["layer"].toInt()), boxFrom(l["rect"])});
        }
        r.problems = stringsFrom(o["problems"]);
        r.seconds = o["seconds"].toDouble();
        r.frames = o["frames"].toInt();
        out.scenes.push_back(std::move(r));
    }
    for (const auto& v : root["fixedWaits"].toArray()) {
        auto f = v.toObject();
        out.fixedWaits.push_back(
            {f["what"].toString().toStdString(), f["seconds"].toDouble(), f["why"].toString().toStdString(),
             f["realSeconds"].toDouble()});
    }
    out.awaitSeconds = root["awaitSeconds"].toDouble();
    out.themeEditor = root["themeEditor"].toBool();
    out.waitSeconds = root["waitSeconds"].toDouble();
    out.settleSeconds = root["settleSeconds"].toDouble();
    out.workSeconds = root["workSeconds"].toDouble();
    out.waitRealSeconds = root["waitRealSeconds"].toDouble();
    out.restSeconds = root["restSeconds"].toDouble();
    out.wallSeconds = root["wallSeconds"].toDouble();
    return out;
}

std::string summaryLine(const RunSummary& summary) {
    if (summary.refused) return "didid: scene run refused: " + *summary.refused;
    int written = 0, failed = 0;
    std::vector<std::string> missing, views;
    for (const auto& r : summary.scenes) {
        if (r.status == SceneStatus::written) ++written;
        if (r.status == SceneStatus::failed) ++failed;
        if (r.status != SceneStatus::missing) continue;
        missing.push_back(r.name);
        for (const auto& v : r.missingViews)
            if (std::find(views.begin(), views.end(), v) == views.end()) views.push_back(v);
    }
    auto join = [](const std::vector<std::string>& items) {
        std::string out;
        for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
        return out;
    };
    char times[300];
    std::snprintf(times, sizeof times,
                  "; %.1f s of fixed waits (%.1f s settling) taking %.1f s, %.1f s awaiting work, %.1f s of work, "
                  "%.1f s between steps, %.1f s in all",
                  summary.waitSeconds, summary.settleSeconds, summary.waitRealSeconds, summary.awaitSeconds,
                  summary.workSeconds, summary.restSeconds, summary.wallSeconds);
    std::string line = "didid: scene run: " + std::to_string(written) + " written";
    if (failed) line += ", " + std::to_string(failed) + " failed";
    if (!missing.empty())
        line += ", " + std::to_string(missing.size()) + " missing (" + join(missing) + "; not built: " + join(views) + ")";
    return line + times;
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
        runInBackground<bool>(
            target->anchor(), target->runtime(),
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
        {"09h-chat-permission", {"EmployeeView", {"decisionCard~Wants to use Bash"}}},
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
        // The sent mention and the stand-in's whole reply to it, at the chat's end.
        {"18d-mention-sent", {"EmployeeView", {"ceoBubble~Pair with", "agentText~report back here"}}},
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
    auto chief = nameOf(ids.chief), engineer = nameOf(ids.engineer);
    auto manager = exists(kEngineeringManager), growth = exists(kHeadOfGrowth);

    using C = Content;
    struct Row {
        const char* scene;
        C what;
        const char* item;
        std::optional<std::string> value;
    };
    const std::optional<std::string> chat = "Chat";
    const std::vector<Row> table = {
        {"01-floor", C::look, "", first},
        {"03-board", C::look, "", first},
        {"03-board", C::tab, "", "Tasks"},
        {"03-board", C::rows, "taskCard", "1"},
        // Every author and owner a live person, by name: the chief wrote memories, the
        // manager owns a routine.
        {"05-memory", C::person, "personName", chief},
        {"05-memory", C::rows, "memoryCard_*", "1"},
        {"06-routines", C::person, "personName", manager},
        {"06-routines", C::tab, "", "Routines"},
        {"06-routines", C::rows, "routineCard", "1"},
        {"07-docs", C::tab, "", "Workspace"},
        {"07-docs", C::rows, "docsList", "1"},
        {"09-employee", C::person, "employeeName", chief},
        {"09c-employee-chat", C::person, "employeeName", chief},
        {"09c-employee-chat", C::tab, "", chat},
        {"09d-profile", C::person, "employeeName", chief},
        {"09d-profile", C::tab, "", "Profile"},
        {"09e-memory", C::person, "employeeName", chief},
        {"09e-memory", C::tab, "", "Memory"},
        {"09e-memory", C::rows, "memoryRow", "1"},
        {"09f-subagents", C::person, "employeeName", manager},
        {"09f-subagents", C::tab, "", chat},
        {"09g0-narrow-window", C::person, "employeeName", manager},
        {"09g-side-panel", C::person, "employeeName", manager},
        {"09b-engineer", C::person, "employeeName", engineer},
        {"09h-chat-permission", C::person, "employeeName", engineer},
        {"09h-chat-permission", C::tab, "", chat},
        {"09i-chat-question", C::person, "employeeName", growth},
        {"09k-tasks", C::person, "employeeName", manager},
        {"09k-tasks", C::tab, "", "Tasks"},
        {"09k-tasks", C::rows, "taskRow", "1"},
        {"13-light", C::look, "", light},
        {"14e-apps-profile", C::person, "employeeName", chief},
        {"14e-apps-profile", C::tab, "", "Profile"},
        {"17a-git-changes", C::tab, "", "Changes"},
        {"17c-git-worktree-history", C::tab, "", "History"},
        {"17c-git-worktree-history", C::rows, "commitRow_*", "1"},
        {"17d-git-worktree-review", C::tab, "", "Review"},
        {"18a-slash-menu", C::person, "employeeName", engineer},
        {"18b-slash-filtered", C::person, "employeeName", engineer},
        {"18c-mention-menu", C::person, "employeeName", engineer},
        {"18d-mention-sent", C::person, "employeeName", engineer},
        {"18e-model-panel", C::person, "employeeName", engineer},
    };
    for (auto& scene : scenes)
        for (const auto& row : table)
            if (scene.name == row.scene && row.value) scene.content.push_back({row.what, row.item, *row.value});
}

} // namespace

// ---- Scenes

std::vector<Scene> scenes(AppModel& model, const Env& env) {
    AppModel* m = &model;
    auto ids = runIds(model, env);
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
                           runInBackground<std::optional<std::string>>(
                               m->anchor(), m->runtime(),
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
        out.push_back({"09h-chat-permission",
                       [m, engineer] {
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
                               runInBackground<bool>(
                                   m->anchor(), m->runtime(),
                                   [service, item] {
                                       service->createInboxItem(item);
                                       return true;
                                   },
                                   // A scene set-up: the picture is taken without the card.
                                   [](std::optional<bool>, std::exception_ptr) {});
                           }
                           m->clearChatTab(engineer);
                           m->navigation().requestEmployeeTab("Chat");
                           m->navigation().navigate(Route::employee(engineer));
                       },
                       {"EmployeeView.qml"}});
        // The request's toast would cover the card it stands for.
        out.back().withoutToasts = true;
        out.back().reveal = toChatEnd;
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
                       h.name = "Priya Raman";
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
                       h.name = "Maya Lindqvist";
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
    return out;
}

// ---- Looking at a scene

std::string shownPage(QQmlEngine* engine) {
    if (!engine) return {};
    int type = qmlTypeId("Didid", 1, 0, "Shell");
    if (type < 0) return {};
    auto* shell = engine->singletonInstance<Shell*>(type);
    if (!shell) return {};
    auto layer = shell->layer();
    if (layer != QLatin1String("workspace")) return layer.toStdString();
    auto content = shell->content();
    if (content != QLatin1String("routed")) return content.toStdString();
    return shell->pageType().toStdString();
}

namespace {

bool nameMatches(const QString& objectName, const std::string& wanted) {
    if (!wanted.empty() && wanted.back() == '*')
        return objectName.startsWith(QString::fromStdString(wanted.substr(0, wanted.size() - 1)));
    return objectName == QString::fromStdString(wanted);
}

// "name~words": an item of that name whose text (or its parent's, for a bubble drawn
// inside its message) holds the words; a message among several of the same kind.
bool subjectMatches(const QQuickItem* item, const std::string& wanted) {
    auto tilde = wanted.find('~');
    if (tilde == std::string::npos) return nameMatches(item->objectName(), wanted);
    if (!nameMatches(item->objectName(), wanted.substr(0, tilde))) return false;
    auto words = QString::fromStdString(wanted.substr(tilde + 1));
    for (const QQuickItem* i : {item, static_cast<const QQuickItem*>(item->parentItem())})
        if (i && (i->property("text").toString().contains(words) || i->property("title").toString().contains(words)))
            return true;
    return false;
}

bool drawn(const QQuickItem* item) {
    return item->isVisible() && item->opacity() > 0.01 && item->width() > 0 && item->height() > 0;
}

// The first drawn item under `from` whose name matches, depth first.
QQuickItem* drawnItem(QQuickItem* from, const std::string& wanted) {
    for (QQuickItem* child : from->childItems()) {
        if (!child->isVisible()) continue;
        if (subjectMatches(child, wanted) && drawn(child)) return child;
        if (auto* found = drawnItem(child, wanted)) return found;
    }
    return nullptr;
}

// Every drawn item under `from` whose name matches, in tree order.
void drawnItems(QQuickItem* from, const std::string& wanted, std::vector<QQuickItem*>& out) {
    for (QQuickItem* child : from->childItems()) {
        if (!child->isVisible()) continue;
        if (subjectMatches(child, wanted) && drawn(child)) out.push_back(child);
        drawnItems(child, wanted, out);
    }
}

QString shownText(const QQuickItem* item) {
    auto text = item->property("text").toString();
    return text.isEmpty() ? item->property("title").toString() : text;
}

// The title of the page's selected tab, or the tab its model says (a page without a tab
// strip); "" when neither is drawn.
QString selectedTab(QQuickItem* root) {
    QString model;
    std::function<QString(QQuickItem*)> walk = [&](QQuickItem* at) -> QString {
        for (QQuickItem* child : at->childItems()) {
            if (!child->isVisible()) continue;
            if (drawn(child) && QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("PageTab")) &&
                child->property("selected").toBool())
                return child->property("text").toString();
            if (model.isEmpty() && child->objectName() == QLatin1String("page"))
                if (auto* m = child->property("model").value<QObject*>()) model = m->property("tab").toString();
            if (auto found = walk(child); !found.isEmpty()) return found;
        }
        return {};
    };
    auto tab = walk(root);
    return tab.isEmpty() ? model : tab;
}

// "dark" or "light", as the engine's palette draws the window; "" without one.
std::string lookOf(QQmlEngine* engine) {
    if (!engine) return {};
    int type = qmlTypeId("Didid", 1, 0, "ThemePalette");
    if (type < 0) return {};
    QObject* palette = engine->singletonInstance<QObject*>(type);
    if (!palette) return {};
    return palette->property("isDark").toBool() ? "dark" : "light";
}

ContentShot seenContent(QQuickItem* root, QQmlEngine* engine, const Expect& e) {
    ContentShot shot{std::string(contentName(e.what)), e.item, e.value, {}};
    switch (e.what) {
    case Content::person: {
        // The name asked for when any item of the name shows it, else what the first shows.
        std::vector<QQuickItem*> items;
        drawnItems(root, e.item, items);
        auto wanted = QString::fromStdString(e.value);
        for (auto* i : items)
            if (shownText(i).contains(wanted)) {
                shot.seen = e.value;
                return shot;
            }
        if (!items.empty()) shot.seen = shownText(items.front()).toStdString();
        break;
    }
    case Content::tab: shot.seen = selectedTab(root).toStdString(); break;
    case Content::rows: {
        std::vector<QQuickItem*> items;
        drawnItems(root, e.item, items);
        // A list says how many rows it holds; rows by name are counted as drawn.
        int count = static_cast<int>(items.size());
        if (items.size() == 1 && items.front()->property("count").isValid())
            count = items.front()->property("count").toInt();
        shot.seen = std::to_string(count);
        break;
    }
    case Content::look: shot.seen = lookOf(engine); break;
    }
    return shot;
}

Box boxOf(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

bool isFlickable(const QQuickItem* item) { return item->inherits("QQuickFlickable"); }

// The layer an item is drawn in, from its ancestors.
Layer layerOf(const QQuickItem* item) {
    for (auto* i = item; i; i = i->parentItem()) {
        if (i->inherits("QQuickOverlay") || i->inherits("QQuickPopupItem")) return Layer::popup;
        const auto name = i->objectName();
        if (name == QLatin1String("tourLayer")) return Layer::tour;
        if (name == QLatin1String("toastStack")) return Layer::toast;
        if (name == QLatin1String("commandBarHost")) return Layer::commandBar;
    }
    return Layer::page;
}

// Scrolls every list above `item` so that it shows, its top first when it is taller than
// the list. Only the vertical axis: the pages scroll that way.
void scrollIntoView(QQuickItem* item) {
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!isFlickable(p)) continue;
        // In the list's own coordinates, where its view runs from 0 to its height (its
        // content item is not asked for: a page may give that name to something else).
        QRectF r = item->mapRectToItem(p, QRectF(0, 0, item->width(), item->height()));
        double y = p->property("contentY").toDouble();
        double view = p->height();
        double target = y;
        if (r.top() < 0 || r.height() > view) target = y + r.top() - 8;
        else if (r.bottom() > view) target = y + r.bottom() - view + 8;
        double origin = p->property("originY").toDouble();
        double end = origin + std::max(0.0, p->property("contentHeight").toDouble() - view);
        target = std::clamp(target, origin, std::max(origin, end));
        if (std::abs(target - y) > 0.5) p->setProperty("contentY", target);
    }
}

// The part of `item` its clipping ancestors and the window leave, and the room they leave.
std::pair<QRectF, QRectF> shownPart(const QQuickItem* item, const QRectF& window) {
    QRectF room = window;
    for (auto* p = item->parentItem(); p; p = p->parentItem())
        if (p->clip() || isFlickable(p)) room = room.intersected(sceneRect(p));
    return {sceneRect(item).intersected(room), room};
}

void collectLayers(QQuickItem* from, std::vector<LayerShot>& out) {
    for (QQuickItem* child : from->childItems()) {
        if (!child->isVisible()) continue;
        const auto name = child->objectName();
        if (child->inherits("QQuickOverlay")) {
            for (QQuickItem* top : child->childItems())
                if (drawn(top))
                    out.push_back({top->inherits("QQuickPopupItem") ? "popup" : "dim", Layer::popup, boxOf(sceneRect(top))});
            continue;
        }
        if (name == QLatin1String("toast") && drawn(child)) {
            out.push_back({"toast", Layer::toast, boxOf(sceneRect(child))});
            continue;
        }
        if (name == QLatin1String("tourLayer")) {
            if (drawn(child) && !child->childItems().isEmpty()) out.push_back({"tour", Layer::tour, boxOf(sceneRect(child))});
            continue;
        }
        if (name == QLatin1String("commandBarHost")) {
            // The palette's loader holds it hidden until asked for.
            std::function<void(QQuickItem*)> shown = [&](QQuickItem* i) {
                for (QQuickItem* c : i->childItems()) {
                    if (!c->isVisible()) continue;
                    if (c->objectName() == QLatin1String("commandBar") && drawn(c)) {
                        out.push_back({"commandBar", Layer::commandBar, boxOf(sceneRect(c))});
                        return;
                    }
                    shown(c);
                }
            };
            shown(child);
            continue;
        }
        collectLayers(child, out);
    }
}

// One step of a list towards its start, for a subject it has not made yet.
void pageBack(QQuickItem* root, const std::string& scroller) {
    auto* list = drawnItem(root, scroller);
    if (!list || !isFlickable(list)) return;
    double y = list->property("contentY").toDouble();
    double origin = list->property("originY").toDouble();
    list->setProperty("contentY", std::max(origin, y - list->height() * 0.8));
}

} // namespace

void look(QQuickWindow& window, QQmlEngine* engine, const Scene& scene, SceneReport& report) {
    report.page = scene.page;
    report.shownPage = shownPage(engine);
    report.width = window.width();
    report.height = window.height();
    report.subjects.clear();
    report.missingSubjects.clear();
    report.content.clear();
    report.layers.clear();
    QQuickItem* root = window.contentItem();
    if (!root) {
        report.missingSubjects = scene.subjects;
        return;
    }
    for (const auto& e : scene.content) report.content.push_back(seenContent(root, engine, e));
    const bool onPage = scene.page.empty() || report.shownPage == scene.page;
    const QRectF frame(0, 0, window.width(), window.height());
    bool paged = false;
    for (const auto& name : scene.subjects) {
        // "!name": an item the set-up takes away, which must not be drawn.
        if (name.starts_with('!')) {
            if (drawnItem(root, name.substr(1))) report.missingSubjects.push_back(name);
            continue;
        }
        QQuickItem* item = drawnItem(root, name);
        if (!item) {
            report.missingSubjects.push_back(name);
            if (onPage && !paged) {
                paged = true;
                if (scene.reveal) scene.reveal(*root);
                if (!scene.scroller.empty()) pageBack(root, scene.scroller);
            }
            continue;
        }
        if (onPage) scrollIntoView(item);
        auto [shown, room] = shownPart(item, frame);
        report.subjects.push_back({name, boxOf(sceneRect(item)), boxOf(shown), boxOf(room), layerOf(item)});
    }
    collectLayers(root, report.layers);
}

std::vector<std::string> inspectLayout(QQuickWindow& window, const std::string&) {
    std::vector<std::string> out;
    for (auto& problem : LayoutCheck::problems(window.contentItem()))
        out.push_back(std::move(problem.what));
    return out;
}

// ---- The run

namespace {

// How often the run looks again while it waits for work, and how long a scene may take
// (a sanitized build on a loaded machine) before it is pictured as it is and failed.
constexpr double kPoll = 0.05;
constexpr double kSceneLimit = 45;
constexpr int kMaxFrames = 20;
// The tour's stage moves in steps of this much of its time, each with its frame.
constexpr std::chrono::milliseconds kStageStep{250};

// The window a picture is of, and the picture of it over the backdrop written to `file`.
QQuickWindow* pictured(const Env& env);
bool compose(const QImage& shot, const std::filesystem::path& file);

class Run : public QObject {
public:
    Run(AppModel& model, Host host, std::filesystem::path dir)
        : QObject(&model), model_(&model), host_(std::move(host)), dir_(std::move(dir)) {}

    void begin() {
        if (host_.env("DIDID_SNAPSHOT_ONLY"))
            return wait(3.0, [this] { singleShot(); });
        awaitWindow();
    }

private:
    static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
    static double since(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(now() - start).count();
    }

    // A wait of `seconds`, counted as such and, as it took here, into `real`.
    void wait(double seconds, std::function<void()> next, double* real = nullptr) {
        waited_ += std::max(0.0, seconds);
        host_.timers->after(ms(seconds), this, [this, start = now(), real, next = std::move(next)] {
            double took = since(start);
            waitedReal_ += took;
            if (real) *real += took;
            next();
        });
    }

    // A short wait while the run waits for work (a page, a model, a repository, a still
    // frame): counted apart from the fixed waits, as it took here.
    void poll(std::function<void()> next) {
        host_.timers->after(ms(kPoll), this, [this, start = now(), next = std::move(next)] {
            awaited_ += since(start);
            next();
        });
    }

    // A fixed wait the summary names with its reason.
    void fixedWait(const std::string& what, double seconds, const std::string& why, std::function<void()> next) {
        fixed_.push_back({what, seconds, why});
        wait(seconds, std::move(next), &fixed_.back().realSeconds);
    }

    // A tour scene's wait: its stage plays on for the scene's seconds, in a few long steps
    // (each pose is a function of the stage's clock, and every timer fires at its own
    // moment however long the step), and stands still again for the picture, which waits
    // for the window's own transitions to end.
    void stagePlay(const Scene& scene, std::function<void()> next) {
        if (!stage_) return fixedWait(scene.name, scene.fixedSeconds, scene.fixedWhy, std::move(next));
        fixed_.push_back({scene.name, scene.fixedSeconds, scene.fixedWhy});
        waited_ += scene.fixedSeconds;
        auto index = fixed_.size() - 1;
        stage_->play(ms(scene.fixedSeconds), host_.timers, this,
                     [this, index, start = now(), next = std::move(next)]() mutable {
                         double took = since(start);
                         fixed_[index].realSeconds = took;
                         waitedReal_ += took;
                         next();
                     },
                     kStageStep, std::chrono::milliseconds(0));
    }

    void quit() {
        host_.timers->after(std::chrono::milliseconds(0), this, [this] {
            if (host_.quit) host_.quit();
        });
    }

    // The scene run starts once the window is up.
    void awaitWindow(int polls = 0) {
        if (!wideWindow(400) && polls * kPoll < kSceneLimit) return poll([this, polls] { awaitWindow(polls + 1); });
        sceneRun();
    }

    bool hasView(const std::string& name) const {
        return host_.hasView ? host_.hasView(name) : moduleHasView(name);
    }

    // ---- Single shot

    void singleShot() {
        auto& m = *model_;
        if (!m.companies().empty()) m.enterWorkspace(m.companies().front().id);
        if (QWindow* w = wideWindow(400)) {
            auto width = number(host_.env("DIDID_SNAPSHOT_WIDTH"));
            auto height = number(host_.env("DIDID_SNAPSHOT_HEIGHT"));
            w->resize(width ? static_cast<int>(std::lround(*width)) : w->width(),
                      height ? static_cast<int>(std::lround(*height)) : w->height());
        }
        auto route = host_.env("DIDID_SNAPSHOT_ROUTE").value_or("");
        auto then = [this] { finishSingle(); };
        using K = Route::Kind;
        static const std::map<std::string, K> pages = {{"settings", K::settings}, {"org", K::org},
                                                       {"inbox", K::inbox},       {"docs", K::docs},
                                                       {"board", K::board},       {"memory", K::memory},
                                                       {"routines", K::routines}};
        if (auto page = pages.find(route); page != pages.end()) {
            if (page->second == K::settings)
                if (auto section = host_.env("DIDID_SNAPSHOT_SETTINGS")) m.setSettingsRequest(*section);
            m.navigation().navigate(Route::page(page->second));
            return then();
        }
        if (route == "git") {
            auto repo = host_.env("DIDID_SNAPSHOT_REPO");
            const Project* p = m.currentProject();
            if (!repo || !p) {
                m.navigation().navigate(Route::page(K::git));
                return then();
            }
            ProjectChange change;
            change.path = *repo;
            auto service = m.engine()->service();
            runInBackground<bool>(
                m.anchor(), m.runtime(),
                [service, id = p->id, change] {
                    service->updateProject(id, change);
                    return true;
                },
                // A scene set-up: without the folder the page shows its empty state.
                [](std::optional<bool>, std::exception_ptr) {});
            return wait(1.0, [this, then] {
                model_->navigation().navigate(Route::page(Route::Kind::git));
                then();
            });
        }
        if (route == "apps") {
            QPointer<Run> self(this);
            DemoScenes::seedApps(m, [self, then] {
                if (!self) return;
                self->wait(1.0, [self, then] {
                    self->model_->navigation().navigate(Route::page(Route::Kind::apps));
                    self->wait(1.0, then);
                });
            });
            return;
        }
        if (route == "gitdemo") {
            QPointer<Run> self(this);
            DemoScenes::seedGit(m, [self, then] {
                if (!self) return;
                self->model_->navigation().navigate(Route::page(Route::Kind::git));
                if (auto tab = self->host_.env("DIDID_SNAPSHOT_GIT_TAB")) self->model_->navigation().requestGitTab(*tab);
                self->wait(1.5, then);
            });
            return;
        }
        if (route == "task") {
            auto wanted = host_.env("DIDID_SNAPSHOT_TASK");
            const WorkTask* task = nullptr;
            for (const auto& t : m.snap().tasks) {
                bool match = wanted ? (t.key == *wanted || t.title.starts_with(*wanted))
                                    : t.status == TaskStatus::inProgress;
                if (match) {
                    task = &t;
                    break;
                }
            }
            if (task) {
                m.navigation().navigate(Route::page(K::board));
                m.navigation().setOpenTaskId(task->id);
                if (auto attach = host_.env("DIDID_SNAPSHOT_ATTACH")) {
                    std::vector<std::filesystem::path> files;
                    size_t start = 0;
                    while (start <= attach->size()) {
                        auto colon = attach->find(':', start);
                        auto item = attach->substr(start, colon == std::string::npos ? std::string::npos : colon - start);
                        if (!item.empty()) files.emplace_back(item);
                        if (colon == std::string::npos) break;
                        start = colon + 1;
                    }
                    auto service = m.engine()->service();
                    auto id = task->id;
                    auto company = task->companyId;
                    runInBackground<bool>(
                        m.anchor(), m.runtime(),
                        [service, id, company, files] {
                            service->attachFiles(Caller::human(), id, files, company);
                            return true;
                        },
                        // A scene set-up: the picture is taken without the attachments.
                        [](std::optional<bool>, std::exception_ptr) {});
                }
                if (auto repo = host_.env("DIDID_SNAPSHOT_REPO")) {
                    QPointer<Run> self(this);
                    DemoScenes::giveTaskRepo(m, task->id, task->companyId, *repo, [self, then] {
                        if (self) then();
                    });
                    return;
                }
            }
            return then();
        }
        if (route == "engineer") {
            auto ids = runIds(m, host_.env);
            if (ids.engineer) m.navigation().navigate(Route::employee(*ids.engineer));
            auto address = host_.env("DIDID_SNAPSHOT_BROWSER");
            auto* port = m.navigation().floating().port();
            const Employee* engineer = nullptr;
            for (const auto& e : m.snap().employees)
                if (ids.engineer && e.id == *ids.engineer) engineer = &e;
            if (address && port && engineer) {
                auto id = engineer->id;
                port->openPage(id, engineer->name, *address);
                return awaitBrowser(id, 0, then);
            }
            return then();
        }
        then();
    }

    // Shows the engineer's browser once it exists: floating, or in the inspector.
    void awaitBrowser(const std::string& id, int checks, std::function<void()> then) {
        auto& m = *model_;
        if (!m.navigation().floating().session(id) && checks < 60)
            return wait(0.25, [this, id, checks, then] { awaitBrowser(id, checks + 1, then); });
        if (host_.env("DIDID_SNAPSHOT_FLOAT")) m.navigation().showFloating(id, host_.engine);
        else m.navigation().openBrowser(id);
        while (!m.notices().toasts().empty())
            m.notices().dismissToast(QString::fromStdString(m.notices().toasts().front().id));
        wait(2.0, then);
    }

    void finishSingle() {
        auto& m = *model_;
        if (host_.env("DIDID_SNAPSHOT_COLLAPSED")) m.setSidebarVisible(false);
        if (auto file = host_.env("DIDID_SNAPSHOT_FILE")) m.navigation().openFile(*file);
        wait(1.5, [this] {
            capture(dir_ / (host_.env("DIDID_SNAPSHOT_ONLY").value_or("") + ".png"), host_.env);
            quit();
        });
    }

    // ---- Scene run

    void sceneRun() {
        sceneStart_ = std::chrono::steady_clock::now();
        // Set-ups add fixtures to the workspace they find (a permission request, a chat
        // message that wakes an agent, a task with its worktree): only into a demo this
        // start seeded, never again into one an earlier run already changed.
        if (!model_->seededDemo()) {
            refused_ = "the scene run needs a fresh data folder with the demo seeded in it "
                       "(DIDID_SEED_DEMO=1 and an empty DIDID_DATA_DIR); this office already held a workspace";
            return finishRun();
        }
        // The tour's clock and timers are the run's from here on (a tour shown already
        // keeps its own).
        stage_ = std::make_shared<StageTime>();
        TourFlow::useClock([stage = stage_] { return stage->now(); });
        TourFlow::useTimers(stage_);
        auto list = host_.scenes ? host_.scenes() : scenes(*model_, host_.env);
        timed([&] { themeEditor_ = renderThemeEditor(dir_ / "16-theme-editor.png", host_.engine); });
        auto prefixes = host_.env("DIDID_SNAPSHOT_PREFIX");
        bool enter = false;
        if (prefixes) {
            list = withPrefixes(std::move(list), *prefixes);
            enter = !prefixes->starts_with("00") && !model_->companies().empty();
        }
        for (auto& scene : list) {
            order_.push_back(scene.name);
            std::vector<std::string> missing;
            for (const auto& v : scene.needs)
                if (!hasView(v)) missing.push_back(v);
            if (missing.empty())
                scenes_.push_back(std::move(scene));
            else
                reports_[scene.name] = {scene.name, SceneStatus::missing, missing};
        }
        if (scenes_.empty()) return finishRun();
        if (enter) {
            model_->setOnboarding(std::nullopt);
            model_->enterWorkspace(model_->companies().front().id);
        }
        // The run's own project folder, whatever folder it was started in: the demo
        // repository in the data folder, made before the first scene (a list from a test
        // brings its own fixtures).
        if (host_.scenes) return next();
        QPointer<Run> self(this);
        bool* seeded = &seeded_;
        DemoScenes::seedRepository(*model_, [self, seeded] {
            if (self) *seeded = true;
        });
        awaitRepository();
    }

    void awaitRepository() {
        const Project* project = model_->currentProject();
        bool there = seeded_ && (!project || (project->path && !project->path->empty()));
        if (!there && polls_++ * kPoll < kSceneLimit) return poll([this] { awaitRepository(); });
        next();
    }

    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - sceneStart_).count();
    }

    void next() {
        if (index_ >= scenes_.size()) return finishRun();
        const auto& scene = scenes_[index_];
        // Each scene starts without the toasts of the one before.
        dismissToasts();
        timed([&] {
            // The set-up's own changes are not animated, nor, but in the tour (pictured at
            // set moments of its play), what follows until the picture: a page is pictured
            // as it ends up, without waiting for its transitions.
            motionBefore_ = setAnimations(host_.engine, false);
            AppModel::attemptQuietly(scene.setup);
            QCoreApplication::sendPostedEvents();
            if (scene.fixedSeconds > 0) setAnimations(host_.engine, motionBefore_);
        });
        sceneStart_ = std::chrono::steady_clock::now();
        polls_ = 0;
        settledFixed_ = false;
        lastFrame_ = QImage();
        report_ = SceneReport{scene.name, SceneStatus::written, {}};
        awaitScene();
    }

    // Waits until the scene's page shows with its subjects and work done, then for a
    // frame that holds still; past the limit the picture is taken and the scene failed.
    void dismissToasts() {
        while (!model_->notices().toasts().empty())
            model_->notices().dismissToast(QString::fromStdString(model_->notices().toasts().front().id));
    }

    void awaitScene() {
        const auto& scene = scenes_[index_];
        if (scene.withoutToasts) dismissToasts();
        auto* window = pictured(host_.env);
        bool ready = false;
        timed([&] {
            if (window) look(*window, host_.engine, scene, report_);
            ready = window && (scene.page.empty() || report_.shownPage == scene.page) &&
                    report_.missingSubjects.empty() &&
                    std::all_of(report_.content.begin(), report_.content.end(), holds) &&
                    (!scene.ready || scene.ready());
        });
        // Counted in looks, not on the clock: a slow machine gets as many.
        bool late = polls_++ * kPoll > host_.sceneLimit;
        if (!window) {
            report_.reason = "no window to photograph";
            return shoot(window, QImage());
        }
        if (!ready && !late) return poll([this] { awaitScene(); });
        if (ready && !late && scene.fixedSeconds > 0 && !settledFixed_) {
            settledFixed_ = true;
            settled_ += scene.fixedSeconds;
            return stagePlay(scene, [this] { awaitScene(); });
        }
        // The tour stands still at its set moment; its window's own transitions (a scene's
        // fade, the window's new size) end on the real clock, and the picture waits for
        // them as for any other frame that moves.
        QImage frame;
        timed([&] { frame = window->grabWindow(); });
        // A frame that never holds still (a pulse, a spinner of work going on) is taken
        // after kMaxFrames.
        if (ready && !late && (frame.isNull() || frame != lastFrame_) && report_.frames < kMaxFrames) {
            lastFrame_ = std::move(frame);
            ++report_.frames;
            return poll([this] { awaitScene(); });
        }
        if (!ready) report_.reason = notReady(scene);
        report_.seconds = elapsed();
        shoot(window, frame);
    }

    std::string notReady(const Scene& scene) const {
        std::string out = "not ready after " + std::to_string(int(host_.sceneLimit)) + " s:";
        if (!scene.page.empty() && report_.shownPage != scene.page)
            out += " shows " + (report_.shownPage.empty() ? std::string("no page") : report_.shownPage) + ", not " +
                   scene.page + ";";
        for (const auto& m : report_.missingSubjects)
            out += m.starts_with('!') ? " still " + m.substr(1) + ";" : " no " + m + ";";
        for (const auto& c : report_.content)
            if (holds(c)) continue;
            else if (c.what == contentName(Content::rows)) out += " " + c.seen + " " + c.item + " rows;";
            else out += " its " + c.what + " " + (c.seen.empty() ? "not drawn" : "is " + c.seen) + ", not " + c.expected + ";";
        if (scene.ready && !scene.ready()) out += " its work is not done;";
        out.pop_back();
        return out;
    }

    void shoot(QQuickWindow* window, const QImage& frame) {
        const auto& s = scenes_[index_];
        setAnimations(host_.engine, motionBefore_);
        bool written = false;
        timed([&] {
            written = window && compose(frame, dir_ / (s.name + ".png"));
            if (window && host_.inspect) report_.problems = host_.inspect(*window, s.name);
        });
        if (!written) report_.status = SceneStatus::failed;
        else if (!report_.reason.empty()) report_.status = SceneStatus::failed;
        reports_[s.name] = report_;
        double hold = 0;
        if (auto value = host_.env("DIDID_SNAPSHOT_HOLD")) hold = holdSeconds(*value, s.name).value_or(0);
        ++index_;
        if (hold > 0) return fixedWait(s.name + " hold", hold, "DIDID_SNAPSHOT_HOLD", [this] { next(); });
        next();
    }

    // Runs `work` and counts its time as the run's own work.
    template <class F> void timed(F&& work) {
        auto start = std::chrono::steady_clock::now();
        work();
        worked_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void finishRun() {
        DesigningClock::holdAt(std::nullopt);
        if (stage_) {
            TourFlow::useClock(nullptr);
            TourFlow::useTimers(nullptr);
        }
        RunSummary summary;
        summary.refused = refused_;
        for (const auto& name : order_)
            summary.scenes.push_back(reports_[name]);
        summary.themeEditor = themeEditor_;
        summary.waitSeconds = waited_;
        summary.fixedWaits = fixed_;
        summary.waitRealSeconds = waitedReal_;
        summary.awaitSeconds = awaited_;
        summary.settleSeconds = settled_;
        summary.workSeconds = worked_;
        summary.wallSeconds = since(startedAt_);
        summary.restSeconds = summary.wallSeconds - waitedReal_ - awaited_ - worked_;
        writeSummary(dir_ / "summary.json", summary);
        std::fprintf(stderr, "%s\n", summaryLine(summary).c_str());
        quit();
    }

    QPointer<AppModel> model_;
    Host host_;
    std::filesystem::path dir_;
    std::vector<Scene> scenes_;
    size_t index_ = 0;
    // What the summary says: every scene taken into the run, in order, and the time spent.
    std::vector<std::string> order_;
    std::map<std::string, SceneReport> reports_;
    std::optional<std::string> refused_;
    bool themeEditor_ = false;
    std::chrono::steady_clock::time_point startedAt_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point sceneStart_ = std::chrono::steady_clock::now();
    bool seeded_ = false;
    bool settledFixed_ = false;
    int polls_ = 0;
    bool motionBefore_ = true;
    QImage lastFrame_;
    std::shared_ptr<StageTime> stage_;
    SceneReport report_;
    std::vector<FixedWait> fixed_;
    double awaited_ = 0;
    double waited_ = 0;
    double waitedReal_ = 0;
    double settled_ = 0;
    double worked_ = 0;
};

} // namespace

bool runIfRequested(AppModel& model, Host host) {
    auto dir = host.env("DIDID_SNAPSHOT_DIR");
    if (!dir) return false;
    std::error_code ec;
    std::filesystem::path folder(*dir);
    std::filesystem::create_directories(folder, ec);
    if (!host.timers) return false;
    auto* run = new Run(model, std::move(host), folder);
    run->begin();
    return true;
}

// ---- Capture

namespace {

QQuickWindow* pictured(const Env& env) {
    std::vector<QQuickWindow*> candidates;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        // The agent browsers' off-screen parking windows take no input and are never shown.
        if (auto* q = qobject_cast<QQuickWindow*>(w);
            q && q->isVisible() && q->contentItem() && !(q->flags() & Qt::WindowTransparentForInput))
            candidates.push_back(q);
    if (candidates.empty()) return nullptr;
    if (env("DIDID_SNAPSHOT_FLOAT"))
        for (auto* w : candidates)
            if ((w->flags() & Qt::WindowType_Mask) == Qt::Tool) return w;
    for (auto* w : candidates)
        if (w == QGuiApplication::focusWindow()) return w;
    return candidates.front();
}

bool compose(const QImage& shot, const std::filesystem::path& file) {
    if (shot.isNull()) return false;
    const int width = shot.width();
    const int height = shot.height();
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(1);
    {
        QPainter p(&canvas);
        // The backdrop: a two-colour gradient at 35 degrees (counter-clockwise from the
        // x axis, y up), behind the window.
        const double a = 35.0 * M_PI / 180.0;
        QPointF centre(width / 2.0, height / 2.0);
        QPointF dir(std::cos(a), -std::sin(a));
        double half = (width * std::abs(std::cos(a)) + height * std::abs(std::sin(a))) / 2.0;
        QLinearGradient g(centre - dir * half, centre + dir * half);
        g.setColorAt(0, QColor::fromRgbF(0.1f, 0.1f, 0.16f, 1));
        g.setColorAt(1, QColor::fromRgbF(0.3f, 0.18f, 0.32f, 1));
        p.fillRect(QRect(0, 0, width, height), g);
        QImage window = shot;
        window.setDevicePixelRatio(1);
        p.drawImage(QRect(0, 0, width, height), window);
    }
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    return canvas.save(QString::fromStdString(file.string()), "PNG");
}

} // namespace

bool capture(const std::filesystem::path& file, const Env& env) {
    QQuickWindow* pick = pictured(env);
    return pick && compose(pick->grabWindow(), file);
}

bool renderThemeEditor(const std::filesystem::path& file, QQmlEngine* engine) {
    if (!engine) return false;
    QString path;
    QDirIterator it(QStringLiteral(":/Didid"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        auto next = it.next();
        if (QFileInfo(next).fileName() == QLatin1String("ThemeEditor.qml")) {
            path = next;
            break;
        }
    }
    if (path.isEmpty()) return false;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc") + path));
    std::unique_ptr<QObject> object(component.create());
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) return false;
    // The demo theme: two colour points, grain 0.6, intensity 0.65, automatic mode.
    QVariantMap theme{{"mode", "auto"},
                      {"colors", QVariantList{QVariantMap{{"x", 0.83}, {"y", 41.0 / 92.0}},
                                              QVariantMap{{"x", 0.95}, {"y", 61.0 / 92.0}}}},
                      {"grain", 0.6},
                      {"intensity", 0.65}};
    item->setProperty("theme", theme);
    QQuickWindow window;
    window.setColor(QColor::fromRgbF(0.12f, 0.1f, 0.16f, 1));
    // Its ideal size: a width it sets itself, else its implicit one.
    double w = std::max(1.0, item->width() > 0 ? item->width() : item->implicitWidth());
    double h = std::max(1.0, item->height() > 0 ? item->height() : item->implicitHeight());
    window.resize(static_cast<int>(std::ceil(w + 40)), static_cast<int>(std::ceil(h + 40)));
    item->setParentItem(window.contentItem());
    item->setPosition(QPointF(20, 20));
    item->setSize(QSizeF(w, h));
    item->setProperty("clip", true);
    // Rounded corners of 14 where the editor draws its own background.
    if (item->property("radius").isValid()) item->setProperty("radius", 14);
    window.show();
    // Its canvases (the colour field's dot grid, the grain slider's wave) paint a frame or
    // more after they are made: the picture waits until each has painted once and then
    // holds still.
    std::vector<QQuickItem*> canvases;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
        if (at->inherits("QQuickCanvasItem")) canvases.push_back(at);
        for (auto* child : at->childItems()) find(child);
    };
    find(item);
    QQmlComponent counter(engine);
    counter.setData("import QtQml\nQtObject {\n    property int count: 0\n    property var seen: ({})\n"
                    "    function watch(canvas, i) { canvas.painted.connect(function() {\n"
                    "        if (!seen[i]) { seen[i] = true; count++ } }) }\n}\n",
                    QUrl());
    std::unique_ptr<QObject> painted(counter.create());
    for (size_t i = 0; i < canvases.size() && painted; ++i) {
        QMetaObject::invokeMethod(painted.get(), "watch", Q_ARG(QVariant, QVariant::fromValue<QObject*>(canvases[i])),
                                  Q_ARG(QVariant, QVariant(static_cast<int>(i))));
        QMetaObject::invokeMethod(canvases[i], "requestPaint");
    }
    auto allPainted = [&] { return !painted || painted->property("count").toInt() >= static_cast<int>(canvases.size()); };
    QImage shot = window.grabWindow();
    for (int frame = 0; frame < 100; ++frame) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QImage next = window.grabWindow();
        bool still = !next.isNull() && next == shot;
        shot = std::move(next);
        if (still && allPainted()) break;
    }
    window.hide();
    item->setParentItem(nullptr);
    if (shot.isNull()) return false;
    return shot.save(QString::fromStdString(file.string()), "PNG");
}

// ---- Platform

namespace {

// The agent tool of a screenshot run: the one DIDID_DIVOZO_PATH names, else the scripted
// stand-in of the build the executable belongs to (build/dev/app/didid beside
// build/dev/tests/support/divozo/divozo), so the README's command needs nothing more. The
// stand-in answers every turn with one short reply and ends it, unless given a scenario of
// the caller's: a chat turn the scenes start ends the same way on every run.
void prepareAgent(const Env& env) {
    if (!env("DIDID_DIVOZO_PATH")) {
        std::error_code ec;
        auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return;
        auto standin = self.parent_path().parent_path() / "tests" / "support" / "divozo" / "divozo";
        if (::access(standin.c_str(), X_OK) != 0) return;
        ::setenv("DIDID_DIVOZO_PATH", standin.c_str(), 1);
    }
    if (env("DIVOZO_SCENARIO")) return;
    auto file = std::filesystem::temp_directory_path() / ("didid-scene-agent-" + std::to_string(::getpid()) + ".json");
    {
        std::ofstream out(file, std::ios::trunc);
        out << R"({"turn": [{"text": ")" << kAgentReply << R"("}, {"result": {}}]})";
        if (!out) return;
    }
    ::setenv("DIVOZO_SCENARIO", file.c_str(), 1);
}

} // namespace

void preparePlatform(const Env& env) {
    if (!env("DIDID_SNAPSHOT_DIR")) return;
    // The pictures reach no network and look alike on every machine: people get their
    // drawn stand-ins, never a generated picture fetched or left in a cache.
    GlyphAvatarStore::keepLocal();
    prepareAgent(env);
    auto platform = env("QT_QPA_PLATFORM");
    bool display = env("DISPLAY").has_value() || env("WAYLAND_DISPLAY").has_value();
    bool offscreen = platform ? *platform == "offscreen" : !display;
    if (!offscreen) return;
    // One screen larger than any window the run asks for, at device pixel ratio 2. The
    // offscreen platform keeps its windows at ratio 1 whatever the screen says, so the
    // ratio comes from Qt's scale factor and the screen is given in device pixels.
    double width = std::max(2560.0, number(env("DIDID_SNAPSHOT_WIDTH")).value_or(0) + 200) * 2;
    double height = std::max(1600.0, number(env("DIDID_SNAPSHOT_HEIGHT")).value_or(0) + 200) * 2;
    // One file per screen size, replaced whole, so runs side by side never read half of it.
    auto size = std::to_string(static_cast<int>(width)) + "x" + std::to_string(static_cast<int>(height));
    auto config = std::filesystem::temp_directory_path() / ("didid-snapshot-screen-" + size + ".json");
    auto partial = config;
    partial += "." + std::to_string(::getpid());
    {
        std::ofstream out(partial, std::ios::trunc);
        out << "{\"screens\":[{\"name\":\"snapshot\",\"x\":0,\"y\":0,\"width\":" << static_cast<int>(width)
            << ",\"height\":" << static_cast<int>(height)
            << ",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}";
        if (!out) return;
    }
    std::error_code ec;
    std::filesystem::rename(partial, config, ec);
    if (ec) return;
    auto value = "offscreen:configfile=" + config.string();
    ::setenv("QT_QPA_PLATFORM", value.c_str(), 1);
    if (!env("QT_SCALE_FACTOR")) ::setenv("QT_SCALE_FACTOR", "2", 1);
    if (!env("QSG_RENDER_LOOP")) ::setenv("QSG_RENDER_LOOP", "basic", 1);
}

} // namespace didid::SnapshotDriver
