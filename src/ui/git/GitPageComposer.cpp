/*
 * Keeps track of which changed files go into the next commit, and drives the summary, details,
 * drafting and committing around them. Ticks are stored inverted: excluded_ holds the unticked
 * paths, so a newly changed file starts out ticked. The header tick, the caption and readiness are
 * worked out afresh from the active model's status and excluded_, which is why changes to the
 * ticks emit both ticksChanged and composerChanged. commit() and draft() run through callbacks
 * that write their results back with setSummary and setDetails.
 */
#include "ui/git/GitPage.h"

#include "ui/app/AppModel.h"
#include "ui/git/GitModel.h"
#include "ui/model/AppSettings.h"
#include "ui/model/QtValues.h"

#include <unordered_set>

// The git page's ticks on the changed files and its commit composer.

namespace didid {

namespace {

constexpr const char* kPushAfterKey = "git.pushAfterCommit";

} // namespace

// ---- Ticks and the composer

void GitPageModel::pruneTicks() {
    auto* a = active();
    std::vector<std::string> paths;
    if (a)
        for (const auto& s : a->status().entries) paths.push_back(s.path);
    // The comparison includes order, so a list that was merely reordered also goes on to the steps
    // below.
    if (paths == listedPaths_) return;
    bool first = listedPaths_.empty();
    listedPaths_ = paths;
    // Exclusions and selection are left alone when the previous list was empty or another tab is
    // showing.
    if (first || tab_ != GitPageRules::Tab::changes) return;
    std::unordered_set<std::string> listed(paths.begin(), paths.end());
    // With a and b listed and b unticked, b leaving the list drops its exclusion, so it comes back
    // ticked if it changes again.
    std::erase_if(excluded_, [&](const std::string& p) { return !listed.contains(p); });
    // With the selection reset, effective() falls back to the first listed file.
    if (selection_ && selection_->first == "file" && !listed.contains(selection_->second)) selection_.reset();
}

QStringList GitPageModel::excluded() const {
    QStringList out;
    // The set has no fixed order, so callers can't rely on the order of this list.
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
    // Ticks are counted over the entries, not as total minus excluded_.size(), because excluded_
    // may hold paths that are no longer listed. Three changes with one excluded give 2 of 3, which
    // is mixed.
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
    // True only between finding the root and finishing the first load; a folder without a root
    // does not count as reading.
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
    // erase returns how many it removed: 0 means the path was ticked, so it is now excluded.
    if (!excluded_.erase(p)) excluded_.insert(p);
    Q_EMIT ticksChanged();
    Q_EMIT composerChanged();
}

QString GitPageModel::letterHelp(const QString& kind) const {
    // Finds the kind by comparing the word with the text of each kind listed here; an unknown word
    // gives an empty help text.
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
    // Only a fully ticked list is unticked. From mixed, such as 2 of 3, everything becomes ticked.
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
    // No composerChanged here, since neither the caption nor readiness depends on the details.
    details_ = v;
    Q_EMIT detailsChanged();
}

bool GitPageModel::pushAfter() const {
    return model_ && model_->settings().boolean(kPushAfterKey);
}

void GitPageModel::setPushAfter(bool v) {
    if (!model_ || v == pushAfter()) return;
    model_->settings().set(kPushAfterKey, v);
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
    // The branch, remote and push fields are left unset below because the readiness rule doesn't
    // read them; caption() has to fill them.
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
    // A summary isn't required, since the draft is what supplies it.
    return a && !a->isBusy() && !tickedPaths().empty();
}

void GitPageModel::commit() {
    auto* a = active();
    if (!a || !ready()) return;
    // Copies of the texts as committed, so the callback can tell whether the fields were edited
    // while the commit ran.
    QString committedSummary = summary_;
    QString committedDetails = details_;
    bool push = pushAfter() && a->hasRemote();
    a->commit(summary_.trimmed().toStdString(), details_.trimmed().toStdString(), tickedPaths(), push,
              [this, committedSummary, committedDetails](bool ok) {
                  if (!ok) return;
                  // If "Fix bug" was committed and is still in the field, it is cleared; if the
                  // user has since typed "Fix menu", that stays. A failed commit leaves both
                  // fields untouched.
                  setSummary(GitPageRules::afterCommit(summary_, committedSummary));
                  setDetails(GitPageRules::afterCommit(details_, committedDetails));
              });
}

void GitPageModel::draft() {
    auto* a = active();
    if (!a || !canDraft()) return;
    a->draftMessage(tickedPaths(), [this](std::optional<CommitWriter::Draft> d) {
        // No draft leaves the fields alone, while a draft replaces both, including text already
        // typed.
        if (!d) return;
        setSummary(qText(d->summary));
        setDetails(qText(d->description));
    });
}

} // namespace didid
