#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace didid {

class Runtime;

// Where the outside tools are, and the environment every child that runs them gets.
struct ToolPaths {
    std::string path;
    std::optional<std::string> divozo;
    std::optional<std::string> git;
    std::optional<std::string> gh;
    std::optional<std::string> divozoVersion;
    std::map<std::string, std::string> extraEnv;

    ToolPaths() = default;
    ToolPaths(std::string path, std::optional<std::string> divozo = std::nullopt,
              std::optional<std::string> git = std::nullopt, std::optional<std::string> gh = std::nullopt,
              std::optional<std::string> divozoVersion = std::nullopt)
        : path(std::move(path)), divozo(std::move(divozo)), git(std::move(git)), gh(std::move(gh)),
          divozoVersion(std::move(divozoVersion)) {}

    bool operator==(const ToolPaths&) const = default;

    // The complete environment of a child process: ours, with PATH set to `path`, a TERM
    // when there is none, the agent tool's own nesting markers removed, then `extraEnv`
    // and `extra` on top.
    std::map<std::string, std::string> environment(const std::map<std::string, std::string>& extra = {}) const;
    // Same, starting from `base` instead of our own environment.
    std::map<std::string, std::string> environment(std::map<std::string, std::string> base,
                                                   const std::map<std::string, std::string>& extra) const;

    // JSON form: "path" and "extraEnv" always, the four optional fields when present.
    nlohmann::json toJson() const;
    // Requires "path" and "extraEnv"; throws DecodingError.
    static ToolPaths fromJson(const nlohmann::json& json);
};

namespace ExecutableLocator {

// What locate() reads of the world; tests give their own.
struct Context {
    std::map<std::string, std::string> environment; // our process environment
    std::string home;
    std::string cwd;
    std::chrono::milliseconds probeTimeout{6000};
    std::chrono::milliseconds versionTimeout{10000};
    // The agent tool only from DIDID_DIVOZO_PATH: the search path, the login shell's answer
    // and the overrides find none (a run that must not start a real agent).
    bool pinnedAgentOnly = false;
    // The agents' nice value, added to ours, for the agent tool's version probe.
    std::optional<int> agentNiceness;

    static Context current();
};

// The script the login shell runs; it prints the search path and each tool's location
// between marker lines.
extern const std::string probeScript;

std::vector<std::string> fallbackDirs(const std::string& home);

// The probe's marker lines: the search path (when a path line came) and each tool's
// absolute path by name.
struct ProbeResult {
    std::optional<std::string> path;
    std::map<std::string, std::string> tools;
    bool operator==(const ProbeResult&) const = default;
};
ProbeResult parseProbe(const std::string& output);

// Merges a search path with the fallback folders, keeping its order and duplicates.
std::string mergedPath(const std::string& searchPath, const std::string& home);

// Finds divozo, git and gh the way the user's login shell would, with per-tool overrides.
// Never fails; takes up to the two time limits plus the stop sequences.
asio::awaitable<ToolPaths> locate(Runtime& runtime, std::map<std::string, std::string> overrides,
                                  Context context = Context::current());

// What the login shell's probe and the version query found, kept between starts so that
// a start need not wait for them (a login shell alone can take most of a second).
struct Remembered {
    // Nothing in it when the shell could not run or printed nothing.
    ProbeResult probe;
    // The agent tool whose version was asked, and its answer.
    std::optional<std::string> divozo;
    std::optional<std::string> divozoVersion;

    bool operator==(const Remembered&) const = default;
    nlohmann::json toJson() const;
    // Throws DecodingError.
    static Remembered fromJson(const nlohmann::json& json);
};

// What `remember` kept in `file`; nothing when it is missing or unreadable.
std::optional<Remembered> recall(const std::filesystem::path& file);
// Keeps `remembered` in `file`, replacing it whole; a failure only costs the next start
// a probe.
void remember(const std::filesystem::path& file, const Remembered& remembered);

// locate(), and what of it to remember.
struct Search {
    ToolPaths tools;
    Remembered remembered;
};
asio::awaitable<Search> search(Runtime& runtime, std::map<std::string, std::string> overrides,
                               Context context = Context::current());

// locate() with a remembered probe in place of the login shell: overrides and
// DIDID_DIVOZO_PATH count as always, a remembered tool that is no longer an executable
// file is passed over, and the version is asked again only of an agent tool other than
// the remembered one.
asio::awaitable<ToolPaths> locateRemembered(Runtime& runtime, std::map<std::string, std::string> overrides,
                                            Remembered remembered, Context context = Context::current());

} // namespace ExecutableLocator

} // namespace didid
