#pragma once

// The two cards of the tour's middle scenes, as poses of the stage clock: the manager's
// proposed hire (hire scene) and the check of the command-line tools the office runs on
// (engine scene). Every value is a closed-form function of the clock and of what the tools
// check found, so any frame can be computed for any moment.

#include "ui/tour/StageClock.h"
#include "ui/tour/TourStageTypes.h"

#include <array>
#include <string>

namespace didid {

struct HirePose {
    bool active = false;  // the hire scene is on
    double T = 0;         // scene time while active, else 0
    bool isHired = false; // the hire was made (in any scene)
    double entrance = 0;  // spring of the card's arrival, uncapped
    double exit = 0;      // 0 … 1 once hired

    double cardScale = 0.92;
    double cardOpacity = 0;
    double cardOffset = 36; // points down from the rest place
    double cardBlur = 0;
    bool interactive = false;

    double headerOpacity = 0;
    double portraitOpacity = 1;
    double glowOpacity = 0.7;
    double portraitScale = 0.8;
    double nameReveal = 0;
    double metaOpacity = 0;
    double quoteReveal = 0;
    std::array<double, 2> chipScale{0.85, 0.85};
    std::array<double, 2> chipOpacity{0, 0};
    double buttonOpacity = 0;
    double buttonGlow = 0.18;
};

HirePose hirePose(const StageClock& clock);

// The card's fixed words, with the staged manager's and candidate's names filled in.
struct HireTexts {
    std::string managerName, managerFirst;
    std::string candidateName, candidateFirst;
    std::string proposes; // after the manager's first name
    std::string department;
    std::string title;
    std::string metaModel, metaReports;
    std::string quote;
    std::array<std::string, 2> skills;
    std::string hireLabel; // before the hire, followed by the return mark
    std::string hiredLabel;
};

const HireTexts& hireTexts();

enum class ToolMark { pending, found, failed, skipped };

struct ToolRowPose {
    std::string label;
    double opacity = 0;
    double offset = 6; // points down from the rest place
    bool done = false;
    ToolMark mark = ToolMark::pending;
    std::string status;
    double statusOpacity = 0.4;
    bool selectable = false; // an install command the CEO may copy
};

struct EnginePose {
    double scale = 0.94;
    double opacity = 0;
    bool interactive = false;
    std::array<ToolRowPose, 3> rows;
};

EnginePose enginePose(const StageClock& clock, const TourActions::Tools& tools);

// Full stops after "looking" at scene time t: 0 to 3, a new one every sixth of a second.
int lookingDots(double t);

} // namespace didid
