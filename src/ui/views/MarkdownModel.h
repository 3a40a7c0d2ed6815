#pragma once

// Markdown as a list of blocks for the Markdown view, parsed with cmark-gfm (tables,
// strikethrough, autolinks, task lists, tag filter). Inline content becomes the small rich
// text subset the text items draw; all of it is escaped text built here, so no HTML or
// script from the source ever reaches the text item. Links keep their address only when
// it is a web address or a file link (the click is checked again by LinkPolicy); images
// are chips (didid-file), web images (or links to them), or their label.

#include "ui/views/FileRefs.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace didid {

// Sizes, spacings and weights of the text theme, from one base size.
struct MarkdownTheme {
    double size = 14;
    bool roomy = true;
    std::optional<double> baseOpacity; // primary at 88% when roomy; unset when compact
    double paragraphLineSpacing = 0, paragraphTop = 0, paragraphBottom = 0;
    double headingSize[6] = {};
    double headingTop[6] = {}, headingBottom[6] = {};
    double quoteTop = 2, quoteBottom = 10;
    double listItemLineSpacing = 0, listItemTop = 0, listItemBottom = 0;
    double codeSize = 0, codeLineSpacing = 0, codeTop = 0, codeBottom = 0, codePadding = 0;
    double tableTop = 0, tableBottom = 0, cellSize = 0, cellLineSpacing = 0, cellPadV = 0, cellPadH = 0;
    double inlineCodeSize = 0;
    double columnSpacing = 0;   // between blocks of the chip column
    double listRowSpacing = 0;  // between rows of a chip list
    double chipLineSpacing = 0; // rich text with chips

    static MarkdownTheme forSize(double size);
};

// How inline content is written.
struct InlineStyle {
    double size = 14;
    bool dark = false;
    // The primary colour as "r,g,b" (0–255) for translucent code backgrounds.
    QString primaryRgb = QStringLiteral("0,0,0");
    // The colour of links as CSS ("#4a4cdb"); empty: the text item's default.
    QString linkColor;
    // Whether web images are loaded pictures; otherwise each is a link to its address, so
    // drawing a text never fetches anything. Off unless a caller trusts the text.
    bool webImages = false;
    // Width and height of an inline chip picture for a path.
    std::function<std::pair<double, double>(const QString& path)> chipSize;
    // Whether a chip's path is a folder (its picture shows one); unset, every chip is a file.
    std::function<bool(const QString& path)> chipIsFolder;
};

struct MdBlock {
    enum class Kind { paragraph, heading, quote, list, code, table, rule, images };
    struct Item {
        QString marker;
        int task = -1; // -1 no check box, 0 open, 1 done
        std::vector<MdBlock> blocks;
    };
    struct Image {
        QString source; // image://didid-chip/… or a web address
        QString alt;
        bool chip = false;
    };
    Kind kind = Kind::paragraph;
    int level = 0;         // heading level
    QString html;          // paragraph, heading
    QString code, info;    // code block
    std::vector<MdBlock> children; // quote
    std::vector<Item> items;       // list
    bool ordered = false;
    std::vector<QString> header;                // table
    std::vector<std::vector<QString>> rows;     // table body
    std::vector<int> aligns;                    // 0 none, 1 left, 2 centre, 3 right
    std::vector<Image> images;
    double top = 0, bottom = 0; // margins from the theme
    double gap = 0;             // space above this block inside its parent
};

// The parse of a text that grows at its end (a streamed reply), kept to parse the next
// version: only the last two top-level blocks and what follows are parsed again (the blocks
// before are closed), and the blocks before keep their values.
struct MdStream {
    QString markdown;
    std::vector<MdBlock> blocks;
    std::vector<qsizetype> starts; // where each top-level block begins in `markdown`, -1 if unknown
    QVariantList values;           // toVariant of `blocks`
    size_t reparsedFrom = 0;       // the first block the last parse made anew
};

namespace MarkdownModel {
// The libraries the parse opens with its first use (tests name missing ones). While they
// cannot be opened, a text is its escaped self as one paragraph.
struct CmarkLibraries {
    const char* core = "libcmark-gfm.so.0.29.0.gfm.6";
    const char* extensions = "libcmark-gfm-extensions.so.0.29.0.gfm.6";
};
// Quotes and lists nest at most this deep; the blocks inside deeper ones follow one another
// at the last level.
constexpr int maxNesting = 6;
std::vector<MdBlock> parse(const QString& markdown, const InlineStyle& style, const MarkdownTheme& theme,
                           const CmarkLibraries& libraries = {});
// One run of inline Markdown (no blocks), whitespace at both ends kept.
QString inlineHtml(const QString& text, const InlineStyle& style, const CmarkLibraries& libraries = {});
// The rich text of a paragraph of runs: text runs as inline Markdown each on its own,
// file runs as chip pictures that are links to the file.
QString chipTextHtml(const std::vector<RichRun>& runs, const InlineStyle& style);
// The provider address of a chip picture.
QString chipImageSource(const QString& path, bool dark, bool folder = false);
QVariantList toVariant(const std::vector<MdBlock>& blocks);
// Runs of paragraphs, headings and lists of paragraphs (values of `toVariant`) joined into one
// block each, {kind "text", gap, parts}, drawn as one text item (an item per block costs far
// more than its text); quotes get theirs inside. A run closes past `runLimit` characters, so
// a growing text lays out a bounded run again, and earlier runs stay as they were.
QVariantList joinTextRuns(const QVariantList& blocks, qsizetype runLimit = 2048);
// The blocks of `markdown` and their values, from `previous` (a parse with the same style and
// theme) where `markdown` only adds to its text.
MdStream parseGrowing(const MdStream* previous, const QString& markdown, const InlineStyle& style,
                      const MarkdownTheme& theme, const CmarkLibraries& libraries = {});
QString escape(const QString& text);
// Whether `text` reads as one paragraph of itself: no character or line start that Markdown,
// a link or a file chip would draw otherwise. Such a text may be drawn as its escaped self,
// without a document (most streamed lines are).
bool isPlainParagraph(const QString& text);
} // namespace MarkdownModel

} // namespace didid
