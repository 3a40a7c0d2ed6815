/*
 * Finds the files and folders that a Markdown text mentions and cuts the text around them.
 * FileRefs first gathers search folders from the text itself, then resolve() turns one mention
 * into an existing, allowed path, and runs() applies that to every code span and bare path.
 * RichBlocks::split cuts the text into chunks at blank lines, chunks into segments by line type,
 * and asks runs() about paragraphs and flat lists. Whatever mentions no file is gathered and
 * handed on as Markdown source, in its original order.
 */
#include "ui/views/FileRefs.h"

#include "core/runtime/ThreadRole.h"
#include "ui/model/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <pwd.h>

namespace didid {

namespace {

// \w, \s and \d follow Unicode, as the reference engine does.
const QRegularExpression& codeSpanRe() {
    static const QRegularExpression re(QStringLiteral("`([^`\\n]+)`"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
const QRegularExpression& barePathRe() {
    // A match starts with "/" or "~/" and not straight after a word character, slash, backquote or
    // bracket, so the path part of a web address and the middle of "a/b" are left out.
    static const QRegularExpression re(QStringLiteral("(?<![\\w/`(\\[\\]])(~?/(?:[\\w.@+\\-]+/)*[\\w.@+\\-]+/?)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
const QRegularExpression& listMarkerRe() {
    // Group 1 is the marker, and the match ends where the item's text begins: for "12. x" the
    // marker is "12." and the text starts at 4.
    static const QRegularExpression re(QStringLiteral("^\\s{0,3}([-*+]|\\d{1,3}[.)])\\s+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool overlaps(qsizetype aStart, qsizetype aEnd, qsizetype bStart, qsizetype bEnd) {
    // The ends are exclusive, so ranges that only touch, such as 0 to 5 and 5 to 9, do not
    // overlap.
    return std::max(aStart, bStart) < std::min(aEnd, bEnd);
}

bool startsWithFence(const QString& line) {
    return text::trimmedSpacesAndTabs(line).startsWith(QStringLiteral("```"));
}

} // namespace

// ---- Paths

QString FilePaths::expandTilde(const QString& s) {
    if (!s.startsWith(u'~')) return s;
    qsizetype slash = s.indexOf(u'/');
    // "~root/x" has its slash at 5, which gives the user "root" and the rest "/x"; without a slash
    // the length -1 takes everything after the tilde.
    QString user = s.mid(1, slash < 0 ? -1 : slash - 1);
    QString rest = slash < 0 ? QString() : s.mid(slash);
    QString home;
    if (user.isEmpty()) {
        home = QDir::homePath();
    } else {
        QByteArray name = user.toLocal8Bit();
        // The lookup takes a C string, so a NUL would cut the name short and could find another
        // user.
        if (name.contains('\0')) return s;
        const passwd* pw = ::getpwnam(name.constData());
        if (!pw || !pw->pw_dir) return s;
        home = QString::fromLocal8Bit(pw->pw_dir);
    }
    // A home of "/" joined with "/x" would otherwise start with two slashes.
    if (home.endsWith(u'/') && rest.startsWith(u'/')) home.chop(1);
    return home + rest;
}

bool FilePaths::exists(const QString& path) {
    checkMayBlock("file reference");
    if (path.isEmpty() || path.contains(QChar(0))) return false;
    return QFileInfo::exists(path);
}

bool FilePaths::isDirectory(const QString& path) {
    checkMayBlock("file reference");
    if (path.isEmpty() || path.contains(QChar(0))) return false;
    return QFileInfo(path).isDir();
}

QString FilePaths::join(const QString& folder, const QString& relative) {
    // Trailing slashes go, but a lone "/" stays: "/a//" with "b" gives "/a/b", and "/" with "b"
    // gives "/b".
    QString f = folder;
    while (f.size() > 1 && f.endsWith(u'/')) f.chop(1);
    if (f == u"/") return f + relative;
    if (f.isEmpty()) return relative;
    return f + u'/' + relative;
}

QString FilePaths::lastComponent(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    if (p == u"/") return p;
    qsizetype slash = p.lastIndexOf(u'/');
    return slash < 0 ? p : p.mid(slash + 1);
}

// ---- FileRefs

QStringList FileRefs::candidates(const QString& text) {
    QStringList out;
    for (auto it = codeSpanRe().globalMatch(text); it.hasNext();) out << it.next().captured(1);
    // A bare path inside a longer code span is listed as well: "`cd /a`" yields both "cd /a" and
    // "/a".
    for (auto it = barePathRe().globalMatch(text); it.hasNext();) out << it.next().captured(1);
    return out;
}

FileRefs::FileRefs(const QString& text, const std::optional<QString>& baseDir, PathFilter filter)
    : filter_(std::move(filter)) {
    checkMayBlock("markdown path probe");
    for (const QString& c : candidates(text)) {
        QString t = FilePaths::expandTilde(text::trimmedSpacesAndTabs(c));
        // Folders the text names come before the base folder, in order of mention, so they win
        // when both hold a relative name. The filter is not asked here; resolve() applies it to
        // the final path.
        if (t.startsWith(u'/') && FilePaths::isDirectory(t)) searchDirs_ << t;
    }
    if (baseDir) searchDirs_ << *baseDir;
}

// Absolute paths need only exist and be allowed, and may hold spaces. Relative names pass stricter
// tests first, because most code spans are code and not files.
std::optional<QString> FileRefs::resolve(const QString& raw) const {
    checkMayBlock("markdown path probe");
    QString t = FilePaths::expandTilde(text::trimmedSpacesAndTabs(raw));
    if (t.isEmpty() || t.size() > 399) return std::nullopt;
    if (t.contains(u'\n')) return std::nullopt;
    if (t.startsWith(u'/')) {
        if (FilePaths::exists(t) && allowed(t)) return t;
        return std::nullopt;
    }
    if (t.contains(u' ')) return std::nullopt;
    // A bare word such as "main" is not taken for a file; "main.cpp" and "src/main" are.
    if (!t.contains(u'.') && !t.contains(u'/')) return std::nullopt;
    if (t.contains(u'(')) return std::nullopt;
    // Names such as ".config" and "../x" are refused, while "./x" goes on to the search folders.
    if (t.startsWith(u'.') && !t.startsWith(QStringLiteral("./"))) return std::nullopt;
    for (const QString& dir : searchDirs_) {
        QString joined = FilePaths::join(dir, t);
        if (FilePaths::exists(joined)) {
            // The first folder that holds the path decides; a refused one refuses.
            if (allowed(joined)) return joined;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::vector<RichRun> FileRefs::runs(const QString& text) const {
    struct Hit {
        qsizetype start, end;
        QString path;
    };
    std::vector<Hit> hits;
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    for (auto it = codeSpanRe().globalMatch(text); it.hasNext();) {
        auto m = it.next();
        // Kept even when the span names no file, so that a bare path inside it is not cut out of
        // the code below.
        spans.emplace_back(m.capturedStart(0), m.capturedEnd(0));
        if (auto p = resolve(m.captured(1))) hits.push_back({m.capturedStart(0), m.capturedEnd(0), *p});
    }
    for (auto it = barePathRe().globalMatch(text); it.hasNext();) {
        auto m = it.next();
        qsizetype s = m.capturedStart(0), e = m.capturedEnd(0);
        bool skip = false;
        for (const Hit& h : hits)
            if (overlaps(s, e, h.start, h.end)) skip = true;
        for (const auto& [a, b] : spans)
            if (overlaps(s, e, a, b)) skip = true;
        if (skip) continue;
        if (auto p = resolve(m.captured(1))) hits.push_back({s, e, *p});
    }
    // Code spans were collected before bare paths, so the hits must be put in text order before
    // the cursor moves over them.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.start < b.start; });
    std::vector<RichRun> out;
    qsizetype cursor = 0;
    for (const Hit& h : hits) {
        // "see `a.txt` now" becomes the text "see ", a file and the text " now"; two hits side by
        // side get no empty run between them.
        if (cursor < h.start) out.push_back(RichRun::text(text.mid(cursor, h.start - cursor)));
        out.push_back(RichRun::file(h.path));
        cursor = h.end;
    }
    if (cursor < text.size()) out.push_back(RichRun::text(text.mid(cursor)));
    return out;
}

// ---- RichBlocks

namespace {

struct Segment {
    enum class Kind { text, list, other };
    Kind kind;
    QStringList lines;
    // Set when a marker line in the list is indented by two or more spaces; such a list is not
    // turned into items.
    bool nested = false;
};

// Cuts at blank lines, except inside a fence, so a code block with empty lines stays whole. An
// unclosed fence runs to the end of the text.
QStringList chunks(const QString& text) {
    QStringList out, current;
    bool fence = false;
    for (const QString& line : text.split(u'\n')) {
        QString t = text::trimmedSpacesAndTabs(line);
        if (t.startsWith(QStringLiteral("```"))) {
            fence = !fence;
            current << line;
        } else if (fence) {
            current << line;
        } else if (t.isEmpty()) {
            if (!current.isEmpty()) {
                out << current.join(u'\n');
                current.clear();
            }
        } else {
            current << line;
        }
    }
    if (!current.isEmpty()) out << current.join(u'\n');
    return out;
}

bool isNestedMarker(const QString& line) {
    qsizetype spaces = 0;
    while (spaces < line.size() && line[spaces] == u' ') ++spaces;
    // Matched against the trimmed line, since the marker pattern itself accepts at most three
    // spaces in front.
    return spaces >= 2 && listMarkerRe().match(text::trimmedSpacesAndTabs(line)).hasMatch();
}

std::vector<Segment> segments(const QString& chunk) {
    std::vector<Segment> out;
    QStringList lines = chunk.split(u'\n');
    if (lines.isEmpty()) return out;
    // Only a chunk that opens with a fence is taken whole; other chunks are sorted line by line.
    if (startsWithFence(lines.first())) {
        out.push_back({Segment::Kind::other, lines});
        return out;
    }
    for (const QString& line : lines) {
        QString t = text::trimmedSpacesAndTabs(line);
        auto last = [&](Segment::Kind k) { return !out.empty() && out.back().kind == k; };
        if (t.startsWith(u'#') || t.startsWith(u'>') || t.startsWith(u'|')) {
            if (last(Segment::Kind::other)) out.back().lines << line;
            else out.push_back({Segment::Kind::other, {line}});
        } else if (listMarkerRe().match(line).hasMatch() ||
                   (!line.isEmpty() && line[0] == u' ' && last(Segment::Kind::list))) {
            bool nested = isNestedMarker(line);
            if (last(Segment::Kind::list)) {
                out.back().lines << line;
                out.back().nested = out.back().nested || nested;
            } else {
                out.push_back({Segment::Kind::list, {line}, nested});
            }
        } else {
            if (last(Segment::Kind::text)) out.back().lines << line;
            else out.push_back({Segment::Kind::text, {line}});
        }
    }
    return out;
}

bool hasFile(const std::vector<RichRun>& runs) {
    return std::any_of(runs.begin(), runs.end(), [](const RichRun& r) { return r.isFile(); });
}

} // namespace

std::vector<RichBlock> RichBlocks::split(const QString& text, const std::optional<QString>& baseDir,
                                         PathFilter filter) {
    // Without a slash or a backquote no file can be named, so the text is returned whole and the
    // disk is not touched.
    if (!text.contains(u'/') && !text.contains(u'`')) return {RichBlock::markdown(text)};
    FileRefs refs(text, baseDir, std::move(filter));
    std::vector<RichBlock> blocks;
    QStringList pending;
    // Must run before a block with chips is added, or the Markdown gathered so far would end up
    // after it.
    auto flush = [&] {
        if (pending.isEmpty()) return;
        blocks.push_back(RichBlock::markdown(pending.join(u'\n')));
        pending.clear();
    };
    for (const QString& chunk : chunks(text)) {
        for (const Segment& seg : segments(chunk)) {
            if (seg.kind == Segment::Kind::text) {
                // Lines are joined with a space for the runs, as a soft line break reads, but a
                // paragraph without files keeps its own line breaks.
                auto runs = refs.runs(seg.lines.join(u' '));
                if (hasFile(runs)) {
                    flush();
                    blocks.push_back(RichBlock::paragraph(std::move(runs)));
                } else {
                    pending << seg.lines.join(u'\n');
                }
            } else if (seg.kind == Segment::Kind::other || seg.nested) {
                // Items of a RichBlock hold only runs, with no room for a list inside, so nested
                // lists stay Markdown.
                pending << seg.lines.join(u'\n');
            } else {
                std::vector<RichBlock::Item> items;
                for (const QString& line : seg.lines) {
                    auto m = listMarkerRe().match(line);
                    if (m.hasMatch()) {
                        QString marker = m.captured(1);
                        // Any of "-", "*" and "+" is shown as a bullet; a number such as "3." is
                        // kept as written.
                        if (!marker.isEmpty() && !marker[0].isDigit()) marker = QStringLiteral("\u2022");
                        items.push_back({marker, refs.runs(line.mid(m.capturedEnd(0)))});
                    } else if (!items.empty()) {
                        // A continuation line joins the item above; the space in front stands for
                        // the line break.
                        auto more = refs.runs(u' ' + text::trimmedSpacesAndTabs(line));
                        items.back().runs.insert(items.back().runs.end(), more.begin(), more.end());
                    }
                }
                bool any = std::any_of(items.begin(), items.end(), [](const auto& i) { return hasFile(i.runs); });
                if (any) {
                    flush();
                    blocks.push_back(RichBlock::list(std::move(items)));
                } else {
                    pending << seg.lines.join(u'\n');
                }
            }
        }
        // The empty entry puts back the blank line between chunks, without which two paragraphs
        // would merge into one.
        if (!pending.isEmpty()) pending << QString();
    }
    while (!pending.isEmpty() && pending.last().isEmpty()) pending.removeLast();
    flush();
    return blocks;
}

} // namespace didid
