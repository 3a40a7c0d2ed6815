/*
 * Computes the tour's words and their poses from a time, keeping nothing between calls except the
 * suggestion list, which is built once. captions() turns the stage clock into timed entries,
 * captionPose() turns one entry and a scene time into opacity, blur, lift and text progress, and
 * sceneAction() chooses the scene's control. From the team scene on, each list begins with the
 * caption the previous scene ended on, timed -10 to 0, so it leaves while the new one is written.
 * The shared strings and title builders keep that repeated caption identical on both sides of a
 * scene change.
 */
#include "ui/tour/captions/TourCaptions.h"

#include "core/templates/RoleTemplates.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace didid::TourCaptions {

namespace {

constexpr double forever = std::numeric_limits<double>::infinity();

// Empty text counts as made only of these characters, because the search finds nothing, so an
// empty name is blank.
bool onlyOf(std::string_view text, std::string_view chars) {
    return text.find_first_not_of(chars) == std::string_view::npos;
}

const std::string chiefTitle = "Every team needs someone to run it.";
const std::string chiefSub =
    "Name your Chief of Staff. They turn what you ask for into work for the right people.";
const std::string teamSub = "Every employee is Divozo Code with a role, a manager and their own memory.";
const std::string hireTitle = "They propose. You approve.";
const std::string hireSub = "When the team needs someone new, the hire arrives fully prepared.";
const std::string joinedSub = "Ready to work, with their brief, their manager and the project's memory.";
const std::string engineTitle = "Your team runs on this computer.";
const std::string engineSub =
    "Didid drives the Divozo Code CLI with your own sign-in. Your code and files stay where they are.";
const std::string projectsTitle = "Every project is a folder on your computer.";
const std::string projectsSub =
    "Each has its own board, docs, chats and memory. The same team works across all of them.";

std::string teamTitle(const StageClock& c) { return "You lead. " + c.chiefFirst() + " runs the office."; }
std::string joinedTitle() { return candidateFirst() + " joins Engineering."; }

} // namespace

// Only these six ASCII characters count as white space; a no-break space, for example, makes the
// text non-blank.
bool blank(std::string_view text) { return onlyOf(text, " \t\n\r\v\f"); }
bool blankLine(std::string_view text) { return onlyOf(text, " \t"); }

HelloPose helloPose(double t, std::string_view name) {
    HelloPose p;
    p.markScale = 0.94 + 0.06 * Stage::eased(t, 0.2, 1.8);
    p.crescentReveal = Stage::eased(t, 0.35, 1.75);
    p.bloom = Stage::eased(t, 1.2, 2.4);
    p.sheen = t > 1.8;
    // One turn takes 9 seconds, starting at 1.8: about 0.5 at t = 6.3, and back to 0 around 10.8.
    // Before the start it is held at 0, as fmod would give a negative turn.
    p.sheenTurn = p.sheen ? std::fmod((t - 1.8) / 9.0, 1.0) : 0;
    p.wordProgress = Stage::progress(t, 1.35, 2.0);
    p.questionDrop = (1 - Stage::eased(t, 2.15, 2.7)) * 8;
    p.questionProgress = Stage::progress(t, 2.15, 2.8);
    p.nameOpacity = Stage::eased(t, 2.3, 2.75);
    p.underlineWidth = 20 + 220 * Stage::eased(t, 2.35, 2.9);
    // The name gates the hint without a fade of its own: clearing the field hides it at once, and
    // a first letter typed after 3.2 shows it at once.
    p.hintOpacity = blank(name) ? 0 : Stage::eased(t, 2.8, 3.2);
    p.skipOpacity = Stage::eased(t, 3.0, 3.4);
    return p;
}

bool helloAccepts(std::string_view name) { return !blank(name); }

NamerPose namerPose(double t, std::string_view name, const std::vector<std::string>& suggestions) {
    NamerPose p;
    p.opacity = Stage::eased(t, 5.3, 5.8);
    // Tied to the opacity, so the field reaches its place exactly when it is fully opaque; at
    // opacity 0.25 it is still 6 points low.
    p.drop = (1 - p.opacity) * 8;
    p.underlineWidth = 40 + 220 * Stage::eased(t, 5.4, 5.95);
    for (size_t i = 0; i < suggestions.size(); ++i) {
        // Each chip starts 0.06 seconds after the one before it, so the fourth fades in from 5.78
        // to 6.03.
        auto at = 0.06 * static_cast<double>(i);
        p.chipOpacity.push_back(Stage::eased(t, 5.6 + at, 5.85 + at));
        // The comparison is exact, including case and spaces. With duplicate suggestions the first
        // match wins, since picked is no longer negative afterwards.
        if (p.picked < 0 && suggestions[i] == name) p.picked = static_cast<int>(i);
    }
    return p;
}

// Only the space character separates words. " Red Fox" gives start 1 and end 4, hence three
// characters, "Red"; without a later space, the rest of the text from start is taken.
std::string chipLabel(std::string_view suggestion) {
    auto start = suggestion.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::string(suggestion);
    auto end = suggestion.find(' ', start);
    return std::string(suggestion.substr(start, end == std::string_view::npos ? end : end - start));
}

std::vector<std::string> firstSuggestions(const std::vector<std::string>& names) {
    // The minimum keeps the end iterator inside lists shorter than four.
    return {names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(names.size(), 4))};
}

const std::vector<std::string>& chiefSuggestions() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and later changes to the template do not show here.
    static const std::vector<std::string> names = [] {
        auto* chief = RoleTemplate::named(std::string_view("chief-of-staff"));
        return chief ? firstSuggestions(chief->suggestedNames) : std::vector<std::string>{};
    }();
    return names;
}

std::string candidateFirst() {
    auto* candidate = TourPerson::find(TourCast::candidate);
    return candidate ? candidate->first() : std::string();
}

std::vector<Caption> captions(const StageClock& c) {
    using Scene = OnboardingState::Scene;
    switch (c.scene) {
    case Scene::hello:
        return {};
    case Scene::chief:
        return {{"One agent is a tool.", std::nullopt, 0.6, 2.45},
                {"A team is a company.", std::nullopt, 2.85, 4.65},
                {chiefTitle, chiefSub, 5.0, forever}};
    case Scene::team:
        // A negative tin makes captionPose treat the old caption as already written, and tout 0
        // starts its exit with the scene, so it has faded out by 0.45 as the new title begins at
        // 0.4.
        return {{chiefTitle, chiefSub, -10, 0}, {teamTitle(c), teamSub, 0.4, forever}};
    case Scene::hire: {
        std::vector<Caption> list{{teamTitle(c), teamSub, -10, 0}};
        if (!c.hired) {
            list.push_back({hireTitle, hireSub, 0.25, forever});
            return list;
        }
        // The moment of the approval in scene time, so both timed entries stay put.
        auto h = c.t - *c.hired;
        // The clock's hired counts seconds since the approval and grows together with t, so h does
        // not move. With t = 12 and hired = 2, h is 10: this caption starts to leave at 10.5 and
        // the next one is written from 10.85.
        list.push_back({hireTitle, hireSub, 0.25, h + 0.5});
        list.push_back({joinedTitle(), joinedSub, h + 0.85, forever});
        return list;
    }
    case Scene::engine:
        return {{joinedTitle(), joinedSub, -10, 0}, {engineTitle, engineSub, 0.2, forever}};
    case Scene::projects:
        return {{engineTitle, engineSub, -10, 0}, {projectsTitle, projectsSub, 0.3, forever}};
    case Scene::welcome:
        return {{projectsTitle, projectsSub, -10, 0}, {"Welcome to the office.", std::nullopt, 0.2, forever}};
    }
    return {};
}

CaptionPose captionPose(const Caption& c, double t) {
    CaptionPose p;
    // Set before the early return, so a hidden caption also has its place; one with a second line
    // sits lower.
    p.centreY = c.sub ? 88 : 74;
    // The 0.5 after tout leaves room for the exit, which takes 0.45, so the caption is dropped
    // only once it is fully transparent.
    p.shown = t > c.tin - 0.05 && t < c.tout + 0.5;
    if (!p.shown) return p;
    // An endless caption must skip the easing, because both ends of its range would be infinite.
    auto exit = std::isinf(c.tout) ? 0.0 : Stage::eased(t, c.tout, c.tout + 0.45);
    // Opacity follows the exit alone. A caption is not faded in; it appears through titleProgress
    // and subProgress.
    p.opacity = 1 - exit;
    p.blur = 7 * exit;
    p.lift = 16 * exit;
    p.titleProgress = c.tin < 0 ? 1 : Stage::progress(t, c.tin, c.tin + 0.75);
    // The second line starts 0.35 after the title and ends 0.75 after it: with tin 5.0 the title
    // is written by 5.75 and the sub by 6.5.
    p.subProgress = c.tin < 0 ? 1 : Stage::progress(t, c.tin + 0.35, c.tin + 1.5);
    return p;
}

SceneAction sceneAction(const StageClock& c, std::string_view chiefName, bool toolsReady, bool empty) {
    using Scene = OnboardingState::Scene;
    SceneAction a;
    // Sets the whole action for one scene. entrance is counted from the fixed moment, not from
    // when allowed became true, and is negative before it: a chief named at t = 9 gets a button
    // whose entrance is already 3.4.
    auto after = [&](double at, ActionKind kind, std::string title, bool key, bool allowed = true) {
        a.kind = kind;
        a.shown = c.t > at && allowed;
        a.entrance = c.t - at;
        a.title = std::move(title);
        a.defaultKey = key;
    };
    switch (c.scene) {
    // These scenes keep the default action of kind none: the hello scene advances from its field,
    // and the hire scene has its button on the card.
    case Scene::hello:
    case Scene::hire:
        break;
    case Scene::chief:
        // Return belongs to the namer's field here.
        after(5.6, ActionKind::button, "Continue", false, !blankLine(chiefName));
        break;
    case Scene::team:
        after(1.8, ActionKind::button, "Continue", true);
        break;
    case Scene::engine:
        // toolsReady decides only whether Return presses the control, not whether it is shown.
        after(2.2, ActionKind::tools, "Continue", toolsReady);
        break;
    case Scene::projects:
        after(2.6, ActionKind::button, "Continue", true);
        break;
    case Scene::welcome:
        after(1.6, ActionKind::button, empty ? "Create your first workspace" : "Open Didid", true);
        break;
    }
    return a;
}

// The tighter side wins so the stage fits whole: 1200 by 600 gives 1, 500 by 600 gives 0.5. A
// negative size gives 0 rather than a mirrored stage.
double stageScale(double width, double height) { return std::max(0.0, std::min(height / 600.0, width / 1000.0)); }

} // namespace didid::TourCaptions
