/*
 * Presents a docs folder as a page: a filtered list of rows, texts derived from the page's state,
 * and actions that change files on disk. follow points the DocsLibrary at the folder AppModel
 * names, and the library's signals lead to rebuild, which turns its items into rows and emits
 * changed. Setters and actions alter small pieces of state (query, open folder, entry being
 * created or renamed) and come back through rebuild where rows depend on them. Disk work goes
 * through fileWork, which runs it off this thread and refreshes the library afterwards. Without a
 * model the page stays empty.
 */
#include "ui/docs/DocsPage.h"

#include "core/files/AttachmentStore.h"
#include "core/runtime/Runtime.h"
#include "ui/app/AppModel.h"
#include "ui/services/PageServices.h"
#include "ui/bridge/MainThread.h"
#include "ui/services/DocsLibrary.h"
#include "ui/model/Text.h"
#include "ui/platform/DesktopActions.h"
#include "ui/views/ViewValues.h"

#include <algorithm>
#include <stdexcept>

namespace didid {

namespace fs = std::filesystem;

namespace {

// Rows are keyed by full path, so an entry keeps its identity while its other values change, and a
// renamed file counts as another row. The list belongs to `parent`.
KeyedListModel<DocRowItem>* docRowList(QObject* parent) {
    using Item = DocRowItem;
    std::vector<KeyedListModel<Item>::Role> roles = {
        {"path", [](const Item& i) { return QVariant(i.path); }},
        {"name", [](const Item& i) { return QVariant(i.name); }},
        {"symbol", [](const Item& i) { return QVariant(i.symbol); }},
        {"isFolder", [](const Item& i) { return QVariant(i.isFolder); }},
        {"meta", [](const Item& i) { return QVariant(i.meta); }},
        {"selected", [](const Item& i) { return QVariant(i.selected); }},
        {"renaming", [](const Item& i) { return QVariant(i.renaming); }},
    };
    auto* list = new KeyedListModel<Item>([](const Item& i) { return i.path; }, std::move(roles), parent);
    list->setRolesFollowItems(true);
    return list;
}

// "a/b/c" gives "c"; a path without a slash comes back whole.
std::string lastComponentOf(const std::string& relative) {
    auto slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

} // namespace

// A page without a model. Later code therefore has to check model_ or library() before using them.
DocsPageModel::DocsPageModel(QObject* parent) : DocsPageModel(nullptr, parent) {}

DocsPageModel::DocsPageModel(AppModel* model, QObject* parent)
    : AppBound(model, officeOf(model), parent), rows_(docRowList(this)) {
    // Runs after rows_ exists, because start ends in rebuild, which fills it.
    start();
}

// Connects the sources the page depends on, then builds the rows once. Calls to follow made from
// here do nothing until appear has run.
void DocsPageModel::start() {
    if (model_) {
        auto followAgain = [this] { follow(false); };
        // A renamed project or workspace is named anew in the tabs and the header, whether
        // or not the folder changed.
        model_->onSnap(snap_part::company | snap_part::projects, this, [this] {
            follow(false);
            Q_EMIT changed();
        });
        connect(model_, &AppModel::docsSharedChanged, this, followAgain);
        // The project tab names the project selected now, though the workspace tab's folder
        // stays the same and nothing is scanned again.
        auto reselected = [this] {
            follow(false);
            Q_EMIT changed();
        };
        connect(model_, &AppModel::selectedProjectIdChanged, this, reselected);
        connect(model_, &AppModel::selectedCompanyIdChanged, this, reselected);
        // A row's selected flag comes from the file in the inspector, so the rows are built again
        // when that changes.
        connect(&model_->navigation(), &Navigation::inspectorChanged, this, &DocsPageModel::rebuild);
        auto* lib = &model_->pages().docs();
        // folder_ is only a relative path, so each new set of items is searched for it. This has
        // to happen before rebuild, which would otherwise list a folder that no longer exists.
        connect(lib, &DocsLibrary::itemsChanged, this, [this] {
            // The open folder went (trashed, renamed or moved elsewhere): back to the top.
            if (!folder_.empty()) {
                bool present = false;
                for (const auto& i : library()->items())
                    if (i.isFolder && i.relativePath == folder_) present = true;
                if (!present) folder_.clear();
            }
            rebuild();
        });
        // content() stays "blank" until the library has loaded, so the page must hear of loading
        // even if it brought no items.
        connect(lib, &DocsLibrary::loadedChanged, this, &DocsPageModel::rebuild);
        connect(lib, &DocsLibrary::rootChanged, this, &DocsPageModel::rebuild);
    }
    rebuild();
}

DocsPageModel::~DocsPageModel() = default;

DocsLibrary* DocsPageModel::library() const { return model_ ? &model_->pages().docs() : nullptr; }

// Until the page first appears follow returns early, so a page nobody has opened sets no folder to
// track. Each appearance forces a new scan and goes back to the top folder.
void DocsPageModel::appear() {
    appeared_ = true;
    follow(true);
}

// Points the library at the model's current docs folder. Unless forced, it does nothing when the
// folder is the one already tracked, so signals that leave the folder alone cause no scan.
void DocsPageModel::follow(bool force) {
    if (!model_ || !appeared_) return;
    auto dir = model_->docsDir();
    if (!force && dir == tracked_) return;
    tracked_ = dir;
    library()->track(dir ? std::optional<fs::path>(*dir) : std::nullopt);
    // The open folder is relative to the old root and would mean nothing, or something else, under
    // the new one.
    folder_.clear();
    library()->refresh();
    rebuild();
}

// ---- Derived values

bool DocsPageModel::searching() const { return !text::trimmedSpacesAndTabs(query_).isEmpty(); }

bool DocsPageModel::shared() const { return model_ && model_->docsShared(); }

QString DocsPageModel::projectTab() const {
    const Project* p = model_ ? model_->currentProject() : nullptr;
    return p ? qText(p->name) : QStringLiteral("Project");
}

// Finishes sentences such as "Shared with everyone on Project", so each branch has a fallback name
// that still reads well there.
QString DocsPageModel::scopeName() const {
    if (shared()) {
        const auto& snap = model_->snap();
        return QStringLiteral("everyone in ") + (snap.company ? qText(snap.company->name) : QStringLiteral("the workspace"));
    }
    const Project* p = model_ ? model_->currentProject() : nullptr;
    return QStringLiteral("everyone on ") + (p ? qText(p->name) : QStringLiteral("this project"));
}

// Where new and dropped files go. With root /docs and open folder a/b this is /docs/a/b. It is
// empty only when there is no library or no root, and says nothing about whether the directory
// exists yet.
std::optional<fs::path> DocsPageModel::currentDir() const {
    auto* lib = library();
    if (!lib || !lib->root()) return std::nullopt;
    if (folder_.empty()) return *lib->root();
    return *lib->root() / folder_;
}

// A search matches names in all folders and ignores the open one; otherwise only direct children
// of the open folder are kept. At the top folder_ is empty, as is the parent path of a top-level
// item, so one comparison covers both.
std::vector<DocItem> DocsPageModel::visible() const {
    std::vector<DocItem> kept;
    auto* lib = library();
    if (!lib) return kept;
    auto q = text::trimmedSpacesAndTabs(query_);
    for (const auto& item : lib->items()) {
        if (!q.isEmpty()) {
            if (qText(item.name()).contains(q, Qt::CaseInsensitive)) kept.push_back(item);
        } else if (item.parentPath() == folder_) {
            kept.push_back(item);
        }
    }
    // Folders come first. The stable version keeps the library's own order within the folders and
    // within the files.
    std::stable_partition(kept.begin(), kept.end(), [](const DocItem& i) { return i.isFolder; });
    return kept;
}

// Returns a pointer into the library's own items, or null for a path it does not hold. Code that
// needs the entry for longer must copy it, as askTrash and commitRename do.
const DocItem* DocsPageModel::itemAt(const QString& path) const {
    auto* lib = library();
    if (!lib) return nullptr;
    auto key = path.toStdString();
    for (const auto& item : lib->items())
        if (item.path == key) return &item;
    return nullptr;
}

// Counts files in all folders, not just the open one, and leaves folders out. One file reads "1
// document", two read "2 documents", and none drops the count altogether.
QString DocsPageModel::subtitle() const {
    int files = 0;
    if (auto* lib = library())
        for (const auto& i : lib->items())
            if (!i.isFolder) ++files;
    if (files == 0) return QStringLiteral("Shared with ") + scopeName();
    return QString::number(files) + QStringLiteral(" document") + (files == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" \u00b7 shared with ") + scopeName();
}

QString DocsPageModel::statusMode() const {
    if (searching()) return QStringLiteral("search");
    return folder_.empty() ? QStringLiteral("root") : QStringLiteral("folder");
}

QString DocsPageModel::statusText() const {
    if (searching()) {
        // Takes the number of rows already built, so it is right only after rebuild has run for
        // the current query. setQuery ensures this, since changed goes out after the rows are set.
        auto n = rows_->count();
        if (n == 0) return QStringLiteral("No matches");
        return QString::number(n) + QStringLiteral(" match") + (n == 1 ? QString() : QStringLiteral("es")) +
               QStringLiteral(" in all docs");
    }
    return folder_.empty() ? QStringLiteral("Recently modified") : QString();
}

// Lists the folders above the open one, each with the relative path that leads to it. For a/b/c
// these are Docs (""), a ("a") and b ("a/b"); c itself comes from lastCrumb. At the top and during
// a search there are none.
QVariantList DocsPageModel::crumbs() const {
    QVariantList out;
    if (searching() || folder_.empty()) return out;
    out.push_back(QVariantMap{{"title", QStringLiteral("Docs")}, {"target", QString()}});
    auto parts = qText(folder_).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString target;
    // The bound i + 1 leaves out the last part, which is the open folder.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        target = target.isEmpty() ? parts[i] : target + QLatin1Char('/') + parts[i];
        out.push_back(QVariantMap{{"title", parts[i]}, {"target", target}});
    }
    return out;
}

QString DocsPageModel::lastCrumb() const {
    if (searching() || folder_.empty()) return {};
    auto parts = qText(folder_).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.back();
}

// "blank" keeps the empty message from flashing up before the first scan is done. Without a root
// nothing will load, so that case goes on to the checks below.
QString DocsPageModel::content() const {
    auto* lib = library();
    if (lib && lib->root() && !lib->loaded()) return QStringLiteral("blank");
    // An entry being created counts as content, so its row has a list to stand in even in an empty
    // folder.
    if (rows_->count() > 0 || !creating_.isEmpty()) return QStringLiteral("list");
    return QStringLiteral("empty");
}

QString DocsPageModel::emptyTitle() const {
    if (searching()) return QStringLiteral("No docs match \u201c") + text::trimmedSpacesAndTabs(query_) + QStringLiteral("\u201d");
    return folder_.empty() ? QStringLiteral("No docs yet") : QStringLiteral("This folder is empty");
}

// A search is tested first, as in emptyTitle, because a search can run while a folder is open and
// both texts must speak of the same case.
QString DocsPageModel::emptyBody() const {
    if (searching()) return QStringLiteral("Search looks at file names in every folder.");
    if (!folder_.empty())
        return QStringLiteral("Drop files here to add them to ") + qText(lastComponentOf(folder_)) + QStringLiteral(".");
    return QStringLiteral("Drop files here or add them. They're shared with ") + scopeName() +
           QStringLiteral(", and deliverables your team writes land here too.");
}

QString DocsPageModel::dropLabel() const {
    if (folder_.empty()) return QStringLiteral("Drop to add to Docs");
    return QStringLiteral("Drop to add to ") + qText(lastComponentOf(folder_));
}

// Reads the copy made by askTrash, so the question keeps its name even if the library's items
// change while it is open.
QString DocsPageModel::trashTitle() const {
    if (!trash_) return {};
    return QStringLiteral("Move \u201c") + qText(trash_->name()) + QStringLiteral("\u201d to the Trash?");
}

QString DocsPageModel::trashMessage() const {
    if (!trash_) return {};
    return trash_->isFolder ? QStringLiteral("Everything inside goes too. You can restore it from the Trash in the file manager.")
                            : QStringLiteral("You can restore it from the Trash in the file manager.");
}

// Asks with a made-up file name, so a new note gets the same symbol its .md file will have in the
// list.
QString DocsPageModel::noteSymbol() const { return FileKind::ofFile(QStringLiteral("new.md")).symbol; }

// Builds all rows again from the library and the page's state, then emits changed for the derived
// texts. It reads no files, so it is cheap enough to run on every keystroke of a search.
void DocsPageModel::rebuild() {
    std::optional<std::string> shown;
    if (model_) {
        const auto& inspector = model_->navigation().inspector();
        if (inspector && inspector->kind == InspectorItem::Kind::file) shown = inspector->value;
    }
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    bool search = searching();
    // Relative dates read again once a minute at most.
    auto minute = std::chrono::duration_cast<std::chrono::minutes>(now.time_since_epoch()).count();
    // Entries that left the library are forgotten.
    if (auto* lib = library(); lib && metaMemo_.size() > lib->items().size() + 64) metaMemo_.clear();
    std::vector<DocRowItem> next;
    for (const auto& item : visible()) {
        DocRowItem row;
        row.path = qText(item.path);
        row.name = qText(item.name());
        row.isFolder = item.isFolder;
        // The library knows which entries are folders: the GUI thread asks the disk nothing.
        row.symbol = item.isFolder ? QStringLiteral("folder") : FileKind::ofFile(row.path).symbol;
        // The lookup creates an empty entry for a path not seen before, and its empty text forces
        // the first build. Later the text is reused until the item, the search mode or the minute
        // changes. Search mode matters because the folder's location then stands in front.
        auto& memo = metaMemo_[item.path];
        if (memo.meta.isEmpty() || memo.item != item || memo.search != search || memo.minute != minute) {
            QStringList parts;
            if (search) {
                auto location = item.parentPath();
                parts << (location.empty() ? QStringLiteral("Docs") : qText(location));
            }
            parts << DocsFiles::kind(item) << DocsFiles::size(item) << DocsFiles::date(item.modified, now);
            memo = {item, search, minute, parts.join(QStringLiteral(" \u00b7 "))};
        }
        row.meta = memo.meta;
        // Compares full paths, so a file shown in the inspector is marked wherever it is listed,
        // also among search results.
        row.selected = shown && *shown == item.path;
        row.renaming = renaming_ && *renaming_ == item.path;
        next.push_back(std::move(row));
    }
    // Set before the signal, because statusText and content read the row count when changed makes
    // them run again.
    rows_->setItems(std::move(next));
    Q_EMIT changed();
}

// ---- State

void DocsPageModel::setQuery(const QString& v) {
    if (v == query_) return;
    query_ = v;
    rebuild();
}

// Emits changed without a rebuild, since no row depends on the name being typed.
void DocsPageModel::setNewName(const QString& v) {
    if (v == newName_) return;
    newName_ = v;
    Q_EMIT changed();
}

void DocsPageModel::setShared(bool shared) {
    // Changes only the model. The page follows through docsSharedChanged, as it would if the
    // setting were changed elsewhere.
    if (model_) model_->setDocsShared(shared);
}

// Moving to a folder ends a search and any entry being created or renamed. If the query stayed,
// visible would go on searching and ignore the new folder.
void DocsPageModel::setFolder(std::string folder) {
    query_.clear();
    creating_.clear();
    renaming_.reset();
    folder_ = std::move(folder);
    rebuild();
}

// ---- Actions

void DocsPageModel::open(const QString& path) {
    // A path the library no longer holds is ignored, as can happen when the list changed just
    // before the click.
    const DocItem* item = itemAt(path);
    if (!item) return;
    if (item->isFolder) return openFolder(qText(item->relativePath));
    if (model_) model_->navigation().openFile(item->path);
}

void DocsPageModel::openFolder(const QString& relativePath) { setFolder(relativePath.toStdString()); }

// Kinds other than these two are ignored. Ending the search brings back the open folder's list,
// which is where the new entry will be made.
void DocsPageModel::beginCreate(const QString& kind) {
    if (kind != QLatin1String("note") && kind != QLatin1String("folder")) return;
    query_.clear();
    renaming_.reset();
    newName_.clear();
    creating_ = kind;
    rebuild();
}

void DocsPageModel::cancelCreate() {
    if (creating_.isEmpty()) return;
    creating_.clear();
    rebuild();
}

// Kind, name and target folder are copied before the row closes, so moving to another folder
// meanwhile does not redirect the new entry. A second commit finds creating_ empty and returns.
// Without a root it returns early and the row stays open.
void DocsPageModel::commitCreate() {
    if (creating_.isEmpty() || !model_) return;
    auto root = library()->root();
    auto dir = currentDir();
    if (!root || !dir) return;
    auto kind = creating_;
    auto name = newName_.toStdString();
    // The row closes before the disk is touched, so a failure leaves none open.
    creating_.clear();
    rebuild();
    if (kind == QLatin1String("folder")) {
        fileWork(
            [name, root = *root, dir = *dir] {
                // The docs folder may not exist before the first document is added, so it is made
                // first. This runs in the job because it touches the disk.
                DocsLibrary::makeRoot(root);
                return DocsFiles::newFolder(name, dir);
            },
            [](std::string) {});
        return;
    }
    fileWork(
        [name, root = *root, dir = *dir] {
            DocsLibrary::makeRoot(root);
            return DocsFiles::newNote(name, dir);
        },
             [this](std::string path) { model_->navigation().openFile(path); });
}

void DocsPageModel::beginRename(const QString& path) {
    if (!itemAt(path)) return;
    renaming_ = path.toStdString();
    rebuild();
}

void DocsPageModel::cancelRename() {
    if (!renaming_) return;
    renaming_.reset();
    rebuild();
}

// Ends the edit on the page first, then renames on disk. If the inspector still shows the file by
// then, it is opened again under its new path.
void DocsPageModel::commitRename(const QString& path, const QString& name) {
    auto key = path.toStdString();
    // Only the edit under way commits: an Escape (or a Return) already ended it, and the
    // field's loss of focus that follows must not rename.
    if (!renaming_ || *renaming_ != key) return;
    renaming_.reset();
    rebuild();
    const DocItem* found = itemAt(path);
    // Looked up again, as the entry may have gone while the name was typed. A path whose earlier
    // rename is still running is refused, so two jobs never work on the same file.
    if (!found || renamingOnDisk_.count(key) || !model_) return;
    // The job outlives this call, so it takes its own copy and not the pointer into the library.
    DocItem item = *found;
    auto typed = name.toStdString();
    renamingOnDisk_.insert(key);
    fileWork([item, typed] { return DocsFiles::rename(item, typed); },
             [this, item](std::string moved) {
                 // The same path back means nothing moved, so the inspector needs no change.
                 if (moved == item.path) return;
                 const auto& shown = model_->navigation().inspector();
                 if (shown && shown->kind == InspectorItem::Kind::file && shown->value == item.path)
                     model_->navigation().openFile(moved);
             },
             // A failed rename leaves the entry free to be renamed again.
             [this, key](bool) { renamingOnDisk_.erase(key); });
}

// Runs `work` off this thread, so it must use only values it captured and nothing of the page.
// After success the library is refreshed and `then` gets the result; `settled` is told whether it
// went well. Work reports failure by throwing, since its return value is a plain string. Without a
// model or office nothing is started.
void DocsPageModel::fileWork(std::function<std::string()> work, std::function<void(std::string)> then,
                             std::function<void(bool)> settled) {
    if (!model_ || !office()) return;
    // Raised once per job and lowered in the last callback for success and failure alike, so it
    // equals the number of jobs under way.
    ++working_;
    act<std::string>(
        office()->runtime().offload(std::move(work)),
        [this, then = std::move(then)](std::string result) {
            // The model may have gone while the job ran, and library() would then return null.
            if (!model_) return;
            library()->refresh();
            then(std::move(result));
        },
        [this, settled = std::move(settled)](bool ok) {
            --working_;
            // What was done before a failure shows.
            if (!ok && model_) library()->refresh();
            if (settled) settled(ok);
        });
}

void DocsPageModel::askTrash(const QString& path) {
    const DocItem* item = itemAt(path);
    if (!item) return;
    // A copy, because the question may stay open while the library's items are replaced.
    trash_ = *item;
    Q_EMIT changed();
}

void DocsPageModel::dismissTrash() {
    if (!trash_) return;
    trash_.reset();
    Q_EMIT changed();
}

// Takes the entry out of trash_ before starting, so confirming twice moves it once. The inspector
// is closed before the file goes, so it is not left showing a path that has moved.
void DocsPageModel::confirmTrash() {
    if (!trash_ || !model_) return;
    DocItem item = *trash_;
    trash_.reset();
    Q_EMIT changed();
    const auto& shown = model_->navigation().inspector();
    // Only the file itself: a file inside a trashed folder stays shown.
    if (shown && shown->kind == InspectorItem::Kind::file && shown->value == item.path) model_->closeInspector();
    // The move touches the disk: on the pool, as every other change of the docs.
    fileWork(
        [path = qText(item.path)]() -> std::string {
            // trash returns a message when it fails. Throwing it makes the job count as failed,
            // where returning it would pass for success.
            if (auto failure = DesktopActions::shared().trash(path)) throw std::runtime_error(failure->toStdString());
            return {};
        },
        [](std::string) {});
}

// Shows the open folder, also during a search, because currentDir does not look at the query.
void DocsPageModel::reveal() {
    if (!library() || !library()->root()) return;
    auto dir = currentDir();
    if (!dir) return;
    // The folder may not be there yet: made on the pool, as every other change of the docs.
    fileWork(
        [root = *library()->root(), dir = *dir] {
            DocsLibrary::makeRoot(root);
            return dir.string();
        },
        [this](std::string shown) {
            // Checked again because the office may have gone while the folder was being made.
            if (office()) DesktopActions::shared().reveal(office()->runtime(), qText(shown));
        });
}

void DocsPageModel::revealItem(const QString& path) {
    if (office()) DesktopActions::shared().reveal(office()->runtime(), path);
}

void DocsPageModel::openDefault(const QString& path) {
    if (office()) DesktopActions::shared().openFile(office()->runtime(), path);
}

void DocsPageModel::copyPath(const QString& path) { DesktopActions::shared().copyText(path); }

void DocsPageModel::chooseFiles() {
    ChooserRequest request;
    request.title = QStringLiteral("Choose files to add to these docs");
    request.multiple = true;
    request.acceptLabel = QStringLiteral("Add");
    // The chooser may answer after the page is gone, and the guarded pointer is null then. An
    // empty answer adds nothing.
    QPointer<DocsPageModel> self(this);
    DesktopActions::shared().choose(request, this, [self](QStringList paths) {
        if (!self || paths.isEmpty()) return;
        QList<QUrl> urls;
        for (const auto& p : paths)
            urls.push_back(QUrl::fromLocalFile(p));
        // add works out the target folder now, so files go to the folder open when the chooser is
        // answered, not the one open when it was shown.
        self->add(urls);
    });
}

// Returns false when there is nowhere to put the files or none qualifies by name. True means the
// copy was handed on, not that it succeeded, since the copying happens later.
bool DocsPageModel::add(const QList<QUrl>& urls) {
    if (!model_) return false;
    auto root = library()->root();
    if (!root) return false;
    auto dir = currentDir();
    if (!dir) return false;
    // Decided by name here; where links lead is read with the copy, off this thread.
    if (DocsFiles::importableByName(urls, *root).empty()) return false;
    fileWork(
        [urls, root = *root, dir = *dir] {
            DocsLibrary::makeRoot(root);
            // The list is filtered again with the stricter check, so fewer files than the names
            // suggested may be copied, or none.
            AttachmentStore::importFiles(DocsFiles::importable(urls, root), dir);
            return dir.string();
        },
        [](std::string) {});
    return true;
}

} // namespace didid
