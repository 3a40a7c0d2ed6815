/*
 * Derives a short title from a message body. make removes the attachment hint, takes the first
 * non-empty line, shortens backticked paths, trims the result and cuts it by user-perceived
 * characters, so an emoji or accented letter built from several code units is not split.
 */
#include "ui/chat/ConversationTitle.h"

#include "link/LinkText.h"
#include "ui/model/Text.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace didid::ConversationTitle {

namespace {

constexpr int kConversationTitleMax = 40;
// Kept shorter than the maximum: 40 characters stay whole, while 41 become the first 38 and an
// ellipsis, 39 in all.
constexpr int kConversationTitleKept = 38;

bool isConversationLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

// Where each of the first `count` user-perceived characters ends; the text's length when
// it has no more than that.
qsizetype conversationGraphemeEnd(const QString& text, int count, int* total) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = text.size();
    // The loop runs on past count, because the caller needs the full total to decide whether to
    // cut at all.
    while (finder.toNextBoundary() != -1) {
        ++seen;
        if (seen == count) end = finder.position();
    }
    *total = seen;
    return end;
}

} // namespace

QString make(const QString& body) {
    QString text = body;
    // Removed before the line search, so the hint cannot become the title.
    text.remove(QString::fromUtf8(LinkAttachmentNote::hint.data(), qsizetype(LinkAttachmentNote::hint.size())));
    // The first non-empty line; the whole body when there is none.
    QString line;
    bool found = false;
    for (qsizetype at = 0; at < text.size() && !found;) {
        qsizetype end = at;
        while (end < text.size() && !isConversationLineBreak(text[end])) ++end;
        if (end > at) {
            line = text.mid(at, end - at);
            found = true;
        }
        // Steps over the break itself. The empty piece inside a "\r\n" pair, or a blank line, has
        // no length and is skipped.
        at = end + 1;
    }
    if (!found) line = body;
    // `/srv/docs/plan.md` becomes plan.md, without the backticks. A path that ends in a slash has
    // no last component to capture and stays as it is.
    static const QRegularExpression absolutePath(QStringLiteral("`/[^`]*/([^/`]+)`"));
    line.replace(absolutePath, QStringLiteral("\\1"));
    line = text::trimmedSpacesAndTabs(line);
    if (line.isEmpty()) return QString::fromUtf8(untitled);
    int total = 0;
    qsizetype kept = conversationGraphemeEnd(line, kConversationTitleKept, &total);
    if (total <= kConversationTitleMax) return line;
    return line.left(kept) + QChar(0x2026);
}

} // namespace didid::ConversationTitle
