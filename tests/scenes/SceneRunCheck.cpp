// The whole scene run of the screenshot driver, as CI runs it: the didid executable once,
// headless on a fresh demo with the agent stand-in, then a check of what it wrote. Every
// scene of the script is in the run's summary; each one not reported missing (its view not
// built yet) shows its page with its subjects in view and uncovered, as the driver saw
// them, and has its picture, at the window's size in device pixels, not blank, and with
// the few regions its set-up shows (the sidebar apart from the content, a light workspace,
// the command bar's dimming, the tour's dark backdrop).
//
// The run stays off the network: where the machine allows it, in a network namespace of its
// own with only loopback; and always with the network guard preloaded into the application
// and every program it starts (tests/support/netguard), which refuses and writes down any
// attempt to reach another host; the check fails on each line it wrote.
//
// With DIDID_SCENE_SHOTS naming a folder, the pictures already there are checked instead
// of running the application (bench/scene-run.sh runs it once and checks its folder).

#include "scenes/SceneCheck.h"
#include "support/BesideExecutable.h"
#include "support/TempDir.h"

#include <QColor>
#include <QRectF>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// The script, in order: the tour and the pages, the people of the demo, then the wizards,
// apps, git, composer and vault.
const std::vector<std::string> kScenes = {
    "00-picker", "00b-onboarding-hello", "00c-onboarding-tool", "00c1-onboarding-company", "00c2-onboarding-chief",
    "00c3-onboarding-org", "00d-onboarding-hire", "00d2-onboarding-hired", "00e-onboarding-engine",
    "00f-onboarding-projects", "00f2-onboarding-switched", "00g-onboarding-welcome", "01-floor", "02-org", "03-board",
    "04-inbox", "04b-inbox-hire", "04c0-panel-open", "04c-inbox-panel", "04d-inbox-panel-open", "04e-inbox-wide-again",
    "05-memory", "06-routines", "07-docs", "08-settings", "08b-project-sheet", "08b2-project-folder",
    "08b3-project-look", "08b4-project-review", "09-employee", "09c-employee-chat", "09d-profile", "09e-memory",
    "09f-subagents", "09g0-narrow-window", "09g-side-panel", "09b-engineer", "09h-chat-permission",
    "09i-chat-question", "09j-actions-menu", "09k-tasks", "10-command", "11-hire", "11b-placement", "11d-designing",
    "11e-candidate", "11f-roles", "12-company", "12b-mission", "12c-look", "12c2-project", "12d-chief", "12d2-team",
    "12e-review", "13-light", "14a-apps-settings-nokey", "14b-apps", "14c-apps-access", "14d-apps-settings",
    "14e-apps-profile", "14f-apps-hire", "17a-git-changes", "17b-git-worktree", "17c-git-worktree-history",
    "17d-git-worktree-review", "18a-slash-menu", "18b-slash-filtered", "18c-mention-menu", "18d-mention-sent",
    "18e-model-panel", "15a-vault-empty", "15b-vault", "15c-vault-add", "15d-vault-edit", "15e-vault-hire",
    "14g-apps-first-hires"};

// The width the people scenes narrow the window to, in points, and the pictures' ratio.
constexpr int kNarrowWidth = 1120;
constexpr int kRatio = 2;

struct Entry {
    std::string status;
    std::vector<std::string> missingViews;
    // What the driver saw when it took the picture.
    QJsonObject seen;
};

struct Summary {
    std::optional<std::string> refused;
    std::vector<std::pair<std::string, Entry>> scenes;
    double waitSeconds = 0, settleSeconds = 0, workSeconds = 0, wallSeconds = 0, awaitSeconds = 0;
    double waitRealSeconds = 0, restSeconds = 0;
    // Each fixed wait: what, how long, why, and how long it took here.
    std::vector<std::tuple<std::string, double, std::string, double>> fixedWaits;
};

std::optional<Summary> readSummary(const fs::path& file) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    auto doc = QJsonDocument::fromJson(in.readAll());
    if (!doc.isObject()) return std::nullopt;
    auto root = doc.object();
    Summary out;
    if (root.contains("refused")) out.refused = root["refused"].toString().toStdString();
    for (const auto& v : root["scenes"].toArray()) {
        auto o = v.toObject();
        Entry e{o["status"].toString().toStdString(), {}, o};
        for (const auto& view : o["missingViews"].toArray()) e.missingViews.push_back(view.toString().toStdString());
        out.scenes.emplace_back(o["name"].toString().toStdString(), e);
    }
    out.waitSeconds = root["waitSeconds"].toDouble();
    out.settleSeconds = root["settleSeconds"].toDouble();
    out.workSeconds = root["workSeconds"].toDouble();
    out.wallSeconds = root["wallSeconds"].toDouble();
    out.awaitSeconds = root["awaitSeconds"].toDouble();
    out.waitRealSeconds = root["waitRealSeconds"].toDouble();
    out.restSeconds = root["restSeconds"].toDouble();
    for (const auto& v : root["fixedWaits"].toArray()) {
        auto f = v.toObject();
        out.fixedWaits.emplace_back(f["what"].toString().toStdString(), f["seconds"].toDouble(),
                                    f["why"].toString().toStdString(), f["realSeconds"].toDouble());
    }
    return out;
}

// The mean colour of a rectangle given in points.
struct Mean {
    double r = 0, g = 0, b = 0;
    double lightness() const { return (std::max({r, g, b}) + std::min({r, g, b})) / 2; }
    double distance(const Mean& o) const { return std::sqrt((r - o.r) * (r - o.r) + (g - o.g) * (g - o.g) + (b - o.b) * (b - o.b)); }
};

Mean meanOf(const QImage& image, QRect points) {
    QRect pixels(points.topLeft() * kRatio, points.size() * kRatio);
    pixels = pixels.intersected(image.rect());
    Mean m;
    int n = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); y += 2)
        for (int x = pixels.left(); x <= pixels.right(); x += 2) {
            QColor c(image.pixel(x, y));
            m.r += c.redF();
            m.g += c.greenF();
            m.b += c.blueF();
            ++n;
        }
    if (n) m.r /= n, m.g /= n, m.b /= n;
    return m;
}

// Distinct colours in a coarse grid, and the share of the commonest: a blank picture has
// one colour everywhere.
std::pair<int, double> colourSpread(const QImage& image) {
    std::map<QRgb, int> seen;
    int n = 0;
    for (int y = 0; y < image.height(); y += std::max(1, image.height() / 80))
        for (int x = 0; x < image.width(); x += std::max(1, image.width() / 80)) {
            ++seen[image.pixel(x, y)];
            ++n;
        }
    int most = 0;
    for (const auto& [c, k] : seen) most = std::max(most, k);
    return {static_cast<int>(seen.size()), n ? double(most) / n : 1.0};
}

// The window's bare background at its left edge, where the sidebar (or a wizard's step
// list) is, and the content card just inside its left edge, below anything it lists.
const QRect kSidebarStrip(2, 250, 6, 500);
const QRect kContentEdge(260, 600, 15, 180);


using scene_check::subjectProblems;

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Faults the check finds that are mended on another branch, by scene and the problem's
// start; each goes when its mend is merged.
const std::map<std::string, std::vector<std::string>> kKnownFaults = {};

bool known(const std::string& name, const std::string& problem) {
    auto it = kKnownFaults.find(name);
    if (it == kKnownFaults.end()) return false;
    // The check's messages start with the scene's name.
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const std::string& start) { return problem.rfind(name + ": " + start, 0) == 0; });
}

// The guard's record of a run: one line per attempt to reach another host; none when the
// run was not guarded (a folder made without it).
std::optional<std::vector<std::string>> networkAttempts(const fs::path& log) {
    std::ifstream in(log);
    if (!in) return std::nullopt;
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// The guard as the run has it: the network guard beside this program, its record in `log`,
// and a sanitized build's runtime content to come after it.
void guard(QProcessEnvironment& env, const fs::path& log) {
    env.insert("LD_PRELOAD", QString::fromStdString(besideExecutable(DIDID_NETGUARD_RELPATH)));
    env.insert("DIDID_NETGUARD_LOG", QString::fromStdString(log.string()));
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
}

constexpr const char* kNetworkLog = "network.log";

void checkPictures(const fs::path& shots) {
    if (auto attempts = networkAttempts(shots / kNetworkLog)) {
        for (const auto& line : *attempts) ADD_FAILURE() << "the scene run tried to reach the network: " << line;
    } else {
        std::printf("the run was not guarded: no %s in %s\n", kNetworkLog, shots.string().c_str());
    }
    auto summary = readSummary(shots / "summary.json");
    ASSERT_TRUE(summary) << "no summary.json in " << shots;
    ASSERT_FALSE(summary->refused) << *summary->refused;
    std::vector<std::string> listed;
    for (const auto& [name, e] : summary->scenes) listed.push_back(name);
    EXPECT_EQ(listed, kScenes);
    // The run waits for work; each fixed wait left is named with its reason, and they are
    // all its fixed waits.
    double fixed = 0, fixedHere = 0;
    for (const auto& [what, seconds, why, real] : summary->fixedWaits) {
        EXPECT_FALSE(why.empty()) << what << ": a fixed wait without its reason";
        fixed += seconds;
        fixedHere += real;
    }
    EXPECT_NEAR(fixed, summary->waitSeconds, 0.01);
    EXPECT_LE(summary->settleSeconds, summary->waitSeconds);
    // Every second of the run is in one of its parts: the fixed waits as they took here,
    // waiting for work, its own work and the rest between its steps, which none outgrow.
    EXPECT_NEAR(fixedHere, summary->waitRealSeconds, 0.01);
    EXPECT_NEAR(summary->waitRealSeconds + summary->awaitSeconds + summary->workSeconds + summary->restSeconds,
                summary->wallSeconds, 0.01);
    EXPECT_GE(summary->restSeconds, -0.01);
    std::printf("scene run: %.1f s of fixed waits (%.1f s settling) taking %.1f s, %.1f s awaiting work, %.1f s of work, "
                "%.1f s between steps, %.1f s in all\n",
                summary->waitSeconds, summary->settleSeconds, summary->waitRealSeconds, summary->awaitSeconds,
                summary->workSeconds, summary->restSeconds, summary->wallSeconds);

    std::map<std::string, QImage> pictures;
    bool narrowed = false;
    std::optional<QSize> pages;
    for (const auto& [name, e] : summary->scenes) {
        if (name == "09g0-narrow-window") narrowed = true;
        if (e.status == "missing") {
            EXPECT_FALSE(e.missingViews.empty()) << name << ": missing without naming a view";
            std::printf("missing: %s (not built:", name.c_str());
            for (const auto& v : e.missingViews) std::printf(" %s", v.c_str());
            std::printf(")\n");
            continue;
        }
        const std::string reason = e.seen["reason"].toString().toStdString();
        if (!known(name, name + ": not written (" + e.status + (reason.empty() ? "" : ": " + reason) + ")"))
            EXPECT_EQ(e.status, "written") << name;
        for (const auto& problem : subjectProblems(name, e.seen)) {
            if (known(name, problem)) std::printf("known fault: %s\n", problem.c_str());
            else ADD_FAILURE() << problem;
        }
        QImage image(QString::fromStdString((shots / (name + ".png")).string()));
        if (image.isNull()) {
            ADD_FAILURE() << name << ".png is missing or unreadable";
            continue;
        }
        // The window at ratio 2. The tour sizes it for its scenes (and, ended by the run,
        // leaves a frame of its own size as it is); the pages keep the frame they start
        // with until the people scenes narrow it, keeping its height.
        bool tour = startsWith(name, "00") && name != "00-picker";
        EXPECT_EQ(image.width() % kRatio, 0) << name;
        EXPECT_EQ(image.height() % kRatio, 0) << name;
        if (tour || name == "00-picker") {
        } else if (!pages) {
            pages = image.size();
            EXPECT_FALSE(narrowed) << name;
            EXPECT_GT(image.width(), 600 * kRatio) << name;
        } else if (narrowed) {
            EXPECT_EQ(image.size(), QSize(kNarrowWidth * kRatio, pages->height())) << name;
        } else {
            EXPECT_EQ(image.size(), *pages) << name;
        }
        auto [colours, commonest] = colourSpread(image);
        EXPECT_GT(colours, 12) << name << " looks blank";
        EXPECT_LT(commonest, 0.97) << name << " is one flat colour";

        if (tour) {
            // The tour's stage over its dark backdrop.
            EXPECT_LT(meanOf(image, QRect(0, 0, image.width() / kRatio, image.height() / kRatio)).lightness(), 0.35)
                << name;
        } else if (name != "00-picker") {
            EXPECT_GT(meanOf(image, kSidebarStrip).distance(meanOf(image, kContentEdge)), 0.04)
                << name << ": the sidebar and the content look the same";
        }
        pictures[name] = std::move(image);
    }

    auto has = [&](const char* n) { return pictures.count(n) > 0; };
    if (has("01-floor") && has("13-light")) {
        // The demo's own workspace is dark, the side one light.
        EXPECT_LT(meanOf(pictures["01-floor"], kContentEdge).lightness(), 0.3);
        EXPECT_GT(meanOf(pictures["13-light"], kContentEdge).lightness(), 0.75);
        EXPECT_GT(meanOf(pictures["13-light"], kSidebarStrip).lightness(),
                  meanOf(pictures["01-floor"], kSidebarStrip).lightness() + 0.2);
    }
    if (has("01-floor") && has("10-command")) {
        // The command bar dims the window behind it.
        EXPECT_LT(meanOf(pictures["10-command"], kSidebarStrip).lightness(),
                  meanOf(pictures["01-floor"], kSidebarStrip).lightness() - 0.03);
    }
    if (has("09g0-narrow-window") && has("09g-side-panel")) {
        // The inspector opens at the right of the narrowed window: that side changes.
        QRect right(kNarrowWidth - 300, 200, 260, 400);
        EXPECT_GT(meanOf(pictures["09g-side-panel"], right).distance(meanOf(pictures["09g0-narrow-window"], right)), 0.01);
    }
}

// The check of a picture's subject, over planted summaries of one scene: a good one
// passes; a scene routed to another page, a subject not made, scrolled away, outside the
// window or under a toast, a failed scene and the inspection's findings each fail it
// with the scene's name and what is wrong.
TEST(SceneRunCheck, APictureWithoutItsSubjectFailsWithTheSceneAndWhatIsWrong) {
    auto box = [](double x, double y, double w, double h) { return QJsonArray{x, y, w, h}; };
    const QJsonObject good{
        {"name", "17a-git-changes"},
        {"status", "written"},
        {"page", "GitView"},
        {"shownPage", "GitView"},
        {"window", QJsonArray{1000, 668}},
        {"subjects", QJsonArray{QJsonObject{{"name", "changeLetter"},
                                            {"rect", box(290, 280, 10, 13)},
                                            {"shown", box(290, 280, 10, 13)},
                                            {"room", box(255, 239, 340, 420)},
                                            {"layer", 0}}}},
        {"missingSubjects", QJsonArray{}},
        {"content", QJsonArray{QJsonObject{{"what", "tab"}, {"item", ""}, {"expected", "Changes"}, {"seen", "Changes"}},
                               QJsonObject{{"what", "rows"}, {"item", "changeRow_*"}, {"expected", "1"}, {"seen", "3"}},
                               QJsonObject{{"what", "look"}, {"item", ""}, {"expected", "dark"}, {"seen", "dark"}},
                               QJsonObject{{"what", "list"}, {"item", "changesList"}, {"expected", "start"}, {"seen", "start"}}}},
        // A popup away from the subject covers nothing of it.
        {"layers", QJsonArray{QJsonObject{{"name", "popup"}, {"layer", 40}, {"rect", box(700, 20, 200, 100)}}}},
        {"problems", QJsonArray{}},
        {"frames", 2},
        {"still", true}};
    auto with = [&](std::function<void(QJsonObject&)> change) {
        QJsonObject o = good;
        change(o);
        return o;
    };
    auto subject = [&](const char* key, QJsonValue value) {
        return with([=](QJsonObject& o) {
            auto s = o["subjects"].toArray()[0].toObject();
            s[key] = value;
            o["subjects"] = QJsonArray{s};
        });
    };
    auto toast = with([&](QJsonObject& o) {
        o["layers"] = QJsonArray{QJsonObject{{"name", "toast"}, {"layer", 20}, {"rect", box(250, 260, 360, 60)}}};
    });
    // One of what its set-up chose seen otherwise.
    auto content = [&](int index, const char* seen) {
        return with([=](QJsonObject& o) {
            auto all = o["content"].toArray();
            auto c = all[index].toObject();
            c["seen"] = seen;
            all[index] = c;
            o["content"] = all;
        });
    };
    struct Case {
        const char* what;
        QJsonObject seen;
        std::vector<std::string> problems;
    };
    const std::string n = "17a-git-changes: ";
    for (const auto& c : std::vector<Case>{
             {"good", good, {}},
             {"another page", with([](QJsonObject& o) { o["shownPage"] = "EmployeeView"; }),
              {n + "shows EmployeeView, not GitView"}},
             {"no subject", with([](QJsonObject& o) {
                  o["subjects"] = QJsonArray{};
                  o["missingSubjects"] = QJsonArray{"changeLetter"};
              }),
              {n + "its subject changeLetter is not on screen"}},
             {"scrolled away", subject("shown", box(0, 0, 0, 0)),
              {n + "its subject changeLetter is outside the window or scrolled out of view"}},
             {"half clipped", subject("shown", box(290, 280, 10, 4)),
              {n + "its subject changeLetter is mostly scrolled out of view"}},
             {"past the window", subject("shown", box(990, 280, 20, 13)),
              {n + "its subject changeLetter is outside the window or scrolled out of view"}},
             {"under a toast", toast, {n + "its subject changeLetter is covered by a toast"}},
             {"in the toast's own layer", with([&](QJsonObject& o) {
                  o = toast;
                  auto s = o["subjects"].toArray()[0].toObject();
                  s["layer"] = 20;
                  o["subjects"] = QJsonArray{s};
              }),
              {}},
             {"failed", with([](QJsonObject& o) {
                  o["status"] = "failed";
                  o["reason"] = "not ready after 45 s: no changeLetter";
              }),
              {n + "not written (failed: not ready after 45 s: no changeLetter)"}},
             {"inspection", with([](QJsonObject& o) { o["problems"] = QJsonArray{"text clipped: Changes"}; }),
              {n + "text clipped: Changes"}},
             {"another tab", content(0, "History"), {n + "has its History tab selected, not Changes"}},
             {"no rows drawn", content(1, "0"), {n + "its changeRow_* holds no rows, not at least 1"}},
             {"the light look", content(2, "light"), {n + "is drawn in the light look, not the dark one of its workspace"}},
             {"a look between", content(2, "neither (0.41)"),
              {n + "is drawn in the neither (0.41) look, not the dark one of its workspace"}},
             {"nothing carried", with([](QJsonObject& o) { o["content"] = QJsonArray{}; }),
              {n + "carries no list its set-up chose", n + "carries no look its set-up chose",
               n + "carries no rows its set-up chose", n + "carries no tab its set-up chose"}},
             // Where its list stands: elsewhere than its scene asks, with no row in view, or
             // not drawn; a list showing all its rows stands at both ends.
             {"a list at its end", content(3, "end"), {n + "its changesList stands at its end, not at its start"}},
             {"a list between", content(3, "between"),
              {n + "its changesList stands between its start and its end, not at its start"}},
             {"a list without rows in view", content(3, "none"), {n + "its changesList shows none of its rows"}},
             {"a list not drawn", content(3, ""), {n + "does not draw its changesList"}},
             {"a list whole", content(3, "whole"), {}},
             {"a chat at its oldest rows", with([](QJsonObject& o) {
                  auto c = o["content"].toArray();
                  c.append(QJsonObject{
                      {"what", "list"}, {"item", "transcriptList"}, {"expected", "end"}, {"seen", "start"}});
                  o["content"] = c;
              }),
              {n + "its transcriptList stands at its start, not at its end"}},
             {"a chat paged back, asked only for rows", with([](QJsonObject& o) {
                  auto c = o["content"].toArray();
                  c.append(QJsonObject{
                      {"what", "list"}, {"item", "transcriptList"}, {"expected", "rows"}, {"seen", "between"}});
                  o["content"] = c;
              }),
              {}},
             {"a subject there before its set-up", with([](QJsonObject& o) {
                  o["subjects"] = QJsonArray{};
                  o["missingSubjects"] = QJsonArray{"+changeLetter"};
              }),
              {n + "its subject changeLetter is not on screen as made by its set-up"}},
             {"a sheet never opened", with([](QJsonObject& o) {
                  auto c = o["content"].toArray();
                  c.append(QJsonObject{{"what", "sheet"}, {"item", "fileMenu"}, {"expected", "open"}, {"seen", ""}});
                  o["content"] = c;
              }),
              {n + "does not open fileMenu"}},
             {"a sheet left open", with([](QJsonObject& o) {
                  auto c = o["content"].toArray();
                  c.append(QJsonObject{
                      {"what", "sheet"}, {"item", "fileMenu"}, {"expected", "open"}, {"seen", "open before its set-up"}});
                  o["content"] = c;
              }),
              {n + "shows the fileMenu left open before its set-up"}},
             // What a sheet holds: drawn with no text, or with none in the fields its set-up
             // filled; one with labels alone is open.
             {"a sheet with an empty body", with([](QJsonObject& o) {
                  auto c = o["content"].toArray();
                  c.append(QJsonObject{{"what", "sheet"}, {"item", "fileMenu"}, {"expected", "open"}, {"seen", "empty"}});
                  o["content"] = c;
              }),
              {n + "its sheet fileMenu holds no text"}},
             {"a sheet with empty fields", with([](QJsonObject& o) {
                  auto c = o["content"].toArray();
                  c.append(QJsonObject{{"what", "sheet"}, {"item", "vaultEditor"}, {"expected", "filled"}, {"seen", "open"}});
                  o["content"] = c;
              }),
              {n + "its sheet vaultEditor holds no text in its fields"}},
             {"a filled sheet where one open was asked for", with([](QJsonObject& o) {
                  auto c = o["content"].toArray();
                  c.append(QJsonObject{{"what", "sheet"}, {"item", "fileMenu"}, {"expected", "open"}, {"seen", "filled"}});
                  o["content"] = c;
              }),
              {}},
             {"still moving", with([](QJsonObject& o) {
                  o["frames"] = 20;
                  o["still"] = false;
              }),
              {n + "was pictured while its window still moved (20 frames)"}},
         })
        EXPECT_EQ(subjectProblems("17a-git-changes", c.seen), c.problems) << c.what;
}

// The right page in the wrong state: each scene below shows its page, with every subject
// the driver looked for in view, but not the item its set-up is about (as a driver that
// looks only for the page's frame would report it), or with what its set-up took away still
// drawn. Each fails with the scene's name and what it lacks; the same scenes with their
// item in view pass.
TEST(SceneRunCheck, ARightPageInTheWrongStateFailsWithTheScene) {
    auto box = [](double x, double y, double w, double h) { return QJsonArray{x, y, w, h}; };
    auto seen = [&](const char* name, const char* page, std::vector<const char*> subjects,
                    std::vector<const char*> missing = {}) {
        QJsonArray found, absent;
        for (const char* s : subjects)
            found.append(QJsonObject{{"name", s},
                                     {"rect", box(300, 200, 200, 100)},
                                     {"shown", box(300, 200, 200, 100)},
                                     {"room", box(255, 100, 700, 600)},
                                     {"layer", 0}});
        for (const char* m : missing) absent.append(m);
        // What its set-up chose, as it chose it: the workspace's look, and whose item on
        // which tab (the engineer's chat, the hire request).
        auto shown = [](const char* what, const char* item, const char* value) {
            return QJsonObject{{"what", what}, {"item", item}, {"expected", value}, {"seen", value}};
        };
        QJsonArray content;
        if (scene_check::contentKinds().count(name)) content.append(shown("look", "", "dark"));
        if (std::string(name) == "09h-chat-permission")
            for (auto c : {shown("person", "employeeName", "Sam"), shown("tab", "", "Office"),
                           shown("list", "transcriptList", "end")})
                content.append(c);
        if (std::string(name) == "04e-inbox-wide-again")
            for (auto c : {shown("person", "inboxSender", "Theo"), shown("tab", "", "Open")}) content.append(c);
        return QJsonObject{{"name", name},         {"status", "written"},       {"page", page},
                           {"shownPage", page},    {"window", QJsonArray{1320, 840}}, {"subjects", found},
                           {"missingSubjects", absent}, {"content", content}, {"layers", QJsonArray{}},
                           {"problems", QJsonArray{}}, {"still", true}};
    };
    struct Case {
        const char* what;
        QJsonObject seen;
        std::vector<std::string> problems;
    };
    const std::string about = ", the item its set-up is about";
    for (const auto& c : std::vector<Case>{
             {"14d on the General pane", seen("14d-apps-settings", "SettingsView", {"settingsPane"}),
              {"14d-apps-settings: does not show appsActive" + about}},
             {"14d on its pane", seen("14d-apps-settings", "SettingsView", {"appsActive"}), {}},
             {"09h without its request", seen("09h-chat-permission", "EmployeeView", {"transcriptList", "composerCard"}),
              {"09h-chat-permission: does not show +decisionCard~Wants to use Bash" + about}},
             {"09h with its card in view", seen("09h-chat-permission", "EmployeeView", {"+decisionCard~Wants to use Bash"}),
              {}},
             {"08b3 left on the folder step", seen("08b3-project-look", "projectWizard", {"projectWizard", "folderDropZone"}),
              {"08b3-project-look: does not show projectThemeStudio" + about}},
             {"08b3 on its step", seen("08b3-project-look", "projectWizard", {"projectThemeStudio"}), {}},
             {"11d with the candidate already there", seen("11d-designing", "hireWizard", {"hireSidebar", "wizardStep"}),
              {"11d-designing: does not show hireDesigning" + about}},
             {"04e with the inspector still open",
              seen("04e-inbox-wide-again", "InboxView", {"inboxHireCard"}, {"!inspectorView"}),
              {"04e-inbox-wide-again: shows inspectorView, which its set-up takes away"}},
         })
        EXPECT_EQ(subjectProblems(c.seen["name"].toString().toStdString(), c.seen), c.problems) << c.what;
}

// The guard over a shell that reaches for a public address, a public name and this
// machine: the first two are refused and written down, the loopback one goes through.
TEST(SceneRunCheck, TheNetworkGuardRecordsAndRefusesEveryOtherHost) {
    TempDir dir;
    auto log = dir.path() / kNetworkLog;
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    guard(env, log);
    p.setProcessEnvironment(env);
    // bash opens /dev/tcp/host/port itself: a look-up of the name, then a connect.
    p.start("bash", {"-c", "for to in 192.0.2.7/80 example.com/443 127.0.0.1/9; do "
                           "(exec 3<>/dev/tcp/$to) 2>/dev/null && echo open $to || echo refused $to; done"});
    ASSERT_TRUE(p.waitForFinished(30000));
    auto said = p.readAllStandardOutput().toStdString();
    EXPECT_NE(said.find("refused 192.0.2.7/80"), std::string::npos) << said;
    EXPECT_NE(said.find("refused example.com/443"), std::string::npos) << said;
    auto attempts = networkAttempts(log);
    ASSERT_TRUE(attempts) << "the guard did not load";
    std::vector<std::string> what;
    for (const auto& line : *attempts) what.push_back(line.substr(0, line.find(" (pid")));
    EXPECT_EQ(what, (std::vector<std::string>{"connect 192.0.2.7:80", "lookup example.com"}));
}

// Each look-up entry point of the C library asks the guard first: those for another host
// (by name, by address in reverse, or any query of the name server, which the resolver
// sends through its own connect) are refused and written down; this machine's go through.
TEST(SceneRunCheck, TheNetworkGuardRecordsEveryLookUpEntryPoint) {
    struct Case {
        const char* call;
        const char* argument;
        const char* said;
        std::vector<std::string> recorded;
    };
    for (const auto& c : std::vector<Case>{
             {"gethostbyname_r", "example.com", "refused", {"lookup example.com"}},
             {"gethostbyname2_r", "example.org", "refused", {"lookup example.org"}},
             {"gethostbyname2", "example.net", "refused", {"lookup example.net"}},
             {"getaddrinfo_a", "example.com", "refused", {"lookup example.com"}},
             {"res_query", "example.com", "refused", {"query example.com"}},
             {"res_search", "example.com", "refused", {"query example.com"}},
             {"getnameinfo", "192.0.2.7", "refused", {"reverse lookup 192.0.2.7"}},
             {"gethostbyname_r", "localhost", "answered", {}},
             {"getaddrinfo_a", "localhost", "answered", {}},
             {"getnameinfo", "127.0.0.1", "answered", {}},
         }) {
        const std::string what = std::string(c.call) + " " + c.argument;
        TempDir dir;
        auto log = dir.path() / kNetworkLog;
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        guard(env, log);
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(besideExecutable(DIDID_LOOKUP_RELPATH)), {c.call, c.argument});
        ASSERT_TRUE(p.waitForFinished(60000)) << what;
        EXPECT_EQ(p.readAllStandardOutput().trimmed().toStdString(), c.said) << what;
        auto attempts = networkAttempts(log);
        ASSERT_TRUE(attempts) << what << ": the guard did not load";
        std::vector<std::string> recorded;
        for (const auto& line : *attempts) recorded.push_back(line.substr(0, line.find(" (pid")));
        EXPECT_EQ(recorded, c.recorded) << what;
    }
}

// The scene run in a network namespace of its own with only loopback, where the machine
// allows one (as root, or through a user namespace); elsewhere the guard alone keeps it
// off the network. The program and arguments that start `program` so, or none.
std::optional<std::pair<QString, QStringList>> inOwnNetwork(const QString& program) {
    auto ip = QStandardPaths::findExecutable("ip");
    if (ip.isEmpty()) ip = QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin"});
    auto unshare = QStandardPaths::findExecutable("unshare");
    if (ip.isEmpty() || unshare.isEmpty()) return std::nullopt;
    // Loopback comes up down in a new namespace.
    const QString up = "\"$0\" link set lo up && exec \"$@\"";
    for (const QStringList& how : {QStringList{"-n"}, QStringList{"-r", "-n"}}) {
        QProcess probe;
        probe.start(unshare, how + QStringList{"sh", "-c", up, ip, "true"});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return std::pair{unshare, how + QStringList{"sh", "-c", up, ip, program}};
    }
    return std::nullopt;
}

TEST(SceneRunCheck, EveryPictureOfTheDemoRunIsWrittenAndShowsItsScene) {
    if (const char* folder = std::getenv("DIDID_SCENE_SHOTS")) return checkPictures(folder);

    TempDir dir;
    auto shots = dir.path() / "shots";
    // Started in an empty folder: the run makes its own project in the data folder.
    auto elsewhere = dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    auto path = [&](const fs::path& f) { return QString::fromStdString(f.string()); };
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Qt's software scene graph keeps image textures past the window at exit; the
    // application's own code is checked for leaks in-process. Without the leak check
    // the full allocation stacks the application asks for serve nothing, and taking
    // them was a fifth of its time.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0:fast_unwind_on_malloc=1");
    env.insert("HOME", path(dir.path()));
    env.insert("XDG_CONFIG_HOME", path(dir.path() / "config"));
    env.insert("XDG_DATA_HOME", path(dir.path() / "share"));
    env.insert("XDG_RUNTIME_DIR", path(dir.path()));
    // No session bus: nothing reaches the desktop's keyring (the run's vault has its own key).
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path(dir.path() / "no-bus"));
    env.insert("GIT_CONFIG_GLOBAL", "/dev/null");
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    env.insert("DIDID_DATA_DIR", path(dir.path() / "data"));
    env.insert("DIDID_SEED_DEMO", "1");
    env.insert("DIDID_DEMO_SEED", "5");
    env.insert("DIDID_SKIP_ONBOARDING", "1");
    // The scripted stand-in plays the agents: the candidate design and the chat turn
    // cost nothing and reach no network.
    env.insert("DIDID_DIVOZO_PATH", QString::fromStdString(besideExecutable(DIDID_STANDIN_RELPATH)));
    env.insert("DIDID_SNAPSHOT_DIR", path(shots));
    env.insert("PWD", path(elsewhere));
    for (const char* k : {"DIDID_SNAPSHOT_ONLY", "DIDID_SNAPSHOT_PREFIX", "DIDID_SNAPSHOT_HOLD", "DIDID_SNAPSHOT_EMPLOYEE"})
        env.remove(k);
    fs::create_directories(shots);
    guard(env, shots / kNetworkLog);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(path(elsewhere));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto app = QString::fromStdString(besideExecutable(DIDID_APP_RELPATH));
    if (auto isolated = inOwnNetwork(app)) {
        std::printf("the scene run has a network namespace with loopback only\n");
        p.start(isolated->first, isolated->second);
    } else {
        std::printf("no network namespace on this machine: the network guard alone keeps the run off it\n");
        p.start(app, {});
    }
    ASSERT_TRUE(p.waitForStarted(10000));
    // A minute or two in the regular build; a sanitized build on a loaded machine has taken
    // over twenty. The wait only guards against a hang, inside ctest's own limit.
    bool finished = p.waitForFinished(28 * 60 * 1000);
    if (!finished) p.kill(), p.waitForFinished(5000);
    ASSERT_TRUE(finished) << "the scene run did not end";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    checkPictures(shots);
}

} // namespace
} // namespace didid::test

int main(int argc, char** argv) {
    // QImage needs no application object; the process runs without a display.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
