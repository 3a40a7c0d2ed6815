// The screenshot driver: its rules (settle times, prefixes, holds, folder names), the
// scene list on the demo workspace, a scene run on a real window with timers that fire
// when told, and the didid executable writing real pictures headless at pixel ratio 2.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "core/query/Q.h"
#include "ui/shared/MentionSearch.h"
#include "ui/demo/DemoScenes.h"
#include "ui/shared/FolderFacts.h"
#include "ui/screenshot/LayoutCheck.h"
#include "ui/screenshot/SnapshotDriver.h"
#include "ui/screenshot/StageTime.h"
#include "support/BesideExecutable.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace didid::test {
namespace {

namespace SD = SnapshotDriver;

// A QML fixture shown in a window of its own; no root (and the component's error) when it
// does not load.
struct ShownFixture {
    ShownFixture(const char* qml, QSize size) {
        qtApp();
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        object.reset(component.create());
        root = qobject_cast<QQuickItem*>(object.get());
        if (!root) {
            error = component.errorString().toStdString();
            return;
        }
        window.resize(size);
        root->setParentItem(window.contentItem());
        window.show();
    }
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow window;
    QQuickItem* root = nullptr;
    std::string error;
};

SD::Env envOf(std::map<std::string, std::string> values) {
    return [values](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

std::vector<std::string> names(const std::vector<SD::Scene>& scenes) {
    std::vector<std::string> out;
    for (const auto& s : scenes)
        out.push_back(s.name);
    return out;
}

// Distinct colours in a coarse sample of the picture: a blank picture has one.
int colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += std::max(1, image.height() / 60))
        for (int x = 0; x < image.width(); x += std::max(1, image.width() / 60))
            seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

TEST(SnapshotRulesTest, SettleTimesPrefixesHoldsAndFolderNames) {
    // Only the tour waits a fixed time (its stage plays on its own clock); pages wait for work.
    EXPECT_EQ(SD::settleSeconds("00b-onboarding-hello"), 3.4);
    EXPECT_EQ(SD::settleSeconds("00g-onboarding-welcome"), 2.8);
    for (const char* page : {"00-picker", "12-company", "11d-designing", "02-org"}) EXPECT_EQ(SD::settleSeconds(page), 0) << page;

    std::vector<SD::Scene> list;
    for (const char* n : {"01-floor", "02-org", "04-inbox", "04b-inbox-hire", "09-employee", "09b-engineer", "10-command"})
        list.push_back({n, [] {}, {}});
    struct Case {
        const char* prefixes;
        std::vector<std::string> expected;
    };
    for (const auto& c : std::vector<Case>{
             {"04,09", {"04-inbox", "04b-inbox-hire", "09-employee", "09b-engineer"}},
             {"09b,0", {"01-floor", "02-org", "04-inbox", "04b-inbox-hire", "09-employee", "09b-engineer"}},
             {",,10,", {"10-command"}},
             {"", {}},
             {"zz", {}},
         })
        EXPECT_EQ(names(SD::withPrefixes(list, c.prefixes)), c.expected) << c.prefixes;

    EXPECT_EQ(SD::holdSeconds("02-org:4", "02-org"), 4.0);
    EXPECT_EQ(SD::holdSeconds("02-org:2.5", "02-org"), 2.5);
    EXPECT_FALSE(SD::holdSeconds("02-org:four", "02-org"));
    EXPECT_FALSE(SD::holdSeconds("02-org:4", "02-or"));
    EXPECT_FALSE(SD::holdSeconds("02-org4", "02-org"));

    EXPECT_EQ(folderDisplayName("/work/my_cool-app"), "My cool app");
    EXPECT_EQ(folderDisplayName("/work/Already"), "Already");
}

TEST(SnapshotRulesTest, TheSummarySaysWhatWasWrittenAndWhatIsMissing) {
    using St = SD::SceneStatus;
    SD::RunSummary summary;
    summary.scenes = {{"00b-hello", St::missing, {"OnboardingFlow.qml"}},
                      {"00c-tool", St::missing, {"OnboardingFlow.qml"}},
                      {"01-floor", St::written, {}},
                      {"02-org", St::failed, {}},
                      {"15a-vault", St::missing, {"VaultView.qml", "OnboardingFlow.qml"}}};
    summary.themeEditor = true;
    summary.waitSeconds = 10;
    summary.settleSeconds = 8;
    summary.workSeconds = 2.5;
    summary.waitRealSeconds = 6;
    summary.restSeconds = 0.2;
    summary.wallSeconds = 12.7;
    EXPECT_EQ(SD::summaryLine(summary),
              "didid: scene run: 1 written, 1 failed, 3 missing (00b-hello, 00c-tool, 15a-vault; not built: "
              "OnboardingFlow.qml, VaultView.qml); 10.0 s of fixed waits (8.0 s settling) taking 6.0 s, 0.0 s awaiting "
              "work, 2.5 s of work, 0.2 s between steps, 12.7 s in all");

    TempDir dir;
    ASSERT_TRUE(SD::writeSummary(dir.path() / "summary.json", summary));
    auto back = SD::readSummary(dir.path() / "summary.json");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scenes, summary.scenes);
    EXPECT_TRUE(back->themeEditor);

    // What the driver saw of a scene and its named waits come back as written.
    summary.scenes[2].page = "FloorView";
    summary.scenes[2].shownPage = "FloorView";
    summary.scenes[2].width = 1000;
    summary.scenes[2].height = 668;
    summary.scenes[2].subjects = {{"floorTitle", {283, 33, 637, 27}, {283, 33, 637, 20}, {255, 9, 736, 650}, SD::Layer::page}};
    summary.scenes[2].missingSubjects = {"floorStat_*"};
    summary.scenes[2].layers = {{"toast", SD::Layer::toast, {700, 18, 280, 60}}};
    summary.scenes[2].problems = {"text clipped"};
    // A sheet's texts and where a list stands.
    summary.scenes[2].content = {{"sheet", "vaultEditor", "filled", "filled", {"ops@moonshot.dev"}, {"Edit login"}},
                                 {"list", "transcriptList", "end", "start", {}, {}, 40, 5, 39, 35},
                                 {"rows", "floorStat_*", "1", "4"}};
    summary.scenes[3].reason = "not ready after 45 s: no orgRootNode";
    summary.fixedWaits = {{"00b-hello", 3.4, "the tour's clock", 1.2}};
    summary.awaitSeconds = 4.5;
    ASSERT_TRUE(SD::writeSummary(dir.path() / "summary.json", summary));
    back = SD::readSummary(dir.path() / "summary.json");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scenes, summary.scenes);
    EXPECT_EQ(back->fixedWaits, summary.fixedWaits);
    EXPECT_DOUBLE_EQ(back->awaitSeconds, 4.5);
    EXPECT_DOUBLE_EQ(back->wallSeconds, 12.7);
    EXPECT_DOUBLE_EQ(back->waitRealSeconds, 6);
    EXPECT_DOUBLE_EQ(back->restSeconds, 0.2);
    EXPECT_FALSE(back->refused);

    SD::RunSummary refused;
    refused.refused = "a fresh data folder is needed";
    EXPECT_EQ(SD::summaryLine(refused), "didid: scene run refused: a fresh data folder is needed");
}

struct DemoFixture : didid::test::WindowTest {
    ModelHarness h{[] {
        ModelHarness::Options o;
        o.env.seedDemo = "1";
        o.env.demoSeed = "3";
        return o;
    }()};
    void SetUp() override {
        h.start();
        ASSERT_TRUE(waitUntil([&] { return !h->snap().employees.empty(); }));
    }
};

TEST_F(DemoFixture, PeopleScenesOnlyForPeopleWhoExist) {
    auto all = names(SD::scenes(h.model(), envOf({})));
    for (const char* n : {"01-floor", "09-employee", "09f-subagents", "09g0-narrow-window", "09b-engineer",
                          "09h-chat-permission", "09i-chat-question", "09k-tasks", "10-command", "11e-candidate", "12e-review"})
        EXPECT_NE(std::find(all.begin(), all.end(), n), all.end()) << n;
    // Scene order follows the script.
    auto at = [&](const char* n) { return std::find(all.begin(), all.end(), n) - all.begin(); };
    EXPECT_LT(at("09e-memory"), at("09f-subagents"));
    EXPECT_LT(at("09i-chat-question"), at("09k-tasks"));
    EXPECT_LT(at("09k-tasks"), at("10-command"));

    auto nobody = names(SD::scenes(h.model(), envOf({{"DIDID_SNAPSHOT_EMPLOYEE", "Nobody Here"}})));
    EXPECT_EQ(std::find(nobody.begin(), nobody.end(), "09b-engineer"), nobody.end());
    EXPECT_EQ(std::find(nobody.begin(), nobody.end(), "09h-chat-permission"), nobody.end());
    EXPECT_EQ(all.size() - nobody.size(), 2u);
}

TEST_F(DemoFixture, TheTasksSceneOpensTheManagersTasksTab) {
    auto list = SD::scenes(h.model(), envOf({}));
    auto scene = std::find_if(list.begin(), list.end(), [](const SD::Scene& s) { return s.name == "09k-tasks"; });
    ASSERT_NE(scene, list.end());
    EXPECT_EQ(scene->needs, (std::vector<std::string>{"EmployeeView.qml", "TasksTab.qml"}));
    const Employee* manager = nullptr;
    for (const auto& e : h->snap().employees)
        if (e.name == "Theo Park") manager = &e;
    ASSERT_TRUE(manager);
    const std::string managerId = manager->id;
    h->navigation().navigate(Route::page(Route::Kind::inbox));
    scene->setup();
    EXPECT_EQ(h->navigation().route(), Route::employee(managerId));
    EXPECT_EQ(h->navigation().employeeTabRequest(), std::optional<std::string>("Tasks"));
}

TEST_F(DemoFixture, ComposerScenesOpenTheEngineersChatWithTheirPrefill) {
    auto list = SD::scenes(h.model(), envOf({}));
    auto all = names(list);
    auto at = [&](const char* n) { return std::find(all.begin(), all.end(), n) - all.begin(); };
    EXPECT_LT(at("17a-git-changes"), at("18a-slash-menu"));
    // The apps scenes run between the light workspace and the git page.
    EXPECT_LT(at("13-light"), at("14a-apps-settings-nokey"));
    EXPECT_LT(at("14a-apps-settings-nokey"), at("14b-apps"));
    EXPECT_LT(at("14d-apps-settings"), at("17a-git-changes"));
    const Employee* engineer = nullptr;
    for (const auto& e : h->snap().employees)
        if (e.name == DemoScenes::seniorEngineer) engineer = &e;
    ASSERT_TRUE(engineer);
    const std::string engineerId = engineer->id;
    struct Case {
        const char* scene;
        const char* prefill;
    };
    for (const auto& c : std::vector<Case>{{"18a-slash-menu", "/"},
                                           {"18b-slash-filtered", "/re"},
                                           {"18c-mention-menu", "Can you and @b"},
                                           {"18d-mention-sent", ""}}) {
        auto scene = std::find_if(list.begin(), list.end(), [&](const SD::Scene& s) { return s.name == c.scene; });
        ASSERT_NE(scene, list.end()) << c.scene;
        // Shown only once the page and the composer are built.
        EXPECT_EQ(scene->needs, (std::vector<std::string>{"EmployeeView.qml", "ComposerCard.qml"})) << c.scene;
        h->navigation().navigate(Route::page(Route::Kind::inbox));
        h->navigation().requestEmployeeTab("Profile");
        scene->setup();
        EXPECT_EQ(h->navigation().route(), Route::employee(engineerId)) << c.scene;
        EXPECT_EQ(h->navigation().employeeTabRequest(), std::optional<std::string>("Chat")) << c.scene;
        EXPECT_EQ(h->composerPrefill(), std::optional<std::string>(c.prefill)) << c.scene;
    }
    // The sent mention makes the demo repository and writes in the background: the test
    // ends after them, not with git still running under a stopping office.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& msg : h.read([&](Connection& c) { return Q::inboxMessages(c, engineerId, false, 50); }))
                if (msg.fromKind == ActorKind::human && msg.bodyMD.starts_with("Pair with @")) return true;
            return false;
        },
        std::chrono::seconds(20)));
    // The model panel opens over the same chat, after the sent mention.
    EXPECT_EQ(at("18e-model-panel"), at("18d-mention-sent") + 1);
    auto panel = std::find_if(list.begin(), list.end(), [](const SD::Scene& s) { return s.name == "18e-model-panel"; });
    ASSERT_NE(panel, list.end());
    EXPECT_EQ(panel->needs, (std::vector<std::string>{"EmployeeView.qml", "ComposerCard.qml", "ModelMenu.qml"}));
    h->navigation().navigate(Route::page(Route::Kind::inbox));
    panel->setup();
    EXPECT_EQ(h->navigation().route(), Route::employee(engineerId));
}

TEST_F(DemoFixture, TheSentMentionNamesTheManagerAndTheProjectFile) {
    const auto people = h->snap().employees;
    const Employee* manager = nullptr;
    const Employee* engineer = nullptr;
    for (const auto& e : people) {
        if (e.name == "Theo Park") manager = &e;
        if (e.name == DemoScenes::seniorEngineer) engineer = &e;
    }
    ASSERT_TRUE(manager && engineer);
    Project withFolder = Project::make("p1", "c1", "App", std::string("/work/app"), std::nullopt, "", 0);
    Project noFolder = Project::make("p2", "c1", "Notes", std::nullopt, std::nullopt, "", 0);
    Project emptyFolder = Project::make("p3", "c1", "Notes", std::string(""), std::nullopt, "", 0);

    auto sent = SD::mentionSend(people, &withFolder);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->employeeId, engineer->id);
    EXPECT_EQ(sent->projectId, "p1");
    EXPECT_EQ(sent->text, "Pair with @Theo Park on `/work/app/Sources/App/Budget.swift`, the remaining amount goes "
                          "negative\n\n" +
                              std::string(MentionNote::pathsNote) + "\n(People mentioned: Theo Park, " + manager->title +
                              ", id " + manager->id + ")");

    std::vector<Employee> withoutEngineer;
    for (const auto& e : people)
        if (e.id != engineer->id) withoutEngineer.push_back(e);
    EXPECT_FALSE(SD::mentionSend(people, &noFolder));
    EXPECT_FALSE(SD::mentionSend(people, &emptyFolder));
    EXPECT_FALSE(SD::mentionSend(people, nullptr));
    EXPECT_FALSE(SD::mentionSend(withoutEngineer, &withFolder));
}

// The mention scene sends its message in the current project: in the folder the project
// already has, or, when it has none (the git scene left out of the run), in the demo
// repository made first, whose file the message names.
TEST_F(DemoFixture, TheMentionSceneSendsItsMessageInTheProjectsFolder) {
    const Employee* engineer = nullptr;
    for (const auto& e : h->snap().employees)
        if (e.name == DemoScenes::seniorEngineer) engineer = &e;
    ASSERT_TRUE(engineer && h->currentProject());
    const std::string engineerId = engineer->id, projectId = h->currentProject()->id;
    auto list = SD::scenes(h.model(), envOf({}));
    auto scene = std::find_if(list.begin(), list.end(), [](const SD::Scene& s) { return s.name == "18d-mention-sent"; });
    ASSERT_NE(scene, list.end());
    auto sentTexts = [&] {
        std::vector<std::string> out;
        for (const auto& msg : h.read([&](Connection& c) { return Q::inboxMessages(c, engineerId, false, 50); }))
            if (msg.fromKind == ActorKind::human && msg.bodyMD.starts_with("Pair with @")) out.push_back(msg.bodyMD);
        return out;
    };
    auto prefix = [](const std::string& folder) {
        return "Pair with @Theo Park on `" + folder + "/Sources/App/Budget.swift`, the remaining amount goes negative";
    };
    const auto repo = std::filesystem::path(*h->environment().dataDir) / "kestrel-app";

    // No folder: the demo repository is made, the project takes it and the message names it;
    // no task is made for the engineer, so the message's turn is the chat's.
    ASSERT_FALSE(h->currentProject()->path);
    scene->setup();
    ASSERT_TRUE(waitUntil([&] { return !sentTexts().empty(); }, std::chrono::seconds(20)));
    ASSERT_EQ(sentTexts().size(), 1u);
    EXPECT_TRUE(sentTexts()[0].starts_with(prefix(repo.string()))) << sentTexts()[0];
    EXPECT_TRUE(std::filesystem::exists(repo / "Sources/App/Budget.swift"));
    auto project = h.read([&](Connection& c) { return Q::byId<Project>(c, projectId); });
    ASSERT_TRUE(project);
    EXPECT_EQ(project->path, std::optional<std::string>(repo.string()));
    EXPECT_FALSE(h.read([](Connection& c) {
        return c.fetchOne<WorkTask>("SELECT * FROM task WHERE title = 'Fix the login race'");
    }));

    // A folder already there: sent in it at once, nothing made again.
    const auto other = h.dir().path() / "elsewhere";
    std::filesystem::create_directories(other);
    h.call([&](OfficeService& s) {
        ProjectChange change;
        change.path = other.string();
        s.updateProject(projectId, change);
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return h->currentProject() && h->currentProject()->path == other.string(); }));
    scene->setup();
    ASSERT_TRUE(waitUntil([&] { return sentTexts().size() == 2; }, std::chrono::seconds(20)));
    EXPECT_TRUE(sentTexts()[0].starts_with(prefix(other.string()))) << sentTexts()[0];
    EXPECT_FALSE(std::filesystem::exists(other / "Sources"));
}

const SD::Scene* sceneNamed(const std::vector<SD::Scene>& list, const std::string& name) {
    auto it = std::find_if(list.begin(), list.end(), [&](const SD::Scene& s) { return s.name == name; });
    return it == list.end() ? nullptr : &*it;
}

// The tour's scenes come after the picker and before the floor, show the tour's view, and
// write its state one value at a time; the floor ends the tour.
TEST_F(DemoFixture, TourScenesWriteTheTourStateOneValueAtATime) {
    auto list = SD::scenes(h.model(), envOf({}));
    using S = OnboardingState::Scene;
    struct Case {
        const char* scene;
        std::function<void(OnboardingState&)> expect;
    };
    OnboardingState want;
    std::optional<OnboardingState::Time> hiredAt;
    const std::vector<Case> cases = {
        {"00b-onboarding-hello", [](OnboardingState&) {}},
        {"00c-onboarding-tool",
         [](OnboardingState& s) {
             s.name = "Alex";
             s.scene = S::chief;
         }},
        {"00c1-onboarding-company", [](OnboardingState&) {}},
        {"00c2-onboarding-chief", [](OnboardingState& s) { s.chiefName = "Nora Vance"; }},
        {"00c3-onboarding-org", [](OnboardingState& s) { s.scene = S::team; }},
        {"00d-onboarding-hire", [](OnboardingState& s) { s.scene = S::hire; }},
        {"00d2-onboarding-hired", [&](OnboardingState& s) { s.hiredAt = hiredAt; }},
        {"00e-onboarding-engine", [](OnboardingState& s) { s.scene = S::engine; }},
        {"00f-onboarding-projects", [](OnboardingState& s) { s.scene = S::projects; }},
        {"00f2-onboarding-switched", [](OnboardingState&) {}},
        {"00g-onboarding-welcome", [](OnboardingState& s) { s.scene = S::welcome; }},
    };
    ASSERT_GE(list.size(), cases.size() + 2);
    EXPECT_EQ(list[0].name, "00-picker");
    EXPECT_EQ(list[cases.size() + 1].name, "01-floor");
    // A stale state from before the run is replaced by a fresh one.
    OnboardingState stale;
    stale.scene = S::engine;
    stale.name = "Someone";
    h->setOnboarding(stale);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& scene = list[i + 1];
        ASSERT_EQ(scene.name, cases[i].scene);
        EXPECT_EQ(scene.needs, std::vector<std::string>{"OnboardingFlow.qml"}) << scene.name;
        auto before = std::chrono::steady_clock::now();
        scene.setup();
        ASSERT_TRUE(h->onboarding()) << scene.name;
        if (scene.name == "00d2-onboarding-hired") {
            ASSERT_TRUE(h->onboarding()->hiredAt);
            EXPECT_GE(*h->onboarding()->hiredAt, before);
            hiredAt = h->onboarding()->hiredAt;
        }
        cases[i].expect(want);
        EXPECT_EQ(*h->onboarding(), want) << scene.name;
    }
    EXPECT_EQ(SD::settleSeconds("00b-onboarding-hello"), 3.4);
    EXPECT_EQ(SD::settleSeconds("00f-onboarding-projects"), 1.4);

    sceneNamed(list, "01-floor")->setup();
    EXPECT_FALSE(h->onboarding());
    EXPECT_EQ(h->navigation().route(), Route::page(Route::Kind::floor));

    // Without the hello scene's state, the later ones change nothing.
    for (const char* name : {"00c-onboarding-tool", "00c2-onboarding-chief", "00d2-onboarding-hired", "00g-onboarding-welcome"}) {
        sceneNamed(list, name)->setup();
        EXPECT_FALSE(h->onboarding()) << name;
    }
}

// The tour's stage in a scene run stands still while the run photographs, however long
// that takes, and its timers fire at their own moments while it plays: the carousel's turn
// is as old in the picture on any machine.
TEST(StageTimeTest, TimersFireAtTheirOwnMomentsAndTimeStandsStillBetweenPlays) {
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::now();
    auto stage = std::make_shared<SD::StageTime>(start);
    auto pace = std::make_shared<ManualUiTimers>();
    QObject context;
    std::vector<std::pair<std::string, std::chrono::milliseconds>> fired;
    auto at = [&](std::string what) {
        return [&, what] {
            fired.emplace_back(what, std::chrono::duration_cast<std::chrono::milliseconds>(stage->now() - start));
        };
    };
    stage->after(2200ms, &context, [&] {
        at("turn")();
        stage->after(2800ms, &context, at("second turn"));
        stage->after(100ms, &context, at("asked while firing"));
    });
    {
        QObject gone;
        stage->after(10ms, &gone, at("gone"));
    }
    auto play = [&](std::chrono::milliseconds span) {
        bool done = false;
        stage->play(span, pace, &context, [&] { done = true; });
        for (int i = 0; i < 10000 && !done; ++i) pace->advance(16ms);
        ASSERT_TRUE(done);
    };

    play(1400ms);
    EXPECT_EQ(stage->now() - start, 1400ms);
    EXPECT_TRUE(fired.empty());
    // Photographing takes real time; the stage does not move.
    pace->advance(10s);
    EXPECT_EQ(stage->now() - start, 1400ms);
    EXPECT_TRUE(fired.empty());

    play(1800ms);
    EXPECT_EQ(stage->now() - start, 3200ms);
    using Fired = std::vector<std::pair<std::string, std::chrono::milliseconds>>;
    EXPECT_EQ(fired, (Fired{{"turn", 2200ms}, {"asked while firing", 2300ms}}));

    play(2000ms);
    EXPECT_EQ(fired.back(), (std::pair<std::string, std::chrono::milliseconds>{"second turn", 5000ms}));
}

// Every scene of the wizards, apps, git, composer and vault is taken even when the person
// it would show is missing; the set-up then does nothing.
TEST(SnapshotScenesTest, TheAppsProfileSceneIsTakenWithoutAChief) {
    ModelHarness empty;
    empty.start();
    auto list = SD::scenes(empty.model(), envOf({}));
    auto profile = sceneNamed(list, "14e-apps-profile");
    ASSERT_TRUE(profile);
    EXPECT_FALSE(sceneNamed(list, "09-employee"));
    empty->navigation().navigate(Route::page(Route::Kind::settings));
    profile->setup();
    EXPECT_EQ(empty->navigation().route(), Route::page(Route::Kind::settings));
    EXPECT_FALSE(empty->navigation().employeeTabRequest());
}

TEST_F(DemoFixture, TheAppsProfileSceneOpensTheChiefsProfile) {
    auto list = SD::scenes(h.model(), envOf({}));
    auto profile = sceneNamed(list, "14e-apps-profile");
    ASSERT_TRUE(profile);
    const std::string chief = *h->snap().company->chiefOfStaffId;
    h->navigation().navigate(Route::page(Route::Kind::inbox));
    profile->setup();
    EXPECT_EQ(h->navigation().route(), Route::employee(chief));
    EXPECT_EQ(h->navigation().employeeTabRequest(), std::optional<std::string>("Profile"));
}

TEST_F(DemoFixture, WithoutTheFolderVariableNothingRuns) {
    SD::Host host;
    host.timers = std::make_shared<ManualUiTimers>();
    host.env = envOf({{"DIDID_SNAPSHOT_ONLY", "x"}, {"DIDID_SNAPSHOT_ROUTE", "inbox"}});
    EXPECT_FALSE(SD::runIfRequested(h.model(), host));
}

// A single shot of the engineer with DIDID_SNAPSHOT_PLAN shows the chat in plan mode: the
// engineer's conversation joins the plan-mode set, without asking the agent.
TEST_F(DemoFixture, ASingleShotOfTheEngineerWithPlanShowsPlanModeOn) {
    const Employee* engineer = nullptr;
    for (const auto& e : h->snap().employees)
        if (e.name == DemoScenes::seniorEngineer) engineer = &e;
    ASSERT_TRUE(engineer);
    const std::string engineerId = engineer->id;
    ASSERT_TRUE(h->currentProject());
    const std::string projectId = h->currentProject()->id;
    auto session = h.read([&](Connection& c) {
        return Q::latestActiveSessionInProject(c, engineerId, SessionScope::main, projectId);
    });
    ASSERT_TRUE(session) << "the demo's engineer has a conversation";
    for (bool plan : {false, true}) {
        SCOPED_TRACE(plan ? "with the variable" : "without it");
        std::map<std::string, std::string> vars = {{"DIDID_SNAPSHOT_DIR", (h.dir().path() / "shots").string()},
                                                   {"DIDID_SNAPSHOT_ONLY", "plan"},
                                                   {"DIDID_SNAPSHOT_ROUTE", "engineer"}};
        if (plan) vars["DIDID_SNAPSHOT_PLAN"] = "1";
        auto timers = std::make_shared<ManualUiTimers>();
        SD::Host host;
        host.timers = timers;
        host.quit = [] {};
        host.env = envOf(vars);
        ASSERT_TRUE(SD::runIfRequested(h.model(), host));
        ASSERT_EQ(timers->pending(), 1u);
        timers->advance(std::chrono::seconds(3));
        // The shot's last step is its picture's wait: the route's work is done by then.
        ASSERT_TRUE(waitUntil([&] { return timers->pending() > 0; }));
        EXPECT_EQ(h->navigation().route(), Route::employee(engineerId));
        EXPECT_EQ(h->liveState().live().planMode.count(session->id), plan ? 1u : 0u);
    }
}

// A window whose colour the scenes set, standing in for the main window.
struct Stage {
    QQuickWindow window;
    QQuickItem* fill = nullptr;
    Stage() {
        window.resize(640, 400);
        window.setColor(Qt::white);
        window.show();
    }
    void paint(QColor c) { window.setColor(c); }
};

// A scene is pictured once its subjects are on screen and a frame holds still, not after a
// set time; one whose subject never comes is pictured at the limit and failed with what
// was missing; the only fixed wait is the hold, named in the summary.
TEST_F(DemoFixture, SceneRunPicturesEachSceneOnceItsSubjectIsOnScreen) {
    Stage stage;
    auto timers = std::make_shared<ManualUiTimers>();
    auto dir = h.dir().path() / "shots";
    bool quit = false;
    SD::Host host;
    host.timers = timers;
    host.quit = [&] { quit = true; };
    host.env = envOf({{"DIDID_SNAPSHOT_DIR", dir.string()}, {"DIDID_SNAPSHOT_HOLD", "a-red:4"}});
    host.hasView = [](const std::string& v) { return v != "Missing.qml"; };
    host.inspect = [](QQuickWindow&, const std::string& scene) {
        return scene == "a-red" ? std::vector<std::string>{"looked at"} : std::vector<std::string>{};
    };
    auto subject = [&](const char* name, QRectF at) {
        auto* item = new QQuickItem(stage.window.contentItem());
        item->setObjectName(name);
        item->setPosition(at.topLeft());
        item->setSize(at.size());
    };
    bool workDone = false;
    auto scene = [](std::string name, std::function<void()> setup, std::vector<std::string> needs,
                    std::vector<std::string> subjects) {
        SD::Scene s{std::move(name), std::move(setup), std::move(needs)};
        s.subjects = std::move(subjects);
        return s;
    };
    // A toast the first scene leaves is gone when the next one is set up.
    size_t toastsAtLate = 99;
    host.scenes = [&] {
        auto late = scene("c-late", [&] {
            toastsAtLate = h->notices().toasts().size();
            stage.paint(Qt::blue);
        }, {}, {"lateSubject"});
        late.ready = [&] { return workDone; };
        return std::vector<SD::Scene>{scene("a-red", [&] {
                                          stage.paint(Qt::red);
                                          subject("redSubject", {10, 20, 100, 50});
                                          h->notices().report(std::string("Could not reach the inbox"));
                                      }, {"Here.qml"}, {"redSubject"}),
                                      scene("b-gone", [&] { stage.paint(Qt::green); }, {"Missing.qml"}, {}),
                                      late,
                                      scene("d-never", [&] { stage.paint(Qt::yellow); }, {}, {"neverSubject"})};
    };
    auto shot = [&](const char* name) { return std::filesystem::exists(dir / (std::string(name) + ".png")); };
    auto step = [&](int times) {
        for (int i = 0; i < times; ++i) {
            timers->advance(std::chrono::milliseconds(50));
            QCoreApplication::processEvents();
        }
    };
    ASSERT_TRUE(SD::runIfRequested(h.model(), host));
    step(4); // the window is there: a-red is set up, its subject found, a frame that holds still
    ASSERT_TRUE(shot("a-red"));
    step(4 * 20 - 1); // the hold
    step(20);
    // c-late's subject and work are not there: no picture however long it waits for them.
    EXPECT_FALSE(shot("c-late"));
    subject("lateSubject", {300, 200, 40, 40});
    step(20);
    EXPECT_FALSE(shot("c-late"));
    workDone = true;
    step(4);
    ASSERT_TRUE(shot("c-late"));
    EXPECT_EQ(toastsAtLate, 0u);
    EXPECT_FALSE(shot("d-never"));
    step(45 * 20 + 10);
    ASSERT_TRUE(shot("d-never"));
    step(2);
    EXPECT_TRUE(quit);
    EXPECT_FALSE(shot("b-gone"));

    using St = SD::SceneStatus;
    auto summary = SD::readSummary(dir / "summary.json");
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->refused);
    ASSERT_EQ(summary->scenes.size(), 4u);
    const auto& red = summary->scenes[0];
    EXPECT_EQ(red.status, St::written);
    ASSERT_EQ(red.subjects.size(), 1u);
    EXPECT_EQ(red.subjects[0].rect, (SD::Box{10, 20, 100, 50}));
    EXPECT_EQ(red.subjects[0].shown, (SD::Box{10, 20, 100, 50}));
    EXPECT_EQ(red.problems, std::vector<std::string>{"looked at"});
    EXPECT_EQ(red.width, 640);
    EXPECT_EQ(summary->scenes[1].status, St::missing);
    EXPECT_EQ(summary->scenes[1].missingViews, std::vector<std::string>{"Missing.qml"});
    EXPECT_EQ(summary->scenes[2].status, St::written);
    const auto& never = summary->scenes[3];
    EXPECT_EQ(never.status, St::failed);
    EXPECT_EQ(never.reason, "not ready after 45 s: no neverSubject");
    EXPECT_EQ(never.missingSubjects, std::vector<std::string>{"neverSubject"});
    // The hold is the run's one fixed wait, named with its reason.
    ASSERT_EQ(summary->fixedWaits.size(), 1u);
    EXPECT_EQ(summary->fixedWaits[0].what, "a-red hold");
    EXPECT_DOUBLE_EQ(summary->fixedWaits[0].seconds, 4);
    EXPECT_FALSE(summary->fixedWaits[0].why.empty());
    EXPECT_DOUBLE_EQ(summary->waitSeconds, 4);
    EXPECT_DOUBLE_EQ(summary->settleSeconds, 0);

    QImage redShot(QString::fromStdString((dir / "a-red.png").string()));
    QImage blueShot(QString::fromStdString((dir / "c-late.png").string()));
    ASSERT_FALSE(redShot.isNull());
    EXPECT_EQ(redShot.size(), QSize(640, 400) * stage.window.devicePixelRatio());
    EXPECT_EQ(QColor(redShot.pixel(320, 200)), QColor(Qt::red));
    EXPECT_EQ(QColor(blueShot.pixel(320, 100)), QColor(Qt::blue));
}

// Without a test's own inspection, the run looks over each picture with the layout check:
// two texts printed over each other go into the scene's report, named, and a tidy scene
// has none.
TEST_F(DemoFixture, SceneRunWritesTheLayoutChecksFindingsIntoItsScenes) {
    Stage stage;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Item {
            width: 640; height: 400
            Text { objectName: "tidyTitle"; x: 20; y: 20; text: "Team"; font.pixelSize: 16 }
            Item {
                objectName: "overprinted"
                visible: false
                x: 20; y: 200; width: 300; height: 60
                Text { text: "2 direct reports"; font.pixelSize: 16 }
                Text { x: 20; text: "Hire a report"; font.pixelSize: 16 }
            }
        }
    )", QUrl(QStringLiteral("qrc:/overprint.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto* page = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(page) << component.errorString().toStdString();
    page->setParentItem(stage.window.contentItem());
    auto* overprinted = page->findChild<QQuickItem*>("overprinted");

    auto timers = std::make_shared<ManualUiTimers>();
    auto dir = h.dir().path() / "shots";
    bool quit = false;
    SD::Host host;
    host.timers = timers;
    host.quit = [&] { quit = true; };
    host.env = envOf({{"DIDID_SNAPSHOT_DIR", dir.string()}});
    host.hasView = [](const std::string&) { return true; };
    host.scenes = [&] {
        SD::Scene tidy{"a-tidy", [] {}, {}};
        tidy.subjects = {"tidyTitle"};
        SD::Scene overprint{"b-overprint", [&] { overprinted->setVisible(true); }, {}};
        overprint.subjects = {"overprinted"};
        return std::vector<SD::Scene>{tidy, overprint};
    };
    ASSERT_TRUE(SD::runIfRequested(h.model(), host));
    for (int i = 0; i < 400 && !quit; ++i) {
        timers->advance(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(quit);
    auto summary = SD::readSummary(dir / "summary.json");
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->scenes.size(), 2u);
    EXPECT_EQ(summary->scenes[0].problems, std::vector<std::string>{});
    const auto& problems = summary->scenes[1].problems;
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with("overlap: \"2 direct reports\"")) << problems[0];
    EXPECT_NE(problems[0].find("\"Hire a report\""), std::string::npos) << problems[0];
}

// What the driver sees of a scene: a subject down a long list is scrolled into view before
// the picture (in the list's own coordinates, whatever its content item is called), a
// "name~words" subject is the one of its name holding the words, a subject not made is
// named missing, and a toast over the page is a layer of its own.
TEST(SnapshotLookTest, SubjectsAreScrolledIntoViewAndFoundByNameAndWords) {
    ShownFixture fixture(R"(
        import QtQuick
        Item {
            width: 400; height: 300
            Flickable {
                objectName: "list"
                y: 50; width: 400; height: 200
                clip: true
                contentHeight: 2000
                // A page may give this name to something else.
                property Item contentItem: null
                Rectangle { objectName: "bubble"; y: 100; width: 100; height: 40
                            property string text: "Hello there" }
                Rectangle { objectName: "bubble"; y: 1500; width: 100; height: 40
                            property string text: "Pair with Theo" }
                Rectangle { objectName: "row_7"; y: 1560; width: 300; height: 30 }
            }
            Rectangle { objectName: "toast"; x: 250; y: 10; width: 140; height: 40 }
        }
    )", QSize(400, 300));
    ASSERT_TRUE(fixture.root) << fixture.error;
    QQuickItem* root = fixture.root;
    QQuickWindow& window = fixture.window;
    auto* list = root->findChild<QQuickItem*>("list");

    SD::Scene scene{"s", [] {}, {}};
    scene.subjects = {"bubble~Pair with", "row_*", "absent"};
    SD::SceneReport report;
    SD::look(window, nullptr, scene, report);
    EXPECT_EQ(report.missingSubjects, std::vector<std::string>{"absent"});
    ASSERT_EQ(report.subjects.size(), 2u);
    // The list moved so the last subject asked for shows; the room is the list's view.
    double y = list->property("contentY").toDouble();
    EXPECT_GT(y, 1500 - 200);
    SD::look(window, nullptr, scene, report);
    ASSERT_EQ(report.subjects.size(), 2u);
    for (const auto& s : report.subjects) {
        EXPECT_EQ(s.room, (SD::Box{0, 50, 400, 200})) << s.name;
        EXPECT_EQ(s.shown, s.rect) << s.name << " is not wholly in view";
        EXPECT_EQ(s.layer, SD::Layer::page);
    }
    EXPECT_EQ(report.subjects[0].rect.h, 40);
    EXPECT_EQ(report.subjects[1].rect.w, 300);
    ASSERT_EQ(report.layers.size(), 1u);
    EXPECT_EQ(report.layers[0], (SD::LayerShot{"toast", SD::Layer::toast, {250, 10, 140, 40}}));

    // The first bubble, without the words, is the one near the top.
    list->setProperty("contentY", 0);
    scene.subjects = {"bubble"};
    SD::look(window, nullptr, scene, report);
    ASSERT_EQ(report.subjects.size(), 1u);
    EXPECT_EQ(report.subjects[0].rect, (SD::Box{0, 150, 100, 40}));
}

// What a scene's set-up chose is read from what is drawn inside its page: the selected
// tab's drawn text (not the page model's tab), the rows drawn in view (not the list's
// count), the person within the page (not a name elsewhere in the window); a "+" subject
// and a sheet count only when made or changed after the set-up.
TEST(SnapshotLookTest, WhatTheSetUpChoseIsReadFromTheDrawnPage) {
    ShownFixture fixture(R"(
        import QtQuick
        Item {
            width: 600; height: 400
            property bool later: false
            Item {
                width: 100; height: 400
                Text { objectName: "employeeName"; text: "Theo Park"; width: 90; height: 20 }
            }
            Item {
                objectName: "page"
                property string pageType: "EmployeeView"
                property QtObject model: QtObject { property string tab: "Chat" }
                x: 100; width: 500; height: 400
                Text { objectName: "employeeName"; text: "Iris Chen"; width: 90; height: 20 }
                Item { objectName: "conversationTab"; property string title: "Office"; property bool selected: false
                       y: 30; width: 60; height: 20 }
                Item { objectName: "conversationTab"; property string title: "Pricing thoughts"
                       property bool selected: true; x: 70; y: 30; width: 60; height: 20 }
                Flickable {
                    y: 60; width: 500; height: 100
                    clip: true
                    contentHeight: 1000
                    property int count: 40
                    Repeater { model: 10; Rectangle { objectName: "row"; y: index * 40; width: 100; height: 30 } }
                }
                Rectangle { objectName: "bubble"; y: 200; width: 100; height: 20; property string text: "report back here" }
                Rectangle { objectName: "bubble"; y: 230; width: 100; height: 20; visible: later
                            property string text: "report back here" }
                Rectangle { objectName: "menu"; y: 260; width: 100; height: 20
                            Text { text: "Rename"; width: 60; height: 16 } }
                Rectangle { objectName: "sheet"; y: 290; width: 100; height: 20; visible: later
                            Text { text: "Edit login"; width: 60; height: 16 } }
            }
        }
    )", QSize(600, 400));
    ASSERT_TRUE(fixture.root) << fixture.error;
    QQuickItem* root = fixture.root;
    QQuickWindow& window = fixture.window;

    using C = SD::Content;
    SD::Scene scene{"s", [] {}, {}};
    scene.subjects = {"+bubble~report back here"};
    scene.content = {{C::tab, "", "Pricing thoughts"}, {C::rows, "row", "4"},      {C::person, "employeeName", "Theo Park"},
                     {C::sheet, "menu", "open"},      {C::sheet, "sheet", "open"}, {C::look, "", "dark"}};
    auto before = SD::drawnBefore(window, scene);
    SD::SceneReport report;
    SD::look(window, nullptr, scene, report, before);
    auto seen = [&] {
        std::vector<std::string> out;
        for (const auto& c : report.content) out.push_back(c.seen);
        return out;
    };
    // Before the set-up made anything: the reply there already and the open menu are not
    // its own; three rows show of the forty the list holds; the name beside the page is
    // not the page's; a look is read only from a picture.
    EXPECT_EQ(seen(), (std::vector<std::string>{"Pricing thoughts", "3", "Iris Chen", "open before its set-up", "", ""}));
    EXPECT_EQ(report.missingSubjects, std::vector<std::string>{"+bubble~report back here"});
    root->setProperty("later", true);
    SD::look(window, nullptr, scene, report, before);
    EXPECT_EQ(report.missingSubjects, std::vector<std::string>{});
    ASSERT_EQ(report.subjects.size(), 1u);
    EXPECT_EQ(report.subjects[0].rect.y, 230);
    EXPECT_EQ(seen()[4], "open");
}

// Where a list stands is read from the rows it draws in view: a list view laid out from
// the bottom (the chat, its newest row at index 0) at its end, its start and between, by
// the index of each row in view from the top down; a column in a flickable by its drawn
// rows. A sheet holds the text of its fields as drawn (a hidden entry's dots, never its
// secret; a placeholder is none) and of its labels; one with its body hidden holds none.
TEST(SnapshotLookTest, WhereAListStandsAndWhatASheetHoldsAreReadFromWhatIsDrawn) {
    ShownFixture fixture(R"(
        import QtQuick
        Item {
            width: 600; height: 400
            Item {
                objectName: "page"
                property string pageType: "EmployeeView"
                width: 600; height: 400
                ListView {
                    objectName: "chat"
                    width: 200; height: 100
                    clip: true
                    verticalLayoutDirection: ListView.BottomToTop
                    model: 20
                    header: Item { width: 200; height: 10 }
                    delegate: Rectangle { width: 200; height: 30 }
                }
                Flickable {
                    objectName: "flick"
                    x: 220; width: 150; height: 100
                    clip: true
                    contentHeight: column.height
                    Column {
                        id: column
                        objectName: "rows"
                        width: 150
                        Repeater { model: 8; Rectangle { width: 150; height: 30 } }
                    }
                }
                Rectangle {
                    objectName: "filled"
                    x: 400; width: 180; height: 120
                    Text { text: "Edit login"; width: 100; height: 20 }
                    TextInput { y: 30; width: 100; height: 20; text: "Wq4tz-Hn8pK"; echoMode: TextInput.Password }
                    TextInput { y: 60; width: 100; height: 20
                                Text { text: "Username"; width: 100; height: 20; visible: !parent.text } }
                }
                Rectangle {
                    objectName: "labelled"
                    x: 400; y: 130; width: 180; height: 60
                    Text { text: "Slack is connected"; width: 100; height: 20 }
                    TextInput { y: 30; width: 100; height: 20 }
                }
                Rectangle {
                    objectName: "bare"
                    x: 400; y: 200; width: 180; height: 60
                    Item { objectName: "body"; width: 180; height: 60; visible: false
                           Text { text: "Rename"; width: 100; height: 20 } }
                }
            }
        }
    )", QSize(600, 400));
    ASSERT_TRUE(fixture.root) << fixture.error;
    QQuickItem* root = fixture.root;
    QQuickWindow& window = fixture.window;
    auto* chat = root->findChild<QQuickItem*>("chat");
    auto* flick = root->findChild<QQuickItem*>("flick");
    ASSERT_TRUE(chat && flick);

    using C = SD::Content;
    SD::Scene scene{"s", [] {}, {}};
    scene.content = {{C::list, "chat", "end"},      {C::list, "rows", "start"},    {C::sheet, "filled", "filled"},
                     {C::sheet, "labelled", "open"}, {C::sheet, "bare", "open"}, {C::list, "absent", "rows"}};
    SD::SceneReport report;
    auto looked = [&] {
        QCoreApplication::processEvents();
        SD::look(window, nullptr, scene, report);
        return report.content;
    };
    auto stand = [](const SD::ContentShot& c) {
        return std::vector<int>{c.rowCount, c.rowsInView, c.firstInView, c.lastInView};
    };
    auto content = looked();
    ASSERT_EQ(content.size(), 6u);
    // At its end, the newest rows: 0 to 2 above its header at the bottom.
    EXPECT_EQ(content[0].seen, "end");
    EXPECT_EQ(stand(content[0]), (std::vector<int>{20, 3, 2, 0}));
    EXPECT_TRUE(SD::holds(content[0]));
    EXPECT_EQ(content[1].seen, "start");
    EXPECT_EQ(stand(content[1]), (std::vector<int>{8, 4, 0, 3}));
    EXPECT_EQ(content[2].seen, "filled");
    ASSERT_EQ(content[2].fields.size(), 1u);
    EXPECT_EQ(content[2].fields[0].find("Wq4tz"), std::string::npos) << content[2].fields[0];
    EXPECT_EQ(content[2].texts, (std::vector<std::string>{"Edit login"}));
    EXPECT_EQ(content[3].seen, "open");
    EXPECT_EQ(content[3].texts, (std::vector<std::string>{"Slack is connected"}));
    EXPECT_TRUE(SD::holds(content[3]));
    EXPECT_EQ(content[4].seen, "empty");
    EXPECT_FALSE(SD::holds(content[4]));
    EXPECT_EQ(content[5].seen, "");
    EXPECT_FALSE(SD::holds(content[5]));

    // The chat at its oldest rows, then between; the column at its end.
    QMetaObject::invokeMethod(chat, "positionViewAtEnd");
    flick->setProperty("contentY", 140);
    content = looked();
    EXPECT_EQ(content[0].seen, "start");
    EXPECT_EQ(content[0].firstInView, 19);
    EXPECT_FALSE(SD::holds(content[0]));
    EXPECT_EQ(content[1].seen, "end");
    EXPECT_EQ(stand(content[1]), (std::vector<int>{8, 4, 4, 7}));
    QMetaObject::invokeMethod(chat, "positionViewAtIndex", Q_ARG(int, 10), Q_ARG(int, 0));
    content = looked();
    EXPECT_EQ(content[0].seen, "between");
    EXPECT_FALSE(SD::holds(content[0]));
    EXPECT_EQ(content[1].seen, "end");
    EXPECT_FALSE(SD::holds(content[1]));
    // A list asked only for rows in view holds wherever it stands.
    auto anywhere = content[0];
    anywhere.expected = "rows";
    EXPECT_TRUE(SD::holds(anywhere));
}

// A list that reuses its rows hands an earlier reply's item to a new reply with the same
// words: a "+" subject tells the two apart by the row the item stands in (its key), and
// takes neither an old row left as it was nor an unkeyed item with its text unchanged.
TEST(SnapshotLookTest, ARowReusedForAnotherRowWithTheSameTextIsMadeAnew) {
    ShownFixture fixture(R"(
        import QtQuick
        Item {
            width: 600; height: 400
            Item {
                objectName: "row"
                property string key: "turn-1/text"
                width: 500; height: 40
                Rectangle { objectName: "reply"; width: 300; height: 20; property string text: "report back here" }
            }
            Rectangle { objectName: "footer"; y: 100; width: 300; height: 20; property string text: "10:02" }
        }
    )", QSize(600, 400));
    ASSERT_TRUE(fixture.root) << fixture.error;
    QQuickItem* root = fixture.root;
    QQuickWindow& window = fixture.window;

    SD::Scene scene{"s", [] {}, {}};
    scene.subjects = {"+reply~report back here", "+footer"};
    auto before = SD::drawnBefore(window, scene);
    SD::SceneReport report;
    SD::look(window, nullptr, scene, report, before);
    EXPECT_EQ(report.missingSubjects, (std::vector<std::string>{"+reply~report back here", "+footer"}));
    // The same item now shows the new turn's reply.
    root->findChild<QObject*>("row")->setProperty("key", "turn-2/text");
    SD::look(window, nullptr, scene, report, before);
    EXPECT_EQ(report.missingSubjects, std::vector<std::string>{"+footer"});
}

// A list that reuses its rows keeps those scrolled away, visible where they stood though it
// no longer draws them (until rows to come take them): they are no subject, and the layout
// check passes over them.
TEST(SnapshotLookTest, ARowAListKeepsForReuseIsNotDrawn) {
    ShownFixture fixture(R"(
        import QtQuick
        Item {
            width: 600; height: 400
            ListView {
                objectName: "list"
                width: 500; height: 100
                clip: true
                reuseItems: true
                cacheBuffer: 0
                model: 10
                header: Item { objectName: "top"; width: 500; height: 0 }
                // Five short rows, then five tall ones: scrolled to the end, one row takes the
                // place of five.
                delegate: Item {
                    objectName: "row"
                    required property int index
                    width: 500; height: index < 5 ? 20 : 100
                    // Past the page's right edge: the layout check's overflow.
                    Text { objectName: "label"; x: 460; width: 200; height: 20; text: "row " + index + " with more words" }
                }
            }
        }
    )", QSize(600, 400));
    ASSERT_TRUE(fixture.root) << fixture.error;
    QQuickItem* root = fixture.root;
    QQuickWindow& window = fixture.window;
    auto* list = root->findChild<QQuickItem*>("list");
    ASSERT_TRUE(list);
    auto rows = [&] {
        std::vector<QQuickItem*> out;
        for (auto* c : list->property("contentItem").value<QQuickItem*>()->childItems())
            if (c->objectName() == "row" && c->isVisible()) out.push_back(c);
        return out;
    };
    auto kept = [&] {
        auto all = rows();
        return std::count_if(all.begin(), all.end(), [](QQuickItem* r) { return LayoutCheck::keptForReuse(r); });
    };
    ASSERT_GE(rows().size(), 5u);
    EXPECT_EQ(kept(), 0);
    EXPECT_FALSE(LayoutCheck::keptForReuse(root->findChild<QQuickItem*>("top")));
    EXPECT_EQ(LayoutCheck::problems(root).size(), 5u) << LayoutCheck::describe(LayoutCheck::problems(root));
    const auto shownAtFirst = rows().size();

    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_GE(rows().size(), shownAtFirst) << "no row kept";
    EXPECT_GT(kept(), 0);
    SD::Scene scene{"s", [] {}, {}};
    scene.subjects = {"label~row 9 with", "label~row 0 with"};
    SD::SceneReport report;
    SD::look(window, nullptr, scene, report);
    EXPECT_EQ(report.missingSubjects, std::vector<std::string>{"label~row 0 with"});
    // The text of the row shown leaves the page, not those of the rows kept.
    auto found = LayoutCheck::describe(LayoutCheck::problems(root));
    EXPECT_NE(found.find("row 9 with"), std::string::npos) << found;
    for (const char* gone : {"row 0 with", "row 1 with", "row 2 with", "row 3 with", "row 4 with"})
        EXPECT_EQ(found.find(gone), std::string::npos) << found;
}

// A list paged back towards a subject it has not made yet lets go of its end, as the CEO
// scrolling it does: a view that follows its end would pull it back there on every step.
TEST(SnapshotLookTest, PagingBackLetsGoOfAListThatFollowsItsEnd) {
    ShownFixture fixture(R"(
        import QtQuick
        Item {
            width: 600; height: 400
            Item { id: transcript; property bool pinned: true }
            Flickable {
                objectName: "list"
                readonly property Item owner: transcript
                width: 500; height: 200
                clip: true
                contentHeight: 2000
                contentY: 1800
                onContentYChanged: if (transcript.pinned) contentY = 1800
                // Made only once the list is near its start, as a list makes its rows.
                Rectangle { objectName: "early"; y: 20; width: 100; height: 20; visible: parent.parent.contentY < 400 }
            }
        }
    )", QSize(600, 400));
    ASSERT_TRUE(fixture.root) << fixture.error;
    QQuickWindow& window = fixture.window;

    SD::Scene scene{"s", [] {}, {}};
    scene.subjects = {"early"};
    scene.scroller = "list";
    SD::SceneReport report;
    int looks = 0;
    for (; looks < 20; ++looks) {
        SD::look(window, nullptr, scene, report);
        if (report.missingSubjects.empty()) break;
    }
    EXPECT_TRUE(report.missingSubjects.empty()) << "still paging after " << looks << " looks";
}

// The look of a picture is its page's brightness, at any pixel ratio.
TEST(SnapshotLookTest, TheLookIsThePicturesBrightness) {
    struct Case {
        QColor page;
        const char* look;
    };
    for (const auto& c : std::vector<Case>{{QColor::fromRgbF(0.93f, 0.93f, 0.93f), "light"},
                                           {QColor::fromRgbF(0.11f, 0.11f, 0.12f), "dark"},
                                           {QColor::fromRgbF(0.4f, 0.4f, 0.4f), "neither (0.40)"}}) {
        QImage picture(400, 200, QImage::Format_ARGB32);
        picture.fill(Qt::black);
        picture.setDevicePixelRatio(2);
        // The page at the right half, in points 100..200 of 200.
        for (int y = 0; y < 200; ++y)
            for (int x = 200; x < 400; ++x) picture.setPixelColor(x, y, c.page);
        EXPECT_EQ(SD::lookOfPicture(picture, QRectF(100, 0, 100, 100)), c.look) << c.look;
    }
}

// A scene run adds its fixtures (here the permission request) to the demo this start
// seeded; a second run on the same data folder finds the demo there already and refuses
// instead of adding them again.
TEST(SnapshotSceneRunTest, ASecondRunOnTheSameDataFolderRefusesAndAddsNothing) {
    TempDir folder;
    auto options = [&] {
        ModelHarness::Options o;
        o.env.seedDemo = "1";
        o.env.demoSeed = "3";
        o.env.dataDir = (folder.path() / "data").string();
        return o;
    };
    auto requests = [](ModelHarness& h) {
        return h.read([](Connection& c) {
            return *c.scalar<int64_t>("SELECT COUNT(*) FROM inbox_item WHERE kind = 'permission' AND "
                                     "bodyMD = 'Pushing the login-race fix so CI can run it.'");
        });
    };
    // One run of the permission scene to its end; its scene is listed only once the demo's
    // people are read.
    auto run = [&](ModelHarness& h, const std::filesystem::path& shots) {
        EXPECT_TRUE(waitUntil([&] { return !h->snap().employees.empty(); }));
        auto timers = std::make_shared<ManualUiTimers>();
        bool quit = false;
        SD::Host host;
        host.timers = timers;
        host.quit = [&] { quit = true; };
        host.env = envOf({{"DIDID_SNAPSHOT_DIR", shots.string()}, {"DIDID_SNAPSHOT_PREFIX", "09h"}});
        host.hasView = [](const std::string&) { return true; };
        EXPECT_TRUE(SD::runIfRequested(h.model(), host));
        // The run makes its demo repository first, on the pool, then pictures the scene.
        EXPECT_TRUE(waitUntil(
            [&] {
                timers->advance(std::chrono::milliseconds(100));
                return quit;
            },
            std::chrono::seconds(60)));
        return SD::readSummary(shots / "summary.json");
    };

    int64_t before = 0;
    {
        ModelHarness first(options());
        first.start();
        ASSERT_TRUE(first->seededDemo());
        before = requests(first);
        // A run that does not start at the tour ends a tour left from before.
        first->setOnboarding(OnboardingState{});
        auto summary = run(first, folder.path() / "shots-1");
        EXPECT_FALSE(first->onboarding());
        ASSERT_TRUE(summary);
        EXPECT_FALSE(summary->refused);
        ASSERT_EQ(summary->scenes.size(), 1u);
        EXPECT_EQ(summary->scenes[0].name, "09h-chat-permission");
        EXPECT_TRUE(waitUntil([&] { return requests(first) == before + 1; }));
    }
    ModelHarness second(options());
    second.start();
    EXPECT_FALSE(second->seededDemo());
    ASSERT_EQ(requests(second), before + 1);
    auto summary = run(second, folder.path() / "shots-2");
    ASSERT_TRUE(summary);
    ASSERT_TRUE(summary->refused);
    EXPECT_NE(summary->refused->find("fresh data folder"), std::string::npos);
    EXPECT_TRUE(summary->scenes.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(second), before + 1);
    // Only the summary: no picture, not even the theme editor's.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() / "shots-2"), {}), 1);
}

TEST(SnapshotCaptureTest, WithoutAVisibleWindowNothingIsWritten) {
    qtApp();
    TempDir dir;
    auto file = dir.path() / "old.png";
    std::ofstream(file) << "old";
    EXPECT_FALSE(SD::capture(file, envOf({})));
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

// The theme editor's picture shows its dot grid: taken once the canvases have painted,
// not straight after the window is shown.
TEST(SnapshotCaptureTest, ThemeEditorPictureHasItsDotGrid) {
    qtApp();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    TempDir dir;
    auto file = dir.path() / "editor.png";
    ASSERT_TRUE(SD::renderThemeEditor(file, &engine));
    QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull());
    double ratio = image.width() / 400.0; // 360 wide plus a margin of 20 each side
    // The field starts at (32, 32); its dots are 9 apart from 4.5 in. Bottom left, away
    // from the colour discs: a dot's centre stands out from the field between dots.
    int lit = 0;
    for (int k = 1; k <= 6; ++k) {
        double x = 32 + 4.5 + 9 * k, y = 32 + 4.5 + 9 * 28;
        QColor dot(image.pixel(int(x * ratio), int(y * ratio)));
        QColor between(image.pixel(int((x + 4.5) * ratio), int((y + 4.5) * ratio)));
        if (dot.lightnessF() > between.lightnessF() + 0.02) ++lit;
    }
    EXPECT_EQ(lit, 6);
}

#ifdef DIDID_APP_RELPATH

// The didid executable headless on the demo workspace: a finished run, its pictures.
struct AppRun {
    TempDir dir;
    std::filesystem::path shots = dir.path() / "shots";
    int exitCode = -1;
    bool finished = false;

    void run(const std::map<QString, QString>& extra) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Qt's software scene graph keeps image textures past the window at exit; the
        // application's own code is checked for leaks in-process. Without the leak check
        // the full allocation stacks the application asks for serve nothing, and taking
        // them was a fifth of its time.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0:fast_unwind_on_malloc=1");
        env.insert("HOME", QString::fromStdString(dir.path().string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((dir.path() / "share").string()));
        env.insert("DIDID_DATA_DIR", QString::fromStdString((dir.path() / "data").string()));
        env.insert("DIDID_SEED_DEMO", "1");
        env.insert("DIDID_DEMO_SEED", "5");
        env.insert("DIDID_SKIP_ONBOARDING", "1");
        env.insert("DIDID_DIVOZO_PATH", "/nonexistent/divozo");
        env.insert("DIDID_SNAPSHOT_DIR", QString::fromStdString(shots.string()));
        for (const auto& [k, v] : extra)
            env.insert(k, v);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QString::fromStdString(test::besideExecutable(DIDID_APP_RELPATH)), {});
        ASSERT_TRUE(p.waitForStarted(10000));
        // A limit for a run that never ends, not a measure: a sanitized application on a
        // busy machine takes minutes.
        finished = p.waitForFinished(300000);
        if (!finished) p.kill(), p.waitForFinished(5000);
        exitCode = p.exitCode();
    }
    QImage picture(const std::string& name) const {
        return QImage(QString::fromStdString((shots / (name + ".png")).string()));
    }
};

TEST(SnapshotAppTest, SingleShotWritesTheResizedWindowAtPixelRatioTwo) {
    AppRun app;
    app.run({{"DIDID_SNAPSHOT_ONLY", "single"}, {"DIDID_SNAPSHOT_WIDTH", "1200"}, {"DIDID_SNAPSHOT_HEIGHT", "760"},
             {"DIDID_SNAPSHOT_ROUTE", "inbox"}});
    ASSERT_TRUE(app.finished);
    EXPECT_EQ(app.exitCode, 0);
    auto image = app.picture("single");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(2400, 1520));
    EXPECT_GT(colours(image), 3);
    // Nothing else is written in a single shot.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app.shots), {}), 1);
}

TEST(SnapshotAppTest, SceneRunPhotographsTheCommandPalette) {
    AppRun app;
    app.run({{"DIDID_SNAPSHOT_PREFIX", "10"}});
    ASSERT_TRUE(app.finished);
    EXPECT_EQ(app.exitCode, 0);
    auto image = app.picture("10-command");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width() % 2, 0);
    EXPECT_GT(image.width(), 1600);
    EXPECT_GT(colours(image), 3);
    // The panel hangs 96 below the top, 660 wide and centred: it stands out from the
    // dimmed window beside and above it, whatever the workspace's look.
    int w = image.width() / 2; // points
    auto at = [&](int x, int y) { return QColor(image.pixel(x * 2, y * 2)); };
    int mid = w / 2;
    QColor panel = at(mid, 96 + 28);
    // Beside the panel's list, where the Floor behind it shows its bare background (its
    // brief box lies beside the panel's search row).
    QColor inside = at(mid - 330 + 8, 96 + 170);
    QColor outside = at(mid - 330 - 8, 96 + 170);
    QColor above = at(mid, 96 - 8);
    EXPECT_GT(std::abs(panel.lightnessF() - outside.lightnessF()), 0.06);
    EXPECT_GT(std::abs(panel.lightnessF() - above.lightnessF()), 0.06);
    EXPECT_LT(std::abs(panel.lightnessF() - inside.lightnessF()), 0.1);
    // The theme editor's picture comes with every scene run.
    EXPECT_FALSE(app.picture("16-theme-editor").isNull());
}

// An agent tool where the search finds one (the home folder's ~/.local/bin), but no
// pinned one: the screenshot run, whose scenes design a candidate and send a chat turn,
// never runs it, not even to ask its version.
TEST(SnapshotAppTest, AScreenshotRunNeverStartsAnAgentToolFoundOnTheMachine) {
    AppRun app;
    auto marker = app.dir.path() / "divozo-ran";
    auto tool = app.dir.path() / ".local" / "bin" / "divozo";
    std::filesystem::create_directories(tool.parent_path());
    std::ofstream(tool) << "#!/bin/sh\necho \"$@\" >> '" << marker.string() << "'\necho ' 2.0.0 (Divozo Code)'\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    app.run({{"DIDID_SNAPSHOT_PREFIX", "10"}});
    ASSERT_TRUE(app.finished);
    EXPECT_EQ(app.exitCode, 0);
    EXPECT_FALSE(app.picture("10-command").isNull());
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// Whether the picture holds a square of `side` pixels that are all see-through or
// near-white: a part drawn blank (it shows white in a viewer).
bool hasBlankSquare(const QImage& image, int side) {
    auto blankAt = [&](int x, int y) {
        QRgb c = image.pixel(x, y);
        return qAlpha(c) < 255 || (qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240);
    };
    for (int top = 0; top + side <= image.height(); top += side / 2)
        for (int left = 0; left + side <= image.width(); left += side / 2) {
            bool blank = true;
            for (int y = top; y < top + side && blank; y += 2)
                for (int x = left; x < left + side && blank; x += 2)
                    blank = blankAt(x, y);
            if (blank) return true;
        }
    return false;
}

// The picker at pixel ratio 2: the workspace tiles are painted, not blank white squares.
TEST(SnapshotAppTest, PickerPictureShowsPaintedWorkspaceTiles) {
    AppRun app;
    app.run({{"DIDID_SNAPSHOT_PREFIX", "00-"}});
    ASSERT_TRUE(app.finished);
    EXPECT_EQ(app.exitCode, 0);
    auto image = app.picture("00-picker");
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(colours(image), 3);
    // A tile is 80 pixels across; no letter or line is 24 pixels thick.
    EXPECT_FALSE(hasBlankSquare(image, 24));
}

#endif

} // namespace
} // namespace didid::test
