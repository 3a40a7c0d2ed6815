/*
 * Turns a task's stored activity row into the words shown for it: who acted, what they did, and
 * the text beneath. The functions hold no state, so a result follows from the arguments alone.
 * what() looks for arrows and verdicts in the body, while shownBody() asks showsBody() first and
 * lets reviewBody() strip the verdict that what() already puts into the sentence.
 */
#include "ui/task/TaskActivityRules.h"

#include <QTextBoundaryFinder>

namespace didid::TaskActivityRules {

namespace {

// The text's first two user-perceived characters (empty where there are none).
std::pair<QString, QString> firstTwoGraphemes(const QString& text) {
    // Boundaries are offsets in UTF-16 units, and toNextBoundary() gives -1 once none is left. So
    // an empty text returns two empty strings, and a single character returns an empty second one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype first = finder.toNextBoundary();
    if (first <= 0) return {};
    qsizetype second = finder.toNextBoundary();
    QString a = text.left(first);
    QString b = second > first ? text.mid(first, second - first) : QString();
    return {a, b};
}

// Comparing both cases rules out digits, spaces and scripts without case, which equal both their
// upper and their lower form.
bool upperLetter(const QString& g) { return g.toUpper() == g && g.toLower() != g; }
bool lowerLetter(const QString& g) { return g.toLower() == g && g.toUpper() != g; }

const QString kArrow = QStringLiteral(" \u2192 ");
const QString kApproved = QStringLiteral("Approved: ");
const QString kChanges = QStringLiteral("Changes requested: ");

} // namespace

QString lowerFirst(const QString& text) {
    auto [a, b] = firstTwoGraphemes(text);
    // The second character keeps acronyms intact: "Assigned to Ann" becomes "assigned to Ann", but
    // "PR opened" stays because R is not a small letter.
    if (a.isEmpty() || b.isEmpty() || !upperLetter(a) || !lowerLetter(b)) return text;
    return a.toLower() + text.mid(a.size());
}

QString what(TaskActivityKind kind, const QString& body) {
    const QString b = body.trimmed();
    switch (kind) {
    case TaskActivityKind::created: return QStringLiteral("created this task");
    case TaskActivityKind::comment: return QStringLiteral("commented");
    case TaskActivityKind::status: {
        // In "To do → Done" the arrow is found at 5 and is 3 units long, so the text from 8,
        // "Done", is kept.
        qsizetype at = b.indexOf(kArrow);
        if (at >= 0) return QStringLiteral("moved this to ") + b.mid(at + kArrow.size());
        return lowerFirst(b);
    }
    case TaskActivityKind::review:
        if (b.startsWith(QLatin1String("Approved"))) return QStringLiteral("approved");
        if (b.startsWith(QLatin1String("Changes requested"))) return QStringLiteral("requested changes");
        return QStringLiteral("reviewed");
    case TaskActivityKind::deliverable: return QStringLiteral("delivered");
    case TaskActivityKind::assign:
    case TaskActivityKind::delegate:
    case TaskActivityKind::commit:
    case TaskActivityKind::pr:
    case TaskActivityKind::worktree:
    case TaskActivityKind::script:
    case TaskActivityKind::attachment: return lowerFirst(b);
    }
    return lowerFirst(b);
}

QString reviewBody(const QString& body) {
    if (body.startsWith(kApproved)) return body.mid(kApproved.size());
    if (body.startsWith(kChanges)) return body.mid(kChanges.size());
    return body;
}

bool showsBody(TaskActivityKind kind, const QString& body) {
    bool kindHasBody = kind == TaskActivityKind::comment || kind == TaskActivityKind::review ||
                       kind == TaskActivityKind::deliverable;
    return kindHasBody && !body.trimmed().isEmpty();
}

QString shownBody(TaskActivityKind kind, const QString& body) {
    if (!showsBody(kind, body)) return {};
    return kind == TaskActivityKind::review ? reviewBody(body) : body;
}

QString actorName(ActorKind kind, const QString& employeeName) {
    switch (kind) {
    case ActorKind::human: return QStringLiteral("You");
    case ActorKind::system: return QStringLiteral("Didid");
    case ActorKind::employee: return employeeName;
    }
    return employeeName;
}

} // namespace didid::TaskActivityRules
