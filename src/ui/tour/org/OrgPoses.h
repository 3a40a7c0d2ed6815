#pragma once

// The poses of the staged org chart's background layers and of two small stage pieces, each
// a pure function of the stage clock: the reporting lines with the pulses that run along them,
// the two department boxes, the tech lead's two sub-agent chips and the typed prompt.

#include "ui/tour/StageClock.h"
#include "ui/tour/org/StagePaths.h"

#include <QPointF>
#include <QRectF>
#include <array>
#include <string>
#include <vector>

namespace didid {

// One reporting line: from the manager's end to the person's, grown to `grow` of its length.
struct OrgEdge {
    QPointF from;
    QPointF to;
    int level = 0;
    double grow = 0;
};

// Always nine: the line from the CEO chip to the chief of staff, then one per person with a
// manager in cast order (the hire candidate last).
std::vector<OrgEdge> orgEdges(const StageClock& c);

// The bright pulse on line `index`: a stretch of the whole line (fractions of its length) and
// its strength; strength 0 when there is none.
struct EdgePulse {
    double opacity = 0;
    double from = 0;
    double to = 0;
};
EdgePulse edgePulse(const StageClock& c, int index);

// What the lines' layer draws, back to front: each grown line, then its pulse.
std::vector<StageStroke> orgStrokes(const StageClock& c);
// The part of the canvas the lines and their glows can reach (the reports overshooting
// included), so the painted layer covers no more.
QRectF orgStrokesArea();

// The whole lines' layer fades and blurs while the chart is pushed back.
struct LayerLook {
    double opacity = 1;
    double blur = 0;
};
LayerLook orgEdgesLook(const StageClock& c);

// The two department boxes: centres and widths across, the shared band down, one opacity.
struct DepartmentBoxes {
    double opacity = 0;
    double engineeringX = 0;
    double engineeringWidth = 0;
    double growthX = 706;
    double growthWidth = 268;
    double centreY = 397;
    double height = 168;
};
DepartmentBoxes departmentBoxes(const StageClock& c);

// The tech lead's sub-agents: two chips below it, each hung from a dashed elbow.
struct SubAgentsPose {
    bool shown = false;
    double grow = 0; // chips' opacity; their scale is 0.7 + 0.3 × grow; connectors' length
    bool done = false;
    QPointF anchor;               // the tech lead
    std::array<QPointF, 2> chips; // chip centres
};
SubAgentsPose subAgents(const StageClock& c);
// The two dashed connectors, trimmed to the pose's grow.
std::vector<StageStroke> subAgentStrokes(const SubAgentsPose& pose);
QRectF subAgentStrokesArea();

// The terminal prompt of the chief scene.
struct PromptPillPose {
    double arrival = 0;
    double collapse = 0;
    double opacity = 0;        // whole pill
    double contentOpacity = 1; // the row inside, gone as the capsule shuts
    double width = 120;
    double scale = 0.9;
    std::string typed;
    bool cursorOn = true;
};
PromptPillPose promptPill(const StageClock& c);

} // namespace didid
