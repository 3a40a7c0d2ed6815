// The Markdown view's model: cmark-gfm's parse into blocks and their conversion for the
// view (no crash, quotes and lists nested at most the bounded depth, however deep the
// text nests), inline runs, and a text parsed as it grows giving what one parse gives.

#include "FuzzCheck.h"

#include "ui/views/MarkdownModel.h"

#include <QString>

using namespace didid;

namespace fuzz_markdown {

int depthOf(const std::vector<MdBlock>& blocks) {
    int deepest = 0;
    for (const MdBlock& b : blocks) {
        int inner = depthOf(b.children);
        for (const auto& it : b.items) inner = std::max(inner, depthOf(it.blocks));
        bool box = b.kind == MdBlock::Kind::quote || b.kind == MdBlock::Kind::list;
        deepest = std::max(deepest, inner + (box ? 1 : 0));
    }
    return deepest;
}

InlineStyle styleFor(size_t seed) {
    InlineStyle s;
    s.webImages = seed % 2 == 0;
    s.linkColor = QStringLiteral("#4a4cdb");
    s.chipSize = [](const QString&) { return std::pair<double, double>{80, 19}; };
    return s;
}

DIDID_FUZZ_TARGET(markdown) {
    auto bytes = fuzz::text(data, size);
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    InlineStyle style = styleFor(size);
    MarkdownTheme theme = MarkdownTheme::forSize(size % 3 == 0 ? 13 : 14);
    auto blocks = MarkdownModel::parse(text, style, theme);
    FUZZ_CHECK(depthOf(blocks) <= MarkdownModel::maxNesting);
    QVariantList whole = MarkdownModel::toVariant(blocks);
    FUZZ_CHECK(whole.size() == static_cast<qsizetype>(blocks.size()));
    (void)MarkdownModel::inlineHtml(text, style);
    // Streamed in a few steps: the same blocks as one parse.
    fuzz::Steps steps(size);
    MdStream stream;
    for (qsizetype at = 0; at < text.size();) {
        at = std::min(text.size(), at + static_cast<qsizetype>(steps.upTo(static_cast<size_t>(text.size()) / 3 + 1)));
        stream = MarkdownModel::parseGrowing(&stream, text.left(at), style, theme);
    }
    if (!text.isEmpty()) FUZZ_CHECK(stream.values == whole);
    return 0;
}

} // namespace fuzz_markdown
