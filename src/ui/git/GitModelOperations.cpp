/*
 * Carries out the user's git operations on the folder. Most pass a guard, pack a busy text and a
 * coroutine into an Operation and give it to runOperation, which runs it as a write job, refreshes
 * the model in full, clears busy and then reports success. Notices are set in that last step,
 * because runOperation clears them at its start. Set-up has its own job, as there is no root yet;
 * confirming a remote goes through the office service; a draft is a read job without a refresh.
 * Discarding takes two calls, askDiscard and then confirmDiscard.
 */
#include "ui/git/GitModel.h"
#include "ui/git/GitModelParts.h"

#include "agent/office/OfficeService.h"
#include "agent/process/ExecutableLocator.h"
#include "ui/git/GitRules.h"

// The git model's operations on its folder: commit, push, pull, fetch, branches, set-up,
// discarding, and the message draft. Each sets busy, then an error or a notice.

namespace didid {

struct GitModel::Operation {
    std::string busy;
    // A coroutine lambda with captures reads them from this stored function, so the Operation must
    // live until the run ends; runOperation keeps it in its own coroutine's frame.
    std::function<asio::awaitable<void>(Git, std::string root)> run;
};

// ---- Operations

std::string GitModel::friendly(std::exception_ptr failure) { return GitRules::friendly(failure); }

// The caller must have checked root_, which is dereferenced here without a test. done gets true
// when the operation itself succeeded, whatever the refresh after it meets.
void GitModel::runOperation(Operation op, std::function<void(bool)> done) {
    setBusy(op.busy);
    setError(std::nullopt);
    setNotice(std::nullopt);
    // Turns a failure into a value: nullopt for success, otherwise the sentence to show.
    auto work = [](Operation op, Git git, std::string root) -> asio::awaitable<std::optional<std::string>> {
        try {
            co_await op.run(std::move(git), std::move(root));
        } catch (...) {
            co_return GitRules::friendly(std::current_exception());
        }
        co_return std::nullopt;
    };
    auto root = *root_;
    // The result is optional twice: the outer one is empty when the job gave nothing, the inner
    // one when git succeeded. A failed push arrives as a set outer holding its sentence, so ok
    // becomes false.
    startJob<std::optional<std::string>>(
        anchor(), runtime(), JobKind::write, work(std::move(op), git(), std::move(root)),
        [this, done = std::move(done)](std::optional<std::optional<std::string>> failure, std::exception_ptr crash) {
            std::optional<std::string> sentence;
            if (crash) sentence = GitRules::friendly(crash);
            else if (failure && *failure) sentence = **failure;
            if (sentence) setError(sentence);
            // Refreshed after a failure too, since an operation that stopped halfway may have
            // changed the folder. If a refresh is already running, this one is queued behind it,
            // and busy stays set until it has ended.
            refresh(true, [this, ok = !sentence, done] {
                // Cleared before done, because done may start the next operation, as a commit with
                // push does, and that one sets its own busy text.
                setBusy(std::nullopt);
                if (done) done(ok);
            });
        });
}

void GitModel::commit(const QString& summary, const QString& description, const QStringList& paths, bool push) {
    std::vector<std::string> list;
    for (const auto& p : paths) list.push_back(p.toStdString());
    commit(summary.toStdString(), description.toStdString(), std::move(list), push,
           [this](bool ok) { Q_EMIT committed(ok); });
}

// done and the committed signal tell whether the commit succeeded; a push that follows doesn't
// change the answer.
void GitModel::commit(std::string summary, std::string description, std::vector<std::string> paths, bool push,
                      std::function<void(bool)> done) {
    if (!root_ || removing_) {
        if (done) done(false);
        return;
    }
    auto message = GitRules::commitMessage(summary, description);
    // Worked out now, from the status the paths were ticked in; the refresh after the commit
    // replaces status_.
    auto named = GitRules::commitPaths(paths, status_);
    size_t count = paths.size();
    Operation op{"Committing\u2026", [message, named](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.commit(root, message, named);
                 }};
    runOperation(std::move(op), [this, count, push, done = std::move(done)](bool ok) {
        if (!ok) {
            if (done) done(false);
            return;
        }
        setNotice(GitRules::commitNotice(count, status_.branch));
        if (!push) {
            if (done) done(true);
            return;
        }
        // Written with this-> because the bool parameter hides the method. The push clears the
        // commit's notice and sets its own, or an error. Without a branch it returns at once and
        // the commit's notice stays.
        this->push([done] {
            if (done) done(true);
        });
    });
}

void GitModel::push(std::function<void()> done) {
    if (!root_ || removing_ || !status_.branch) {
        if (done) done();
        return;
    }
    // Copied before the job, because the refresh replaces status_ before the notice is made. After
    // pushing 3 commits the new status would normally say 0 ahead, while the notice should still
    // count 3.
    auto branch = *status_.branch;
    bool upstream = status_.upstream.has_value();
    auto ahead = status_.ahead;
    // A branch without an upstream is published instead of pushed. The remote is the registered
    // one as it stood at the call.
    Operation op{upstream ? "Pushing\u2026" : "Publishing\u2026",
                 [branch, upstream, remote = registered_](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.pushCurrent(root, branch, upstream, remote);
                 }};
    runOperation(std::move(op), [this, branch, upstream, ahead, done = std::move(done)](bool ok) {
        if (ok) setNotice(upstream ? GitRules::pushNotice(ahead) : GitRules::publishNotice(branch));
        if (done) done();
    });
}

void GitModel::pull(std::function<void()> done) {
    if (!root_ || removing_) {
        if (done) done();
        return;
    }
    // The count from the last status, kept for the notice because the refresh after the pull
    // replaces it.
    auto behind = status_.behind;
    Operation op{"Pulling\u2026", [remote = registered_](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.pull(root, remote);
                 }};
    runOperation(std::move(op), [this, behind, done = std::move(done)](bool ok) {
        if (ok) setNotice(GitRules::pullNotice(behind));
        if (done) done();
    });
}

// Needs a URL to confirm and the repository's record, which a load finds. The record the service
// returns becomes the registered remote, used by later fetches, pulls and pushes; origin_ stays as
// it is. done is called without telling success from failure.
void GitModel::confirmRemote(std::function<void()> done) {
    auto url = remoteToConfirm();
    if (!url || !repoId_) {
        if (done) done();
        return;
    }
    // The URL as the CEO saw it when confirming.
    actOnService([company = company_, id = *repoId_, url = *url](OfficeService& s) { return s.registerRemote(company, id, url); },
                 [this](Repo repo) { setRemotes(repo.id, repo.remoteURL, origin_); },
                 [done = std::move(done)](bool) {
                     if (done) done();
                 });
}

void GitModel::fetch(std::function<void()> done) {
    if (!root_ || removing_) {
        if (done) done();
        return;
    }
    Operation op{"Fetching\u2026", [remote = registered_](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.fetch(root, remote);
                 }};
    runOperation(std::move(op), [this, done = std::move(done)](bool ok) {
        if (ok) {
            // Set on success alone, so a failed fetch keeps the earlier time.
            lastFetched_ = QDateTime::currentDateTime();
            Q_EMIT lastFetchedChanged();
        }
        if (done) done();
    });
}

void GitModel::switchTo(std::string branch, std::function<void()> done) {
    if (!root_ || removing_) {
        if (done) done();
        return;
    }
    Operation op{"Switching\u2026", [branch](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.switchBranch(root, branch);
                 }};
    runOperation(std::move(op), [this, branch, done = std::move(done)](bool ok) {
        if (ok) setNotice("On " + branch);
        if (done) done();
    });
}

void GitModel::createBranch(std::string typed, std::function<void()> done) {
    // Cleaned before the guard, so a name with nothing left after cleaning starts no job. The
    // notice shows the cleaned name, which may differ from what was typed.
    auto name = GitRules::cleanBranchName(typed);
    if (!root_ || removing_ || name.empty()) {
        if (done) done();
        return;
    }
    // "-c" takes the next word as its value, so a name can never be read as an option.
    Operation op{"Creating branch\u2026", [name](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.run(gitArgs("switch", "-c", name), root, std::nullopt, 3);
                 }};
    runOperation(std::move(op), [this, name, done = std::move(done)](bool ok) {
        if (ok) setNotice("On new branch " + name);
        if (done) done();
    });
}

// Works on folder_ and not through runOperation, which needs a root.
void GitModel::initialize(std::function<void()> done) {
    if (removing_ || !services_.runtime) {
        if (done) done();
        return;
    }
    setBusy("Setting up\u2026");
    auto work = [](Git git, std::string folder) -> asio::awaitable<std::optional<std::string>> {
        try {
            co_await git.initialize(folder);
        } catch (...) {
            co_return GitRules::friendly(std::current_exception());
        }
        co_return std::nullopt;
    };
    startJob<std::optional<std::string>>(
        anchor(), runtime(), JobKind::write, work(git(), folder_),
        [this, done = std::move(done)](std::optional<std::optional<std::string>> failure, std::exception_ptr crash) {
            std::optional<std::string> sentence;
            if (crash) sentence = GitRules::friendly(crash);
            else if (failure && *failure) sentence = **failure;
            if (sentence) {
                setError(sentence);
                setBusy(std::nullopt);
                if (done) done();
                return;
            }
            // The load finds the new root and ends in a full refresh, so busy covers all of it.
            // done is also called when that load cannot read the folder.
            load([this, done] {
                setBusy(std::nullopt);
                if (done) done();
            });
        });
}

void GitModel::askDiscard(const QStringList& paths) {
    std::vector<std::string> list;
    for (const auto& p : paths) list.push_back(p.toStdString());
    askDiscard(list);
}

// Keeps the entries as the status has them now, so a later refresh doesn't change what the
// question covers. If no path matches, a question already open is closed.
void GitModel::askDiscard(const std::vector<std::string>& paths) {
    auto entries = GitRules::entriesFor(status_, paths);
    if (entries.empty() || !root_) return cancelDiscard();
    discarding_ = std::move(entries);
    discardRoot_ = *root_;
    Q_EMIT discardingChanged();
}

void GitModel::cancelDiscard() {
    if (!discarding_) return;
    discarding_.reset();
    discardRoot_.clear();
    Q_EMIT discardingChanged();
}

void GitModel::confirmDiscard(std::function<void()> done) {
    // A question asked in one root must not discard files in another: if the root has changed
    // since, it is dropped and nothing is discarded.
    if (!discarding_ || !root_ || removing_ || discardRoot_ != *root_) {
        cancelDiscard();
        if (done) done();
        return;
    }
    // Taken out before cancelDiscard resets them. Closing the question before the job starts also
    // means a second confirmation finds nothing to discard.
    auto entries = std::move(*discarding_);
    cancelDiscard();
    Operation op{"Discarding\u2026", [entries](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.discard(root, entries);
                 }};
    runOperation(std::move(op), [this, entries, done = std::move(done)](bool ok) {
        if (ok) setNotice(GitRules::discardNotice(entries));
        if (done) done();
    });
}

void GitModel::draftMessage(const QStringList& paths) {
    std::vector<std::string> list;
    for (const auto& p : paths) list.push_back(p.toStdString());
    draftMessage(std::move(list), [this](std::optional<CommitWriter::Draft> draft) {
        if (draft) Q_EMIT drafted(gitText(draft->summary), gitText(draft->description));
        else Q_EMIT draftFailed();
    });
}

void GitModel::draftMessage(std::vector<std::string> paths,
                            std::function<void(std::optional<CommitWriter::Draft>)> done) {
    auto tools = services_.toolPaths ? services_.toolPaths() : std::nullopt;
    if (!tools || !tools->divozo || removing_ || !services_.runtime || !services_.draft) {
        // While the folder is being removed the request ends without an error text.
        if (!removing_) setError(std::string("Divozo Code isn't installed, so Didid can't write the message."));
        if (done) done(std::nullopt);
        return;
    }
    std::vector<StatusEntry> ticked;
    for (const auto& p : paths) {
        // Looked up one path at a time, so that a path the status doesn't know is noticed and
        // still gets an entry, as a modified file.
        auto known = GitRules::entriesFor(status_, {p});
        if (known.empty()) ticked.push_back(StatusEntry{p, std::nullopt, StatusEntry::Kind::modified, false});
        else ticked.push_back(known.front());
    }
    // Only the ticked files' changes go to the agent tool, never the rest of the folder's.
    auto diff = GitRules::draftDiff(rawDiff_, ticked);
    if (diff.empty()) {
        setError(std::string("The ticked files have no changes to describe. Tick a changed file, or write the message yourself."));
        if (done) done(std::nullopt);
        return;
    }
    // Set after the checks above, so their early returns have no busy text to clear.
    setBusy("Writing the message\u2026");
    std::vector<std::string> subjects;
    for (const auto& c : commits_) subjects.push_back(c.subject);
    startJob<std::optional<CommitWriter::Draft>>(
        anchor(), runtime(), JobKind::read,
        services_.draft(runtime(), std::move(diff), std::move(subjects), *tools->divozo, tools->environment()),
        [this, done = std::move(done)](std::optional<std::optional<CommitWriter::Draft>> result, std::exception_ptr) {
            // A job that gave nothing and a writer that returned no draft come to the same here:
            // both show the error and answer nullopt.
            std::optional<CommitWriter::Draft> draft = result ? *result : std::nullopt;
            if (!draft) setError(std::string("Divozo couldn't write a message just now. Try again, or write it yourself."));
            setBusy(std::nullopt);
            if (done) done(draft);
        });
}

} // namespace didid
