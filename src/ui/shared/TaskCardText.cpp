/*
 * Words the small texts of a task card and picks its signs, then adapts both for QML. The
 * functions in `TaskCardText` take plain values, and the date texts go through one ICU formatting
 * helper that keeps its formatters per thread and falls back to a Qt pattern when ICU cannot make
 * one. The `TaskCardsQml` methods at the end turn QML's strings and `QDateTime`s into those
 * values, supply the clock and the user's locale, and flatten a `Sign` into a map.
 */
#include "ui/shared/TaskCardText.h"

#include "core/record/Enum.h"
#include "ui/model/QtValues.h"
#include "ui/views/ViewValues.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <chrono>
#include <map>
#include <memory>

namespace didid {

namespace TaskCardText {

namespace {

// One formatter per kind and locale on each thread: making one costs far more than a card.
// `skeleton` empty: the abbreviated date with the short time.
const icu::DateFormat* taskCardDateFormat(const std::string& skeleton, const std::string& locale) {
    // The map owns the formatters and nothing is erased from it, so a returned pointer stays good
    // for the life of the thread. Being thread-local, it needs no lock, but the pointer must not
    // be handed to another thread.
    thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> made;
    auto key = skeleton + "|" + locale;
    if (auto found = made.find(key); found != made.end()) return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> fmt;
    if (skeleton.empty())
        fmt.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                          icu::Locale(locale.c_str())));
    else
        fmt.reset(icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString::fromUTF8(skeleton),
                                                             icu::Locale(locale.c_str()), status));
    // Only the skeleton call reports through `status`; the date-time call signals failure with a
    // null pointer. Either way a null is stored below, so a failing key is not tried again and its
    // callers keep using the fallback.
    if (U_FAILURE(status)) fmt.reset();
    return made.emplace(key, std::move(fmt)).first->second.get();
}

QString taskCardFormat(Timestamp when, const std::string& skeleton, const std::string& locale, const QString& fallback) {
    const icu::DateFormat* fmt = taskCardDateFormat(skeleton, locale);
    if (!fmt) return QDateTime::fromMSecsSinceEpoch(toMillis(when)).toLocalTime().toString(fallback);
    icu::UnicodeString out;
    // ICU's `UDate` counts milliseconds since the epoch, as `toMillis` does, so no scaling is
    // needed.
    fmt->format(static_cast<UDate>(toMillis(when)), out);
    std::string text;
    out.toUTF8String(text);
    return qText(text);
}

} // namespace

bool overdue(TaskStatus status, const std::optional<Timestamp>& due, Timestamp now) {
    return isOpen(status) && due && *due < now;
}

// "MMMd" names only the fields; ICU picks their order and punctuation for the locale, whereas the
// fallback pattern fixes month before day.
QString dueText(Timestamp due, const std::string& locale) {
    return taskCardFormat(due, "MMMd", locale, QStringLiteral("MMM d"));
}

// `overdue` is taken as given and not checked against `due`, so the caller has to work it out
// first.
QString dueTooltip(Timestamp due, bool overdue, const std::string& locale) {
    if (overdue) return QStringLiteral("Overdue");
    return QStringLiteral("Due ") + taskCardFormat(due, "", locale, QStringLiteral("MMM d, yyyy, h:mm AP"));
}

QString moreLabels(int labelCount) {
    if (labelCount <= shownLabels) return {};
    return QStringLiteral("+") + QString::number(labelCount - shownLabels);
}

QString progress(int done, int total) {
    if (total < 1) return {};
    return QString::number(done) + QStringLiteral("/") + QString::number(total);
}

QString needsYouTooltip(const QString& blockedReason) {
    if (blockedReason.isEmpty()) return QStringLiteral("Needs you");
    return QStringLiteral("Needs you: ") + blockedReason;
}

Sign priorityGlyph(int64_t priority) {
    if (priority == 0) return {QStringLiteral("exclamationmark.square.fill"), QStringLiteral("Urgent"), QStringLiteral("red")};
    if (priority == 1)
        return {QStringLiteral("chevron.up.square.fill"), QStringLiteral("High priority"), QStringLiteral("orange")};
    return {};
}

// `coding` is tested first, so `hasPr` alone yields the empty sign.
Sign codingSign(bool coding, bool hasPr) {
    if (!coding) return {};
    if (hasPr) return {QStringLiteral("arrow.triangle.branch"), QStringLiteral("Pull request open"), QStringLiteral("inReview")};
    return {QStringLiteral("arrow.triangle.branch"), QStringLiteral("Coding task"), QStringLiteral("secondary")};
}

} // namespace TaskCardText

namespace {

// Callers test `isValid()` first, since an invalid `QDateTime` stands for no instant.
Timestamp taskCardStamp(const QDateTime& at) { return fromMillis(at.toMSecsSinceEpoch()); }

QVariantMap taskCardSignMap(const TaskCardText::Sign& s) {
    return {{QStringLiteral("symbol"), s.symbol}, {QStringLiteral("tooltip"), s.tooltip}, {QStringLiteral("tint"), s.tint}};
}

} // namespace

// A status text that does not parse counts as not overdue, and an invalid `due` is passed on as no
// due date. The clock is cut to whole milliseconds, the unit `taskCardStamp` works in.
bool TaskCardsQml::overdue(const QString& status, const QDateTime& due) const {
    auto parsed = fromString<TaskStatus>(status.toStdString());
    if (!parsed) return false;
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return TaskCardText::overdue(*parsed, due.isValid() ? std::optional(taskCardStamp(due)) : std::nullopt, now);
}

QString TaskCardsQml::dueText(const QDateTime& due) const {
    return due.isValid() ? TaskCardText::dueText(taskCardStamp(due), userLocale()) : QString();
}

QString TaskCardsQml::dueTooltip(const QDateTime& due, bool overdue) const {
    return due.isValid() ? TaskCardText::dueTooltip(taskCardStamp(due), overdue, userLocale()) : QString();
}

QVariantMap TaskCardsQml::priorityGlyph(int priority) const {
    return taskCardSignMap(TaskCardText::priorityGlyph(priority));
}

QVariantMap TaskCardsQml::codingSign(bool coding, bool hasPr) const {
    return taskCardSignMap(TaskCardText::codingSign(coding, hasPr));
}

} // namespace didid
