#pragma once

// The descriptions of the agent tool's skills and custom commands found on disk, for the
// slash menu's blurbs. Folders are read off the GUI thread, each at most once per run; the
// cache only grows, and its lock is held for look-ups and merges, never while reading files.

#include "ui/bridge/InterfaceJob.h"
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace didid {

class Runtime;

class SkillDescriptions {
public:
    // The one cache of the process, made on first use.
    static SkillDescriptions& shared();

    // The cached description of a command or skill name (exact, case-sensitive).
    std::optional<std::string> description(const std::string& name) const;

    // Reads the ".divozo" folders of `home` and of `project` (when given) and every plugin
    // version folder three levels below home's "plugins/cache": "SKILL.md" of each folder
    // under "skills", each ".md" file under "commands". A folder already read in this run
    // is skipped; the first description found for a name stays. Blocking; never fails.
    void scan(const std::filesystem::path& home, const std::optional<std::filesystem::path>& project);
    // The same over the user's home folder.
    void scan(const std::optional<std::filesystem::path>& project);

    // The description in the front matter of a Markdown file: its first sentence, at most
    // 110 characters; none without one.
    static std::optional<std::string> frontMatterDescription(const std::filesystem::path& file);
    // The same over a file's text (UTF-8).
    static std::optional<std::string> frontMatterDescriptionOf(std::string_view text);

private:
    mutable std::mutex lock_;
    std::map<std::string, std::string> cache_; // guarded by lock_
    std::set<std::string> scanned_;            // guarded by lock_; prefix + folder path
};

// Starts a scan of the user's folders and the project's on the runtime's pool, a read the
// quit cancels; `scanned` runs on the pool once the descriptions are in (a failure goes to
// the runtime's report instead).
JobHandle startSkillScan(Runtime& runtime, std::optional<std::filesystem::path> project,
                         std::function<void()> scanned = {}, SkillDescriptions& into = SkillDescriptions::shared());

} // namespace didid
