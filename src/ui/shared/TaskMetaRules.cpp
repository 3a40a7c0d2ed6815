/*
 * Turns a task's raw fields into the texts and choices of its detail view. Due dates are judged by
 * calendar day in a given zone and share their overdue test and short date with `TaskCardText`,
 * while the longer dates come from a formatter cache here. The preset times are built from a wall
 * clock and corrected around daylight-saving changes. The remaining functions parse and join
 * labels, filter tasks for the dependency menu and word the branch and pull request rows. Apart
 * from the per-thread cache, no state is kept between calls.
 */
#include "ui/shared/TaskMetaRules.h"

#include "core/model/Project.h"
#include "ui/shared/TaskCardText.h"
#include "ui/model/QtValues.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace didid::TaskMetaRules {

namespace {

// `dateStyle` with `timeStyle` in the locale; one formatter per kind on each thread.
QString taskMetaFormat(Timestamp when, icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle,
                       const std::string& locale) {
    // The locale is part of the key, so a change of language gets its own formatter instead of
    // reusing one made for the old language.
    thread_local std::map<std::tuple<int, int, std::string>, std::unique_ptr<icu::DateFormat>> made;
    auto key = std::make_tuple(int(dateStyle), int(timeStyle), locale);
    auto found = made.find(key);
    if (found == made.end())
        found = made.emplace(key, std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
                                      dateStyle, timeStyle, icu::Locale(locale.c_str()))))
                    .first;
    // A null from ICU stays in the map, so that key uses Qt's default text from then on.
    if (!found->second) return QDateTime::fromMSecsSinceEpoch(toMillis(when)).toLocalTime().toString();
    icu::UnicodeString out;
    found->second->format(static_cast<UDate>(toMillis(when)), out);
    std::string text;
    out.toUTF8String(text);
    return qText(text);
}

// `Separator_Space` also covers spaces such as the no-break space, which pasted text may carry.
// Line breaks are not in that category and stay in the label.
bool isLabelSpace(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

} // namespace

// Clamping keeps the index within the label table: -2 reads as "Urgent" and 7 as the label of 3.
// `priorityLabels` must therefore have entries for 1 to 3.
QString priorityText(int64_t priority) {
    int64_t p = std::clamp<int64_t>(priority, 0, 3);
    if (p == 0) return QStringLiteral("Urgent");
    return qText(WorkTask::priorityLabels[size_t(p)]) + QStringLiteral(" priority");
}

QDateTime at5pm(const QDateTime& now, int days, const QTimeZone& zone) {
    return atWallTime(now, days, QTime(17, 0), zone);
}

QDateTime atWallTime(const QDateTime& now, int days, QTime time, const QTimeZone& zone) {
    // The day is taken in `zone` before adding: 23:30 UTC on 4 March is already 5 March at UTC+1,
    // so `days` = 1 gives the 6th. An invalid `now` gives an invalid day and is returned
    // unchanged.
    QDate day = now.toTimeZone(zone).date().addDays(days);
    if (!day.isValid()) return now;
    QDateTime at(day, time, zone);
    // A wall time inside a spring-forward gap does not exist: the first minute after it.
    for (int minutes = 1; !at.isValid() && minutes <= 24 * 60; ++minutes) {
        QTime later = time.addSecs(minutes * 60);
        // `addSecs` wraps at midnight, and an earlier time would then land at the start of the
        // same day. Stopping leaves `at` invalid, so `now` is returned below.
        if (later < time) break;
        at = QDateTime(day, later, zone);
    }
    if (!at.isValid()) return now;
    // A time that occurs twice (autumn): the first of the two.
    int shift = zone.offsetFromUtc(at.addSecs(-12 * 3600)) - zone.offsetFromUtc(at);
    // A larger offset twelve hours before means the clocks went back in between. With a change
    // from UTC+2 to UTC+1, the second 02:30 is 01:30 UTC; one hour less is 00:30 UTC, which also
    // reads 02:30, so it is taken. For 05:00 the same step reads 04:00, so `at` stays.
    if (shift > 0) {
        QDateTime earlier = at.addSecs(-shift);
        QDateTime local = earlier.toTimeZone(zone);
        if (local.date() == at.toTimeZone(zone).date() && local.time() == at.toTimeZone(zone).time()) at = earlier;
    }
    return at;
}

QString dueDay(Timestamp due, Timestamp now, const QTimeZone& zone, const std::string& locale) {
    QDate dueDate = QDateTime::fromMSecsSinceEpoch(toMillis(due), zone).date();
    QDate today = QDateTime::fromMSecsSinceEpoch(toMillis(now), zone).date();
    // Counts calendar days, not spans of 24 hours: at 23:50, something due twenty minutes later is
    // already "tomorrow".
    qint64 apart = today.daysTo(dueDate);
    if (apart == 0) return QStringLiteral("today");
    if (apart == 1) return QStringLiteral("tomorrow");
    if (apart == -1) return QStringLiteral("yesterday");
    return TaskCardText::dueText(due, locale);
}

DueLabel dueLabel(TaskStatus status, const std::optional<Timestamp>& due, Timestamp now, const QTimeZone& zone,
                  const std::string& locale) {
    if (!due) return {QStringLiteral("No due date"), false, true};
    QString day = dueDay(*due, now, zone, locale);
    // Overdue goes by the instant and the day word by the calendar, so an open task due at 9:00
    // reads "Overdue · today" at 10:00.
    if (TaskCardText::overdue(status, due, now)) return {QStringLiteral("Overdue · ") + day, true, false};
    return {QStringLiteral("Due ") + day, false, false};
}

QString dueHelp(const std::optional<Timestamp>& due, const std::string& locale) {
    if (!due) return QStringLiteral("Set a due date");
    return QStringLiteral("Due ") + taskMetaFormat(*due, icu::DateFormat::kFull, icu::DateFormat::kShort, locale);
}

// "bug, ui ,,bug" gives "bug" and "ui". The comparison is exact, so "Bug" and "bug" both stay.
std::vector<std::string> parseLabels(const QString& line) {
    std::vector<std::string> out;
    for (const QString& raw : line.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        qsizetype from = 0, to = raw.size();
        while (from < to && isLabelSpace(raw[from])) ++from;
        while (to > from && isLabelSpace(raw[to - 1])) --to;
        // `SkipEmptyParts` drops only pieces without characters; one made of spaces shows itself
        // empty only after trimming.
        if (from == to) continue;
        std::string piece = raw.mid(from, to - from).toStdString();
        if (std::find(out.begin(), out.end(), piece) == out.end()) out.push_back(std::move(piece));
    }
    return out;
}

QString joinLabels(const std::vector<std::string>& labels) {
    QStringList parts;
    for (const auto& l : labels) parts << qText(l);
    return parts.join(QStringLiteral(", "));
}

// The pointers refer into `tasks`, so the result must not outlive that vector or a change to it.
std::vector<const WorkTask*> projectTasks(const std::vector<WorkTask>& tasks, const Project* current) {
    std::vector<const WorkTask*> out;
    for (const WorkTask& t : tasks)
        if (!current || !t.projectId || *t.projectId == current->id) out.push_back(&t);
    return out;
}

std::vector<const WorkTask*> dependencyCandidates(const std::vector<const WorkTask*>& tasks, const std::string& taskId,
                                                  const std::vector<WorkTask>& dependencies) {
    std::vector<const WorkTask*> out;
    for (const WorkTask* t : tasks) {
        // The limit counts accepted tasks, not those looked at, so skipped ones do not use up
        // places in the menu.
        if (out.size() == maxCandidates) break;
        if (!isOpen(t->status) || t->id == taskId) continue;
        if (std::any_of(dependencies.begin(), dependencies.end(), [&](const WorkTask& d) { return d.id == t->id; }))
            continue;
        out.push_back(t);
    }
    return out;
}

QString candidateText(const WorkTask& task) { return qText(task.key) + QStringLiteral("  ") + qText(task.title); }

QString branchText(const std::optional<std::string>& branch, const std::string& worktreePath) {
    if (branch) return qText(*branch);
    // Trailing slashes go first, or the last section would be empty: "/work/app//" gives "app". A
    // lone "/" is kept by the size test and yields an empty text.
    QString path = qText(worktreePath);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path.section(QLatin1Char('/'), -1);
}

std::optional<QUrl> pullRequestUrl(const std::optional<std::string>& prURL) {
    if (!prURL) return std::nullopt;
    // Strict mode rejects malformed text instead of repairing it. The scheme is not looked at
    // here; that is left to `opensInBrowser`.
    QUrl url(qText(*prURL), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) return std::nullopt;
    return url;
}

QString pullRequestText(const QUrl& url, const std::string& prURL) {
    QString path = url.path();
    if (path.startsWith(QLatin1Char('/'))) path = path.mid(1);
    // An address with no path, or just "/", would leave the row blank, so the text as stored is
    // shown.
    return path.isEmpty() ? qText(prURL) : path;
}

bool opensInBrowser(const QUrl& url) {
    QString scheme = url.scheme().toLower();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
}

QString createdText(const QString& who, Timestamp createdAt, const std::string& locale) {
    return who + QStringLiteral(" · ") +
           taskMetaFormat(createdAt, icu::DateFormat::kMedium, icu::DateFormat::kShort, locale);
}

} // namespace didid::TaskMetaRules
