#pragma once

// The state of one file or folder preview: what was loaded (off the main thread), the
// header's and the footer's texts, the quiet state to show instead of content, and the
// check once a second that reloads the preview in place when the item changes on disk.
// Main thread only.

#include "ui/model/KeyedListModel.h"
#include "ui/preview/CodeText.h"
#include "ui/preview/PreviewFiles.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace didid {

class MainAnchor;
class Runtime;
class UiTimers;

// The code view's text as QML passes it along.
struct CodeHandle {
    std::shared_ptr<const CodeText> code;
    bool operator==(const CodeHandle& o) const { return code == o.code; }
};

namespace FileViewerText {
// "~" and the rest when `path` is `home` or below it (a whole leading component).
QString shortPath(const QString& path, const QString& home);
QString parentOf(const QString& path);
// Line feeds, plus one for a last line without one.
int lineCount(QStringView text);

struct Facts {
    FileContent::State state = FileContent::State::loading;
    PreviewKind kind = PreviewKind::text;
    QString extension;
    qint64 size = 0;
    int lines = 0;
    QSize pixels;
    int entries = 0;
    std::optional<int> pdfPages;
};
QString footer(const Facts& facts);

struct Calm {
    QString symbol;
    QString title;
    QString message;
    // Offered to open with the default application; empty for none.
    QString path;
};
// The quiet state for the content, or nothing when the content has a view of its own.
std::optional<Calm> calm(const Facts& facts, const QString& path, const QString& home, const QString& iconSymbol);
} // namespace FileViewerText

class FileViewerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(int pdfPages READ pdfPages WRITE setPdfPages NOTIFY viewChanged)
    Q_PROPERTY(int version READ version NOTIFY viewChanged)
    // "" until the first load of the path tells (a folder is known by the disk).
    Q_PROPERTY(QString kind READ kind NOTIFY viewChanged)
    Q_PROPERTY(QString state READ state NOTIFY viewChanged)
    // "none", "calm", "folder", "image", "markdown", "code", "web", "pdf".
    Q_PROPERTY(QString show READ show NOTIFY viewChanged)
    Q_PROPERTY(bool hasSourceToggle READ hasSourceToggle NOTIFY viewChanged)
    Q_PROPERTY(QString title READ title NOTIFY pathChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY pathChanged)
    Q_PROPERTY(QString parentPath READ parentPath NOTIFY pathChanged)
    Q_PROPERTY(QString iconSymbol READ iconSymbol NOTIFY viewChanged)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY viewChanged)
    Q_PROPERTY(QUrl fileUrl READ fileUrl NOTIFY pathChanged)
    Q_PROPERTY(QString footerText READ footerText NOTIFY viewChanged)
    Q_PROPERTY(bool hasEdited READ hasEdited NOTIFY viewChanged)
    Q_PROPERTY(QDateTime edited READ edited NOTIFY viewChanged)
    Q_PROPERTY(QString calmSymbol READ calmSymbol NOTIFY viewChanged)
    Q_PROPERTY(QString calmTitle READ calmTitle NOTIFY viewChanged)
    Q_PROPERTY(QString calmMessage READ calmMessage NOTIFY viewChanged)
    Q_PROPERTY(QString calmPath READ calmPath NOTIFY viewChanged)
    Q_PROPERTY(QString text READ text NOTIFY viewChanged)
    Q_PROPERTY(QVariant code READ code NOTIFY viewChanged)
    Q_PROPERTY(QString language READ language NOTIFY viewChanged)
    Q_PROPERTY(bool wrap READ wrap NOTIFY viewChanged)
    Q_PROPERTY(QImage image READ image NOTIFY viewChanged)
    Q_PROPERTY(int imageWidth READ imageWidth NOTIFY viewChanged)
    Q_PROPERTY(int imageHeight READ imageHeight NOTIFY viewChanged)
    Q_PROPERTY(KeyedListBase* entries READ entries CONSTANT)
    // A read of the file (a folder's rows) is on the pool.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit FileViewerModel(QObject* parent = nullptr);
    ~FileViewerModel() override;

    // Tests: the timers of the once-a-second check (not owned) and the home folder.
    void setTimers(UiTimers* timers) { timers_ = timers; }
    // Tests: the runtime whose pool looks at a file before it opens (else the engine's).
    void setRuntime(Runtime* runtime) { runtime_ = runtime; }
    void setHome(const QString& home) { home_ = home; }

    QString path() const { return path_; }
    void setPath(const QString& path);
    int mode() const { return mode_; }
    void setMode(int mode);
    int pdfPages() const { return pdfPages_.value_or(-1); }
    void setPdfPages(int pages);
    int version() const { return version_; }
    bool loading() const { return loading_; }
    QString kind() const { return kindKnown_ ? PreviewKinds::name(kind_) : QString(); }
    QString state() const { return contentStateName(content_.state); }
    FileContent::State contentState() const { return content_.state; }
    QString show() const;
    bool hasSourceToggle() const;
    QString title() const;
    QString subtitle() const;
    QString parentPath() const;
    QString iconSymbol() const;
    QColor iconColor() const;
    QUrl fileUrl() const;
    QString footerText() const;
    bool hasEdited() const { return stamp_ && stamp_->modified.has_value(); }
    QDateTime edited() const { return hasEdited() ? *stamp_->modified : QDateTime(); }
    QString calmSymbol() const { return calm_ ? calm_->symbol : QString(); }
    QString calmTitle() const { return calm_ ? calm_->title : QString(); }
    QString calmMessage() const { return calm_ ? calm_->message : QString(); }
    QString calmPath() const { return calm_ ? calm_->path : QString(); }
    QString text() const { return content_.text; }
    QVariant code() const;
    QString language() const;
    bool wrap() const;
    QImage image() const { return content_.image; }
    int imageWidth() const { return content_.imagePixels.width(); }
    int imageHeight() const { return content_.imagePixels.height(); }
    KeyedListBase* entries() const { return entries_; }

    // The picture's drawn size in an area of that size.
    Q_INVOKABLE QSizeF fitImage(double width, double height) const;
    Q_INVOKABLE void openDefault(const QString& path);
    Q_INVOKABLE void reveal(const QString& path);
    Q_INVOKABLE void copyPath(const QString& path);

Q_SIGNALS:
    void pathChanged();
    void modeChanged();
    void viewChanged();
    // A load finished and its content is in place.
    void loaded();
    void loadingChanged();

private:
    struct Result;
    void reload();
    void applyResult(Result result);
    void scheduleCheck();
    void check();
    UiTimers& timers();
    FileViewerText::Facts facts() const;
    void refreshCalm();

    std::shared_ptr<MainAnchor> anchor_;
    UiTimers* timers_ = nullptr;
    Runtime* runtime_ = nullptr;
    Runtime* runtime();
    std::unique_ptr<UiTimers> ownTimers_;
    QString home_;
    QString path_;
    // Bumped per path: results for an earlier path are dropped.
    int generation_ = 0;
    bool loading_ = false;
    int mode_ = 0;
    int version_ = 0;
    std::optional<int> pdfPages_;
    PreviewKind kind_ = PreviewKind::text;
    // The kind is the load's: it looks at the disk, so it is not asked here.
    bool kindKnown_ = false;
    FileContent content_;
    std::optional<FileStamp> stamp_;
    std::shared_ptr<const CodeText> code_;
    qint64 utf8Bytes_ = 0;
    int lines_ = 0;
    std::optional<FileViewerText::Calm> calm_;
    KeyedListModel<FolderEntry>* entries_;
};

} // namespace didid

Q_DECLARE_METATYPE(didid::CodeHandle)
