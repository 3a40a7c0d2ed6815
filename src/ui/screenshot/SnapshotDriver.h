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

class QImage;
class QQmlEngine;
class QRectF;
class QQuickItem;
class QQuickWindow;

namespace didid {

struct Employee;
struct Project;

class AppModel;
class UiTimers;

namespace SnapshotDriver {

// Reads one environment variable; absent is nothing (present but empty is "").
using Env = std::function<std::optional<std::string>(const std::string&)>;
Env processEnv();

// What a scene's set-up chose that its picture must show, compared with what is drawn
// inside the scene's page (or inside `within`, an item of the page by object name): whose
// item it is (the person's name on the items of that object name), the tab selected (the
// drawn text of the selected tab), that a list holds rows (at least `value` items of that
// name drawn in view), the look ("dark" or "light", from the brightness of the page as
// pictured), the sheet or dialog it opens (an item of that name anywhere in the window,
// drawn and made or changed by the set-up, holding text: "open", or "filled" for one whose
// fields the set-up fills), and where a list stands (the list of that name, with rows in
// view: "rows"; its first rows in view: "start"; its last: "end", as a chat opens).
enum class Content { person, tab, rows, look, sheet, list };
struct Expect {
    Content what = Content::person;
    std::string item;
    std::string value;
    std::string within;
};
std::string_view contentName(Content what);

struct Scene {
    std::string name;
    std::function<void()> setup;
    // Views (QML file names) the scene shows; it is left out when one is missing.
    std::vector<std::string> needs;
    // The page the picture is of, as shownPage says it ("" for any).
    std::string page;
    // Object names of the items that must be on screen for the picture to mean anything; a
    // name ending in '*' stands for any item whose name starts so, and "name~words" for an
    // item of that name whose text or title (or its parent's) holds the words; "!name" is
    // an item the set-up takes away, which must not be drawn, and "+name" one the set-up
    // makes: an item drawn before it, with the same text, does not count.
    std::vector<std::string> subjects;
    // Work the picture waits for besides its page and subjects (a design, a repository).
    std::function<bool()> ready;
    // What its set-up chose, which the picture waits for and the report carries.
    std::vector<Expect> content;
    // A list (object name) to page through towards its start while a subject is not made.
    std::string scroller;
    // What the scene does on its page while a subject is missing (chooses a shelf …).
    std::function<void(QQuickItem& root)> reveal;
    // Closes what scenes before it left open (the inspector, the command bar, sheets and
    // menus), before the set-up; unset for a scene that goes on from the one before.
    std::function<void()> fresh;
    // Answers what its set-up raised (a request to the CEO), once its picture is taken:
    // left open, it would stand in the pictures of the scenes after it.
    std::function<void()> ending;
    // Toasts its own set-up raises are dismissed too (one over its subject).
    bool withoutToasts = false;
    // A fixed wait before the picture, and why it cannot be a wait for work.
    double fixedSeconds = 0;
    std::string fixedWhy;
};

// The layout check over the window as pictured (overprinted, cut and broken texts), one
// line per problem, naming the texts and where they stand.
std::vector<std::string> inspectLayout(QQuickWindow& window, const std::string& scene);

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
    // Looks over the window as pictured (the layout check unless replaced); what it finds
    // goes into the scene's report as problems, which the pictures' check fails on.
    std::function<std::vector<std::string>(QQuickWindow&, const std::string& scene)> inspect = inspectLayout;
    // How long a scene may wait for its page, subjects, content and work, in looks of
    // 50 ms each, before it is pictured as it is and failed (tests plant scenes that fail).
    double sceneLimit = 45;
};

// Before the application object exists: on the offscreen platform (or with no display at
// all) a screenshot run gets one configured screen at device pixel ratio 2; on any, its
// people's pictures and the logos are drawn locally (`keepLocal`).
void preparePlatform(const Env& env = processEnv());

// Starts a run when DIDID_SNAPSHOT_DIR is present; false otherwise. A scene run refuses
// (a summary and no picture) unless the model's start seeded the demo into an empty office.
bool runIfRequested(AppModel& model, Host host);

// Writes a PNG of the window to photograph; false (nothing written) without one.
bool capture(const std::filesystem::path& file, const Env& env = processEnv());
// Writes the theme editor with the demo theme; false when the editor is not built.
bool renderThemeEditor(const std::filesystem::path& file, QQmlEngine* engine);

// The tour's fixed wait before a scene's picture: its stage plays on its own clock, and
// each picture is of a set moment of it. Zero for the other scenes, which wait for work.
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
// A rectangle in the window's points.
struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
};
// Where the window's layers stack: the page, then the command bar, the toasts, the tour,
// and the popups (and their dimming) above all.
enum class Layer { page = 0, commandBar = 10, toast = 20, tour = 30, popup = 40 };
struct LayerShot {
    std::string name;
    Layer layer = Layer::page;
    Box rect;
    bool operator==(const LayerShot&) const = default;
};
// A subject as pictured: its whole rectangle, the part of it shown (within every clipping
// item above it and the window), the room it could be shown in, and its layer.
struct SubjectShot {
    std::string name;
    Box rect, shown, room;
    Layer layer = Layer::page;
    bool operator==(const SubjectShot&) const = default;
};
// One of a scene's content expectations and what the window showed: for a person or a
// tab the name or title drawn ("" for none), for rows their number, for the look its name.
// For a sheet: "" (not drawn), "open before its set-up", "empty" (drawn, holding no text),
// "open" (text, none in its fields) or "filled", with the texts it holds. For a list: ""
// (not drawn), "none" (no row in view), "start", "end", "whole" (both) or "between", with
// the rows in view, by their index in the list (top first), and how many it holds.
struct ContentShot {
    std::string what, item, expected, seen;
    // A sheet's texts: its fields' (a hidden entry as drawn) and its labels', in tree order.
    std::vector<std::string> fields, texts;
    int rowCount = -1, rowsInView = -1, firstInView = -1, lastInView = -1;
    bool operator==(const ContentShot&) const = default;
};
// Whether what was seen is what was expected.
bool holds(const ContentShot& shot);
struct SceneReport {
    std::string name;
    SceneStatus status = SceneStatus::written;
    // The views that are not built, for a missing scene.
    std::vector<std::string> missingViews;
    // Why a scene failed.
    std::string reason;
    // The page asked for and the page shown.
    std::string page, shownPage;
    // The window pictured, in points.
    double width = 0, height = 0;
    std::vector<SubjectShot> subjects;
    std::vector<std::string> missingSubjects;
    std::vector<ContentShot> content;
    // The layers over the page (toasts, popups, the command bar, the tour).
    std::vector<LayerShot> layers;
    // What Host::inspect found.
    std::vector<std::string> problems;
    // From the set-up to the picture, and the frames grabbed until one held still.
    double seconds = 0;
    int frames = 0;
    // Whether the frame pictured was the same as the one before it; a window that never
    // held still is pictured after the run's limit of frames.
    bool still = false;
    bool operator==(const SceneReport&) const = default;
};
// A fixed wait of the run, named with its reason.
struct FixedWait {
    std::string what;
    double seconds = 0;
    std::string why;
    // How long it took on this machine: a stage's play renders as it goes.
    double realSeconds = 0;
    bool operator==(const FixedWait&) const = default;
};
struct RunSummary {
    // Why no scene was run at all.
    std::optional<std::string> refused;
    std::vector<SceneReport> scenes;
    bool themeEditor = false;
    // Every fixed wait (the tour's moments, holds), in all and one by one.
    double waitSeconds = 0;
    std::vector<FixedWait> fixedWaits;
    // Of which the tour scenes' settle times.
    double settleSeconds = 0;
    // Every second of the run on this machine, in four parts that make its whole: the
    // fixed waits as they took here, waiting for work (pages, models, subjects,
    // repositories, still frames, the event loop's own work meanwhile), the run's own work
    // (set-ups, looks, captures, the theme editor's picture) and the rest between its steps.
    double waitRealSeconds = 0;
    double awaitSeconds = 0;
    double workSeconds = 0;
    double restSeconds = 0;
    double wallSeconds = 0;
};
std::string_view statusName(SceneStatus status);
// False when the file could not be written.
bool writeSummary(const std::filesystem::path& file, const RunSummary& summary);
std::optional<RunSummary> readSummary(const std::filesystem::path& file);
std::string summaryLine(const RunSummary& summary);

// The page a window of `engine` shows: "tour", "picker", a wizard ("hireWizard" …) or the
// routed page's type ("GitView" …); "" without the shell.
std::string shownPage(QQmlEngine* engine);
// The items drawn before a scene's set-up that its "+" subjects and its sheets name, with
// their text and the row of a keyed list they stood in (the `key` of the nearest item
// above them that has one; "" outside such a list): what the set-up must make anew or
// change. A list that reuses a row's items for another row with the same text (a reply
// like an earlier one) gives them another key.
struct Before {
    struct Item {
        QPointer<QQuickItem> item;
        QString text;
        QString row;
    };
    std::vector<Item> items;
};
Before drawnBefore(QQuickWindow& window, const Scene& scene);
// Looks at `window` for the scene: its page, subjects (after scrolling them into view),
// what its set-up chose, and layers. Fills those fields of `report`; a look is read from
// `picture` (the window as grabbed) and is "" without one.
void look(QQuickWindow& window, QQmlEngine* engine, const Scene& scene, SceneReport& report,
          const Before& before = {}, const QImage* picture = nullptr);
// "light" above a mean luminance of 0.5, "dark" below 0.3, else the luminance itself; over
// `area` (in the window's points) of a picture grabbed at any pixel ratio.
std::string lookOfPicture(const QImage& picture, const QRectF& area);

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
