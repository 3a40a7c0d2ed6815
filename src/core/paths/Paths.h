#pragma once

#include "core/paths/UserDefaults.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace didid {

// A path component taken from a record (a slug, a task key) that would not stay one
// folder below its parent: empty, ".", "..", or holding "/" or NUL.
class PathComponentError : public std::invalid_argument {
public:
    explicit PathComponentError(std::string component);
    const std::string& component() const { return component_; }

private:
    std::string component_;
};

// Every place on disk the office uses. Only `ensure` touches the file system.
struct Paths {
    std::filesystem::path appSupport;
    std::filesystem::path workspaceRoot;

    Paths() = default;
    Paths(std::filesystem::path appSupport, std::filesystem::path workspaceRoot)
        : appSupport(std::move(appSupport)), workspaceRoot(std::move(workspaceRoot)) {}

    // Support folder `$XDG_DATA_HOME/Didid` (default `~/.local/share/Didid`); workspace
    // root the given folder, or `~/Didid`.
    static Paths standard(std::optional<std::filesystem::path> workspaceRoot = std::nullopt);

    // The user's home folder ($HOME, else the password database's).
    static std::filesystem::path home();

    // The running application's locations: the standard ones, with the workspace root
    // moved by the "workspaceRoot" default, and both moved under `dataDir` when given
    // (the value of DIDID_DATA_DIR).
    static Paths resolve(const UserDefaults& defaults, std::optional<std::string> dataDir);
    // Same, reading DIDID_DATA_DIR from the environment.
    static Paths resolve(const UserDefaults& defaults);

    std::filesystem::path databaseURL() const { return appSupport / "didid.sqlite"; }
    std::filesystem::path logsDir() const { return appSupport / "logs"; }
    std::filesystem::path blobsDir() const { return appSupport / "blobs"; }
    std::filesystem::path patchesDir() const { return appSupport / "patches"; }

    std::filesystem::path companyDir(std::string_view company) const;
    std::filesystem::path companyMemoryFile(std::string_view company) const;
    std::filesystem::path docsDir(std::string_view company) const;
    std::filesystem::path worktreesDir(std::string_view company) const;
    std::filesystem::path personDir(std::string_view company, std::string_view employeeSlug) const;
    std::filesystem::path personWorkspace(std::string_view company, std::string_view employeeSlug) const;
    std::filesystem::path personMemoryFile(std::string_view company, std::string_view employeeSlug) const;
    std::filesystem::path projectDir(std::string_view company, std::string_view project) const;
    std::filesystem::path projectDocsDir(std::string_view company, std::string_view project) const;
    std::filesystem::path projectMemoryFile(std::string_view company, std::string_view project) const;
    // The department's folder is the slugified name, so any name is safe here.
    std::filesystem::path departmentMemoryFile(std::string_view company, std::string_view department) const;

    // Creates the folder and its missing parents; an existing folder is no failure.
    // Throws std::filesystem::filesystem_error with the system's error otherwise.
    static void ensure(const std::filesystem::path& folder);

    // `text` as one path component, or PathComponentError when it would leave its folder.
    static std::filesystem::path component(std::string_view text);

    bool operator==(const Paths&) const = default;
};

} // namespace didid
