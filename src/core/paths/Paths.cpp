/*
 * Works out where the application's folders lie and builds the paths below them. A Paths value
 * holds two roots, taken from the environment, the preferences or the home folder; the other
 * locations are joined onto these. Names that come from records pass through component, which
 * throws rather than let a name climb out of its parent, except department names, which are
 * slugified. Building a path creates nothing, so a folder has to go through ensure before it is
 * used.
 */
#include "core/paths/Paths.h"

#include "core/ids/IDGen.h"
#include "core/runtime/OffGuiThread.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace didid {

namespace fs = std::filesystem;

namespace {

// A variable set to the empty string counts as unset, so callers fall back to their default.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

fs::path homeFolder() {
    if (auto home = env("HOME")) return *home;
    // No HOME (a stripped service environment): fall back to the password database.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null `found` when the user has no entry, so both are tested.
    // pw_dir points into `buf`; the path returned is built from it before the buffer goes away.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

fs::path dataHome() {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) return *xdg;
    return homeFolder() / ".local" / "share";
}

// Spells out NUL as \0, since what() is a C string and the message would otherwise end there.
std::string describe(std::string_view text) {
    std::string out;
    for (char c : text)
        out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return out;
}

} // namespace

// The base class is initialised before component_, so the message is built before the text is
// moved away.
PathComponentError::PathComponentError(std::string component)
    : std::invalid_argument("Not a usable folder or file name: \"" + describe(component) + "\""),
      component_(std::move(component)) {}

// Refuses "a/b" and "..", but takes "..a" or "a.b". An absolute name such as "/etc" must not get
// through either: joining it with operator/ would replace the whole parent path.
fs::path Paths::component(std::string_view text) {
    if (text.empty() || text == "." || text == ".." || text.find('/') != std::string_view::npos ||
        text.find('\0') != std::string_view::npos)
        throw PathComponentError(std::string(text));
    return fs::path(std::string(text));
}

Paths Paths::standard(std::optional<fs::path> workspaceRoot) {
    return Paths(dataHome() / "Didid", workspaceRoot ? *workspaceRoot : homeFolder() / "Didid");
}

fs::path Paths::home() { return homeFolder(); }

// Later steps win: the preference replaces the standard workspace root, then `dataDir` replaces
// both roots. With "/tmp/d" the result is /tmp/d/support and /tmp/d/workspace, whatever the
// preference says.
Paths Paths::resolve(const UserDefaults& defaults, std::optional<std::string> dataDir) {
    Paths paths = standard();
    if (auto root = defaults.string("workspaceRoot"); root && !root->empty()) paths.workspaceRoot = *root;
    if (dataDir && !dataDir->empty()) {
        fs::path base(*dataDir);
        paths.appSupport = base / "support";
        paths.workspaceRoot = base / "workspace";
    }
    return paths;
}

Paths Paths::resolve(const UserDefaults& defaults) {
    return resolve(defaults, env("DIDID_DATA_DIR"));
}

// The other company paths build on this one, so a bad company slug throws from each of them.
fs::path Paths::companyDir(std::string_view company) const {
    return workspaceRoot / component(company);
}
fs::path Paths::companyMemoryFile(std::string_view company) const {
    return companyDir(company) / "COMPANY.md";
}
fs::path Paths::docsDir(std::string_view company) const {
    return companyDir(company) / "docs";
}
fs::path Paths::worktreesDir(std::string_view company) const {
    return companyDir(company) / "worktrees";
}

fs::path Paths::personDir(std::string_view company, std::string_view employeeSlug) const {
    return companyDir(company) / "people" / component(employeeSlug);
}
fs::path Paths::personWorkspace(std::string_view company, std::string_view employeeSlug) const {
    return personDir(company, employeeSlug) / "workspace";
}
fs::path Paths::personMemoryFile(std::string_view company, std::string_view employeeSlug) const {
    return personDir(company, employeeSlug) / "MEMORY.md";
}

fs::path Paths::projectDir(std::string_view company, std::string_view project) const {
    return companyDir(company) / "projects" / component(project);
}
fs::path Paths::projectDocsDir(std::string_view company, std::string_view project) const {
    return projectDir(company, project) / "docs";
}
fs::path Paths::projectMemoryFile(std::string_view company, std::string_view project) const {
    return projectDir(company, project) / "PROJECT.md";
}

fs::path Paths::departmentMemoryFile(std::string_view company, std::string_view department) const {
    return companyDir(company) / "departments" / slugified(department) / "DEPARTMENT.md";
}

void Paths::ensure(const fs::path& folder) {
    // Creating folders can block on the disk.
    checkOffGuiThread("folder creation");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw fs::filesystem_error("Couldn't create the folder", folder, ec);
    // create_directories reports success when a non-folder already stands at the path.
    if (!fs::is_directory(folder, ec))
        throw fs::filesystem_error("Couldn't create the folder", folder,
                                   ec ? ec : std::make_error_code(std::errc::not_a_directory));
}

} // namespace didid
