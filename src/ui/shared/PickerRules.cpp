/*
 * Computes the picker's labels, its selected and highlighted rows, the face counts and the mark's
 * geometry from the arguments alone. No state is kept, so the caller stores the selection and
 * passes it back in.
 */
#include "ui/shared/PickerRules.h"

#include <algorithm>

namespace didid::shell {

std::string greetingPhrase(int hour) {
    if (hour >= 5 && hour <= 11) return "Good morning";
    if (hour >= 12 && hour <= 16) return "Good afternoon";
    if (hour >= 17 && hour <= 21) return "Good evening";
    // Hours 22 to 4 end up here, as does a value outside the day.
    return "Working late";
}

std::string greeting(int hour, const std::optional<std::string>& ceoName) {
    auto phrase = greetingPhrase(hour);
    if (ceoName && !ceoName->empty()) return phrase + ", " + *ceoName + ".";
    return phrase + ".";
}

PickerStatus pickerStatus(const WorkspaceStats& stats) {
    PickerStatus s;
    // Decisions come before work: 2 decisions and 3 working show "2 need you", and the 3 are not
    // mentioned.
    if (stats.decisions >= 1) {
        s.badge = PickerStatus::Badge::decisions;
        s.badgeText = std::to_string(stats.decisions) + (stats.decisions == 1 ? " needs you" : " need you");
    } else if (stats.working >= 1) {
        s.badge = PickerStatus::Badge::working;
        s.badgeText = std::to_string(stats.working) + " working";
    }
    auto n = stats.projects.size();
    s.projectsText = std::to_string(n) + (n == 1 ? " project" : " projects");
    return s;
}

std::string pickerShortcutHint(int index) {
    if (index < 0 || index > 8) return {};
    return "Ctrl+" + std::to_string(index + 1);
}

int pickerMove(int selected, int delta, int count) {
    // Only the sign of delta counts, and the step is one row. With no rows, moving down from 0
    // stays at 0.
    if (delta < 0) return std::max(selected - 1, 0);
    return std::min(selected + 1, std::max(count - 1, 0));
}

int pickerHighlight(const std::optional<std::string>& hovered, int selected, const std::vector<std::string>& ids) {
    if (hovered) {
        auto it = std::find(ids.begin(), ids.end(), *hovered);
        return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
    }
    return selected;
}

FacePileCut facePileCut(int people, int limit) {
    // A negative limit counts as 0. For 7 people and a limit of 5 the result is 5 faces and 2
    // extra.
    limit = std::max(limit, 0);
    int faces = std::min(people, limit);
    return {faces, std::max(people - limit, 0)};
}

Crescent crescent(double x, double y, double width, double height, double reveal) {
    double r = std::min(width, height) / 2;
    double cx = x + width / 2;
    double cy = y + height / 2;
    // k is the inner radius as a share of the outer one, from 1 at reveal 0 down to 0.75 at reveal
    // 1. With r = 10 and full reveal, q is 7.5 and d about 1.77 on both axes, which puts the
    // centres r - q = 2.5 apart, so the circles touch from inside.
    double k = reveal <= 0 ? 1 : 1 - 0.25 * std::min(reveal, 1.0);
    double q = k * r;
    double d = (r - q) * 0.70710678;
    return Crescent{Circle{cx, cy, r}, Circle{cx - d, cy + d, q}};
}

// The lower bound of 0.75 takes over below a size of about 68.
double markEdge(double size) { return std::max(size * 0.011, 0.75); }

} // namespace didid::shell
