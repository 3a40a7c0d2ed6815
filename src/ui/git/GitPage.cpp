#include "ui/git/GitPage.h"
#include "ui/model/Text.h"
#include "ui/platform/DesktopActions.h"

#include "core/model/Project.h"
#include "git/Git.h"
#include "ui/app/AppModel.h"
#include "ui/model/Ports.h"
#include "ui/bridge/MainThread.h"
#include "ui/diff/DiffDocument.h"
#include "ui/shared/TasksGroups.h"
#include "ui/git/GitModel.h"
#include "ui/shared/GitSidebarCount.h"
#include "ui/model/AppSettings.h"
#include "ui/model/QtValues.h"
#include "ui/services/PageServices.h"
#include "ui/platform/FileManagerReveal.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace didid {

namespace {

constexpr const char* kPushAfterKey = "git.pushAfterCommit";

QString pageFileName(const std::string& path) {
    return qText(std::filesystem::path(path).filename().string());
}

const char* kindName(GitPageRules::Tab tab) {
    switch (tab) {
    case GitPageRules::Tab::changes: return "file";
    case GitPageRules::Tab::history: return "commit";
    case GitPageRules::Tab::review: return "reviewFile";
    }
    return "";
}

// The terminal of the desktop, started in `folder`; the program and its folder are
// passed as arguments, never through a shell.
bool startTerminal(const QString& folder) {
    QStringList candidates = {QStringLiteral("x-terminal-emulator")};
    auto preferred = qEnvironmentVariable("TERMINAL");
    if (!preferred.isEmpty()) candidates.prepend(preferred);
    for (const auto& program : candidates)
        if (QProcess::startDetached(program, {}, folder)) return true;
    return false;
}

} // namespace

GitPageDesktop GitPageDesktop::system() {
    GitPageDesktop d;
    d.openUrl = [](const QString& url) { DesktopActions::shared().openWeb(QUrl(url)); };
    d.reveal = [](const QString& path) { DesktopActions::shared().reveal(path); };
    d.openTerminal = [](const QString& folder) {
        if (!startTerminal(folder)) throw std::runtime_error("No terminal found");
    };
    d.copy = [](const QString& text) { DesktopActions::shared().copyText(text); };
    return d;
}

GitPageModel::GitPageModel(QObject* parent) : GitPageModel(nullptr, GitPageDesktop::system(), parent) {}

GitPageModel::GitPageModel(AppModel* app, GitPageDesktop desktop, QObject* parent)
    : PageModel(app ? app->office() : nullptr, parent), app_(app), desktop_(std::move(desktop)),
      worktreeRows_(keyedMapList("path",
                                 {"path", "title", "secondLine", "isMain", "selected", "changes", "changesHelp",
                                  "assigneeName", "avatar", "hasAvatar", "working"},
                                 this)),
      detailDiff_(new DiffDocument(this)) {
    observeApp();
}

void GitPageModel::bindTo(AppModel* app) {
    app_ = app;
    bindOffice(app ? app->office() : nullptr);
    observeApp();
}

void GitPageModel::observeApp() {
    if (!app_) return;
    connect(&app_->navigation(), &Navigation::gitTabRequestChanged, this, &GitPageModel::takeRequest);
    auto projectMoved = [this] {
        const Project* p = app_->currentProject();
        auto key = (p ? p->id : std::string()) + "|" + (p ? p->path.value_or("") : std::string());
        if (key != key_) {
            start();
            return;
        }
        rebuildItems();
        Q_EMIT stateChanged();
        Q_EMIT toolbarChanged();
    };
    app_->onSnap(snap_part::projects | snap_part::tasks | snap_part::employees, this, projectMoved);
    connect(app_, &AppModel::selectedProjectIdChanged, this, projectMoved);
    connect(app_, &AppModel::selectedCompanyIdChanged, this, projectMoved);
    start();
    takeRequest();
}

GitPageModel::~GitPageModel() = default;

// ---- Models and the poll

GitModel* GitPageModel::makeModel(const std::string& folder, bool isMain, std::optional<std::string> base) {
    const Project* p = app_->currentProject();
    auto* model = GitModel::create(*app_, *app_->selectedCompanyId(), p ? p->id : std::string(), folder, isMain,
                                   std::move(base), this);
    wire(model);
    return model;
}

void GitPageModel::start() {
    uint64_t run = ++run_;
    cycle_ = 0;
    if (discardModel_) discardModel_->cancelDiscard();
    discardModel_ = nullptr;
    for (auto& [path, model] : worktreeModels_) model->deleteLater();
    worktreeModels_.clear();
    if (main_) main_->deleteLater();
    main_ = nullptr;
    observing_.reset();
    selection_.reset();
    excluded_.clear();
    listedPaths_.clear();
    tab_ = GitPageRules::Tab::changes;
    const Project* p = app_->currentProject();
    key_ = (p ? p->id : std::string()) + "|" + (p ? p->path.value_or("") : std::string());
    if (p && p->path && app_->selectedCompanyId()) {
        main_ = makeModel(*p->path, true, std::nullopt);
        main_->load([this, run] {
            if (run != run_) return;
            refreshCounts([this, run] { schedulePoll(run); });
        });
    }
    rebuildItems();
    everythingChanged();
    Q_EMIT tabChanged();
}

void GitPageModel::schedulePoll(uint64_t run) {
    app_->timers().after(kPoll, this, [this, run] {
        if (run != run_) return;
        pollOnce([this, run] { schedulePoll(run); });
    });
}

void GitPageModel::pollOnce(std::function<void()> done) {
    uint64_t run = run_;
    auto finish = [this, run, done = std::move(done)] {
        if (run != run_) return;
        if (main_) GitSidebarCount::shareWithAll(main_->folder(), main_->changeCount());
        if (++cycle_ % kCountEvery == 0) return refreshCounts(done);
        if (done) done();
    };
    auto second = [this, run, finish] {
        if (run != run_) return;
        // The project folder keeps its count fresh while a worktree is shown.
        if (observing_ && main_ && !main_->isBusy()) return main_->refresh(false, finish);
        finish();
    };
    GitModel* shown = active();
    // A model whose operation is running is left alone this cycle.
    if (shown && !shown->isBusy()) return shown->refresh(false, second);
    second();
}

void GitPageModel::refreshCounts(std::function<void()> done) {
    auto found = app_->pages().git();
    if (!found || items_.empty()) {
        if (done) done();
        return;
    }
    auto paths = std::make_shared<std::vector<std::string>>();
    for (const auto& item : items_) paths->push_back(item.path);
    auto git = std::make_shared<Git>(std::move(*found));
    // Each status owns its copy of the wrapper for as long as it runs.
    auto status = [](Git g, std::string folder) -> asio::awaitable<RepoStatus> {
        co_return co_await g.repoStatus(std::move(folder));
    };
    // The step holds itself only weakly: the status running holds it, so a dropped result
    // (the page gone) frees it, and nothing it captured is used after it is cleared.
    auto step = std::make_shared<std::function<void(size_t)>>();
    std::weak_ptr<std::function<void(size_t)>> weakStep = step;
    uint64_t run = run_;
    *step = [this, run, paths, git, weakStep, done, status](size_t i) {
        if (run != run_) return;
        if (i >= paths->size()) {
            if (done) done();
            return;
        }
        runAwaitable<RepoStatus>(anchor(), app_->runtime(), status(*git, (*paths)[i]),
                                 [this, run, paths, step = weakStep.lock(), i](std::optional<RepoStatus> status,
                                                                                std::exception_ptr) {
                                     if (run != run_ || !step) return;
                                     counts_[(*paths)[i]] = status ? int(status->entries.size()) : 0;
                                     rebuildItems();
                                     (*step)(i + 1);
                                 });
    };
    (*step)(0);
}

void GitPageModel::wire(GitModel* model) {
    auto changed = [this, model] {
        if (model == main_) rebuildItems();
        if (model != active()) return;
        pruneTicks();
        everythingChanged();
    };
    for (auto signal : {&GitModel::statusChanged, &GitModel::rootChanged, &GitModel::checkedChanged,
                        &GitModel::loadedChanged, &GitModel::busyChanged, &GitModel::commitsChanged,
                        &GitModel::notInBaseChanged,
                        &GitModel::reviewFilesChanged, &GitModel::filesChanged, &GitModel::worktreesChanged,
                        &GitModel::hasRemoteChanged, &GitModel::lastFetchedChanged, &GitModel::branchesChanged,
                        &GitModel::baseChanged, &GitModel::hasMoreCommitsChanged})
        connect(model, signal, this, changed);
    connect(model, &GitModel::discardingChanged, this, [this, model] {
        if (model != discardModel_) return;
        if (!model->discarding()) discardModel_ = nullptr;
        Q_EMIT discardChanged();
    });
    connect(model, &GitModel::commitMessageLoaded, this, [this, model](const QString& hash, const QString& message) {
        if (model != active() || detailKind() != QLatin1String("commit") || selectionValue() != hash) return;
        detailBody_ = GitPageRules::commitBody(message);
        Q_EMIT detailChanged();
    });
}

void GitPageModel::everythingChanged() {
    updateDetail();
    Q_EMIT modelsChanged();
    Q_EMIT stateChanged();
    Q_EMIT selectionChanged();
    Q_EMIT ticksChanged();
    Q_EMIT composerChanged();
    Q_EMIT historyChanged();
    Q_EMIT reviewChanged();
    Q_EMIT toolbarChanged();
    Q_EMIT discardChanged();
}

GitModel* GitPageModel::active() const {
    if (observing_) {
        auto it = worktreeModels_.find(*observing_);
        if (it != worktreeModels_.end()) return it->second;
    }
    return main_;
}

std::vector<WorkTask> GitPageModel::agentTasks() const {
    return GitPageRules::agentTasks(TasksGroups::inView(app_->snap(), app_->currentProject()));
}

std::optional<WorkTask> GitPageModel::observedTask() const {
    if (!observing_) return std::nullopt;
    for (auto& t : agentTasks())
        if (t.worktreePath && GitPageRules::sameFolder(*t.worktreePath, *observing_)) return t;
    return std::nullopt;
}

// ---- Showing a folder

void GitPageModel::observe(std::optional<std::string> path, std::optional<WorkTask> task) {
    if (!path || !main_ || !app_->selectedCompanyId() || !app_->currentProject()) return setObserving(std::nullopt);
    if (main_->root() && GitPageRules::sameFolder(*path, *main_->root())) return setObserving(std::nullopt);
    if (!worktreeModels_.contains(*path)) {
        std::optional<std::string> base = task && task->baseRef ? task->baseRef : std::optional(main_->defaultBranch());
        auto* model = makeModel(*path, false, base);
        worktreeModels_[*path] = model;
        model->load();
    }
    setObserving(path);
}

void GitPageModel::pick(const QString& path) {
    for (const auto& item : items_)
        if (qText(item.path) == path) {
            if (item.isMain) observe(std::nullopt, std::nullopt);
            else observe(item.path, item.task);
            return;
        }
}

void GitPageModel::setObserving(std::optional<std::string> path) {
    if (path == observing_) return;
    observing_ = std::move(path);
    // A confirmation asked on the folder that was shown does not outlive it.
    if (discardModel_) discardModel_->cancelDiscard();
    discardModel_ = nullptr;
    selection_.reset();
    excluded_.clear();
    listedPaths_.clear();
    setSummary({});
    setDetails({});
    if (tab_ == GitPageRules::Tab::review && !observing_) {
        tab_ = GitPageRules::Tab::changes;
        Q_EMIT tabChanged();
    }
    if (auto* a = active(); a && tab_ == GitPageRules::Tab::review && !a->reviewLoaded()) a->loadReview();
    pruneTicks();
    rebuildItems();
    everythingChanged();
}

void GitPageModel::rebuildItems() {
    if (!app_) return;
    std::vector<GitPageRules::WorktreeItem> next;
    if (main_) {
        auto tasks = agentTasks();
        // Whether each task's folder exists is found by the project model's refresh, off
        // this thread; a task's new folder shows once that has looked.
        std::vector<std::string> folders;
        for (const auto& t : tasks)
            if (t.worktreePath) folders.push_back(*t.worktreePath);
        main_->watchFolders(std::move(folders));
        const auto& present = main_->presentFolders();
        next = GitPageRules::worktreeItems(main_->root(), main_->status().branch, tasks, main_->worktreeList(),
                                           [&present](const std::string& p) { return present.contains(p); });
    }
    bool pathsMoved = next.size() != items_.size() ||
                      !std::equal(next.begin(), next.end(), items_.begin(),
                                  [](const GitPageRules::WorktreeItem& a, const GitPageRules::WorktreeItem& b) {
                                      return a.path == b.path;
                                  });
    items_ = std::move(next);

    std::string shown = observing_.value_or(main_ && main_->root() ? *main_->root() : std::string());
    auto home = QDir::homePath();
    std::vector<QVariantMap> rows;
    for (const auto& item : items_) {
        int changes = counts_.contains(item.path) ? counts_.at(item.path) : 0;
        const Employee* person = item.task ? app_->snap().employee(item.task->assigneeId) : nullptr;
        rows.push_back(QVariantMap{{"path", qText(item.path)},
                                   {"title", rowTitle(item)},
                                   {"secondLine", rowSecondLine(item, home)},
                                   {"isMain", item.isMain},
                                   {"selected", !shown.empty() && GitPageRules::sameFolder(item.path, shown)},
                                   {"changes", changes},
                                   {"changesHelp", GitPageRules::uncommittedHelp(changes)},
                                   {"assigneeName", person ? qText(person->name) : QString()},
                                   {"avatar", person ? avatarMap(person->avatar) : QVariantMap()},
                                   {"hasAvatar", person != nullptr},
                                   {"working", person && person->status == EmployeeStatus::working}});
    }
    worktreeRows_->setItems(std::move(rows));
    Q_EMIT worktreesChanged();

    // The shown worktree left the list: back to the project folder.
    if (pathsMoved && observing_ &&
        std::none_of(items_.begin(), items_.end(), [&](const GitPageRules::WorktreeItem& i) {
            return GitPageRules::sameFolder(i.path, *observing_);
        }))
        setObserving(std::nullopt);
}

// ---- Header

QString GitPageModel::content() const {
    const Project* p = app_ ? app_->currentProject() : nullptr;
    if (!p || !p->path) return QStringLiteral("noFolder");
    if (main_ && main_->checked() && !main_->root())
        return main_->readError() ? QStringLiteral("unreadable") : QStringLiteral("notRepo");
    if (main_ && main_->root()) return QStringLiteral("repo");
    return QStringLiteral("looking");
}

QString GitPageModel::subtitle() const {
    GitPageRules::SubtitleInput in;
    const Project* p = app_ ? app_->currentProject() : nullptr;
    in.projectHasFolder = p && p->path;
    in.hasMain = main_ != nullptr;
    if (main_) {
        in.checked = main_->checked();
        in.root = main_->root();
        in.unreadable = main_->readError().has_value();
    }
    if (auto* a = active()) {
        in.branch = a->status().branch;
        in.changedFiles = a->changeCount();
        in.reading = reading();
    }
    if (auto task = observedTask()) {
        in.taskKey = task->key;
        if (const Employee* e = app_->snap().employee(task->assigneeId)) in.assigneeFirstName = e->firstName();
    }
    return GitPageRules::subtitle(in);
}

bool GitPageModel::activeReady() const {
    auto* a = active();
    return a && a->root();
}

void GitPageModel::setTab(const QString& tab) {
    auto t = GitPageRules::tabNamed(tab);
    if (!t || *t == tab_) return;
    tab_ = *t;
    selection_.reset();
    if (auto* a = active(); a && tab_ == GitPageRules::Tab::review && !a->reviewLoaded()) a->loadReview();
    Q_EMIT tabChanged();
    updateDetail();
    Q_EMIT selectionChanged();
}

QStringList GitPageModel::tabs() const {
    QStringList out;
    auto* a = active();
    for (GitPageRules::Tab t : GitPageRules::offeredTabs(!a || a->isMain())) out << tabName(t);
    return out;
}

void GitPageModel::takeRequest() {
    auto& nav = app_->navigation();
    if (!nav.gitTabRequest()) return;
    auto request = GitPageRules::parseRequest(*nav.gitTabRequest());
    nav.requestGitTab(std::nullopt);
    if (request.kind == GitPageRules::Request::Kind::worktree) {
        for (const auto& t : agentTasks())
            if (t.key == request.key) {
                if (t.worktreePath) observe(t.worktreePath, t);
                return;
            }
        return;
    }
    if (request.kind == GitPageRules::Request::Kind::tab) setTab(tabName(request.tab));
}

// ---- Selection and detail

std::optional<std::pair<GitPageRules::Tab, std::string>> GitPageModel::defaultSelection() const {
    auto* a = active();
    if (!a) return std::nullopt;
    switch (tab_) {
    case GitPageRules::Tab::changes:
        if (!a->status().entries.empty()) return std::pair{tab_, a->status().entries.front().path};
        break;
    case GitPageRules::Tab::history:
        if (!a->commits().empty()) return std::pair{tab_, a->commits().front().hash};
        break;
    case GitPageRules::Tab::review:
        if (a->reviewFiles() && !a->reviewFiles()->empty()) return std::pair{tab_, a->reviewFiles()->front().id()};
        break;
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> GitPageModel::effective() const {
    if (selection_) return selection_;
    if (auto d = defaultSelection()) return std::pair<std::string, std::string>{kindName(d->first), d->second};
    return std::nullopt;
}

QString GitPageModel::selectionKind() const {
    auto e = effective();
    return e ? qText(e->first) : QString();
}

QString GitPageModel::selectionValue() const {
    auto e = effective();
    return e ? qText(e->second) : QString();
}

void GitPageModel::select(const QString& kind, const QString& value) {
    selection_ = std::pair{kind.toStdString(), value.toStdString()};
    updateDetail();
    Q_EMIT selectionChanged();
}

QString GitPageModel::detailKind() const {
    auto* a = active();
    auto e = effective();
    if (!a || !e) return QStringLiteral("placeholder");
    const auto& [kind, value] = *e;
    if (kind == "file") {
        const auto& entries = a->status().entries;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const StatusEntry& s) { return s.path == value; });
        if (it == entries.end()) return {};
        return a->diffFor(value) ? QStringLiteral("diff") : QStringLiteral("placeholder");
    }
    if (kind == "commit") {
        const auto& commits = a->commits();
        bool found = std::any_of(commits.begin(), commits.end(), [&](const CommitInfo& c) { return c.hash == value; });
        return found ? QStringLiteral("commit") : QString();
    }
    if (kind == "reviewFile") return a->reviewFile(value) ? QStringLiteral("diff") : QString();
    return {};
}

QString GitPageModel::detailText() const {
    auto* a = active();
    auto e = effective();
    if (!e && reading()) return readingText(tab_);
    if (!e) {
        switch (tab_) {
        case GitPageRules::Tab::changes:
            return !a || a->isMain()
                       ? QStringLiteral("No changes. Edits in the project folder, by you or the team, show up here as they happen.")
                       : QStringLiteral("No changes. Uncommitted edits in this worktree show up here as the agent works.");
        case GitPageRules::Tab::history: return QStringLiteral("No commits yet.");
        case GitPageRules::Tab::review:
            return QStringLiteral("Nothing to review. This worktree hasn't changed anything since it started.");
        }
    }
    if (a && e && e->first == "file" && !a->diffFor(e->second)) {
        const auto& entries = a->status().entries;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const StatusEntry& s) { return s.path == e->second; });
        if (it == entries.end()) return {};
        auto name = pageFileName(it->path);
        if (it->kind == StatusEntry::Kind::untracked) return name + QStringLiteral(" is a new file that can't be shown as text.");
        return QStringLiteral("No text changes to show in ") + name + QStringLiteral(".");
    }
    return {};
}

QVariantMap GitPageModel::detailCommit() const {
    auto* a = active();
    auto e = effective();
    if (!a || !e || e->first != "commit") return {};
    for (const auto& c : a->commits())
        if (c.hash == e->second)
            return QVariantMap{{"hash", qText(c.hash)},
                               {"shortHash", qText(c.shortHash)},
                               {"author", qText(c.author)},
                               {"subject", qText(c.subject)},
                               {"date", QDateTime::fromMSecsSinceEpoch(c.date.time_since_epoch().count())},
                               {"isMerge", c.parents.size() > 1}};
    return {};
}

void GitPageModel::updateDetail() {
    auto* a = active();
    auto e = effective();
    auto kind = detailKind();
    std::string key;
    if (a && e) {
        key = e->first + "#" + a->folder() + "#" + e->second;
        if (kind == QLatin1String("diff")) {
            const FileDiff* f = e->first == "file" ? a->diffFor(e->second) : a->reviewFile(e->second);
            if (f) key += "#" + std::to_string(f->additions()) + "-" + std::to_string(f->deletions());
        }
        key += "#" + kind.toStdString();
    }
    if (key == detailKey_) return;
    detailKey_ = key;
    detailBody_.clear();
    detailNoFiles_ = false;
    detailLoading_ = false;
    if (kind == QLatin1String("diff")) {
        const FileDiff* f = e->first == "file" ? a->diffFor(e->second) : a->reviewFile(e->second);
        detailDiff_->setFiles(f ? std::vector<FileDiff>{*f} : std::vector<FileDiff>{});
    } else if (kind == QLatin1String("commit")) {
        detailDiff_->setFiles({});
        detailLoading_ = true;
        auto hash = e->second;
        QPointer<GitModel> model(a);
        // The message first, then the files.
        a->commitMessage(hash, [this, model, hash, key](std::string message) {
            if (key != detailKey_ || !model) return;
            detailBody_ = GitPageRules::commitBody(qText(message));
            Q_EMIT detailChanged();
            model->commitDiff(hash, [this, key](const std::vector<FileDiff>& files) {
                if (key != detailKey_) return;
                detailDiff_->setFiles(files);
                detailLoading_ = false;
                detailNoFiles_ = files.empty();
                Q_EMIT detailChanged();
            });
        });
    } else {
        detailDiff_->setFiles({});
    }
    Q_EMIT detailChanged();
}

// ---- Ticks and the composer

void GitPageModel::pruneTicks() {
    auto* a = active();
    std::vector<std::string> paths;
    if (a)
        for (const auto& s : a->status().entries) paths.push_back(s.path);
    if (paths == listedPaths_) return;
    bool first = listedPaths_.empty();
    listedPaths_ = paths;
    if (first || tab_ != GitPageRules::Tab::changes) return;
    std::unordered_set<std::string> listed(paths.begin(), paths.end());
    std::erase_if(excluded_, [&](const std::string& p) { return !listed.contains(p); });
    if (selection_ && selection_->first == "file" && !listed.contains(selection_->second)) selection_.reset();
}

QStringList GitPageModel::excluded() const {
    QStringList out;
    for (const auto& p : excluded_) out << qText(p);
    return out;
}

std::vector<std::string> GitPageModel::tickedPaths() const {
    auto* a = active();
    if (!a) return {};
    return GitPageRules::commitPaths(a->status().entries, excluded_);
}

QString GitPageModel::headerTick() const {
    auto* a = active();
    int total = a ? a->changeCount() : 0;
    int ticked = 0;
    if (a)
        for (const auto& s : a->status().entries) ticked += excluded_.contains(s.path) ? 0 : 1;
    switch (GitPageRules::headerTick(total, ticked)) {
    case GitPageRules::Tick::on: return QStringLiteral("on");
    case GitPageRules::Tick::off: return QStringLiteral("off");
    case GitPageRules::Tick::mixed: return QStringLiteral("mixed");
    }
    return {};
}

QString GitPageModel::changeCountText() const {
    auto* a = active();
    return GitPageRules::changeCount(a ? a->changeCount() : 0);
}

bool GitPageModel::reading() const {
    auto* a = active();
    return a && a->root() && !a->loaded();
}

QString GitPageModel::nothingToCommit() const {
    if (reading()) return readingText(GitPageRules::Tab::changes);
    auto* a = active();
    std::optional<std::string> last;
    if (a && !a->commits().empty()) last = a->commits().front().subject;
    return GitPageRules::nothingToCommit(last);
}

void GitPageModel::toggle(const QString& path) {
    auto p = path.toStdString();
    if (!excluded_.erase(p)) excluded_.insert(p);
    Q_EMIT ticksChanged();
    Q_EMIT composerChanged();
}

QString GitPageModel::letterHelp(const QString& kind) const {
    for (auto k : {StatusEntry::Kind::modified, StatusEntry::Kind::added, StatusEntry::Kind::deleted,
                   StatusEntry::Kind::renamed, StatusEntry::Kind::untracked, StatusEntry::Kind::conflicted,
                   StatusEntry::Kind::typeChanged})
        if (QLatin1String(toString(k).data(), qsizetype(toString(k).size())) == kind)
            return GitPageRules::statusHelp(k);
    return {};
}

void GitPageModel::toggleAll() {
    auto* a = active();
    if (!a) return;
    if (headerTick() == QLatin1String("on"))
        for (const auto& s : a->status().entries) excluded_.insert(s.path);
    else
        excluded_.clear();
    Q_EMIT ticksChanged();
    Q_EMIT composerChanged();
}

void GitPageModel::setSummary(const QString& v) {
    if (v == summary_) return;
    summary_ = v;
    Q_EMIT summaryChanged();
    Q_EMIT composerChanged();
}

void GitPageModel::setDetails(const QString& v) {
    if (v == details_) return;
    details_ = v;
    Q_EMIT detailsChanged();
}

bool GitPageModel::pushAfter() const {
    return app_ && app_->settings().boolean(kPushAfterKey);
}

void GitPageModel::setPushAfter(bool v) {
    if (!app_ || v == pushAfter()) return;
    app_->settings().set(kPushAfterKey, v);
    Q_EMIT pushAfterChanged();
    Q_EMIT composerChanged();
}

QString GitPageModel::caption() const {
    if (reading()) return readingText(GitPageRules::Tab::changes);
    auto* a = active();
    GitPageRules::ComposerInput in;
    in.summary = summary_;
    if (a) {
        in.total = a->changeCount();
        for (const auto& s : a->status().entries) in.ticked += excluded_.contains(s.path) ? 0 : 1;
        in.busy = a->isBusy();
        in.conflicted = a->conflicted();
        in.branch = a->status().branch;
        in.hasRemote = a->hasRemote();
    }
    in.pushAfter = pushAfter();
    return GitPageRules::caption(in);
}

bool GitPageModel::ready() const {
    auto* a = active();
    if (!a) return false;
    GitPageRules::ComposerInput in;
    in.summary = summary_;
    in.total = a->changeCount();
    for (const auto& s : a->status().entries) in.ticked += excluded_.contains(s.path) ? 0 : 1;
    in.busy = a->isBusy();
    in.conflicted = a->conflicted();
    return GitPageRules::ready(in);
}

bool GitPageModel::canDraft() const {
    auto* a = active();
    return a && !a->isBusy() && !tickedPaths().empty();
}

void GitPageModel::commit() {
    auto* a = active();
    if (!a || !ready()) return;
    QString committedSummary = summary_;
    QString committedDetails = details_;
    bool push = pushAfter() && a->hasRemote();
    a->commit(summary_.trimmed().toStdString(), details_.trimmed().toStdString(), tickedPaths(), push,
              [this, committedSummary, committedDetails](bool ok) {
                  if (!ok) return;
                  setSummary(GitPageRules::afterCommit(summary_, committedSummary));
                  setDetails(GitPageRules::afterCommit(details_, committedDetails));
              });
}

void GitPageModel::draft() {
    auto* a = active();
    if (!a || !canDraft()) return;
    a->draftMessage(tickedPaths(), [this](std::optional<CommitWriter::Draft> d) {
        if (!d) return;
        setSummary(qText(d->summary));
        setDetails(qText(d->description));
    });
}

// ---- History and review

int GitPageModel::dividerIndex() const {
    auto* a = active();
    if (!a) return -1;
    std::unordered_set<std::string> own(a->notInBase().begin(), a->notInBase().end());
    auto at = GitPageRules::dividerPosition(a->commits(), a->isMain(), own);
    return at ? int(*at) : -1;
}

QString GitPageModel::dividerText() const {
    auto* a = active();
    return GitPageRules::dividerText(a ? a->base() : std::nullopt);
}

QString GitPageModel::commitMark(int index) const {
    auto* a = active();
    if (!a || index < 0 || size_t(index) >= a->commits().size()) return QStringLiteral("none");
    const auto& c = a->commits()[size_t(index)];
    if (a->isMain()) return index < a->ahead() ? QStringLiteral("unpushed") : QStringLiteral("none");
    return a->notInBase().contains(c.hash) ? QStringLiteral("onBranch") : QStringLiteral("none");
}

void GitPageModel::showMore() {
    if (auto* a = active()) a->loadCommits(true);
}

QString GitPageModel::reviewFilesText() const {
    auto* a = active();
    if (!a || !a->reviewFiles()) return {};
    return GitPageRules::reviewSummary(*a->reviewFiles(), a->notInBaseCount(), a->base().value_or("")).files;
}

QString GitPageModel::reviewSentence() const {
    auto* a = active();
    if (!a || !a->reviewFiles()) return {};
    return GitPageRules::reviewSummary(*a->reviewFiles(), a->notInBaseCount(), a->base().value_or("")).sentence;
}

// ---- Toolbar

QString GitPageModel::prButton() const {
    auto task = observedTask();
    auto* a = active();
    if (!task) return {};
    if (GitPageRules::isWebAddress(task->prURL)) return QStringLiteral("view");
    if (office() && office()->canOpenPullRequests() && a && a->hasRemote()) return QStringLiteral("open");
    return {};
}

GitPageRules::SyncSlot GitPageModel::sync() const {
    auto* a = active();
    if (!a) return {};
    std::optional<QString> busy;
    if (a->busy()) busy = qText(*a->busy());
    std::optional<std::chrono::system_clock::time_point> fetched;
    if (a->lastFetched().isValid())
        fetched = std::chrono::system_clock::time_point(std::chrono::milliseconds(a->lastFetched().toMSecsSinceEpoch()));
    return GitPageRules::syncSlot(busy, a->status(), fetched, std::chrono::system_clock::now());
}

QString GitPageModel::syncKind() const {
    auto* a = active();
    if (!a || !a->hasRemote()) return {};
    switch (sync().kind) {
    case GitPageRules::SyncSlot::Kind::progress: return QStringLiteral("progress");
    case GitPageRules::SyncSlot::Kind::publish: return QStringLiteral("publish");
    case GitPageRules::SyncSlot::Kind::pull: return QStringLiteral("pull");
    case GitPageRules::SyncSlot::Kind::push: return QStringLiteral("push");
    case GitPageRules::SyncSlot::Kind::fetch: return QStringLiteral("fetch");
    }
    return {};
}

int GitPageModel::syncCount() const {
    auto s = sync();
    return s.count ? int(*s.count) : -1;
}

bool GitPageModel::toolbarEnabled() const {
    auto* a = active();
    if (!a || !a->busy()) return true;
    return GitPageRules::toolbarEnabled(qText(*a->busy()));
}

QString GitPageModel::branchLabel() const {
    if (reading()) return {};
    auto* a = active();
    return a && a->status().branch ? qText(*a->status().branch) : QStringLiteral("Detached HEAD");
}

void GitPageModel::openTask() {
    auto task = observedTask();
    if (!task) return;
    // The board first, then the task: the task page opens over the board and stays.
    app_->navigation().navigate(Route::page(Route::Kind::board));
    app_->navigation().setOpenTaskId(task->id);
}

void GitPageModel::viewPullRequest() {
    auto task = observedTask();
    if (task && GitPageRules::isWebAddress(task->prURL) && desktop_.openUrl)
        desktop_.openUrl(qText(*task->prURL).trimmed());
}

void GitPageModel::reveal() {
    auto* a = active();
    if (a && a->root() && desktop_.reveal) desktop_.reveal(qText(*a->root()));
}

void GitPageModel::openInTerminal() {
    auto* a = active();
    if (!a || !a->root() || !desktop_.openTerminal) return;
    try {
        desktop_.openTerminal(qText(*a->root()));
    } catch (const std::exception& e) {
        a->setError(std::optional<std::string>(e.what()));
    }
}

void GitPageModel::removeWorktree() {
    auto task = observedTask();
    auto* a = active();
    if (task && a && !a->isMain()) a->removeWorktree(qText(task->id));
}

QString GitPageModel::fullPath(const QString& path) const {
    auto* a = active();
    if (!a || !a->root()) return path;
    return qText((std::filesystem::path(*a->root()) / path.toStdString()).string());
}

void GitPageModel::openFile(const QString& path) {
    app_->navigation().openFile(fullPath(path).toStdString());
}

void GitPageModel::revealFile(const QString& path) {
    if (desktop_.reveal) desktop_.reveal(fullPath(path));
}

void GitPageModel::copy(const QString& text) {
    if (desktop_.copy) desktop_.copy(text);
}

// ---- Discarding

void GitPageModel::askDiscard(const QStringList& paths) {
    auto* a = active();
    if (!a) return;
    if (discardModel_ && discardModel_ != a) discardModel_->cancelDiscard();
    discardModel_ = a;
    a->askDiscard(paths);
    Q_EMIT discardChanged();
}

void GitPageModel::askDiscardAll() {
    if (auto* a = active()) askDiscard(a->changedPaths());
}

void GitPageModel::confirmDiscard() {
    // Only the folder whose files were listed in the confirmation is touched.
    if (auto model = discardModel_) {
        discardModel_ = nullptr;
        model->confirmDiscard();
    }
    Q_EMIT discardChanged();
}

void GitPageModel::cancelDiscard() {
    if (auto model = discardModel_) {
        discardModel_ = nullptr;
        model->cancelDiscard();
    }
    Q_EMIT discardChanged();
}

QString GitPageModel::discardTitle() const {
    return discardModel_ && discardModel_->discarding() ? discardModel_->discardTitle() : QString();
}

} // namespace didid
