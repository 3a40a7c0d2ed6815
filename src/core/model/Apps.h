#pragma once

#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <optional>
#include <string>

namespace didid {

// An outside app connected to a workspace through the tool-integration service; keyed
// by the pair (companyId, id), where id is the service's toolkit slug.
struct AppConnection {
    enum class Status { pending, active, failed };

    std::string companyId;
    std::string id;
    std::string name;
    std::optional<std::string> logoURL;
    std::optional<std::string> accountId;
    Status status = Status::pending;
    Timestamp createdAt{};
    Timestamp updatedAt{};

    // Both stamps are now, each read from the clock in turn.
    static AppConnection make(std::string company, std::string toolkit, std::string name,
                              std::optional<std::string> logoURL, std::optional<std::string> accountId, Status status,
                              const Clock& clock = systemClock());

    bool operator==(const AppConnection&) const = default;
};

DIDID_ENUM_CASES(AppConnection::Status, {AppConnection::Status::pending, "pending"},
                 {AppConnection::Status::active, "active"}, {AppConnection::Status::failed, "failed"});

template <> struct RecordInfo<AppConnection> {
    static constexpr std::string_view name = "AppConnection";
    static constexpr std::string_view table = "app_connection";
    static constexpr auto fields = fieldList(
        field("companyId", &AppConnection::companyId), field("id", &AppConnection::id),
        field("name", &AppConnection::name), field("logoURL", &AppConnection::logoURL),
        field("accountId", &AppConnection::accountId), field("status", &AppConnection::status),
        field("createdAt", &AppConnection::createdAt), field("updatedAt", &AppConnection::updatedAt));
};

// An employee's right to use one connected app of its own workspace; keyed by the pair
// (employeeId, app).
struct AppGrant {
    std::string employeeId;
    std::string app;
    Timestamp createdAt{};

    static AppGrant make(std::string employeeId, std::string app, const Clock& clock = systemClock());

    bool operator==(const AppGrant&) const = default;
};

template <> struct RecordInfo<AppGrant> {
    static constexpr std::string_view name = "AppGrant";
    static constexpr std::string_view table = "app_grant";
    static constexpr auto fields = fieldList(field("employeeId", &AppGrant::employeeId),
                                                   field("app", &AppGrant::app),
                                                   field("createdAt", &AppGrant::createdAt));
};

} // namespace didid
