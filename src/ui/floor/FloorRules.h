#pragma once

// The Floor's pure rules: the header's texts, the three figures of the day, the brief's
// recipient, each employee card's status word, activity line, task and sub-agent badge,
// where "Open in split view" leads, and the team feed's entries. Plain values in, plain
// values out, so every case is a table row.

#include "core/model/Employee.h"
#include "core/model/Inbox.h"
#include "core/model/Project.h"
#include "core/model/Routine.h"
#include "core/model/Task.h"
#include "core/model/UpdatePost.h"
#include "core/util/Time.h"
#include "ui/model/CompanySnapshot.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace didid::floor_page {

// ---- Header

// "Good morning" before noon, "Good afternoon" until 18:00, then "Good evening".
QString greeting(int hour);
int workingCount(const std::vector<Employee>& employees);
// The current project's name, else the workspace's, else "Floor".
QString headerTitle(const CompanySnapshot& snap, const Project* current);
// The workspace's name (left out for a lone project called "General"), the greeting and
// "n of m working", joined by " · ".
QString subtitle(const CompanySnapshot& snap, const Project* current, int hour);

// ---- The brief

// The workspace's chief of staff among its current employees, or null.
const Employee* chiefOfStaff(const CompanySnapshot& snap);
// The send button's state: something besides spaces and tabs was typed.
bool canSend(const QString& brief);
// Nothing would be stored: only spaces and line breaks.
bool blankBrief(const QString& brief);

// ---- Figures of the day

struct Figure {
    QString value;
    QString caption;
    QString help;
    QString route; // where a click leads
    bool operator==(const Figure&) const = default;
};
// Decisions waiting, work in progress and the next routine, in this order.
std::vector<Figure> figures(const CompanySnapshot& snap, const std::vector<InboxItem>& projectInbox, Timestamp now,
                            const std::string& locale);

// ---- Employee cards

// The card's own word for a status; empty for idle.
QString statusWord(EmployeeStatus status);
// The status whose hover button resumes rather than pauses.
bool resumable(EmployeeStatus status);

enum class Tone { emphasised, secondary, tertiary };
// The second line of a card: `lead` in its tone, then `rest` (secondary) right after it.
struct ActivityLine {
    QString lead;
    Tone tone = Tone::secondary;
    QString rest;
    bool operator==(const ActivityLine&) const = default;
};
// What the live state knows of the employee's turn.
struct LiveBits {
    std::optional<std::string> toolPhrase;
    std::optional<std::string> partialText;
};
ActivityLine activity(const Employee& e, const LiveBits& live, const std::optional<std::string>& waitingTitle);
// The title of the first open item the employee raised to the CEO (not routed to a
// manager), in inbox order.
std::optional<std::string> waitingTitle(const std::vector<InboxItem>& projectInbox, const std::string& employeeId);
// The employee's task in progress, else blocked, else to do, in the given order.
const WorkTask* chooseTask(const std::vector<const WorkTask*>& projectTasks, const std::string& employeeId);
// A streamed reply as one line: line breaks become spaces, spaces and tabs trimmed, the
// last `keep` characters.
QString streamLine(const std::string& partial, int keep = 140);
// "3 sub-agents running".
QString subagentHelp(int count);
// The employee page the main column opens beside a split of `cardId`: none while an
// employee page is shown, else the first other employee.
std::optional<std::string> splitCompanion(const std::vector<Employee>& employees, const std::string& cardId,
                                          bool showingEmployee);

// ---- User-perceived characters

// The first / last `count` grapheme clusters of the text (never half an emoji or a pair).
QString firstGraphemes(const QString& text, int count);
QString lastGraphemes(const QString& text, int count);

// ---- Team feed

struct FeedItem {
    std::string id;
    Timestamp date{};
    std::optional<std::string> author;
    bool isHuman = false;
    QString text; // Markdown
    std::optional<std::string> taskId;
    bool operator==(const FeedItem&) const = default;
};
// Text shown as itself inside Markdown: every punctuation mark escaped, line breaks as
// spaces.
QString escapeMarkdown(const QString& text);
// The entries the feed shows at most.
inline constexpr size_t feedLimit = 30;
// The workspace's posts and the project's finished and reviewed tasks, newest first, at
// most `feedLimit`.
std::vector<FeedItem> feedItems(const std::vector<UpdatePost>& updates, const std::vector<const WorkTask*>& projectTasks);
// The part of an entry's text the row renders.
QString feedText(const QString& markdown);

} // namespace didid::floor_page
