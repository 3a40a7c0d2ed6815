#include "agent/process/ExecutableLocator.h"

#include "agent/process/Shell.h"
#include "core/record/Value.h"
#include "core/runtime/Runtime.h"
#include "core/text/TextUtil.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didid {

using Json = nlohmann::json;

namespace {

bool isExecutableFile(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t colon = path.find(':', start);
        std::string part = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!part.empty()) parts.push_back(part);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return parts;
}

const char* const toolNames[] = {"divozo", "git", "gh"};

} // namespace

std::map<std::string, std::string> ToolPaths::environment(const std::map<std::string, std::string>& extra) const {
    return environment(processEnvironment(), extra);
}

std::map<std::string, std::string> ToolPaths::environment(std::map<std::string, std::string> env,
                                                          const std::map<std::string, std::string>& extra) const {
    env["PATH"] = path;
    env.emplace("TERM", "xterm-256color");
    env.erase("DIVOZOCODE");
    env.erase("DIVOZO_CODE_ENTRYPOINT");
    for (const auto& [k, v] : extraEnv) env[k] = v;
    for (const auto& [k, v] : extra) env[k] = v;
    return env;
}

Json ToolPaths::toJson() const {
    Json j = {{"path", path}, {"extraEnv", extraEnv}};
    if (divozo) j["divozo"] = *divozo;
    if (git) j["git"] = *git;
    if (gh) j["gh"] = *gh;
    if (divozoVersion) j["divozoVersion"] = *divozoVersion;
    return j;
}

ToolPaths ToolPaths::fromJson(const Json& j) {
    auto fail = [](const std::string& field, const std::string& why) { throw DecodingError("ToolPaths", field, why); };
    if (!j.is_object()) fail("", "expected an object");
    auto path = j.find("path");
    if (path == j.end() || !path->is_string()) fail("path", "missing");
    auto extra = j.find("extraEnv");
    if (extra == j.end() || !extra->is_object()) fail("extraEnv", "missing");
    ToolPaths t(path->get<std::string>());
    for (const auto& [k, v] : extra->items()) {
        if (!v.is_string()) fail("extraEnv", "expected text values");
        t.extraEnv[k] = v.get<std::string>();
    }
    auto optionalText = [&](const char* key) -> std::optional<std::string> {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) fail(key, "expected text");
        return it->get<std::string>();
    };
    t.divozo = optionalText("divozo");
    t.git = optionalText("git");
    t.gh = optionalText("gh");
    t.divozoVersion = optionalText("divozoVersion");
    return t;
}

namespace ExecutableLocator {

const std::string probeScript =
    R"sh(printf "__DIDID_PATH__%s\n" "$PATH"; for t in divozo git gh; do printf "__DIDID_%s__%s\n" "$t" "$(command -v $t 2>/dev/null)"; done)sh";

Context Context::current() {
    Context c;
    c.environment = processEnvironment();
    if (auto it = c.environment.find("HOME"); it != c.environment.end() && !it->second.empty()) {
        c.home = it->second;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        c.home = pw->pw_dir;
    } else {
        c.home = "/";
    }
    std::error_code ec;
    c.cwd = std::filesystem::current_path(ec).string();
    if (ec) c.cwd = "/";
    return c;
}

std::vector<std::string> fallbackDirs(const std::string& home) {
    return {"/opt/homebrew/bin", "/usr/local/bin",           "/usr/bin",          "/bin",
            home + "/.local/bin", home + "/.divozo/local", home + "/.npm-global/bin", home + "/.bun/bin"};
}

ProbeResult parseProbe(const std::string& output) {
    ProbeResult result;
    size_t start = 0;
    while (start <= output.size()) {
        size_t end = output.find_first_of("\r\n", start);
        std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? output.size() + 1 : end + 1;
        if (line.empty()) continue;
        static const std::string pathMarker = "__DIDID_PATH__";
        if (line.starts_with(pathMarker)) {
            result.path = line.substr(pathMarker.size());
            continue;
        }
        for (const char* tool : toolNames) {
            std::string prefix = std::string("__DIDID_") + tool + "__";
            if (!line.starts_with(prefix)) continue;
            std::string rest = line.substr(prefix.size());
            if (!rest.empty() && rest.front() == '/') result.tools[tool] = rest;
            break;
        }
    }
    return result;
}

std::string mergedPath(const std::string& searchPath, const std::string& home) {
    auto parts = splitPath(searchPath);
    for (const auto& dir : fallbackDirs(home))
        if (std::find(parts.begin(), parts.end(), dir) == parts.end()) parts.push_back(dir);
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ':';
        out += parts[i];
    }
    return out;
}

asio::awaitable<ToolPaths> locate(Runtime& runtime, std::map<std::string, std::string> overrides, Context context) {
    const auto& env = context.environment;
    auto envValue = [&](const char* key) -> std::optional<std::string> {
        auto it = env.find(key);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    std::string ownPath = envValue("PATH").value_or("/usr/bin:/bin");

    std::string shell = "/bin/sh";
    if (auto s = envValue("SHELL"); s && isExecutableFile(*s)) shell = *s;

    ProbeResult probe;
    std::string searchPath = ownPath;
    std::optional<Shell::Output> probed;
    try {
        probed = co_await Shell::run(runtime, shell, std::vector<std::string>{"-l", "-c", probeScript}, context.home, env,
                                     std::nullopt, context.probeTimeout);
    } catch (const SpawnError&) {
        // No shell: our own search path and the fallback folders must do.
    }
    if (probed && (probed->status == 0 || !probed->stdout.empty())) {
        probe = parseProbe(probed->stdout);
        if (probe.path) searchPath = *probe.path;
    }

    std::string path = mergedPath(searchPath, context.home);
    auto dirs = splitPath(path);
    auto resolve = [&](const std::string& name) -> std::optional<std::string> {
        if (auto it = overrides.find(name); it != overrides.end() && isExecutableFile(it->second)) return it->second;
        if (auto it = probe.tools.find(name); it != probe.tools.end()) return it->second;
        for (const auto& dir : dirs) {
            std::string candidate = dir + "/" + name;
            if (isExecutableFile(candidate)) return candidate;
        }
        return std::nullopt;
    };

    ToolPaths tools(path);
    if (auto pinned = envValue("DIDID_DIVOZO_PATH"); pinned && isExecutableFile(*pinned)) {
        tools.divozo = *pinned;
    } else {
        tools.divozo = resolve("divozo");
    }
    tools.git = resolve("git");
    tools.gh = resolve("gh");

    if (tools.divozo) {
        auto childEnv = ToolPaths(path, tools.divozo, tools.git, tools.gh).environment(env, {});
        std::optional<Shell::Output> version;
        try {
            version = co_await Shell::run(runtime, *tools.divozo, std::vector<std::string>{"--version"}, context.cwd, childEnv,
                                          std::nullopt, context.versionTimeout);
        } catch (const SpawnError&) {
        }
        if (version && version->status == 0) tools.divozoVersion = trimmed(version->stdout);
    }
    co_return tools;
}

} // namespace ExecutableLocator
} // namespace didid
