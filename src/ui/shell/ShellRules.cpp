/*
 * Turns plain values about the window, the route and the keyboard into layout and display
 * decisions, without keeping state between calls. The flags of one FrameState pick the layer, the
 * card's content and the sidebar, each by testing the flags in a fixed order, so the first match
 * wins. The sizing functions build on one another: firstWindowFrame calls fittedMinimumSize, which
 * starts from minimumWindowSize. The remaining functions map routes to pages, Escape to a single
 * action and a digit to a project id.
 */
#include "ui/shell/ShellRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace didid::shell {

// ---- Column widths

WidthRange inspectorRange(double sidebar, double window, bool sidebarVisible) {
    // The content card keeps at least 440 points, and 24 points of margins stay around.
    double reserved = sidebarVisible ? sidebar + sidebarHandleWidth + 440 + 24 : 464;
    // The floor of 300 applies before the cap of 900. A 1200 window with a 248 sidebar reserves
    // 718, leaving 482, so the range is 340 to 482. A 980 window with a 360 sidebar leaves 150, so
    // upper becomes 300.
    double upper = std::min(900.0, std::max(300.0, window - reserved));
    // Taking the smaller value keeps lower from exceeding upper: when upper is 300, the range
    // shrinks to the single width 300.
    double lower = std::min(340.0, upper);
    return {lower, upper};
}

double inspectorWidth(double preferred, WidthRange range) {
    return std::min(std::max(preferred, range.lower), range.upper);
}

double sidebarDragWidth(double start, double translation) {
    double v = start + translation;
    // The limits are whole numbers, so rounding after the clamp cannot leave the range: 248 plus
    // 30.5 gives 279, and 248 plus 200 gives 360.
    if (v <= minSidebarDrag) return minSidebarDrag;
    return std::round(std::min(v, maxSidebarDrag));
}

std::optional<double> parseStoredWidth(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string& s = *text;
    auto first = s.find_first_not_of(' ');
    auto last = s.find_last_not_of(' ');
    // Empty text and text of spaces alone end here, before npos is used in the pointer arithmetic
    // below.
    if (first == std::string::npos) return std::nullopt;
    double value = 0;
    const char* b = s.data() + first;
    const char* e = s.data() + last + 1;
    auto [end, ec] = std::from_chars(b, e, value);
    // from_chars stops at the first character it can't use, so end must reach e: "248px" is
    // refused, " 248 " is read as 248. It also accepts "inf" and "nan", which the finite test
    // turns away.
    if (ec != std::errc() || end != e || !std::isfinite(value)) return std::nullopt;
    return value;
}

// ---- What the window shows

WindowLayer windowLayer(const FrameState& s) {
    // The tour covers everything else, but tourMode is already false while it finishes, so the
    // layer beneath is chosen by then.
    if (s.tourMode) return WindowLayer::tour;
    // The workspace wizard shows in the workspace's content card, never over the picker.
    if (s.showingWorkspaces && !s.companyDraft) return WindowLayer::picker;
    return WindowLayer::workspace;
}

// Tests the drafts in the same order as sidebarKind, so a wizard in the card always has its own
// flow in the sidebar. Keep the two orders alike. Without companies or drafts, the welcome content
// stands beside the main sidebar.
ContentKind contentKind(const FrameState& s) {
    if (s.companyDraft) return ContentKind::companyWizard;
    if (s.hire) return ContentKind::hireWizard;
    if (s.projectDraft) return ContentKind::projectWizard;
    if (s.companiesEmpty) return ContentKind::welcome;
    return ContentKind::routed;
}

SidebarKind sidebarKind(const FrameState& s) {
    if (s.companyDraft) return SidebarKind::companyFlow;
    if (s.hire) return SidebarKind::hireFlow;
    if (s.projectDraft) return SidebarKind::projectFlow;
    return SidebarKind::main;
}

// The values fill Insets in the order top, bottom, leading, trailing. The leading margin goes when
// the sidebar is visible, the trailing one when the inspector is shown.
Insets contentCardPadding(bool sidebarVisible, bool inspectorShown) {
    // Without the sidebar the card leaves room at the top for the collapsed chrome.
    return Insets{sidebarVisible ? 8.0 : 40.0, 8, sidebarVisible ? 0.0 : 8.0, inspectorShown ? 0.0 : 8.0};
}

Insets inspectorCardPadding(bool sidebarVisible) { return Insets{sidebarVisible ? 8.0 : 40.0, 8, 0, 8}; }

Size minimumWindowSize(bool tourMode) { return tourMode ? Size{460, 520} : Size{980, 640}; }

Size fittedMinimumSize(Size available, bool tourMode) {
    Size least = minimumWindowSize(tourMode);
    const double room = available.height - 2 * firstWindowMargin;
    // An area of 40 or less in height leaves no room, and the plain minimum stays. With 560 free,
    // 520 is left, so the minimum height drops from 640 to 520; the width is never reduced.
    if (room > 0) least.height = std::min(least.height, room);
    return least;
}

// For a free area of 1366 × 728 the width is 1320 and the height 728 - 40 = 688, placed 23 from
// the left and 20 from the top of that area.
Frame firstWindowFrame(Frame available, bool tourMode) {
    const Size least = fittedMinimumSize({available.width, available.height}, tourMode);
    const double width = std::max(least.width, std::min(1320.0, available.width - 2 * firstWindowMargin));
    const double height = std::max(least.height, std::min(840.0, available.height - 2 * firstWindowMargin));
    return {available.x + std::round((available.width - width) / 2), available.y + std::round((available.height - height) / 2),
            width, height};
}

std::string_view toString(WindowLayer v) {
    switch (v) {
    case WindowLayer::tour: return "tour";
    case WindowLayer::picker: return "picker";
    case WindowLayer::workspace: return "workspace";
    }
    // Reached by a value outside the enumerators; the switch has no default, so compilers can warn
    // when a new one is left out.
    return "workspace";
}

std::string_view toString(ContentKind v) {
    switch (v) {
    case ContentKind::companyWizard: return "companyWizard";
    case ContentKind::hireWizard: return "hireWizard";
    case ContentKind::projectWizard: return "projectWizard";
    case ContentKind::welcome: return "welcome";
    case ContentKind::routed: return "routed";
    }
    return "routed";
}

std::string_view toString(SidebarKind v) {
    switch (v) {
    case SidebarKind::companyFlow: return "companyFlow";
    case SidebarKind::hireFlow: return "hireFlow";
    case SidebarKind::projectFlow: return "projectFlow";
    case SidebarKind::main: return "main";
    }
    return "main";
}

// ---- Routing

RoutedView routedView(const Route& route, const std::optional<std::string>& splitEmployeeId) {
    RoutedView v;
    v.page = route.kind;
    if (route.kind == Route::Kind::employee || route.kind == Route::Kind::task) v.argument = route.id;
    // An employee can't be split with themselves: a split id equal to the routed one leaves
    // v.split empty.
    if (route.kind == Route::Kind::employee && splitEmployeeId && *splitEmployeeId != route.id)
        v.split = *splitEmployeeId;
    return v;
}

std::string_view pageType(Route::Kind kind) {
    switch (kind) {
    case Route::Kind::employee: return "EmployeeView";
    case Route::Kind::task: return "TaskDetailView";
    case Route::Kind::floor: return "FloorView";
    case Route::Kind::inbox: return "InboxView";
    case Route::Kind::org: return "OrgChartView";
    case Route::Kind::board: return "BoardView";
    case Route::Kind::git: return "GitView";
    case Route::Kind::memory: return "MemoryView";
    case Route::Kind::routines: return "BoardView";
    case Route::Kind::docs: return "DocsView";
    case Route::Kind::apps: return "AppsView";
    case Route::Kind::vault: return "VaultView";
    case Route::Kind::settings: return "SettingsView";
    }
    return "FloorView";
}

// Titles differ per kind even where pageType shares a page: routines opens BoardView but reads
// "Routines".
std::string_view pageTitle(Route::Kind kind) {
    switch (kind) {
    case Route::Kind::employee: return "Employee";
    case Route::Kind::task: return "Task";
    case Route::Kind::floor: return "Floor";
    case Route::Kind::inbox: return "Inbox";
    case Route::Kind::org: return "Org Chart";
    case Route::Kind::board: return "Board";
    case Route::Kind::git: return "Git";
    case Route::Kind::memory: return "Memory";
    case Route::Kind::routines: return "Routines";
    case Route::Kind::docs: return "Docs";
    case Route::Kind::apps: return "Apps";
    case Route::Kind::vault: return "Vault";
    case Route::Kind::settings: return "Settings";
    }
    return "Floor";
}

// ---- Keyboard

EscapeAction escapeAction(const EscapeState& s) {
    // A project draft goes first, even with the palette or the inspector open. The inspector
    // closes next, provided nothing lies over it. In the other cases, including when nothing is
    // open, the answer is closeOverlays.
    if (s.projectDraft) return EscapeAction::closeProjectWizard;
    if (!s.showCommandBar && !s.hire && !s.companyDraft && !s.themePreview && s.inspector)
        return EscapeAction::closeInspector;
    return EscapeAction::closeOverlays;
}

std::optional<std::string> projectForShortcut(const std::vector<Project>& projects, int digit) {
    // The range test comes before the cast, since digit 0 would otherwise wrap to a huge index.
    // Digit 3 reads index 2, which gives nothing in a list of two.
    if (digit < 1 || digit > 9) return std::nullopt;
    auto i = static_cast<size_t>(digit - 1);
    if (i >= projects.size()) return std::nullopt;
    return projects[i].id;
}

} // namespace didid::shell
