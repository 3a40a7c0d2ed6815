#pragma once

// The window shell's decisions as plain functions: column widths, what the window and its
// content card show, the page of a route, the Escape chain and the project shortcuts. No Qt
// here, so each rule is tested as a table.

#include "core/model/Project.h"
#include "ui/model/UiValues.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid::shell {

// ---- Column widths

inline constexpr double defaultSidebarWidth = 248;
inline constexpr double defaultInspectorWidth = 460;
// The window width assumed until the root's first layout measures it.
inline constexpr double initialWindowWidth = 1200;
inline constexpr double minSidebarDrag = 210;
inline constexpr double maxSidebarDrag = 360;
// The sidebar's resize handle between the sidebar and the content card.
inline constexpr double sidebarHandleWidth = 6;

struct WidthRange {
    double lower = 0;
    double upper = 0;
    bool operator==(const WidthRange&) const = default;
};

// The narrowest and widest inspector column the window leaves room for.
WidthRange inspectorRange(double sidebar, double window, bool sidebarVisible);
// The preferred width clamped into the range.
double inspectorWidth(double preferred, WidthRange range);
// The sidebar width while its handle is dragged: start plus the whole translation, held
// within 210…360 and rounded to whole points (halves away from zero).
double sidebarDragWidth(double start, double translation);
// A stored width: a finite number, else nothing (the caller's default applies). No limits.
std::optional<double> parseStoredWidth(const std::optional<std::string>& text);

// ---- What the window shows

enum class WindowLayer { tour, picker, workspace };
enum class ContentKind { companyWizard, hireWizard, projectWizard, welcome, routed };
enum class SidebarKind { companyFlow, hireFlow, projectFlow, main };

struct FrameState {
    bool tourMode = false;  // a tour state exists and is not finishing
    bool showingWorkspaces = false;
    bool companyDraft = false;
    bool hire = false;
    bool projectDraft = false;
    bool companiesEmpty = false;
};

WindowLayer windowLayer(const FrameState& s);
ContentKind contentKind(const FrameState& s);
SidebarKind sidebarKind(const FrameState& s);

struct Insets {
    double top = 0;
    double bottom = 0;
    double leading = 0;
    double trailing = 0;
    bool operator==(const Insets&) const = default;
};

// Padding of the content card and of the inspector card.
Insets contentCardPadding(bool sidebarVisible, bool inspectorShown);
Insets inspectorCardPadding(bool sidebarVisible);

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Frame&) const = default;
};

// The room the first window leaves on every side of the screen's free area: the window
// manager's placement and the window's own resize edges stay on the screen.
inline constexpr double firstWindowMargin = 20;

Size minimumWindowSize(bool tourMode);
// The minimum on a screen whose free area is `available`: no taller than that area less
// the margins (a 1024 × 600 screen), where the setup flows scroll their steps.
Size fittedMinimumSize(Size available, bool tourMode);
// The window's frame when it first opens, centred in the screen's free area: 1320 × 840
// where that area has room, no larger than the area less the margins otherwise (a
// 1366 × 768 screen less its panels), and never below the fitted minimum.
Frame firstWindowFrame(Frame available, bool tourMode);

std::string_view toString(WindowLayer v);
std::string_view toString(ContentKind v);
std::string_view toString(SidebarKind v);

// ---- Routing

struct RoutedView {
    Route::Kind page = Route::Kind::floor;
    // The page's own argument (employee or task id), empty for the other pages.
    std::string argument;
    // The employee shown compact beside the routed employee; empty without a split.
    std::string split;
    bool operator==(const RoutedView&) const = default;
};

// The split applies only on another employee's page; otherwise it is ignored (and kept).
RoutedView routedView(const Route& route, const std::optional<std::string>& splitEmployeeId);
// The page type a route shows ("routines" is the board's page).
std::string_view pageType(Route::Kind kind);
// The page's name as a person reads it.
std::string_view pageTitle(Route::Kind kind);

// ---- Keyboard

enum class EscapeAction { closeProjectWizard, closeInspector, closeOverlays };

struct EscapeState {
    bool projectDraft = false;
    bool showCommandBar = false;
    bool hire = false;
    bool companyDraft = false;
    bool themePreview = false;
    bool inspector = false;
};

EscapeAction escapeAction(const EscapeState& s);

// The project Ctrl+<digit> selects (digit 1…9), in the snapshot's order; nothing beyond.
std::optional<std::string> projectForShortcut(const std::vector<Project>& projects, int digit);

} // namespace didid::shell
