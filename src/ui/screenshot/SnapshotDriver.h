#pragma once

// The screenshot driver: with DIDID_SNAPSHOT_DIR set, it walks the main window through
// named scenes (or one page chosen by the environment), writes a PNG of the window for
// each and quits through the normal quit path. It acts only through the app model, as the
// interface would, and photographs whatever window the application shows. Scenes whose
// views are not part of the build are left out and listed as missing in the run's summary.
// Main thread only.

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QQmlEngine;

namespace didid {

struct Employee;
struct Project;

class AppModel;
class UiTimers;

namespace SnapshotDriver {

// Reads one environment variable; absent is nothing (present but empty is "").
using Env = std::function<std::optional<std::string>(const std::string&)>;
Env processEnv();

struct Scene {
    std::string name;
    std::function<void()> setup;
    // Views (QML file names) the scene shows; it is left out when one is missing.
    std::vector<std::string> needs;
};

struct Host {
    // The application's normal quit.
    std::function<void()> quit;
    std::shared_ptr<UiTimers> timers;
    // The engine whose singletons (Motion) and module files the run uses; may be null.
    QQmlEngine* engine = nullptr;
    Env env = processEnv();
    // Replaces the built-in scene list (tests).
    std::function<std::vector<Scene>()> scenes;
    // Replaces the check that a view file is part of the build (tests).
    std::function<bool(const std::string&)> hasView;
};

// Before the application object exists: on the offscreen platform (or with no display at
// all) a screenshot run gets one configured screen at device pixel ratio 2.
void preparePlatform(const Env& env = processEnv());

// Starts a run when DIDID_SNAPSHOT_DIR is present; false otherwise. A scene run refuses
// (a summary and no picture) unless the model's start seeded the demo into an empty office.
bool runIfRequested(AppModel& model, Host host);

// Writes a PNG of the window to photograph; false (nothing written) without one.
bool capture(const std::filesystem::path& file, const Env& env = processEnv());
// Writes the theme editor with the demo theme; false when the editor is not built.
bool renderThemeEditor(const std::filesystem::path& file, QQmlEngine* engine);

// Seconds between a scene's set-up and its picture.
double settleSeconds(const std::string& scene);
// The scenes whose names begin with one of the comma-separated prefixes, in list order.
std::vector<Scene> withPrefixes(std::vector<Scene> scenes, const std::string& prefixes);
// Extra seconds after `scene` from a DIDID_SNAPSHOT_HOLD value ("name:seconds").
std::optional<double> holdSeconds(const std::string& value, const std::string& scene);
// Whether a QML file of that name is part of the module (any folder below it).
bool moduleHasView(const std::string& fileName);

// What a scene run did, written to summary.json in the pictures' folder and said in one
// line on standard error: each scene taken into the run (after the prefixes) in order,
// written, missing (a view it shows is not built) or failed (no window to photograph), and
// the run's time split into its fixed waits and its own work.
enum class SceneStatus { written, missing, failed };
struct SceneReport {
    std::string name;
    SceneStatus status = SceneStatus::written;
    // The views that are not built, for a missing scene.
    std::vector<std::string> missingViews;
    bool operator==(const SceneReport&) const = default;
};
struct RunSummary {
    // Why no scene was run at all.
    std::optional<std::string> refused;
    std::vector<SceneReport> scenes;
    bool themeEditor = false;
    // Every timed wait (settle times, holds, the candidate design's checks).
    double waitSeconds = 0;
    // Of which the scenes' settle times.
    double settleSeconds = 0;
    // Set-ups, captures and the theme editor's picture on the main thread.
    double workSeconds = 0;
    double wallSeconds = 0;
};
std::string_view statusName(SceneStatus status);
// False when the file could not be written.
bool writeSummary(const std::filesystem::path& file, const RunSummary& summary);
std::optional<RunSummary> readSummary(const std::filesystem::path& file);
std::string summaryLine(const RunSummary& summary);

// The chat message of the scene "18d-mention-sent": to the demo senior engineer, naming
// the engineering manager and a file of the project, with the composer's notes.
struct MentionSend {
    std::string employeeId;
    std::string text;
    std::string projectId;
};
// None without the senior engineer among `people` or without a project folder.
std::optional<MentionSend> mentionSend(const std::vector<Employee>& people, const Project* project);

// The scene list for the model's current state (the people scenes only when their person
// exists); views are not checked here.
std::vector<Scene> scenes(AppModel& model, const Env& env);

} // namespace SnapshotDriver
} // namespace didid
