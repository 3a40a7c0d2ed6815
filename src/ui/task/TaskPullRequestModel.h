#pragma once

// The view model of the sheet that opens a task's pull request: a title and a description
// proposed from the task, the draft choice, and the request to the engine, which commits,
// pushes and opens it. The request goes on when the sheet closes; its end reaches the
// model only while it lives. Main thread.

#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace didid {

class AppModel;

class TaskPullRequestModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY taskIdChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY bodyChanged)
    Q_PROPERTY(bool draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    // Not working, and a title with more than spaces and tabs.
    Q_PROPERTY(bool canOpen READ canOpen NOTIFY canOpenChanged)
    // The title, description or draft choice differs from what was proposed.
    Q_PROPERTY(bool edited READ edited NOTIFY editedChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit TaskPullRequestModel(QObject* parent = nullptr);
    TaskPullRequestModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    QString taskId() const { return QString::fromStdString(taskId_); }
    void setTaskId(const QString& id);
    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString body() const { return body_; }
    void setBody(const QString& body);
    bool draft() const { return draft_; }
    void setDraft(bool draft);
    bool working() const { return working_; }
    bool canOpen() const;
    bool edited() const;

    // The sheet came on screen: "<key>: <title>", the task's result, else its description,
    // and not a draft; what the CEO changed at an earlier opening stays instead.
    Q_INVOKABLE void propose();
    // The CEO threw the changes away: the next opening proposes afresh.
    Q_INVOKABLE void discard();
    // Sends the title and description as typed; false when nothing started.
    Q_INVOKABLE bool open();

Q_SIGNALS:
    void taskIdChanged();
    void titleChanged();
    void bodyChanged();
    void draftChanged();
    void workingChanged();
    void canOpenChanged();
    void editedChanged();
    // The pull request exists: the sheet closes.
    void opened();

private:
    void setWorking(bool working);
    // Tells editedChanged when a change of the fields or the proposal changed it.
    void checkEdited();

    std::string taskId_;
    QString title_;
    QString body_;
    bool draft_ = false;
    bool working_ = false;
    // The last proposal, for the task it was made for; none once discarded or opened.
    struct Proposal {
        std::string taskId;
        QString title, body;
    };
    std::optional<Proposal> proposal_;
    bool edited_ = false;
};

} // namespace didid
