/*
 * Turns a company snapshot, inbox items and an employee's live turn into ready-to-show texts,
 * picks and feed entries, keeping no state between calls. Several functions are ladders of
 * preference where the first source that has something wins, so the order of the tests is the rule
 * itself. Streamed text passes through oneLine and then lastGraphemes, and feed rows are cut by
 * firstGraphemes, so cuts fall between user-perceived characters. Nothing here filters by project:
 * the caller passes lists already narrowed, and their order settles ties.
 */
#include "ui/floor/FloorRules.h"

#include "ui/model/QtValues.h"
#include "ui/model/Text.h"
#include "ui/views/ViewValues.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <chrono>

namespace didid::floor_page {

namespace {

const QString kDot = QStringLiteral(" \u00b7 ");

} // namespace

// ---- Header

QString greeting(int hour) {
    if (hour < 12) return QStringLiteral("Good morning");
    if (hour < 18) return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

// Queued employees are not counted, although activity() treats them much like working ones.
int workingCount(const std::vector<Employee>& employees) {
    return static_cast<int>(std::count_if(employees.begin(), employees.end(),
                                          [](const Employee& e) { return e.status == EmployeeStatus::working; }));
}

QString headerTitle(const CompanySnapshot& snap, const Project* current) {
    if (current) return qText(current->name);
    if (snap.company) return qText(snap.company->name);
    return QStringLiteral("Floor");
}

QString subtitle(const CompanySnapshot& snap, const Project* current, int hour) {
    QStringList parts;
    // With hour 9 and 2 of 5 employees working, a lone "General" gives "Good morning · 2 of 5
    // working"; with a second project the company's name comes first. Without a current project
    // the name stays in.
    bool loneGeneral = snap.projects.size() <= 1 && current && current->name == "General";
    if (snap.company && !loneGeneral) parts << qText(snap.company->name);
    parts << greeting(hour);
    parts << QStringLiteral("%1 of %2 working").arg(workingCount(snap.employees)).arg(snap.employees.size());
    return parts.join(kDot);
}

// ---- The brief

const Employee* chiefOfStaff(const CompanySnapshot& snap) {
    // A snapshot without a company, or a company without a chief, both end as null, which callers
    // must expect.
    if (!snap.company || !snap.company->chiefOfStaffId) return nullptr;
    return snap.employee(snap.company->chiefOfStaffId);
}

// Line breaks count as content here but not in blankBrief: a brief of a single "\n" can be sent by
// this test and is still blank by the other.
bool canSend(const QString& brief) { return !text::trimmedSpacesAndTabs(brief).isEmpty(); }

// An empty brief is blank too, because all_of is true for an empty range.
bool blankBrief(const QString& brief) {
    return std::all_of(brief.begin(), brief.end(), [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    });
}

// ---- Figures of the day

std::vector<Figure> figures(const CompanySnapshot& snap, const std::vector<InboxItem>& projectInbox, Timestamp now,
                            const std::string& locale) {
    auto decisions = std::count_if(projectInbox.begin(), projectInbox.end(),
                                   [](const InboxItem& i) { return isDecision(i.kind); });
    QString decisionCaption = decisions == 0   ? QStringLiteral("No decisions waiting")
                              : decisions == 1 ? QStringLiteral("Decision waiting on you")
                                               : QStringLiteral("Decisions waiting on you");

    // Both counts run over every task of the snapshot, while the decisions above come only from
    // the inbox list passed in.
    int progress = 0, review = 0;
    for (const auto& t : snap.tasks) {
        if (t.status == TaskStatus::inProgress) ++progress;
        if (t.status == TaskStatus::inReview) ++review;
    }
    QString progressCaption = review == 0 ? QStringLiteral("In progress")
                                          : QStringLiteral("In progress \u00b7 %1 in review").arg(review);

    // The earliest next run of an enabled routine; the first routine due then is named,
    // else the first enabled one.
    std::optional<Timestamp> next;
    // The time is not compared with `now`, so a run that is already overdue still counts as the
    // next one.
    for (const auto& r : snap.routines)
        if (r.enabled && r.nextRunAt && (!next || *r.nextRunAt < *next)) next = r.nextRunAt;
    const Routine* named = nullptr;
    // When no enabled routine has a next run, `next` is empty and the comparison matches the first
    // enabled routine without one: the figure then shows a dash with that routine's name. With
    // runs at 10:00 and 09:00, `next` is 09:00 and the second routine is named; if two share
    // 09:00, the earlier in the list wins.
    for (const auto& r : snap.routines)
        if (r.enabled && r.nextRunAt == next) {
            named = &r;
            break;
        }
    QString routineValue = QStringLiteral("\u2014");
    if (next)
        routineValue = relativeTime(std::chrono::time_point_cast<std::chrono::system_clock::duration>(*next),
                                    std::chrono::time_point_cast<std::chrono::system_clock::duration>(now), locale);
    QString routineCaption = named ? QStringLiteral("Next routine \u00b7 ") + qText(named->name)
                                   : QStringLiteral("No routines scheduled");

    return {
        {QString::number(decisions), decisionCaption, QStringLiteral("Open Inbox"), QStringLiteral("inbox")},
        {QString::number(progress), progressCaption, QStringLiteral("Open Board"), QStringLiteral("board")},
        {routineValue, routineCaption, QStringLiteral("Open Routines"), QStringLiteral("routines")},
    };
}

// ---- Employee cards

QString statusWord(EmployeeStatus status) {
    using S = EmployeeStatus;
    switch (status) {
    case S::offline: return QStringLiteral("Offline");
    case S::idle: return {};
    case S::queued: return QStringLiteral("Queued");
    case S::working: return QStringLiteral("Working");
    case S::waitingOnHuman: return QStringLiteral("Needs you");
    case S::blocked: return QStringLiteral("Blocked");
    case S::error: return QStringLiteral("Error");
    case S::paused: return QStringLiteral("Paused");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers
    // that check enum switches can point out a status added later.
    return {};
}

bool resumable(EmployeeStatus status) { return status == EmployeeStatus::error || status == EmployeeStatus::paused; }

// Each status reads its own sources in a fixed order and ends in a fixed wording, so a known
// status always yields a line. Live bits matter only for queued and working; the waiting title
// only for waitingOnHuman.
ActivityLine activity(const Employee& e, const LiveBits& live, const std::optional<std::string>& waiting) {
    using S = EmployeeStatus;
    auto present = [](const std::optional<std::string>& s) { return s && !s->empty(); };
    switch (e.status) {
    case S::queued:
    case S::working: {
        if (live.toolPhrase) return {qText(*live.toolPhrase), Tone::emphasised, {}};
        if (live.partialText && !live.partialText->empty()) {
            // Streamed text made only of blanks and line breaks becomes an empty line, so the card
            // falls through to the status line rather than showing nothing.
            QString line = streamLine(*live.partialText);
            if (!line.isEmpty()) return {line, Tone::emphasised, {}};
        }
        if (present(e.statusLine)) return {qText(*e.statusLine), Tone::emphasised, {}};
        return {e.status == S::queued ? QStringLiteral("Queued, starting shortly") : QStringLiteral("Working\u2026"),
                Tone::secondary,
                {}};
    }
    case S::offline:
    case S::idle:
        if (present(e.statusLine)) return {qText(*e.statusLine), Tone::secondary, {}};
        return {e.status == S::offline ? QStringLiteral("Offline") : QStringLiteral("Available"), Tone::tertiary, {}};
    case S::waitingOnHuman: {
        // The inbox title comes first, then the status reason, then the status line. A title "Pick
        // a colour" gives the lead "Waiting on you" and the rest ": Pick a colour"; with all three
        // empty the rest stays empty and no lone colon appears.
        std::optional<std::string> detail = waiting;
        if (!present(detail)) detail = present(e.statusReason) ? e.statusReason : e.statusLine;
        QString rest = present(detail) ? QStringLiteral(": ") + qText(*detail) : QString();
        return {QStringLiteral("Waiting on you"), Tone::emphasised, rest};
    }
    case S::paused:
        return {present(e.statusReason) ? qText(*e.statusReason) : QStringLiteral("Paused"), Tone::secondary, {}};
    case S::blocked:
    case S::error: {
        if (present(e.statusReason)) return {qText(*e.statusReason), Tone::secondary, {}};
        if (present(e.statusLine)) return {qText(*e.statusLine), Tone::secondary, {}};
        return {e.status == S::blocked ? QStringLiteral("Blocked") : QStringLiteral("Error"), Tone::secondary, {}};
    }
    }
    return {};
}

// Neither the item's kind nor whether it is still open is tested here, so the list must hold open
// items only.
std::optional<std::string> waitingTitle(const std::vector<InboxItem>& projectInbox, const std::string& employeeId) {
    for (const auto& i : projectInbox)
        if (i.fromEmployeeId == employeeId && !i.assigneeEmployeeId) return i.title;
    return std::nullopt;
}

// An in-progress task ends the search at once; the first blocked and first to-do tasks are
// remembered meanwhile. For a to-do, a blocked and another to-do task, in that order, the blocked
// one is returned. The result points at a task of the caller's list, or is null when none fits.
const WorkTask* chooseTask(const std::vector<const WorkTask*>& projectTasks, const std::string& employeeId) {
    const WorkTask* blocked = nullptr;
    const WorkTask* todo = nullptr;
    for (const WorkTask* t : projectTasks) {
        if (t->assigneeId != employeeId) continue;
        if (t->status == TaskStatus::inProgress) return t;
        if (t->status == TaskStatus::blocked && !blocked) blocked = t;
        if (t->status == TaskStatus::todo && !todo) todo = t;
    }
    return blocked ? blocked : todo;
}

namespace {

QString oneLine(std::string_view text) {
    QString line = qText(text);
    // Pairs go first, so a Windows line break becomes one space instead of two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text::trimmedSpacesAndTabs(line);
}

} // namespace

QString streamLine(const std::string& partial, int keep) {
    // A long reply is read from its end only: the window holds `keep` characters of any
    // reasonable size, so each streamed piece costs the same however long the reply grew.
    constexpr size_t window = 16 * 1024;
    if (partial.size() <= window) return lastGraphemes(oneLine(partial), keep);
    // For 20000 bytes the window starts at byte 3616. That may fall inside a UTF-8 character,
    // whose continuation bytes have the form 10xxxxxx; the loop skips them so that decoding starts
    // on a whole character.
    size_t from = partial.size() - window;
    while (from < partial.size() && (static_cast<unsigned char>(partial[from]) & 0xC0) == 0x80)
        ++from;
    QString line = oneLine(std::string_view(partial).substr(from));
    // An equal length means nothing was cut from the front, so the window may hold fewer than
    // `keep` characters, or its first one may be partial.
    QString tail = lastGraphemes(line, keep);
    // The window's first character may be the end of a longer one: then read it all.
    if (tail.size() == line.size()) return lastGraphemes(oneLine(partial), keep);
    return tail;
}

QString subagentHelp(int count) {
    return QStringLiteral("%1 sub-agent%2 running").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

std::optional<std::string> splitCompanion(const std::vector<Employee>& employees, const std::string& cardId,
                                          bool showingEmployee) {
    if (showingEmployee) return std::nullopt;
    for (const auto& e : employees)
        if (e.id != cardId) return e.id;
    return std::nullopt;
}

// ---- User-perceived characters

QString firstGraphemes(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    // The finder starts at position 0, so for "abcd" and a count of 2 it stops at 1 and then 2,
    // leaving "ab". A text with no more than `count` clusters comes back whole, and a count of
    // zero gives an empty text.
    while (seen < count) {
        qsizetype at = finder.toNextBoundary();
        if (at < 0 || at >= text.size()) return text;
        ++seen;
    }
    return text.left(finder.position());
}

QString lastGraphemes(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    int seen = 0;
    while (seen < count) {
        qsizetype at = finder.toPreviousBoundary();
        // Reaching the start, or having no boundary left, means the text has at most `count`
        // clusters and is kept whole. For "abcd" and 2 the finder stops at 3, then 2, leaving
        // "cd".
        if (at <= 0) return text;
        ++seen;
    }
    return text.mid(finder.position());
}

// ---- Team feed

QString escapeMarkdown(const QString& text) {
    QString out;
    // Room for the worst case, in which each character gains a backslash.
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            out += QLatin1Char(' ');
            continue;
        }
        // Every ASCII punctuation mark may be backslash-escaped in CommonMark.
        static const QString marks = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
        // "a_b" becomes "a\_b" and "1." becomes "1\.", so a title can start neither emphasis nor a
        // list.
        if (marks.contains(c)) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// A task has one status, so it enters through at most one of the two task loops. The "t" and "r"
// prefixes give a task a different row id once it moves from review to done. Post bodies go in as
// Markdown, while task keys and titles are escaped because they are plain text placed inside it.
std::vector<FeedItem> feedItems(const std::vector<UpdatePost>& updates,
                                const std::vector<const WorkTask*>& projectTasks) {
    std::vector<FeedItem> out;
    for (const auto& p : updates)
        out.push_back({p.id, p.createdAt, p.authorId, p.authorKind == ActorKind::human, qText(p.bodyMD), std::nullopt});
    for (const WorkTask* t : projectTasks)
        if (t->status == TaskStatus::done && t->completedAt)
            out.push_back({"t" + t->id, *t->completedAt, t->assigneeId, false,
                           QStringLiteral("Finished **") + escapeMarkdown(qText(t->key)) + QStringLiteral("** ") +
                               escapeMarkdown(qText(t->title)),
                           t->id});
    for (const WorkTask* t : projectTasks)
        if (t->status == TaskStatus::inReview)
            out.push_back({"r" + t->id, t->updatedAt, t->assigneeId, false,
                           QStringLiteral("Sent **") + escapeMarkdown(qText(t->key)) + QStringLiteral("** for review"),
                           t->id});
    // The sort is stable, so at equal dates posts stay before finished tasks, and those before
    // reviewed ones. It must run before the cut, or the limit would drop entries by kind rather
    // than by age.
    std::stable_sort(out.begin(), out.end(), [](const FeedItem& a, const FeedItem& b) { return a.date > b.date; });
    if (out.size() > feedLimit) out.resize(feedLimit);
    return out;
}

// The limit counts clusters of the Markdown source, so marks and escaping backslashes use it up
// too.
QString feedText(const QString& markdown) { return firstGraphemes(markdown, 400); }

} // namespace didid::floor_page
