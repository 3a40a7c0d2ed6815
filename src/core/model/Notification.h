#pragma once

#include "core/model/Inbox.h"
#include "core/record/Fields.h"
#include "core/util/Random.h"
#include "core/util/Time.h"

#include <optional>
#include <string>
#include <string_view>

namespace didid {

// A notice for the CEO, shown as a toast, as a system notification and on the phone.
// `kind` is free text: the inbox kind's stored text, "message" or "report".
struct AppNotification {
    std::string id;
    std::string companyId;
    std::string kind;
    std::string title;
    std::string body;
    std::optional<std::string> deeplink;
    Timestamp createdAt{};
    std::optional<Timestamp> readAt;
    bool postedToSystem = false;
    // The employee it comes from, when one does; handed to the interface with the notice
    // (which folds one sender's notices) and not stored.
    std::optional<std::string> fromEmployeeId;

    static AppNotification make(std::string companyId, std::string kind, std::string title, std::string body,
                                std::optional<std::string> deeplink, const Clock& clock = systemClock(),
                                RandomSource& random = secureRandom());

    bool operator==(const AppNotification&) const = default;
};

// The texts of the office's notifications. A sender's name is absent when no employee
// could be found for it.
struct NotificationText {
    std::string kind;
    std::string title;
    std::string body;
    std::string deeplink;

    bool operator==(const NotificationText&) const = default;
};

// A message to the CEO, carried by the inbox item `inboxItemId`.
NotificationText messageNotification(const std::optional<std::string>& senderName, std::string_view subject,
                                     std::string_view bodyMD, std::string_view inboxItemId);
// An employee reports a task done to the CEO.
NotificationText reportNotification(std::string_view employeeName, std::string_view taskKey,
                                    std::string_view taskTitle, std::string_view taskId);
// Any other new item in the CEO's inbox.
NotificationText inboxItemNotification(const std::optional<std::string>& senderName, InboxKind kind,
                                       std::string_view itemTitle, std::string_view itemId);

template <> struct RecordInfo<AppNotification> {
    static constexpr std::string_view name = "AppNotification";
    static constexpr std::string_view table = "notification";
    static constexpr auto fields = fieldList(
        field("id", &AppNotification::id), field("companyId", &AppNotification::companyId),
        field("kind", &AppNotification::kind), field("title", &AppNotification::title),
        field("body", &AppNotification::body), field("deeplink", &AppNotification::deeplink),
        field("createdAt", &AppNotification::createdAt), field("readAt", &AppNotification::readAt),
        field("postedToSystem", &AppNotification::postedToSystem));
};

} // namespace didid
