/*
 * Computes where the tour's people stand and how far its transitions have run, with no state kept
 * between frames. Positions are looked up by a person's id, with ring and row places derived from
 * the order of the cast list. The transition functions choose a rule by scene and feed the clock's
 * seconds through the shared easing curves, so equal clocks give equal poses.
 */
#include "ui/tour/StageClock.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace didid {

namespace {

// Skips leading white space; empty or blank text gives an empty word, which both callers replace
// with a fallback.
std::string firstWord(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    words >> word;
    return word;
}

} // namespace

std::string StageClock::chiefFirst() const {
    auto word = firstWord(chief);
    return word.empty() ? std::string("Chief of Staff") : word;
}

std::string TourPerson::first() const {
    auto word = firstWord(name);
    return word.empty() ? name : word;
}

// The order matters: `ringAt` expects the chief first, and `rowIndex` turns the order into places
// in the row.
const std::vector<TourPerson>& TourPerson::all() {
    static const std::vector<TourPerson> cast{
        {std::string(TourCast::chief), "Iris Calder", "Chief of Staff", 0.74, 0, std::nullopt},
        {std::string(TourCast::engManager), "Theo Marsh", "Eng Manager", 0.58, 1, std::string(TourCast::chief)},
        {std::string(TourCast::growthLead), "Lena Ortiz", "Growth Lead", 0.07, 1, std::string(TourCast::chief)},
        {std::string(TourCast::techLead), "Sam Okafor", "Tech Lead", 0.62, 2, std::string(TourCast::engManager)},
        {std::string(TourCast::engineer), "Priya Nair", "Engineer", 0.5, 2, std::string(TourCast::engManager)},
        {std::string(TourCast::designer), "Jonah Reyes", "Designer", 0.9, 2, std::string(TourCast::engManager)},
        {std::string(TourCast::researcher), "Mei Lindqvist", "Researcher", 0.4, 2,
         std::string(TourCast::growthLead)},
        {std::string(TourCast::writer), "Ruth Adler", "Writer", 0.12, 2, std::string(TourCast::growthLead)},
        {std::string(TourCast::candidate), "Omar Haddad", "QA Engineer", 0.52, 2,
         std::string(TourCast::engManager)},
    };
    return cast;
}

const std::vector<TourPerson>& TourPerson::team() {
    static const std::vector<TourPerson> team = [] {
        std::vector<TourPerson> out;
        for (const auto& p : all())
            if (p.id != TourCast::candidate) out.push_back(p);
        return out;
    }();
    return team;
}

const TourPerson* TourPerson::find(std::string_view id) {
    for (const auto& p : all())
        if (p.id == id) return &p;
    return nullptr;
}

// The hired shift moves the three reports left by 64, from 166, 294 and 422 to 102, 230 and 358.
// With the candidate at 486 the four are 128 apart and still centred under their manager at 294.
// An id matched by no test gets the last place.
QPointF TourPerson::orgAt(std::string_view id, double hired) {
    using namespace TourCast;
    if (id == chief) return {500, 264};
    if (id == engManager) return {294, 352};
    if (id == growthLead) return {706, 352};
    if (id == techLead) return {166 - 64 * hired, 440};
    if (id == engineer) return {294 - 64 * hired, 440};
    if (id == designer) return {422 - 64 * hired, 440};
    if (id == candidate) return {486, 440};
    if (id == researcher) return {642, 440};
    return {770, 440};
}

QPointF TourPerson::ringAt(std::string_view id) {
    if (id == TourCast::chief) return {500, 322};
    const auto& team = TourPerson::team();
    for (std::size_t i = 1; i < team.size(); ++i) {
        if (team[i].id != id) continue;
        // Seven people share the ellipse, starting at the top: the first is at (500, 150), and the
        // rest follow clockwise since y points down. The 7 must stay equal to the team's size less
        // the chief.
        const double a = double(i - 1) * 2 * std::numbers::pi / 7 - std::numbers::pi / 2;
        return {500 + 232 * std::cos(a), 322 + 172 * std::sin(a)};
    }
    return {500, 322};
}

int TourPerson::rowIndex(std::string_view id) {
    const auto& cast = all();
    for (std::size_t i = 0; i < cast.size(); ++i)
        if (cast[i].id == id) return int(i);
    // An unknown id shares index 0 with the chief.
    return 0;
}

// Index 4 stands in the middle at 500, so the row runs from 324 to 676.
QPointF TourPerson::rowAt(std::string_view id) { return {500 + (rowIndex(id) - 4) * 44.0, 482}; }

namespace Stage {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// The lower bound on the span avoids a division by zero when `a` equals `b`, making it nearly a
// step.
double progress(double x, double a, double b) { return clamp01((x - a) / std::max(b - a, 0.0001)); }
double ease(double p) { return p * p * (3 - 2 * p); }
double eased(double x, double a, double b) { return ease(progress(x, a, b)); }
double lerp(double a, double b, double p) { return a + (b - a) * p; }

double settle(double u) {
    if (u <= 0) return 0;
    if (u >= 1) return 1;
    // Just below 1 the curve is within 0.001 of its end value, so the cut to exactly 1 above
    // doesn't show.
    return 1 - std::exp(-6.5 * u) * std::cos(8.5 * u);
}

} // namespace Stage

double orgDim(const StageClock& c) {
    using S = OnboardingState::Scene;
    switch (c.scene) {
    case S::hello:
    case S::chief:
    case S::team: return 0;
    case S::hire:
        // Dims to 0.7 between 0.1 and 0.6 seconds into the scene. Once the hire is accepted, the
        // dimming lifts on that moment's own clock: at 0.625 seconds it is half gone, 0.35.
        if (!c.hired) return 0.7 * Stage::eased(c.t, 0.1, 0.6);
        return 0.7 * (1 - Stage::eased(*c.hired, 0.35, 0.9));
    case S::engine: return 0.86 * Stage::eased(c.t, 0, 0.6);
    case S::projects:
    case S::welcome: return 1;
    }
    return 0;
}

double hiredShift(const StageClock& c) {
    using S = OnboardingState::Scene;
    if (c.before(S::hire)) return 0;
    if (c.after(S::hire)) return 1;
    // Waits 0.3 seconds after the acceptance and then springs, coming to rest at 1.3 seconds.
    return c.hired ? Stage::settle(*c.hired - 0.3) : 0;
}

double edgeGrow(const StageClock& c, int level) {
    using S = OnboardingState::Scene;
    if (c.before(S::team)) return 0;
    // Each level starts 0.22 seconds after the one above: lines to managers grow from 0.77 to 1.32
    // seconds, lines to their reports from 0.99 to 1.54.
    if (c.scene == S::team) return Stage::eased(c.t, 0.55 + 0.22 * level, 1.1 + 0.22 * level);
    return 1;
}

} // namespace didid
