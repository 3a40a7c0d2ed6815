#pragma once

#include "core/model/Actor.h"
#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

enum class MemoryScope { employee, department, company, project };
enum class MemoryKind { fact, decision, preference, lesson, procedure };

DIDID_ENUM_CASES(MemoryScope, {MemoryScope::employee, "employee"}, {MemoryScope::department, "department"},
                 {MemoryScope::company, "company"}, {MemoryScope::project, "project"});
DIDID_ENUM_CASES(MemoryKind, {MemoryKind::fact, "fact"}, {MemoryKind::decision, "decision"},
                 {MemoryKind::preference, "preference"}, {MemoryKind::lesson, "lesson"},
                 {MemoryKind::procedure, "procedure"});

// Agents read these words (lowercased in recall), so they are part of their interface.
std::string_view label(MemoryScope scope);
std::string_view heading(MemoryKind kind);
std::string_view symbol(MemoryKind kind);

// One remembered item of a scope: an employee's, a department's, a project's or the
// workspace's.
struct MemoryEntry {
    std::string id;
    std::string companyId;
    MemoryScope scope = MemoryScope::company;
    std::optional<std::string> ownerId;
    ActorKind authorKind = ActorKind::system;
    std::optional<std::string> authorId;
    MemoryKind kind = MemoryKind::fact;
    std::string body;
    std::vector<std::string> tags;
    int64_t importance = 2;
    bool pinned = false;
    std::optional<std::string> sourceRunId;
    std::optional<std::string> supersededBy;
    std::optional<Timestamp> deletedAt;
    Timestamp createdAt{};
    Timestamp updatedAt{};

    struct Init {
        std::string id;
        std::string companyId;
        MemoryScope scope = MemoryScope::company;
        std::optional<std::string> ownerId;
        ActorKind authorKind = ActorKind::system;
        std::optional<std::string> authorId;
        MemoryKind kind = MemoryKind::fact;
        std::string body;
        std::vector<std::string> tags;
        int64_t importance = 2;
    };
    static MemoryEntry make(Init init, const Clock& clock = systemClock());

    bool operator==(const MemoryEntry&) const = default;

    // The handle written as "[m:<shortId>]": the last 10 characters of the id without
    // its hyphens. Not unique; see resolveMemoryHandle.
    std::string shortId() const;
    // Neither retired nor replaced.
    bool isLive() const { return !deletedAt && !supersededBy; }
};

// What an agent's handle for an entry (its full id or its short id) names.
struct MemoryHandleResolution {
    enum class Outcome { found, notFound, ambiguous };
    Outcome outcome = Outcome::notFound;
    // The entry found, or for `ambiguous` every entry that matched.
    std::vector<const MemoryEntry*> matches;
};

// Resolves `handle` among the live entries of one workspace: an exact id wins; otherwise
// every entry whose short id equals the handle matches, and more than one match is
// ambiguous rather than a guess. Entries of other workspaces never match.
MemoryHandleResolution resolveMemoryHandle(std::span<const MemoryEntry> entries, std::string_view companyId,
                                           std::string_view handle);

// Bookkeeping of one mirrored memory file: which scope it shows and the fingerprint of
// the text last written to it.
struct MemoryFile {
    std::string path;
    std::string companyId;
    MemoryScope scope = MemoryScope::company;
    std::optional<std::string> ownerId;
    std::string lastRenderedHash;
    Timestamp updatedAt{};

    static MemoryFile make(std::string path, std::string companyId, MemoryScope scope,
                           std::optional<std::string> ownerId, std::string lastRenderedHash,
                           const Clock& clock = systemClock());

    bool operator==(const MemoryFile&) const = default;
};

template <> struct RecordInfo<MemoryEntry> {
    static constexpr std::string_view name = "MemoryEntry";
    static constexpr std::string_view table = "memory_entry";
    static constexpr auto fields = fieldList(
        field("id", &MemoryEntry::id), field("companyId", &MemoryEntry::companyId),
        field("scope", &MemoryEntry::scope), field("ownerId", &MemoryEntry::ownerId),
        field("authorKind", &MemoryEntry::authorKind), field("authorId", &MemoryEntry::authorId),
        field("kind", &MemoryEntry::kind), field("body", &MemoryEntry::body), field("tags", &MemoryEntry::tags),
        field("importance", &MemoryEntry::importance), field("pinned", &MemoryEntry::pinned),
        field("sourceRunId", &MemoryEntry::sourceRunId), field("supersededBy", &MemoryEntry::supersededBy),
        field("deletedAt", &MemoryEntry::deletedAt), field("createdAt", &MemoryEntry::createdAt),
        field("updatedAt", &MemoryEntry::updatedAt));
};

template <> struct RecordInfo<MemoryFile> {
    static constexpr std::string_view name = "MemoryFile";
    static constexpr std::string_view table = "memory_file";
    static constexpr auto fields = fieldList(
        field("path", &MemoryFile::path), field("companyId", &MemoryFile::companyId),
        field("scope", &MemoryFile::scope), field("ownerId", &MemoryFile::ownerId),
        field("lastRenderedHash", &MemoryFile::lastRenderedHash), field("updatedAt", &MemoryFile::updatedAt));
};

} // namespace didid
