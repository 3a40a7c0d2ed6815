#include "ui/tour/org/OrgPoses.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace didid {

namespace {

using Scene = OnboardingState::Scene;

// A person's end of a line sits at the top of its node, a manager's end at the bottom.
constexpr double nodeHalf = 20;
// The middle of the CEO chip's bottom edge.
constexpr QPointF chipFoot{500, 196};

// Pulses: one lap of a line, the delay between neighbouring lines, when they start and how
// long they take to come in.
constexpr double lap = 2.6;
constexpr double lapOffset = 0.61;
constexpr double pulsesFrom = 1.4;
constexpr double pulsesFadeIn = 0.6;

double personGrow(const StageClock& c, const TourPerson& p) {
    if (p.id != TourCast::candidate) return edgeGrow(c, p.level);
    // The candidate's line grows only once the hire is made.
    if (c.before(Scene::hire)) return 0;
    if (c.after(Scene::hire)) return 1;
    return c.hired ? Stage::eased(*c.hired, 0.9, 1.4) : 0;
}

// Fast at first, then easing out: 1 - 2^(-10x).
double expoOut(double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return 1 - std::pow(2.0, -10 * x);
}

} // namespace

std::vector<OrgEdge> orgEdges(const StageClock& c) {
    const double shift = hiredShift(c);
    std::vector<OrgEdge> edges;
    edges.reserve(TourPerson::all().size());
    const QPointF chief = TourPerson::orgAt(TourCast::chief, shift);
    edges.push_back({chipFoot, chief - QPointF(0, nodeHalf), 0, edgeGrow(c, 0)});
    for (const auto& p : TourPerson::all()) {
        if (!p.parent) continue;
        const QPointF parent = TourPerson::orgAt(*p.parent, shift);
        const QPointF self = TourPerson::orgAt(p.id, shift);
        edges.push_back(
            {parent + QPointF(0, nodeHalf), self - QPointF(0, nodeHalf), p.level, personGrow(c, p)});
    }
    return edges;
}

EdgePulse edgePulse(const StageClock& c, int index) {
    if (c.scene != Scene::team || c.t <= pulsesFrom) return {};
    const double p = c.t + lapOffset * index;
    const double j = std::fmod(p, lap) / lap;
    const auto laps = static_cast<long long>(std::floor(p / lap)) + index;
    EdgePulse pulse;
    pulse.opacity = std::min((c.t - pulsesFrom) / pulsesFadeIn, 1.0) * std::sin(std::numbers::pi * j);
    if (laps % 2 == 0) {
        // Down the line, from the manager towards the person.
        pulse.from = std::max(j - 0.2, 0.0);
        pulse.to = j;
    } else {
        pulse.from = 1 - j;
        pulse.to = std::min(1.2 - j, 1.0);
    }
    return pulse;
}

std::vector<StageStroke> orgStrokes(const StageClock& c) {
    std::vector<StageStroke> strokes;
    const auto edges = orgEdges(c);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const auto& edge = edges[i];
        if (edge.grow <= 0) continue;
        const QPainterPath whole = elbowPath(edge.from, edge.to);
        StageStroke base;
        base.path = edge.grow >= 1 ? whole : trimmedPath(whole, 0, edge.grow);
        base.opacity = 0.2;
        base.width = 1.4;
        strokes.push_back(std::move(base));
        // A pulse follows the whole line, even over a part still growing in.
        const auto pulse = edgePulse(c, static_cast<int>(i));
        if (pulse.opacity <= 0 || pulse.to <= pulse.from) continue;
        StageStroke bright;
        bright.path = trimmedPath(whole, pulse.from, pulse.to);
        bright.opacity = pulse.opacity;
        bright.width = 2.2;
        bright.join = Qt::MiterJoin;
        bright.glow = 4;
        bright.glowOpacity = 0.8 * pulse.opacity;
        strokes.push_back(std::move(bright));
    }
    return strokes;
}

QRectF orgStrokesArea() { return QRectF(QPointF(70, 186), QPointF(790, 430)); }

LayerLook orgEdgesLook(const StageClock& c) {
    const double dim = orgDim(c);
    return {1 - dim, 3 * dim};
}

DepartmentBoxes departmentBoxes(const StageClock& c) {
    const double shift = hiredShift(c);
    double presence = 0;
    if (c.scene == Scene::team)
        presence = Stage::eased(c.t, 0.9, 1.5);
    else if (c.scene == Scene::hire || c.scene == Scene::engine)
        presence = 1;

    const double left = TourPerson::orgAt(TourCast::techLead, shift).x() - 70;
    double right = TourPerson::orgAt(TourCast::designer, 0).x();
    // The engineering box reaches out to the new hire's slot as the hire joins.
    if (shift > 0) right += shift * (TourPerson::orgAt(TourCast::candidate, 1).x() - right);
    right += 70;

    DepartmentBoxes boxes;
    boxes.opacity = presence * (1 - orgDim(c));
    boxes.engineeringX = (left + right) / 2;
    boxes.engineeringWidth = right - left;
    return boxes;
}

SubAgentsPose subAgents(const StageClock& c) {
    SubAgentsPose pose;
    pose.anchor = TourPerson::orgAt(TourCast::techLead, 0);
    pose.chips = {QPointF(pose.anchor.x() - 52, 520), QPointF(pose.anchor.x() + 52, 520)};
    if (c.scene != Scene::team || c.t <= 1.9) return pose;
    const double cycle = std::fmod(c.t - 1.9, 6.4);
    pose.shown = true;
    pose.done = cycle > 3.6;
    pose.grow = Stage::eased(cycle, 0, 0.5) * (1 - Stage::eased(cycle, 5.4, 6.0));
    return pose;
}

std::vector<StageStroke> subAgentStrokes(const SubAgentsPose& pose) {
    std::vector<StageStroke> strokes;
    if (!pose.shown || pose.grow <= 0) return strokes;
    for (const auto& chip : pose.chips) {
        StageStroke line;
        const QPainterPath whole = elbowPath(pose.anchor + QPointF(0, 20), QPointF(chip.x(), 509));
        line.path = trimmedPath(whole, 0, pose.grow);
        line.opacity = 0.3;
        line.width = 1.1;
        line.join = Qt::MiterJoin;
        line.dash = {3, 4};
        strokes.push_back(std::move(line));
    }
    return strokes;
}

QRectF subAgentStrokesArea() { return QRectF(QPointF(100, 450), QPointF(232, 515)); }

PromptPillPose promptPill(const StageClock& c) {
    // The pill lives in the chief scene; before it has not begun, after it has long gone.
    const double e = c.scene == Scene::chief ? c.t : (c.before(Scene::chief) ? -1 : 99);
    PromptPillPose pose;
    pose.arrival = expoOut(Stage::eased(e, 0.55, 1.2));
    pose.collapse = Stage::settle((e - 2.4) / 0.7);
    pose.opacity = (1 - Stage::eased(e, 2.75, 3.0)) * pose.arrival;
    pose.contentOpacity = std::max(0.0, 1 - pose.collapse);
    const double open = 120 + 210 * pose.arrival;
    pose.width = open + (60 - open) * pose.collapse;
    pose.scale = 0.9 + 0.1 * pose.arrival;
    static const std::string command = "divozo";
    const double letters = std::trunc((e - 1.05) / 0.08);
    const auto n = static_cast<std::size_t>(std::clamp(letters, 0.0, static_cast<double>(command.size())));
    pose.typed = command.substr(0, n);
    pose.cursorOn = e < 1.6 || static_cast<long long>(std::trunc(2.2 * e)) % 2 == 0;
    return pose;
}

} // namespace didid
