#pragma once

#include "core/model/Theme.h"
#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace didid {

// One workstream of a workspace.
struct Project {
    std::string id;
    std::string companyId;
    std::string name;
    std::string slug;
    std::optional<std::string> path;
    std::optional<SpaceTheme> theme;  // absent: the workspace's theme applies
    std::string notes;
    std::optional<std::string> repoId;
    int64_t sort = 0;
    Timestamp createdAt{};
    std::optional<Timestamp> archivedAt;

    // A new project: the slug from the name, no repository, created now.
    static Project make(std::string id, std::string companyId, std::string name, std::optional<std::string> path,
                        std::optional<SpaceTheme> theme, std::string notes, int64_t sort,
                        const Clock& clock = systemClock());

    // The folder as shown: under the current user's home folder it reads "~/…".
    std::optional<std::string> displayPath() const;
    std::optional<std::string> displayPath(std::string_view homeFolder) const;

    bool operator==(const Project&) const = default;
};

template <> struct RecordInfo<Project> {
    static constexpr std::string_view name = "Project";
    static constexpr std::string_view table = "project";
    static constexpr auto fields = fieldList(
        field("id", &Project::id), field("companyId", &Project::companyId), field("name", &Project::name),
        field("slug", &Project::slug), field("path", &Project::path), field("theme", &Project::theme),
        field("notes", &Project::notes), field("repoId", &Project::repoId), field("sort", &Project::sort),
        field("createdAt", &Project::createdAt), field("archivedAt", &Project::archivedAt));
};

} // namespace didid
