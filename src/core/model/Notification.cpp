/*
 * Creates notification records and words the texts for messages, finished tasks and other inbox
 * items. The three text builders are pure: they return kind, title, body and deep link, the same
 * four pieces that AppNotification::make takes along with the company id.
 */
#include "core/model/Notification.h"

#include "core/ids/IDGen.h"
#include "core/text/TextUtil.h"

namespace didid {

AppNotification AppNotification::make(std::string companyId, std::string kind, std::string title, std::string body,
                                      std::optional<std::string> deeplink, const Clock& clock,
                                      RandomSource& random) {
    AppNotification n;
    // The clock is read here and again for createdAt, so the time given to the id may be slightly
    // earlier than createdAt.
    n.id = IDGen::make(clock.now(), random);
    n.companyId = std::move(companyId);
    n.kind = std::move(kind);
    n.title = std::move(title);
    n.body = std::move(body);
    n.deeplink = std::move(deeplink);
    n.createdAt = clock.now();
    n.postedToSystem = false;
    return n;
}

namespace {


} // namespace

NotificationText messageNotification(const std::optional<std::string>& senderName, std::string_view subject,
                                     std::string_view bodyMD, std::string_view inboxItemId) {
    // The body is cut to its first 180 characters, but the subject goes into the title at full
    // length.
    return {"message", senderName.value_or("Someone") + ": " + std::string(subject), prefixCharacters(bodyMD, 180),
            "didid://inbox/" + std::string(inboxItemId)};
}

NotificationText reportNotification(std::string_view employeeName, std::string_view taskKey,
                                    std::string_view taskTitle, std::string_view taskId) {
    // The link opens the task itself, not an inbox item as the other two builders do.
    return {"report", std::string(employeeName) + " finished " + std::string(taskKey), std::string(taskTitle),
            "didid://task/" + std::string(taskId)};
}

NotificationText inboxItemNotification(const std::optional<std::string>& senderName, InboxKind kind,
                                       std::string_view itemTitle, std::string_view itemId) {
    // A hireRequest without a known sender gives kind "hireRequest" and title "Didid: Hire
    // request": stored text for the kind, display words for the title.
    return {std::string(toString(kind)), senderName.value_or("Didid") + ": " + std::string(label(kind)),
            std::string(itemTitle), "didid://inbox/" + std::string(itemId)};
}

} // namespace didid
