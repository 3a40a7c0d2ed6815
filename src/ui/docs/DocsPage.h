#pragma once

// The docs page of the open workspace or project: one folder of the docs library at a
// time (or the search hits of every folder), folders first, with the breadcrumb, the
// counts, the empty texts and the drop label; and what its buttons, rows and drop target
// do: open, walk into folders, create a note or folder inline, rename in place, move to
// the trash after a question, reveal, and import. The files are changed on disk and the
// library then scans again; a failure reaches the CEO as the pages' writes do. The rows are kept by path,
// never reset. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/services/DocsFiles.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace didid {

class AppModel;
class DocsLibrary;

struct DocRowItem {
    QString path;
    QString name;
    QString symbol;
    bool isFolder = false;
    // Kind, size and date; in search results the entry's folder ("Docs" at the top) first.
    QString meta;
    bool selected = false;
    bool renaming = false;
    bool operator==(const DocRowItem&) const = default;
};

class DocsPageModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // {path, name, symbol, isFolder, meta, selected, renaming}, by path.
    Q_PROPERTY(KeyedListBase* rows READ rowsModel CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY changed)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    // "", "note" or "folder".
    Q_PROPERTY(QString creating READ creating NOTIFY changed)
    Q_PROPERTY(QString renaming READ renaming NOTIFY changed)
    Q_PROPERTY(bool shared READ shared NOTIFY changed)
    Q_PROPERTY(QString projectTab READ projectTab NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // "search", "root" or "folder"; the search and root texts in statusText.
    Q_PROPERTY(QString statusMode READ statusMode NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // [{title, target}] before the open folder's own name (lastCrumb).
    Q_PROPERTY(QVariantList crumbs READ crumbs NOTIFY changed)
    Q_PROPERTY(QString lastCrumb READ lastCrumb NOTIFY changed)
    // "blank" (the first scan runs), "list" or "empty".
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyBody READ emptyBody NOTIFY changed)
    Q_PROPERTY(bool emptyAtRoot READ emptyAtRoot NOTIFY changed)
    Q_PROPERTY(QString dropLabel READ dropLabel NOTIFY changed)
    Q_PROPERTY(bool trashPending READ trashPending NOTIFY changed)
    Q_PROPERTY(QString trashTitle READ trashTitle NOTIFY changed)
    Q_PROPERTY(QString trashMessage READ trashMessage NOTIFY changed)
    // The icon of a new note's name row.
    Q_PROPERTY(QString noteSymbol READ noteSymbol CONSTANT)

public:
    explicit DocsPageModel(QObject* parent = nullptr);
    explicit DocsPageModel(AppModel* model, QObject* parent = nullptr);
    ~DocsPageModel() override;

    KeyedListBase* rowsModel() const { return rows_; }
    const std::vector<DocRowItem>& rows() const { return rows_->items(); }
    // The entries shown, folders first.
    std::vector<DocItem> visible() const;

    QString query() const { return query_; }
    void setQuery(const QString& v);
    QString newName() const { return newName_; }
    void setNewName(const QString& v);
    QString folder() const { return QString::fromStdString(folder_); }
    bool searching() const;
    QString creating() const { return creating_; }
    QString renaming() const { return QString::fromStdString(renaming_.value_or("")); }
    bool shared() const;
    QString projectTab() const;
    QString subtitle() const;
    QString statusMode() const;
    QString statusText() const;
    QVariantList crumbs() const;
    QString lastCrumb() const;
    QString content() const;
    QString emptyTitle() const;
    QString emptyBody() const;
    bool emptyAtRoot() const { return !searching() && folder_.empty(); }
    QString dropLabel() const;
    bool trashPending() const { return trash_.has_value(); }
    QString trashTitle() const;
    QString trashMessage() const;
    QString noteSymbol() const;
    // Whom the docs are shared with ("everyone in Kestrel", "everyone on App").
    QString scopeName() const;

    // The page is shown: the library follows the folder of the workspace or project.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void setShared(bool shared);
    // A row's click: a folder opens in the page, a file in the inspector.
    Q_INVOKABLE void open(const QString& path);
    Q_INVOKABLE void openFolder(const QString& relativePath);
    Q_INVOKABLE void beginCreate(const QString& kind);
    Q_INVOKABLE void commitCreate();
    Q_INVOKABLE void cancelCreate();
    Q_INVOKABLE void beginRename(const QString& path);
    // Only the row under rename commits; a second commit of the same edit does nothing.
    Q_INVOKABLE void commitRename(const QString& path, const QString& name);
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void askTrash(const QString& path);
    Q_INVOKABLE void confirmTrash();
    Q_INVOKABLE void dismissTrash();
    // The open folder in the file manager.
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void revealItem(const QString& path);
    Q_INVOKABLE void openDefault(const QString& path);
    Q_INVOKABLE void copyPath(const QString& path);
    // The entry as a file address, for dragging it out.
    Q_INVOKABLE QString fileUrl(const QString& path) const { return QUrl::fromLocalFile(path).toString(); }
    Q_INVOKABLE void chooseFiles();
    // Copies dropped or chosen files into the open folder; false when none may be copied.
    Q_INVOKABLE bool add(const QList<QUrl>& urls);

    // Writes still running (creates, renames and imports).
    int working() const { return working_; }

Q_SIGNALS:
    void changed();

private:
    // What a constructor given a model does with it.
    void start() override;
    DocsLibrary* library() const;
    std::optional<std::filesystem::path> currentDir() const;
    const DocItem* itemAt(const QString& path) const;
    void follow(bool force);
    void rebuild();
    void setFolder(std::string folder);
    // Runs `work` off this thread as a page write; its result (a path) reaches `then` while
    // the page lives, and `settled` (optional) after either outcome.
    void fileWork(std::function<std::string()> work, std::function<void(std::string)> then,
                  std::function<void(bool)> settled = {});

    KeyedListModel<DocRowItem>* rows_;
    std::optional<std::string> tracked_;
    bool appeared_ = false;
    std::string folder_;
    QString query_;
    QString creating_;
    QString newName_;
    std::optional<std::string> renaming_;
    std::optional<DocItem> trash_;
    // Each row's meta line as last made, with what it was made from: the locale's date
    // texts are costly, and most rows are the same from one scan to the next.
    struct MetaMemo {
        DocItem item;
        bool search = false;
        int64_t minute = 0;
        QString meta;
    };
    std::unordered_map<std::string, MetaMemo> metaMemo_;
    // Paths under rename on disk: a second rename of one waits for the first.
    std::set<std::string> renamingOnDisk_;
    int working_ = 0;
};

} // namespace didid
