// Names that hold markup (a department an agent made, a project or workspace the CEO
// typed) in the sidebar's menus: every entry and submenu title draws them as plain text. A
// stock entry's label renders rich text, and a markupPicture in it is fetched through a QML
// context the label does not have, which brings the window down.

#include "support/LoopbackService.h"
#include "ui/PictureTrap.h"
#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/model/Apps.h"
#include "core/model/Run.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/query/Q.h"
#include "core/vault/Keychain.h"
#include "ui/app/AppModel.h"
#include "ui/inbox/InboxModel.h"
#include "ui/shell/Shell.h"

#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace didid::test {
namespace {

const std::string markupPicture = "<img src=\"x.png\">";

// The first object of that name below `root`, through items and plain children alike
// (menus are not items).
QObject* findObject(QObject* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (auto* child : root->children())
        if (auto* found = findObject(child, name)) return found;
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (auto* child : item->childItems())
            if (auto* found = findObject(child, name)) return found;
    return nullptr;
}

class MarkupNamesWindowTest : public didid::test::WindowTest {
protected:
    void SetUp() override {
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        ModelHarness::Options options{.agentToolFound = true, .env = env};
        // A stored apps key, so that the apps page lists the workspace's apps; the service
        // answers nothing, so its sync leaves the rows as planted.
        ComposioEndpoints endpoints;
        endpoints.base = composio_.url() + "/api/v3.1";
        endpoints.connectURL = composio_.url() + "/mcp";
        endpoints.logoBase = composio_.url() + "/logos/";
        options.composioEndpoints = endpoints;
        auto secrets = std::make_shared<MemorySecretStore>();
        secrets->put(std::string(Keychain::composioKeyAccount), {"ak_planted", false});
        options.secrets = secrets;
        h_ = std::make_unique<ModelHarness>(std::move(options));
        h_->start();
        ASSERT_TRUE(waitUntil([&] { return h_->model().companies().size() == 3; }));
        win_ = std::make_unique<MainWindow>(h_->model());
        ASSERT_TRUE(win_->window());
    }
    void TearDown() override {
        win_.reset();
        h_.reset();
    }

    AppModel& m() { return h_->model(); }
    MainWindow& w() { return *win_; }

    // The menu of that name below `owner`, open and drawn once.
    void expectOpen(QObject* owner, const QString& name) {
        auto* menu = findObject(owner, name);
        ASSERT_TRUE(menu) << name.toStdString();
        ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); })) << name.toStdString();
        EXPECT_FALSE(w().grab().isNull());
    }
    void closeMenus() {
        QTest::keyClick(w().window(), Qt::Key_Escape);
        QTest::keyClick(w().window(), Qt::Key_Escape);
        w().settle();
    }

    LoopbackService composio_{[](const LoopbackService::Request&) -> LoopbackService::Response { return {500, "{}"}; }};
    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
};

TEST_F(MarkupNamesWindowTest, SidebarMenusShowNamesWithAPictureAsPlainText) {
    QTest::keyClick(w().window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return w().layer() == "workspace" && m().snap().company && !m().snap().projects.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return m().selectedProjectId().has_value(); }));
    const std::string company = m().snap().company->id;
    const std::string project = *m().selectedProjectId();
    const std::string department = markupPicture + "Ops";
    h_->call([&](OfficeService& s) {
        s.createDepartment(company, department, "folder", 0.2, std::nullopt, "");
        ProjectChange renamed;
        renamed.name = markupPicture + "App";
        s.updateProject(project, renamed);
        CompanyChange workspace;
        workspace.name = markupPicture + "Kestrel";
        s.updateCompany(company, workspace);
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] {
        for (auto* row : w().findAll("departmentRow"))
            if (row->property("title").toString().toStdString() == department) return true;
        return false;
    }));
    ASSERT_TRUE(waitUntil([&] { return m().snap().company->name == markupPicture + "Kestrel"; }));
    // Tall enough that the new department, last of the sidebar, is in view.
    w().window()->resize(1320, 1400);
    w().settle();

    // The department's menu, then its "Head of" submenu.
    QQuickItem* row = nullptr;
    for (auto* r : w().findAll("departmentRow"))
        if (r->property("title").toString().toStdString() == department) row = r;
    ASSERT_TRUE(row);
    didid::test::click(w().window(), row, Qt::RightButton);
    auto* block = row->parentItem();
    ASSERT_NO_FATAL_FAILURE(expectOpen(block, "departmentMenu"));
    auto* menu = findObject(block, "departmentMenu");
    QQuickItem* headEntry = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, headEntry), Q_ARG(int, 1));
    ASSERT_TRUE(headEntry);
    EXPECT_EQ(headEntry->property("text").toString().toStdString(), "Head of " + department);
    w().click(headEntry);
    ASSERT_NO_FATAL_FAILURE(expectOpen(block, "departmentHeadMenu"));
    closeMenus();

    // The project menu: the workspace's name, the projects, "Edit <project>…".
    w().click("projectHeader");
    ASSERT_NO_FATAL_FAILURE(expectOpen(w().find("projectHeader"), "projectMenu"));
    closeMenus();
}

// Outside text (an agent's names, titles, paths and messages, a git branch, an app's name)
// planted with markup, a line break and a picture on a loopback listener: every page shows
// it literally and nothing asks the listener for the picture. Rich text in a plain Text
// item (AutoText) would render the markup and fetch the picture.

// Every planted text starts with this heading: raw in an item's text, the item is showing it.
const QString hostileMark = QStringLiteral("<h1>Xq7 ");

class HostileTextWindowTest : public MarkupNamesWindowTest {
protected:
    void SetUp() override {
        // The listener's notifier needs the application's event loop.
        qtApp();
        trap_ = std::make_unique<PictureTrap>();
        ASSERT_TRUE(trap_->listening());
        ASSERT_NO_FATAL_FAILURE(MarkupNamesWindowTest::SetUp());
        QTest::keyClick(w().window(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] {
            return w().layer() == "workspace" && m().snap().company && m().snap().employees.size() >= 3 &&
                   m().selectedProjectId().has_value();
        }));
    }

    // A heading, bold, a picture on the trap and a second line.
    QString hostile(const QString& tag) const {
        return hostileMark + tag + QStringLiteral("</h1><b>bold</b><img src=\"") + trap_->picture(tag) +
               QStringLiteral("\">\nsecond line");
    }
    std::string hostileStd(const char* tag) const { return hostile(QString::fromLatin1(tag)).toStdString(); }

    static bool isTextItem(QQuickItem* item) { return item->inherits("QQuickText") || item->inherits("QQuickTextEdit"); }
    static QString where(QQuickItem* item) {
        auto* context = qmlContext(item);
        return (context ? context->baseUrl().fileName() : QStringLiteral("?")) + QStringLiteral(" ") + item->objectName();
    }
    // Text items, shown or not, that hold a planted text raw in any format but plain.
    std::vector<std::string> richOutsideText() const {
        std::vector<std::string> out;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (isTextItem(item) && item->property("textFormat").toInt() != Qt::PlainText &&
                item->property("text").toString().contains(hostileMark.trimmed()))
                out.push_back(where(item).toStdString() + ": " + item->property("text").toString().left(60).toStdString());
            for (auto* child : item->childItems()) visit(child);
        };
        visit(win_->window()->contentItem());
        return out;
    }
    // A shown plain text item holds the planted text of `tag`, markup and all.
    bool showsLiterally(const QString& tag) const {
        std::function<bool(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (!item->isVisible()) return false;
            if (isTextItem(item) && item->property("textFormat").toInt() == Qt::PlainText &&
                item->property("text").toString().contains(hostileMark + tag))
                return true;
            for (auto* child : item->childItems())
                if (visit(child)) return true;
            return false;
        };
        return visit(win_->window()->contentItem());
    }
    // Checks the window as it stands, with the step's name in the messages.
    void expectPlain(const std::string& step, const std::vector<QString>& shown = {}) {
        w().settle();
        auto rich = richOutsideText();
        EXPECT_TRUE(rich.empty()) << step << ": " << ::testing::PrintToString(rich);
        for (const auto& tag : shown) EXPECT_TRUE(waitUntil([&] { return showsLiterally(tag); })) << step << ": " << tag.toStdString();
    }
    // A rich text made on purpose asks the trap for its picture: once it has, anything
    // planted before had its chance to ask too.
    void expectNothingFetched() {
        auto* engine = qmlEngine(w().window());
        ASSERT_TRUE(engine);
        QQmlComponent component(engine);
        component.setData(QStringLiteral("import QtQuick\nText { textFormat: Text.RichText; text: '<img src=\"%1\">' }")
                              .arg(trap_->picture(QStringLiteral("control")))
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> control(component.create());
        ASSERT_TRUE(control) << component.errorString().toStdString();
        qobject_cast<QQuickItem*>(control.get())->setParentItem(w().window()->contentItem());
        ASSERT_TRUE(waitUntil([&] { return trap_->paths().contains(QStringLiteral("/control.png")); }));
        QStringList others = trap_->paths();
        others.removeAll(QStringLiteral("/control.png"));
        EXPECT_TRUE(others.isEmpty()) << others.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(trap_->connections(), 1);
    }
    // A row scrolled out of its list is scrolled into view.
    void bringIntoView(QQuickItem* item) {
        for (auto* up = item->parentItem(); up; up = up->parentItem()) {
            if (!up->inherits("QQuickFlickable")) continue;
            const QRectF shown = sceneRect(up), at = sceneRect(item);
            if (at.top() < shown.top() || at.bottom() > shown.bottom())
                up->setProperty("contentY", up->property("contentY").toReal() + at.center().y() - shown.center().y());
            w().settle();
        }
    }
    void hover(QQuickItem* item) {
        ASSERT_TRUE(item);
        bringIntoView(item);
        // A pane still fading or laying out moves the item from under a mouse that came
        // first: hovered once it stands still.
        QRectF last;
        ASSERT_TRUE(waitUntil([&] {
            const QRectF now = sceneRect(item);
            const bool still = now == last;
            last = now;
            w().settle();
            return still;
        }));
        QTest::mouseMove(w().window(), item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
        w().settle();
    }
    // A shown popup (the shared tooltip among them) holds that text.
    bool popupShows(const QString& part) const {
        std::function<bool(QQuickItem*, bool)> visit = [&](QQuickItem* item, bool inOverlay) {
            if (!item->isVisible()) return false;
            inOverlay = inOverlay || QByteArray(item->metaObject()->className()).contains("Overlay");
            if (inOverlay && isTextItem(item) && item->property("text").toString().contains(part)) return true;
            for (auto* child : item->childItems())
                if (visit(child, inOverlay)) return true;
            return false;
        };
        return visit(win_->window()->contentItem(), false);
    }
    struct Planted {
        std::string employee, task, blocked, hireItem, escalation;
    };
    // Plants the outside texts through the office, as agents and git would write them.
    Planted plant() {
        Planted p;
        const auto company = m().snap().company->id;
        const auto project = *m().selectedProjectId();
        const auto& people = m().snap().employees;
        p.employee = people[1].id;
        const std::string other = people[2].id;
        auto repo = (h_->dir() / "repo").string();
        std::filesystem::create_directories(repo);
        runGit({"init", "-q", "-b", "main", repo});
        runGit({"-C", repo, "-c", "user.name=T", "-c", "user.email=t@e", "commit", "-q", "--allow-empty", "-m", "start"});
        // A branch may hold markup but no spaces: the project folder's and the task's.
        branch_ = QStringLiteral("<h1>Xq7") + QStringLiteral("-branch<b>b");
        runGit({"-C", repo, "checkout", "-q", "-b", branch_.toStdString()});
        const std::string taskBranch = "<h1>Xq7-taskbranch<b>b";
        const std::string worktree = (h_->dir() / "worktree").string();
        runGit({"-C", repo, "worktree", "add", "-q", "-b", taskBranch, worktree, "main"});
        std::ofstream(std::filesystem::path(worktree) / (hostileMark + QStringLiteral("diff<b>.txt")).toStdString()) << "new\n";
        h_->call([&](OfficeService& s) {
            EmployeeChange named;
            named.name = hostileStd("employee");
            s.updateEmployee(p.employee, named);
            ProjectChange folder;
            folder.path = repo;
            s.updateProject(project, folder);
            auto registered = s.ensureRepo(company, project, repo, std::string("main"), std::nullopt);
            TaskDraft draft;
            draft.status = TaskStatus::inProgress;
            draft.repoId = registered.id;
            draft.title = hostileStd("task");
            draft.assigneeId = p.employee;
            draft.projectId = project;
            draft.description = "![" + hostileStd("alt") + "](x.png)";
            auto task = s.createTask(Caller::human(), company, draft);
            p.task = task.id;
            TaskDraft blocked;
            blocked.title = "Waits on the planted task";
            blocked.assigneeId = other;
            blocked.projectId = project;
            p.blocked = s.createTask(Caller::human(), company, blocked).id;
            s.addDependency(p.blocked, p.task);
            s.recordWorktree(p.task, worktree, taskBranch, "main");
            s.saveConnection(AppConnection::make(company, "planted", hostileStd("app"), std::nullopt,
                                                 std::string("planted_account"), AppConnection::Status::active));
            p.escalation = s.escalate(Caller::employee(p.employee), hostileStd("subject"), hostileStd("body"), "decision",
                                      {hostileStd("option")}, std::nullopt, task.key);
            HireDraft hire;
            hire.title = hostileStd("hiretitle");
            hire.name = hostileStd("hire");
            hire.persona = "Writes.";
            hire.justification = hostileStd("why");
            p.hireItem = s.hireRequest(Caller::employee(p.employee), hire).id;
            return 0;
        });
        // A Read step of the employee's last turn, on a path an agent made up.
        // Its folders hold the picture; its name, without a slash, the heading.
        readPath_ = QString::fromStdString((h_->dir() / "src").string()) + QStringLiteral("/<img src=\"") +
                    trap_->picture(QStringLiteral("path")) + QStringLiteral("\">") + hostileMark + QStringLiteral("path<b>bold.md");
        std::filesystem::create_directories(std::filesystem::path(readPath_.toStdString()).parent_path());
        std::ofstream(readPath_.toStdString()) << "# Notes\n";
        h_->write([&](Connection& c) {
            auto session = Q::latestActiveSession(c, p.employee, SessionScope::main, std::nullopt, project);
            if (!session) return 0;
            auto run = Run::make(company, p.employee, session->id, RunTrigger::human, "");
            run.endedAt = run.startedAt + std::chrono::seconds(4);
            run.outcome = RunOutcome::success;
            c.insert(run);
            int64_t seq = 1;
            nlohmann::json input{{"file_path", readPath_.toStdString()}};
            for (auto kind : {RunEventKind::toolUse, RunEventKind::toolResult}) {
                auto e = RunEvent::make({.runId = run.id,
                                         .employeeId = p.employee,
                                         .seq = seq++,
                                         .kind = kind,
                                         .text = kind == RunEventKind::toolUse ? input.dump() : std::string("read"),
                                         .toolName = kind == RunEventKind::toolUse ? std::optional<std::string>("Read") : std::nullopt,
                                         .toolUseId = std::string("toolu_planted"),
                                         .sessionId = session->id});
                c.insert(e);
            }
            auto said = RunEvent::make({.runId = run.id,
                                        .employeeId = p.employee,
                                        .seq = seq++,
                                        .kind = RunEventKind::assistantText,
                                        .text = "Read it.\n\n![" + hostileStd("chatalt") + "](y.png)",
                                        .sessionId = session->id});
            c.insert(said);
            return 0;
        });
        return p;
    }
    void runGit(const std::vector<std::string>& args) {
        QStringList a;
        for (const auto& s : args) a << QString::fromStdString(s);
        QProcess git;
        git.start(QStringLiteral("git"), a);
        ASSERT_TRUE(git.waitForFinished()) << a.join(' ').toStdString();
        ASSERT_EQ(git.exitCode(), 0) << a.join(' ').toStdString() << git.readAllStandardError().toStdString();
    }
    void go(const Route& route) {
        inEvent([&] { m().navigation().navigate(route); });
        w().settle();
    }
    // Opens every closed group of steps in the chat.
    // Headers are found again after each click: opening a group lays the chat out again, and
    // the rows below may be made anew.
    void openStepGroups() {
        auto closed = [&]() -> QQuickItem* {
            for (auto* header : w().findAll(QStringLiteral("activityHeader")))
                if (header->parentItem() && !header->parentItem()->property("expanded").toBool()) return header;
            return nullptr;
        };
        for (int opened = 0; opened < 50; ++opened) {
            QPointer<QQuickItem> header = closed();
            if (!header) break;
            bringIntoView(header);
            w().settle();
            if (header) w().click(header);
            w().settle();
        }
        w().settle();
    }

    // The toasts, then every page, then the inspector over the planted file.
    void walkEveryPage(const Planted& p) {
        // The escalation's toast, then the pages.
        ASSERT_TRUE(waitUntil([&] { return !w().findAll(QStringLiteral("toast")).empty(); }));
        expectPlain("toasts", {QStringLiteral("employee"), QStringLiteral("hire")});

        go(Route::page(Route::Kind::floor));
        expectPlain("floor", {QStringLiteral("employee")});
        go(Route::page(Route::Kind::board));
        expectPlain("board", {QStringLiteral("task")});
        go(Route::page(Route::Kind::org));
        expectPlain("org");

        go(Route::page(Route::Kind::inbox));
        for (const auto& item : {p.escalation, p.hireItem}) {
            QQuickItem* page = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                for (auto* view : w().findAll("page"))
                    if (view->property("pageType").toString() == "InboxView") page = view;
                return page != nullptr;
            }));
            QMetaObject::invokeMethod(page->property("model").value<QObject*>(), "open", Q_ARG(QString, QString::fromStdString(item)));
            w().settle();
        }
        expectPlain("inbox");

        go(Route::employee(p.employee));
        // The chat opens at its end; its steps are further up, where the CEO scrolls to.
        QQuickItem* chat = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (chat = w().find(QStringLiteral("transcriptList"))) != nullptr; }));
        chat->parentItem()->setProperty("pinned", false);
        ASSERT_TRUE(waitUntil([&] {
            if (!w().findAll(QStringLiteral("activityHeader")).empty()) return true;
            if (!chat->property("atYBeginning").toBool())
                chat->setProperty("contentY", chat->property("contentY").toReal() - chat->height() / 2);
            return false;
        }));
        openStepGroups();
        expectPlain("chat", {QStringLiteral("employee")});

        go(Route::task(p.task));
        expectPlain("task overview", {QStringLiteral("task")});
        w().click(QStringLiteral("taskTab_changes"));
        expectPlain("task changes");
        go(Route::task(p.blocked));
        expectPlain("dependent task", {QStringLiteral("task")});

        go(Route::page(Route::Kind::git));
        ASSERT_TRUE(waitUntil([&] {
            for (auto* label : w().findAll(QStringLiteral("branchMenu")))
                if (label->property("text").toString().contains(QStringLiteral("Xq7"))) return true;
            return false;
        })) << "the git page's branch: " << [&] {
            std::string out;
            for (auto* label : w().findAll(QStringLiteral("branchMenu"))) out += label->property("text").toString().toStdString() + " | ";
            return out;
        }();
        expectPlain("git");

        go(Route::page(Route::Kind::apps));
        expectPlain("apps");
        go(Route::page(Route::Kind::routines));
        expectPlain("routines");
        go(Route::page(Route::Kind::docs));
        expectPlain("docs");

        // The inspector over a file whose folders hold markup.
        go(Route::page(Route::Kind::floor));
        m().navigation().openFile(readPath_.toStdString());
        expectPlain("inspector");

        expectNothingFetched();
    }

    std::unique_ptr<PictureTrap> trap_;
    QString branch_, readPath_;
};

TEST_F(HostileTextWindowTest, EveryPageShowsOutsideTextLiterallyAndFetchesNothing) {
    while (!m().notices().toasts().empty())
        m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
    Planted p = plant();

    walkEveryPage(p);
}

// The same at the narrowest the pages get: the smallest window with the inspector open.
// A page narrow may show other items (a stacked list, a compact header).
TEST_F(HostileTextWindowTest, EveryPageAtItsNarrowestShowsOutsideTextLiterallyAndFetchesNothing) {
    while (!m().notices().toasts().empty())
        m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
    Planted p = plant();
    // Tall, so that the chat makes the rows of its older turns too.
    w().window()->resize(w().shell().minimumWidth(), 2400);
    inEvent([&] { m().navigation().openFile(readPath_.toStdString()); });
    ASSERT_TRUE(waitUntil([&] { return m().navigation().inspector().has_value(); }));
    walkEveryPage(p);
}

// The tooltips over chips and cards and the routine editor's list of people. Stock
// tooltips and lists draw rich text: they are plain once every one of them is our own.
TEST_F(HostileTextWindowTest, TooltipsAndListsOverOutsideTextArePlainAndFetchNothing) {
    while (!m().notices().toasts().empty())
        m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
    Planted p = plant();
    while (!m().notices().toasts().empty())
        m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));

    struct Hover {
        std::string name;
        std::function<void()> open;
        std::function<QQuickItem*()> target;
        // What the tooltip holds of the planted text.
        QString shows = QStringLiteral("Xq7");
    };
    // The item of that name that is, or is within, an item whose property holds a planted text.
    auto planted = [&](const char* name, const char* property) {
        return [this, name, property]() -> QQuickItem* {
            for (auto* item : w().findAll(QString::fromLatin1(name)))
                for (auto* up = item; up; up = up->parentItem())
                    if (up->property(property).toString().contains(QStringLiteral("Xq7"))) return item;
            return nullptr;
        };
    };
    const Hover hovers[] = {
        {"task card's assignee", [&] { go(Route::page(Route::Kind::board)); }, planted("taskCardAvatar", "name")},
        {"dependency row", [&] { go(Route::task(p.blocked)); }, planted("linkTitle", "text")},
        {"changed file", [&] {
             go(Route::task(p.task));
             w().click(QStringLiteral("taskTab_changes"));
             waitUntil([&] { return w().find(QStringLiteral("diffFileRow")) != nullptr; });
         }, planted("diffFileRow", "displayPath")},
        {"file chip of a chat step", [&] {
             // Tall enough for the whole chat: a chat that follows its end scrolls back to
             // it as rows are made.
             w().window()->resize(1320, 2400);
             go(Route::employee(p.employee));
             waitUntil([&] { return !w().findAll(QStringLiteral("activityHeader")).empty(); });
             openStepGroups();
         }, planted("fileChip", "path")},
        // The same chip in the opened list of steps, below the group's line.
        {"file chip of an opened step", [&] { openStepGroups(); }, [&]() -> QQuickItem* {
             QQuickItem* last = nullptr;
             for (auto* chip : w().findAll(QStringLiteral("fileChip")))
                 if (chip->property("path").toString().contains(QStringLiteral("Xq7"))) last = chip;
             return last;
         }},
        {"inbox task link", [&] {
             w().window()->resize(1320, 840);
             go(Route::page(Route::Kind::inbox));
             InboxModel* inbox = nullptr;
             waitUntil([&] {
                 for (auto* view : w().findAll("page"))
                     if (view->property("pageType").toString() == "InboxView")
                         inbox = qobject_cast<InboxModel*>(view->property("model").value<QObject*>());
                 return inbox && !inbox->orderedIds().empty();
             });
             if (!inbox) return;
             // The planted escalation went to its sender's manager: one from the top of the
             // chart, on the planted task, reaches the CEO's inbox.
             const auto before = inbox->orderedIds();
             std::string top;
             for (const auto& e : m().snap().employees)
                 if (!e.reportsToId && top.empty()) top = e.id;
             const std::string key = m().snap().task(p.task)->key;
             h_->call([&](OfficeService& s) {
                 return s.escalate(Caller::employee(top), "Which way?", "Pick one.", "decision", {"Left"}, std::nullopt, key);
             });
             std::string added;
             waitUntil([&] {
                 for (const auto& id : inbox->orderedIds())
                     if (std::ranges::count(before, id) == 0) added = id;
                 return !added.empty();
             });
             // Its toast would lie over the link, top right.
             waitUntil([&] { return !m().notices().toasts().empty(); });
             while (!m().notices().toasts().empty())
                 m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
             // Opened once its row is listed: a selection before that is not kept.
             if (!added.empty()) inbox->open(added);
         }, [&]() -> QQuickItem* { return w().find(QStringLiteral("inboxTaskLink")); }},
        {"app card", [&] { go(Route::page(Route::Kind::apps)); },
         [&]() -> QQuickItem* { return w().find(QStringLiteral("connectedAppCard_planted")); }},
        // The folders of the path hold the picture, its name the heading.
        {"inspector path", [&] {
             go(Route::page(Route::Kind::floor));
             m().navigation().openFile(readPath_.toStdString());
         }, [&]() -> QQuickItem* {
             for (auto* item : w().findAll(QStringLiteral("previewSubtitle")))
                 if (item->property("text").toString().contains(QStringLiteral("<img src="))) return item;
             return nullptr;
         }, QStringLiteral("<img src=")},
    };
    for (const auto& h : hovers) {
        SCOPED_TRACE(h.name);
        QTest::mouseMove(w().window(), {1, 1});
        // A toast that came late would lie over the target.
        while (!m().notices().toasts().empty())
            m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
        h.open();
        QQuickItem* target = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (target = h.target()) != nullptr; }));
        if (!target) continue;
        hover(target);
        EXPECT_TRUE(waitUntil([&] { return popupShows(h.shows); }));
        expectPlain(h.name);
    }
    QTest::mouseMove(w().window(), {1, 1});

    // The routine editor's "Who" list names every employee.
    go(Route::page(Route::Kind::routines));
    w().click(QStringLiteral("newRoutineButton"));
    ASSERT_TRUE(waitUntil([&] { return w().find(QStringLiteral("templateCustom")) != nullptr; }));
    w().click(QStringLiteral("templateCustom"));
    ASSERT_TRUE(waitUntil([&] { return w().find(QStringLiteral("routineWhoPicker")) != nullptr; }));
    w().click(QStringLiteral("routineWhoPicker"));
    EXPECT_TRUE(waitUntil([&] { return popupShows(hostileMark + QStringLiteral("employee")); }));
    expectPlain("routine's people");

    expectNothingFetched();
}

} // namespace
} // namespace didid::test
