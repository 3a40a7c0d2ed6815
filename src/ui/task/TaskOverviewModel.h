#pragma once

// The task page's Overview tab: what it shows of the task as the snapshot has it (title,
// blocked line, result, review box, contract, description, subtasks) and its edits, each a
// field-level write through the office as the CEO: the title renamed in place, the
// description's editor, the review and the comment. A failed write keeps what the CEO
// typed; a control does nothing while its write runs; a result that arrives after the tab
// went is dropped. Its state starts afresh whenever the tab is made. Main thread.

#include "core/model/Task.h"
#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"
#include "ui/task/TaskLinks.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

namespace didid {

class AppModel;
class OfficeService;

class TaskOverviewModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY taskIdChanged)
    Q_PROPERTY(bool found READ found NOTIFY taskChanged)
    Q_PROPERTY(QString title READ title NOTIFY taskChanged)
    // The blocked line ("Blocked — <reason>") as escaped rich text; empty: none.
    Q_PROPERTY(QString blockedHtml READ blockedHtml NOTIFY taskChanged)
    Q_PROPERTY(bool showsResult READ showsResult NOTIFY taskChanged)
    Q_PROPERTY(QString result READ result NOTIFY taskChanged)
    Q_PROPERTY(QString completedText READ completedText NOTIFY taskChanged)
    Q_PROPERTY(bool inReview READ inReview NOTIFY taskChanged)
    Q_PROPERTY(QString reviewSentence READ reviewSentence NOTIFY taskChanged)
    Q_PROPERTY(bool hasContract READ hasContract NOTIFY taskChanged)
    // {label, value, divider} × 4.
    Q_PROPERTY(QVariantList contractRows READ contractRows NOTIFY taskChanged)
    Q_PROPERTY(QString description READ description NOTIFY taskChanged)
    Q_PROPERTY(bool hasDescription READ hasDescription NOTIFY taskChanged)
    Q_PROPERTY(bool hasSubtasks READ hasSubtasks NOTIFY taskChanged)
    Q_PROPERTY(QString subtaskCount READ subtaskCount NOTIFY taskChanged)
    Q_PROPERTY(QObject* subtasks READ subtasks CONSTANT)
    Q_PROPERTY(QString commentPlaceholder READ commentPlaceholder NOTIFY taskChanged)
    // The theme the blocked line is written for.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY taskChanged)

    // Title rename.
    Q_PROPERTY(bool editingTitle READ editingTitle NOTIFY titleEditChanged)
    Q_PROPERTY(QString titleDraft READ titleDraft WRITE setTitleDraft NOTIFY titleEditChanged)
    // Description editor.
    Q_PROPERTY(bool editingDescription READ editingDescription NOTIFY descriptionEditChanged)
    Q_PROPERTY(QString descriptionDraft READ descriptionDraft WRITE setDescriptionDraft NOTIFY descriptionEditChanged)
    // The draft differs from the text the edit began with.
    Q_PROPERTY(bool descriptionEdited READ descriptionEdited NOTIFY descriptionEditChanged)
    Q_PROPERTY(bool savingDescription READ savingDescription NOTIFY descriptionEditChanged)
    // The stored description changed since the edit began: saving asks first.
    Q_PROPERTY(bool descriptionConflict READ descriptionConflict NOTIFY descriptionEditChanged)
    // Review box.
    Q_PROPERTY(QString feedback READ feedback WRITE setFeedback NOTIFY reviewChanged)
    Q_PROPERTY(bool canRequestChanges READ canRequestChanges NOTIFY reviewChanged)
    Q_PROPERTY(bool reviewing READ reviewing NOTIFY reviewChanged)
    // Composer.
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY commentChanged)
    Q_PROPERTY(bool canComment READ canComment NOTIFY commentChanged)
    Q_PROPERTY(bool sendingComment READ sendingComment NOTIFY commentChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit TaskOverviewModel(QObject* parent = nullptr);
    TaskOverviewModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    QString taskId() const { return QString::fromStdString(taskId_); }
    void setTaskId(const QString& id);
    const WorkTask* task() const;
    bool found() const { return task() != nullptr; }
    QString title() const;
    QString blockedHtml() const;
    bool showsResult() const;
    QString result() const;
    QString completedText() const;
    bool inReview() const;
    QString reviewSentence() const;
    bool hasContract() const;
    QVariantList contractRows() const;
    QString description() const;
    bool hasDescription() const;
    bool hasSubtasks() const { return subtasks_->count() > 0; }
    QString subtaskCount() const;
    QObject* subtasks() const { return subtasks_; }
    const std::vector<TaskLink>& subtaskLines() const { return subtasks_->items(); }
    QString commentPlaceholder() const;
    bool dark() const { return dark_; }
    void setDark(bool dark);

    bool editingTitle() const { return editingTitle_; }
    QString titleDraft() const { return titleDraft_; }
    void setTitleDraft(const QString& text);
    bool editingDescription() const { return editingDescription_; }
    QString descriptionDraft() const { return descriptionDraft_; }
    bool descriptionEdited() const { return editingDescription_ && descriptionDraft_ != descriptionBase_; }
    void setDescriptionDraft(const QString& text);
    bool savingDescription() const { return savingDescription_; }
    bool descriptionConflict() const { return descriptionConflict_; }
    QString feedback() const { return feedback_; }
    void setFeedback(const QString& text);
    bool canRequestChanges() const { return !reviewing_ && !feedback_.trimmed().isEmpty(); }
    bool reviewing() const { return reviewing_; }
    QString comment() const { return comment_; }
    void setComment(const QString& text);
    bool canComment() const { return !sendingComment_ && !comment_.trimmed().isEmpty(); }
    bool sendingComment() const { return sendingComment_; }

    // The title becomes a field holding the stored title.
    Q_INVOKABLE void beginTitle();
    // Return or loss of focus: writes the trimmed draft when it is new and not blank.
    Q_INVOKABLE void saveTitle();
    // Escape: the draft is abandoned.
    Q_INVOKABLE void cancelTitle();
    Q_INVOKABLE void beginEditDescription();
    Q_INVOKABLE void cancelDescription();
    // Writes the draft as typed; when the stored text changed since the edit began it only
    // raises descriptionConflict, unless `overwrite`.
    Q_INVOKABLE void saveDescription(bool overwrite = false);
    // The conflict's "Keep editing": the question goes, the draft stays.
    Q_INVOKABLE void dismissConflict();
    Q_INVOKABLE void submitReview(bool approve);
    Q_INVOKABLE void sendComment();
    Q_INVOKABLE void openSubtask(const QString& id);

Q_SIGNALS:
    void taskIdChanged();
    void taskChanged();
    void titleEditChanged();
    void descriptionEditChanged();
    void reviewChanged();
    void commentChanged();

private:
    // Observes the model's snapshot and directory (when there is one).
    void start() override;
    void refresh();
    void setSavingDescription(bool on);
    // Runs an office update of this task; `done` is told whether it worked, while this
    // tab lives.
    void update(std::function<void(OfficeService&, const WorkTask&)> work, std::function<void(bool)> done);

    std::string taskId_;
    bool dark_ = false;
    bool editingTitle_ = false;
    QString titleDraft_;
    bool editingDescription_ = false;
    QString descriptionDraft_;
    // The stored description when the edit began.
    QString descriptionBase_;
    bool savingDescription_ = false;
    bool descriptionConflict_ = false;
    QString feedback_;
    bool reviewing_ = false;
    QString comment_;
    bool sendingComment_ = false;
    KeyedListModel<TaskLink>* subtasks_;
};

} // namespace didid
