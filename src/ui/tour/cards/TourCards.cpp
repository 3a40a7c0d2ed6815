/*
 * Calculates the poses of the hire card and the tools check card from the stage clock, without
 * state between calls. hirePose() combines an entrance driven by scene time with an exit driven by
 * the time since approval. enginePose() lays out three tool lines and passes each to toolRow(),
 * which moves it from looking to its result on a fixed schedule. hireTexts() assembles the card's
 * wording once from the tour's cast.
 */
#include "ui/tour/cards/TourCards.h"

#include <algorithm>
#include <cmath>

namespace didid {

using Scene = OnboardingState::Scene;

HirePose hirePose(const StageClock& c) {
    HirePose p;
    p.active = c.scene == Scene::hire;
    // Outside the hire scene the time is held at 0, so the card's contents rest at their starting
    // values instead of following another scene's clock.
    p.T = p.active ? c.t : 0;
    p.isHired = c.hired.has_value();
    p.entrance = p.active ? Stage::settle((c.t - 0.3) / 0.8) : 0;
    p.exit = p.isHired ? Stage::eased(*c.hired, 0.35, 0.75) : 0;

    // settle can overshoot 1; the cap keeps opacity at or below 1 and stops the scale from growing
    // past full size.
    const double d = p.entrance, e = p.exit, capped = std::min(d, 1.0);
    // Entrance and exit multiply, so they may overlap: fully entered and fully left gives 1.0
    // times 0.86.
    p.cardScale = (0.92 + 0.08 * capped) * (1 - 0.14 * e);
    p.cardOpacity = capped * (1 - e);
    // Not capped: the card rises a little past its place and settles back.
    p.cardOffset = 36 - 36 * d;
    p.cardBlur = 6 * e;
    p.interactive = p.active && !p.isHired;

    const double T = p.T;
    p.headerOpacity = Stage::eased(T, 0.55, 0.85);
    // Switches off at the moment of approval, without a fade, while the card itself only starts to
    // leave 0.35 seconds later.
    p.portraitOpacity = p.isHired ? 0 : 1;
    p.glowOpacity = 0.7 + 0.3 * std::sin(1.6 * T);
    p.portraitScale = 0.8 + 0.2 * Stage::settle((T - 0.5) / 0.7);
    p.nameReveal = Stage::progress(T, 0.6, 1.1);
    p.metaOpacity = Stage::eased(T, 0.85, 1.15);
    p.quoteReveal = Stage::progress(T, 1.0, 1.9);
    for (int i = 0; i < 2; ++i) {
        // The second chip runs 0.08 seconds behind the first, fading in from 1.28 to 1.48.
        const double lag = 0.08 * i;
        p.chipScale[i] = 0.85 + 0.15 * Stage::settle((T - 1.2 - lag) / 0.5);
        p.chipOpacity[i] = Stage::eased(T, 1.2 + lag, 1.4 + lag);
    }
    p.buttonOpacity = Stage::eased(T, 1.3, 1.6);
    p.buttonGlow = 0.18 + 0.12 * std::sin(2.4 * T);
    return p;
}

const HireTexts& hireTexts() {
    // The manager's first name must be set before metaReports, and the candidate's before the
    // quote and hire label, which are built from them.
    static const HireTexts texts = [] {
        HireTexts x;
        const auto* manager = TourPerson::find(TourCast::engManager);
        const auto* candidate = TourPerson::find(TourCast::candidate);
        x.managerName = manager->name;
        x.managerFirst = manager->first();
        x.candidateName = candidate->name;
        x.candidateFirst = candidate->first();
        x.proposes = "proposes a hire";
        x.department = "ENGINEERING";
        x.title = "QA Engineer";
        x.metaModel = "Opus 5.5 \u00b7 High";
        x.metaReports = "Reports to " + x.managerFirst;
        x.quote = "\u201cWe ship faster than we can test. " + x.candidateFirst +
                  " keeps CI green so nobody else has to.\u201d";
        x.skills = {"CI health", "Regression tests"};
        x.hireLabel = "Hire " + x.candidateFirst;
        x.hiredLabel = "Hired";
        return x;
    }();
    return texts;
}

int lookingDots(double t) {
    // Stays in 0 … 3 for a clock set back (negative t) and for any length of scene.
    double n = std::fmod(std::floor(6 * t), 4.0);
    if (n < 0) n += 4;
    // An infinite or NaN time makes fmod return NaN, which must not be cast to an integer.
    return std::isfinite(n) ? static_cast<int>(n) : 0;
}

namespace {

struct ToolLine {
    double at;
    const char* label;
    bool found;
    std::string foundText;
    const char* missing;
    bool required;
};

ToolRowPose toolRow(const ToolLine& line, double t) {
    ToolRowPose row;
    row.label = line.label;
    // The factor 4 makes the row fade in over a quarter of a second.
    const double e = Stage::ease(Stage::clamp01((t - line.at) * 4));
    row.opacity = e;
    row.offset = (1 - e) * 6;
    // Findings stay hidden until 0.45 seconds after the row begins, even if already known; from
    // then on a changed finding shows at once. With starts at 0.55, 1.0 and 1.45, a row gives its
    // result as the next one begins.
    row.done = t > line.at + 0.45;
    if (!row.done) {
        row.status = "looking" + std::string(static_cast<size_t>(lookingDots(t)), '.');
        row.statusOpacity = 0.4;
    } else if (line.found) {
        row.mark = ToolMark::found;
        row.status = line.foundText;
        row.statusOpacity = 0.5;
    } else {
        row.mark = line.required ? ToolMark::failed : ToolMark::skipped;
        row.status = line.missing;
        row.statusOpacity = 0.75;
        // The missing text is an install command, so only this case lets the user select it.
        row.selectable = true;
    }
    return row;
}

} // namespace

EnginePose enginePose(const StageClock& c, const TourActions::Tools& tools) {
    EnginePose p;
    const bool on = c.scene == Scene::engine;
    const double a = on ? Stage::settle((c.t - 0.2) / 0.7) : 0;
    p.scale = 0.94 + 0.06 * std::min(a, 1.0);
    p.opacity = std::min(a, 1.0);
    p.interactive = on;

    // Without a known version the note is just "ready"; it is shown only if the tool was found.
    const std::string divozoNote = tools.divozoVersion ? *tools.divozoVersion + " \u00b7 ready" : "ready";
    // A gh that has not answered the sign-in question yet counts as plainly found.
    const std::string ghNote = tools.ghSignedIn == std::optional<bool>(false)
                                   ? "installed; run gh auth login for pull requests"
                                   : "pull requests";
    const std::array<ToolLine, 3> lines{{
        {0.55, "Divozo Code", tools.divozo, divozoNote, "npm install -g @divozo/divozo-code", true},
        {1.0, "git", tools.git, "isolated worktrees for every coding task", "sudo apt install git", true},
        {1.45, "GitHub CLI", tools.gh, ghNote, "sudo apt install gh  (optional)", false},
    }};
    // The row order is the order of the lines above. Only an absent GitHub CLI is marked skipped,
    // since its line is not required.
    for (size_t i = 0; i < lines.size(); ++i) p.rows[i] = toolRow(lines[i], c.t);
    return p;
}

} // namespace didid
