/*
 * Reads history pages, the review diff and single commits' diffs and messages through git, as read
 * jobs. Without a root or a runtime the callback is answered at once, before the call returns;
 * otherwise it is answered when the job ends. Results go into the model through its setters or
 * into commitDiffs_, a cache ordered by last use. A history load goes on to loadReview when a
 * review is open, and loadReview reads through workDiff.
 */
#include "ui/git/GitModel.h"
#include "ui/git/GitModelParts.h"

#include "ui/git/GitRules.h"

// The git model's history pages, its review against the base and the commits opened.

namespace didid {

// ---- History and review

void GitModel::loadCommits(bool more, std::function<void()> done) {
    if (!root_ || !services_.runtime) {
        if (done) done();
        return;
    }
    // With 40 commits held, "more" skips 40 and the page starts at the 41st; a plain load skips
    // none and replaces the list.
    int64_t skip = more ? static_cast<int64_t>(commits_.size()) : 0;
    startJob<git_model::HistoryRead>(
        anchor(), runtime(), JobKind::read, git_model::readHistory(git(), *root_, skip, isMain_, base_),
        [this, more, done = std::move(done)](std::optional<git_model::HistoryRead> read, std::exception_ptr) mutable {
            if (!read) read.emplace();
            // Counted before the page is moved into setCommits, after which its size can't be
            // relied on.
            auto pageSize = read->page.size();
            if (more) {
                auto next = commits_;
                next.insert(next.end(), read->page.begin(), read->page.end());
                setCommits(std::move(next));
            } else {
                setCommits(std::move(read->page));
            }
            // A full page means there may be more. If the history ends exactly on a page's edge,
            // the next read brings 0 commits and clears the flag.
            setHasMoreCommits(pageSize == static_cast<size_t>(historyPage));
            if (read->notInBase) setNotInBase(std::move(*read->notInBase));
            // The review is reloaded just when one is already open, and done goes with it, so the
            // caller hears back after both.
            if (!isMain_ && base_ && reviewFiles_) return loadReview(std::move(done));
            if (done) done();
        });
}

void GitModel::loadReview(std::function<void()> done) {
    if (!base_) {
        if (done) done();
        return;
    }
    // Both places are passed: readWorkDiff compares the folder while it exists, and the branch's
    // own commits once it is gone. A failed read leaves the review shown as it was.
    workDiff(folder_, status_.branch, *base_,
             [this, done = std::move(done)](std::optional<std::vector<FileDiff>> files) {
                 if (files) setReviewFiles(std::move(files));
                 if (done) done();
             });
}

// Answers nullopt when nothing was read, which callers must keep apart from an empty list, a
// review without changes.
void GitModel::workDiff(std::optional<std::string> worktree, std::optional<std::string> branch, std::string base,
                        std::function<void(std::optional<std::vector<FileDiff>>)> done) {
    if (!root_ || !services_.runtime) {
        if (done) done(std::nullopt);
        return;
    }
    startJob<std::vector<FileDiff>>(
        anchor(), runtime(), JobKind::read,
        git_model::readWorkDiff(git(), *root_, std::move(worktree), std::move(branch), std::move(base)),
        [this, done = std::move(done)](std::optional<std::vector<FileDiff>> files, std::exception_ptr failure) {
            if (!files) setError(friendly(failure));
            if (done) done(std::move(files));
        });
}

void GitModel::commitDiff(const QString& hash) {
    commitDiff(hash.toStdString(), [this, hash](const std::vector<FileDiff>&) { Q_EMIT commitDiffLoaded(hash); });
}

// The callback gets a reference into the cache, so it must copy what it keeps beyond the call. The
// cache is searched before the root is checked, so a held diff needs no git.
void GitModel::commitDiff(const std::string& hash, std::function<void(const std::vector<FileDiff>&)> done) {
    for (auto it = commitDiffs_.begin(); it != commitDiffs_.end(); ++it) {
        if (it->first != hash) continue;
        // The most recently opened commit is the last to leave the cache.
        commitDiffs_.splice(commitDiffs_.begin(), commitDiffs_, it);
        if (done) done(commitDiffs_.front().second);
        return;
    }
    if (!root_ || !services_.runtime) {
        if (done) done({});
        return;
    }
    // The lambda captures nothing: its parameters are copied into the coroutine's frame, while
    // captures would die with the lambda when this method returns.
    auto work = [](Git git, std::string root, std::string hash) -> asio::awaitable<std::vector<FileDiff>> {
        co_return co_await git_model::parseOff(git.rt(), co_await git.commitDiff(root, hash));
    };
    startJob<std::vector<FileDiff>>(anchor(), runtime(), JobKind::read, work(git(), *root_, hash),
                                   [this, hash, done = std::move(done)](std::optional<std::vector<FileDiff>> files,
                                                                        std::exception_ptr failure) {
                                       if (!files) {
                                           // Told, and not kept: the next opening asks git again.
                                           setError(GitRules::friendly(failure));
                                           if (done) done({});
                                           return;
                                       }
                                       storeCommitDiff(hash, std::move(*files));
                                       // Read back from the cache because the files were just
                                       // moved into it.
                                       if (done) done(*cachedCommitDiff(hash));
                                   });
}

void GitModel::commitMessage(const QString& hash) {
    commitMessage(hash.toStdString(), [this, hash](std::string text) { Q_EMIT commitMessageLoaded(hash, gitText(text)); });
}

void GitModel::commitMessage(const std::string& hash, std::function<void(std::string)> done) {
    if (!root_ || !services_.runtime) {
        if (done) done("");
        return;
    }
    auto work = [](Git git, std::string root, std::string hash) -> asio::awaitable<std::string> {
        try {
            co_return co_await git.commitMessage(root, hash);
        } catch (const std::exception&) {
            // The detail shows the subject alone.
            co_return std::string();
        }
    };
    startJob<std::string>(anchor(), runtime(), JobKind::read, work(git(), *root_, hash),
                         [done = std::move(done)](std::optional<std::string> text, std::exception_ptr) {
                             if (done) done(text.value_or(""));
                         });
}

} // namespace didid
