#pragma once

// The workspace files a phone may see: the documents of the docs folders, and any file
// inside the workspace's folders named by a path the phone sends.

#include "core/db/AppDatabase.h"
#include "core/model/Company.h"
#include "core/model/Project.h"
#include "core/model/Repo.h"
#include "core/paths/Paths.h"
#include "link/LinkRecords.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid::CompanionFiles {

inline constexpr int64_t maxFileBytes = 10'485'760;
inline constexpr size_t maxDocsPerFolder = 2000;
inline constexpr std::string_view outsideText = "Only files in this workspace's folders can be opened on your phone.";
inline constexpr std::string_view folderText = "That's a folder.";
inline constexpr std::string_view notPlainFileText = "That isn't a file that can be opened on your phone.";

struct Scope {
    std::filesystem::path companyDir;
    std::filesystem::path sharedDocs;
    std::optional<std::filesystem::path> projectDocs;
    std::optional<std::filesystem::path> projectFolder;
    // Folders whose files may be opened, canonical. Never "/" nor the home folder or one
    // of its ancestors: a project set to such a folder would open the whole home.
    std::vector<std::filesystem::path> allowedRoots;
};

// The scope from the workspace's records: its projects in their order, its repositories.
Scope makeScope(const Paths& paths, const Company& company, const std::vector<Project>& projects,
                const std::vector<Repo>& repos, const std::optional<std::string>& projectId,
                const std::filesystem::path& home);
// The same, read in one read of the office database; OfficeError "Workspace not found.".
Scope scope(AppDatabase& db, const Paths& paths, const std::string& companyId, const std::optional<std::string>& projectId);

// The project's documents, then the shared ones; each folder newest first, at most 2000.
std::vector<LinkDoc> docs(const Scope& scope);
// Opens one file named by the phone; OfficeError or std::filesystem::filesystem_error.
LinkFile read(const Scope& scope, std::string_view pathText, const std::filesystem::path& home, Timestamp now);

// "12.6 MB": decimal units, as file sizes are shown.
std::string formatFileSize(uint64_t bytes);
// The user's home folder ($HOME, else the password database).
std::filesystem::path homeFolder();

} // namespace didid::CompanionFiles
