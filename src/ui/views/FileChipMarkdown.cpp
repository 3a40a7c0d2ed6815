/*
 * Rewrites Markdown line by line, leaving fenced code alone, so that attachment paths turn into
 * chip images and code spans that resolve to files turn into links. FileLinks builds both address
 * forms and reads them back, so each writer and its reader must change together. LinkPolicy holds
 * canonical root folders, sorts a clicked address into web, file or nothing, and hands out the
 * same test as a filter for the rewriting. Paths are probed on disk, so the rewriting and the
 * policy's checks belong on a thread that may block.
 */
#include "ui/views/FileChipMarkdown.h"

#include "core/runtime/ThreadRole.h"
#include "ui/model/Text.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace didid {

namespace {

// A code span not already inside a link label.
const QRegularExpression& unlinkedCodeSpanRe() {
    // The look-arounds also pass over spans in double backquotes, since neither neighbour may be a
    // backquote.
    static const QRegularExpression re(QStringLiteral("(?<![\\[`])`([^`\\n]+)`(?![`\\]])"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
const QRegularExpression& attachmentRe() {
    // Group 1 is a path in backquotes, which may hold spaces; group 2 is a bare path, which may
    // not. The last character of a bare path cannot be punctuation, so "/a/attachments/b.png."
    // matches without its final dot.
    static const QRegularExpression re(
        QStringLiteral("`(/[^`\\n]*/attachments/[^`\\n]+)`|(?<![\\w/`(\\[])(/(?:[^\\s`()\\[\\]]+/)*attachments/"
                       "[^\\s`()\\[\\],;]+[^\\s`()\\[\\],;.:!?])"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Slashes stay readable, while "&", "=" and "%" are encoded, so a path cannot end its query item
// early.
QString encodePath(const QString& path) { return QString::fromLatin1(QUrl::toPercentEncoding(path, "/")); }

// A file name as the text of a Markdown image: brackets and backslashes escaped so the
// name cannot end the label early.
QString altText(const QString& name) {
    QString out;
    for (QChar c : name) {
        if (c == u'[' || c == u']' || c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

QString rewriteLine(const QString& line, bool dark, const PathFilter& filter) {
    QString out;
    qsizetype cursor = 0;
    for (auto it = attachmentRe().globalMatch(line); it.hasNext();) {
        auto m = it.next();
        QString path = m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2);
        checkMayBlock("markdown path probe");
        // A refused match leaves the cursor where it is, so its text is copied unchanged with the
        // next piece.
        if (!FilePaths::exists(path) || (filter && !filter(path))) continue;
        out += line.mid(cursor, m.capturedStart(0) - cursor);
        out += QStringLiteral("![") + altText(FilePaths::lastComponent(path)) + QStringLiteral("](") +
               FileLinks::chipImageAddress(path, dark) + u')';
        cursor = m.capturedEnd(0);
    }
    out += line.mid(cursor);
    return out;
}

// Wraps a resolved span, backquotes included, in a link label, so the name still renders as code.
QString linkCode(const QString& line, const FileRefs& refs) {
    if (!line.contains(u'`')) return line;
    QString out;
    qsizetype cursor = 0;
    for (auto it = unlinkedCodeSpanRe().globalMatch(line); it.hasNext();) {
        auto m = it.next();
        auto resolved = refs.resolve(m.captured(1));
        if (!resolved) continue;
        out += line.mid(cursor, m.capturedStart(0) - cursor);
        out += u'[' + m.captured(0) + QStringLiteral("](") + FileLinks::openLink(*resolved) + u')';
        cursor = m.capturedEnd(0);
    }
    out += line.mid(cursor);
    return out;
}

} // namespace

QString FileChipMarkdown::rewrite(const QString& text, bool dark, const std::optional<QString>& baseDir,
                                  PathFilter filter) {
    bool attachments = text.contains(QStringLiteral("/attachments/"));
    std::optional<FileRefs> refs;
    // Built from the whole text, so a folder named in a later line also helps to resolve names in
    // earlier ones.
    if (text.contains(u'`')) refs.emplace(text, baseDir, filter);
    if (!attachments && !refs) return text;
    QString out;
    bool fence = false;
    for (QString line : text.split(u'\n')) {
        if (text::trimmedSpacesAndTabs(line).startsWith(QStringLiteral("```"))) {
            fence = !fence;
        } else if (!fence) {
            if (attachments) line = rewriteLine(line, dark, filter);
            if (refs) line = linkCode(line, *refs);
        }
        out += line;
        out += u'\n';
    }
    // Each line got a newline, the last one too; dropping one restores the text's own ending.
    out.chop(1);
    return out;
}

// ---- Addresses

QString FileLinks::chipImageAddress(const QString& path, bool dark) {
    return QStringLiteral("didid-file://chip?path=") + encodePath(path) + QStringLiteral("&dark=") +
           (dark ? u'1' : u'0');
}

std::optional<FileLinks::ChipRequest> FileLinks::readChipImage(const QString& address) {
    if (!address.startsWith(QStringLiteral("didid-file:"))) return std::nullopt;
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery()) return std::nullopt;
    // Read the pairs by hand: the first item of each name counts.
    bool sawPath = false, sawDark = false;
    std::optional<QString> path, dark;
    for (const QString& pair : url.query(QUrl::FullyEncoded).split(u'&')) {
        qsizetype eq = pair.indexOf(u'=');
        QString name = QUrl::fromPercentEncoding((eq < 0 ? pair : pair.left(eq)).toLatin1());
        std::optional<QString> value;
        if (eq >= 0) value = QUrl::fromPercentEncoding(pair.mid(eq + 1).toLatin1());
        // Only the first "path" counts, even without "=": it then has no value and the address is
        // refused.
        if (name == u"path" && !sawPath) {
            sawPath = true;
            path = value;
        }
        if (name == u"dark" && !sawDark) {
            sawDark = true;
            dark = value;
        }
    }
    if (!path || path->isEmpty()) return std::nullopt;
    return ChipRequest{*path, dark && *dark == u"1"};
}

QString FileLinks::openLink(const QString& path) { return QStringLiteral("didid-open://") + encodePath(path); }

std::optional<QString> FileLinks::path(const QString& address) {
    if (address.startsWith(QStringLiteral("didid-open:"))) {
        QString p = QUrl(address).path(QUrl::FullyDecoded);
        if (p.isEmpty()) return std::nullopt;
        return p;
    }
    QUrl url(address);
    if (url.isLocalFile()) {
        QString p = url.toLocalFile();
        if (FilePaths::exists(p)) return p;
    }
    return std::nullopt;
}

bool isWebAddress(const QString& address) {
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) return false;
    QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// ---- Policy

LinkPolicy::LinkPolicy(QStringList roots) {
    if (!roots.isEmpty()) checkMayBlock("link policy");
    for (const QString& r : roots) {
        // The canonical path of a missing folder is empty, so such a root is dropped, and two
        // links to one folder count once.
        QString c = QFileInfo(r).canonicalFilePath();
        if (!c.isEmpty() && !roots_.contains(c)) roots_ << c;
    }
}

bool LinkPolicy::allows(const QString& path) const {
    checkMayBlock("link policy");
    if (path.isEmpty() || path.contains(QChar(0))) return false;
    QString c = QFileInfo(path).canonicalFilePath();
    if (c.isEmpty()) return false;
    // The added slash keeps "/home/ab" out of the root "/home/a". Without roots nothing is
    // allowed.
    for (const QString& r : roots_)
        if (c == r || c.startsWith(r == u"/" ? r : r + u'/')) return true;
    return false;
}

PathFilter LinkPolicy::filter() const {
    // The filter holds its own copy of the policy, so it may outlive this object.
    return [policy = *this](const QString& p) { return policy.allows(p); };
}

LinkAction LinkPolicy::decide(const QString& address) const {
    if (isWebAddress(address)) return {LinkAction::Kind::external, address};
    if (auto p = FileLinks::path(address); p && allows(*p)) return {LinkAction::Kind::file, *p};
    return {};
}

} // namespace didid
