#pragma once

#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace didid {

// A local git repository registered with a workspace, with the settings of the task
// worktrees made from it.
struct Repo {
    std::string id;
    std::string companyId;
    std::string name;
    std::string path;
    std::string defaultBranch;
    std::optional<std::string> remoteURL;
    std::vector<std::string> preservePatterns;  // untracked files copied into each new worktree
    std::optional<std::string> setupScript;      // absent or empty: none
    bool prRequiresApproval = true;
    Timestamp createdAt{};

    // A new repository: local environment files preserved, no setup script, pull
    // requests need approval, registered now.
    static Repo make(std::string id, std::string companyId, std::string name, std::string path,
                     std::string defaultBranch, std::optional<std::string> remoteURL,
                     const Clock& clock = systemClock());

    bool operator==(const Repo&) const = default;
};

template <> struct RecordInfo<Repo> {
    static constexpr std::string_view name = "Repo";
    static constexpr std::string_view table = "repo";
    static constexpr auto fields = fieldList(
        field("id", &Repo::id), field("companyId", &Repo::companyId), field("name", &Repo::name),
        field("path", &Repo::path), field("defaultBranch", &Repo::defaultBranch),
        field("remoteURL", &Repo::remoteURL), field("preservePatterns", &Repo::preservePatterns),
        field("setupScript", &Repo::setupScript), field("prRequiresApproval", &Repo::prRequiresApproval),
        field("createdAt", &Repo::createdAt));
};

} // namespace didid
