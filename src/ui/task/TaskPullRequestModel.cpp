/*
 * Fills a pull request form from a task, follows the edits made to it and sends it. The last
 * proposal is kept as the baseline that edited() compares the fields with, so propose can tell
 * untouched text from text to preserve. Success drops the baseline and the next propose starts
 * afresh; failure keeps both fields and baseline for another try.
 */
#include "ui/task/TaskPullRequestModel.h"

#include "core/text/TextUtil.h"
#include "ui/app/AppModel.h"
#include "ui/task/TaskChangesModel.h"
#include "ui/task/TaskChangesText.h"

namespace didid {

namespace {

// The texts are taken by value, since the coroutine can outlive the call that started it.
asio::awaitable<void> openDroppingAddress(OfficeContext* office, std::string taskId, std::string title,
                                          std::string body, bool draft) {
    // The engine stores the address on the task; the tab shows it from there.
    (void)co_await office->openPullRequest(std::move(taskId), std::move(title), std::move(body), draft);
}

} // namespace

TaskPullRequestModel::TaskPullRequestModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

TaskPullRequestModel::TaskPullRequestModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent) {}

void TaskPullRequestModel::setTaskId(const QString& id) {
    if (id.toStdString() == taskId_) return;
    taskId_ = id.toStdString();
    Q_EMIT taskIdChanged();
}

void TaskPullRequestModel::setTitle(const QString& title) {
    if (title == title_) return;
    // Sampled before the title changes, so the signal marks a real flip: "" to "Fix" sends it,
    // "Fix" to "Fix it" does not.
    bool could = canOpen();
    title_ = title;
    Q_EMIT titleChanged();
    if (could != canOpen()) Q_EMIT canOpenChanged();
    checkEdited();
}

void TaskPullRequestModel::setBody(const QString& body) {
    if (body == body_) return;
    body_ = body;
    Q_EMIT bodyChanged();
    checkEdited();
}

void TaskPullRequestModel::setDraft(bool draft) {
    if (draft == draft_) return;
    draft_ = draft;
    Q_EMIT draftChanged();
    checkEdited();
}

bool TaskPullRequestModel::edited() const {
    // A proposal is never a draft, so choosing draft alone counts as an edit.
    return proposal_ && (title_ != proposal_->title || body_ != proposal_->body || draft_);
}

void TaskPullRequestModel::checkEdited() {
    // edited_ is the value last announced, edited() the present one.
    if (edited() == edited_) return;
    edited_ = edited();
    Q_EMIT editedChanged();
}

void TaskPullRequestModel::setWorking(bool working) {
    if (working == working_) return;
    bool could = canOpen();
    working_ = working;
    Q_EMIT workingChanged();
    if (could != canOpen()) Q_EMIT canOpenChanged();
}

bool TaskPullRequestModel::canOpen() const {
    return !working_ && !trimmedSpacesAndTabs(title_.toStdString()).empty();
}

void TaskPullRequestModel::propose() {
    if (!model_) return;
    const WorkTask* task = model_->snap().task(taskId_);
    if (!task) return;
    // An edit the CEO left for later is theirs until sent or thrown away.
    if (proposal_ && proposal_->taskId == taskId_ && edited()) return;
    // A result that is present wins over the description, even when it is empty.
    Proposal next{taskId_, QString::fromStdString(TaskChangesText::proposal(*task)),
                  QString::fromStdString(task->resultMD ? *task->resultMD : task->descriptionMD)};
    // Stored first, because each setter below compares the fields with it.
    proposal_ = next;
    setTitle(next.title);
    setBody(next.body);
    setDraft(false);
    // Setters given an unchanged value return early without this check.
    checkEdited();
}

void TaskPullRequestModel::discard() {
    // The fields keep their text; without a baseline they no longer count as edited.
    proposal_.reset();
    checkEdited();
}

bool TaskPullRequestModel::open() {
    if (!canOpen() || taskId_.empty() || !office()) return false;
    // Makes canOpen false, which refuses a second request while this one runs.
    setWorking(true);
    act(openDroppingAddress(office(), taskId_, title_.toStdString(), body_.toStdString(), draft_), {},
                [this](bool ok) {
                    // Comes before opened, so listeners already find nothing edited.
                    if (ok) discard();
                    if (ok) Q_EMIT opened();
                    setWorking(false);
                });
    return true;
}

} // namespace didid
