#include "core/files/AttachmentStore.h"

#include "core/files/DurableSave.h"
#include "core/text/TextUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

namespace didid::AttachmentStore {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void badName(std::string_view name) {
    throw fs::filesystem_error("Not a usable file name", fs::path(std::string(name)),
                               std::make_error_code(std::errc::invalid_argument));
}

bool existsNoFollow(const fs::path& p) {
    std::error_code ec;
    // A dangling symbolic link still takes the name.
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// The last component of a source path; a trailing "/" names the folder before it.
std::string lastComponent(const fs::path& source) {
    std::string text = source.native();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// "name.ext", then "name 2.ext", "name 3.ext" and so on.
std::string numberedName(const std::string& name, uint64_t n) {
    if (n == 1) return name;
    auto dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::string next = base + " " + std::to_string(n);
    if (!ext.empty()) next += "." + ext;
    return next;
}

fs::path freeName(const fs::path& folder, const std::string& name) {
    for (uint64_t n = 1;; ++n) {
        auto candidate = folder / numberedName(name, n);
        if (!existsNoFollow(candidate)) return candidate;
    }
}

// Gives `from` the name `to` only when nothing has it yet: false when it is taken.
bool renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    const int err = errno;
    if (err == EEXIST) return false;
    if (err != EINVAL && err != ENOSYS)
        throw fs::filesystem_error("Could not name the copy", from, to, std::error_code(err, std::generic_category()));
    // A file system without the flag: the name is looked at first.
    if (existsNoFollow(to)) return false;
    fs::rename(from, to);
    return true;
}

// Copies one source into `target` under its own or the next free name. The copy is made in
// a folder of its own inside `target` and named once complete, so a failure removes what
// this copy made and nothing another import or an agent wrote there meanwhile.
std::string importOne(const fs::path& source, const fs::path& target) {
    auto raw = lastComponent(source);
    auto name = safeFileName(raw);
    if (!name) badName(raw);
    std::string pattern = (target / ".import-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw fs::filesystem_error("Could not copy", source, target, std::error_code(errno, std::generic_category()));
    const fs::path staging(pattern);
    try {
        const auto copy = staging / *name;
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(source, ec)))
            fs::copy(source, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        else
            fs::copy(source, copy, fs::copy_options::copy_symlinks);
        for (uint64_t n = 1;; ++n) {
            auto candidate = target / numberedName(*name, n);
            if (!renameNoReplace(copy, candidate)) continue;
            fs::remove(staging, ec);
            return candidate.string();
        }
    } catch (...) {
        std::error_code ec;
        fs::remove_all(staging, ec);
        throw;
    }
}

} // namespace

std::optional<std::string> safeFileName(std::string_view name) {
    auto slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (name.empty() || name == "." || name == ".." || hasHiddenCharacters(name)) return std::nullopt;
    return std::string(name);
}

std::string withoutUnsafeCharacters(std::string_view name) { return withoutHiddenCharacters(name); }

fs::path chatDir(const Paths& paths, std::string_view company, std::string_view employee) {
    return paths.personDir(company, employee) / "attachments";
}

fs::path taskDir(const Paths& paths, std::string_view company, std::string_view taskKey) {
    return paths.companyDir(company) / "attachments" / Paths::component(taskKey);
}

std::vector<std::string> importFiles(const std::vector<fs::path>& sources, const fs::path& target) {
    Paths::ensure(target);
    std::vector<std::string> stored;
    stored.reserve(sources.size());
    for (const auto& source : sources) stored.push_back(importOne(source, target));
    return stored;
}

void moveFiles(const std::vector<fs::path>& sources, const fs::path& target, std::vector<std::string>& stored) {
    Paths::ensure(target);
    for (const auto& source : sources) {
        auto raw = lastComponent(source);
        auto name = safeFileName(raw);
        if (!name) badName(raw);
        auto candidate = freeName(target, *name);
        fs::rename(source, candidate);
        stored.push_back(candidate.string());
    }
}

std::string save(std::span<const uint8_t> bytes, std::string_view name, const fs::path& target) {
    auto safe = safeFileName(name);
    if (!safe) badName(name);

    Paths::ensure(target);
    std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The file appears complete under a free name, or not at all.
    auto path = DurableSave::createNewNamed(target, data, 0644, [&](int n) { return numberedName(*safe, n); },
                                            std::numeric_limits<int>::max());
    return path.string();
}

std::string note(const std::vector<std::string>& paths) {
    if (paths.empty()) return {};
    std::string out = "Attached files (read them with the Read tool):\n";
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i) out += "\n";
        out += "- `" + paths[i] + "`";
    }
    return out;
}

} // namespace didid::AttachmentStore
