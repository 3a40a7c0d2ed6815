/*
 * Works out the carousel from the clock and turns presses into requested indices. carouselSlot is
 * the centre: it takes the displacement from shift and the fade from leave, and gives one slot's
 * project, place and look. slotAt calls the same function for its hit test, so hits follow the
 * cards in mid-switch too. pointerPick tells a drag from a click, and the index it returns may lie
 * outside the list until wrap folds it back. No state is stored apart from the constant project
 * list.
 */
#include "ui/tour/projects/ProjectStage.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace didid {

namespace {

using Scene = OnboardingState::Scene;

constexpr double cardWidth = 340;
constexpr double cardHeight = 214;
constexpr double slotSpacing = 322;
constexpr double dragStart = 20;
// A drag between the two lengths picks nothing: 30 points sideways is no longer a click and not
// yet a switch.
constexpr double dragPickLength = 50;

} // namespace

const std::vector<ProjectCarousel::Proj>& ProjectCarousel::projects() {
    using S = TaskStatus;
    // The order fixes which project an index from wrap means. The list is built on the first call
    // and then kept, so references into it stay valid.
    static const std::vector<Proj> list = {
        {"Didid",
         "~/code/didid",
         0.74,
         {{"Fix the login race", S::inProgress, std::string(TourCast::techLead)},
          {"Sub-agent cards", S::inReview, std::string(TourCast::designer)},
          {"Settings migration", S::done, std::string(TourCast::engineer)}},
         {8, 5, 3}},
        {"Mobile",
         "~/code/mobile",
         0.56,
         {{"Pairing flow", S::inProgress, std::string(TourCast::engineer)},
          {"Push notifications", S::todo, std::string(TourCast::techLead)},
          {"App icon", S::done, std::string(TourCast::designer)}},
         {5, 2, 1}},
        // Named after the demo company (Kestrel Quill) by the first word of its name.
        {"Website",
         "~/sites/kestrel",
         0.07,
         {{"Pricing page copy", S::inProgress, std::string(TourCast::writer)},
          {"Competitor teardown", S::inReview, std::string(TourCast::researcher)},
          {"Launch post", S::todo, std::string(TourCast::growthLead)}},
         {6, 9, 2}},
    };
    return list;
}

int ProjectCarousel::wrap(int index) {
    const int n = static_cast<int>(projects().size());
    // The remainder takes the sign of index, hence the added n: -1 gives -1 + 3 = 2, and 4 gives 1
    // + 3 = 4, which the second remainder folds to 1.
    return ((index % n) + n) % n;
}

bool ProjectCarousel::shown(const StageClock& c) {
    return c.scene == Scene::projects || c.scene == Scene::welcome;
}

bool ProjectCarousel::takesInput(const StageClock& c) { return c.scene == Scene::projects; }

double ProjectCarousel::leave(const StageClock& c) {
    return c.scene == Scene::welcome ? Stage::eased(c.t, 0, 0.4) : 0;
}

double ProjectCarousel::shift(const StageClock& c) {
    if (!c.switched) return 0;
    // c.project is already the new index here, so the offset holds back the step at first. At a
    // shift of 1, slot 0 stands at x 822 and slot -1, the project before it, at 500.
    return (1 - Stage::settle(*c.switched / 0.75)) * c.projectStep;
}

std::optional<int> ProjectCarousel::slotAt(const StageClock& c, QPointF point) {
    if (!shown(c)) return std::nullopt;
    std::optional<int> best;
    double bestZ = 0;
    // Later slots draw above earlier ones of the same depth.
    for (int slot = -2; slot <= 2; ++slot) {
        const auto pose = carouselSlot(c, slot);
        // At rest this passes over slots -2 and 2, whose opacity is 0.
        if (pose.opacity <= 0) continue;
        const double halfW = cardWidth * pose.scale / 2;
        const double halfH = cardHeight * pose.scale / 2;
        const double cy = pose.y + pose.drop;
        // At rest the card in slot 1 is 340 * 0.84 = 285.6 wide around x 822, so it is hit from
        // 679.2 to 964.8.
        if (std::abs(point.x() - pose.x) > halfW || std::abs(point.y() - cy) > halfH) continue;
        if (!best || pose.z >= bestZ) {
            best = slot;
            bestZ = pose.z;
        }
    }
    return best;
}

std::optional<int> ProjectCarousel::dragPick(const StageClock& c, double dx) {
    if (dx < -dragPickLength) return c.project + 1;
    if (dx > dragPickLength) return c.project - 1;
    return std::nullopt;
}

std::optional<int> ProjectCarousel::pointerPick(const StageClock& c, QPointF pressed, QPointF released) {
    if (!takesInput(c)) return std::nullopt;
    const QPointF moved = released - pressed;
    // The full distance decides between drag and click, but only the sideways part picks: a
    // vertical drag of 80 points asks for nothing.
    if (std::hypot(moved.x(), moved.y()) >= dragStart) return dragPick(c, moved.x());
    const auto slot = slotAt(c, pressed);
    if (!slot || *slot == 0) return std::nullopt;
    return c.project + *slot;
}

CarouselSlotPose carouselSlot(const StageClock& c, int slot) {
    CarouselSlotPose pose;
    const double shift = ProjectCarousel::shift(c);
    // Distance from the middle in slots, capped at 2, where the card has faded out.
    const double p = std::min(std::abs(shift + slot), 2.0);
    // The entrance runs outwards: slot 0 starts at 0.15 s, its neighbours at 0.27 s and the outer
    // slots at 0.39 s.
    const double arrive =
        c.scene == Scene::projects ? Stage::settle((c.t - 0.15 - 0.12 * std::abs(slot)) / 0.8) : 1.0;
    // Five slots share three projects, so slots three apart, such as -2 and 1, show the same one.
    pose.project = ProjectCarousel::wrap(c.project + slot);
    pose.focus = std::max(1 - p, 0.0);
    pose.scale = (1 - 0.16 * std::min(p, 1.0) - 0.1 * std::max(p - 1, 0.0)) * (0.9 + 0.1 * arrive);
    // Both branches give 0.45 at p = 1, so a card crossing that point does not jump in opacity.
    const double fade = p <= 1 ? 1 - 0.55 * p : std::max((2 - p) * 0.45, 0.0);
    pose.opacity = std::min(arrive, 1.0) * fade * (1 - ProjectCarousel::leave(c));
    pose.blur = 1.5 * std::min(p, 1.0);
    pose.drop = (1 - arrive) * 30;
    pose.x = 500 + slotSpacing * (shift + slot);
    pose.y = 290;
    pose.z = -p;
    return pose;
}

SwipeHintPose swipeHint(const StageClock& c) {
    SwipeHintPose pose;
    pose.visible = c.scene != Scene::projects || c.userSwitched ? 0 : Stage::eased(c.t, 1.0, 1.4);
    // One cycle per automatic switch; each slide ends just before one.
    const double q = (c.t - 2.2) + 0.7;
    // The first cycle starts at t = 1.5; before that the phase is held at 0.
    const double phase = q < 0 ? 0 : std::fmod(q, 2.8);
    const double d = Stage::eased(phase, 0.05, 0.6);
    // The curve would stop 2^-10 short of its end, so the last value is set to exactly -16.
    // Halfway through, the slide is already at -15.5.
    pose.slide = d <= 0 ? 0 : d >= 1 ? -16 : -16 * (1 - std::pow(2.0, -10 * d));
    pose.dots = (1 - Stage::eased(phase, 0.65, 0.9)) * Stage::eased(phase, 0, 0.08);
    return pose;
}

FolderCardLook folderCardLook(double focus) {
    return {0.22 * (0.4 + 0.6 * focus), 0.26 + 0.1 * focus, 8 * focus + 4};
}

std::string folderCountLabel(int n, std::string_view label) {
    if (n != 1 || label.empty()) return std::string(label);
    // Chopping a QString cannot leave half of a UTF-8 sequence as cutting one byte could. A count
    // of 1 turns docs into doc, while 0 keeps the plural.
    auto text = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    text.chop(1);
    return text.toStdString();
}

const TourPerson* workAvatar(std::string_view who) { return TourPerson::find(who); }

StatusGlyphShape statusGlyphShape(TaskStatus status) {
    switch (status) {
    case TaskStatus::done: return {StatusGlyphShape::disc, 1};
    case TaskStatus::inProgress: return {StatusGlyphShape::ring, 0.5};
    case TaskStatus::inReview: return {StatusGlyphShape::ring, 0.75};
    // These share the dashed ring returned below. With no default label, a compiler can warn when
    // a status is added.
    case TaskStatus::backlog:
    case TaskStatus::todo:
    case TaskStatus::blocked:
    case TaskStatus::cancelled: break;
    }
    return {StatusGlyphShape::dashed, 0};
}

} // namespace didid
