#pragma once

#include "core/process/LaunchSpec.h"

#include <filesystem>
#include <string>

namespace didid::test {

// The GitHub address a test's repository is registered with.
inline const std::string githubRemote = "https://github.com/example/repo.git";

// Environment under which git takes githubRemote to the bare repository `bare`, through a
// rewrite of the user's own (the command line's): a GitHub remote that stays on this computer.
inline Environment githubRemoteAt(const std::filesystem::path& bare) {
    return {{"GIT_CONFIG_COUNT", "1"},
            {"GIT_CONFIG_KEY_0", "url." + bare.string() + ".insteadOf"},
            {"GIT_CONFIG_VALUE_0", githubRemote}};
}

// The same rewrite as a user's settings file (a global one) holds it.
inline std::string githubRemoteSettingsAt(const std::string& bare) {
    return "[url \"" + bare + "\"]\n\tinsteadOf = " + githubRemote + "\n";
}

} // namespace didid::test
