/*
 * Describes a feed post and how its members map to the fields of the update_post table.
 */
#pragma once

#include "core/model/Actor.h"
#include "core/record/Fields.h"
#include "core/util/Random.h"
#include "core/util/Time.h"

#include <optional>
#include <string>

namespace didid {

// A short status post on the workspace's feed, or on one department's.
struct UpdatePost {
    std::string id;
    std::string companyId;
    std::optional<std::string> departmentId;
    ActorKind authorKind = ActorKind::system;
    // Not tied to authorKind: the struct accepts an id with any kind, or none, so keeping the two
    // consistent is up to the caller.
    std::optional<std::string> authorId;
    std::string bodyMD;
    Timestamp createdAt{};

    static UpdatePost make(std::string companyId, std::optional<std::string> departmentId, ActorKind authorKind,
                           std::optional<std::string> authorId, std::string bodyMD,
                           const Clock& clock = systemClock(), RandomSource& random = secureRandom());

    bool operator==(const UpdatePost&) const = default;
};

template <> struct RecordInfo<UpdatePost> {
    static constexpr std::string_view name = "UpdatePost";
    static constexpr std::string_view table = "update_post";
    // Pairs each stored name with its member. The list is kept by hand: a member added to the
    // struct takes part in operator== at once, but is no part of the record until it is entered
    // here.
    static constexpr auto fields = fieldList(
        field("id", &UpdatePost::id), field("companyId", &UpdatePost::companyId),
        field("departmentId", &UpdatePost::departmentId), field("authorKind", &UpdatePost::authorKind),
        field("authorId", &UpdatePost::authorId), field("bodyMD", &UpdatePost::bodyMD),
        field("createdAt", &UpdatePost::createdAt));
};

} // namespace didid
