/*
 * Turns plain inputs such as paths, sizes, flags and amounts into what the shared views draw. The
 * functions keep no state between calls beyond constant tables built on first use. FileKind::of is
 * the one entry that asks whether a path is a directory; it hands the answer to forPath, which
 * settles folders and leaves the rest to ofFile. FlowLayout's two functions go as a pair, measure
 * for the room a row needs and place for the corners, and must wrap alike.
 */
#include "ui/views/ViewValues.h"

#include "ui/views/FileRefs.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace didid {

// ---- File kinds

namespace {

struct KindRow {
    std::vector<QString> extensions;
    FileKind kind;
};

// Searched from the top by ofFile, which lowers the path's extension first, so entries here must
// be lower case. An extension listed twice would take the earlier row's kind.
const std::vector<KindRow>& kindRows() {
    static const std::vector<KindRow> rows = {
        {{"pdf"}, {"doc.richtext.fill", 0.92, 0.3, 0.27}},
        {{"png", "jpg", "jpeg", "gif", "heic", "webp", "tiff", "bmp", "svg"}, {"photo.fill", 0.25, 0.75, 0.45}},
        {{"html", "htm"}, {"chevron.left.forwardslash.chevron.right", 0.95, 0.5, 0.2}},
        {{"swift", "js", "ts", "tsx", "jsx", "py", "rb", "go", "rs", "java", "kt", "c", "cpp", "h", "m",
          "css", "scss", "sh", "json", "yml", "yaml", "toml", "xml"},
         {"curlybraces", 0.45, 0.6, 0.95}},
        {{"csv", "xlsx", "xls", "numbers", "tsv"}, {"tablecells.fill", 0.2, 0.7, 0.4}},
        {{"md", "txt", "rtf", "doc", "docx", "pages"}, {"doc.text.fill", 0.55, 0.62, 0.75}},
        {{"key", "ppt", "pptx"}, {"rectangle.on.rectangle.angled.fill", 0.95, 0.6, 0.2}},
        {{"zip", "gz", "tar", "rar", "7z"}, {"doc.zipper", 0.7, 0.6, 0.45}},
        {{"mp4", "mov", "m4v", "webm"}, {"film.fill", 0.6, 0.45, 0.9}},
        {{"mp3", "wav", "m4a", "aiff"}, {"waveform", 0.9, 0.4, 0.6}},
    };
    return rows;
}

// The extension as path operations give it: after the last "." of the last component,
// empty when the component has none or starts with its only ".".
QString extensionOf(const QString& path) {
    QString name = FilePaths::lastComponent(path);
    qsizetype dot = name.lastIndexOf(u'.');
    // A dot at 0 is a hidden file's: ".profile" has no extension, while "a.tar.gz" gives "gz".
    if (dot <= 0) return {};
    return name.mid(dot + 1);
}

} // namespace

FileKind FileKind::of(const QString& path) {
    return forPath(path, !path.endsWith(u'/') && FilePaths::isDirectory(path));
}

FileKind FileKind::forPath(const QString& path, bool isDirectory) {
    static const FileKind folder{"folder.fill", 0.4, 0.65, 0.95};
    if (path.endsWith(u'/')) return folder;
    if (isDirectory) {
        // Folders that pass for one document. "Deck.key" goes on to ofFile and gets the
        // presentation row; "Tool.app" has no row there and ends with the plain document symbol.
        static const QStringList packages = {"app", "bundle", "framework", "key", "pages", "numbers"};
        if (!packages.contains(extensionOf(path).toLower())) return folder;
    }
    return ofFile(path);
}

FileKind FileKind::ofFile(const QString& path) {
    static const FileKind other{"doc.fill", 0.6, 0.6, 0.6};
    QString ext = extensionOf(path).toLower();
    for (const KindRow& row : kindRows())
        for (const QString& e : row.extensions)
            if (ext == e) return row.kind;
    return other;
}

QString chipDisplayName(const QString& path) {
    QString name = FilePaths::lastComponent(path);
    // A drawn character takes at least one UTF-16 unit, so a name under 35 units is under 35
    // characters too and needs no boundary search.
    if (name.size() < 35) return name;
    // Counted and cut in characters as drawn, so an emoji or an accent is never split.
    std::vector<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    for (qsizetype at = 0; at >= 0 && at < name.size(); at = finder.toNextBoundary())
        starts.push_back(at);
    if (starts.size() < 35) return name;
    // Keeps the first 18 characters and the last 13 around the ellipsis, 32 in all, so the
    // extension usually stays in sight. Of 40 characters, 0 to 17 and 27 to 39 remain.
    return name.left(starts[18]) + QChar(0x2026) + name.mid(starts[starts.size() - 13]);
}

// ---- Flow layout

Size FlowLayout::measure(const std::vector<Size>& children, std::optional<double> maxWidth, double spacing) {
    double limit = maxWidth.value_or(std::numeric_limits<double>::infinity());
    double x = 0, y = 0, rowHeight = 0, used = 0;
    for (const Size& c : children) {
        // Without the test on x, a child wider than the limit would wrap from an empty first row
        // and leave a gap above itself.
        if (x > 0 && x + c.width > limit) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        x += c.width + spacing;
        // x already includes the gap after this child, which is no part of the row's width. Three
        // children of 50 by 20 with spacing 10 and a limit of 120 make rows of 110 and 50, so the
        // result is 110 by 50.
        used = std::max(used, x - spacing);
        rowHeight = std::max(rowHeight, c.height);
    }
    // A lone child wider than the limit is reported as the limit. No children give 0 by 0.
    return {std::min(limit, used), y + rowHeight};
}

std::vector<Point> FlowLayout::place(const std::vector<Size>& children, double minX, double minY, double maxX,
                                     double spacing) {
    std::vector<Point> out;
    double x = minX, y = minY, rowHeight = 0;
    for (const Size& c : children) {
        // The same wrap test as in measure, moved by minX. If one changes, the other must follow,
        // or the measured height no longer fits the rows placed.
        if (x > minX && x + c.width > maxX) {
            x = minX;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        out.push_back({x, y});
        rowHeight = std::max(rowHeight, c.height);
        x += c.width + spacing;
    }
    return out;
}

// ---- Page header

HeaderRow measureHeaderRow(double width, double titleMin, double titleIdeal, const double (&variants)[3],
                           double spacing, double reserve) {
    // The title first claims its natural width up to the reserve, and the actions choose from what
    // is left. With width 800, titleMin 100, titleIdeal 400 and the defaults, 260 is claimed and
    // 516 offered; of variants 600, 450 and 200 the compact one fits, and the title then gets 326.
    double claim = std::max(titleMin, std::min(reserve, titleIdeal));
    double offered = std::max(0.0, width - claim - spacing);
    HeaderRow row;
    // Stands when no variant fits: the minimal actions keep their natural width even beyond what
    // was offered.
    row.density = HeaderDensity::minimal;
    row.actionsWidth = variants[2];
    for (int i = 0; i < 3; ++i)
        if (variants[i] <= offered) {
            // The cast needs HeaderDensity to list its values in the order of the variants.
            row.density = static_cast<HeaderDensity>(i);
            row.actionsWidth = variants[i];
            break;
        }
    double titleOffer = std::max(titleMin, width - row.actionsWidth - spacing);
    row.titleWidth = std::min(titleOffer, std::max(titleIdeal, titleMin));
    return row;
}

// ---- Status and fills

QString statusWord(EmployeeStatus status) {
    switch (status) {
    case EmployeeStatus::offline: return QStringLiteral("Offline");
    case EmployeeStatus::idle: return QStringLiteral("Idle");
    case EmployeeStatus::queued: return QStringLiteral("Queued");
    case EmployeeStatus::working: return QStringLiteral("Working");
    case EmployeeStatus::waitingOnHuman: return QStringLiteral("Needs you");
    case EmployeeStatus::blocked: return QStringLiteral("Blocked");
    case EmployeeStatus::error: return QStringLiteral("Error");
    case EmployeeStatus::paused: return QStringLiteral("Paused");
    }
    return {};
}

// The first state that holds decides: prominent, then active, then pressed, then hover. Hover
// changes nothing on an active button, and enabled counts for plain hover alone.
double Fills::headerButton(bool prominent, bool active, bool pressed, bool hovered, bool enabled) {
    if (prominent) return pressed ? 0.18 : hovered ? 0.14 : 0.10;
    if (active) return pressed ? 0.16 : 0.11;
    if (pressed) return 0.11;
    return hovered && enabled ? 0.07 : 0;
}

double Fills::hoverRow(bool selected, bool hovering) { return selected ? 0.09 : hovering ? 0.05 : 0; }
double Fills::searchField(bool focused, bool hovering) { return focused ? 0.08 : hovering ? 0.065 : 0.05; }
double Fills::searchBorder(bool focused) { return focused ? 0.14 : 0; }
double Fills::fileChip(bool hovering) { return hovering ? 0.09 : 0.05; }
double Fills::tabTextOpacity(bool selected, bool hovering) { return selected || hovering ? 1.0 : 0.85; }

// ---- Relative time and money

namespace {

QString fromIcu(const icu::UnicodeString& s) {
    // Both sides are UTF-16, and this constructor copies the units, so the result does not depend
    // on the ICU string's life.
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

} // namespace


// Gives an empty string when ICU reports a failure at one of its steps. Digits outside 0 to 20 are
// brought to the nearer end.
QString money(double value, int digits, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto f = icu::number::NumberFormatter::withLocale(icu::Locale(locale.c_str()))
                 .unit(icu::CurrencyUnit(u"USD", status))
                 .precision(icu::number::Precision::fixedFraction(std::clamp(digits, 0, 20)));
    if (U_FAILURE(status)) return {};
    auto formatted = f.formatDouble(value, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out = formatted.toString(status);
    if (U_FAILURE(status)) return {};
    return fromIcu(out);
}

} // namespace didid
