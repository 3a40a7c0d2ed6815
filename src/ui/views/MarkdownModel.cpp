#include "ui/views/MarkdownModel.h"

#include "ui/views/FileChipMarkdown.h"

#include <QUrl>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>

namespace didid {

// ---- Theme

MarkdownTheme MarkdownTheme::forSize(double s) {
    MarkdownTheme t;
    t.size = s;
    t.roomy = s >= 14;
    bool r = t.roomy;
    if (r) t.baseOpacity = 0.88;
    t.paragraphLineSpacing = (r ? 0.52 : 0.32) * s;
    t.paragraphTop = 0;
    t.paragraphBottom = r ? 16 : 9;
    const double scale[6] = {1.3, 1.15, 1.0, 1.0, 0.875, 0.85};
    const double topR[3] = {24, 22, 18}, botR[3] = {10, 8, 6}, topC[3] = {14, 14, 12}, botC[3] = {8, 6, 4};
    for (int i = 0; i < 6; ++i) {
        t.headingSize[i] = s * scale[i];
        int k = std::min(i, 2);
        t.headingTop[i] = r ? topR[k] : topC[k];
        t.headingBottom[i] = r ? botR[k] : botC[k];
    }
    t.listItemLineSpacing = (r ? 0.45 : 0.32) * s;
    t.listItemTop = t.listItemBottom = r ? 5 : 3;
    t.codeSize = s * 0.88;
    t.codeLineSpacing = 0.3 * t.codeSize;
    t.codeTop = r ? 6 : 4;
    t.codeBottom = r ? 16 : 8;
    t.codePadding = r ? 14 : 10;
    t.tableTop = r ? 6 : 4;
    t.tableBottom = r ? 18 : 10;
    t.cellSize = s * 0.95;
    t.cellLineSpacing = 0.25 * t.cellSize;
    t.cellPadV = r ? 8 : 6;
    t.cellPadH = r ? 12 : 10;
    t.inlineCodeSize = s * 0.92;
    t.columnSpacing = r ? 16 : 9;
    t.listRowSpacing = r ? 9 : 6;
    t.chipLineSpacing = s * (r ? 0.46 : 0.42);
    return t;
}

// ---- Inline

namespace {

struct NodeDeleter {
    void operator()(cmark_node* n) const { cmark_node_free(n); }
};
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;

NodePtr parseDocument(const QString& text) {
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist", "tagfilter"})
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, ext);
    QByteArray utf8 = text.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), static_cast<size_t>(utf8.size()));
    NodePtr doc(cmark_parser_finish(parser));
    cmark_parser_free(parser);
    return doc;
}

QString str(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
QString typeName(cmark_node* n) { return str(cmark_node_get_type_string(n)); }

QString escapeAttr(const QString& s) { return MarkdownModel::escape(s).replace(u'"', QStringLiteral("&quot;")); }

bool linkAllowed(const QString& url) {
    return isWebAddress(url) || url.startsWith(QStringLiteral("didid-open:")) || QUrl(url).isLocalFile();
}

// The text of an inline subtree, walked without recursion: agent text may nest emphasis or
// images thousands deep.
QString plainText(cmark_node* n) {
    QString out;
    cmark_iter* it = cmark_iter_new(n);
    for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
        cmark_node* c = cmark_iter_get_node(it);
        if (ev != CMARK_EVENT_ENTER || c == n) continue;
        cmark_node_type t = cmark_node_get_type(c);
        if (t == CMARK_NODE_TEXT || t == CMARK_NODE_CODE || t == CMARK_NODE_HTML_INLINE) out += str(cmark_node_get_literal(c));
        else if (t == CMARK_NODE_SOFTBREAK || t == CMARK_NODE_LINEBREAK) out += u' ';
    }
    cmark_iter_free(it);
    return out;
}

QString codeSpanHtml(const QString& literal, const InlineStyle& st) {
    QString text = MarkdownModel::escape(literal).replace(QStringLiteral("  "), QStringLiteral(" &nbsp;"));
    return QStringLiteral("<span style=\"font-family:'DejaVu Sans Mono',monospace; font-size:%1px; "
                          "background-color:rgba(%2,0.07);\">%3</span>")
        .arg(QString::number(st.size * 0.92, 'g', 4), st.primaryRgb, text);
}

QString imageHtml(const QString& url, const QString& alt, const InlineStyle& st) {
    if (auto chip = FileLinks::readChipImage(url)) {
        auto [w, h] = st.chipSize ? st.chipSize(chip->path) : std::pair<double, double>{0, 0};
        QString size = w > 0 ? QStringLiteral(" width=\"%1\" height=\"%2\"").arg(qRound(w)).arg(qRound(h)) : QString();
        return QStringLiteral("<img src=\"%1\"%2 align=\"middle\"/>")
            .arg(escapeAttr(MarkdownModel::chipImageSource(chip->path, chip->dark)), size);
    }
    if (isWebAddress(url) && st.webImages) return QStringLiteral("<img src=\"%1\"/>").arg(escapeAttr(url));
    if (isWebAddress(url)) {
        QString color = st.linkColor.isEmpty() ? QString() : QStringLiteral(" style=\"color:%1\"").arg(escapeAttr(st.linkColor));
        return QStringLiteral("<a href=\"%1\"%2>%3</a>")
            .arg(escapeAttr(url), color, MarkdownModel::escape(alt.trimmed().isEmpty() ? url : alt));
    }
    return MarkdownModel::escape(alt);
}

bool hasWebImage(cmark_node* p) {
    for (cmark_node* n = cmark_node_first_child(p); n; n = cmark_node_next(n))
        if (cmark_node_get_type(n) == CMARK_NODE_IMAGE && isWebAddress(str(cmark_node_get_url(n)))) return true;
    return false;
}

// Past this many nested spans (emphasis, links), the rest is plain text: the rich text
// item's own parser nests as deep as the markup does.
constexpr int maxInlineDepth = 16;

void inlines(cmark_node* parent, QString& out, const InlineStyle& st, int depth = 0) {
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
        cmark_node_type type = cmark_node_get_type(n);
        if (depth >= maxInlineDepth && cmark_node_first_child(n) && type != CMARK_NODE_IMAGE) {
            out += MarkdownModel::escape(plainText(n));
            continue;
        }
        switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_FOOTNOTE_REFERENCE: out += MarkdownModel::escape(str(cmark_node_get_literal(n))); break;
        case CMARK_NODE_SOFTBREAK: out += u' '; break;
        case CMARK_NODE_LINEBREAK: out += QStringLiteral("<br/>"); break;
        case CMARK_NODE_CODE: out += codeSpanHtml(str(cmark_node_get_literal(n)), st); break;
        case CMARK_NODE_EMPH:
            out += QStringLiteral("<i>");
            inlines(n, out, st, depth + 1);
            out += QStringLiteral("</i>");
            break;
        case CMARK_NODE_STRONG:
            out += QStringLiteral("<b>");
            inlines(n, out, st, depth + 1);
            out += QStringLiteral("</b>");
            break;
        case CMARK_NODE_LINK: {
            QString url = str(cmark_node_get_url(n));
            bool keep = linkAllowed(url);
            if (keep) {
                QString color = st.linkColor.isEmpty() ? QString()
                                                       : QStringLiteral(" style=\"color:%1\"").arg(escapeAttr(st.linkColor));
                out += QStringLiteral("<a href=\"%1\"%2>").arg(escapeAttr(url), color);
            }
            inlines(n, out, st, depth + 1);
            if (keep) out += QStringLiteral("</a>");
            break;
        }
        case CMARK_NODE_IMAGE: out += imageHtml(str(cmark_node_get_url(n)), plainText(n), st); break;
        default:
            if (typeName(n) == u"strikethrough") {
                out += QStringLiteral("<s>");
                inlines(n, out, st, depth + 1);
                out += QStringLiteral("</s>");
            } else {
                inlines(n, out, st, depth + 1);
            }
        }
    }
}

// A paragraph made only of images (and the breaks between them).
bool onlyImages(cmark_node* p) {
    bool any = false;
    for (cmark_node* n = cmark_node_first_child(p); n; n = cmark_node_next(n)) {
        cmark_node_type t = cmark_node_get_type(n);
        if (t == CMARK_NODE_IMAGE) any = true;
        else if (t == CMARK_NODE_SOFTBREAK || t == CMARK_NODE_LINEBREAK) continue;
        else if (t == CMARK_NODE_TEXT && str(cmark_node_get_literal(n)).trimmed().isEmpty()) continue;
        else return false;
    }
    return any;
}

QString bulletFor(int depth) {
    static const QString bullets[] = {QStringLiteral("\u2022"), QStringLiteral("\u25E6"), QStringLiteral("\u25AA")};
    return bullets[depth % 3];
}

void margins(MdBlock& b, const MarkdownTheme& t) {
    switch (b.kind) {
    case MdBlock::Kind::paragraph:
    case MdBlock::Kind::images: b.top = t.paragraphTop; b.bottom = t.paragraphBottom; break;
    case MdBlock::Kind::heading: b.top = t.headingTop[b.level - 1]; b.bottom = t.headingBottom[b.level - 1]; break;
    case MdBlock::Kind::quote: b.top = t.quoteTop; b.bottom = t.quoteBottom; break;
    case MdBlock::Kind::list: b.top = t.listItemTop; b.bottom = t.listItemBottom; break;
    case MdBlock::Kind::code: b.top = t.codeTop; b.bottom = t.codeBottom; break;
    case MdBlock::Kind::table: b.top = t.tableTop; b.bottom = t.tableBottom; break;
    case MdBlock::Kind::rule: b.top = b.bottom = t.roomy ? 16 : 9; break;
    }
}

// Neighbouring margins do not add up: the larger one is the space between two blocks.
void gaps(std::vector<MdBlock>& blocks) {
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i].gap = i == 0 ? 0 : std::max(blocks[i - 1].bottom, blocks[i].top);
}

// A block without blocks inside; false for a kind the view does not show.
bool leafBlock(cmark_node* n, MdBlock& b, const InlineStyle& st) {
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_PARAGRAPH:
        // Web images that are not loaded read as links in running text.
        if (onlyImages(n) && (st.webImages || !hasWebImage(n))) {
            b.kind = MdBlock::Kind::images;
            for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
                if (cmark_node_get_type(c) != CMARK_NODE_IMAGE) continue;
                QString url = str(cmark_node_get_url(c));
                MdBlock::Image img{{}, plainText(c), false};
                if (auto chip = FileLinks::readChipImage(url)) {
                    img.source = MarkdownModel::chipImageSource(chip->path, chip->dark);
                    img.chip = true;
                } else if (isWebAddress(url)) {
                    img.source = url;
                }
                b.images.push_back(img);
            }
        } else {
            b.kind = MdBlock::Kind::paragraph;
            inlines(n, b.html, st);
        }
        return true;
    case CMARK_NODE_HEADING:
        b.kind = MdBlock::Kind::heading;
        b.level = std::clamp(cmark_node_get_heading_level(n), 1, 6);
        inlines(n, b.html, st);
        return true;
    case CMARK_NODE_CODE_BLOCK: {
        b.kind = MdBlock::Kind::code;
        b.code = str(cmark_node_get_literal(n));
        if (b.code.endsWith(u'\n')) b.code.chop(1);
        b.info = str(cmark_node_get_fence_info(n));
        return true;
    }
    case CMARK_NODE_HTML_BLOCK: {
        // Raw HTML is shown as the text it is.
        b.kind = MdBlock::Kind::paragraph;
        QString literal = str(cmark_node_get_literal(n));
        while (literal.endsWith(u'\n')) literal.chop(1);
        b.html = MarkdownModel::escape(literal).replace(u'\n', QStringLiteral("<br/>"));
        return true;
    }
    case CMARK_NODE_THEMATIC_BREAK: b.kind = MdBlock::Kind::rule; return true;
    default: {
        if (typeName(n) != u"table") return false;
        b.kind = MdBlock::Kind::table;
        int columns = cmark_gfm_extensions_get_table_columns(n);
        const uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(n);
        for (int i = 0; i < columns; ++i) {
            char a = aligns ? static_cast<char>(aligns[i]) : 0;
            b.aligns.push_back(a == 'l' ? 1 : a == 'c' ? 2 : a == 'r' ? 3 : 0);
        }
        for (cmark_node* row = cmark_node_first_child(n); row; row = cmark_node_next(row)) {
            std::vector<QString> cells;
            for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
                QString html;
                inlines(cell, html, st);
                cells.push_back(html);
            }
            while (static_cast<int>(cells.size()) < columns) cells.emplace_back();
            if (cmark_gfm_extensions_get_table_row_is_header(row)) b.header = std::move(cells);
            else b.rows.push_back(std::move(cells));
        }
        return true;
    }
    }
}

bool isBox(cmark_node* n) {
    cmark_node_type t = cmark_node_get_type(n);
    return t == CMARK_NODE_BLOCK_QUOTE || t == CMARK_NODE_LIST || t == CMARK_NODE_ITEM;
}

// The blocks inside quotes and lists nested past the limit, one after another at this
// level, walked without recursion.
void flattened(cmark_node* box, std::vector<MdBlock>& out, const InlineStyle& st, const MarkdownTheme& t) {
    cmark_node* n = cmark_node_first_child(box);
    while (n) {
        if (isBox(n) && cmark_node_first_child(n)) {
            n = cmark_node_first_child(n);
            continue;
        }
        MdBlock b;
        if (!isBox(n) && leafBlock(n, b, st)) {
            margins(b, t);
            out.push_back(std::move(b));
        }
        while (n != box && !cmark_node_next(n)) n = cmark_node_parent(n);
        n = n == box ? nullptr : cmark_node_next(n);
    }
}

// `depth` picks list bullets; `nesting` counts the quotes and lists around, bounded so that
// the view (which nests an item per level) stays shallow whatever the text.
void blocks(cmark_node* parent, std::vector<MdBlock>& out, const InlineStyle& st, const MarkdownTheme& t, int depth,
            int nesting) {
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
        MdBlock b;
        cmark_node_type type = cmark_node_get_type(n);
        if ((type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST) && nesting >= MarkdownModel::maxNesting) {
            flattened(n, out, st, t);
            continue;
        }
        if (type == CMARK_NODE_BLOCK_QUOTE) {
            b.kind = MdBlock::Kind::quote;
            blocks(n, b.children, st, t, depth, nesting + 1);
        } else if (type == CMARK_NODE_LIST) {
            b.kind = MdBlock::Kind::list;
            b.ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
            int number = cmark_node_get_list_start(n);
            QString delim = cmark_node_get_list_delim(n) == CMARK_PAREN_DELIM ? QStringLiteral(")") : QStringLiteral(".");
            for (cmark_node* item = cmark_node_first_child(n); item; item = cmark_node_next(item)) {
                MdBlock::Item it;
                it.marker = b.ordered ? QString::number(number++) + delim : bulletFor(depth);
                if (typeName(item) == u"tasklist") it.task = cmark_gfm_extensions_get_tasklist_item_checked(item) ? 1 : 0;
                blocks(item, it.blocks, st, t, depth + 1, nesting + 1);
                b.items.push_back(std::move(it));
            }
        } else if (!leafBlock(n, b, st)) {
            continue;
        }
        margins(b, t);
        out.push_back(std::move(b));
    }
    gaps(out);
}

} // namespace

QString MarkdownModel::escape(const QString& text) { return text.toHtmlEscaped(); }

bool MarkdownModel::isPlainParagraph(const QString& text) {
    if (text.isEmpty() || text.size() > 1000 || text.front().isSpace() || text.back().isSpace()) return false;
    // Inline marks, escapes, entities, html, tables, links, e-mail addresses and paths.
    static const QString marks = QStringLiteral("\\`*_[]<>!#|~&/@");
    for (QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || marks.contains(c)) return false;
    if (text.contains(QLatin1String("www."), Qt::CaseInsensitive)) return false;
    // Block starts: list items, quotes, headings, rules and setext underlines.
    if (QStringLiteral("-+=").contains(text.front())) return false;
    qsizetype digits = 0;
    while (digits < text.size() && text[digits].isDigit()) ++digits;
    if (digits > 0 && digits < text.size() && (text[digits] == u'.' || text[digits] == u')')) return false;
    return true;
}

std::vector<MdBlock> MarkdownModel::parse(const QString& markdown, const InlineStyle& style, const MarkdownTheme& theme) {
    NodePtr doc = parseDocument(markdown);
    std::vector<MdBlock> out;
    if (doc) blocks(doc.get(), out, style, theme, 0, 0);
    return out;
}

namespace {

// Where each top-level block begins, from the lines cmark numbers (CR, LF and CRLF end one),
// or -1 where that is not known: a table made from a paragraph's last line leaves the rest of
// the paragraph with no line and gives the table the paragraph's first.
std::vector<qsizetype> blockStarts(cmark_node* doc, const QString& text) {
    std::vector<qsizetype> lineStarts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) lineStarts.push_back(i + 1);
    }
    std::vector<qsizetype> out;
    bool afterUnknown = false;
    for (cmark_node* n = cmark_node_first_child(doc); n; n = cmark_node_next(n)) {
        int line = cmark_node_get_start_line(n);
        bool known = line >= 1 && !afterUnknown;
        afterUnknown = line < 1;
        out.push_back(known ? lineStarts[std::min(static_cast<size_t>(line - 1), lineStarts.size() - 1)] : -1);
    }
    return out;
}

} // namespace

MdStream MarkdownModel::parseGrowing(const MdStream* previous, const QString& markdown, const InlineStyle& style,
                                     const MarkdownTheme& theme) {
    MdStream out;
    out.markdown = markdown;
    size_t keep = 0;
    qsizetype from = 0;
    // A link definition anywhere applies to every block: such texts are parsed whole.
    if (previous && !previous->blocks.empty() && previous->blocks.size() == previous->starts.size() &&
        markdown.startsWith(previous->markdown) && !markdown.contains(QStringLiteral("]:"))) {
        // The line being written may still turn out to continue the block before ("|" after a
        // table is a paragraph, "| " its next row). Parsing starts where a block is known to.
        keep = previous->blocks.size() < 2 ? 0 : previous->blocks.size() - 2;
        while (keep > 0 && previous->starts[keep] < 0) --keep;
        from = std::max<qsizetype>(0, previous->starts[keep]);
        out.blocks.assign(previous->blocks.begin(), previous->blocks.begin() + static_cast<std::ptrdiff_t>(keep));
        out.starts.assign(previous->starts.begin(), previous->starts.begin() + static_cast<std::ptrdiff_t>(keep));
        out.values = previous->values.mid(0, static_cast<qsizetype>(keep));
    }
    // The tail's nodes are lines of the tail, and keep the blocks' nesting from the top.
    QString tail = markdown.mid(from);
    NodePtr doc = parseDocument(tail);
    std::vector<MdBlock> fresh;
    if (doc) {
        blocks(doc.get(), fresh, style, theme, 0, 0);
        for (qsizetype s : blockStarts(doc.get(), tail)) out.starts.push_back(s < 0 ? -1 : from + s);
    }
    // Unknown top-level nodes make no block: start positions then cannot be matched up.
    if (out.starts.size() != keep + fresh.size()) out.starts.clear();
    for (MdBlock& b : fresh) out.blocks.push_back(std::move(b));
    gaps(out.blocks);
    std::vector<MdBlock> made(out.blocks.begin() + static_cast<std::ptrdiff_t>(keep), out.blocks.end());
    out.values += toVariant(made);
    out.reparsedFrom = keep;
    return out;
}

QString MarkdownModel::inlineHtml(const QString& text, const InlineStyle& style) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].isSpace()) ++b;
    while (e > b && text[e - 1].isSpace()) --e;
    QString out;
    if (b > 0) out += u' ';
    if (e > b) {
        // A zero-width space in front keeps the run one paragraph: "# x", "> x", "1. x"
        // stay text, as inline-only parsing leaves them.
        NodePtr doc = parseDocument(QChar(0x200B) + text.mid(b, e - b));
        QString html;
        for (cmark_node* n = doc ? cmark_node_first_child(doc.get()) : nullptr; n; n = cmark_node_next(n)) {
            if (!html.isEmpty()) html += u' ';
            if (cmark_node_get_type(n) == CMARK_NODE_CODE_BLOCK || cmark_node_get_type(n) == CMARK_NODE_HTML_BLOCK)
                html += escape(str(cmark_node_get_literal(n)).trimmed());
            else
                inlines(n, html, style);
        }
        if (html.startsWith(QChar(0x200B))) html.remove(0, 1);
        out += html;
    }
    if (e < text.size() && e > b) out += u' ';
    return out;
}

QString MarkdownModel::chipTextHtml(const std::vector<RichRun>& runs, const InlineStyle& style) {
    QString out;
    for (const RichRun& r : runs) {
        if (r.isFile()) {
            auto [w, h] = style.chipSize ? style.chipSize(r.value) : std::pair<double, double>{0, 0};
            QString size = w > 0 ? QStringLiteral(" width=\"%1\" height=\"%2\"").arg(qRound(w)).arg(qRound(h)) : QString();
            out += QStringLiteral("<a href=\"%1\" style=\"text-decoration:none\"><img src=\"%2\"%3 align=\"middle\"/></a>")
                       .arg(escapeAttr(FileLinks::openLink(r.value)), escapeAttr(chipImageSource(r.value, style.dark)), size);
        } else {
            out += inlineHtml(r.value, style);
        }
    }
    return out;
}

QString MarkdownModel::chipImageSource(const QString& path, bool dark) {
    return QStringLiteral("image://didid-chip/") + (dark ? u'1' : u'0') + u'/' +
           QString::fromLatin1(path.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

namespace {

QVariantMap toMap(const MdBlock& b);

QVariantList list(const std::vector<MdBlock>& blocks) {
    QVariantList out;
    for (const MdBlock& b : blocks) out << toMap(b);
    return out;
}

QVariantMap toMap(const MdBlock& b) {
    static const char* kinds[] = {"paragraph", "heading", "quote", "list", "code", "table", "rule", "images"};
    QVariantMap m;
    m["kind"] = QString::fromLatin1(kinds[static_cast<int>(b.kind)]);
    m["gap"] = b.gap;
    switch (b.kind) {
    case MdBlock::Kind::paragraph: m["html"] = b.html; break;
    case MdBlock::Kind::heading:
        m["html"] = b.html;
        m["level"] = b.level;
        break;
    case MdBlock::Kind::quote: m["children"] = list(b.children); break;
    case MdBlock::Kind::list: {
        QVariantList items;
        for (const auto& it : b.items)
            items << QVariantMap{{"marker", it.marker}, {"task", it.task}, {"blocks", list(it.blocks)}};
        m["items"] = items;
        m["ordered"] = b.ordered;
        break;
    }
    case MdBlock::Kind::code:
        m["code"] = b.code;
        m["codeHtml"] = MarkdownModel::escape(b.code);
        m["info"] = b.info;
        break;
    case MdBlock::Kind::table: {
        m["header"] = QStringList(b.header.begin(), b.header.end());
        QVariantList rows;
        for (const auto& r : b.rows) rows << QStringList(r.begin(), r.end());
        m["rows"] = rows;
        QVariantList aligns;
        for (int a : b.aligns) aligns << a;
        m["aligns"] = aligns;
        m["columns"] = static_cast<int>(b.aligns.size());
        break;
    }
    case MdBlock::Kind::rule: break;
    case MdBlock::Kind::images: {
        QVariantList images;
        for (const auto& i : b.images) images << QVariantMap{{"source", i.source}, {"alt", i.alt}, {"chip", i.chip}};
        m["images"] = images;
        break;
    }
    }
    return m;
}

} // namespace

QVariantList MarkdownModel::toVariant(const std::vector<MdBlock>& blocks) { return list(blocks); }

namespace {

// A paragraph, a heading, or a list whose items hold only paragraphs and such lists.
bool textRunBlock(const QVariantMap& b) {
    QString kind = b.value(QStringLiteral("kind")).toString();
    if (kind == u"paragraph" || kind == u"heading") return true;
    if (kind != u"list") return false;
    for (const QVariant& item : b.value(QStringLiteral("items")).toList()) {
        QVariantMap it = item.toMap();
        if (it.value(QStringLiteral("task")).toInt() >= 0) return false;
        for (const QVariant& c : it.value(QStringLiteral("blocks")).toList()) {
            QVariantMap inner = c.toMap();
            QString k = inner.value(QStringLiteral("kind")).toString();
            if (k != u"paragraph" && !(k == u"list" && textRunBlock(inner))) return false;
        }
    }
    return true;
}

qsizetype textRunWeight(const QVariantMap& b) {
    qsizetype n = b.value(QStringLiteral("html")).toString().size();
    for (const QVariant& item : b.value(QStringLiteral("items")).toList())
        for (const QVariant& c : item.toMap().value(QStringLiteral("blocks")).toList()) n += textRunWeight(c.toMap()) + 1;
    return n;
}

} // namespace

QVariantList MarkdownModel::joinTextRuns(const QVariantList& blocks, qsizetype runLimit) {
    QVariantList out, parts;
    qsizetype weight = 0;
    double gap = 0;
    auto close = [&] {
        if (parts.isEmpty()) return;
        out << QVariantMap{{"kind", "text"}, {"gap", gap}, {"parts", parts}};
        parts.clear();
        weight = 0;
    };
    for (const QVariant& v : blocks) {
        QVariantMap b = v.toMap();
        if (!textRunBlock(b)) {
            close();
            if (b.value(QStringLiteral("kind")).toString() == u"quote")
                b[QStringLiteral("children")] = joinTextRuns(b.value(QStringLiteral("children")).toList(), runLimit);
            out << b;
            continue;
        }
        qsizetype w = textRunWeight(b);
        if (!parts.isEmpty() && weight + w > runLimit) close();
        if (parts.isEmpty()) {
            gap = b.value(QStringLiteral("gap")).toDouble();
            b[QStringLiteral("gap")] = 0.0;
        }
        parts << b;
        weight += w;
    }
    close();
    return out;
}

} // namespace didid
