#pragma once

// The card of a plan-approval call in the chat: the plan, and either the CEO's decision
// row (while the office waits on the CEO for this call) or the call's state. Which open
// item belongs to which card is decided in plain C++ (PlanCardState); PlanCardModel gives
// it to QML and answers the item. Main thread.

#include "core/model/Inbox.h"
#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

struct PlanCall {
    std::optional<std::string> toolUseId;
    bool hasResult = false;
    bool resultIsError = false;
};

struct PlanCardState {
    enum class Footer { decision, waiting, approved, sentBack };
    Footer footer = Footer::waiting;
    // The open item the decision row answers.
    std::optional<InboxItem> pending;

    // The open plan approval of `employeeId` waiting on this call. An item naming a
    // tool-use id belongs to the call with that id; an item without one belongs only to
    // the newest plan call still without a result (`newestOpen`), so an older card never
    // answers a plan it does not show.
    static std::optional<InboxItem> findPending(const std::vector<InboxItem>& openInbox, const std::string& employeeId,
                                                const PlanCall& call, bool newestOpen);
    static PlanCardState make(const std::vector<InboxItem>& openInbox, const std::string& employeeId,
                              const PlanCall& call, bool newestOpen);
    // The index of the newest call without a result, among a conversation's plan calls in
    // order; nothing when every call has one.
    static std::optional<size_t> newestOpenCall(const std::vector<PlanCall>& calls);
    static std::string footerText(Footer footer);
};

class PlanCardModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ employeeId WRITE setEmployeeId NOTIFY inputChanged)
    Q_PROPERTY(QString toolUseId READ toolUseId WRITE setToolUseId NOTIFY inputChanged)
    // The call's JSON input.
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(bool hasResult READ hasResult WRITE setHasResult NOTIFY inputChanged)
    Q_PROPERTY(bool resultIsError READ resultIsError WRITE setResultIsError NOTIFY inputChanged)
    // The newest plan call of the conversation that has no result yet.
    Q_PROPERTY(bool newestOpen READ newestOpen WRITE setNewestOpen NOTIFY inputChanged)
    Q_PROPERTY(QString feedback READ feedback WRITE setFeedback NOTIFY feedbackChanged)
    Q_PROPERTY(QString planText READ planText NOTIFY inputChanged)
    // "decision", "waiting", "approved" or "sentBack".
    Q_PROPERTY(QString footer READ footer NOTIFY stateChanged)
    Q_PROPERTY(QString footerText READ footerText NOTIFY stateChanged)
    Q_PROPERTY(QString pendingItemId READ pendingItemId NOTIFY stateChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit PlanCardModel(QObject* parent = nullptr);
    PlanCardModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    QString employeeId() const { return QString::fromStdString(employeeId_); }
    void setEmployeeId(const QString& v);
    QString toolUseId() const { return QString::fromStdString(call_.toolUseId.value_or("")); }
    void setToolUseId(const QString& v);
    QString input() const { return input_; }
    void setInput(const QString& v);
    bool hasResult() const { return call_.hasResult; }
    void setHasResult(bool v);
    bool resultIsError() const { return call_.resultIsError; }
    void setResultIsError(bool v);
    bool newestOpen() const { return newestOpen_; }
    void setNewestOpen(bool v);
    QString feedback() const { return feedback_; }
    void setFeedback(const QString& v);
    QString planText() const;
    QString footer() const;
    QString footerText() const { return QString::fromStdString(PlanCardState::footerText(state_.footer)); }
    QString pendingItemId() const { return QString::fromStdString(state_.pending ? state_.pending->id : ""); }
    const PlanCardState& state() const { return state_; }

    Q_INVOKABLE bool approve();
    Q_INVOKABLE bool keepPlanning();

Q_SIGNALS:
    void inputChanged();
    void feedbackChanged();
    void stateChanged();

private:
    // What the constructors given a model do with it.
    void start() override;
    void inputEdited();
    void rebuild();

    std::string employeeId_;
    PlanCall call_;
    QString input_;
    bool newestOpen_ = false;
    QString feedback_;
    PlanCardState state_;
};

} // namespace didid
