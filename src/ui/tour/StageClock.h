#pragma once

// The staged office of the first-run tour is drawn from one value, the stage clock: the
// scene, the seconds since it began, and the moments and choices the tour has recorded.
// Every element's pose is a closed-form function of it, so any frame can be computed (and
// tested) for any moment. Canvas coordinates: 1000 by 600 points, y down.

#include "ui/model/OnboardingState.h"

#include <QPointF>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

struct StageClock {
    using Scene = OnboardingState::Scene;
    Scene scene = Scene::hello;
    double t = 0;                   // seconds since the scene began
    std::optional<double> hired;    // seconds since the proposed hire was accepted
    std::optional<double> switched; // seconds since the last project switch
    int project = 0;
    int projectStep = 1;
    bool userSwitched = false;
    std::string name;  // the CEO's name as typed
    std::string chief; // the chief of staff's name as typed

    // The chief's first word, or "Chief of Staff" when none was typed.
    std::string chiefFirst() const;
    // Scenes compare by their order in the tour.
    bool before(Scene s) const { return static_cast<int>(scene) < static_cast<int>(s); }
    bool after(Scene s) const { return static_cast<int>(scene) > static_cast<int>(s); }
    bool atLeast(Scene s) const { return !before(s); }
};

struct TourPerson {
    std::string id;
    std::string name;
    std::string role;
    double hue = 0;
    int level = 0; // 0 chief of staff, 1 managers, 2 individual contributors
    std::optional<std::string> parent;

    std::string first() const;

    // The nine people of the staged office in drawing order; the QA engineer (last) is the
    // hire candidate.
    static const std::vector<TourPerson>& all();
    // Everyone but the candidate.
    static const std::vector<TourPerson>& team();
    static const TourPerson* find(std::string_view id);

    // Where a person sits in the org chart; `hired` is the hired shift (0 before, 1 after).
    static QPointF orgAt(std::string_view id, double hired);
    // Where a person stands in the ring around the chief of staff.
    static QPointF ringAt(std::string_view id);
    // Where a person stands in the projects scene's row, and its index in `all()`.
    static QPointF rowAt(std::string_view id);
    static int rowIndex(std::string_view id);
};

// The cast's ids, for readable rules.
namespace TourCast {
inline constexpr std::string_view chief = "chief";
inline constexpr std::string_view engManager = "theo";
inline constexpr std::string_view growthLead = "lena";
inline constexpr std::string_view techLead = "sam";
inline constexpr std::string_view engineer = "priya";
inline constexpr std::string_view designer = "jonah";
inline constexpr std::string_view researcher = "mei";
inline constexpr std::string_view writer = "ruth";
inline constexpr std::string_view candidate = "omar";
} // namespace TourCast

// The easing curves every stage rule is written with.
namespace Stage {
// clamp((x - a) / (b - a), 0, 1)
double progress(double x, double a, double b);
// smoothstep of a progress
double ease(double p);
// ease(progress(x, a, b))
double eased(double x, double a, double b);
// A damped spring: 0 at 0, 1 from 1 on, overshooting to about 1.118 between.
double settle(double u);
double clamp01(double v);
double lerp(double a, double b, double p);
} // namespace Stage

// How far the org chart is pushed back behind a card.
double orgDim(const StageClock& c);
// How far the candidate's arrival has moved the eng manager's reports (may overshoot 1).
double hiredShift(const StageClock& c);
// How far an org line ending at a person of `level` has grown.
double edgeGrow(const StageClock& c, int level);

} // namespace didid
