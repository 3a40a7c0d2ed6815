/*
 * Turns the snapshot's repositories into display rows and sends edits back as office writes that
 * name the repository by id. Rows are built afresh from the snapshot when it changes and as a
 * write starts or ends, so no edit touches a row directly. An edit first looks its repository up
 * in the snapshot and stops if it is gone. Adding takes two steps, a git probe in a coroutine and
 * then an office call that stores what it found, with adding_ set across both.
 */
#include "ui/settings/panes/RepositorySettings.h"

#include "agent/office/OfficeService.h"
#include "core/runtime/Runtime.h"
#include "git/Git.h"
#include "ui/app/AppModel.h"
#include "ui/bridge/MainThread.h"
#include "ui/model/Text.h"
#include "ui/platform/DesktopActions.h"
#include "ui/services/PageServices.h"

#include <QFileInfo>
#include <QUrl>

#include <filesystem>

namespace didid {

namespace {

KeyedListModel<RepoSettingsItem>* repoSettingsList(QObject* parent) {
    using Item = RepoSettingsItem;
    std::vector<KeyedListModel<Item>::Role> roles = {
        {"repoId", [](const Item& i) { return QVariant(i.id); }},
        {"name", [](const Item& i) { return QVariant(i.name); }},
        {"path", [](const Item& i) { return QVariant(i.path); }},
        {"summary", [](const Item& i) { return QVariant(i.summary); }},
        {"patterns", [](const Item& i) { return QVariant(i.patterns); }},
        {"script", [](const Item& i) { return QVariant(i.script); }},
        {"prApproval", [](const Item& i) { return QVariant(i.prApproval); }},
        {"removeTitle", [](const Item& i) { return QVariant(i.removeTitle); }},
        {"removeMessage", [](const Item& i) { return QVariant(i.removeMessage); }},
        {"busy", [](const Item& i) { return QVariant(i.busy); }},
        {"approvalBusy", [](const Item& i) { return QVariant(i.approvalBusy); }},
    };
    // The first lambda gives the row's key, so a repository stays the same row when its name or
    // summary changes.
    return new KeyedListModel<Item>([](const Item& i) { return i.id; }, std::move(roles), parent);
}

// The key of a repository's approval-switch write, which its switch waits for.
QString approvalWrite(const QString& repoId) { return repoId + QStringLiteral("/approval"); }

// Both the summary and the removal message count through here, so they agree on the number.
size_t repoUsers(const Repo& repo, const CompanySnapshot& snap) {
    size_t n = 0;
    for (const auto& e : snap.employees)
        if (e.defaultRepoId == repo.id) ++n;
    return n;
}

QString repoEmployees(size_t n) {
    return QString::number(qulonglong(n)) + (n == 1 ? QStringLiteral(" employee") : QStringLiteral(" employees"));
}

std::string repoFolderName(const std::string& path) {
    std::filesystem::path p(path);
    // A trailing slash leaves the filename empty: "/home/a/proj/" steps up to "/home/a/proj" and
    // gives "proj".
    if (p.filename().empty()) p = p.parent_path();
    return p.filename().string();
}

// What an add learned from git: the root, or why the folder was refused.
struct RepoProbe {
    // When set, the other fields are left empty and nothing is stored.
    std::optional<std::string> refused;
    std::string root;
    std::string branch;
    std::optional<std::string> remote;
};

// Only git's own "no" refuses the folder; a git that cannot run or answer fails the add
// with its words, so no row is stored with a guessed root or branch.
asio::awaitable<RepoProbe> probeRepo(Git git, std::string folder) {
    // Both parameters are taken by value because the coroutine goes on after addFolder has
    // returned; references could dangle at the first co_await.
    RepoProbe out;
    if (!co_await git.isRepo(folder)) {
        out.refused = repoFolderName(folder) + " isn't a git repository.";
        co_return out;
    }
    // The chosen folder may lie inside the work tree, so the root comes first and the branch and
    // remote are asked of it: choosing "proj/src" adds "proj".
    out.root = co_await git.topLevel(folder);
    out.branch = co_await git.defaultBranch(out.root);
    out.remote = co_await git.remoteURL(out.root);
    // An empty remote counts as none, otherwise repoSummary would end in a separator with nothing
    // after it.
    if (out.remote && out.remote->empty()) out.remote.reset();
    co_return out;
}

} // namespace

std::vector<std::string> repoPatterns(const QString& text) {
    std::vector<std::string> out;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        auto pattern = text::trimmedSpacesAndTabs(piece);
        // SkipEmptyParts drops only pieces with no characters, so blank ones are caught here after
        // trimming: ".env, ,*.local" gives ".env" and "*.local".
        if (!pattern.isEmpty()) out.push_back(pattern.toStdString());
    }
    return out;
}

std::optional<std::string> repoScript(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    // Trimming serves the blank test alone; the script is kept with its own indentation and line
    // ends.
    return text.toStdString();
}

QString repoSummary(const Repo& repo, const CompanySnapshot& snap) {
    QStringList parts{QStringLiteral("Default branch ") + QString::fromStdString(repo.defaultBranch)};
    if (size_t n = repoUsers(repo, snap)) parts << QStringLiteral("default for ") + repoEmployees(n);
    if (repo.remoteURL) parts << QString::fromStdString(*repo.remoteURL);
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString repoRemoveMessage(const Repo& repo, const CompanySnapshot& snap) {
    QString text = QStringLiteral("Didid forgets this repository");
    if (size_t n = repoUsers(repo, snap)) text += QStringLiteral(" and clears it as the default for ") + repoEmployees(n);
    // The full stop comes with this last piece, so the sentence closes properly with or without
    // the employees part.
    return text + QStringLiteral(". Nothing on disk is deleted.");
}

RepositoriesSettingsModel::RepositoriesSettingsModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent), repos_(repoSettingsList(this)) {}

RepositoriesSettingsModel::RepositoriesSettingsModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), repos_(repoSettingsList(this)) {
    // A virtual call in a constructor runs this class's own start(), and repos_ is already set by
    // then, which rebuild() needs.
    start();
}

void RepositoriesSettingsModel::start() {
    // People are watched too, since an employee's default repository changes the counts in the
    // summary and removal message.
    if (model_) model_->onSnap(snap_part::company | snap_part::repos | snap_part::people, this, [this] { rebuild(); });
    rebuild();
}

bool RepositoriesSettingsModel::hasCompany() const { return model_ && model_->snap().company; }

// The pointer reaches into the snapshot, so callers use it at once and copy the id into their work
// instead of keeping it.
const Repo* RepositoriesSettingsModel::stored(const QString& id) const {
    if (!model_) return nullptr;
    for (const auto& r : model_->snap().repos)
        if (QString::fromStdString(r.id) == id) return &r;
    return nullptr;
}

void RepositoriesSettingsModel::rebuild() {
    std::vector<RepoSettingsItem> rows;
    if (hasCompany()) {
        const CompanySnapshot& snap = model_->snap();
        for (const auto& r : snap.repos) {
            RepoSettingsItem item;
            item.id = QString::fromStdString(r.id);
            item.name = QString::fromStdString(r.name);
            item.path = QString::fromStdString(r.path);
            item.summary = repoSummary(r, snap);
            QStringList patterns;
            for (const auto& p : r.preservePatterns) patterns << QString::fromStdString(p);
            // Joined with the comma repoPatterns splits at, so committing the shown text unedited
            // yields the same list and commitPatterns writes nothing.
            item.patterns = patterns.join(QStringLiteral(", "));
            item.script = QString::fromStdString(r.setupScript.value_or(""));
            item.prApproval = r.prRequiresApproval;
            item.removeTitle = QStringLiteral("Remove ") + item.name + QStringLiteral("?");
            item.removeMessage = repoRemoveMessage(r, snap);
            item.busy = rowBusy(item.id);
            // A patterns write makes busy true and leaves this false; an approval write makes both
            // true.
            item.approvalBusy = busy(approvalWrite(item.id));
            rows.push_back(std::move(item));
        }
    }
    // Without a company the list is set to empty, which clears rows left from before.
    repos_->setItems(std::move(rows));
    Q_EMIT changed();
}

void RepositoriesSettingsModel::setAdding(bool on) {
    if (adding_ == on) return;
    adding_ = on;
    Q_EMIT changed();
}

void RepositoriesSettingsModel::addRepository() {
    if (!hasCompany() || adding_) return;
    ChooserRequest request;
    request.title = QStringLiteral("Choose a git repository");
    request.folders = true;
    request.acceptLabel = QStringLiteral("Add Repository");
    // The chooser answers later, when the pane may be gone; the QPointer is null then.
    QPointer<RepositoriesSettingsModel> self(this);
    DesktopActions::shared().choose(request, this, [self](QStringList chosen) {
        if (self && !chosen.isEmpty() && !chosen.front().isEmpty()) self->addFolder(chosen.front());
    });
}

void RepositoriesSettingsModel::addFolder(const QString& folder) {
    // Checked again after addRepository, as the company may have closed or another add begun while
    // the chooser was open.
    if (!hasCompany() || adding_ || !office() || folder.isEmpty()) return;
    setAdding(true);
    // Copied now, so the repository goes to the company that was open when the probe began.
    const std::string company = model_->snap().company->id;
    Git git = model_->pages().git().value_or(Git{});
    git.runtime = &office()->runtime();
    const QUrl url(folder);
    QString path = QFileInfo(url.isLocalFile() ? url.toLocalFile() : folder).absoluteFilePath();
    // "/home/a/proj/" loses its slash, while the root "/" is kept whole.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    OfficeContext* office = this->office();
    startJob<RepoProbe>(
        anchor(), office->runtime(), JobKind::read, probeRepo(std::move(git), path.toStdString()),
        [this, office, company](std::optional<RepoProbe> probe, std::exception_ptr failure) {
            if (failure || !probe || probe->refused) {
                // A refusal is shown in probeRepo's words, a thrown error through failureText.
                office->report(probe && probe->refused ? *probe->refused : failureText(failure));
                setAdding(false);
                return;
            }
            // Not write(), because a new repository has no row id to build a key from; adding_
            // keeps a second add out instead.
            actOnService(
                [company, p = *probe](OfficeService& s) { s.addRepo(company, p.root, p.branch, p.remote); },
                {}, [this](bool) { setAdding(false); });
        });
}

void RepositoriesSettingsModel::commitPatterns(const QString& repoId, const QString& text) {
    const Repo* repo = stored(repoId);
    if (!repo) return;
    auto next = repoPatterns(text);
    // The comparison includes order, so moving a pattern counts as a change.
    if (next == repo->preservePatterns) return;
    write(repoId + QStringLiteral("/patterns"), [id = repo->id, next](OfficeService& s) {
        RepoChange change;
        change.preservePatterns = next;
        s.updateRepo(id, change);
    });
}

void RepositoriesSettingsModel::commitScript(const QString& repoId, const QString& text) {
    const Repo* repo = stored(repoId);
    if (!repo) return;
    auto next = repoScript(text);
    // Blank text for a repository without a script compares equal, none to none, and writes
    // nothing.
    if (next == repo->setupScript) return;
    write(repoId + QStringLiteral("/script"), [id = repo->id, next](OfficeService& s) {
        RepoChange change;
        change.setupScript = next;
        s.updateRepo(id, change);
    });
}

void RepositoriesSettingsModel::setApproval(const QString& repoId, bool on) {
    const Repo* repo = stored(repoId);
    if (!repo || repo->prRequiresApproval == on) return;
    // The key must come from approvalWrite, the one rebuild() asks about for approvalBusy.
    write(approvalWrite(repoId), [id = repo->id, on](OfficeService& s) {
        RepoChange change;
        change.prRequiresApproval = on;
        s.updateRepo(id, change);
    });
}

void RepositoriesSettingsModel::remove(const QString& repoId) {
    const Repo* repo = stored(repoId);
    if (!repo) return;
    // The row stays, shown busy, until a snapshot without the repository arrives.
    write(repoId + QStringLiteral("/remove"), [id = repo->id](OfficeService& s) { s.removeRepo(id); });
}

void RepositoriesSettingsModel::reveal(const QString& repoId) {
    const Repo* repo = stored(repoId);
    if (!repo) return;
    const QString path = QString::fromStdString(repo->path);
    // A folder gone from disk: its parent instead.
    if (model_) DesktopActions::shared().reveal(model_->runtime(), path, DesktopActions::WhenMissing::revealFolder);
}

} // namespace didid
