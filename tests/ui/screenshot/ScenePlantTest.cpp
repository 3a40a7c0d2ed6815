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
#include "ui/screenshot/SnapshotDriver.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickWindow>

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
        if (!SD::runIfRequested(m(), host)) {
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
    EXPECT_TRUE(has(docs, "07-docs: its docsList holds no rows, not at least 1")) << said(docs);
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

} // namespace
} // namespace didid::test
