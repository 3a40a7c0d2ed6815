#pragma once

// The shared views' C++ side for QML: the Markdown document a MarkdownText shows, the
// chip pictures inside rich text, the wrapping chip row, and the `Views` helpers (file
// kinds, chip actions, formatters, fills, header arithmetic, people).

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

class QQmlEngine;
class QJSEngine;

namespace didid {

class AppModel;
class MainAnchor;
class PathFacts;
struct MdStream;

// Draws the inline picture of a file chip (the same look as the FileChip item).
namespace ChipPainter {
QSizeF size(const QString& path);
// Draws from what is given; never looks at the disk.
QImage paint(const QString& path, bool folder, bool dark, qreal scale);
} // namespace ChipPainter

// Serves image://didid-chip/<0|1><f|d>/<base64url path> (light or dark, file or folder).
class ChipImageProvider : public QQuickImageProvider {
public:
    ChipImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    static void install(QQmlEngine* engine);
};

// The sections of a text for the view. A long text is parsed on the pool (the blocks shown
// stay until the new ones arrive, and a newer text wins) and reaches the view a few blocks a
// frame; past `firstPartLimit` only the first part is shown, and the whole text is offered
// as plain text (`plainParts`).
class MarkdownDocument : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputChanged)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY inputChanged)
    Q_PROPERTY(QString baseDir READ baseDir WRITE setBaseDir NOTIFY inputChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputChanged)
    Q_PROPERTY(QColor primary READ primary WRITE setPrimary NOTIFY inputChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY inputChanged)
    // Folders whose files may become chips and open on a click; empty: the open
    // workspace's folder, its projects' folders and `baseDir`.
    Q_PROPERTY(QStringList roots READ roots WRITE setRoots NOTIFY inputChanged)
    // The sections for the view: a Markdown section names a list model of its blocks (so a
    // change passes no block lists through the engine), other sections are as in `sections()`.
    Q_PROPERTY(QVariantList sections READ viewSections NOTIFY sectionsChanged)
    // Each told only when it changes: every block's bindings read the theme, so telling it with
    // each block given would lay out every block shown again.
    Q_PROPERTY(QVariantMap theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(bool hasChips READ hasChips NOTIFY hasChipsChanged)
    // Only the first part of the text is shown.
    Q_PROPERTY(bool truncated READ truncated NOTIFY truncatedChanged)
    // A parse or the rest of the blocks is still to come.
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)

public:
    // Characters shown rendered; a longer text shows those (up to a line end) only. The items
    // of rendered text cost far more than its characters: this bounds a reply's memory.
    static constexpr qsizetype firstPartLimit = 4 * 1024;
    // Texts up to this length that name no files are built where they are set (short ones
    // are most of them, and their first frame then shows them whole); others on the pool.
    static constexpr qsizetype syncLimit = 2 * 1024;
    // Characters of rich text given to the view in one pass of the event loop.
    static constexpr qsizetype publishBudget = 2 * 1024;
    // and at most about this long (a block is given whole, however long it takes).
    static constexpr qint64 publishSliceMs = 8;
    // The parts of a plain-text view of a text: lines joined up to this many characters,
    // longer lines cut, so each part is cheap to lay out.
    static constexpr qsizetype plainPartLength = 4096;

    // One build's result (made on the pool for long texts).
    struct Built;

    explicit MarkdownDocument(QObject* parent = nullptr);
    ~MarkdownDocument() override;

    QString text() const { return text_; }
    void setText(const QString& v);
    double size() const { return size_; }
    void setSize(double v) { set(size_, v); }
    QString baseDir() const { return baseDir_; }
    void setBaseDir(const QString& v) { set(baseDir_, v); }
    bool dark() const { return dark_; }
    void setDark(bool v) { set(dark_, v); }
    QColor primary() const { return primary_; }
    void setPrimary(const QColor& v) { set(primary_, v); }
    QColor linkColor() const { return linkColor_; }
    void setLinkColor(const QColor& v) { set(linkColor_, v); }
    QStringList roots() const { return roots_; }
    void setRoots(const QStringList& v) { set(roots_, v); }
    // The sections shown, each Markdown one with its blocks.
    QVariantList sections() const { return sections_; }
    QVariantList viewSections() const { return viewSections_; }
    QVariantMap theme() const { return theme_; }
    bool hasChips() const { return hasChips_; }
    bool truncated() const { return truncated_; }
    bool pending() const { return generation_ != shownGeneration_ || !fullyPublished(); }
    // The text as parts for a plain-text list.
    Q_INVOKABLE static QStringList plainParts(const QString& text);
    // The text shown rendered: the whole text, or its first part.
    static QString firstPart(const QString& text);

    // A click on a link: opens it when the link rules allow (a file once the pool found it
    // allowed; with no application, files open nothing), telling `opened`.
    Q_INVOKABLE void activate(const QString& link);
    QStringList effectiveRoots() const;
    // The application whose workspace and navigation the links use: the one of the engine
    // that made the document, else the one set here.
    void setApplication(AppModel* app) { app_ = app; }

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void inputChanged();
    void sectionsChanged();
    void themeChanged();
    void hasChipsChanged();
    void truncatedChanged();
    void pendingChanged();
    // A link was opened: kind "external" or "file".
    void opened(const QString& kind, const QString& value);

private:
    template <class T> void set(T& field, const T& v) {
        if (field == v) return;
        field = v;
        stream_.reset(); // parsed with other inputs
        built_.reset();
        ++inputsEpoch_;
        Q_EMIT inputChanged();
        rebuild();
    }
    void rebuild();
    void apply(const Built& built, bool atOnce);
    void publish();
    void showPublished();
    bool fullyPublished() const;

    std::shared_ptr<MainAnchor> anchor_;
    uint64_t generation_ = 0, shownGeneration_ = 0;
    // The source last built (or being built); a text past the first part that only grew
    // shows the same first part.
    std::optional<QString> built_;
    std::shared_ptr<const MdStream> stream_;
    uint64_t inputsEpoch_ = 0;
    // One build on the pool at a time; a text set meanwhile is built when it is done.
    bool building_ = false, dirty_ = false;
    std::vector<qsizetype> weights_; // characters of each block of `full_`
    // Every section of the last build; `sections_` holds its first `publishedUnits_` blocks.
    QVariantList full_;
    qsizetype publishedUnits_ = 0, totalUnits_ = 0;
    bool publishQueued_ = false;
    bool truncated_ = false;
    bool complete_ = false;
    QString text_;
    double size_ = 14;
    QString baseDir_;
    bool dark_ = false;
    QColor primary_ = QColor(0, 0, 0);
    QColor linkColor_;
    QStringList roots_;
    QPointer<AppModel> app_;
    QVariantList sections_, viewSections_;
    std::vector<QObject*> blockModels_; // one per Markdown section, kept across builds
    QVariantMap theme_;
    bool hasChips_ = false;
};

// Children placed left to right in rows at their implicit sizes.
class FlowRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
    explicit FlowRow(QQuickItem* parent = nullptr);
    double spacing() const { return spacing_; }
    void setSpacing(double v);

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& now, const QRectF& old) override;
    void updatePolish() override;

private:
    void watch(QQuickItem* child);
    double spacing_ = 6;
};

class ViewsHelper : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Views)
    QML_SINGLETON
    Q_PROPERTY(int peopleRevision READ peopleRevision NOTIFY peopleChanged)
    Q_PROPERTY(int pathsRevision READ pathsRevision NOTIFY pathsChanged)
public:
    // The only way QML gets it: a default-constructible singleton would be made by Qt 6.4
    // with its constructor, without its engine's model.
    static ViewsHelper* create(QQmlEngine* engine, QJSEngine*);
    ~ViewsHelper() override;

    // The text theme of a MarkdownText of `size` (its document's `theme`).
    Q_INVOKABLE QVariantMap markdownTheme(double size) const;

    // ---- Files and chips
    // {known, unknown, exists, symbol, color} of a chip's path as last found (until then not
    // known, drawn as a file that is there; `unknown` once the disk did not answer in time,
    // drawn so too); pass `pathsRevision` to hear its answers.
    Q_INVOKABLE QVariantMap fileFacts(const QString& path, int pathsRevision);
    int pathsRevision() const;
    Q_INVOKABLE QString chipName(const QString& path) const;
    Q_INVOKABLE QString openLink(const QString& path) const;
    // The path a didid-open link names, "" for any other link.
    Q_INVOKABLE QString linkPath(const QString& link) const;
    // A chip's click: once the file is found there, the inspector shows it.
    Q_INVOKABLE void openChip(const QString& path);
    Q_INVOKABLE void openDefault(const QString& path);
    Q_INVOKABLE void reveal(const QString& path);
    Q_INVOKABLE void copyPath(const QString& path);
    // ---- Texts
    Q_INVOKABLE QString money(double value, int digits) const;
    Q_INVOKABLE QString relative(const QDateTime& date) const;
    Q_INVOKABLE QString statusWord(const QString& status) const;
    // ---- Fills
    Q_INVOKABLE double headerButtonFill(bool prominent, bool active, bool pressed, bool hovered, bool enabled) const;
    Q_INVOKABLE double hoverRowFill(bool selected, bool hovering) const;
    Q_INVOKABLE double searchFill(bool focused, bool hovering) const;
    Q_INVOKABLE double searchBorder(bool focused) const;
    Q_INVOKABLE double chipFill(bool hovering) const;
    Q_INVOKABLE double tabOpacity(bool selected, bool hovering) const;
    // ---- Page header: {titleWidth, actionsWidth, density (0 full, 1 compact, 2 minimal)}
    Q_INVOKABLE QVariantMap headerRow(double width, double titleMin, double titleIdeal, double full, double compact,
                                      double minimal) const;
    // ---- People: {name, shown, emoji, symbol, hue, glyphSeed, employee}
    Q_INVOKABLE QVariantMap person(const QString& id);
    int peopleRevision() const { return peopleRevision_; }

Q_SIGNALS:
    void peopleChanged();
    void pathsChanged();

private:
    // Takes its engine's model (may be null: a document made without one).
    explicit ViewsHelper(AppModel* model);
    AppModel* model() const { return model_; }
    // The application of the engine the helper was made for.
    QPointer<AppModel> model_;
    std::map<std::string, std::optional<std::string>> formerNames_;
    int peopleRevision_ = 0;
    PathFacts* facts_ = nullptr;
    std::shared_ptr<MainAnchor> anchor_;
};

} // namespace didid
