/*
 * Finds the divozo, git and gh executables and builds the environment their child processes run
 * in. search() runs a login shell that prints marker lines, parses them, resolves each tool from
 * overrides, shell answer and folders in that order, and last asks divozo for its version.
 * locate() is the same with only the tools kept. locateRemembered() puts a stored probe in place
 * of the shell, which recall() and remember() read from and write to a JSON file. Failed child
 * starts and file errors become empty results, while the fromJson functions throw on a wrong
 * shape.
 */
#include "agent/process/ExecutableLocator.h"

#include "agent/process/Shell.h"
#include "core/files/DurableSave.h"
#include "core/record/Value.h"
#include "core/runtime/Runtime.h"
#include "core/text/TextUtil.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didid {

using Json = nlohmann::json;

namespace {

// stat follows symbolic links, so a link to a program counts. The regular-file test is needed
// because a directory can carry the execute bit too.
bool isExecutableFile(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

// Splits at colons and drops empty parts: "/a::/b:" gives "/a" and "/b". No candidate is therefore
// built from an empty folder name.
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

// Must stay in step with the list in probeScript: parseProbe builds its markers from these names,
// and a tool missing here is ignored in the shell's output.
const char* const toolNames[] = {"divozo", "git", "gh"};

} // namespace

std::map<std::string, std::string> ToolPaths::environment(const std::map<std::string, std::string>& extra) const {
    return environment(processEnvironment(), extra);
}

std::map<std::string, std::string> ToolPaths::environment(std::map<std::string, std::string> env,
                                                          const std::map<std::string, std::string>& extra) const {
    // The order decides who wins: PATH is replaced, TERM is added only when absent, and the two
    // maps come last, `extra` over `extraEnv`, so either can set even PATH or a removed marker
    // again.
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
    // Throws on every call, so the code after a failed check can use the iterator without testing
    // it again.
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
    // A missing key and an explicit null both mean no value; any other type than text is an error.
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

// A tool the shell does not find still gets its line, with nothing after the marker, and
// parseProbe skips it.
const std::string probeScript =
    R"sh(printf "__DIDID_PATH__%s\n" "$PATH"; for t in divozo git gh; do printf "__DIDID_%s__%s\n" "$t" "$(command -v $t 2>/dev/null)"; done)sh";

Context Context::current() {
    Context c;
    c.environment = processEnvironment();
    // An empty HOME counts as unset; the user database is asked next, and the root folder is the
    // last resort.
    if (auto it = c.environment.find("HOME"); it != c.environment.end() && !it->second.empty()) {
        c.home = it->second;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        c.home = pw->pw_dir;
    } else {
        c.home = "/";
    }
    std::error_code ec;
    // The error_code form does not throw when the working folder cannot be read, for example
    // because it was deleted.
    c.cwd = std::filesystem::current_path(ec).string();
    if (ec) c.cwd = "/";
    return c;
}

// The order is a ranking: mergedPath appends the folders as listed, and the first folder holding a
// tool wins.
std::vector<std::string> fallbackDirs(const std::string& home) {
    return {"/opt/homebrew/bin", "/usr/local/bin",           "/usr/bin",          "/bin",
            home + "/.local/bin", home + "/.divozo/local", home + "/.npm-global/bin", home + "/.bun/bin"};
}

// Picks the marker lines out of whatever else the shell's startup files print.
// "__DIDID_git__/usr/bin/git" gives the tool git at /usr/bin/git.
ProbeResult parseProbe(const std::string& output) {
    ProbeResult result;
    size_t start = 0;
    while (start <= output.size()) {
        // Either character ends a line, so "\r\n" yields an extra empty line, which is skipped
        // below.
        size_t end = output.find_first_of("\r\n", start);
        std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Past the last line, start becomes size + 1, which ends the loop; size itself would still
        // pass its condition.
        start = end == std::string::npos ? output.size() + 1 : end + 1;
        if (line.empty()) continue;
        static const std::string pathMarker = "__DIDID_PATH__";
        if (line.starts_with(pathMarker)) {
            // A later path line replaces an earlier one.
            result.path = line.substr(pathMarker.size());
            continue;
        }
        for (const char* tool : toolNames) {
            std::string prefix = std::string("__DIDID_") + tool + "__";
            if (!line.starts_with(prefix)) continue;
            std::string rest = line.substr(prefix.size());
            // `command -v` prints a bare name or a definition for an alias, function or builtin;
            // only an absolute path can be run directly.
            if (!rest.empty() && rest.front() == '/') result.tools[tool] = rest;
            break;
        }
    }
    return result;
}

// The user's own folders stay in front, so their choice of tool wins. With home "/h",
// "/usr/bin:/bin" becomes "/usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin:/h/.local/bin" and so
// on, without a second /usr/bin or /bin.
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

namespace {

std::optional<std::string> contextValue(const Context& context, const char* key) {
    auto it = context.environment.find(key);
    if (it == context.environment.end()) return std::nullopt;
    return it->second;
}

// Runs the login shell's probe; nothing when the shell cannot start or says nothing usable.
asio::awaitable<ProbeResult> runProbe(Runtime& runtime, const Context& context) {
    std::string shell = "/bin/sh";
    // SHELL is used only if it names an executable file; otherwise /bin/sh runs the probe.
    if (auto s = contextValue(context, "SHELL"); s && isExecutableFile(*s)) shell = *s;
    std::optional<Shell::Output> probed;
    try {
        // -l makes it a login shell, which reads the user's profile and so sees the PATH set
        // there.
        probed = co_await Shell::run(runtime, shell, std::vector<std::string>{"-l", "-c", probeScript}, context.home,
                                     context.environment, std::nullopt, context.probeTimeout);
    } catch (const SpawnError&) {
        // No shell: our own search path and the fallback folders must do.
    }
    // A non-zero exit with some output is still parsed, since the marker lines may have been
    // printed all the same.
    if (probed && (probed->status == 0 || !probed->stdout.empty())) co_return parseProbe(probed->stdout);
    co_return ProbeResult{};
}

// The tools from the overrides, the probe and the folders; no version yet. A probe's
// tool is taken as it is unless `checkProbe`.
ToolPaths resolveTools(const ProbeResult& probe, const std::map<std::string, std::string>& overrides,
                       const Context& context, bool checkProbe) {
    // The shell's search path comes before our own PATH, and the fixed pair of folders serves only
    // when neither is there.
    std::string searchPath = probe.path ? *probe.path : contextValue(context, "PATH").value_or("/usr/bin:/bin");
    std::string path = mergedPath(searchPath, context.home);
    auto dirs = splitPath(path);
    auto resolve = [&](const std::string& name) -> std::optional<std::string> {
        // An override that is not an executable file is passed over, and the search goes on as if
        // it were not given.
        if (auto it = overrides.find(name); it != overrides.end() && isExecutableFile(it->second)) return it->second;
        if (auto it = probe.tools.find(name); it != probe.tools.end() && (!checkProbe || isExecutableFile(it->second)))
            return it->second;
        for (const auto& dir : dirs) {
            std::string candidate = dir + "/" + name;
            if (isExecutableFile(candidate)) return candidate;
        }
        return std::nullopt;
    };
    ToolPaths tools(path);
    // The pinned path beats even an override. When it is unset or not executable, the normal
    // search follows, unless pinnedAgentOnly is set, which leaves divozo empty.
    if (auto pinned = contextValue(context, "DIDID_DIVOZO_PATH"); pinned && isExecutableFile(*pinned)) {
        tools.divozo = *pinned;
    } else if (!context.pinnedAgentOnly) {
        tools.divozo = resolve("divozo");
    }
    tools.git = resolve("git");
    tools.gh = resolve("gh");
    return tools;
}

// `divozo --version`, trimmed; nothing when it cannot run or fails.
asio::awaitable<std::optional<std::string>> askVersion(Runtime& runtime, const ToolPaths& tools,
                                                       const Context& context) {
    if (!tools.divozo) co_return std::nullopt;
    // The version query gets the merged PATH, as later children do, so a divozo that is a script
    // can find its interpreter there.
    auto childEnv = ToolPaths(tools.path, tools.divozo, tools.git, tools.gh).environment(context.environment, {});
    std::optional<Shell::Output> version;
    try {
        version = co_await Shell::run(runtime, *tools.divozo, std::vector<std::string>{"--version"}, context.cwd,
                                      childEnv, std::nullopt, context.versionTimeout,
                                      Shell::AgentRun{context.agentNiceness});
    } catch (const SpawnError&) {
        // A tool that cannot start has no version.
    }
    // Output of a failed run is not taken for a version.
    if (version && version->status == 0) co_return trimmed(version->stdout);
    co_return std::nullopt;
}

} // namespace

asio::awaitable<ToolPaths> locate(Runtime& runtime, std::map<std::string, std::string> overrides, Context context) {
    auto found = co_await search(runtime, std::move(overrides), std::move(context));
    co_return found.tools;
}

asio::awaitable<Search> search(Runtime& runtime, std::map<std::string, std::string> overrides, Context context) {
    Search found;
    // The steps build on each other: resolving needs the probe's answer, and the version query
    // needs the resolved divozo and PATH.
    found.remembered.probe = co_await runProbe(runtime, context);
    found.tools = resolveTools(found.remembered.probe, overrides, context, false);
    found.tools.divozoVersion = co_await askVersion(runtime, found.tools, context);
    // The path is kept beside the version so that locateRemembered can tell whether the version
    // belongs to the tool it finds.
    found.remembered.divozo = found.tools.divozo;
    found.remembered.divozoVersion = found.tools.divozoVersion;
    co_return found;
}

asio::awaitable<ToolPaths> locateRemembered(Runtime& runtime, std::map<std::string, std::string> overrides,
                                            Remembered remembered, Context context) {
    // Stored locations may be out of date, so here each is checked before use, unlike those of a
    // fresh probe.
    auto tools = resolveTools(remembered.probe, overrides, context, true);
    // With the same path the kept version is reused and no process is started. With no divozo at
    // all, askVersion returns nothing at once.
    if (tools.divozo && tools.divozo == remembered.divozo)
        tools.divozoVersion = remembered.divozoVersion;
    else
        tools.divozoVersion = co_await askVersion(runtime, tools, context);
    co_return tools;
}

// Optional values are left out rather than written as null, because fromJson rejects null here.
Json Remembered::toJson() const {
    Json j = {{"tools", probe.tools}};
    if (probe.path) j["path"] = *probe.path;
    if (divozo) j["divozo"] = *divozo;
    if (divozoVersion) j["divozoVersion"] = *divozoVersion;
    return j;
}

Remembered Remembered::fromJson(const Json& j) {
    auto fail = [](const std::string& field, const std::string& why) { throw DecodingError("Remembered", field, why); };
    if (!j.is_object()) fail("", "expected an object");
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = j.find(key);
        if (it == j.end()) return std::nullopt;
        if (!it->is_string()) fail(key, "expected text");
        return it->get<std::string>();
    };
    Remembered r;
    r.probe.path = text("path");
    auto tools = j.find("tools");
    // "tools" is required even when empty; toJson writes it in every case.
    if (tools == j.end() || !tools->is_object()) fail("tools", "missing");
    for (const auto& [name, where] : tools->items()) {
        if (!where.is_string()) fail("tools", "expected text values");
        r.probe.tools[name] = where.get<std::string>();
    }
    r.divozo = text("divozo");
    r.divozoVersion = text("divozoVersion");
    return r;
}

// A file that cannot be opened and one that does not parse give the same empty result, so the
// caller has one case to handle.
std::optional<Remembered> recall(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    try {
        return Remembered::fromJson(Json::parse(in));
    } catch (const std::exception&) {
        // Unreadable: as if nothing were kept.
        return std::nullopt;
    }
}

void remember(const std::filesystem::path& file, const Remembered& remembered) {
    try {
        // A bare file name has no parent folder to create.
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
        DurableSave::replace(file, remembered.toJson().dump(), 0600);
    } catch (const std::exception&) {
        // Remembering is a shortcut for the next start; it is found again without it.
    }
}

} // namespace ExecutableLocator
} // namespace didid
