/*
 * Backs the QML views with chip pictures, a markdown document, a wrapping row and a helper of
 * small lookups. A text set on MarkdownDocument goes through rebuild, which builds it at once or
 * on the thread pool; apply takes the result over on the document's thread, and publish hands it
 * to the view in steps. ChipPainter serves both ends of a chip: its size goes into the markdown
 * style, and its picture comes later through ChipImageProvider. Work that leaves the thread
 * returns through an anchor or a job's callback, so document and helper state is changed on their
 * own thread.
 */
#include "ui/views/ViewsQml.h"

#include "ui/platform/DesktopActions.h"

#ifndef Q_MOC_RUN
#include "core/paths/Paths.h"
#include "link/LinkText.h"
#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/model/OfficeContext.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/bridge/InterfaceJob.h"
#include "ui/bridge/MainThread.h"
#include "ui/views/FileChipMarkdown.h"
#include "ui/views/FileRefs.h"
#include "ui/views/MarkdownModel.h"
#include "ui/views/PathFacts.h"
#include "ui/views/VariantListModel.h"
#include "ui/views/ViewValues.h"
#include "core/query/Q.h"
#include "core/db/AppDatabase.h"
#include "ui/design/SymbolMap.h"
#endif

#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

namespace didid {

// ---- Chip pictures

namespace {

constexpr double chipHeight = 19, chipPadding = 6, iconFrame = 14, chipSpacing = 6, chipRadius = 5, pictureInset = 1;

QFont nameFont() {
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    return f;
}

QFont iconFont() {
    QFont f(QString::fromUtf8(symbols::fontFamily.data(), static_cast<qsizetype>(symbols::fontFamily.size())));
    f.setPixelSize(12);
    return f;
}

// A symbol without a codepoint draws the fallback glyph, so a chip is never left without an icon.
QString iconGlyph(const QString& symbol) {
    char32_t cp = symbols::codepoint(symbol.toStdString()).value_or(symbols::fallbackCodepoint);
    return QString::fromUcs4(&cp, 1);
}

} // namespace

// Uses the same font and shortened name as paint, since the markdown style reserves this size
// before the picture exists. The advance is rounded up so the name is not clipped: one 99.3 wide
// counts as 100 and makes a chip 134 wide, from 12 of padding, 14 of icon, 6 of gap and 2 of
// inset.
QSizeF ChipPainter::size(const QString& path) {
    QFontMetricsF m(nameFont());
    double w = chipPadding * 2 + iconFrame + chipSpacing + std::ceil(m.horizontalAdvance(chipDisplayName(path)));
    return {w + pictureInset * 2, chipHeight};
}

QImage ChipPainter::paint(const QString& path, bool folder, bool dark, qreal scale) {
    QSizeF s = size(path);
    QImage img(QSize(qCeil(s.width() * scale), qCeil(s.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so the drawing below stays in logical units. At scale 2 a
    // chip of 134 by 19 is an image of 268 by 38 pixels.
    img.setDevicePixelRatio(scale);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor primary = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    QRectF body(pictureInset, 0, s.width() - pictureInset * 2, s.height());
    QColor fill = primary;
    fill.setAlphaF(Fills::fileChip(false));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(body, chipRadius, chipRadius);
    QColor line = primary;
    line.setAlphaF(0.12);
    p.setPen(QPen(line, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), chipRadius - 0.5, chipRadius - 0.5);
    FileKind kind = FileKind::forPath(path, folder);
    p.setPen(QColor::fromRgbF(kind.r, kind.g, kind.b));
    p.setFont(iconFont());
    QRectF icon(body.left() + chipPadding, 0, iconFrame, s.height());
    p.drawText(icon, Qt::AlignCenter, iconGlyph(kind.symbol));
    QColor text = primary;
    text.setAlphaF(dark ? 0.9 : 0.85);
    p.setPen(text);
    p.setFont(nameFont());
    QRectF name(icon.right() + chipSpacing, 0, body.right() - chipPadding - icon.right() - chipSpacing, s.height());
    p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft, chipDisplayName(path));
    return img;
}

QImage ChipImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    // The picture is drawn from its address alone: what the disk said was found as the text
    // was built, on the pool.
    qsizetype slash = id.indexOf(u'/');
    // The id is two flags, a slash and the path: "1d/" starts a dark folder chip, and another
    // first or second character means light or not a folder. The path is UTF-8 in URL-style
    // base64, whose alphabet has no slash, so the first slash is the separator.
    bool dark = id.startsWith(u'1');
    bool folder = slash == 2 && id[1] == u'd';
    QString path = slash < 0 ? QString()
                             : QString::fromUtf8(QByteArray::fromBase64(id.mid(slash + 1).toLatin1(),
                                                                        QByteArray::Base64UrlEncoding));
    QScreen* screen = QGuiApplication::primaryScreen();
    // At least 2, so a picture drawn for a plain screen stays sharp on a denser one.
    qreal scale = screen ? std::max<qreal>(screen->devicePixelRatio(), 2) : 2;
    QImage img = ChipPainter::paint(path, folder, dark, scale);
    // Reported in device pixels, not in the logical size the layout reserved.
    if (size) *size = img.size();
    return img;
}

// Called for each completed document and for the helper, so an engine that has the provider keeps
// it. The engine owns the one added here.
void ChipImageProvider::install(QQmlEngine* engine) {
    if (engine && !engine->imageProvider(QStringLiteral("didid-chip")))
        engine->addImageProvider(QStringLiteral("didid-chip"), new ChipImageProvider);
}

// ---- Markdown document

MarkdownDocument::MarkdownDocument(QObject* parent) : QObject(parent), anchor_(MainAnchor::make(this)) {}

// Builds on the pool hold the anchor and not the document, so clearing it is what keeps their
// results from reaching a destroyed object.
MarkdownDocument::~MarkdownDocument() { anchor_->clear(); }

void MarkdownDocument::setText(const QString& v) {
    if (text_ == v) return;
    text_ = v;
    Q_EMIT inputChanged();
    rebuild();
}

QString MarkdownDocument::firstPart(const QString& text) {
    if (text.size() <= firstPartLimit) return text;
    // Up to a line end, unless that would leave much less than the limit. The cut depends on
    // the first part only, so a streamed text keeps it while it grows.
    qsizetype cut = text.lastIndexOf(u'\n', firstPartLimit - 1);
    // Also taken when no line end was found, as the index is then -1.
    if (cut < firstPartLimit / 2) {
        cut = firstPartLimit;
        // Cutting between the two halves of a surrogate pair would leave a broken character at the
        // end.
        if (text[cut - 1].isHighSurrogate()) --cut;
    }
    return text.left(cut);
}

// Splits a long plain text into pieces of at most plainPartLength units, after a line end where
// the piece has one. Nothing is lost but the one line end that closes a piece.
QStringList MarkdownDocument::plainParts(const QString& text) {
    QStringList out;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = std::min(text.size(), at + plainPartLength);
        if (end < text.size()) {
            qsizetype line = text.lastIndexOf(u'\n', end - 1);
            // The backward search runs over the whole text, so it can find a line end of an
            // earlier part. Accepting that one would put end at or before the start, and the loop
            // would not advance.
            if (line >= at) end = line + 1;
            else if (text[end - 1].isHighSurrogate()) --end;
        }
        QString part = text.mid(at, end - at);
        if (part.endsWith(u'\n')) part.chop(1); // each part is a paragraph of its own
        out << part;
        at = end;
    }
    return out;
}

// QML calls this before it sets the properties, so the app is there when they arrive. One given
// earlier is kept.
void MarkdownDocument::classBegin() {
    if (!app_) app_ = page_context::of(this);
}

// Until complete_ is set, rebuild returns at once. The properties set while the object is created
// therefore cost one build together.
void MarkdownDocument::componentComplete() {
    ChipImageProvider::install(qmlEngine(this));
    complete_ = true;
    rebuild();
}

// Folders whose files a link may open. Roots set on the document replace the others; without them
// the company's folder, the projects' own paths and the base folder are joined. It reads the
// model's snapshot, so callers take the list on this thread and pass the copy to the pool.
QStringList MarkdownDocument::effectiveRoots() const {
    if (!roots_.isEmpty()) return roots_;
    QStringList out;
    if (AppModel* model = app_.data()) {
        // The workspace's folder is named by its slug.
        if (const auto& company = model->snap().company; company && model->office())
            out << QString::fromStdString(model->office()->paths().companyDir(company->slug).string());
        for (const Project& p : model->snap().projects)
            if (p.path) out << QString::fromStdString(*p.path);
    }
    if (!baseDir_.isEmpty()) out << baseDir_;
    return out;
}

namespace {

QVariantMap themeMap(const MarkdownTheme& t) {
    QVariantMap m;
    m["size"] = t.size;
    m["roomy"] = t.roomy;
    // An absent opacity becomes an invalid variant, which QML sees as undefined and can tell from
    // 0.
    m["baseOpacity"] = t.baseOpacity ? QVariant(*t.baseOpacity) : QVariant();
    m["paragraphLineSpacing"] = t.paragraphLineSpacing;
    QVariantList hs;
    for (double h : t.headingSize) hs << h;
    m["headingSize"] = hs;
    m["listItemLineSpacing"] = t.listItemLineSpacing;
    m["codeSize"] = t.codeSize;
    m["codeLineSpacing"] = t.codeLineSpacing;
    m["codePadding"] = t.codePadding;
    m["cellSize"] = t.cellSize;
    m["cellLineSpacing"] = t.cellLineSpacing;
    m["cellPadV"] = t.cellPadV;
    m["cellPadH"] = t.cellPadH;
    m["columnSpacing"] = t.columnSpacing;
    m["listRowSpacing"] = t.listRowSpacing;
    m["chipLineSpacing"] = t.chipLineSpacing;
    m["listItemGap"] = t.listItemTop; // items' equal top and bottom margins meet as one
    return m;
}

} // namespace

// What one build hands back. The build fills it, and the document's thread reads it after the
// build has ended, so it needs no lock.
struct MarkdownDocument::Built {
    // The generation numbers the builds. The epoch is a copy of inputsEpoch_ from the start of the
    // build, compared at the end to see whether inputs other than the text have changed.
    uint64_t generation = 0, epoch = 0;
    QString source;
    QVariantList sections;
    // A markdown section has one entry per block, a paragraph or list section exactly one. publish
    // and showPublished count units the same way, so a new kind of section has to keep to it in
    // all three places.
    std::vector<qsizetype> weights; // per block, in section order
    bool chips = false;
    QVariantMap theme;
    // Filled when the text has no file chips, and null otherwise. The next build may continue its
    // parse from it.
    std::shared_ptr<const MdStream> stream;
};

namespace {

// A rough cost of a block, in characters of its strings at any depth. Keys are not counted, and
// numbers and flags weigh 0.
qsizetype markdownWeight(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().size();
    case QMetaType::QStringList: {
        qsizetype n = 0;
        for (const QString& s : v.toStringList()) n += s.size();
        return n;
    }
    case QMetaType::QVariantList: {
        qsizetype n = 0;
        for (const QVariant& c : v.toList()) n += markdownWeight(c);
        return n;
    }
    case QMetaType::QVariantMap: {
        // Starts at 1 so a block without text still uses some of the budget. A paragraph section
        // with 50 characters of html weighs 60: 1, the 9 of its kind and the 50.
        qsizetype n = 1;
        for (const QVariant& c : v.toMap()) n += markdownWeight(c);
        return n;
    }
    default: return 0;
    }
}

// Copies of what a build needs, so that the pool never reads the document while its properties
// change.
struct MarkdownInputs {
    QString source;
    // The source with readable link labels, when made already.
    std::optional<QString> pretty;
    InlineStyle style;
    MarkdownTheme theme;
    QStringList roots;
    std::optional<QString> base;
    bool dark = false;
};

QString prettyMarkdown(const QString& source) { return QString::fromStdString(PrettyLinks::markdown(source.toStdString())); }

// Whether finding the files a text names probes the file system: only words with a slash or
// code spans can name one.
bool mayNameFiles(const QString& pretty) { return pretty.contains(u'/') || pretty.contains(u'`'); }

// Blocking when the text may name files (file checks for chips) and for a long text (the
// parse): such texts are built on the pool.
void buildMarkdown(const MarkdownInputs& in, const std::shared_ptr<const MdStream>& previous, MarkdownDocument::Built& out);

} // namespace

// Starts a build of the text's first part, or notes that one is needed. At most one build is on
// the pool; when it ends, its callback comes back here if dirty_ was set.
void MarkdownDocument::rebuild() {
    if (!complete_) return;
    QString source = firstPart(text_);
    // Done before the early returns: a text can grow past the cut while its first part stays the
    // same, and the flag must change even though nothing is built.
    if (bool t = source.size() < text_.size(); t != truncated_) {
        truncated_ = t;
        Q_EMIT truncatedChanged();
    }
    // built_ is the source of the last build started, not of the one shown, so a text already
    // being built is not built twice.
    if (built_ && *built_ == source) return;
    // However many changes come during a build, they cost one more build, made from the newest
    // text.
    if (building_) {
        dirty_ = true;
        return;
    }
    built_ = source;
    MarkdownInputs in;
    in.source = source;
    in.theme = MarkdownTheme::forSize(size_);
    in.style.size = size_;
    in.style.dark = dark_;
    in.style.primaryRgb = QStringLiteral("%1,%2,%3").arg(primary_.red()).arg(primary_.green()).arg(primary_.blue());
    if (linkColor_.isValid()) in.style.linkColor = linkColor_.name();
    // Agents write these texts: a picture they name on the web is never fetched by drawing it.
    in.style.webImages = false;
    in.style.chipSize = [](const QString& path) {
        QSizeF s = ChipPainter::size(path);
        return std::pair<double, double>{s.width(), s.height()};
    };
    // Asked only where the text names files, which is built on the pool.
    in.style.chipIsFolder = [](const QString& path) { return FilePaths::isDirectory(path); };
    in.roots = effectiveRoots();
    in.base = baseDir_.isEmpty() ? std::nullopt : std::optional<QString>(baseDir_);
    in.dark = dark_;
    auto built = std::make_shared<Built>();
    built->generation = ++generation_;
    // The epoch is taken with the inputs, so a change after this point makes the two differ when
    // the build ends.
    built->epoch = inputsEpoch_;
    built->source = source;
    built->theme = themeMap(in.theme);
    // A short text that cannot name files is built and shown within this call, without a pending
    // state in between. When it may name files, the readable form made here goes along to the pool
    // and is not made again.
    if (source.size() <= syncLimit) {
        in.pretty = prettyMarkdown(source);
        if (!mayNameFiles(*in.pretty)) {
            buildMarkdown(in, stream_, *built);
            apply(*built, true);
            return;
        }
    }
    building_ = true;
    Q_EMIT pendingChanged();
    // The old stream is held by the job too, so the build can read it even if the document lets go
    // of it meanwhile.
    startViewWork(
        *QThreadPool::globalInstance(), "markdown build",
        [in = std::move(in), previous = stream_, built] { buildMarkdown(in, previous, *built); },
        // Runs only while the document lives (the anchor is cleared as it goes).
        onAnchor(anchor_, [self = this, built](std::exception_ptr failure) {
            self->building_ = false;
            // Read and cleared before anything below can call rebuild, which may set it again for
            // the next build.
            bool newer = std::exchange(self->dirty_, false);
            // A newer text wins; one that only grew still shows this step on the way, unless
            // other inputs (roots, size, colours) came meanwhile. A short text shows at once.
            if (failure)
                bestEffortFailed("markdown build", describeException(failure));
            else if (built->epoch == self->inputsEpoch_ &&
                     (!newer || firstPart(self->text_).startsWith(built->source)))
                self->apply(*built, built->source.size() <= syncLimit);
            if (newer) {
                // Without this, rebuild would return early when the source is the same and only
                // another input, such as the size, changed. building_ is already false here, or
                // the call would just mark the document dirty again.
                self->built_.reset();
                self->rebuild();
            }
            Q_EMIT self->pendingChanged();
        }));
}

void MarkdownDocument::apply(const Built& built, bool atOnce) {
    // A build with chips has no stream, so this drops the old one, and the next build has nothing
    // to continue from.
    if (built.epoch == inputsEpoch_) stream_ = built.stream;
    shownGeneration_ = built.generation;
    full_ = built.sections;
    weights_ = built.weights;
    // One unit is one weight: a markdown block, or a whole paragraph or list section.
    totalUnits_ = static_cast<qsizetype>(weights_.size());
    bool newTheme = theme_ != built.theme, newChips = hasChips_ != built.chips;
    theme_ = built.theme;
    hasChips_ = built.chips;
    // Announced before publish gives out blocks, so that delegates made for them read the new
    // theme.
    if (newTheme) Q_EMIT themeChanged();
    if (newChips) Q_EMIT hasChipsChanged();
    // Blocks already given to the view stay given: a grown text only adds.
    publishedUnits_ = atOnce ? totalUnits_ : std::min(publishedUnits_, totalUnits_);
    // With 12 of 40 units shown, a longer build of 45 goes on from 12, while one of 8 counts as
    // shown in full. A build applied at once starts with its total and needs a single pass.
    publish();
}

// An empty document counts as published, as 0 of 0 units are shown.
bool MarkdownDocument::fullyPublished() const { return publishedUnits_ >= totalUnits_; }

// Gives the view the next blocks one at a time (each is made as it is given), up to a pass's
// worth of text or time, and asks for the rest after the next frame: a block's cost varies
// much with its kind, so a fixed count of blocks could still hold the window.
void MarkdownDocument::publish() {
    // Cleared first, so a timer left from an earlier pass does nothing unless this pass asks for
    // another.
    publishQueued_ = false;
    QElapsedTimer spent;
    spent.start();
    qsizetype budget = 0;
    // The body runs at least once. An empty text thereby replaces the old sections, and a block
    // heavier than the whole budget still gets out instead of stopping the rest for good.
    do {
        if (publishedUnits_ < totalUnits_) budget += weights_[size_t(publishedUnits_++)];
        showPublished();
    } while (publishedUnits_ < totalUnits_ && budget < publishBudget && spent.elapsed() < publishSliceMs);
    // 16 ms is about one frame at 60 Hz, which leaves the window time to draw and take input
    // between passes.
    if (!fullyPublished() && !publishQueued_) {
        publishQueued_ = true;
        QTimer::singleShot(16, this, [this] {
            if (publishQueued_) publish();
        });
    }
    Q_EMIT pendingChanged();
}

// Cuts the full sections down to the published units, starting from the first each time, and then
// wraps the markdown ones in models for the view. The block models take the cost out of the
// repetition: rows that stayed equal keep their delegates.
void MarkdownDocument::showPublished() {
    QVariantList shown;
    qsizetype left = publishedUnits_;
    for (const QVariant& v : std::as_const(full_)) {
        QVariantMap section = v.toMap();
        bool markdown = section.value(QStringLiteral("kind")).toString() == u"markdown";
        QVariantList blocks = markdown ? section.value(QStringLiteral("blocks")).toList() : QVariantList();
        qsizetype units = markdown ? blocks.size() : 1;
        // An empty markdown section has no units, so it passes even when none are left. Breaking
        // on it would not lose text, but the list would lack a section.
        if (left <= 0 && units > 0) break;
        // With sections of 3 blocks, a paragraph and 4 blocks, 5 published units show the first
        // two whole and one block of the last.
        if (units > left) section[QStringLiteral("blocks")] = blocks.mid(0, left);
        left -= std::min(units, left);
        shown << section;
    }
    // Keeps the blocks as built, while the view's list below carries models with joined text runs
    // in their place.
    sections_ = shown;
    QVariantList view;
    size_t models = 0;
    for (const QVariant& v : std::as_const(shown)) {
        QVariantMap section = v.toMap();
        if (section.value(QStringLiteral("kind")).toString() != u"markdown") {
            view << section;
            continue;
        }
        // Models are matched by position: the second markdown section gets the second model on
        // every pass, so its rows can be compared with the last ones. Spare models stay for later
        // texts and go with the document, their parent.
        if (models == blockModels_.size()) blockModels_.push_back(new VariantListModel(this));
        auto* model = static_cast<VariantListModel*>(blockModels_[models++]);
        model->setValues(MarkdownModel::joinTextRuns(section.value(QStringLiteral("blocks")).toList()));
        view << QVariantMap{{"kind", "markdown"}, {"model", QVariant::fromValue<QObject*>(model)}};
    }
    viewSections_ = view;
    Q_EMIT sectionsChanged();
}

namespace {

// Takes one of two shapes. Without a file in a paragraph or list, the whole text becomes one
// markdown section that can grow from the previous parse; with one, the text becomes a row of
// sections, and those with chips carry html. It touches nothing but its arguments, so it can run
// on either thread.
void buildMarkdown(const MarkdownInputs& in, const std::shared_ptr<const MdStream>& previous, MarkdownDocument::Built& out) {
    // The roots are looked up (a file-system probe) only when a file is named.
    std::optional<LinkPolicy> policy;
    // The policy is made at the first path asked about and serves the rest of this build. The
    // filter refers to locals, so it must not outlive this call.
    PathFilter filter = [&policy, &in](const QString& path) {
        if (!policy) policy.emplace(in.roots);
        return policy->allows(path);
    };
    QString pretty = in.pretty ? *in.pretty : prettyMarkdown(in.source);
    auto blocks = RichBlocks::split(pretty, in.base, filter);
    // One file among the runs of a paragraph or a list item is enough to choose the sectioned
    // shape for the whole text.
    bool chips = std::any_of(blocks.begin(), blocks.end(), [](const RichBlock& b) {
        if (b.kind == RichBlock::Kind::paragraph)
            return std::any_of(b.runs.begin(), b.runs.end(), [](const RichRun& r) { return r.isFile(); });
        if (b.kind == RichBlock::Kind::list)
            for (const auto& i : b.items)
                if (std::any_of(i.runs.begin(), i.runs.end(), [](const RichRun& r) { return r.isFile(); })) return true;
        return false;
    });
    // Parses one markdown piece by itself, with no earlier stream: with chips present, a grown
    // text is parsed anew.
    auto styled = [&](const QString& source) {
        QString md = FileChipMarkdown::rewrite(source, in.dark, in.base, filter);
        return MarkdownModel::toVariant(MarkdownModel::parse(md, in.style, in.theme));
    };
    QVariantList sections;
    auto weigh = [&](const QVariantList& blocks) {
        for (const QVariant& b : blocks) out.weights.push_back(markdownWeight(b));
    };
    if (!chips) {
        // The prettified text, so link labels read the same with or without chips. A text
        // that grew is parsed from its last block on.
        QString md = FileChipMarkdown::rewrite(pretty, in.dark, in.base, filter);
        auto stream = std::make_shared<MdStream>(MarkdownModel::parseGrowing(previous.get(), md, in.style, in.theme));
        sections << QVariantMap{{"kind", "markdown"}, {"blocks", stream->values}};
        weigh(stream->values);
        // Moved last, since the section and the weights above read from it.
        out.stream = std::move(stream);
    } else {
        for (const RichBlock& b : blocks) {
            switch (b.kind) {
            case RichBlock::Kind::markdown: {
                QVariantList parsed = styled(b.source);
                weigh(parsed);
                sections << QVariantMap{{"kind", "markdown"}, {"blocks", parsed}};
                break;
            }
            case RichBlock::Kind::paragraph: {
                QVariantMap section{{"kind", "paragraph"}, {"html", MarkdownModel::chipTextHtml(b.runs, in.style)}};
                out.weights.push_back(markdownWeight(section));
                sections << section;
                break;
            }
            case RichBlock::Kind::list: {
                QVariantList items;
                for (const auto& i : b.items)
                    items << QVariantMap{{"marker", i.marker}, {"html", MarkdownModel::chipTextHtml(i.runs, in.style)}};
                QVariantMap section{{"kind", "list"}, {"items", items}};
                // One weight for the whole list, however many items it has, so it is published in
                // one step.
                out.weights.push_back(markdownWeight(section));
                sections << section;
                break;
            }
            }
        }
    }
    out.sections = sections;
    out.chips = chips;
}

} // namespace

void MarkdownDocument::activate(const QString& link) {
    // A web address opens at once; whether a file may open looks at the disk (where the
    // allowed folders and the file really are): on the pool, then it opens here.
    if (isWebAddress(link)) {
        // Announced before the address is handed on, as the file branch below does with its path.
        Q_EMIT opened(QStringLiteral("external"), link);
        DesktopActions::shared().openWeb(QUrl(link));
        return;
    }
    AppModel* model = app_.data();
    if (!model) return;
    // A read: the quit drops it, and nothing opens.
    (void)startJob<LinkAction>(
        model->runtime(), JobKind::read,
        [roots = effectiveRoots(), link] { return LinkPolicy(roots).decide(link); },
        onAnchor<LinkAction>(anchor_, [this](std::optional<LinkAction> action, std::exception_ptr) {
            // A failed read leaves the action empty and a refused link has another kind; both end
            // here without a sign to the user.
            if (!action || action->kind != LinkAction::Kind::file) return;
            Q_EMIT opened(QStringLiteral("file"), action->value);
            // Asked for again, as the model taken before the disk was read may have gone since.
            if (AppModel* now = app_.data()) now->navigation().openFile(action->value.toStdString());
        }));
}

// ---- Flow row

FlowRow::FlowRow(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, false); }

void FlowRow::setSpacing(double v) {
    if (spacing_ == v) return;
    spacing_ = v;
    Q_EMIT spacingChanged();
    // polish only marks the item: several changes before the next frame lead to one updatePolish.
    polish();
}

// Follows what updatePolish reads of a child: its implicit size and whether it shows.
void FlowRow::watch(QQuickItem* child) {
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
}

void FlowRow::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange) watch(data.item);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) polish();
    QQuickItem::itemChange(change, data);
}

void FlowRow::geometryChange(const QRectF& now, const QRectF& old) {
    QQuickItem::geometryChange(now, old);
    // Rows depend on the width alone. The height follows from them, so reacting to it would lay
    // out again for nothing.
    if (now.width() != old.width()) polish();
}

// Lays the visible children out at their implicit sizes. The implicit width is that of a single
// unbroken row, and the implicit height is that of the rows at the width the item really has.
void FlowRow::updatePolish() {
    std::vector<QQuickItem*> items;
    std::vector<Size> sizes;
    for (QQuickItem* c : childItems()) {
        // A hidden child takes no room and no gap, and keeps the position it had.
        if (!c->isVisible()) continue;
        items.push_back(c);
        sizes.push_back({c->implicitWidth(), c->implicitHeight()});
    }
    Size natural = FlowLayout::measure(sizes, std::nullopt, spacing_);
    setImplicitWidth(natural.width);
    // A width of 0 means not sized yet. Taken as a limit it would put each child on a row of its
    // own and report a height far too large.
    std::optional<double> limit = width() > 0 ? std::optional<double>(width()) : std::nullopt;
    setImplicitHeight(FlowLayout::measure(sizes, limit, spacing_).height);
    double maxX = limit.value_or(natural.width);
    auto points = FlowLayout::place(sizes, 0, 0, maxX, spacing_);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i]->setPosition(QPointF(points[i].x, points[i].y));
        // watch follows implicit sizes and not the ones set here, so this does not by itself ask
        // for another pass.
        items[i]->setSize(QSizeF(sizes[i].width, sizes[i].height));
    }
}

// ---- Views helper

ViewsHelper::ViewsHelper(AppModel* model) : model_(model), anchor_(MainAnchor::make(this)) {}

ViewsHelper::~ViewsHelper() { anchor_->clear(); }

// facts_ is set by create after the constructor, hence the test.
int ViewsHelper::pathsRevision() const { return facts_ ? facts_->revision() : 0; }

// Makes the helper for an engine and joins its sources: the disk's answers and the people of the
// snapshot, each with a signal that lets bindings ask again. Without a model the facts get no
// runtime and look at nothing.
ViewsHelper* ViewsHelper::create(QQmlEngine* engine, QJSEngine*) {
    ChipImageProvider::install(engine);
    auto* helper = new ViewsHelper(page_context::of(engine));
    helper->facts_ = new PathFacts(helper->model() ? &helper->model()->runtime() : nullptr, helper);
    connect(helper->facts_, &PathFacts::changed, helper, &ViewsHelper::pathsChanged);
    // People are read from the snapshot: a rename or a hire shows at once.
    if (AppModel* m = helper->model())
        m->onSnap(snap_part::people, helper, [helper] {
            ++helper->peopleRevision_;
            Q_EMIT helper->peopleChanged();
        });
    return helper;
}

// The unnamed number is the revision. It is not read, but passing it makes a binding run again
// when the revision changes.
QVariantMap ViewsHelper::fileFacts(const QString& path, int) {
    auto facts = facts_->ask(path);
    // Until the disk has answered, a chip says nothing of the file: drawn as a file that is
    // there, by its name.
    // One the disk did not answer for in time is drawn so too, and says it is unknown.
    FileKind k = FileKind::forPath(path, facts && facts->isDirectory);
    bool unknown = facts && facts->unknown;
    // Before an answer, known and unknown are both false and exists is true. After a look that ran
    // out of time, unknown is true and exists stays true. A missing file has known true and exists
    // false.
    return {{"known", facts.has_value() && !unknown},
            {"unknown", unknown},
            {"exists", !facts || unknown || facts->exists},
            {"symbol", k.symbol},
            {"color", QColor::fromRgbF(k.r, k.g, k.b)}};
}

QVariantMap ViewsHelper::markdownTheme(double size) const { return themeMap(MarkdownTheme::forSize(size)); }

QString ViewsHelper::chipName(const QString& path) const { return chipDisplayName(path); }
QString ViewsHelper::openLink(const QString& path) const { return FileLinks::openLink(path); }
QString ViewsHelper::linkPath(const QString& link) const {
    // A link of another scheme gives an empty path, which callers can tell from a file's.
    if (!link.startsWith(QStringLiteral("didid-open:"))) return {};
    return FileLinks::path(link).value_or(QString());
}

// Opens after the look has ended, not within the click. Holding this in the callback relies on
// facts_ being a child of the helper and on its promise not to answer once it has gone.
void ViewsHelper::openChip(const QString& path) {
    AppModel* m = model();
    if (!m || path.isEmpty()) return;
    // Whether it is there looks at the disk, on the facts' own threads: a path the disk does
    // not answer for in time opens nothing.
    (void)facts_->lookOnce(path, [this, path](PathFacts::Facts facts) {
        if (!facts.exists || facts.unknown) return;
        if (AppModel* now = model()) now->navigation().openFile(path.toStdString());
    });
}

void ViewsHelper::openDefault(const QString& path) {
    if (AppModel* m = model()) DesktopActions::shared().openFile(m->runtime(), path);
}

void ViewsHelper::reveal(const QString& path) {
    if (AppModel* m = model()) DesktopActions::shared().reveal(m->runtime(), path);
}

void ViewsHelper::copyPath(const QString& path) { DesktopActions::shared().copyText(path); }

QString ViewsHelper::money(double value, int digits) const { return didid::money(value, digits, userLocale()); }

// Both ends go through the system clock, and QDateTime gives its time since the epoch in UTC, so
// the date's own time zone does not shift the result.
QString ViewsHelper::relative(const QDateTime& date) const {
    auto tp = std::chrono::system_clock::time_point(std::chrono::milliseconds(date.toMSecsSinceEpoch()));
    return relativeTime(tp, std::chrono::system_clock::now(), userLocale());
}

QString ViewsHelper::statusWord(const QString& status) const {
    auto s = fromString<EmployeeStatus>(status.toStdString());
    // A status the enum does not know is shown as it came instead of as an empty pill.
    return s ? didid::statusWord(*s) : status;
}

double ViewsHelper::headerButtonFill(bool prominent, bool active, bool pressed, bool hovered, bool enabled) const {
    return Fills::headerButton(prominent, active, pressed, hovered, enabled);
}
double ViewsHelper::hoverRowFill(bool selected, bool hovering) const { return Fills::hoverRow(selected, hovering); }
double ViewsHelper::searchFill(bool focused, bool hovering) const { return Fills::searchField(focused, hovering); }
double ViewsHelper::searchBorder(bool focused) const { return Fills::searchBorder(focused); }
double ViewsHelper::chipFill(bool hovering) const { return Fills::fileChip(hovering); }
double ViewsHelper::tabOpacity(bool selected, bool hovering) const { return Fills::tabTextOpacity(selected, hovering); }

QVariantMap ViewsHelper::headerRow(double width, double titleMin, double titleIdeal, double full, double compact,
                                   double minimal) const {
    const double variants[3] = {full, compact, minimal};
    HeaderRow r = measureHeaderRow(width, titleMin, titleIdeal, variants);
    // The density crosses to QML as a number: 0 full, 1 compact, 2 minimal.
    return {{"titleWidth", r.titleWidth}, {"actionsWidth", r.actionsWidth}, {"density", static_cast<int>(r.density)}};
}

// Resolves an id in steps: empty is the CEO, then the snapshot's employees, then the names of
// former ones. The last step answers at once with what it has and lets peopleChanged bring the
// caller back when the database has given the name.
QVariantMap ViewsHelper::person(const QString& qid) {
    QVariantMap ceo{{"name", QStringLiteral("You")}, {"shown", QStringLiteral("You (CEO)")}, {"emoji", QString()},
                    {"symbol", QString()}, {"hue", 0.0}, {"glyphSeed", QStringLiteral("ceo")}, {"employee", false}};
    if (qid.isEmpty()) return ceo;
    std::string id = qid.toStdString();
    AppModel* m = model();
    if (m) {
        if (const Employee* e = m->snap().employee(id)) {
            QString name = QString::fromStdString(e->name);
            return {{"name", name},
                    {"shown", name},
                    {"emoji", QString::fromStdString(e->avatar.emoji.value_or(""))},
                    {"symbol", QString::fromStdString(e->avatar.symbol.value_or(""))},
                    {"hue", e->avatar.hue},
                    {"glyphSeed", QString::fromStdString(e->avatar.glyphSeed.value_or(""))},
                    {"employee", true}};
        }
    }
    // A former employee: the CEO's avatar with the stored name, read once off this thread.
    QVariantMap former = ceo;
    former["shown"] = QStringLiteral("Former employee");
    // An entry without a name means the name was asked for and has not been found, so the general
    // wording stands.
    auto known = formerNames_.find(id);
    if (known != formerNames_.end()) {
        if (known->second) former["shown"] = QString::fromStdString(*known->second);
        return former;
    }
    // Noted before the read starts, so bindings that ask again meanwhile do not start a second
    // one.
    formerNames_[id] = std::nullopt;
    if (m && m->db()) {
        auto db = m->db();
        startJob<std::optional<std::string>>(
            m->anchor(), m->runtime(), JobKind::read,
            [db, id]() -> std::optional<std::string> {
                auto e = db->read([&](Connection& c) { return Q::employee(c, id); });
                return e ? std::optional<std::string>(e->name) : std::nullopt;
            },
            // A failed read keeps "Former employee": a name shown, nothing the CEO did.
            [this, id](std::optional<std::optional<std::string>> name, std::exception_ptr) {
                // The outer value is missing when the read failed, the inner one when there is no
                // such row. The empty entry stays in both cases, and the id is not read again.
                if (!name || !*name) return;
                formerNames_[id] = *name;
                // Bumped after the name is stored, so a binding that the signal wakes finds it.
                ++peopleRevision_;
                Q_EMIT peopleChanged();
            });
    }
    return former;
}

} // namespace didid
