/*
 * Models each message as a variant of small structs, whose caseName and fields() tell the JSON
 * codec which keys to write and read. On the way out, a call, reply or push goes into its variant,
 * the variant into a LinkFrame, and encode<LinkFrame> yields the text to seal. On the way in,
 * decode<LinkFrame> rebuilds the frame and the receiver visits the variants. The hellos stay
 * outside LinkFrame because they cross before the channel has keys. Field names and caseName
 * strings are the wire format, so both ends must agree on them.
 */
#pragma once

// The link's vocabulary: constants, the two clear hellos, the pairing request, the
// phone's calls, the computer's replies and pushes, and the envelope around them.

#include "link/LinkRecords.h"

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace didid {

namespace LinkProtocol {
inline constexpr int64_t version = 1;
// Written in the DNS-SD form: a service label and then the transport, each with a leading
// underscore.
inline constexpr std::string_view serviceType = "_didid._tcp";
inline constexpr uint16_t preferredPort = 47330;
// 16 * 1024 * 1024, the same number as SecureChannel::defaultMaxPayload. Changing one alone leaves
// the frame limit and the channel's default decompression limit out of step.
inline constexpr int64_t maxFrameBytes = 16'777'216;
// 10 * 1024 * 1024, which is 6,291,456 bytes below maxFrameBytes. An attachment travels inside a
// JSON call and grows when written as text: at base64's four characters for three bytes, this size
// would take 13,981,016.
inline constexpr int64_t maxAttachmentBytes = 10'485'760;
} // namespace LinkProtocol

namespace LinkFeature {
// One feature can stand for several calls: LinkCall::feature() returns docs for both docs and
// file, and models for both models and setModel.
inline constexpr std::string_view docs = "docs";
inline constexpr std::string_view browsers = "browsers";
inline constexpr std::string_view attachments = "attachments";
inline constexpr std::string_view models = "models";
// The length is written out, so a fifth feature needs its own constant, an entry here and a 5.
// allNames() copies this array and knows no other source.
inline constexpr std::array<std::string_view, 4> all = {docs, browsers, attachments, models};
std::vector<std::string> allNames();
} // namespace LinkFeature

// Both ends hash the encoded hello into the handshake transcript, which salts the session keys.
// Each end must therefore keep the exact bytes it sent or received: decoding a hello and encoding
// it again could give different bytes, and with them different keys.
struct ClientHello {
    using Self = ClientHello;
    int64_t v = 0;
    std::string deviceId;
    // This key and ephemeralKey are the raw public halves that the computer passes to
    // LinkHandshake::serverKeys. The type sets no length; LinkIdentity::agree throws for a key
    // that is not 32 bytes.
    Bytes staticKey;
    Bytes ephemeralKey;
    Bytes nonce;
    bool operator==(const ClientHello&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(v), DIDID_LF(deviceId), DIDID_LF(staticKey), DIDID_LF(ephemeralKey),
                               DIDID_LF(nonce));
    }
};

// The computer's half of the exchange; the phone passes its two keys to LinkHandshake::clientKeys.
// In the transcript this hello is hashed after the client's, and an end that swapped the two would
// derive different keys.
struct ServerHello {
    using Self = ServerHello;
    int64_t v = 0;
    std::string serverId;
    std::string serverName;
    Bytes staticKey;
    Bytes ephemeralKey;
    Bytes nonce;
    // Crosses in clear like the rest of the hello, but the transcript covers it: if it were
    // altered on the way, the two ends would derive different keys.
    bool known = false;
    bool operator==(const ServerHello&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(v), DIDID_LF(serverId), DIDID_LF(serverName), DIDID_LF(staticKey),
                               DIDID_LF(ephemeralKey), DIDID_LF(nonce), DIDID_LF(known));
    }
};

// Travels as the value of the pair call, so it is sealed, unlike the hellos. The type allows
// secret and code to be both present or both absent, so the receiver has to deal with all four
// combinations.
struct LinkPairRequest {
    using Self = LinkPairRequest;
    std::optional<std::string> secret;
    std::optional<std::string> code;
    std::string deviceName;
    std::string deviceModel;
    bool operator==(const LinkPairRequest&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(secret), DIDID_LF(code), DIDID_LF(deviceName), DIDID_LF(deviceModel));
    }
};

// A case with no values.
#define DIDID_LINK_EMPTY_CASE(Name)                                                                                    \
    struct Name {                                                                                                      \
        static constexpr std::string_view caseName = #Name;                                                            \
        bool operator==(const Name&) const = default;                                                                  \
        static constexpr auto fields() { return fieldList(); }                                                      \
    }
// A case with one unlabelled value, under "_0".
#define DIDID_LINK_VALUE_CASE(Name, Type)                                                                              \
    struct Name {                                                                                                      \
        using Self = Name;                                                                                             \
        static constexpr std::string_view caseName = #Name;                                                            \
        Type value{};                                                                                                  \
        bool operator==(const Name&) const = default;                                                                  \
        static constexpr auto fields() { return fieldList(DIDID_LF_AS("_0", value)); }                           \
    }

// The phone's requests.
namespace LinkCallCases {
// The request is a struct of its own, so the wire nests it one level deeper:
// {"pair":{"_0":{"deviceName":...}}}.
DIDID_LINK_VALUE_CASE(pair, LinkPairRequest);
DIDID_LINK_EMPTY_CASE(unpair);
DIDID_LINK_EMPTY_CASE(ping);
// Written by hand because its value has a label. The macros cover only a case without values or
// with a single one under "_0".
struct subscribe {
    using Self = subscribe;
    // A literal here, so renaming the struct leaves the wire name alone. In the macro cases the
    // name is taken from the struct, and a rename changes what is sent.
    static constexpr std::string_view caseName = "subscribe";
    std::optional<std::string> workspaceId;
    bool operator==(const subscribe&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(workspaceId)); }
};
// A reply and a push are also called transcript. In C++ the namespaces keep the three apart, on
// the wire the enclosing "call", "reply" or "push" key does.
struct transcript {
    using Self = transcript;
    static constexpr std::string_view caseName = "transcript";
    std::string employeeId;
    std::optional<std::string> sessionId;
    std::optional<std::string> projectId;
    // Signed and without a range in the type, so zero and negative numbers can be represented and
    // are left to the code that serves the call.
    int64_t limit = 0;
    bool operator==(const transcript&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(employeeId), DIDID_LF(sessionId), DIDID_LF(projectId), DIDID_LF(limit));
    }
};
DIDID_LINK_EMPTY_CASE(unwatchTranscript);
struct sessions {
    using Self = sessions;
    static constexpr std::string_view caseName = "sessions";
    std::string employeeId;
    std::optional<std::string> projectId;
    bool operator==(const sessions&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(employeeId), DIDID_LF(projectId)); }
};
// The text goes to an employee, with the session and project as optional extras. An absent id is
// nullopt, which does not compare equal to an empty string.
struct chat {
    using Self = chat;
    static constexpr std::string_view caseName = "chat";
    std::string employeeId;
    std::string text;
    std::optional<std::string> sessionId;
    std::optional<std::string> projectId;
    // A flag on the message itself, separate from the interrupt call below, which carries no text.
    bool interrupt = false;
    bool operator==(const chat&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(employeeId), DIDID_LF(text), DIDID_LF(sessionId), DIDID_LF(projectId),
                               DIDID_LF(interrupt));
    }
};
// Has the same fields as sessions, so once encoded only the case name tells the two requests
// apart.
struct newChat {
    using Self = newChat;
    static constexpr std::string_view caseName = "newChat";
    std::string employeeId;
    std::optional<std::string> projectId;
    bool operator==(const newChat&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(employeeId), DIDID_LF(projectId)); }
};
// Addressed by the session alone, unlike newChat and interrupt, which start from the employee.
struct archiveChat {
    using Self = archiveChat;
    static constexpr std::string_view caseName = "archiveChat";
    std::string sessionId;
    bool operator==(const archiveChat&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(sessionId)); }
};
struct interrupt {
    using Self = interrupt;
    static constexpr std::string_view caseName = "interrupt";
    std::string employeeId;
    std::optional<std::string> sessionId;
    bool operator==(const interrupt&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(employeeId), DIDID_LF(sessionId)); }
};
// pause and resume have identical fields but must stay separate types. Variant equality compares
// the held alternative first, so a pause never equals a resume for the same employee.
struct pause {
    using Self = pause;
    static constexpr std::string_view caseName = "pause";
    std::string employeeId;
    bool operator==(const pause&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(employeeId)); }
};
struct resume {
    using Self = resume;
    static constexpr std::string_view caseName = "resume";
    std::string employeeId;
    bool operator==(const resume&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(employeeId)); }
};
// Answers an item with a LinkDecision, where reply below takes free text. Both name their target
// by itemId.
struct respond {
    using Self = respond;
    static constexpr std::string_view caseName = "respond";
    std::string itemId;
    LinkDecision decision;
    bool operator==(const respond&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(itemId), DIDID_LF(decision)); }
};
// Not to be confused with LinkFrameCases::reply, the computer's envelope. This one is a phone
// request and travels as the body of a call frame.
struct reply {
    using Self = reply;
    static constexpr std::string_view caseName = "reply";
    std::string itemId;
    std::string text;
    bool operator==(const reply&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(itemId), DIDID_LF(text)); }
};
struct approveHire {
    using Self = approveHire;
    static constexpr std::string_view caseName = "approveHire";
    std::string itemId;
    bool operator==(const approveHire&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(itemId)); }
};
struct markRead {
    using Self = markRead;
    static constexpr std::string_view caseName = "markRead";
    std::string itemId;
    bool operator==(const markRead&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(itemId)); }
};
struct resolvedInbox {
    using Self = resolvedInbox;
    static constexpr std::string_view caseName = "resolvedInbox";
    int64_t limit = 0;
    bool operator==(const resolvedInbox&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(limit)); }
};
struct task {
    using Self = task;
    static constexpr std::string_view caseName = "task";
    std::string taskId;
    bool operator==(const task&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(taskId)); }
};
// Takes a LinkTaskDraft, while the createdTask reply holds a LinkTask, so what was sent cannot be
// compared directly with what comes back.
DIDID_LINK_VALUE_CASE(createTask, LinkTaskDraft);
struct setTaskStatus {
    using Self = setTaskStatus;
    static constexpr std::string_view caseName = "setTaskStatus";
    std::string taskId;
    // The explicit start value keeps a default-constructed case well defined; a sender still has
    // to set the status it wants.
    LinkTaskStatus status = LinkTaskStatus::todo;
    bool operator==(const setTaskStatus&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(taskId), DIDID_LF(status)); }
};
struct comment {
    using Self = comment;
    static constexpr std::string_view caseName = "comment";
    std::string taskId;
    std::string body;
    bool operator==(const comment&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(taskId), DIDID_LF(body)); }
};
struct runRoutine {
    using Self = runRoutine;
    static constexpr std::string_view caseName = "runRoutine";
    std::string routineId;
    bool operator==(const runRoutine&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(routineId)); }
};
// Sends the wanted state and not a toggle, so repeating the call asks for the same result.
struct setRoutineEnabled {
    using Self = setRoutineEnabled;
    static constexpr std::string_view caseName = "setRoutineEnabled";
    std::string routineId;
    bool enabled = false;
    bool operator==(const setRoutineEnabled&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(routineId), DIDID_LF(enabled)); }
};
struct memory {
    using Self = memory;
    static constexpr std::string_view caseName = "memory";
    std::optional<std::string> query;
    int64_t limit = 0;
    bool operator==(const memory&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(query), DIDID_LF(limit)); }
};
// Inside LinkCall the name docs means this type, which is why feature() has to spell out
// LinkFeature::docs for the string.
struct docs {
    using Self = docs;
    static constexpr std::string_view caseName = "docs";
    std::optional<std::string> projectId;
    bool operator==(const docs&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(projectId)); }
};
struct file {
    using Self = file;
    static constexpr std::string_view caseName = "file";
    std::string path;
    std::optional<std::string> projectId;
    bool operator==(const file&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(path), DIDID_LF(projectId)); }
};
// Depends on the browsers feature. employeeId may be absent here, but the browserFrame push has it
// as a plain string, so a frame has its own place to name the employee.
struct watchBrowser {
    using Self = watchBrowser;
    static constexpr std::string_view caseName = "watchBrowser";
    std::optional<std::string> employeeId;
    bool operator==(const watchBrowser&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(employeeId)); }
};
struct attach {
    using Self = attach;
    static constexpr std::string_view caseName = "attach";
    std::string employeeId;
    std::string name;
    // The whole content in one message: there is no offset or part number, so it must fit in a
    // single frame together with its encoding and the other fields.
    Bytes data;
    bool operator==(const attach&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(employeeId), DIDID_LF(name), DIDID_LF(data)); }
};
DIDID_LINK_EMPTY_CASE(models);
// Sets everything at once. fastMode cannot be left out, so false means off and not "unchanged"; a
// caller that wants to change only the model must send the current fastMode along.
struct setModel {
    using Self = setModel;
    static constexpr std::string_view caseName = "setModel";
    std::string employeeId;
    std::string model;
    std::optional<std::string> effort;
    bool fastMode = false;
    bool operator==(const setModel&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(employeeId), DIDID_LF(model), DIDID_LF(effort), DIDID_LF(fastMode));
    }
};

} // namespace LinkCallCases

// One phone request of some kind. The aliases let callers write LinkCall::ping and keep these
// cases apart from replies and pushes of the same name. A new request needs its struct, an alias
// and a place in Cases; caseName() then works by itself, while feature() reports nothing for it
// until it gets a branch there.
struct LinkCall {
    using pair = LinkCallCases::pair;
    using unpair = LinkCallCases::unpair;
    using ping = LinkCallCases::ping;
    using subscribe = LinkCallCases::subscribe;
    using transcript = LinkCallCases::transcript;
    using unwatchTranscript = LinkCallCases::unwatchTranscript;
    using sessions = LinkCallCases::sessions;
    using chat = LinkCallCases::chat;
    using newChat = LinkCallCases::newChat;
    using archiveChat = LinkCallCases::archiveChat;
    using interrupt = LinkCallCases::interrupt;
    using pause = LinkCallCases::pause;
    using resume = LinkCallCases::resume;
    using respond = LinkCallCases::respond;
    using reply = LinkCallCases::reply;
    using approveHire = LinkCallCases::approveHire;
    using markRead = LinkCallCases::markRead;
    using resolvedInbox = LinkCallCases::resolvedInbox;
    using task = LinkCallCases::task;
    using createTask = LinkCallCases::createTask;
    using setTaskStatus = LinkCallCases::setTaskStatus;
    using comment = LinkCallCases::comment;
    using runRoutine = LinkCallCases::runRoutine;
    using setRoutineEnabled = LinkCallCases::setRoutineEnabled;
    using memory = LinkCallCases::memory;
    using docs = LinkCallCases::docs;
    using file = LinkCallCases::file;
    using watchBrowser = LinkCallCases::watchBrowser;
    using attach = LinkCallCases::attach;
    using models = LinkCallCases::models;
    using setModel = LinkCallCases::setModel;
    using Cases = std::variant<pair, unpair, ping, subscribe, transcript, unwatchTranscript, sessions, chat, newChat,
                               archiveChat, interrupt, pause, resume, respond, reply, approveHire, markRead,
                               resolvedInbox, task, createTask, setTaskStatus, comment, runRoutine, setRoutineEnabled,
                               memory, docs, file, watchBrowser, attach, models, setModel>;
    // Default construction picks the first alternative, so an untouched LinkCall is a pair with
    // empty fields. Reordering Cases changes that.
    Cases value;

    // The optional feature the call needs, if any.
    std::optional<std::string_view> feature() const;
    // Views a static string, so the result stays valid after this object is gone.
    std::string_view caseName() const;
    bool operator==(const LinkCall&) const = default;
};

// The answer to `subscribe`.
struct LinkHome {
    using Self = LinkHome;
    LinkServerInfo server;
    std::vector<LinkWorkspace> workspaces;
    // Optional, so that having no snapshot can be told apart from having one with nothing in it.
    std::optional<LinkSnapshot> snapshot;
    std::vector<LinkLiveSession> live;
    bool operator==(const LinkHome&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(server), DIDID_LF(workspaces), DIDID_LF(snapshot), DIDID_LF(live));
    }
};

// The computer's answers; `failure` carries a sentence for the user.
namespace LinkReplyCases {
DIDID_LINK_EMPTY_CASE(ok);
DIDID_LINK_VALUE_CASE(paired, LinkServerInfo);
DIDID_LINK_VALUE_CASE(pong, LinkDate);
DIDID_LINK_VALUE_CASE(home, LinkHome);
DIDID_LINK_VALUE_CASE(transcript, LinkTranscript);
// A type with a comma outside parentheses, such as a map's two arguments, would be split by the
// preprocessor into extra macro arguments. Such a value needs an alias first.
DIDID_LINK_VALUE_CASE(sessions, std::vector<LinkChatSession>);
// One session, where sessions is a list. The two names differ by a single letter on the wire as
// well.
DIDID_LINK_VALUE_CASE(session, LinkChatSession);
DIDID_LINK_VALUE_CASE(inbox, std::vector<LinkInboxItem>);
DIDID_LINK_VALUE_CASE(task, LinkTaskDetail);
DIDID_LINK_VALUE_CASE(createdTask, LinkTask);
DIDID_LINK_VALUE_CASE(hired, LinkEmployee);
DIDID_LINK_VALUE_CASE(memory, std::vector<LinkMemory>);
DIDID_LINK_VALUE_CASE(docs, std::vector<LinkDoc>);
DIDID_LINK_VALUE_CASE(file, LinkFile);
// By hand again, since the value is labelled "path" and not "_0".
struct attached {
    using Self = attached;
    static constexpr std::string_view caseName = "attached";
    std::string path;
    bool operator==(const attached&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(path)); }
};
DIDID_LINK_VALUE_CASE(models, LinkModelCatalog);
// The text is all there is: no code travels with it, so the phone can show a failure but has
// nothing else to branch on.
DIDID_LINK_VALUE_CASE(failure, std::string);

} // namespace LinkReplyCases

// The type does not tie an answer to the kind of call that asked for it. The receiver has to check
// which alternative it holds, failure included, before reading a value.
struct LinkReply {
    using ok = LinkReplyCases::ok;
    using paired = LinkReplyCases::paired;
    using pong = LinkReplyCases::pong;
    using home = LinkReplyCases::home;
    using transcript = LinkReplyCases::transcript;
    using sessions = LinkReplyCases::sessions;
    using session = LinkReplyCases::session;
    using inbox = LinkReplyCases::inbox;
    using task = LinkReplyCases::task;
    using createdTask = LinkReplyCases::createdTask;
    using hired = LinkReplyCases::hired;
    using memory = LinkReplyCases::memory;
    using docs = LinkReplyCases::docs;
    using file = LinkReplyCases::file;
    using attached = LinkReplyCases::attached;
    using models = LinkReplyCases::models;
    using failure = LinkReplyCases::failure;
    using Cases = std::variant<ok, paired, pong, home, transcript, sessions, session, inbox, task, createdTask, hired,
                               memory, docs, file, attached, models, failure>;
    // ok comes first, so a default-constructed reply reads as success. Code that builds a reply
    // step by step must set this before sending.
    Cases value;

    // Shortcut for the error path: the message is moved into a failure case, from which the outer
    // braces build the variant.
    static LinkReply fail(std::string message) { return LinkReply{failure{std::move(message)}}; }
    bool operator==(const LinkReply&) const = default;
};

// The computer's unasked messages.
namespace LinkPushCases {
DIDID_LINK_VALUE_CASE(workspaces, std::vector<LinkWorkspace>);
// The same type that LinkHome carries optionally; in a push it has to be present.
DIDID_LINK_VALUE_CASE(snapshot, LinkSnapshot);
DIDID_LINK_VALUE_CASE(live, LinkLive);
// Holds a LinkTranscriptDelta, where the reply of the same name holds a LinkTranscript. Code
// handling one cannot take the other unchanged.
DIDID_LINK_VALUE_CASE(transcript, LinkTranscriptDelta);
DIDID_LINK_VALUE_CASE(notification, LinkNotification);
DIDID_LINK_VALUE_CASE(browsers, std::vector<LinkBrowser>);
struct browserFrame {
    using Self = browserFrame;
    static constexpr std::string_view caseName = "browserFrame";
    std::string employeeId;
    // Raw bytes placed inside the JSON, like the data of attach, so it is their encoded size that
    // counts towards the frame.
    Bytes jpeg;
    bool operator==(const browserFrame&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(employeeId), DIDID_LF(jpeg)); }
};
// Has no values, so the case name is the whole message.
DIDID_LINK_EMPTY_CASE(revoked);

} // namespace LinkPushCases

// Contains no call number, because it answers no call. The receiver acts on the held alternative
// alone.
struct LinkPush {
    using workspaces = LinkPushCases::workspaces;
    using snapshot = LinkPushCases::snapshot;
    using live = LinkPushCases::live;
    using transcript = LinkPushCases::transcript;
    using notification = LinkPushCases::notification;
    using browsers = LinkPushCases::browsers;
    using browserFrame = LinkPushCases::browserFrame;
    using revoked = LinkPushCases::revoked;
    using Cases = std::variant<workspaces, snapshot, live, transcript, notification, browsers, browserFrame, revoked>;
    Cases value;
    bool operator==(const LinkPush&) const = default;
};

// The envelope of every sealed message.
namespace LinkFrameCases {
// Wraps a phone request with the number that its answer can refer to.
struct call {
    using Self = call;
    static constexpr std::string_view caseName = "call";
    // linkCallEnvelopeId looks this up by the literal keys "call" and "id". Renaming either here
    // without changing that function would lose the id of calls whose body cannot be decoded.
    int64_t id = 0;
    LinkCall body;
    bool operator==(const call&) const = default;
    // The body is the second value and has no label, hence "_1". An archiveChat numbered 7 becomes
    // {"call":{"id":7,"_1":{"archiveChat":{"sessionId":"a"}}}}.
    static constexpr auto fields() { return fieldList(DIDID_LF(id), DIDID_LF_AS("_1", body)); }
};
// Has the same layout as call, with the id in the same place, so an answer can name its request
// even when several are under way.
struct reply {
    using Self = reply;
    static constexpr std::string_view caseName = "reply";
    int64_t id = 0;
    LinkReply body;
    bool operator==(const reply&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(id), DIDID_LF_AS("_1", body)); }
};
// Its single value sits under "_0", giving {"push":{"_0":...}} with no id beside it.
DIDID_LINK_VALUE_CASE(push, LinkPush);

} // namespace LinkFrameCases

// The outermost type that is encoded and then sealed. Its three alternatives do not record a
// direction, so each end has to decide which of them it accepts.
struct LinkFrame {
    using call = LinkFrameCases::call;
    using reply = LinkFrameCases::reply;
    using push = LinkFrameCases::push;
    using Cases = std::variant<call, reply, push>;
    // An untouched frame is a call with id 0 around an empty pair, so assign this before encoding.
    Cases value;
    bool operator==(const LinkFrame&) const = default;
};

// The frame's coder instantiates the coder of every call, reply and push: it is compiled
// once, in LinkMessages.cpp, instead of in every source that sends or reads frames.
namespace LinkCoding {
// These specializations must be declared before the first use in a source that sends or reads
// frames. Otherwise the general template would be instantiated there, which the language forbids
// once a specialization exists.
template <> std::string encode<LinkFrame>(const LinkFrame& value);
// Fits the bytes that SecureChannel::open returns; the overload below takes text and goes through
// the same codec.
template <> LinkFrame decode<LinkFrame>(std::span<const uint8_t> bytes);
template <> LinkFrame decode<LinkFrame>(std::string_view text);
} // namespace LinkCoding

// The id of a call frame that does not decode as a whole: {"call":{"id":N,...}}.
std::optional<int64_t> linkCallEnvelopeId(std::span<const uint8_t> payload);

} // namespace didid
