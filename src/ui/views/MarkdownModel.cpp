/*
 * Turns Markdown into a list of blocks whose inline text is rich-text HTML, then into variant
 * maps. A parse gets the cmark-gfm functions from libraries opened at run time, builds the node
 * tree, and blocks() walks it, with leafBlock() for simple blocks and inlines() for their text;
 * without the libraries the text becomes one escaped paragraph. Margins are set block by block,
 * and gaps() then works out the space between neighbours. parseGrowing() reuses the leading blocks
 * of an earlier result when text was only added, and joinTextRuns() groups neighbouring text
 * blocks of the finished maps.
 */
#include "ui/views/MarkdownModel.h"

#include "ui/views/FileChipMarkdown.h"

#include "core/util/SharedLibrary.h"

#include <QUrl>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace didid {

// ---- Theme

MarkdownTheme MarkdownTheme::forSize(double s) {
    MarkdownTheme t;
    t.size = s;
    // Sizes from 14 up take the wide spacing, smaller ones the compact: a paragraph at 16 gets
    // 0.52 * 16 = 8.32 of line spacing, one at 12 gets 0.32 * 12 = 3.84.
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
        // There are three margin steps for six levels, so levels 3 to 6 share the last one: level
        // 5 has i = 4 and k = 2, which gives a top of 18 when roomy.
        int k = std::min(i, 2);
        t.headingTop[i] = r ? topR[k] : topC[k];
        t.headingBottom[i] = r ? botR[k] : botC[k];
    }
    t.listItemLineSpacing = (r ? 0.45 : 0.32) * s;
    t.listItemTop = t.listItemBottom = r ? 5 : 3;
    t.codeSize = s * 0.88;
    // Based on the smaller code size, not on s, so it must follow the line above: at 16 the code
    // is 14.08 and its spacing 4.224.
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

// The functions of cmark-gfm and of its extensions library that the parse calls. Both are
// opened with the first parse: a start does not map them.
struct CmarkFunctions {
    // decltype takes each signature from the cmark headers without using the function itself, so
    // these fields need no link to the libraries, and a changed signature reaches the pointer type
    // by itself.
    decltype(&::cmark_parser_new) parserNew;
    decltype(&::cmark_parser_feed) parserFeed;
    decltype(&::cmark_parser_finish) parserFinish;
    decltype(&::cmark_parser_free) parserFree;
    decltype(&::cmark_parser_attach_syntax_extension) parserAttachSyntaxExtension;
    decltype(&::cmark_find_syntax_extension) findSyntaxExtension;
    decltype(&::cmark_node_free) nodeFree;
    decltype(&::cmark_node_first_child) nodeFirstChild;
    decltype(&::cmark_node_next) nodeNext;
    decltype(&::cmark_node_parent) nodeParent;
    decltype(&::cmark_node_get_type) nodeGetType;
    decltype(&::cmark_node_get_type_string) nodeGetTypeString;
    decltype(&::cmark_node_get_literal) nodeGetLiteral;
    decltype(&::cmark_node_get_url) nodeGetUrl;
    decltype(&::cmark_node_get_fence_info) nodeGetFenceInfo;
    decltype(&::cmark_node_get_heading_level) nodeGetHeadingLevel;
    decltype(&::cmark_node_get_list_type) nodeGetListType;
    decltype(&::cmark_node_get_list_start) nodeGetListStart;
    decltype(&::cmark_node_get_list_delim) nodeGetListDelim;
    decltype(&::cmark_node_get_start_line) nodeGetStartLine;
    decltype(&::cmark_iter_new) iterNew;
    decltype(&::cmark_iter_next) iterNext;
    decltype(&::cmark_iter_get_node) iterGetNode;
    decltype(&::cmark_iter_free) iterFree;
    decltype(&::cmark_gfm_extensions_get_table_columns) gfmExtensionsGetTableColumns;
    decltype(&::cmark_gfm_extensions_get_table_alignments) gfmExtensionsGetTableAlignments;
    decltype(&::cmark_gfm_extensions_get_table_row_is_header) gfmExtensionsGetTableRowIsHeader;
    decltype(&::cmark_gfm_extensions_get_tasklist_item_checked) gfmExtensionsGetTasklistItemChecked;
};

CmarkFunctions resolveCmark(const MarkdownModel::CmarkLibraries& libraries) {
    // The core first: the extensions library names it, and binds to this copy.
    auto core = SharedLibrary::open(libraries.core);
    auto extensions = SharedLibrary::open(libraries.extensions);
    CmarkFunctions f;
    core.resolve(f.parserNew, "cmark_parser_new");
    core.resolve(f.parserFeed, "cmark_parser_feed");
    core.resolve(f.parserFinish, "cmark_parser_finish");
    core.resolve(f.parserFree, "cmark_parser_free");
    core.resolve(f.parserAttachSyntaxExtension, "cmark_parser_attach_syntax_extension");
    core.resolve(f.findSyntaxExtension, "cmark_find_syntax_extension");
    core.resolve(f.nodeFree, "cmark_node_free");
    core.resolve(f.nodeFirstChild, "cmark_node_first_child");
    core.resolve(f.nodeNext, "cmark_node_next");
    core.resolve(f.nodeParent, "cmark_node_parent");
    core.resolve(f.nodeGetType, "cmark_node_get_type");
    core.resolve(f.nodeGetTypeString, "cmark_node_get_type_string");
    core.resolve(f.nodeGetLiteral, "cmark_node_get_literal");
    core.resolve(f.nodeGetUrl, "cmark_node_get_url");
    core.resolve(f.nodeGetFenceInfo, "cmark_node_get_fence_info");
    core.resolve(f.nodeGetHeadingLevel, "cmark_node_get_heading_level");
    core.resolve(f.nodeGetListType, "cmark_node_get_list_type");
    core.resolve(f.nodeGetListStart, "cmark_node_get_list_start");
    core.resolve(f.nodeGetListDelim, "cmark_node_get_list_delim");
    core.resolve(f.nodeGetStartLine, "cmark_node_get_start_line");
    core.resolve(f.iterNew, "cmark_iter_new");
    core.resolve(f.iterNext, "cmark_iter_next");
    core.resolve(f.iterGetNode, "cmark_iter_get_node");
    core.resolve(f.iterFree, "cmark_iter_free");
    extensions.resolve(f.gfmExtensionsGetTableColumns, "cmark_gfm_extensions_get_table_columns");
    extensions.resolve(f.gfmExtensionsGetTableAlignments, "cmark_gfm_extensions_get_table_alignments");
    extensions.resolve(f.gfmExtensionsGetTableRowIsHeader, "cmark_gfm_extensions_get_table_row_is_header");
    extensions.resolve(f.gfmExtensionsGetTasklistItemChecked, "cmark_gfm_extensions_get_tasklist_item_checked");
    // Registering must come before the first lookup by name in parseDocument(): an extension that
    // is not found there is skipped, and tables and strikethrough would then read as plain text.
    // The function is needed only once, so it is not kept in the table.
    decltype(&::cmark_gfm_core_extensions_ensure_registered) registerExtensions;
    extensions.resolve(registerExtensions, "cmark_gfm_core_extensions_ensure_registered");
    registerExtensions();
    return f;
}

// Opened once per pair of libraries; a failed load is tried again with the next parse, and
// is reported once. Null while they cannot be opened.
const CmarkFunctions* cmarkFunctions(const MarkdownModel::CmarkLibraries& libraries) {
    // Every parse asks: the usual pair, once open, is found without the lock.
    static std::atomic<const CmarkFunctions*> usual{nullptr};
    const MarkdownModel::CmarkLibraries standard;
    // Compared by content, since equal names may sit at different addresses.
    bool isUsual = std::strcmp(libraries.core, standard.core) == 0 &&
                   std::strcmp(libraries.extensions, standard.extensions) == 0;
    if (isUsual)
        if (const CmarkFunctions* f = usual.load(std::memory_order_acquire)) return f;
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CmarkFunctions>> loaded;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    std::string key = std::string(libraries.core) + '\n' + libraries.extensions;
    // This makes an empty slot for a new pair, which the failure path takes out again. A filled
    // slot is not removed, so the returned pointer stays good while the program runs.
    auto& slot = loaded[key];
    if (!slot) {
        try {
            slot = std::make_unique<CmarkFunctions>(resolveCmark(libraries));
        } catch (const SharedLibraryError& e) {
            loaded.erase(key);
            // insert() reports true only for the first failure of this pair, so repeated parses do
            // not fill the log.
            if (reported.insert(key).second) qWarning("Markdown is shown as plain text. %s", e.what());
            return nullptr;
        }
    }
    // The release pairs with the acquire load above: a thread that sees the pointer without taking
    // the lock also sees the table it points to filled in.
    if (isUsual) usual.store(slot.get(), std::memory_order_release);
    return slot.get();
}

// Freeing the root node frees the whole tree. The function table is held by pointer and must
// outlive every document made with it.
struct NodeDeleter {
    const CmarkFunctions* cm;
    void operator()(cmark_node* n) const { cm->nodeFree(n); }
};
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;

NodePtr parseDocument(const CmarkFunctions& cm, const QString& text) {
    cmark_parser* parser = cm.parserNew(CMARK_OPT_DEFAULT);
    // Extensions have to be attached before any text is fed; one the library does not know is left
    // out and the parse goes on.
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist", "tagfilter"})
        if (cmark_syntax_extension* ext = cm.findSyntaxExtension(name))
            cm.parserAttachSyntaxExtension(parser, ext);
    QByteArray utf8 = text.toUtf8();
    cm.parserFeed(parser, utf8.constData(), static_cast<size_t>(utf8.size()));
    // Finishing hands the tree over to the caller, so the parser can be freed right after while
    // the document lives on.
    NodePtr doc(cm.parserFinish(parser), {&cm});
    cm.parserFree(parser);
    return doc;
}

// cmark returns null where a node has no such text; that becomes an empty string.
QString str(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
QString typeName(const CmarkFunctions& cm, cmark_node* n) { return str(cm.nodeGetTypeString(n)); }

QString escapeAttr(const QString& s) { return MarkdownModel::escape(s).replace(u'"', QStringLiteral("&quot;")); }

// Decides only whether a link keeps its anchor; the label of a refused link is still shown as
// text.
bool linkAllowed(const QString& url) {
    return isWebAddress(url) || url.startsWith(QStringLiteral("didid-open:")) || QUrl(url).isLocalFile();
}

// The text of an inline subtree, walked without recursion: agent text may nest emphasis or
// images thousands deep.
QString plainText(const CmarkFunctions& cm, cmark_node* n) {
    QString out;
    cmark_iter* it = cm.iterNew(n);
    for (cmark_event_type ev; (ev = cm.iterNext(it)) != CMARK_EVENT_DONE;) {
        cmark_node* c = cm.iterGetNode(it);
        // The walk reports a container on entering and on leaving it, and starts with the root
        // itself; counting only entries below the root takes each text once.
        if (ev != CMARK_EVENT_ENTER || c == n) continue;
        cmark_node_type t = cm.nodeGetType(c);
        if (t == CMARK_NODE_TEXT || t == CMARK_NODE_CODE || t == CMARK_NODE_HTML_INLINE)
            out += str(cm.nodeGetLiteral(c));
        else if (t == CMARK_NODE_SOFTBREAK || t == CMARK_NODE_LINEBREAK) out += u' ';
    }
    cm.iterFree(it);
    return out;
}

QString codeSpanHtml(const QString& literal, const InlineStyle& st) {
    // Rich text folds runs of spaces into one, so every second space becomes a hard one: four
    // spaces turn into a space, a hard space, a space and a hard space. Escaping comes first, or
    // the "&" of the entity would be escaped too.
    QString text = MarkdownModel::escape(literal).replace(QStringLiteral("  "), QStringLiteral(" &nbsp;"));
    // Passing all values in one arg() call fills the markers in a single pass, so a "%1" inside
    // the code itself is left as it is.
    return QStringLiteral("<span style=\"font-family:'DejaVu Sans Mono',monospace; font-size:%1px; "
                          "background-color:rgba(%2,0.07);\">%3</span>")
        .arg(QString::number(st.size * 0.92, 'g', 4), st.primaryRgb, text);
}

// Tries the forms in order: a chip address, a web image when those may load, a link to a web image
// when they may not, and for any other address just the alternative text.
QString imageHtml(const QString& url, const QString& alt, const InlineStyle& st) {
    if (auto chip = FileLinks::readChipImage(url)) {
        auto [w, h] = st.chipSize ? st.chipSize(chip->path) : std::pair<double, double>{0, 0};
        // Without a known size the attributes are left out altogether, so no zero-sized image is
        // asked for.
        QString size = w > 0 ? QStringLiteral(" width=\"%1\" height=\"%2\"").arg(qRound(w)).arg(qRound(h)) : QString();
        bool folder = st.chipIsFolder && st.chipIsFolder(chip->path);
        return QStringLiteral("<img src=\"%1\"%2 align=\"middle\"/>")
            .arg(escapeAttr(MarkdownModel::chipImageSource(chip->path, chip->dark, folder)), size);
    }
    if (isWebAddress(url) && st.webImages) return QStringLiteral("<img src=\"%1\"/>").arg(escapeAttr(url));
    if (isWebAddress(url)) {
        QString color = st.linkColor.isEmpty() ? QString() : QStringLiteral(" style=\"color:%1\"").arg(escapeAttr(st.linkColor));
        // An image without alternative text shows its address, since an empty anchor would leave
        // nothing to click.
        return QStringLiteral("<a href=\"%1\"%2>%3</a>")
            .arg(escapeAttr(url), color, MarkdownModel::escape(alt.trimmed().isEmpty() ? url : alt));
    }
    return MarkdownModel::escape(alt);
}

bool hasWebImage(const CmarkFunctions& cm, cmark_node* p) {
    // Looking at direct children is enough: the caller has already found that the paragraph holds
    // only images, breaks and blanks.
    for (cmark_node* n = cm.nodeFirstChild(p); n; n = cm.nodeNext(n))
        if (cm.nodeGetType(n) == CMARK_NODE_IMAGE && isWebAddress(str(cm.nodeGetUrl(n)))) return true;
    return false;
}

// Past this many nested spans (emphasis, links), the rest is plain text: the rich text
// item's own parser nests as deep as the markup does.
constexpr int maxInlineDepth = 16;

// Appends the HTML of all children of a node to `out`. Each nested span calls this again one level
// deeper, so the depth limit also bounds the recursion here.
void inlines(const CmarkFunctions& cm, cmark_node* parent, QString& out, const InlineStyle& st, int depth = 0) {
    for (cmark_node* n = cm.nodeFirstChild(parent); n; n = cm.nodeNext(n)) {
        cmark_node_type type = cm.nodeGetType(n);
        // Only nodes with children are flattened, so plain text, code and breaks at the limit
        // still take their usual form. Images are exempt because their alternative text is read
        // through plainText() anyway.
        if (depth >= maxInlineDepth && cm.nodeFirstChild(n) && type != CMARK_NODE_IMAGE) {
            out += MarkdownModel::escape(plainText(cm, n));
            continue;
        }
        switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
        // Raw HTML is escaped along with ordinary text, so tags written in the Markdown show as
        // characters and do not act as markup.
        case CMARK_NODE_FOOTNOTE_REFERENCE: out += MarkdownModel::escape(str(cm.nodeGetLiteral(n))); break;
        case CMARK_NODE_SOFTBREAK: out += u' '; break;
        case CMARK_NODE_LINEBREAK: out += QStringLiteral("<br/>"); break;
        case CMARK_NODE_CODE: out += codeSpanHtml(str(cm.nodeGetLiteral(n)), st); break;
        case CMARK_NODE_EMPH:
            out += QStringLiteral("<i>");
            inlines(cm, n, out, st, depth + 1);
            out += QStringLiteral("</i>");
            break;
        case CMARK_NODE_STRONG:
            out += QStringLiteral("<b>");
            inlines(cm, n, out, st, depth + 1);
            out += QStringLiteral("</b>");
            break;
        case CMARK_NODE_LINK: {
            QString url = str(cm.nodeGetUrl(n));
            // Kept in a variable because the opening and the closing tag must agree; the label
            // between them is written in both cases.
            bool keep = linkAllowed(url);
            if (keep) {
                QString color = st.linkColor.isEmpty() ? QString()
                                                       : QStringLiteral(" style=\"color:%1\"").arg(escapeAttr(st.linkColor));
                out += QStringLiteral("<a href=\"%1\"%2>").arg(escapeAttr(url), color);
            }
            inlines(cm, n, out, st, depth + 1);
            if (keep) out += QStringLiteral("</a>");
            break;
        }
        case CMARK_NODE_IMAGE: out += imageHtml(str(cm.nodeGetUrl(n)), plainText(cm, n), st); break;
        default:
            // Extension nodes get their type number when the extension registers, so there is no
            // constant to use as a case, and the name is compared instead. Other unknown
            // containers pass their content through without a tag.
            if (typeName(cm, n) == u"strikethrough") {
                out += QStringLiteral("<s>");
                inlines(cm, n, out, st, depth + 1);
                out += QStringLiteral("</s>");
            } else {
                inlines(cm, n, out, st, depth + 1);
            }
        }
    }
}

// A paragraph made only of images (and the breaks between them).
bool onlyImages(const CmarkFunctions& cm, cmark_node* p) {
    // Stays false for a paragraph that is empty or holds only breaks and blanks, so that one is
    // not taken for a row of images.
    bool any = false;
    for (cmark_node* n = cm.nodeFirstChild(p); n; n = cm.nodeNext(n)) {
        cmark_node_type t = cm.nodeGetType(n);
        if (t == CMARK_NODE_IMAGE) any = true;
        else if (t == CMARK_NODE_SOFTBREAK || t == CMARK_NODE_LINEBREAK) continue;
        else if (t == CMARK_NODE_TEXT && str(cm.nodeGetLiteral(n)).trimmed().isEmpty()) continue;
        else return false;
    }
    return any;
}

QString bulletFor(int depth) {
    static const QString bullets[] = {QStringLiteral("\u2022"), QStringLiteral("\u25E6"), QStringLiteral("\u25AA")};
    // The marks repeat every three levels: depth 3 shows the same bullet as depth 0.
    return bullets[depth % 3];
}

// Reads the kind and, for headings, the level, so both must be set before the call. Level 1 uses
// entry 0 of the heading arrays.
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
    // In the roomy theme a paragraph with 16 below, followed by a top heading with 24 above, gets
    // a gap of 24 and not 40. The first block of a list gets none.
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i].gap = i == 0 ? 0 : std::max(blocks[i - 1].bottom, blocks[i].top);
}

// A block without blocks inside; false for a kind the view does not show.
bool leafBlock(const CmarkFunctions& cm, cmark_node* n, MdBlock& b, const InlineStyle& st) {
    switch (cm.nodeGetType(n)) {
    case CMARK_NODE_PARAGRAPH:
        // Web images that are not loaded read as links in running text.
        if (onlyImages(cm, n) && (st.webImages || !hasWebImage(cm, n))) {
            b.kind = MdBlock::Kind::images;
            for (cmark_node* c = cm.nodeFirstChild(n); c; c = cm.nodeNext(c)) {
                if (cm.nodeGetType(c) != CMARK_NODE_IMAGE) continue;
                QString url = str(cm.nodeGetUrl(c));
                // The source starts empty and stays so for an address that is neither a chip nor
                // on the web; such an image keeps its place with its alternative text.
                MdBlock::Image img{{}, plainText(cm, c), false};
                if (auto chip = FileLinks::readChipImage(url)) {
                    img.source = MarkdownModel::chipImageSource(chip->path, chip->dark,
                                                                 st.chipIsFolder && st.chipIsFolder(chip->path));
                    img.chip = true;
                } else if (isWebAddress(url)) {
                    img.source = url;
                }
                b.images.push_back(img);
            }
        } else {
            b.kind = MdBlock::Kind::paragraph;
            inlines(cm, n, b.html, st);
        }
        return true;
    case CMARK_NODE_HEADING:
        b.kind = MdBlock::Kind::heading;
        // Keeps the level usable as an index, since margins() reads the arrays at level - 1.
        b.level = std::clamp(cm.nodeGetHeadingLevel(n), 1, 6);
        inlines(cm, n, b.html, st);
        return true;
    case CMARK_NODE_CODE_BLOCK: {
        b.kind = MdBlock::Kind::code;
        b.code = str(cm.nodeGetLiteral(n));
        // The literal ends with the newline of its last line. Only that one is cut, so empty lines
        // the code itself ends with remain.
        if (b.code.endsWith(u'\n')) b.code.chop(1);
        b.info = str(cm.nodeGetFenceInfo(n));
        return true;
    }
    case CMARK_NODE_HTML_BLOCK: {
        // Raw HTML is shown as the text it is.
        b.kind = MdBlock::Kind::paragraph;
        QString literal = str(cm.nodeGetLiteral(n));
        while (literal.endsWith(u'\n')) literal.chop(1);
        b.html = MarkdownModel::escape(literal).replace(u'\n', QStringLiteral("<br/>"));
        return true;
    }
    case CMARK_NODE_THEMATIC_BREAK: b.kind = MdBlock::Kind::rule; return true;
    default: {
        if (typeName(cm, n) != u"table") return false;
        b.kind = MdBlock::Kind::table;
        int columns = cm.gfmExtensionsGetTableColumns(n);
        // One letter per column, "l", "c" or "r", turned into 1, 2 or 3; a column without an
        // alignment, or a missing array, gives 0.
        const uint8_t* aligns = cm.gfmExtensionsGetTableAlignments(n);
        for (int i = 0; i < columns; ++i) {
            char a = aligns ? static_cast<char>(aligns[i]) : 0;
            b.aligns.push_back(a == 'l' ? 1 : a == 'c' ? 2 : a == 'r' ? 3 : 0);
        }
        for (cmark_node* row = cm.nodeFirstChild(n); row; row = cm.nodeNext(row)) {
            // Short rows are filled with empty cells below, so that every row has at least as many
            // cells as there are alignments.
            std::vector<QString> cells;
            for (cmark_node* cell = cm.nodeFirstChild(row); cell; cell = cm.nodeNext(cell)) {
                QString html;
                inlines(cm, cell, html, st);
                cells.push_back(html);
            }
            while (static_cast<int>(cells.size()) < columns) cells.emplace_back();
            if (cm.gfmExtensionsGetTableRowIsHeader(row)) b.header = std::move(cells);
            else b.rows.push_back(std::move(cells));
        }
        return true;
    }
    }
}

// These are the containers that hold other blocks; everything else is offered to leafBlock().
bool isBox(const CmarkFunctions& cm, cmark_node* n) {
    cmark_node_type t = cm.nodeGetType(n);
    return t == CMARK_NODE_BLOCK_QUOTE || t == CMARK_NODE_LIST || t == CMARK_NODE_ITEM;
}

// The blocks inside quotes and lists nested past the limit, one after another at this
// level, walked without recursion.
void flattened(const CmarkFunctions& cm, cmark_node* box, std::vector<MdBlock>& out, const InlineStyle& st,
               const MarkdownTheme& t) {
    // Goes down to the first child of each container, then on to the next sibling, climbing to the
    // parent when there is none. A list with one item holding two paragraphs thus gives two
    // paragraphs and no marker. An empty container gives no block.
    cmark_node* n = cm.nodeFirstChild(box);
    while (n) {
        if (isBox(cm, n) && cm.nodeFirstChild(n)) {
            n = cm.nodeFirstChild(n);
            continue;
        }
        MdBlock b;
        if (!isBox(cm, n) && leafBlock(cm, n, b, st)) {
            margins(b, t);
            out.push_back(std::move(b));
        }
        while (n != box && !cm.nodeNext(n)) n = cm.nodeParent(n);
        // Having climbed back to the starting container means everything inside it was visited;
        // moving on from there would run into its siblings, which belong to the caller.
        n = n == box ? nullptr : cm.nodeNext(n);
    }
}

// `depth` picks list bullets; `nesting` counts the quotes and lists around, bounded so that
// the view (which nests an item per level) stays shallow whatever the text.
void blocks(const CmarkFunctions& cm, cmark_node* parent, std::vector<MdBlock>& out, const InlineStyle& st,
            const MarkdownTheme& t, int depth, int nesting) {
    for (cmark_node* n = cm.nodeFirstChild(parent); n; n = cm.nodeNext(n)) {
        MdBlock b;
        cmark_node_type type = cm.nodeGetType(n);
        if ((type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST) && nesting >= MarkdownModel::maxNesting) {
            // Adds straight to this level's list, so the gaps() call at the end spaces these
            // blocks as well.
            flattened(cm, n, out, st, t);
            continue;
        }
        if (type == CMARK_NODE_BLOCK_QUOTE) {
            b.kind = MdBlock::Kind::quote;
            // A quote adds to the nesting but not to the bullet depth, so a list inside a quote
            // starts with the same bullet as one outside.
            blocks(cm, n, b.children, st, t, depth, nesting + 1);
        } else if (type == CMARK_NODE_LIST) {
            b.kind = MdBlock::Kind::list;
            b.ordered = cm.nodeGetListType(n) == CMARK_ORDERED_LIST;
            // Counts on from the list's own first number and ignores those written on later items:
            // a list that starts at "3)" shows "3)", "4)" and so on. A bullet list does not use
            // it.
            int number = cm.nodeGetListStart(n);
            QString delim = cm.nodeGetListDelim(n) == CMARK_PAREN_DELIM ? QStringLiteral(")") : QStringLiteral(".");
            for (cmark_node* item = cm.nodeFirstChild(n); item; item = cm.nodeNext(item)) {
                MdBlock::Item it;
                it.marker = b.ordered ? QString::number(number++) + delim : bulletFor(depth);
                // 1 is a ticked box and 0 an open one; an ordinary item keeps the default of the
                // field. textRunBlock() relies on that difference.
                if (typeName(cm, item) == u"tasklist") it.task = cm.gfmExtensionsGetTasklistItemChecked(item) ? 1 : 0;
                blocks(cm, item, it.blocks, st, t, depth + 1, nesting + 1);
                b.items.push_back(std::move(it));
            }
        } else if (!leafBlock(cm, n, b, st)) {
            // A kind that is not shown leaves no block, so there can be fewer blocks than nodes;
            // parseGrowing() checks for that.
            continue;
        }
        margins(b, t);
        out.push_back(std::move(b));
    }
    // Runs once per level, after all its blocks are in place, because a gap depends on the
    // neighbour before it.
    gaps(out);
}

// Without the parser a text is its escaped self, one paragraph: nothing in it is drawn as
// markup.
std::vector<MdBlock> plainBlocks(const QString& text, const MarkdownTheme& t) {
    QString body = text.trimmed();
    if (body.isEmpty()) return {};
    MdBlock b;
    b.kind = MdBlock::Kind::paragraph;
    // CRLF is turned into LF before single CRs are, or each CRLF would give two breaks. The breaks
    // are added after escaping, so they are the only tags in the result.
    b.html = MarkdownModel::escape(body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n'))
                 .replace(u'\n', QStringLiteral("<br/>"));
    margins(b, t);
    std::vector<MdBlock> out{std::move(b)};
    gaps(out);
    return out;
}

} // namespace

QString MarkdownModel::escape(const QString& text) { return text.toHtmlEscaped(); }

// Tells whether a text holds nothing that Markdown could treat as more than one plain paragraph.
// It errs towards false: "3.5 litres" is refused because of the digit and dot at its start, though
// it is no list.
bool MarkdownModel::isPlainParagraph(const QString& text) {
    if (text.isEmpty() || text.size() > 1000 || text.front().isSpace() || text.back().isSpace()) return false;
    // Inline marks, escapes, entities, html, tables, links, e-mail addresses and paths.
    static const QString marks = QStringLiteral("\\`*_[]<>!#|~&/@");
    for (QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || marks.contains(c)) return false;
    // The autolink extension turns such names into links even without a scheme.
    if (text.contains(QLatin1String("www."), Qt::CaseInsensitive)) return false;
    // Block starts: list items, quotes, headings, rules and setext underlines.
    if (QStringLiteral("-+=").contains(text.front())) return false;
    // Digits at the start count only when "." or ")" follows at once: "12. x" is refused, while
    // "12 x" passes.
    qsizetype digits = 0;
    while (digits < text.size() && text[digits].isDigit()) ++digits;
    if (digits > 0 && digits < text.size() && (text[digits] == u'.' || text[digits] == u')')) return false;
    return true;
}

std::vector<MdBlock> MarkdownModel::parse(const QString& markdown, const InlineStyle& style, const MarkdownTheme& theme,
                                          const CmarkLibraries& libraries) {
    const CmarkFunctions* cm = cmarkFunctions(libraries);
    if (!cm) return plainBlocks(markdown, theme);
    NodePtr doc = parseDocument(*cm, markdown);
    std::vector<MdBlock> out;
    // Bullet depth and nesting both start at 0 here, and parseGrowing() does the same for its
    // tail, so kept and fresh blocks look alike.
    if (doc) blocks(*cm, doc.get(), out, style, theme, 0, 0);
    return out;
}

namespace {

// Where each top-level block begins, from the lines cmark numbers (CR, LF and CRLF end one),
// or -1 where that is not known: a table made from a paragraph's last line leaves the rest of
// the paragraph with no line and gives the table the paragraph's first.
std::vector<qsizetype> blockStarts(const CmarkFunctions& cm, cmark_node* doc, const QString& text) {
    std::vector<qsizetype> lineStarts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        // In "a\r\nb" the CR is skipped because an LF follows, and the LF adds 3, so the lines
        // start at 0 and 3. A CR on its own does end a line.
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) lineStarts.push_back(i + 1);
    }
    std::vector<qsizetype> out;
    bool afterUnknown = false;
    for (cmark_node* n = cm.nodeFirstChild(doc); n; n = cm.nodeNext(n)) {
        int line = cm.nodeGetStartLine(n);
        // A block without a line number makes the one after it unknown too, as the line given
        // there may belong to the first.
        bool known = line >= 1 && !afterUnknown;
        afterUnknown = line < 1;
        // cmark counts lines from 1, the list from 0; a number past the end is held to the last
        // line.
        out.push_back(known ? lineStarts[std::min(static_cast<size_t>(line - 1), lineStarts.size() - 1)] : -1);
    }
    return out;
}

} // namespace

// Parses a text that grows at its end, keeping the settled leading blocks of `previous`. Style and
// theme are not compared with those used for `previous`, and kept blocks are copied as they are,
// so the caller must pass the same ones, or no previous result after a change.
MdStream MarkdownModel::parseGrowing(const MdStream* previous, const QString& markdown, const InlineStyle& style,
                                     const MarkdownTheme& theme, const CmarkLibraries& libraries) {
    MdStream out;
    // Stored so that the next call can tell whether its text only adds to this one.
    out.markdown = markdown;
    const CmarkFunctions* cm = cmarkFunctions(libraries);
    if (!cm) {
        // No start is known: the next version is read whole again.
        out.blocks = plainBlocks(markdown, theme);
        out.values = toVariant(out.blocks);
        return out;
    }
    // Zero for both means that the whole text is parsed, which is also where every failed
    // condition below leads.
    size_t keep = 0;
    qsizetype from = 0;
    // A link definition anywhere applies to every block: such texts are parsed whole.
    if (previous && !previous->blocks.empty() && previous->blocks.size() == previous->starts.size() &&
        markdown.startsWith(previous->markdown) && !markdown.contains(QStringLiteral("]:"))) {
        // The line being written may still turn out to continue the block before ("|" after a
        // table is a paragraph, "| " its next row). Parsing starts where a block is known to.
        keep = previous->blocks.size() < 2 ? 0 : previous->blocks.size() - 2;
        while (keep > 0 && previous->starts[keep] < 0) --keep;
        // With five earlier blocks, three are kept and parsing starts at the fourth; if that start
        // is -1, one block fewer is kept, and so on down. At index 0 the start itself may be
        // unknown, hence the lower bound of 0.
        from = std::max<qsizetype>(0, previous->starts[keep]);
        out.blocks.assign(previous->blocks.begin(), previous->blocks.begin() + static_cast<std::ptrdiff_t>(keep));
        out.starts.assign(previous->starts.begin(), previous->starts.begin() + static_cast<std::ptrdiff_t>(keep));
        // The maps of the kept blocks are reused as well. Their gaps depend only on blocks before
        // them, so they are still right.
        out.values = previous->values.mid(0, static_cast<qsizetype>(keep));
    }
    // The tail's nodes are lines of the tail, and keep the blocks' nesting from the top.
    QString tail = markdown.mid(from);
    NodePtr doc = parseDocument(*cm, tail);
    std::vector<MdBlock> fresh;
    if (doc) {
        blocks(*cm, doc.get(), fresh, style, theme, 0, 0);
        // Positions in the tail are moved to positions in the whole text: 12 in a tail that begins
        // at 200 becomes 212. Unknown ones stay -1.
        for (qsizetype s : blockStarts(*cm, doc.get(), tail)) out.starts.push_back(s < 0 ? -1 : from + s);
    }
    // Unknown top-level nodes make no block: start positions then cannot be matched up.
    if (out.starts.size() != keep + fresh.size()) out.starts.clear();
    for (MdBlock& b : fresh) out.blocks.push_back(std::move(b));
    // Must come before the maps are made, since they copy the gap: the first fresh block was given
    // 0 as the start of its own parse and gets its real distance from the last kept block here.
    gaps(out.blocks);
    std::vector<MdBlock> made(out.blocks.begin() + static_cast<std::ptrdiff_t>(keep), out.blocks.end());
    out.values += toVariant(made);
    // The index of the first block that was made anew; all before it are the same as in the
    // previous result.
    out.reparsedFrom = keep;
    return out;
}

QString MarkdownModel::inlineHtml(const QString& text, const InlineStyle& style, const CmarkLibraries& libraries) {
    // Outer blanks are cut before the parse, which would drop them, and one space is put back on
    // each side, so that text next to a chip keeps its distance. A run of blanks alone gives a
    // single space.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].isSpace()) ++b;
    while (e > b && text[e - 1].isSpace()) --e;
    QString out;
    if (b > 0) out += u' ';
    const CmarkFunctions* cm = e > b ? cmarkFunctions(libraries) : nullptr;
    if (e > b && !cm) out += escape(text.mid(b, e - b));
    if (cm) {
        // A zero-width space in front keeps the run one paragraph: "# x", "> x", "1. x"
        // stay text, as inline-only parsing leaves them.
        NodePtr doc = parseDocument(*cm, QChar(0x200B) + text.mid(b, e - b));
        QString html;
        // A run may still parse into several blocks, which are joined with spaces, since the
        // result must sit inside one line of text.
        for (cmark_node* n = doc ? cm->nodeFirstChild(doc.get()) : nullptr; n; n = cm->nodeNext(n)) {
            if (!html.isEmpty()) html += u' ';
            if (cm->nodeGetType(n) == CMARK_NODE_CODE_BLOCK || cm->nodeGetType(n) == CMARK_NODE_HTML_BLOCK)
                html += escape(str(cm->nodeGetLiteral(n)).trimmed());
            else
                inlines(*cm, n, html, style);
        }
        // The helper character has done its work once the parse is over and must not reach the
        // view.
        if (html.startsWith(QChar(0x200B))) html.remove(0, 1);
        out += html;
    }
    if (e < text.size() && e > b) out += u' ';
    return out;
}

// Builds one paragraph out of text and file runs. A file becomes a chip image inside a didid-open
// link, so a click on it carries the path in the form that FileLinks::path() reads.
QString MarkdownModel::chipTextHtml(const std::vector<RichRun>& runs, const InlineStyle& style) {
    QString out;
    for (const RichRun& r : runs) {
        if (r.isFile()) {
            auto [w, h] = style.chipSize ? style.chipSize(r.value) : std::pair<double, double>{0, 0};
            QString size = w > 0 ? QStringLiteral(" width=\"%1\" height=\"%2\"").arg(qRound(w)).arg(qRound(h)) : QString();
            bool folder = style.chipIsFolder && style.chipIsFolder(r.value);
            out += QStringLiteral("<a href=\"%1\" style=\"text-decoration:none\"><img src=\"%2\"%3 align=\"middle\"/></a>")
                       .arg(escapeAttr(FileLinks::openLink(r.value)), escapeAttr(chipImageSource(r.value, style.dark, folder)), size);
        } else {
            out += inlineHtml(r.value, style);
        }
    }
    return out;
}

QString MarkdownModel::chipImageSource(const QString& path, bool dark, bool folder) {
    // The two characters after the slash give the colour scheme and the kind: "1f" is a file in
    // dark, "0d" a folder in light. The URL form of Base64 has no "/" or "+", so a path with
    // slashes stays one segment, and with the padding dropped no "=" is left either.
    return QStringLiteral("image://didid-chip/") + (dark ? u'1' : u'0') + (folder ? u'd' : u'f') + u'/' +
           QString::fromLatin1(path.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

namespace {

// Declared ahead because list() and toMap() call each other for nested blocks.
QVariantMap toMap(const MdBlock& b);

QVariantList list(const std::vector<MdBlock>& blocks) {
    QVariantList out;
    for (const MdBlock& b : blocks) out << toMap(b);
    return out;
}

QVariantMap toMap(const MdBlock& b) {
    // Indexed by the value of the kind, so the names must stay in the order of the enum; a new
    // kind needs a name here and a case below.
    static const char* kinds[] = {"paragraph", "heading", "quote", "list", "code", "table", "rule", "images"};
    QVariantMap m;
    m["kind"] = QString::fromLatin1(kinds[static_cast<int>(b.kind)]);
    m["gap"] = b.gap;
    // Each map holds only the keys of its own kind, so a reader must look at "kind" before it asks
    // for the rest.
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
        // The code is given both raw and escaped; the escaped form is for use where rich text is
        // expected.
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
        // Taken from the alignments, of which there is one per column, so it is right for a table
        // without rows too.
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
        // An item with a task state, ticked or not, needs a box beside it and so cannot be part of
        // plain running text.
        if (it.value(QStringLiteral("task")).toInt() >= 0) return false;
        for (const QVariant& c : it.value(QStringLiteral("blocks")).toList()) {
            QVariantMap inner = c.toMap();
            QString k = inner.value(QStringLiteral("kind")).toString();
            // A heading, code block, quote or table inside an item rules out the whole list, as a
            // run cannot be broken in the middle of one.
            if (k != u"paragraph" && !(k == u"list" && textRunBlock(inner))) return false;
        }
    }
    return true;
}

// Measures a block by the length of its HTML, tags included, plus one for each nested block. A
// list with two paragraphs of 10 and 20 characters weighs 11 + 21 = 32.
qsizetype textRunWeight(const QVariantMap& b) {
    qsizetype n = b.value(QStringLiteral("html")).toString().size();
    for (const QVariant& item : b.value(QStringLiteral("items")).toList())
        for (const QVariant& c : item.toMap().value(QStringLiteral("blocks")).toList()) n += textRunWeight(c.toMap()) + 1;
    return n;
}

} // namespace

// Gathers neighbouring text blocks into "text" blocks of at most about `runLimit` in weight,
// leaving all other blocks between them in their place. The input is not changed; the parts are
// copies.
QVariantList MarkdownModel::joinTextRuns(const QVariantList& blocks, qsizetype runLimit) {
    QVariantList out, parts;
    qsizetype weight = 0;
    double gap = 0;
    // Ends the current run, if there is one, and resets the weight. It has to be called before
    // anything else is added to `out`, or the run would land after a block it stood before.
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
            // A quote is never part of a run, but the blocks inside it are joined by the same
            // rule.
            if (b.value(QStringLiteral("kind")).toString() == u"quote")
                b[QStringLiteral("children")] = joinTextRuns(b.value(QStringLiteral("children")).toList(), runLimit);
            out << b;
            continue;
        }
        qsizetype w = textRunWeight(b);
        // With a limit of 100, weights of 60, 30 and 20 give one run of 90 and a second of 20. A
        // single block above the limit still gets a run of its own, as blocks are not split.
        if (!parts.isEmpty() && weight + w > runLimit) close();
        if (parts.isEmpty()) {
            // The space above the first part becomes the space above the whole run; left on the
            // part as well, it would count twice.
            gap = b.value(QStringLiteral("gap")).toDouble();
            b[QStringLiteral("gap")] = 0.0;
        }
        parts << b;
        weight += w;
    }
    // The last run has no block after it to close it.
    close();
    return out;
}

} // namespace didid
