#pragma once

// The screenshot driver: with DIDID_SNAPSHOT_DIR set, it walks the main window through
// named scenes (or one page chosen by the environment), writes a PNG of the window for
// each and quits through the normal quit path. It acts only through the app model, as the
// interface would, and photographs whatever window the application shows. Scenes whose
// views are not part of the build are left out. Main thread only.

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

// Starts a run when DIDID_SNAPSHOT_DIR is present; false otherwise.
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
