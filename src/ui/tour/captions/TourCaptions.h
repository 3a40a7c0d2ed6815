#pragma once

// The words of the first-run tour: the hello scene's poses, the chief namer's, and the
// stage's captions and per-scene buttons. Each is a closed-form function of a time in
// seconds (the hello scene's since the tour appeared, the others' since their scene began)
// and of the names typed, so any frame can be computed, and tested, for any moment.

#include "ui/tour/StageClock.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid::TourCaptions {

// Blank after trimming white space and line breaks.
bool blank(std::string_view text);
// Blank after trimming spaces and tabs only (a line break counts as content).
bool blankLine(std::string_view text);

// When the name fields take focus on their own.
inline constexpr double helloFocusAt = 2.35;
inline constexpr double namerFocusAt = 5.45;

struct HelloPose {
    double markScale = 0.94;
    double crescentReveal = 0;
    double bloom = 0;
    bool sheen = false;
    double sheenTurn = 0; // how far the rim's highlight has travelled, 0…1
    double wordProgress = 0;
    double questionDrop = 8; // points below its place
    double questionProgress = 0;
    double nameOpacity = 0;
    double underlineWidth = 20;
    double hintOpacity = 0;
    double skipOpacity = 0;
};
HelloPose helloPose(double t, std::string_view name);
// Return in the hello scene's field advances only with a name that is not blank.
bool helloAccepts(std::string_view name);

struct NamerPose {
    double opacity = 0;
    double drop = 8;
    double underlineWidth = 40;
    std::vector<double> chipOpacity;
    int picked = -1; // the chip whose whole name the field holds exactly
};
NamerPose namerPose(double t, std::string_view name, const std::vector<std::string>& suggestions);
// A chip shows the suggestion's first word; the whole text when it holds no word.
std::string chipLabel(std::string_view suggestion);
// At most the first four names.
std::vector<std::string> firstSuggestions(const std::vector<std::string>& names);
// The chief-of-staff template's suggested names, cut to four; empty without the template.
const std::vector<std::string>& chiefSuggestions();

struct Caption {
    std::string title;
    std::optional<std::string> sub;
    double tin = 0;  // scene time at which it starts to appear (< 0: already shown)
    double tout = 0; // scene time at which it starts to leave (infinite: stays)
    bool operator==(const Caption&) const = default;
};
// The captions of the clock's scene, in drawing order.
std::vector<Caption> captions(const StageClock& clock);
// The first name of the hire the stage proposes.
std::string candidateFirst();

struct CaptionPose {
    bool shown = false;
    double opacity = 0;
    double blur = 0;
    double lift = 0; // points above its place
    double titleProgress = 0;
    double subProgress = 0;
    double centreY = 74;
};
CaptionPose captionPose(const Caption& caption, double t);

// The one control of a scene.
enum class ActionKind { none, button, tools };
struct SceneAction {
    ActionKind kind = ActionKind::none;
    bool shown = false;
    double entrance = 0;   // seconds since it became available
    std::string title;     // the button's (for tools: "Continue" once they are ready)
    bool defaultKey = false; // Return presses it
};
SceneAction sceneAction(const StageClock& clock, std::string_view chiefName, bool toolsReady, bool empty);

// How much the 1000 by 600 stage is scaled to fit a space.
double stageScale(double width, double height);

} // namespace didid::TourCaptions
