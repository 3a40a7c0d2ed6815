#pragma once

// The projects scene of the tour: three staged projects on a carousel of five slots, their
// folder cards and the swipe hint under them. Every pose is a closed-form function of the
// stage clock; a switch is only ever a request (an index to pick) that the tour answers by
// changing the clock.

#include "core/model/Task.h"
#include "ui/tour/StageClock.h"

#include <QPointF>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

struct ProjectCarousel {
    struct Work {
        std::string title;
        TaskStatus status = TaskStatus::todo;
        std::string who; // a cast member's id
    };
    struct Counts {
        int tasks = 0;
        int docs = 0;
        int chats = 0;
    };
    struct Proj {
        std::string name;
        std::string path;
        double hue = 0;
        std::vector<Work> work;
        Counts counts;
    };

    static const std::vector<Proj>& projects();
    // The staged project an index stands for: the non-negative remainder by three.
    static int wrap(int index);

    // The layer draws only in the projects and welcome scenes and takes input only in the
    // projects scene.
    static bool shown(const StageClock& c);
    static bool takesInput(const StageClock& c);
    // The cards' fade-out at the start of the welcome scene.
    static double leave(const StageClock& c);
    // The carousel's displacement in slots: right after a switch the new front card still
    // stands one slot to the side and springs into the middle within 0.75 s.
    static double shift(const StageClock& c);

    // Cards are hit where they are drawn (scaled, lowered), nearest the middle first; a card
    // that is fully transparent takes no click. The slot under the point, if any.
    static std::optional<int> slotAt(const StageClock& c, QPointF point);
    // What a press released after moving by (dx, dy) asks for: from 20 points on it is a
    // drag, which picks by its horizontal length beyond 50; below, a click on a side card
    // picks that card. Nothing outside the projects scene or on the front card.
    static std::optional<int> pointerPick(const StageClock& c, QPointF pressed, QPointF released);
    static std::optional<int> dragPick(const StageClock& c, double dx);
};

// Where one slot's card stands: slot -2…2 relative to the front card.
struct CarouselSlotPose {
    int project = 0; // index into ProjectCarousel::projects()
    double x = 0;    // centre on the canvas, before `drop`
    double y = 0;
    double drop = 0; // how far below its place the card still is while arriving
    double scale = 1;
    double opacity = 0;
    double blur = 0;
    double focus = 0; // 1 in the middle, 0 one slot away or more
    double z = 0;     // nearer the middle draws above
};
CarouselSlotPose carouselSlot(const StageClock& c, int slot);

// The animated hint under the cards until the CEO switches once.
struct SwipeHintPose {
    double visible = 0;
    double slide = 0; // the fingers' travel, 0 to -16 points
    double dots = 0;  // how lit the finger dots are
};
SwipeHintPose swipeHint(const StageClock& c);

// What of the folder card depends on its focus.
struct FolderCardLook {
    double glow = 0;      // opacity of the hue glow at the top corner
    double rimTop = 0;    // opacity of the border at the top
    double paperLift = 0; // how far the paper stands out of the folder, in points
};
FolderCardLook folderCardLook(double focus);
// A footer figure's label: singular (the last letter dropped) for exactly one.
std::string folderCountLabel(int n, std::string_view label);
// The cast member doing a work item, or null when none has that id.
const TourPerson* workAvatar(std::string_view who);

// How a task status is drawn on the card: a dashed ring, a ring with a part of its inner
// disc filled clockwise from twelve o'clock, or a full disc with a check.
struct StatusGlyphShape {
    enum Kind { dashed, ring, disc } kind = dashed;
    double fill = 0; // the filled part of a ring, as a fraction of the turn
};
StatusGlyphShape statusGlyphShape(TaskStatus status);

} // namespace didid
