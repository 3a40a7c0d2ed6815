/*
 * Turns what waits for an employee into the prompt text of one wake, and marks what it took as
 * delivered. compose gathers unread messages and undelivered answers, narrows them to a project if
 * one is given, and returns nothing unless something among them calls for a wake. Otherwise it
 * writes the CEO's chat first, then a didid-wake block with messages, answers, open tasks and the
 * team, and derives the trigger from the same messages. composeChat is the short form for CEO
 * messages alone. Text is written before anything is marked, and the helpers above keep quoted
 * text from passing as the block's own lines.
 */
#include "agent/dispatch/OfficeWakeComposer.h"
#include "core/text/TextUtil.h"

#include "agent/dispatch/WakeRules.h"

#include "core/model/Company.h"
#include "core/policy/OrgPolicy.h"
#include "core/query/EngineQueries.h"
#include "core/query/Q.h"
#include "core/text/DateText.h"
#include "core/util/Unicode.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace didid {

namespace {

// Length in bytes of the line break at `at` (LF, CR, CR LF, VT, FF, NEL, LS, PS), or 0.
size_t wakeLineBreak(std::string_view s, size_t at) {
    // Compared as unsigned bytes, because a plain char may be signed and would then not match 0xC2
    // or 0xE2. `at` must lie inside the text; a sequence cut off at the end counts as no break.
    switch (static_cast<unsigned char>(s[at])) {
    case '\n':
    case '\v':
    case '\f': return 1;
    case '\r': return at + 1 < s.size() && s[at + 1] == '\n' ? 2 : 1;
    case 0xC2: return at + 1 < s.size() && static_cast<unsigned char>(s[at + 1]) == 0x85 ? 2 : 0;
    case 0xE2:
        return at + 2 < s.size() && static_cast<unsigned char>(s[at + 1]) == 0x80 &&
                       (static_cast<unsigned char>(s[at + 2]) == 0xA8 || static_cast<unsigned char>(s[at + 2]) == 0xA9)
                   ? 3
                   : 0;
    default: return 0;
    }
}

// A field that the block shows on one line (a subject, a title, a status line): its line
// breaks become spaces, so it cannot start a line of its own.
std::string oneLine(std::string_view text) {
    // Each break becomes one space, so "a\r\nb" gives "a b" and not two spaces.
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (size_t n = wakeLineBreak(text, at)) {
            out += ' ';
            at += n;
        } else {
            out += text[at++];
        }
    }
    return out;
}

// Compares without regard to ASCII case, and only the beginning, so a longer name that starts the
// same way matches too.
bool startsWithTagName(std::string_view s) {
    constexpr std::string_view name = "didid-wake";
    if (s.size() < name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

// A line of a body that would read as the block's own: a message line or one of its
// section headings.
bool posesAsWakeLine(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Indentation is skipped first, so an indented heading is recognised as well.
    line.remove_prefix(i);
    if (line.starts_with("[msg ")) return true;
    // Prefixes are enough: "## Answers" covers the full heading "## Answers to your requests". A
    // section added to compose needs its heading added here.
    for (std::string_view heading : {"## New messages", "## Answers", "## Your open tasks", "## Your team"})
        if (line.starts_with(heading)) return true;
    return false;
}

// A message body inside the block. Lines that pose as the block's own get a Markdown
// backslash before their mark, and a tag of the block cannot open or close it ("<" of
// "<didid-wake" and "</didid-wake" is written "&lt;"), so no sender can speak as the CEO,
// the office or another colleague. Everything else is kept as written.
std::string quotedBody(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool lineStart = true;
    for (size_t at = 0; at < text.size();) {
        // Each line is examined once, at its start. For "  ## Answers" the two spaces are copied,
        // a backslash is added, and the loop goes on at the "#", giving "  \## Answers".
        if (lineStart) {
            lineStart = false;
            size_t end = at;
            while (end < text.size() && !wakeLineBreak(text, end)) ++end;
            if (posesAsWakeLine(text.substr(at, end - at))) {
                // Needs no check against the end: posesAsWakeLine has found a mark after the
                // indentation.
                size_t indent = at;
                while (text[indent] == ' ' || text[indent] == '\t') ++indent;
                out.append(text.substr(at, indent - at));
                out += '\\';
                at = indent;
            }
        }
        if (size_t n = wakeLineBreak(text, at)) {
            // The break is copied with its own bytes, unlike in oneLine, so the body keeps its
            // line structure.
            out.append(text.substr(at, n));
            at += n;
            lineStart = true;
            continue;
        }
        if (text[at] == '<') {
            // Steps over the slash of a closing tag, so "</didid-wake>" becomes
            // "&lt;/didid-wake>". A "<" before other text is copied unchanged.
            size_t name = at + 1 < text.size() && text[at + 1] == '/' ? at + 2 : at + 1;
            if (startsWithTagName(text.substr(std::min(name, text.size())))) {
                out += "&lt;";
                ++at;
                continue;
            }
        }
        out += text[at++];
    }
    return out;
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string statusText(const InboxItem& item) {
    switch (item.status) {
    case InboxStatus::open: return "OPEN";
    case InboxStatus::approved:
        return item.kind == InboxKind::permission ? "APPROVED — retry that action now" : "APPROVED";
    case InboxStatus::denied: return "DENIED";
    case InboxStatus::answered: return "ANSWERED";
    case InboxStatus::dismissed: return "DISMISSED";
    case InboxStatus::expired: return "EXPIRED (ask again if still needed)";
    }
    // Reached only by a value outside the enum; the cases above each return.
    return {};
}

constexpr std::string_view hireNote = "\nThey've joined. Don't give them a starter task from their job description; "
                                      "hand them work only when there's a real need or the CEO asks.";

// Tasks fetched once per composition.
class TaskCache {
public:
    explicit TaskCache(Connection& db) : db_(db) {}
    // A task that does not exist is remembered as empty, so it is not looked up again either. The
    // returned reference stays valid while more tasks are added, because an unordered_map does not
    // move its elements.
    const std::optional<WorkTask>& get(const std::string& id) {
        auto it = tasks_.find(id);
        if (it == tasks_.end()) it = tasks_.emplace(id, Q::byId<WorkTask>(db_, id)).first;
        return it->second;
    }

private:
    Connection& db_;
    std::unordered_map<std::string, std::optional<WorkTask>> tasks_;
};

// The message's own project comes first, then that of its task. An empty result means that it
// belongs to no project, and compose keeps such a message whatever project is asked for.
std::optional<std::string> messageProject(const Message& m, TaskCache& tasks) {
    if (m.projectId) return m.projectId;
    if (m.taskId)
        if (auto& t = tasks.get(*m.taskId)) return t->projectId;
    return std::nullopt;
}

std::optional<std::string> answerTaskProject(const InboxItem& a, TaskCache& tasks) {
    if (!a.taskId) return std::nullopt;
    if (auto& t = tasks.get(*a.taskId)) return t->projectId;
    return std::nullopt;
}

} // namespace

// Weekday, day, short month and 24-hour time, without a year.
std::string OfficeWakeComposer::timeText(Timestamp t) { return datePattern(t, "EEE d MMM HH:mm"); }

std::vector<Message> OfficeWakeComposer::officeUnread(Connection& db, const std::string& employeeId) {
    return Q::officeUnread(db, employeeId);
}

std::optional<std::string> OfficeWakeComposer::focusProject(Connection& db, const std::string& employeeId) {
    return focus(db, employeeId);
}

// Returns nullopt, with nothing marked, for an unknown employee or when there is no reason to
// wake. A returned wake has its messages and answers already marked as delivered, so the caller
// has to use it: the next call will not offer them again.
std::optional<Wake> OfficeWakeComposer::compose(Connection& db, const std::string& employeeId,
                                                const std::string& runId, Timestamp now,
                                                const std::optional<std::string>& preamble,
                                                const std::optional<std::string>& project) {
    auto employee = Q::byId<Employee>(db, employeeId);
    if (!employee) return std::nullopt;

    auto messages = Q::officeUnread(db, employeeId);
    auto answers = Q::undeliveredAnswers(db, employeeId);
    TaskCache tasks(db);

    if (project) {
        std::erase_if(messages, [&](const Message& m) {
            auto p = messageProject(m, tasks);
            return p && *p != *project;
        });
        std::erase_if(answers, [&](const InboxItem& a) {
            auto p = answerTaskProject(a, tasks);
            return p && *p != *project;
        });
    }

    // Checked after the project filter. Messages whose act does not wake are carried along with
    // others, but do not start a wake by themselves.
    bool actionable = std::any_of(messages.begin(), messages.end(), [](auto& m) { return wakes(m.act); });
    if (!actionable && answers.empty()) return std::nullopt;

    // A command goes out alone: its body is the whole text, without preamble or block. The first
    // one found wins, and only that message is marked, so the others wait for a later wake.
    for (auto& m : messages) {
        if (m.fromKind != ActorKind::human || m.subject != "Command") continue;
        Q::markDelivered(db, m.id, runId, now);
        Wake w;
        w.text = m.bodyMD;
        w.trigger = RunTrigger::human;
        w.priority = 0;
        w.hasHumanChat = true;
        w.projectId = project;
        w.messageIds = {m.id};
        return w;
    }

    auto everyone = Q::employees(db, employee->companyId, true);
    // Holds pointers into `everyone`, which must not change from here on. Employees who have left
    // are included, so their messages still carry a name, while `current` leaves them out of the
    // team.
    std::unordered_map<std::string, const Employee*> people;
    std::vector<Employee> current;
    for (auto& e : everyone) {
        people.emplace(e.id, &e);
        if (!e.firedAt) current.push_back(e);
    }
    OrgSnapshot org(current);
    std::unordered_map<std::string, std::string> keys;
    // Gives nullptr for no task or an unknown one, and the callers then leave the key out.
    auto keyOf = [&](const std::optional<std::string>& taskId) -> const std::string* {
        if (!taskId) return nullptr;
        auto it = keys.find(*taskId);
        if (it == keys.end()) {
            auto& t = tasks.get(*taskId);
            if (!t) return nullptr;
            it = keys.emplace(*taskId, t->key).first;
        }
        return &it->second;
    };

    // A message from the CEO under another subject than "Chat" goes to the block, with "the CEO"
    // as its sender.
    std::vector<const Message*> chat, others;
    for (auto& m : messages) (m.fromKind == ActorKind::human && m.subject == "Chat" ? chat : others).push_back(&m);

    std::string text;
    if (preamble) text += *preamble + "\n\n";
    if (!chat.empty()) {
        text += "The CEO says:\n";
        for (size_t i = 0; i < chat.size(); ++i) text += (i ? "\n\n" : "") + chat[i]->bodyMD;
        text += "\n\n";
    }
    text += "<didid-wake time=\"" + timeText(now) + "\">\n";

    if (!others.empty()) {
        text += "## New messages (" + std::to_string(others.size()) + ")\n";
        auto entry = [&](const Message* m) {
            std::string sender;
            if (m->fromKind == ActorKind::human) {
                sender = "the CEO";
            } else if (m->fromKind == ActorKind::system) {
                sender = "Didid (office system)";
            } else if (auto it = m->fromId ? people.find(*m->fromId) : people.end(); it != people.end()) {
                const Employee& s = *it->second;
                std::string relation;
                // The relation is seen from the reader: the sender is "your manager" if the
                // employee reports to them, and "your report" the other way round.
                if (employee->reportsToId && s.id == *employee->reportsToId) relation = ", your manager";
                else if (s.reportsToId && *s.reportsToId == employee->id) relation = ", your report";
                sender = oneLine(s.name) + " (" + oneLine(s.title) + relation + ", id " + s.id + ")";
            } else {
                sender = "someone";
            }
            std::string out = "[msg " + m->id + "] " + upperAscii(toString(m->act)) + " from " + sender;
            if (auto* k = keyOf(m->taskId)) out += " · re " + *k;
            if (requiresReply(m->act)) out += " · needs reply (in_reply_to: " + m->id + ")";
            out += "\n";
            out += "Subject: " + oneLine(prefixCharacters(m->subject, SIZE_MAX, subjectByteLimit)) + "\n";
            // Cut before quoting, so the cut cannot split an escape. Quoting can lengthen the text
            // a little, which is why the bound below is measured on the finished entry.
            out += quotedBody(prefixCharacters(m->bodyMD, bodyLimit, bodyByteLimit)) + "\n\n";
            return out;
        };
        // Within the byte bound, newest first: what the CEO and the office sent, then the
        // colleagues'. A flood of messages leaves the older ones to read_inbox.
        std::vector<std::string> entries(others.size());
        std::vector<bool> shown(others.size(), false);
        size_t used = 0, left = others.size();
        // The first pass takes the CEO and the office, the second the colleagues with the room
        // that is left. The first entry that does not fit ends its pass. With a bound of 100 and
        // office entries of 60, 50 and 10, newest first, only the 60 is shown; a colleague's 30
        // still fits, making 90.
        for (bool colleagues : {false, true}) {
            for (size_t i = others.size(); i-- > 0;) {
                if ((others[i]->fromKind == ActorKind::employee) != colleagues) continue;
                std::string e = entry(others[i]);
                if (used + e.size() > messagesByteLimit) break;
                used += e.size();
                entries[i] = std::move(e);
                shown[i] = true;
                --left;
            }
        }
        // Chosen from the newest backwards, but written in their original order, so a conversation
        // reads forwards.
        for (size_t i = 0; i < others.size(); ++i)
            if (shown[i]) text += entries[i];
        if (left > 0) text += "and " + std::to_string(left) + " more: call read_inbox\n\n";
    }

    if (!answers.empty()) {
        text += "## Answers to your requests\n";
        for (auto& a : answers) {
            text += "[" + lowercased(label(a.kind)) + " #" + std::to_string(a.number);
            if (auto* k = keyOf(a.taskId)) text += " · " + *k;
            text += "] \"" + oneLine(a.title) + "\" → " + statusText(a);
            if (a.responseMD && !a.responseMD->empty()) text += "\nCEO: " + *a.responseMD;
            // Both conditions matter: a hire request that was denied or only answered gets no note
            // about a new colleague.
            if (a.status == InboxStatus::approved && a.kind == InboxKind::hireRequest) text += hireNote;
            text += "\n";
        }
        text += "\n";
    }

    auto open = Q::openTasks(db, employeeId);
    // Tasks without a project stay in the list, by the same rule as for messages and answers.
    if (project)
        std::erase_if(open, [&](const WorkTask& t) { return t.projectId && *t.projectId != *project; });
    if (!open.empty()) {
        text += "## Your open tasks\n";
        for (size_t i = 0; i < open.size() && i < openTaskLimit; ++i) {
            const WorkTask& t = open[i];
            text += "- " + t.key + " · " + std::string(label(t.status)) + " · " + std::string(t.priorityLabel()) +
                    " · \"" + oneLine(t.title) + "\"";
            if (auto it = t.delegatedById ? people.find(*t.delegatedById) : people.end(); it != people.end())
                text += " (from " + it->second->name + ")";
            else if (t.creatorKind == ActorKind::human)
                text += " (from the CEO)";
            if (t.dueAt) text += " · due " + timeText(*t.dueAt);
            if (t.blockedReason) text += " · blocked: " + oneLine(*t.blockedReason);
            text += "\n";
            if (!t.attachments.empty()) {
                text += "  Attached files (read them with the Read tool): ";
                // With three files more than the limit, the first attachmentLimit paths are
                // listed, followed by "… and 3 more".
                size_t shown = std::min(t.attachments.size(), attachmentLimit);
                for (size_t j = 0; j < shown; ++j) text += (j ? ", `" : "`") + t.attachments[j] + "`";
                if (t.attachments.size() > attachmentLimit)
                    text += " … and " + std::to_string(t.attachments.size() - attachmentLimit) +
                            " more (get_task lists all)\n";
                else
                    text += "\n";
            }
        }
        text += "\n";
    }

    // Built from current employees, so someone who has left no longer appears under their manager.
    auto reports = org.reports(employee->id);
    if (!reports.empty()) {
        text += "## Your team\n";
        for (auto& r : reports) {
            text += "- " + oneLine(r.name) + " [" + r.id + "] " + oneLine(r.title) + " — " + std::string(label(r.status));
            if (r.statusLine && !r.statusLine->empty()) text += ": \"" + oneLine(*r.statusLine) + "\"";
            // Counts the report's open tasks across projects, even when this wake is narrowed to
            // one.
            text += " · " + std::to_string(Q::openTasks(db, r.id).size()) + " open";
            auto apps = Q::appNames(db, r.id);
            if (!apps.empty()) {
                text += " · apps: ";
                for (size_t j = 0; j < apps.size(); ++j) text += (j ? ", " : "") + apps[j];
            }
            text += "\n";
        }
        text += "\n";
    }

    text += "</didid-wake>\n";
    // The closing instruction depends on whether the CEO is in the chat: without one the turn ends
    // after the work, with one the reply itself is the answer.
    text += chat.empty() ? "Handle what's above (reply to each request or query), then end your turn."
                         : "Answer the CEO directly in your reply; they're reading this chat. Use the didid tools for "
                           "any work, delegation or tasks.";

    Wake w;
    // Covers the messages that passed the project filter, including those only counted in the
    // "more" line. Those of other projects were removed earlier and stay unread.
    for (auto& m : messages) {
        Q::markDelivered(db, m.id, runId, now);
        w.messageIds.push_back(m.id);
    }
    for (auto& a : answers) {
        Q::markAnswerDelivered(db, a.id);
        w.answerIds.push_back(a.id);
    }

    auto systemSubject = [&](std::string_view prefix) {
        return std::any_of(messages.begin(), messages.end(), [&](const Message& m) {
            return m.fromKind == ActorKind::system && m.subject.starts_with(prefix);
        });
    };
    bool fromHuman =
        !chat.empty() || std::any_of(messages.begin(), messages.end(), [](auto& m) { return m.fromKind == ActorKind::human; });
    // The first match decides, so the order is a ranking. A "Pick up" nudge carries a task id but
    // becomes resume, because that test comes before the task test; if an answer is waiting too,
    // the trigger is answer.
    if (fromHuman) w.trigger = RunTrigger::human;
    else if (!answers.empty()) w.trigger = RunTrigger::answer;
    else if (std::any_of(messages.begin(), messages.end(), [](auto& m) { return m.act == SpeechAct::done; }))
        w.trigger = RunTrigger::review;
    else if (systemSubject("Routine")) w.trigger = RunTrigger::schedule;
    else if (systemSubject("Pick up")) w.trigger = RunTrigger::resume;
    else if (std::any_of(messages.begin(), messages.end(), [](auto& m) { return m.taskId.has_value(); }))
        w.trigger = RunTrigger::task;
    else w.trigger = RunTrigger::message;

    // The wake is tied to the first message that both wakes and names a task; without one, taskId
    // stays empty.
    for (auto& m : messages)
        if (wakes(m.act) && m.taskId) {
            w.taskId = m.taskId;
            break;
        }
    w.text = std::move(text);
    w.priority = priority(db, employeeId);
    // Narrower than the human trigger: a CEO message with another subject sets the trigger but not
    // this flag.
    w.hasHumanChat = !chat.empty();
    w.projectId = project;
    return w;
}

// With a session id it takes that chat's unread messages; without one, the CEO's messages among
// the office's unread ones. No block, tasks or answers are added.
std::optional<Wake> OfficeWakeComposer::composeChat(Connection& db, const std::string& employeeId,
                                                    const std::optional<std::string>& sessionId,
                                                    const std::string& runId, Timestamp now) {
    std::vector<Message> taken;
    if (sessionId) {
        taken = Q::unreadChat(db, employeeId, *sessionId);
    } else {
        for (auto& m : Q::officeUnread(db, employeeId))
            if (m.fromKind == ActorKind::human) taken.push_back(std::move(m));
    }
    if (taken.empty()) return std::nullopt;
    Wake w;
    // Only a command that stands alone is passed on bare. With a second message beside it, both
    // are joined under "The CEO says:".
    if (taken.size() == 1 && taken.front().subject == "Command") {
        w.text = taken.front().bodyMD;
    } else {
        w.text = "The CEO says:\n";
        for (size_t i = 0; i < taken.size(); ++i) w.text += (i ? "\n\n" : "") + taken[i].bodyMD;
    }
    for (auto& m : taken) {
        Q::markDelivered(db, m.id, runId, now);
        w.messageIds.push_back(m.id);
    }
    w.trigger = RunTrigger::human;
    w.priority = 0;
    w.hasHumanChat = true;
    // The first message sets the project for the whole wake.
    w.projectId = taken.front().projectId;
    return w;
}

bool OfficeWakeComposer::hasWork(Connection& db, const std::string& employeeId) {
    // Shares its rule with the dispatcher's drain, so both agree on who has something to do.
    return WakeRules::hasWork(db, employeeId);
}

int OfficeWakeComposer::priority(Connection& db, const std::string& employeeId) {
    return WakeRules::priority(db, employeeId);
}

std::optional<std::string> OfficeWakeComposer::focus(Connection& db, const std::string& employeeId) {
    return WakeRules::focusProject(db, employeeId);
}

} // namespace didid
