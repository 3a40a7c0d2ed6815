/*
 * Defines the enumerations, records and tagged choices of the link. A record pairs its members
 * with a fields() list, which tells code that walks the record what it holds, so a new member
 * needs an entry there as well, whereas the defaulted equality picks it up by itself. LinkDecision
 * and LinkLive wrap a variant whose alternatives carry a caseName to tell them apart. Records
 * mostly point to one another by id text, and LinkSnapshot resolves employee, project, department
 * and task ids within the lists it carries.
 */
#pragma once

// The records the computer and the paired phone exchange. Plain values; JSON by the
// rules of LinkCoding. Display members serve the phone; the computer fills and reads the
// stored fields.

#include "link/LinkCoding.h"

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace didid {

// ---------------------------------------------------------------- string enumerations

enum class LinkStatus { offline, idle, queued, working, waitingOnHuman, blocked, error, paused };
// The order matters: a compile-time check in the source compares it with TaskStatus case by case.
enum class LinkTaskStatus { backlog, todo, inProgress, inReview, blocked, done, cancelled };
// Has to stay in step with InboxKind, in order as well as in text, for the same compile-time
// check.
enum class LinkInboxKind { approval, permission, question, report, hireRequest, escalation, budget, breaker, loop, message };

// These texts are the bridge to EmployeeStatus: label() and isActive() convert a status by its
// text. Changing one here alone stops the build.
DIDID_ENUM_CASES(LinkStatus, {LinkStatus::offline, "offline"}, {LinkStatus::idle, "idle"},
                 {LinkStatus::queued, "queued"}, {LinkStatus::working, "working"},
                 {LinkStatus::waitingOnHuman, "waitingOnHuman"}, {LinkStatus::blocked, "blocked"},
                 {LinkStatus::error, "error"}, {LinkStatus::paused, "paused"});
// The texts keep the camel case of the names, as in "inProgress", and must equal those of
// TaskStatus exactly.
DIDID_ENUM_CASES(LinkTaskStatus, {LinkTaskStatus::backlog, "backlog"}, {LinkTaskStatus::todo, "todo"},
                 {LinkTaskStatus::inProgress, "inProgress"}, {LinkTaskStatus::inReview, "inReview"},
                 {LinkTaskStatus::blocked, "blocked"}, {LinkTaskStatus::done, "done"},
                 {LinkTaskStatus::cancelled, "cancelled"});
// label(), symbol() and isDecision() find the office's InboxKind through these texts.
DIDID_ENUM_CASES(LinkInboxKind, {LinkInboxKind::approval, "approval"}, {LinkInboxKind::permission, "permission"},
                 {LinkInboxKind::question, "question"}, {LinkInboxKind::report, "report"},
                 {LinkInboxKind::hireRequest, "hireRequest"}, {LinkInboxKind::escalation, "escalation"},
                 {LinkInboxKind::budget, "budget"}, {LinkInboxKind::breaker, "breaker"},
                 {LinkInboxKind::loop, "loop"}, {LinkInboxKind::message, "message"});
// Names the same value that LinkEmployee and LinkWorkspace::Person start with. Change them
// together if idle should stop being the neutral status.
template <> struct LinkEnumFallback<LinkStatus> {
    static constexpr LinkStatus value = LinkStatus::idle;
};
// Agrees with the initial status of LinkTask and LinkTaskDraft.
template <> struct LinkEnumFallback<LinkTaskStatus> {
    static constexpr LinkTaskStatus value = LinkTaskStatus::todo;
};
// Agrees with the initial kind of LinkInboxItem.
template <> struct LinkEnumFallback<LinkInboxKind> {
    static constexpr LinkInboxKind value = LinkInboxKind::message;
};

std::string_view label(LinkStatus s);
// Which statuses count as active is decided by the office's EmployeeStatus, so the rule can't be
// changed on the link side alone.
bool isActive(LinkStatus s);
std::string_view label(LinkTaskStatus s);
std::string_view symbol(LinkTaskStatus s);
// Delegates to TaskStatus. This is separate from LinkInboxItem::isOpen, which compares a status
// text.
bool isOpen(LinkTaskStatus s);
// Holds six of the seven statuses, in enumeration order. cancelled is left out, so code that
// groups tasks by these columns has to expect tasks that belong to none.
inline constexpr std::array<LinkTaskStatus, 6> linkBoardColumns = {
    LinkTaskStatus::backlog, LinkTaskStatus::todo,    LinkTaskStatus::inProgress,
    LinkTaskStatus::inReview, LinkTaskStatus::blocked, LinkTaskStatus::done};
std::string_view label(LinkInboxKind k);
std::string_view symbol(LinkInboxKind k);
// Answered by the office's InboxKind. LinkNotification::isActionable is a different test, made on
// texts.
bool isDecision(LinkInboxKind k);

// ---------------------------------------------------------------- workspace and snapshot

struct LinkTheme {
    using Self = LinkTheme;
    // A colour stored as a point: x gives the hue directly, and saturation falls as y grows.
    struct Dot {
        using Self = Dot;
        double x = 0;
        double y = 0;
        double hue() const { return x; }
        // Maps y from 0 to 1 onto 0.96 down to 0.04, so inside that range a colour is neither
        // fully saturated nor fully grey. y isn't clamped here, and values outside the range go
        // past those ends.
        double saturation() const { return (1 - y) * 0.92 + 0.04; }
        // Compares the doubles exactly, so a dot that was rounded on the way is a different dot,
        // and so is a theme that contains it.
        bool operator==(const Dot&) const = default;
        static constexpr auto fields() { return fieldList(DIDID_LF(x), DIDID_LF(y)); }
    };
    // Free text rather than an enumeration, empty until set. The default theme uses "auto".
    std::string mode;
    // May be empty, as it is in a theme that was only constructed, so check before taking the
    // first dot.
    std::vector<Dot> colors;
    double grain = 0;
    double intensity = 0;

    // Not the same as LinkTheme{}, which has an empty mode, no colours and zero grain and
    // intensity.
    static LinkTheme defaultTheme();
    bool operator==(const LinkTheme&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(mode), DIDID_LF(colors), DIDID_LF(grain), DIDID_LF(intensity));
    }
};

struct LinkAvatar {
    using Self = LinkAvatar;
    // Absent when the avatar has no emoji; hue and seed are there in either case.
    std::optional<std::string> emoji;
    double hue = 0;
    std::string seed;
    bool operator==(const LinkAvatar&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(emoji), DIDID_LF(hue), DIDID_LF(seed)); }
};

struct LinkEmployee {
    using Self = LinkEmployee;
    std::string id;
    std::string name;
    std::string title;
    // Free text. The methods below recognise "chiefOfStaff" and "ic", compared exactly, including
    // upper and lower case.
    std::string kind;
    // The id of a LinkDepartment, resolved through LinkSnapshot::department. Absent means no
    // department.
    std::optional<std::string> departmentId;
    // The id of another employee, absent for someone who reports to nobody. Nothing here rules out
    // a cycle, so code that climbs this chain needs its own stop.
    std::optional<std::string> reportsToId;
    LinkAvatar avatar;
    // Compared with LinkModel::id first when the catalogue looks up this employee's model.
    std::string model;
    // The second chance for that lookup: compared with LinkModel::name when no id matches.
    std::string modelName;
    // An effort id that can be passed to LinkModelCatalog::effort, which gives nothing when it is
    // absent.
    std::optional<std::string> effort;
    bool fastMode = false;
    LinkStatus status = LinkStatus::idle;
    std::optional<std::string> statusReason;
    std::optional<std::string> statusLine;
    // Not optional, unlike the reason and line above, so a status has a change time even when it
    // has no explanation.
    LinkDate statusChangedAt;
    bool pinned = false;
    std::string profile;
    std::string persona;
    LinkDate hiredAt;

    // The name up to its first space (U+0020); the whole name when nothing is left.
    std::string firstName() const;
    bool isChiefOfStaff() const { return kind == "chiefOfStaff"; }
    // Anything but "ic" leads a team. That covers the chief of staff, but also an unknown kind and
    // the empty kind of a freshly constructed record.
    bool leadsTeam() const { return kind != "ic"; }
    // Compares every member, not just the id: two copies of one employee differ as soon as a
    // status line differs. That makes it a test for change, not for identity.
    bool operator==(const LinkEmployee&) const = default;
    // DIDID_LF takes the member's own name, so renaming a member here also changes the name under
    // which it is listed.
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(name), DIDID_LF(title), DIDID_LF(kind), DIDID_LF(departmentId),
                               DIDID_LF(reportsToId), DIDID_LF(avatar), DIDID_LF(model), DIDID_LF(modelName),
                               DIDID_LF(effort), DIDID_LF(fastMode), DIDID_LF(status), DIDID_LF(statusReason),
                               DIDID_LF(statusLine), DIDID_LF(statusChangedAt), DIDID_LF(pinned), DIDID_LF(profile),
                               DIDID_LF(persona), DIDID_LF(hiredAt));
    }
};

struct LinkDepartment {
    using Self = LinkDepartment;
    std::string id;
    std::string name;
    std::string icon;
    double hue = 0;
    // The id of the employee who heads the department. It can be absent, and even a present id may
    // not be among a snapshot's employees, so test the pointer a lookup returns.
    std::optional<std::string> headEmployeeId;
    std::string purpose;
    bool operator==(const LinkDepartment&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(name), DIDID_LF(icon), DIDID_LF(hue), DIDID_LF(headEmployeeId),
                               DIDID_LF(purpose));
    }
};

struct LinkProject {
    using Self = LinkProject;
    std::string id;
    std::string name;
    // Absent for a project without a path, which is distinct from an empty text.
    std::optional<std::string> path;
    // Absent means that the project has no theme of its own, which a default-constructed LinkTheme
    // couldn't express.
    std::optional<LinkTheme> theme;
    std::string notes;
    bool operator==(const LinkProject&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(name), DIDID_LF(path), DIDID_LF(theme), DIDID_LF(notes));
    }
};

struct LinkUpdate {
    using Self = LinkUpdate;
    std::string id;
    // Absent when no author is recorded, so a reader needs a way to show an update without a name.
    std::optional<std::string> authorId;
    std::string body;
    LinkDate createdAt;
    bool operator==(const LinkUpdate&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(authorId), DIDID_LF(body), DIDID_LF(createdAt));
    }
};

struct LinkNotification {
    using Self = LinkNotification;
    std::string id;
    std::string workspaceId;
    // Free text, not a LinkInboxKind, so there is no fallback value and an unknown kind arrives as
    // it is.
    std::string kind;
    std::string title;
    std::string body;
    // Same type as the result of itemIdFromDeepLink, so that can be assigned directly. Absent when
    // the notification leads to no inbox item.
    std::optional<std::string> itemId;
    LinkDate createdAt;

    // Accepts just two texts: a "question" notification isn't actionable, although an inbox item
    // of that kind may still wait for an answer.
    bool isActionable() const { return kind == "permission" || kind == "approval"; }
    // The inbox item a deep link points to: its last path component when the link's
    // host is "inbox"; nothing otherwise.
    static std::optional<std::string> itemIdFromDeepLink(const std::optional<std::string>& deepLink);
    bool operator==(const LinkNotification&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(workspaceId), DIDID_LF(kind), DIDID_LF(title), DIDID_LF(body),
                               DIDID_LF(itemId), DIDID_LF(createdAt));
    }
};

struct LinkServerInfo {
    using Self = LinkServerInfo;
    std::string id;
    std::string name;
    std::string appVersion;
    int64_t protocolVersion = 0;
    // supports() answers no for both an absent and an empty list, but equality tells the two
    // apart.
    std::optional<std::vector<std::string>> features;

    // The name has to match exactly. Ask here rather than reading the list, which may be absent.
    bool supports(std::string_view feature) const;
    bool operator==(const LinkServerInfo&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(name), DIDID_LF(appVersion), DIDID_LF(protocolVersion),
                               DIDID_LF(features));
    }
};

// ---------------------------------------------------------------- tasks

struct LinkContract {
    using Self = LinkContract;
    // The four contract texts start empty and none is optional; whether there is a contract at all
    // is told by the optional in LinkTask.
    std::string objective;
    std::string output;
    std::string tools;
    std::string boundaries;
    bool operator==(const LinkContract&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(objective), DIDID_LF(output), DIDID_LF(tools), DIDID_LF(boundaries));
    }
};

// Describes one task with ids for the people, project and parent it refers to. LinkTaskDetail adds
// the related tasks themselves.
struct LinkTask {
    using Self = LinkTask;
    std::string id;
    // A second identifier beside id. LinkSnapshot::task searches by id and doesn't look at this
    // one.
    std::string key;
    std::string title;
    std::string description;
    // Independent of the dates and the reason below: this type doesn't force a done task to have
    // completedAt or a blocked one to have blockedReason.
    LinkTaskStatus status = LinkTaskStatus::todo;
    // An index into priorityLabels where lower is more pressing. An unset priority is 0 and
    // therefore reads "Urgent"; set 2 for "Normal".
    int64_t priority = 0;
    std::optional<std::string> assigneeId;
    std::optional<std::string> projectId;
    // The id of the task above this one, absent for a top-level task. The parent may be missing
    // from a snapshot that was cut.
    std::optional<std::string> parentTaskId;
    // Kept apart from creatorId and assigneeId, so the three can name different employees or be
    // absent one by one.
    std::optional<std::string> delegatedById;
    std::optional<std::string> creatorId;
    std::vector<std::string> labels;
    std::optional<std::string> prURL;
    std::optional<std::string> branch;
    std::optional<std::string> blockedReason;
    std::optional<std::string> result;
    // Absent is not the same as present with four empty texts.
    std::optional<LinkContract> contract;
    std::vector<std::string> attachments;
    // As a double it leaves room between neighbours: a task can go between keys 1 and 2 with 1.5,
    // without renumbering the others.
    double sortKey = 0;
    LinkDate createdAt;
    LinkDate updatedAt;
    // This date and the two after it are optional because a task may not have reached that point
    // or may have no deadline. createdAt and updatedAt are required.
    std::optional<LinkDate> startedAt;
    std::optional<LinkDate> completedAt;
    std::optional<LinkDate> dueAt;

    // Indexed by priority. priorityLabel() clamps to 0...3, so a change in the number of labels
    // has to be made there too, or a new last label could not be reached.
    static constexpr std::array<std::string_view, 4> priorityLabels = {"Urgent", "High", "Normal", "Low"};
    std::string_view priorityLabel() const;
    bool operator==(const LinkTask&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(key), DIDID_LF(title), DIDID_LF(description), DIDID_LF(status),
                               DIDID_LF(priority), DIDID_LF(assigneeId), DIDID_LF(projectId), DIDID_LF(parentTaskId),
                               DIDID_LF(delegatedById), DIDID_LF(creatorId), DIDID_LF(labels), DIDID_LF(prURL),
                               DIDID_LF(branch), DIDID_LF(blockedReason), DIDID_LF(result), DIDID_LF(contract),
                               DIDID_LF(attachments), DIDID_LF(sortKey), DIDID_LF(createdAt), DIDID_LF(updatedAt),
                               DIDID_LF(startedAt), DIDID_LF(completedAt), DIDID_LF(dueAt));
    }
};

struct LinkTaskActivity {
    using Self = LinkTaskActivity;
    std::string id;
    LinkDate ts;
    // Stands beside an optional actorId, so an entry can tell what kind of actor it was even when
    // there is no id to look up.
    std::string actorKind;
    std::optional<std::string> actorId;
    std::string kind;
    std::string body;
    bool operator==(const LinkTaskActivity&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(ts), DIDID_LF(actorKind), DIDID_LF(actorId), DIDID_LF(kind),
                               DIDID_LF(body));
    }
};

// Carries whole tasks instead of ids, so a reader can show the related tasks without finding them
// in a snapshot. A LinkTask holds no tasks itself, so the nesting ends after one level.
struct LinkTaskDetail {
    using Self = LinkTaskDetail;
    LinkTask task;
    std::vector<LinkTaskActivity> activity;
    std::vector<LinkTask> subtasks;
    std::vector<LinkTask> dependencies;
    bool operator==(const LinkTaskDetail&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(task), DIDID_LF(activity), DIDID_LF(subtasks), DIDID_LF(dependencies));
    }
};

// The part of a task that can be chosen before it exists: there is no id, key, sort key or date
// here.
struct LinkTaskDraft {
    using Self = LinkTaskDraft;
    std::string title;
    std::string description;
    std::optional<std::string> assigneeId;
    // Same scale as LinkTask::priority, so a draft that leaves it alone asks for 0, "Urgent".
    int64_t priority = 0;
    LinkTaskStatus status = LinkTaskStatus::todo;
    std::optional<std::string> projectId;
    bool operator==(const LinkTaskDraft&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(title), DIDID_LF(description), DIDID_LF(assigneeId), DIDID_LF(priority),
                               DIDID_LF(status), DIDID_LF(projectId));
    }
};

// ---------------------------------------------------------------- inbox

struct LinkHire {
    using Self = LinkHire;
    std::string title;
    // Optional, while the title above is not: a proposal can describe a post before it has a name.
    std::optional<std::string> name;
    std::optional<std::string> departmentId;
    std::optional<std::string> reportsToId;
    std::string persona;
    std::string justification;
    std::optional<std::string> modelName;
    // Absent leaves the effort level open; it isn't a request for the weakest one.
    std::optional<std::string> effort;
    std::optional<std::string> pitch;
    std::vector<std::string> responsibilities;
    bool leadsTeam = false;
    // Optional because 0 is a valid hue, so only absence can say that no hue was chosen.
    std::optional<double> avatarHue;
    bool operator==(const LinkHire&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(title), DIDID_LF(name), DIDID_LF(departmentId), DIDID_LF(reportsToId),
                               DIDID_LF(persona), DIDID_LF(justification), DIDID_LF(modelName), DIDID_LF(effort),
                               DIDID_LF(pitch), DIDID_LF(responsibilities), DIDID_LF(leadsTeam), DIDID_LF(avatarHue));
    }
};

// One type for all inbox kinds. The optional members serve some kinds only, and nothing here ties
// them to kind, so test each one before use.
struct LinkInboxItem {
    using Self = LinkInboxItem;
    std::string id;
    // A number beside the text id. It starts at 0, and no lookup in these records uses it.
    int64_t number = 0;
    LinkInboxKind kind = LinkInboxKind::message;
    std::optional<std::string> fromEmployeeId;
    std::optional<std::string> taskId;
    std::optional<std::string> projectId;
    std::string title;
    std::string body;
    // May be empty, in which case the item offers no ready-made choices.
    std::vector<std::string> options;
    std::optional<std::string> toolName;
    std::optional<std::string> toolInput;
    std::optional<std::string> risk;
    // Absent means no estimate, while 0 is an estimate of no cost.
    std::optional<double> estCostUSD;
    // Not enforced by the kind: a hireRequest item without these details can be represented, so
    // check before reading.
    std::optional<LinkHire> hire;
    std::optional<std::string> recommendation;
    std::vector<std::string> deliverables;
    bool blocking = false;
    int64_t priority = 0;
    // Free text. isOpen() knows the single value "open"; anything else, including the initial
    // empty text, counts as not open.
    std::string status;
    std::optional<std::string> response;
    // Separate from response and status, so an item can carry an answer time without an answer
    // text.
    std::optional<LinkDate> respondedAt;
    LinkDate createdAt;
    std::optional<LinkDate> readAt;

    bool isOpen() const { return status == "open"; }
    // An item without a tool name isn't a plan. The check doesn't look at kind, so it holds for
    // whichever kind carries that tool name.
    bool isPlan() const { return toolName && *toolName == "ExitPlanMode"; }
    bool operator==(const LinkInboxItem&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(number), DIDID_LF(kind), DIDID_LF(fromEmployeeId),
                               DIDID_LF(taskId), DIDID_LF(projectId), DIDID_LF(title), DIDID_LF(body),
                               DIDID_LF(options), DIDID_LF(toolName), DIDID_LF(toolInput), DIDID_LF(risk),
                               DIDID_LF(estCostUSD), DIDID_LF(hire), DIDID_LF(recommendation), DIDID_LF(deliverables),
                               DIDID_LF(blocking), DIDID_LF(priority), DIDID_LF(status), DIDID_LF(response),
                               DIDID_LF(respondedAt), DIDID_LF(createdAt), DIDID_LF(readAt));
    }
};

// The phone's answer to an inbox item.
namespace LinkDecisionCases {
// An approval with an optional remark. always starts as false, so an approval goes beyond the
// single item only when the sender says so.
struct approve {
    using Self = approve;
    // The text that tells this case from the others, as deny has the same note member. It must
    // stay unique within LinkDecision.
    static constexpr std::string_view caseName = "approve";
    std::optional<std::string> note;
    bool always = false;
    bool operator==(const approve&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(note), DIDID_LF(always)); }
};
struct deny {
    using Self = deny;
    static constexpr std::string_view caseName = "deny";
    // An absent note and an empty one are different values, also for equality.
    std::optional<std::string> note;
    bool operator==(const deny&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(note)); }
};
struct answer {
    using Self = answer;
    static constexpr std::string_view caseName = "answer";
    std::string text;
    bool operator==(const answer&) const = default;
    // Listed as "_0" instead of "text". Renaming the member is harmless, but changing "_0" changes
    // the name that the other side has to know.
    static constexpr auto fields() { return fieldList(DIDID_LF_AS("_0", text)); }
};
// Has no members, so the field list is empty and the case name carries the whole meaning. Any two
// values are equal.
struct dismiss {
    static constexpr std::string_view caseName = "dismiss";
    bool operator==(const dismiss&) const = default;
    static constexpr auto fields() { return fieldList(); }
};
} // namespace LinkDecisionCases

struct LinkDecision {
    using approve = LinkDecisionCases::approve;
    using deny = LinkDecisionCases::deny;
    using answer = LinkDecisionCases::answer;
    using dismiss = LinkDecisionCases::dismiss;
    using Cases = std::variant<approve, deny, answer, dismiss>;
    // A default-constructed decision holds the first alternative, approve. Set the value
    // explicitly, and keep in mind that reordering Cases changes this default.
    Cases value;
    bool operator==(const LinkDecision&) const = default;
};

// ---------------------------------------------------------------- conversations

struct LinkChatSession {
    using Self = LinkChatSession;
    std::string id;
    // Free text. displayTitle() recognises "main", and only when title and preview are both absent
    // or empty.
    std::string scope;
    // An empty title is treated like an absent one by displayTitle(), which then turns to the
    // preview.
    std::optional<std::string> title;
    std::optional<std::string> projectId;
    bool active = false;
    LinkDate createdAt;
    LinkDate lastActiveAt;
    // Second source for the displayed title, shortened there to 40 characters. The stored text
    // keeps its full length.
    std::optional<std::string> preview;

    std::string displayTitle() const;
    bool operator==(const LinkChatSession&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(scope), DIDID_LF(title), DIDID_LF(projectId), DIDID_LF(active),
                               DIDID_LF(createdAt), DIDID_LF(lastActiveAt), DIDID_LF(preview));
    }
};

struct LinkRunEvent {
    using Self = LinkRunEvent;
    // A number, unlike the text ids of the other records, and 0 until it is set.
    int64_t id = 0;
    std::string runId;
    std::optional<std::string> sessionId;
    // Free text that picks the length limit: "stderr" and "toolResult" are cut shortest, "toolUse"
    // is in between, and other kinds get the longest.
    std::string kind;
    // The record doesn't shorten this by itself. Whoever fills it passes the text through cutText
    // with the same kind.
    std::string text;
    std::optional<std::string> toolName;
    std::optional<std::string> toolUseId;
    std::optional<std::string> parentToolUseId;
    // Kept apart from kind, so an event of any kind can be marked as failed.
    bool isError = false;
    LinkDate ts;

    // The longest text sent for an event kind, in user-perceived characters.
    static size_t textLimit(std::string_view kind);
    // The text as sent: whole when within the kind's limit, else its first `limit`
    // characters and "…".
    static std::string cutText(std::string_view kind, std::string_view text);
    bool operator==(const LinkRunEvent&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(runId), DIDID_LF(sessionId), DIDID_LF(kind), DIDID_LF(text),
                               DIDID_LF(toolName), DIDID_LF(toolUseId), DIDID_LF(parentToolUseId), DIDID_LF(isError),
                               DIDID_LF(ts));
    }
};

struct LinkQueuedMessage {
    using Self = LinkQueuedMessage;
    std::string id;
    std::string text;
    LinkDate createdAt;
    bool operator==(const LinkQueuedMessage&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(id), DIDID_LF(text), DIDID_LF(createdAt)); }
};

// One page of a conversation together with its surrounding state. LinkTranscriptDelta holds the
// smaller set of members for later additions.
struct LinkTranscript {
    using Self = LinkTranscript;
    std::string employeeId;
    // Separate from conversationId, so the session that was asked for and the conversation that
    // was delivered can be compared.
    std::optional<std::string> requestedSessionId;
    std::optional<std::string> conversationId;
    std::vector<LinkRunEvent> events;
    std::vector<LinkQueuedMessage> queued;
    // False until set, so a page that was filled without it claims to be complete.
    bool hasMore = false;
    bool planMode = false;
    // Matches the result of percentOfContext: 0 to 100, or absent when the fill isn't known. 0 is
    // a real figure, meaning less than half a percent.
    std::optional<int64_t> contextPercent;

    // A page size the phone asked for, clamped to 20...600.
    static int64_t clampPageSize(int64_t limit);
    // Whole percent of the context window filled, at most 100; nothing when either
    // figure is below 1.
    static std::optional<int64_t> percentOfContext(int64_t contextTokens, int64_t contextWindow);
    bool operator==(const LinkTranscript&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(employeeId), DIDID_LF(requestedSessionId), DIDID_LF(conversationId),
                               DIDID_LF(events), DIDID_LF(queued), DIDID_LF(hasMore), DIDID_LF(planMode),
                               DIDID_LF(contextPercent));
    }
};

// Has the ids, events and queue of a transcript but not hasMore, planMode, contextPercent or
// conversationId, so a change in those can't be told through a delta.
struct LinkTranscriptDelta {
    using Self = LinkTranscriptDelta;
    std::string employeeId;
    std::optional<std::string> requestedSessionId;
    std::vector<LinkRunEvent> events;
    // A plain list, not an optional one, so an empty queue and an unreported queue look the same
    // here.
    std::vector<LinkQueuedMessage> queued;
    bool operator==(const LinkTranscriptDelta&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(employeeId), DIDID_LF(requestedSessionId), DIDID_LF(events), DIDID_LF(queued));
    }
};

// ---------------------------------------------------------------- live activity

struct LinkSubagent {
    using Self = LinkSubagent;
    // Free text, and distinct from the optional status below.
    std::string phase;
    std::string taskId;
    std::optional<std::string> toolUseId;
    std::string description;
    std::optional<std::string> agentType;
    bool background = false;
    std::optional<std::string> status;
    std::optional<std::string> summary;
    // The three figures are optional, so an unknown count can be shown as unknown instead of 0.
    std::optional<int64_t> tokens;
    std::optional<int64_t> toolUses;
    std::optional<int64_t> durationMs;
    bool operator==(const LinkSubagent&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(phase), DIDID_LF(taskId), DIDID_LF(toolUseId), DIDID_LF(description),
                               DIDID_LF(agentType), DIDID_LF(background), DIDID_LF(status), DIDID_LF(summary),
                               DIDID_LF(tokens), DIDID_LF(toolUses), DIDID_LF(durationMs));
    }
};

// A session's current state in one piece: the same text, tool and subagent details that the cases
// in LinkLiveCases carry singly.
struct LinkLiveSession {
    using Self = LinkLiveSession;
    std::string sessionId;
    std::string employeeId;
    std::string text;
    // Absent when no tool is in use. toolInput is optional in its own right, so a name can come
    // without input.
    std::optional<std::string> toolName;
    std::optional<std::string> toolInput;
    // Whole LinkSubagent values, the same type that the subagent case carries, so one can be
    // stored here unchanged.
    std::vector<LinkSubagent> subagents;
    bool operator==(const LinkLiveSession&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(sessionId), DIDID_LF(employeeId), DIDID_LF(text), DIDID_LF(toolName),
                               DIDID_LF(toolInput), DIDID_LF(subagents));
    }
};

namespace LinkLiveCases {
struct turnStarted {
    using Self = turnStarted;
    static constexpr std::string_view caseName = "turnStarted";
    std::string employeeId;
    std::string sessionId;
    bool operator==(const turnStarted&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(employeeId), DIDID_LF(sessionId)); }
};
// Has the same members as turnStarted. Only the type and the caseName tell the two apart, so a
// mistyped name would turn an end into a start.
struct turnEnded {
    using Self = turnEnded;
    static constexpr std::string_view caseName = "turnEnded";
    std::string employeeId;
    std::string sessionId;
    bool operator==(const turnEnded&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(employeeId), DIDID_LF(sessionId)); }
};
struct text {
    using Self = text;
    static constexpr std::string_view caseName = "text";
    std::string employeeId;
    std::string sessionId;
    // A piece of text, whereas LinkLiveSession::text holds a session's text as one string.
    std::string delta;
    bool operator==(const text&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(employeeId), DIDID_LF(sessionId), DIDID_LF(delta));
    }
};
struct tool {
    using Self = tool;
    static constexpr std::string_view caseName = "tool";
    std::string employeeId;
    std::string sessionId;
    std::string name;
    // Required here but optional in LinkLiveSession, so a tool without input sends an empty text.
    std::string input;
    bool operator==(const tool&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(employeeId), DIDID_LF(sessionId), DIDID_LF(name), DIDID_LF(input));
    }
};
struct subagent {
    using Self = subagent;
    static constexpr std::string_view caseName = "subagent";
    std::string employeeId;
    std::string sessionId;
    LinkSubagent agent;
    bool operator==(const subagent&) const = default;
    static constexpr auto fields() {
        // The agent is listed as "_2", while the two ids go by their own names. The member can be
        // renamed freely; the listed name can't be changed on one side alone.
        return fieldList(DIDID_LF(employeeId), DIDID_LF(sessionId), DIDID_LF_AS("_2", agent));
    }
};
struct planMode {
    using Self = planMode;
    static constexpr std::string_view caseName = "planMode";
    std::string employeeId;
    std::string sessionId;
    // Carries the new state rather than a toggle, so receiving the same value twice does no harm.
    bool on = false;
    bool operator==(const planMode&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(employeeId), DIDID_LF(sessionId), DIDID_LF(on));
    }
};
// The one live case without employeeId and sessionId. Code that handles all cases alike can't
// count on an employee being named, and from and to may both be absent.
struct message {
    using Self = message;
    static constexpr std::string_view caseName = "message";
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::string act;
    bool operator==(const message&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(from), DIDID_LF(to), DIDID_LF(act)); }
};
} // namespace LinkLiveCases

struct LinkLive {
    using turnStarted = LinkLiveCases::turnStarted;
    using turnEnded = LinkLiveCases::turnEnded;
    using text = LinkLiveCases::text;
    using tool = LinkLiveCases::tool;
    using subagent = LinkLiveCases::subagent;
    using planMode = LinkLiveCases::planMode;
    using message = LinkLiveCases::message;
    using Cases = std::variant<turnStarted, turnEnded, text, tool, subagent, planMode, message>;
    // Default construction gives turnStarted with empty ids. A new case has to be added to Cases
    // as well as to the namespace, and putting it first would change that default.
    Cases value;
    bool operator==(const LinkLive&) const = default;
};

// ---------------------------------------------------------------- routines, memory, documents

struct LinkRoutine {
    using Self = LinkRoutine;
    std::string id;
    std::string name;
    std::string kind;
    // Kept as text; nothing in this record reads or checks it.
    std::string schedule;
    // Absent for a routine that belongs to no single employee.
    std::optional<std::string> employeeId;
    // Off until set, so a half-filled routine doesn't present itself as running.
    bool enabled = false;
    bool oneShot = false;
    // Absent when no run is planned. It isn't tied to enabled, so check both before announcing a
    // next run.
    std::optional<LinkDate> nextRunAt;
    std::optional<LinkDate> lastRunAt;
    // Optional like lastRunAt, since a routine that hasn't run yet has neither.
    std::optional<std::string> lastStatus;
    bool operator==(const LinkRoutine&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(name), DIDID_LF(kind), DIDID_LF(schedule), DIDID_LF(employeeId),
                               DIDID_LF(enabled), DIDID_LF(oneShot), DIDID_LF(nextRunAt), DIDID_LF(lastRunAt),
                               DIDID_LF(lastStatus));
    }
};

struct LinkMemory {
    using Self = LinkMemory;
    std::string id;
    std::string scope;
    // Optional and separate from authorId: the one a memory belongs to needn't be the one who
    // wrote it.
    std::optional<std::string> ownerId;
    std::optional<std::string> authorId;
    std::string kind;
    std::string body;
    bool pinned = false;
    LinkDate updatedAt;
    bool operator==(const LinkMemory&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(scope), DIDID_LF(ownerId), DIDID_LF(authorId), DIDID_LF(kind),
                               DIDID_LF(body), DIDID_LF(pinned), DIDID_LF(updatedAt));
    }
};

struct LinkDoc {
    using Self = LinkDoc;
    // The instant that stands for an unknown modification time: the phone platform's
    // distant past (0001-01-01 00:00:00 UTC in its calendar), earlier than any real date.
    static constexpr double distantPastSeconds = -62135769600.0;

    std::string path;
    // The one that name() and folder() take apart; path plays no part in either.
    std::string relativePath;
    int64_t size = 0;
    // Not optional, so a reader has to compare with distantPastSeconds before showing it as a
    // date.
    LinkDate modified;
    bool shared = false;

    // The part after the last "/": "plans/q1/notes.md" gives "notes.md". Only the forward slash
    // separates, and a path that ends in one gives an empty name.
    std::string name() const;
    // The part before the last "/": "plans/q1/notes.md" gives "plans/q1". A file at the top level
    // gives an empty text.
    std::string folder() const;
    bool operator==(const LinkDoc&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(path), DIDID_LF(relativePath), DIDID_LF(size), DIDID_LF(modified),
                               DIDID_LF(shared));
    }
};

// Unlike LinkDoc, carries the contents. The name is a member of its own and isn't derived from
// path.
struct LinkFile {
    using Self = LinkFile;
    std::string path;
    std::string name;
    Bytes data;
    LinkDate modified;
    bool operator==(const LinkFile&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(path), DIDID_LF(name), DIDID_LF(data), DIDID_LF(modified));
    }
};

// ---------------------------------------------------------------- browsers and models

struct LinkBrowser {
    using Self = LinkBrowser;
    std::string employeeId;
    // Stored beside the id, so a browser can be shown without looking the employee up in a
    // snapshot.
    std::string employeeName;
    // May hold text that isn't a full URL; host() then returns it unchanged, so its result isn't
    // certain to be a host name.
    std::string url;
    std::string title;
    bool isLoading = false;
    std::string lastAction;
    LinkDate lastUsed;
    std::vector<std::string> history;
    // False until set, meaning that the user hasn't taken over.
    bool userInControl = false;

    // The host of `url` when it parses as a URL with a host; `url` itself otherwise.
    std::string host() const;
    bool operator==(const LinkBrowser&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(employeeId), DIDID_LF(employeeName), DIDID_LF(url), DIDID_LF(title),
                               DIDID_LF(isLoading), DIDID_LF(lastAction), DIDID_LF(lastUsed), DIDID_LF(history),
                               DIDID_LF(userInControl));
    }
};

struct LinkModel {
    using Self = LinkModel;
    std::string id;
    std::string name;
    std::string note;
    bool supportsFast = false;
    bool current = false;
    // Ids of LinkEffort entries. Their order here has no effect, as LinkModelCatalog::effort only
    // tests whether an id is present; an empty list means that no level is found for this model.
    std::vector<std::string> efforts;
    bool operator==(const LinkModel&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(name), DIDID_LF(note), DIDID_LF(supportsFast), DIDID_LF(current),
                               DIDID_LF(efforts));
    }
};

struct LinkEffort {
    using Self = LinkEffort;
    // The key that LinkModel::efforts and LinkEmployee::effort are compared with. In
    // standardEfforts() it is the raw text of the level, while label is for display.
    std::string id;
    std::string label;
    std::string blurb;
    bool operator==(const LinkEffort&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(id), DIDID_LF(label), DIDID_LF(blurb)); }
};

struct LinkModelCatalog {
    using Self = LinkModelCatalog;
    // May hold entries that share a name; a lookup by name takes the first, so the order decides
    // between them.
    std::vector<LinkModel> models;
    // Must run from weakest to strongest. effort() steps towards the front to find a weaker level,
    // so another order would make it pick a wrong one without any error.
    std::vector<LinkEffort> efforts;

    // The five effort levels the computer offers, weakest first.
    static std::vector<LinkEffort> standardEfforts();
    // The catalogue entry of an employee's model: by id, else by display name.
    std::optional<LinkModel> model(const LinkEmployee& employee) const;
    // The strongest level the model supports that is not stronger than the one asked for.
    std::optional<LinkEffort> effort(const std::optional<std::string>& id, const std::optional<LinkModel>& model) const;
    bool operator==(const LinkModelCatalog&) const = default;
    static constexpr auto fields() { return fieldList(DIDID_LF(models), DIDID_LF(efforts)); }
};

// ---------------------------------------------------------------- workspace list and snapshot

struct LinkWorkspace {
    using Self = LinkWorkspace;
    // A reduced employee for display. It has no id, so a person here can't be matched reliably
    // with a LinkEmployee.
    struct Person {
        using Self = Person;
        std::string name;
        LinkAvatar avatar;
        LinkStatus status = LinkStatus::idle;
        bool operator==(const Person&) const = default;
        static constexpr auto fields() { return fieldList(DIDID_LF(name), DIDID_LF(avatar), DIDID_LF(status)); }
    };
    std::string id;
    std::string name;
    std::string mission;
    LinkTheme theme;
    std::vector<Person> people;
    // A stored count, not one computed from people, so whoever fills the record has to keep the
    // two in agreement.
    int64_t working = 0;
    // Plain texts, unlike the LinkProject records in LinkSnapshot.
    std::vector<std::string> projects;
    int64_t openTasks = 0;
    int64_t decisions = 0;
    // Absent for a workspace with no recorded activity.
    std::optional<LinkDate> lastActive;
    bool operator==(const LinkWorkspace&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(id), DIDID_LF(name), DIDID_LF(mission), DIDID_LF(theme), DIDID_LF(people),
                               DIDID_LF(working), DIDID_LF(projects), DIDID_LF(openTasks), DIDID_LF(decisions),
                               DIDID_LF(lastActive));
    }
};

struct LinkSnapshot {
    using Self = LinkSnapshot;
    std::string workspaceId;
    std::string name;
    std::string mission;
    LinkTheme theme;
    std::string taskPrefix;
    // Decides what chiefOfStaff() returns. The employee's kind isn't consulted there, so the two
    // have to be kept consistent by the code that fills the snapshot.
    std::optional<std::string> chiefOfStaffId;
    std::vector<LinkProject> projects;
    std::vector<LinkEmployee> employees;
    std::vector<LinkDepartment> departments;
    std::vector<LinkTask> tasks;
    // There is no lookup by id for these items as there is for tasks, so a caller searches the
    // list itself.
    std::vector<LinkInboxItem> openInbox;
    std::vector<LinkUpdate> updates;
    std::vector<LinkRoutine> routines;
    double spendToday = 0;
    double spendMonth = 0;
    // An employee may have no entry. Use find() on it, as operator[] would add an entry of 0 and
    // make two equal snapshots differ.
    std::map<std::string, double> spendTodayByEmployee;
    // True when the snapshot was cut to fit one message (long texts shortened, the last
    // tasks or inbox items left out); absent otherwise.
    std::optional<bool> truncated;

    // Null when the id is absent or not in the list. The pointer leads into this snapshot, so
    // don't keep it once the snapshot is replaced or its list changes.
    const LinkEmployee* employee(const std::optional<std::string>& id) const;
    const LinkProject* project(const std::optional<std::string>& id) const;
    const LinkDepartment* department(const std::optional<std::string>& id) const;
    // When truncated is true, a null result doesn't prove that the task is gone, since the last
    // tasks may have been left out.
    const LinkTask* task(const std::optional<std::string>& id) const;
    // Null both when no chief is named and when the named id isn't among the employees.
    const LinkEmployee* chiefOfStaff() const { return employee(chiefOfStaffId); }
    bool operator==(const LinkSnapshot&) const = default;
    static constexpr auto fields() {
        return fieldList(DIDID_LF(workspaceId), DIDID_LF(name), DIDID_LF(mission), DIDID_LF(theme),
                               DIDID_LF(taskPrefix), DIDID_LF(chiefOfStaffId), DIDID_LF(projects), DIDID_LF(employees),
                               DIDID_LF(departments), DIDID_LF(tasks), DIDID_LF(openInbox), DIDID_LF(updates),
                               DIDID_LF(routines), DIDID_LF(spendToday), DIDID_LF(spendMonth),
                               DIDID_LF(spendTodayByEmployee), DIDID_LF(truncated));
    }
};

} // namespace didid
