/*
 * Works out what is selected on the git page and loads the matching detail: a file's diff, a
 * commit with its message and files, or a placeholder text. An explicit selection_ comes first,
 * otherwise the first item of the current tab; effective() combines the two, and the detail
 * functions build on it. updateDetail compares a key describing the wanted detail with detailKey_
 * and rebuilds only when they differ. Commits load asynchronously, and the same key lets late
 * answers for an earlier selection be dropped. The history's divider and marks and the review's
 * texts are computed from the active model on each call.
 */
#include "ui/git/GitPage.h"

#include "ui/diff/DiffDocument.h"
#include "ui/git/GitModel.h"
#include "ui/model/QtValues.h"

#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

// The git page's selection and what the detail shows for it, and the history's and the
// review's texts.

namespace didid {

namespace {

QString pageFileName(const std::string& path) {
    return qText(std::filesystem::path(path).filename().string());
}

// These words are the selection kinds that detailKind, updateDetail and pruneTicks compare
// against, so a change here has to be made there too.
const char* kindName(GitPageRules::Tab tab) {
    switch (tab) {
    case GitPageRules::Tab::changes: return "file";
    case GitPageRules::Tab::history: return "commit";
    case GitPageRules::Tab::review: return "reviewFile";
    }
    return "";
}

// The terminal of the desktop, started in `folder`; the program and its folder are

} // namespace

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
        // The review list can be absent as well as empty; both leave the tab without a default.
        if (a->reviewFiles() && !a->reviewFiles()->empty()) return std::pair{tab_, a->reviewFiles()->front().id()};
        break;
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> GitPageModel::effective() const {
    // An explicit selection is returned even when its item is no longer listed; detailKind then
    // answers with an empty string.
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
    // The detail is rebuilt first, so listeners to selectionChanged already find it matching the
    // new selection.
    updateDetail();
    Q_EMIT selectionChanged();
}

QString GitPageModel::detailKind() const {
    auto* a = active();
    auto e = effective();
    // "placeholder" means there is a text or an empty pane to show, whereas an empty string means
    // that the selected item can't be found.
    if (!a || !e) return QStringLiteral("placeholder");
    const auto& [kind, value] = *e;
    if (kind == "file") {
        const auto& entries = a->status().entries;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const StatusEntry& s) { return s.path == value; });
        if (it == entries.end()) return {};
        // A listed file without a diff becomes a placeholder, and detailText explains why there is
        // nothing to show.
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
            // No active model is worded like the project folder.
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
        // The file has left the status, so no claim is made about its contents.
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
    // Empty unless a commit is selected and still among the loaded ones; a commit with more than
    // one parent counts as a merge.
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
        // The folder is part of the key because two worktrees can have the same changed path.
        key = e->first + "#" + a->folder() + "#" + e->second;
        if (kind == QLatin1String("diff")) {
            const FileDiff* f = e->first == "file" ? a->diffFor(e->second) : a->reviewFile(e->second);
            // The line counts make a growing diff refresh: going from 3-1 to 4-1 changes a key
            // such as file#/w#a.txt#3-1#diff.
            if (f) key += "#" + std::to_string(f->additions()) + "-" + std::to_string(f->deletions());
        }
        // The kind is included so that a file whose diff arrives later moves from placeholder to
        // diff.
        key += "#" + kind.toStdString();
    }
    // The same key means the detail is already shown or loading, so nothing is reset, requested or
    // signalled.
    if (key == detailKey_) return;
    // Stored before any request goes out, since the callbacks below compare their own key with it.
    detailKey_ = key;
    detailBody_.clear();
    detailNoFiles_ = false;
    detailLoading_ = false;
    if (kind == QLatin1String("diff")) {
        const FileDiff* f = e->first == "file" ? a->diffFor(e->second) : a->reviewFile(e->second);
        detailDiff_->setFiles(f ? std::vector<FileDiff>{*f} : std::vector<FileDiff>{});
    } else if (kind == QLatin1String("commit")) {
        // The previous files are removed at once, so they don't stay under the new commit while it
        // loads.
        detailDiff_->setFiles({});
        detailLoading_ = true;
        auto hash = e->second;
        // Becomes null if the model is destroyed before the message arrives; the second request
        // needs it alive.
        QPointer<GitModel> model(a);
        // The message first, then the files.
        a->commitMessage(hash, [this, model, hash, key](std::string message) {
            // Another selection has taken over, and its own updateDetail has already reset the
            // body and loading state.
            if (key != detailKey_ || !model) return;
            detailBody_ = GitPageRules::commitBody(qText(message));
            Q_EMIT detailChanged();
            model->commitDiff(hash, [this, key](const std::vector<FileDiff>& files) {
                if (key != detailKey_) return;
                detailDiff_->setFiles(files);
                detailLoading_ = false;
                // Set only once the answer is in, so a commit without files can be told apart from
                // one still loading.
                detailNoFiles_ = files.empty();
                Q_EMIT detailChanged();
            });
        });
    } else {
        detailDiff_->setFiles({});
    }
    Q_EMIT detailChanged();
}

// ---- History and review

int GitPageModel::dividerIndex() const {
    auto* a = active();
    if (!a) return -1;
    std::unordered_set<std::string> own(a->notInBase().begin(), a->notInBase().end());
    // If h1 and h2 are the branch's own and the list is h1, h2, h3, the divider goes at index 2.
    // No divider becomes -1.
    auto at = GitPageRules::dividerPosition(a->commits(), a->isMain(), own);
    return at ? int(*at) : -1;
}

QString GitPageModel::dividerText() const {
    auto* a = active();
    return GitPageRules::dividerText(a ? a->base() : std::nullopt);
}

QString GitPageModel::commitMark(int index) const {
    auto* a = active();
    // The index comes from outside and may lie past the loaded commits, so it is checked before it
    // is used.
    if (!a || index < 0 || size_t(index) >= a->commits().size()) return QStringLiteral("none");
    const auto& c = a->commits()[size_t(index)];
    // In the project folder the position decides: with ahead at 2, rows 0 and 1 are unpushed. In a
    // worktree the commit's hash decides.
    if (a->isMain()) return index < a->ahead() ? QStringLiteral("unpushed") : QStringLiteral("none");
    return a->notInBase().contains(c.hash) ? QStringLiteral("onBranch") : QStringLiteral("none");
}

void GitPageModel::showMore() {
    if (auto* a = active()) a->loadCommits(true);
}

QString GitPageModel::reviewFilesText() const {
    auto* a = active();
    if (!a || !a->reviewFiles()) return {};
    // An absent review list gives no text, while an empty one still gives "0 files".
    return GitPageRules::reviewSummary(*a->reviewFiles(), a->notInBaseCount(), a->base().value_or("")).files;
}

QString GitPageModel::reviewSentence() const {
    auto* a = active();
    if (!a || !a->reviewFiles()) return {};
    return GitPageRules::reviewSummary(*a->reviewFiles(), a->notInBaseCount(), a->base().value_or("")).sentence;
}

} // namespace didid
