/*
 * Defines the inbox item, its kinds and statuses, and the description by which it is stored as a
 * record. A caller fills an Init, make turns it into an open item, and the remaining members take
 * their values later, as the item is routed, read, snoozed or answered. The enum texts and the
 * field list tie the in-memory form to the stored one, so they have to change together with the
 * types.
 */
#pragma once

#include "core/model/InboxPayload.h"
#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace didid {

enum class InboxKind { approval, permission, question, report, hireRequest, escalation, budget, breaker, loop, message };
enum class InboxStatus { open, approved, denied, answered, dismissed, expired };

// These texts are separate from the display words of label(): hireRequest is "hireRequest" here
// but "Hire request" there. Changing one would leave records that already hold the old text
// unmatched.
DIDID_ENUM_CASES(InboxKind, {InboxKind::approval, "approval"}, {InboxKind::permission, "permission"},
                 {InboxKind::question, "question"}, {InboxKind::report, "report"},
                 {InboxKind::hireRequest, "hireRequest"}, {InboxKind::escalation, "escalation"},
                 {InboxKind::budget, "budget"}, {InboxKind::breaker, "breaker"}, {InboxKind::loop, "loop"},
                 {InboxKind::message, "message"});
DIDID_ENUM_CASES(InboxStatus, {InboxStatus::open, "open"}, {InboxStatus::approved, "approved"},
                 {InboxStatus::denied, "denied"}, {InboxStatus::answered, "answered"},
                 {InboxStatus::dismissed, "dismissed"}, {InboxStatus::expired, "expired"});

std::string_view label(InboxKind kind);
std::string_view symbol(InboxKind kind);
// The kinds that wait on a human decision rather than on reading.
bool isDecision(InboxKind kind);
// Every status but open counts as resolved, so dismissed and expired items do too, although nobody
// answered them.
constexpr bool isResolved(InboxStatus status) { return status != InboxStatus::open; }

// One thing waiting on the CEO, or on the manager it is routed to.
struct InboxItem {
    std::string id;
    std::string companyId;
    int64_t number = 0;
    InboxKind kind = InboxKind::message;
    std::optional<std::string> fromEmployeeId;
    // Not offered by Init, so a new item has no assignee until one is set on it; the same holds
    // for projectId.
    std::optional<std::string> assigneeEmployeeId;
    std::optional<std::string> taskId;
    std::optional<std::string> messageId;
    std::optional<std::string> projectId;
    std::string title;
    std::string bodyMD;
    InboxPayload payload;
    bool blocking = false;
    // Init repeats this default, and make copies the Init's value, so for items built through make
    // the default in Init is the one that counts.
    int64_t priority = 2;
    InboxStatus status = InboxStatus::open;
    std::optional<std::string> responseMD;
    std::optional<Timestamp> respondedAt;
    // Kept apart from status: an item can be resolved while its response has yet to be delivered.
    bool responseDelivered = false;
    std::optional<Timestamp> snoozedUntil;
    std::optional<Timestamp> readAt;
    Timestamp createdAt{};

    // What a creator may choose. Status, response and timestamps are left out, so a new item
    // cannot start out resolved or read.
    struct Init {
        std::string id;
        std::string companyId;
        int64_t number = 0;
        InboxKind kind = InboxKind::message;
        std::optional<std::string> fromEmployeeId;
        std::string title;
        std::string bodyMD;
        InboxPayload payload;
        bool blocking = false;
        int64_t priority = 2;
        std::optional<std::string> taskId;
        std::optional<std::string> messageId;
    };
    static InboxItem make(Init init, const Clock& clock = systemClock());

    // Compares every member, timestamps included, so two items made from the same Init at
    // different times are unequal.
    bool operator==(const InboxItem&) const = default;
};

template <> struct RecordInfo<InboxItem> {
    static constexpr std::string_view name = "InboxItem";
    static constexpr std::string_view table = "inbox_item";
    // Names every data member of InboxItem. A member added to the struct needs an entry here too,
    // or it is not part of the record.
    static constexpr auto fields = fieldList(
        field("id", &InboxItem::id), field("companyId", &InboxItem::companyId), field("number", &InboxItem::number),
        field("kind", &InboxItem::kind), field("fromEmployeeId", &InboxItem::fromEmployeeId),
        field("assigneeEmployeeId", &InboxItem::assigneeEmployeeId), field("taskId", &InboxItem::taskId),
        field("messageId", &InboxItem::messageId), field("projectId", &InboxItem::projectId),
        field("title", &InboxItem::title), field("bodyMD", &InboxItem::bodyMD),
        field("payload", &InboxItem::payload), field("blocking", &InboxItem::blocking),
        field("priority", &InboxItem::priority), field("status", &InboxItem::status),
        field("responseMD", &InboxItem::responseMD), field("respondedAt", &InboxItem::respondedAt),
        field("responseDelivered", &InboxItem::responseDelivered), field("snoozedUntil", &InboxItem::snoozedUntil),
        field("readAt", &InboxItem::readAt), field("createdAt", &InboxItem::createdAt));
};

} // namespace didid
