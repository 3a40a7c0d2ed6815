#pragma once

// The workspace picker's texts and keyboard selection, the face pile's cut and the brand
// mark's crescent, as plain functions. No Qt here.

#include "ui/model/CompanySnapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace didid::shell {

// ---- Workspace picker

// "Good morning", "Good afternoon", "Good evening" or "Working late" by the hour (0…23).
std::string greetingPhrase(int hour);
// The phrase and ".", or the phrase, ", ", the name and "." when a name is stored.
std::string greeting(int hour, const std::optional<std::string>& ceoName);

struct PickerStatus {
    enum class Badge { none, decisions, working };
    Badge badge = Badge::none;
    std::string badgeText;
    std::string projectsText;
    bool operator==(const PickerStatus&) const = default;
};

PickerStatus pickerStatus(const WorkspaceStats& stats);
// "⌘1"…"⌘9" in Linux names ("Ctrl+1"…), empty from the tenth row on.
std::string pickerShortcutHint(int index);
// The selection after Up (-1) or Down (+1): no wrap-around.
int pickerMove(int selected, int delta, int count);
// The highlighted row: the hovered workspace's row while the pointer is over one (-1 when
// that id is gone), else the keyboard selection.
int pickerHighlight(const std::optional<std::string>& hovered, int selected, const std::vector<std::string>& ids);

struct FacePileCut {
    int faces = 0;
    // People left out, shown as "+n"; 0 shows no counter.
    int extra = 0;
    bool operator==(const FacePileCut&) const = default;
};

FacePileCut facePileCut(int people, int limit);

// ---- Brand mark

struct Circle {
    double cx = 0;
    double cy = 0;
    double r = 0;
    bool operator==(const Circle&) const = default;
};

struct Crescent {
    Circle outer;
    Circle inner;
    // Both circles coincide: nothing is drawn.
    bool empty() const { return outer == inner; }
};

// The crescent in a frame: the outer circle minus an inner circle that touches it at the
// lower left; `reveal` 0…1 grows it.
Crescent crescent(double x, double y, double width, double height, double reveal);
// The rim's half-width unit e of a mark `size` points across.
double markEdge(double size);

} // namespace didid::shell
