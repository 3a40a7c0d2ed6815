/*
 * Supplies the display words of memory scopes and kinds, creates entries and mirrored-file
 * records, and turns a handle given by an agent back into the entry it names. Resolution builds on
 * shortId: a full id settles the matter at once, while short ids are collected until the whole
 * span has been searched, since several entries can share one.
 */
#include "core/model/Memory.h"

namespace didid {

std::string_view label(MemoryScope scope) {
    switch (scope) {
    case MemoryScope::employee: return "Personal";
    case MemoryScope::department: return "Department";
    case MemoryScope::company: return "Workspace";
    case MemoryScope::project: return "Project";
    }
    return {};
}

std::string_view heading(MemoryKind kind) {
    switch (kind) {
    case MemoryKind::fact: return "Facts";
    case MemoryKind::decision: return "Decisions";
    case MemoryKind::preference: return "Preferences";
    case MemoryKind::lesson: return "Lessons";
    case MemoryKind::procedure: return "Procedures";
    }
    return {};
}

std::string_view symbol(MemoryKind kind) {
    switch (kind) {
    case MemoryKind::fact: return "info.circle";
    case MemoryKind::decision: return "signpost.right";
    case MemoryKind::preference: return "heart";
    case MemoryKind::lesson: return "lightbulb";
    case MemoryKind::procedure: return "list.number";
    }
    return {};
}

MemoryEntry MemoryEntry::make(Init init, const Clock& clock) {
    MemoryEntry e;
    e.id = std::move(init.id);
    e.companyId = std::move(init.companyId);
    e.scope = init.scope;
    e.ownerId = std::move(init.ownerId);
    e.authorKind = init.authorKind;
    e.authorId = std::move(init.authorId);
    e.kind = init.kind;
    e.body = std::move(init.body);
    e.tags = std::move(init.tags);
    e.importance = init.importance;
    e.pinned = false;
    e.createdAt = clock.now();
    // The clock is read a second time, so updatedAt can be slightly later than createdAt on a
    // fresh entry; equality of the two is no test for "never edited".
    e.updatedAt = clock.now();
    return e;
}

std::string MemoryEntry::shortId() const {
    std::string compact;
    compact.reserve(id.size());
    for (char c : id)
        if (c != '-') compact.push_back(c);
    // For example "0190-ab12-cdef3456" becomes "0190ab12cdef3456", 16 characters, and the last 10
    // are "12cdef3456". An id of 10 characters or fewer without hyphens is returned whole, which
    // also keeps the subtraction from wrapping below zero.
    return compact.size() <= 10 ? compact : compact.substr(compact.size() - 10);
}

MemoryHandleResolution resolveMemoryHandle(std::span<const MemoryEntry> entries, std::string_view companyId,
                                           std::string_view handle) {
    MemoryHandleResolution r;
    // An empty handle names nothing; without this line it would match an entry whose id is empty.
    if (handle.empty()) return r;
    std::vector<const MemoryEntry*> byShortId;
    for (const auto& e : entries) {
        // Filtering comes before both comparisons, so even an exact id does not reach a deleted or
        // superseded entry or one of another company.
        if (e.companyId != companyId || !e.isLive()) continue;
        if (e.id == handle) {
            r.outcome = MemoryHandleResolution::Outcome::found;
            // The result points into the caller's span and is valid only while those entries stay
            // in place. Returning here drops any short-id matches gathered so far.
            r.matches = {&e};
            return r;
        }
        if (e.shortId() == handle) byShortId.push_back(&e);
    }
    if (byShortId.size() == 1) r.outcome = MemoryHandleResolution::Outcome::found;
    else if (byShortId.size() > 1) r.outcome = MemoryHandleResolution::Outcome::ambiguous;
    // With no match this is empty and the outcome keeps its initial notFound.
    r.matches = std::move(byShortId);
    return r;
}

MemoryFile MemoryFile::make(std::string path, std::string companyId, MemoryScope scope,
                            std::optional<std::string> ownerId, std::string lastRenderedHash, const Clock& clock) {
    MemoryFile f;
    f.path = std::move(path);
    f.companyId = std::move(companyId);
    f.scope = scope;
    f.ownerId = std::move(ownerId);
    f.lastRenderedHash = std::move(lastRenderedHash);
    f.updatedAt = clock.now();
    return f;
}

} // namespace didid
