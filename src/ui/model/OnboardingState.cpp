/*
 * Maps tour scenes to their text names and back; the reverse searches `scenes` through
 * sceneName(), so the names are written once.
 */
#include "ui/model/OnboardingState.h"

namespace didid {

std::string_view OnboardingState::sceneName(Scene scene) {
    switch (scene) {
    case Scene::hello: return "hello";
    case Scene::chief: return "chief";
    case Scene::team: return "team";
    case Scene::hire: return "hire";
    case Scene::engine: return "engine";
    case Scene::projects: return "projects";
    case Scene::welcome: return "welcome";
    }
    // Reached only by a value outside the enumerators.
    return "hello";
}

std::optional<OnboardingState::Scene> OnboardingState::sceneNamed(std::string_view text) {
    for (auto s : scenes)
        if (sceneName(s) == text) return s;
    // The match is exact and case-sensitive: "Hire" gives nothing.
    return std::nullopt;
}

} // namespace didid
