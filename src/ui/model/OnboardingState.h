#pragma once

// The first-run tour's state: the scene on screen, the two names typed so far, and the
// moments and choices the staged office is animated from. A plain value: the application
// model holds it while the tour shows, and the tour's flow is the only writer.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace didid {

struct OnboardingState {
    enum class Scene { hello, chief, team, hire, engine, projects, welcome };
    using Time = std::chrono::steady_clock::time_point;

    Scene scene = Scene::hello;
    std::string name;
    std::string chiefName;
    std::optional<Time> hiredAt;
    int project = 0;
    std::optional<Time> switchedAt;
    int projectStep = 1;
    bool userSwitched = false;
    bool finishing = false;

    bool operator==(const OnboardingState&) const = default;

    static constexpr Scene scenes[] = {Scene::hello,  Scene::chief,    Scene::team,   Scene::hire,
                                       Scene::engine, Scene::projects, Scene::welcome};
    static std::string_view sceneName(Scene scene);
    static std::optional<Scene> sceneNamed(std::string_view name);
};

} // namespace didid
