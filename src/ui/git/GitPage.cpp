/*
 * Keeps one git model for the project folder and one per opened worktree, and turns their signals
 * into the page's rows, header and tabs. A change of project or folder goes through restart, which
 * drops the old models and raises run_, so that callbacks still under way from before find another
 * number and stop. After the first load the poll drives itself: each cycle refreshes the shown
 * model, then the project folder's, then at times the counts, and its end sets the timer for the
 * next. What is shown changes through setObserving, which clears what belonged to the folder left
 * and rebuilds the rows. Everything shares the members without locks, so it stays on the main
 * thread.
 */
#include "ui/git/GitPage.h"

#include "core/model/Project.h"
#include "git/Git.h"
#include "ui/app/AppModel.h"
#include "ui/bridge/MainThread.h"
#include "ui/diff/DiffDocument.h"
#include "ui/git/GitModel.h"
#include "ui/model/Ports.h"
#include "ui/model/QtValues.h"
#include "ui/model/Text.h"
#include "ui/services/PageServices.h"
#include "ui/shared/GitSidebarCount.h"
#include "ui/shared/TasksGroups.h"

#include <QDir>

#include <algorithm>

namespace didid {

namespace {

// The switcher's rows, by path.
KeyedListModel<QVariantMap>* gitWorktreeList(QObject* parent) {
    // The path identifies a row across updates. The names here are the keys rebuildItems puts in
    // each row, so a value added there needs its name here too.
    return keyedMapList("path",
                        {"path", "title", "secondLine", "isMain", "selected", "changes", "changesHelp", "assigneeName",
                         "avatar", "hasAvatar", "working"},
                        parent);
}

} // namespace

// Made without an application: the runtime is looked up through office() at each call, since there
// is none to hold yet, and start() is not called here.
GitPageModel::GitPageModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent),
      desktop_(GitPageDesktop::system([this]() -> Runtime* { return office() ? &office()->runtime() : nullptr; })),
      worktreeRows_(gitWorktreeList(this)),
      detailDiff_(new DiffDocument(this)) {}

GitPageModel::GitPageModel(AppModel* app, GitPageDesktop desktop, QObject* parent)
    : AppBound(app, app ? app->office() : nullptr, parent), desktop_(std::move(desktop)),
      worktreeRows_(gitWorktreeList(this)), detailDiff_(new DiffDocument(this)) {
    // A virtual call inside a constructor reaches this class's own start(); the members it uses
    // were all set up above.
    start();
}

// Connects first, then restarts, and takes a waiting request last: observing a worktree needs the
// main_ that restart makes.
void GitPageModel::start() {
    if (!model_) return;
    connect(&model_->navigation(), &Navigation::gitTabRequestChanged, this, &GitPageModel::takeRequest);
    auto projectMoved = [this] {
        const Project* p = model_->currentProject();
        // Identifies the project and its folder together: id "p1" at "/src/app" gives
        // "p1|/src/app", and without a folder "p1|". Giving the same project another folder
        // therefore restarts too.
        auto key = (p ? p->id : std::string()) + "|" + (p ? p->path.value_or("") : std::string());
        if (key != key_) {
            restart();
            return;
        }
        // Same project and folder, but its tasks or employees may have changed; these feed the
        // rows, the subtitle and the toolbar, while models, selection and ticks stay.
        rebuildItems();
        Q_EMIT stateChanged();
        Q_EMIT toolbarChanged();
    };
    model_->onSnap(snap_part::projects | snap_part::tasks | snap_part::employees, this, projectMoved);
    connect(model_, &AppModel::selectedProjectIdChanged, this, projectMoved);
    connect(model_, &AppModel::selectedCompanyIdChanged, this, projectMoved);
    restart();
    takeRequest();
}

GitPageModel::~GitPageModel() = default;

// ---- Models and the poll

GitModel* GitPageModel::makeModel(const std::string& folder, bool isMain, std::optional<std::string> base) {
    // The company id is dereferenced unchecked below, so callers make sure that a company is
    // selected first, as restart and observe do.
    const Project* p = model_->currentProject();
    auto* model = GitModel::create(*model_, *model_->selectedCompanyId(), p ? p->id : std::string(), folder, isMain,
                                   std::move(base), this);
    // Wired before the caller loads it, so that no signal of the first load is missed.
    wire(model);
    return model;
}

void GitPageModel::restart() {
    // Callbacks compare their captured number with run_; raising it first ends the old poll chain
    // and any count under way without calling their done.
    uint64_t run = ++run_;
    cycle_ = 0;
    if (discardModel_) discardModel_->cancelDiscard();
    discardModel_ = nullptr;
    // deleteLater leaves each object until control is back in the event loop, so a call of it
    // still on the stack can end. The map is emptied at once, so active() no longer finds them.
    for (auto& [path, model] : worktreeModels_) model->deleteLater();
    worktreeModels_.clear();
    if (main_) main_->deleteLater();
    main_ = nullptr;
    observing_.reset();
    selection_.reset();
    excluded_.clear();
    listedPaths_.clear();
    tab_ = GitPageRules::Tab::changes;
    const Project* p = model_->currentProject();
    key_ = (p ? p->id : std::string()) + "|" + (p ? p->path.value_or("") : std::string());
    if (p && p->path && model_->selectedCompanyId()) {
        main_ = makeModel(*p->path, true, std::nullopt);
        // The poll starts only after the first load and a first count have ended. Without a folder
        // or a company there is no main_ and so no poll.
        main_->load([this, run] {
            if (run != run_) return;
            refreshCounts([this, run] { schedulePoll(run); });
        });
    }
    rebuildItems();
    everythingChanged();
    Q_EMIT tabChanged();
}

// Sets one cycle, which sets the next when it ends. Cycles therefore never overlap, and the three
// seconds are the pause between them, not the distance between their starts.
void GitPageModel::schedulePoll(uint64_t run) {
    model_->timers().after(kPoll, this, [this, run] {
        if (run != run_) return;
        pollOnce([this, run] { schedulePoll(run); });
    });
}

// The steps run in a chain, finish being handed on as the callback of the last refresh. Each step
// checks the run again, as a restart may come while git is read.
void GitPageModel::pollOnce(std::function<void()> done) {
    uint64_t run = run_;
    auto finish = [this, run, done = std::move(done)] {
        if (run != run_) return;
        if (main_) GitSidebarCount::shareWithAll(main_->folder(), main_->changeCount(), main_->resolvedFolders());
        // Cycles 1, 2 and 3 go straight to done; the fourth makes 4 % 4 == 0 and counts all rows
        // first, with done called after the last one.
        if (++cycle_ % kCountEvery == 0) return refreshCounts(done);
        if (done) done();
    };
    auto second = [this, run, finish] {
        // While the project folder is the one shown, observing_ is empty and the first step has
        // already refreshed it, so it is not read twice.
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
    auto found = model_->pages().git();
    // done is called even with nothing to count, for the poll sets its next timer there and would
    // otherwise stop.
    if (!found || items_.empty()) {
        if (done) done();
        return;
    }
    // A copy of the paths, because items_ is rebuilt after each count and may change while the
    // chain walks the list.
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
    // A strong pointer captured by the function it points to would be a cycle and never be freed.
    std::weak_ptr<std::function<void(size_t)>> weakStep = step;
    uint64_t run = run_;
    *step = [this, run, paths, git, weakStep, done, status](size_t i) {
        if (run != run_) return;
        if (i >= paths->size()) {
            if (done) done();
            return;
        }
        startJob<RepoStatus>(anchor(), model_->runtime(), JobKind::read, status(*git, (*paths)[i]),
                            [this, run, paths, step = weakStep.lock(), i](std::optional<RepoStatus> status,
                                                                           std::exception_ptr) {
                                if (run != run_ || !step) return;
                                // A status that failed counts as 0, and the chain goes on with the
                                // next folder instead of ending.
                                counts_[(*paths)[i]] = status ? int(status->entries.size()) : 0;
                                // Rebuilt after each folder, so the numbers appear one by one
                                // rather than after the slowest.
                                rebuildItems();
                                (*step)(i + 1);
                            });
    };
    (*step)(0);
}

void GitPageModel::wire(GitModel* model) {
    auto changed = [this, model] {
        // The project's model gives the root, the branch and the worktree list for the rows, so
        // they are rebuilt even while a worktree is shown. active() is asked afterwards because
        // the rebuild may itself go back to the project folder.
        if (model == main_) rebuildItems();
        if (model != active()) return;
        pruneTicks();
        everythingChanged();
    };
    // The braced list takes one pointer type, so only signals of the same signature fit in it; the
    // two below need handlers of their own.
    for (auto signal : {&GitModel::statusChanged, &GitModel::rootChanged, &GitModel::checkedChanged,
                        &GitModel::loadedChanged, &GitModel::busyChanged, &GitModel::commitsChanged,
                        &GitModel::notInBaseChanged,
                        &GitModel::reviewFilesChanged, &GitModel::filesChanged, &GitModel::worktreesChanged,
                        &GitModel::hasRemoteChanged, &GitModel::lastFetchedChanged, &GitModel::branchesChanged,
                        &GitModel::baseChanged, &GitModel::hasMoreCommitsChanged})
        connect(model, signal, this, changed);
    connect(model, &GitModel::discardingChanged, this, [this, model] {
        if (model != discardModel_) return;
        // Forgotten before the signal, so that whoever reads discardModel_ in answer to it finds
        // none.
        if (!model->discarding()) discardModel_ = nullptr;
        Q_EMIT discardChanged();
    });
    connect(model, &GitModel::commitMessageLoaded, this, [this, model](const QString& hash, const QString& message) {
        // The message arrives later than it was asked for; if another folder or commit has been
        // selected meanwhile, it is dropped rather than shown under the wrong commit.
        if (model != active() || detailKind() != QLatin1String("commit") || selectionValue() != hash) return;
        detailBody_ = GitPageRules::commitBody(message);
        Q_EMIT detailChanged();
    });
}

void GitPageModel::everythingChanged() {
    // The detail is updated before any signal, as handlers read it back at once. tabChanged is not
    // sent here: code that changes the tab sends it itself.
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

// Falls back to the project's model when the observed path has none, and is null when the project
// has no model, so callers check it.
GitModel* GitPageModel::active() const {
    if (observing_) {
        auto it = worktreeModels_.find(*observing_);
        if (it != worktreeModels_.end()) return it->second;
    }
    return main_;
}

const folders::Resolved& GitPageModel::resolvedFolders() const {
    // Lets a reference be returned even without a project model; being static, it outlives the
    // call.
    static const folders::Resolved none;
    return main_ ? main_->resolvedFolders() : none;
}

std::vector<WorkTask> GitPageModel::agentTasks() const {
    return GitPageRules::agentTasks(TasksGroups::inView(model_->snap(), model_->currentProject()));
}

std::optional<WorkTask> GitPageModel::observedTask() const {
    if (!observing_) return std::nullopt;
    for (auto& t : agentTasks())
        if (t.worktreePath && GitPageRules::sameFolder(*t.worktreePath, *observing_, resolvedFolders())) return t;
    return std::nullopt;
}

// ---- Showing a folder

void GitPageModel::observe(std::optional<std::string> path, std::optional<WorkTask> task) {
    if (!path || !main_ || !model_->selectedCompanyId() || !model_->currentProject()) return setObserving(std::nullopt);
    // The project folder given as a path counts as no worktree, so it never gets a second model.
    if (main_->root() && GitPageRules::sameFolder(*path, *main_->root(), resolvedFolders()))
        return setObserving(std::nullopt);
    if (!worktreeModels_.contains(*path)) {
        // The task's own base wins, else the project's default branch. It is used only when the
        // model is made: opening the same path again keeps the model, and its base, until a
        // restart.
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
            // Ends the loop at once, since observe may have rebuilt items_ and left the loop's
            // reference dangling. A path that is not listed does nothing.
            return;
        }
}

void GitPageModel::setObserving(std::optional<std::string> path) {
    // Showing the same folder again keeps the selection, the ticks and the typed message, all
    // cleared below.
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
    // The review tab exists for worktrees only. Going from one worktree to another keeps it, and
    // the new model's review is then loaded if it was not yet.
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
    if (!model_) return;
    std::vector<GitPageRules::WorktreeItem> next;
    if (main_) {
        auto tasks = agentTasks();
        // Whether each task's folder exists is found by the project model's refresh, off
        // this thread; a task's new folder shows once that has looked.
        std::vector<std::string> folders;
        for (const auto& t : tasks)
            if (t.worktreePath) folders.push_back(*t.worktreePath);
        // This may send worktreesChanged, which comes straight back here through wire. The nested
        // call asks for the same folders, which watchFolders already holds, and so returns there
        // without a further round.
        main_->watchFolders(std::move(folders));
        const auto& present = main_->presentFolders();
        next = GitPageRules::worktreeItems(main_->root(), main_->status().branch, tasks, main_->worktreeList(),
                                           [&present](const std::string& p) { return present.contains(p); },
                                           main_->resolvedFolders());
    }
    // Compared before items_ is replaced, by path and order only. From {/p, /w1} to {/p, /w2} the
    // size is equal but the paths moved. A folder observed before its row exists stays shown,
    // because a rebuild that leaves the paths alone does not send the page back.
    bool pathsMoved = next.size() != items_.size() ||
                      !std::equal(next.begin(), next.end(), items_.begin(),
                                  [](const GitPageRules::WorktreeItem& a, const GitPageRules::WorktreeItem& b) {
                                      return a.path == b.path;
                                  });
    items_ = std::move(next);

    // The observed folder, else the repository's root; empty while neither is known, and then no
    // row is selected.
    std::string shown = observing_.value_or(main_ && main_->root() ? *main_->root() : std::string());
    auto home = QDir::homePath();
    std::vector<QVariantMap> rows;
    for (const auto& item : items_) {
        // A folder not counted yet reads 0 until refreshCounts reaches it.
        int changes = counts_.contains(item.path) ? counts_.at(item.path) : 0;
        const Employee* person = item.task ? model_->snap().employee(item.task->assigneeId) : nullptr;
        rows.push_back(QVariantMap{{"path", qText(item.path)},
                                   {"title", rowTitle(item)},
                                   {"secondLine", rowSecondLine(item, home)},
                                   {"isMain", item.isMain},
                                   {"selected", !shown.empty() && GitPageRules::sameFolder(item.path, shown, resolvedFolders())},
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
            return GitPageRules::sameFolder(i.path, *observing_, resolvedFolders());
        }))
        setObserving(std::nullopt);
}

// ---- Header

QString GitPageModel::content() const {
    const Project* p = model_ ? model_->currentProject() : nullptr;
    if (!p || !p->path) return QStringLiteral("noFolder");
    // Without a root the answer waits for the first check: until then the page says "looking", not
    // "notRepo".
    if (main_ && main_->checked() && !main_->root())
        return main_->readError() ? QStringLiteral("unreadable") : QStringLiteral("notRepo");
    if (main_ && main_->root()) return QStringLiteral("repo");
    return QStringLiteral("looking");
}

QString GitPageModel::subtitle() const {
    GitPageRules::SubtitleInput in;
    const Project* p = model_ ? model_->currentProject() : nullptr;
    in.projectHasFolder = p && p->path;
    in.hasMain = main_ != nullptr;
    if (main_) {
        in.checked = main_->checked();
        in.root = main_->root();
        in.unreadable = main_->readError().has_value();
    }
    // Branch and change count come from the folder shown, while the fields above describe the
    // project folder even when a worktree is shown.
    if (auto* a = active()) {
        in.branch = a->status().branch;
        in.changedFiles = a->changeCount();
        in.reading = reading();
    }
    if (auto task = observedTask()) {
        in.taskKey = task->key;
        if (const Employee* e = model_->snap().employee(task->assigneeId)) in.assigneeFirstName = e->firstName();
    }
    return GitPageRules::subtitle(in);
}

bool GitPageModel::activeReady() const {
    auto* a = active();
    return a && a->root();
}

void GitPageModel::setTab(const QString& tab) {
    auto t = GitPageRules::tabNamed(tab);
    // An unknown name or the tab already shown changes nothing, so the selection survives a second
    // click.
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
    // With no model yet, the tabs are those of the project folder.
    for (GitPageRules::Tab t : GitPageRules::offeredTabs(!a || a->isMain())) out << tabName(t);
    return out;
}

void GitPageModel::takeRequest() {
    auto& nav = model_->navigation();
    if (!nav.gitTabRequest()) return;
    auto request = GitPageRules::parseRequest(*nav.gitTabRequest());
    // Cleared before it is carried out, so a request runs once, and a change signal raised by this
    // finds nothing to take.
    nav.requestGitTab(std::nullopt);
    if (request.kind == GitPageRules::Request::Kind::worktree) {
        for (const auto& t : agentTasks())
            if (t.key == request.key) {
                // A task without a worktree leaves the page as it is; the request is used up all
                // the same and not tried again later.
                if (t.worktreePath) observe(t.worktreePath, t);
                return;
            }
        return;
    }
    if (request.kind == GitPageRules::Request::Kind::tab) setTab(tabName(request.tab));
}

} // namespace didid
