/*
 * Defines a message, the speech acts it can carry and its stored record form. The act drives what
 * follows: it decides whether an answer is expected and whether the recipient becomes due for a
 * wake. The first of these is fixed into the message by make, while the second is worked out from
 * the act whenever it is asked for.
 */
#pragma once

#include "core/model/Actor.h"
#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>

namespace didid {

enum class SpeechAct { request, inform, query, propose, done };
enum class RecipientKind { employee, human, department, broadcast };

// The texts that stand for the enum values; renaming one would leave records that already hold the
// old text unmatched.
DIDID_ENUM_CASES(SpeechAct, {SpeechAct::request, "request"}, {SpeechAct::inform, "inform"},
                 {SpeechAct::query, "query"}, {SpeechAct::propose, "propose"}, {SpeechAct::done, "done"});
DIDID_ENUM_CASES(RecipientKind, {RecipientKind::employee, "employee"}, {RecipientKind::human, "human"},
                 {RecipientKind::department, "department"}, {RecipientKind::broadcast, "broadcast"});

// The sender expects an answer.
constexpr bool requiresReply(SpeechAct act) {
    // Narrower than wakes(): `done` wakes its recipient but expects no answer, and `inform` does
    // neither.
    return act == SpeechAct::request || act == SpeechAct::query || act == SpeechAct::propose;
}
// An unread message with this act makes its recipient due for a wake.
constexpr bool wakes(SpeechAct act) { return act != SpeechAct::inform; }

// One message of a thread between the people of a workspace.
struct Message {
    std::string id;
    std::string companyId;
    // Never optional here, unlike in Init: the first message of a thread carries its own id, so a
    // message with id "a" and no given thread gets threadId "a".
    std::string threadId;
    std::optional<std::string> inReplyToId;
    ActorKind fromKind = ActorKind::system;
    std::optional<std::string> fromId;
    RecipientKind toKind = RecipientKind::employee;
    std::optional<std::string> toId;
    SpeechAct act = SpeechAct::inform;
    std::string subject;
    std::string bodyMD;
    std::optional<std::string> taskId;
    // Copied from Init as given; make neither raises nor limits it, so whoever sends a follow-up
    // message has to supply the right count.
    int64_t hops = 0;
    // Set by make from the act. Changing act afterwards does not update it, so the two must be
    // changed together.
    bool requiresReply = false;
    std::optional<Timestamp> repliedAt;
    std::optional<std::string> deliveredRunId;
    std::optional<Timestamp> readAt;
    Timestamp createdAt{};
    // Like sessionId below, not offered by Init: a creator that knows the project or session sets
    // it on the message after make.
    std::optional<std::string> projectId;
    std::optional<std::string> sessionId;

    // Leaves out what make derives (requiresReply, createdAt) and what is only known after
    // sending, such as repliedAt, deliveredRunId and readAt.
    struct Init {
        std::string id;
        std::string companyId;
        std::optional<std::string> threadId;
        std::optional<std::string> inReplyToId;
        ActorKind fromKind = ActorKind::system;
        std::optional<std::string> fromId;
        RecipientKind toKind = RecipientKind::employee;
        std::optional<std::string> toId;
        SpeechAct act = SpeechAct::inform;
        std::string subject;
        std::string bodyMD;
        std::optional<std::string> taskId;
        int64_t hops = 0;
    };
    // A message without a thread id starts its own thread.
    static Message make(Init init, const Clock& clock = systemClock());

    bool operator==(const Message&) const = default;
};

template <> struct RecordInfo<Message> {
    static constexpr std::string_view name = "Message";
    static constexpr std::string_view table = "message";
    // Lists every data member of Message. One missing here would not be part of the record, so
    // extend the list along with the struct.
    static constexpr auto fields = fieldList(
        field("id", &Message::id), field("companyId", &Message::companyId), field("threadId", &Message::threadId),
        field("inReplyToId", &Message::inReplyToId), field("fromKind", &Message::fromKind),
        field("fromId", &Message::fromId), field("toKind", &Message::toKind), field("toId", &Message::toId),
        field("act", &Message::act), field("subject", &Message::subject), field("bodyMD", &Message::bodyMD),
        field("taskId", &Message::taskId), field("hops", &Message::hops),
        field("requiresReply", &Message::requiresReply), field("repliedAt", &Message::repliedAt),
        field("deliveredRunId", &Message::deliveredRunId), field("readAt", &Message::readAt),
        field("createdAt", &Message::createdAt), field("projectId", &Message::projectId),
        field("sessionId", &Message::sessionId));
};

} // namespace didid
