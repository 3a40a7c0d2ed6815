// The scene check over the screenshot driver's own run in the real main window: the run's
// scenes, set up as the run sets them up, pass the check; the same scenes planted with a
// wrong set-up (another person's page, another tab, a list without rows, the dark look on
// the light workspace, a sheet never opened) are pictured at their limit and each fails
// the check for what is wrong.

#include "scenes/SceneCheck.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "ui/app/AppModel.h"
#include "ui/demo/DemoScenes.h"
#include "ui/screenshot/LayoutCheck.h"
#include "ui/screenshot/SnapshotDriver.h"
#include "ui/services/PageServices.h"
#include "ui/services/VaultCenter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace didid::test {
namespace {

namespace SD = SnapshotDriver;

class ScenePlantTest : public DemoWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return !m().snap().employees.empty(); }));
        dismissToasts();
    }

    // The run's own scene of that name, as the run would take it.
    SD::Scene scene(const std::string& name) {
        SD::Env none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        for (auto& s : SD::scenes(m(), none))
            if (s.name == name) return s;
        ADD_FAILURE() << "no scene " << name;
        return {};
    }

    std::string nameOf(const char* person) {
        for (const auto& e : m().snap().employees)
            if (e.name == person) return e.id;
        ADD_FAILURE() << "no " << person;
        return {};
    }

    // Runs the driver over `list` in the main window, each scene waiting at most `limit`
    // seconds of looks, and returns what the check finds in each scene's report.
    std::map<std::string, std::vector<std::string>> run(std::vector<SD::Scene> list, double limit) {
        auto timers = std::make_shared<ManualUiTimers>();
        auto dir = h_->dir().path() / "shots";
        bool quit = false;
        SD::Host host;
        host.timers = timers;
        host.quit = [&] { quit = true; };
        host.engine = qmlEngine(w().window());
        host.env = [dir](const std::string& name) -> std::optional<std::string> {
            if (name == "DIDID_SNAPSHOT_DIR") return dir.string();
            return std::nullopt;
        };
        host.scenes = [list] { return list; };
        // The layout check has tests of its own.
        host.inspect = [](QQuickWindow&, const std::string&) { return std::vector<std::string>{}; };
        host.sceneLimit = limit;
        std::map<std::string, std::vector<std::string>> out;
        bool started = false;
        inEvent([&] { started = SD::runIfRequested(m(), host); });
        if (!started) {
            ADD_FAILURE() << "the run did not start";
            return out;
        }
        // Each look on a frame drawn after the last, so the window's own work goes on.
        for (int looks = 0; !quit && looks < 20000; ++looks) {
            timers->advance(std::chrono::milliseconds(50));
            QCoreApplication::processEvents();
            waitForFrame(w().window());
        }
        EXPECT_TRUE(quit) << "the run did not end";
        QFile file(QString::fromStdString((dir / "summary.json").string()));
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no summary";
            return out;
        }
        for (const auto& v : QJsonDocument::fromJson(file.readAll()).object()["scenes"].toArray()) {
            auto seen = v.toObject();
            auto name = seen["name"].toString().toStdString();
            out[name] = scene_check::subjectProblems(name, seen);
        }
        return out;
    }
};

bool has(const std::vector<std::string>& problems, const std::string& line) {
    return std::find(problems.begin(), problems.end(), line) != problems.end();
}

std::string said(const std::vector<std::string>& problems) {
    std::string out;
    for (const auto& p : problems) out += "\n  " + p;
    return out;
}

TEST_F(ScenePlantTest, TheRunsOwnSetUpsPassTheCheck) {
    std::vector<SD::Scene> list;
    for (const char* name :
         {"09-employee", "09d-profile", "09e-memory", "09k-tasks", "07-docs", "13-light", "11-hire", "11d-designing"})
        list.push_back(scene(name));
    auto found = run(list, 45);
    ASSERT_EQ(found.size(), list.size());
    for (const auto& [name, problems] : found) EXPECT_TRUE(problems.empty()) << name << said(problems);
}

TEST_F(ScenePlantTest, EachWrongStateFailsTheCheck) {
    auto& model = m();
    const std::string manager = nameOf("Theo Park");
    std::string chief;
    if (model.snap().company && model.snap().company->chiefOfStaffId)
        if (const Employee* e = model.snap().employee(*model.snap().company->chiefOfStaffId)) chief = e->name;
    ASSERT_FALSE(chief.empty());
    // The engineer the composer scenes open, by the run's default.
    const std::string engineer = DemoScenes::seniorEngineer;
    nameOf(engineer.c_str());
    const std::string first = model.companies().front().id;
    const std::string light = [&] {
        for (const auto& c : model.companies())
            if (c.name == "Side Quest") return c.id;
        return std::string();
    }();
    ASSERT_NE(light, first);
    auto planted = [&](const char* name, std::function<void()> setup) {
        auto s = scene(name);
        s.setup = std::move(setup);
        return s;
    };
    // The chief's memory tab left on the chief's own shelf, which holds nothing.
    auto emptyShelf = scene("09e-memory");
    emptyShelf.reveal = nullptr;
    std::vector<SD::Scene> list = {
        // Another person's page.
        planted("09-employee", [&, manager] { model.navigation().navigate(Route::employee(manager)); }),
        // The slash menu open in another person's chat.
        planted("18a-slash-menu",
                [&, manager] {
                    model.navigation().navigate(Route::employee(manager));
                    model.navigation().requestEmployeeTab("Chat");
                    model.setComposerPrefill(std::string("/"));
                }),
        // The right person on another tab.
        planted("09k-tasks",
                [&, manager] {
                    model.navigation().navigate(Route::employee(manager));
                    model.navigation().requestEmployeeTab("Profile");
                }),
        planted("09d-profile", [&] { model.navigation().requestEmployeeTab("Memory"); }),
        emptyShelf,
        // The project's documents, not the workspace's.
        planted("07-docs",
                [&] {
                    model.setDocsShared(false);
                    model.navigation().navigate(Route::page(Route::Kind::docs));
                }),
        // The dark workspace where the light one was chosen.
        planted("13-light",
                [&, first] {
                    model.enterWorkspace(first);
                    model.navigation().navigate(Route::page(Route::Kind::floor));
                }),
        // The apps page without the sheet its connection opens.
        planted("14c-apps-access", [&] { model.navigation().navigate(Route::page(Route::Kind::apps)); }),
        // The login editor and the command bar never opened.
        planted("15c-vault-add", [&] { model.navigation().navigate(Route::page(Route::Kind::vault)); }),
        planted("10-command", [&] { model.navigation().navigate(Route::page(Route::Kind::floor)); }),
    };
    auto found = run(list, 4);
    ASSERT_EQ(found.size(), list.size());
    auto& employee = found["09-employee"];
    EXPECT_TRUE(has(employee, "09-employee: shows Theo Park as its employeeName, not " + chief)) << said(employee);
    auto& tasks = found["09k-tasks"];
    EXPECT_TRUE(has(tasks, "09k-tasks: has its Profile tab selected, not Tasks")) << said(tasks);
    auto& profile = found["09d-profile"];
    EXPECT_TRUE(has(profile, "09d-profile: has its Memory tab selected, not Profile")) << said(profile);
    auto& memory = found["09e-memory"];
    EXPECT_TRUE(has(memory, "09e-memory: its memoryRow holds no rows, not at least 1")) << said(memory);
    auto& docs = found["07-docs"];
    EXPECT_TRUE(std::any_of(docs.begin(), docs.end(), [](const std::string& p) {
        return p.starts_with("07-docs: has its ") && p.ends_with(" tab selected, not Workspace");
    })) << said(docs);
    EXPECT_TRUE(has(docs, "07-docs: its docRow holds no rows, not at least 1")) << said(docs);
    auto& look = found["13-light"];
    EXPECT_TRUE(has(look, "13-light: is drawn in the dark look, not the light one of its workspace")) << said(look);
    auto& chat = found["18a-slash-menu"];
    EXPECT_TRUE(has(chat, "18a-slash-menu: shows Theo Park as its employeeName, not " + engineer)) << said(chat);
    auto& sheet = found["14c-apps-access"];
    EXPECT_TRUE(has(sheet, "14c-apps-access: its subject justConnectedSheet is not on screen")) << said(sheet);
    auto& editor = found["15c-vault-add"];
    EXPECT_TRUE(has(editor, "15c-vault-add: its subject vaultEditor is not on screen")) << said(editor);
    auto& bar = found["10-command"];
    EXPECT_TRUE(has(bar, "10-command: its subject commandBar is not on screen")) << said(bar);
    // Each on its own page: the check finds the wrong state, not a wrong page.
    for (const auto& [name, problems] : found)
        for (const auto& p : problems) EXPECT_EQ(p.find(": shows no page"), std::string::npos) << p;
}

// The first item of that name in the window, or null.
QQuickItem* plantItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    for (QQuickItem* child : from->childItems()) {
        if (child->objectName() == name) return child;
        if (auto* found = plantItemNamed(child, name)) return found;
    }
    return nullptr;
}

// Does `act` once it can (a page made on a later frame), trying again a few times.
void plantOnce(std::function<bool()> act, int tries = 200) {
    if (act() || tries <= 0) return;
    QTimer::singleShot(10, qApp, [act, tries] { plantOnce(act, tries - 1); });
}

// Each kind of wrong state, planted on scenes of every page it can be wrong on: the check
// says what is wrong in its words. A scene taken right first (in its own run) leaves its
// subject for the planted one after it, which must not pass on what was there before.
TEST_F(ScenePlantTest, EachKindOfWrongStateFailsOnEveryPageByItsWords) {
    auto& model = m();
    const std::string light = [&] {
        for (const auto& c : model.companies())
            if (c.name == "Side Quest") return c.id;
        return std::string();
    }();
    ASSERT_FALSE(light.empty());
    // Another item of the inbox than the hire request, from another person.
    std::optional<std::string> other;
    std::string hireFrom;
    for (const auto& i : model.snap().openInbox) {
        const Employee* from = i.fromEmployeeId ? model.snap().employee(*i.fromEmployeeId) : nullptr;
        if (!from) continue;
        if (i.kind == InboxKind::hireRequest) hireFrom = from->name;
    }
    for (const auto& i : model.snap().openInbox) {
        const Employee* from = i.fromEmployeeId ? model.snap().employee(*i.fromEmployeeId) : nullptr;
        if (from && i.kind != InboxKind::hireRequest && from->name != hireFrom) {
            other = i.id;
            break;
        }
    }
    ASSERT_TRUE(other && !hireFrom.empty());
    auto planted = [&](const char* name, std::function<void()> setup) {
        auto s = scene(name);
        s.setup = std::move(setup);
        return s;
    };
    auto inLight = [&, light](Route::Kind kind) {
        return [&, light, kind] {
            model.enterWorkspace(light);
            model.navigation().navigate(Route::page(kind));
        };
    };
    auto first = model.companies().front().id;
    auto back = [&, first] { model.enterWorkspace(first); };
    auto apps = scene("14b-apps");
    auto appsSetup = apps.setup;
    // The apps page on its second category.
    apps.setup = [&, appsSetup] {
        back();
        appsSetup();
        plantOnce([&] {
            auto* view = plantItemNamed(w().window()->contentItem(), QStringLiteral("appsView"));
            auto* page = view ? view->property("model").value<QObject*>() : nullptr;
            auto tabs = page ? page->property("tabs").toList() : QVariantList{};
            if (tabs.size() < 2) return false;
            page->setProperty("category", tabs[1].toMap()["id"]);
            return true;
        });
    };
    // The login editor opened right, on its page, for the scene after it.
    auto vaultAdd = scene("15c-vault-add");
    vaultAdd.setup = [&, setup = vaultAdd.setup] {
        model.navigation().navigate(Route::page(Route::Kind::vault));
        setup();
    };
    // The chief's chat opened, then moved to its oldest rows as the CEO would scroll it:
    // let go of its end first, or the chat follows it back. Its picture waits for the plant.
    auto oldest = scene("09-employee");
    auto scrolled = std::make_shared<bool>(false);
    oldest.setup = [&, scrolled, setup = oldest.setup] {
        *scrolled = false;
        setup();
        plantOnce([&, scrolled] {
            auto* list = plantItemNamed(w().window()->contentItem(), QStringLiteral("transcriptList"));
            if (!list || !list->isVisible() || list->property("count").toInt() < 2) return false;
            if (QObject* owner = list->property("owner").value<QObject*>()) owner->setProperty("pinned", false);
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            return *scrolled = true;
        }, 3000);
    };
    oldest.ready = [scrolled] { return *scrolled; };
    // The command bar drawn with nothing in it: its body's items hidden once it is up.
    auto emptyBar = scene("10-command");
    auto emptied = std::make_shared<bool>(false);
    emptyBar.setup = [&, emptied, setup = emptyBar.setup] {
        *emptied = false;
        setup();
        plantOnce([&, emptied] {
            auto* bar = plantItemNamed(w().window()->contentItem(), QStringLiteral("commandBar"));
            if (!bar || !bar->isVisible() || bar->childItems().isEmpty()) return false;
            for (QQuickItem* part : bar->childItems()) part->setVisible(false);
            return *emptied = true;
        }, 3000);
    };
    emptyBar.ready = [emptied] { return *emptied; };
    struct Case {
        const char* kind;
        SD::Scene scene;
        std::string line;
    };
    std::vector<Case> cases = {
        // A sheet or menu that never opens (the editor the scene before opened is closed
        // first).
        {"a sheet", planted("15d-vault-edit", [] {}), "15d-vault-edit: does not open vaultEditor"},
        // The login editor opened on an empty login where the set-up filled one in (after
        // the scene above closed the one left open).
        {"a sheet's fields", planted("15c-vault-add", [&] {
             model.navigation().navigate(Route::page(Route::Kind::vault));
             model.pages().vault().setEditing(VaultDraft{});
         }),
         "15c-vault-add: its sheet vaultEditor holds no text in its fields"},
        // A chat at its oldest rows, not at its end where it opens (the list may have paged
        // more in above by the picture: checked below).
        {"a chat's place", oldest, ""},
        {"a sheet's body", emptyBar, "10-command: its sheet commandBar holds no text"},
        {"a menu", planted("09j-actions-menu", [&] { model.navigation().navigate(Route::employee(nameOf("Ravi Desai"))); }),
         "09j-actions-menu: does not open employeeMenu"},
        {"a sheet", planted("14c-apps-access", [&] { model.navigation().navigate(Route::page(Route::Kind::apps)); }),
         "14c-apps-access: does not open justConnectedSheet"},
        // Another tab of the same page.
        {"a tab", planted("09c-employee-chat", [&] {
             model.clearChatTab(nameOf("Nora Vance"));
             model.navigation().navigate(Route::employee(nameOf("Nora Vance")));
         }),
         "09c-employee-chat: has its Office tab selected, not Pricing thoughts"},
        {"a tab", planted("04-inbox", [&] {
             back();
             model.navigation().navigate(Route::page(Route::Kind::inbox));
             plantOnce([&] {
                 auto* tab = plantItemNamed(w().window()->contentItem(), QStringLiteral("inboxTabResolved"));
                 if (tab) QMetaObject::invokeMethod(tab, "clicked");
                 return tab != nullptr;
             });
         }),
         "04-inbox: has its Resolved tab selected, not Open"},
        {"a tab", planted("06-routines", [&] { model.navigation().navigate(Route::page(Route::Kind::board)); }),
         "06-routines: has its Tasks tab selected, not Routines"},
        // Another person's item in the reading view.
        {"a person", planted("04b-inbox-hire", [&, other] {
             model.navigation().navigate(Route::page(Route::Kind::inbox));
             model.navigation().setInboxFocus(other);
         }),
         ""},
        // The light look on the dark workspace's pages.
        {"a look", planted("03-board", inLight(Route::Kind::board)),
         "03-board: is drawn in the light look, not the dark one of its workspace"},
        {"a look", planted("08-settings", inLight(Route::Kind::settings)),
         "08-settings: is drawn in the light look, not the dark one of its workspace"},
        // Another category of the apps page.
        {"a category", apps, ""},
    };
    // Taken right in a run of its own, so it has the time it needs on a busy machine; its
    // editor stays open for the planted run.
    auto opened = run({vaultAdd}, 45);
    EXPECT_TRUE(opened["15c-vault-add"].empty()) << said(opened["15c-vault-add"]);
    std::vector<SD::Scene> list;
    for (const auto& c : cases) list.push_back(c.scene);
    auto found = run(list, 4);
    ASSERT_EQ(found.size(), list.size());
    for (const auto& c : cases) {
        const auto& problems = found[c.scene.name];
        if (c.line.empty()) continue;
        EXPECT_TRUE(has(problems, c.line)) << c.kind << ": " << c.line << said(problems);
    }
    // Whichever other request the page shows first, its sender is not the hire's.
    auto& reading = found["04b-inbox-hire"];
    EXPECT_TRUE(std::any_of(reading.begin(), reading.end(), [&](const std::string& p) {
        return p.starts_with("04b-inbox-hire: shows ") && p.ends_with(" as its inboxSender, not " + hireFrom) &&
               p != "04b-inbox-hire: shows " + hireFrom + " as its inboxSender, not " + hireFrom;
    })) << said(reading);
    auto& chatPlace = found["09-employee"];
    EXPECT_TRUE(std::any_of(chatPlace.begin(), chatPlace.end(), [](const std::string& p) {
        return p.starts_with("09-employee: its transcriptList stands ") && p.ends_with(", not at its end");
    })) << said(chatPlace);
    auto& category = found["14b-apps"];
    EXPECT_TRUE(std::any_of(category.begin(), category.end(), [](const std::string& p) {
        return p.starts_with("14b-apps: has its ") && p.ends_with(" tab selected, not Popular");
    })) << said(category);

    // A subject there before the set-up: the request's card, made by the scene taken right
    // (and left open, as it leaves it without its ending), is not made again by a set-up
    // that only opens the chat.
    back();
    auto kept = scene("09h-chat-permission");
    kept.ending = nullptr;
    auto right = run({kept}, 45);
    EXPECT_TRUE(right["09h-chat-permission"].empty()) << said(right["09h-chat-permission"]);
    auto again = run({planted("09h-chat-permission",
                              [&] { model.navigation().navigate(Route::employee(nameOf("Iris Chen"))); })},
                     4);
    auto& card = again["09h-chat-permission"];
    EXPECT_TRUE(has(card, "09h-chat-permission: its subject decisionCard~Wants to use Bash is not on screen as made by "
                          "its set-up"))
        << said(card);
}

// What a set-up chose that the check reads anew: the look of the new workspace's wizard,
// the tab the git page opens a worktree on, and the mention the composer scene sends; and
// the permission request that the chat scene raises, answered once it is pictured.
TEST_F(ScenePlantTest, TheWizardsLookTheWorktreesTabAndTheSentMentionFailWhenPlantedWrong) {
    auto& model = m();
    // The wizard in the other look than the one its draft follows.
    auto wizard = scene("12b-mission");
    std::string look;
    for (const auto& e : wizard.content)
        if (e.what == SD::Content::look) look = e.value;
    ASSERT_TRUE(look == "light" || look == "dark") << look;
    const std::string other = look == "light" ? "dark" : "light";
    wizard.setup = [&, other] {
        model.companyFlow().beginNew();
        if (!model.companyFlow().draft()) return;
        auto d = *model.companyFlow().draft();
        d.theme.mode = other == "dark" ? ThemeMode::dark : ThemeMode::light;
        model.companyFlow().set(d);
        model.companyFlow().go(CompanyDraft::Step::mission);
    };
    auto drawn = run({wizard}, 4);
    EXPECT_TRUE(has(drawn["12b-mission"],
                    "12b-mission: is drawn in the " + other + " look, not the " + look + " one of its workspace"))
        << said(drawn["12b-mission"]);
    model.companyFlow().set(std::nullopt);

    // The worktree on another tab than the one it opens on.
    auto git = run({scene("17a-git-changes")}, 45);
    EXPECT_TRUE(git["17a-git-changes"].empty()) << said(git["17a-git-changes"]);
    auto worktree = scene("17b-git-worktree");
    worktree.setup = [&, setup = worktree.setup] {
        setup();
        model.navigation().requestGitTab("History");
    };
    auto tab = run({worktree}, 4);
    EXPECT_TRUE(has(tab["17b-git-worktree"], "17b-git-worktree: has its History tab selected, not Changes"))
        << said(tab["17b-git-worktree"]);

    // The request the chat scene raised is answered once it is pictured: no later scene
    // finds it open in the chat.
    auto raised = [&] {
        for (const auto& i : model.snap().openInbox)
            if (i.kind == InboxKind::permission && i.bodyMD == "Pushing the login-race fix so CI can run it.") return true;
        return false;
    };
    auto permission = run({scene("09h-chat-permission")}, 45);
    EXPECT_TRUE(permission["09h-chat-permission"].empty()) << said(permission["09h-chat-permission"]);
    EXPECT_TRUE(waitUntil([&] { return !raised(); })) << "the scene's request is still open";

    // The mention sent, on screen (the stand-in here gives no reply), then a set-up that
    // only opens the chat again: the mention there before is not its own.
    run({scene("18d-mention-sent")}, 4);
    // Drawn at the chat's end, where the CEO left it: looking for the reply that never came,
    // the run paged back through the chat, and a row out of view is not on screen before
    // the next set-up either. The mention is waited for as delivered: a queued message's row
    // becomes its turn's opener, another row, when the turn takes it.
    auto rowOf = [](QQuickItem* item) {
        for (auto* i = item; i; i = i->parentItem())
            if (auto key = i->property("key"); key.isValid()) return key.toString();
        return QString();
    };
    EXPECT_TRUE(waitUntil([&] {
        auto* list = w().find(QStringLiteral("transcriptList"));
        if (!list) return false;
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        std::function<bool(QQuickItem*)> find = [&](QQuickItem* at) {
            for (QQuickItem* child : at->childItems()) {
                if (child->objectName() == QStringLiteral("ceoBubble") && child->isVisible() &&
                    !LayoutCheck::keptForReuse(child) && !rowOf(child).startsWith(QStringLiteral("queued-")) &&
                    view.intersects(child->mapRectToScene(QRectF(0, 0, child->width(), child->height()))))
                    for (QQuickItem* i : {child, child->parentItem()})
                        if (i && i->property("text").toString().contains(QStringLiteral("Pair with"))) return true;
                if (find(child)) return true;
            }
            return false;
        };
        return find(w().window()->contentItem());
    })) << "the mention is not in the chat as delivered";
    auto again = run({[&] {
                          auto s = scene("18d-mention-sent");
                          s.setup = [&] { DemoScenes::openEngineerChat(model); };
                          return s;
                      }()},
                     4);
    EXPECT_TRUE(has(again["18d-mention-sent"],
                    "18d-mention-sent: its subject ceoBubble~Pair with is not on screen as made by its set-up"))
        << said(again["18d-mention-sent"]);
}

} // namespace
} // namespace didid::test
