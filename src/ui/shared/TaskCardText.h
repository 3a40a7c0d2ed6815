#pragma once

// What a task card on the board writes besides the task's own words: the due date and its
// tooltip, whether the task is overdue, the "+n" of labels beyond the third, the subtask
// count, and the signs of the head row (needs you, coding work, priority). Plain values,
// tested without a window; `TaskCards` hands them to QML.

#include "core/model/Task.h"
#include "core/util/Time.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>

class QQmlEngine;
class QJSEngine;

namespace didid {

namespace TaskCardText {

// How many labels a card shows as pills; the rest are counted.
inline constexpr int shownLabels = 3;

// Open, due, and due strictly before `now`.
bool overdue(TaskStatus status, const std::optional<Timestamp>& due, Timestamp now);
// Abbreviated month and day in the locale ("Jun 5").
QString dueText(Timestamp due, const std::string& locale);
// "Overdue", else "Due " and the abbreviated date with the short time ("Due Jun 5, 2026, 5:00 PM").
QString dueTooltip(Timestamp due, bool overdue, const std::string& locale);
// "+2" for five labels; "" for three or fewer.
QString moreLabels(int labelCount);
// "0/3"; "" when there are no subtasks to count.
QString progress(int done, int total);
// "Needs you: <reason>", or "Needs you" without one.
QString needsYouTooltip(const QString& blockedReason);

struct Sign {
    QString symbol;  // "" when nothing is drawn
    QString tooltip;
    // "red", "orange", "inReview" (the task status colour) or "secondary".
    QString tint;
    bool operator==(const Sign&) const = default;
};
// Urgent and high priority have a sign; every other value none.
Sign priorityGlyph(int64_t priority);
// The branch of coding work: in the review colour once a pull request is open. A pull
// request without a repository is no coding work.
Sign codingSign(bool coding, bool hasPr);

} // namespace TaskCardText

// The helpers above for QML, as the singleton `TaskCards`.
class TaskCardsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TaskCards)
    QML_SINGLETON
public:
    static TaskCardsQml* create(QQmlEngine*, QJSEngine*) { return new TaskCardsQml; }

    Q_INVOKABLE int shownLabels() const { return TaskCardText::shownLabels; }
    Q_INVOKABLE bool overdue(const QString& status, const QDateTime& due) const;
    Q_INVOKABLE QString dueText(const QDateTime& due) const;
    Q_INVOKABLE QString dueTooltip(const QDateTime& due, bool overdue) const;
    Q_INVOKABLE QString moreLabels(int labelCount) const { return TaskCardText::moreLabels(labelCount); }
    Q_INVOKABLE QString progress(int done, int total) const { return TaskCardText::progress(done, total); }
    Q_INVOKABLE QString needsYouTooltip(const QString& reason) const { return TaskCardText::needsYouTooltip(reason); }
    // {symbol, tooltip, tint}
    Q_INVOKABLE QVariantMap priorityGlyph(int priority) const;
    Q_INVOKABLE QVariantMap codingSign(bool coding, bool hasPr) const;

private:
    TaskCardsQml() = default;
};

} // namespace didid
