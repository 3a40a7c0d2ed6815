/*
 * Pairs a plan call in the chat with the open inbox item that asks for its approval, and derives
 * the card's footer from that match and the call's result. The setters for the call's data store
 * their value and pass through inputEdited to rebuild, and a change of the snapshot's inbox part
 * runs the same rebuild. The two answers act only on the item that the last rebuild left in
 * state_.pending, so they send nothing while no item matches.
 */
#include "ui/chat/PlanCard.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/decisions/InboxActions.h"

namespace didid {

std::optional<InboxItem> PlanCardState::findPending(const std::vector<InboxItem>& openInbox,
                                                    const std::string& employeeId, const PlanCall& call,
                                                    bool newestOpen) {
    for (const InboxItem& item : openInbox) {
        if (item.fromEmployeeId != employeeId || !InboxActions::isPlanApproval(item)) continue;
        // An item that names an id is settled by that id alone. Item "a" is skipped for call "b"
        // even when "b" is the newest open call; the newestOpen rule is reached only by items
        // without an id.
        if (item.payload.toolUseId) {
            if (call.toolUseId && *call.toolUseId == *item.payload.toolUseId) return item;
        } else if (newestOpen && !call.hasResult) {
            return item;
        }
    }
    return std::nullopt;
}

PlanCardState PlanCardState::make(const std::vector<InboxItem>& openInbox, const std::string& employeeId,
                                  const PlanCall& call, bool newestOpen) {
    PlanCardState s;
    s.pending = findPending(openInbox, employeeId, call, newestOpen);
    // An open item outranks the result: a call that already has a result still shows the decision
    // row while an item with its id is open.
    if (s.pending)
        s.footer = Footer::decision;
    else if (!call.hasResult)
        s.footer = Footer::waiting;
    else
        s.footer = call.resultIsError ? Footer::sentBack : Footer::approved;
    return s;
}

std::optional<size_t> PlanCardState::newestOpenCall(const std::vector<PlanCall>& calls) {
    // Testing before the decrement lets the unsigned index stop at 0 without wrapping. Three calls
    // are tried as 2, 1, 0, and an empty list ends at once.
    for (size_t i = calls.size(); i-- > 0;)
        if (!calls[i].hasResult) return i;
    return std::nullopt;
}

std::string PlanCardState::footerText(Footer footer) {
    switch (footer) {
    case Footer::decision: return "";
    case Footer::waiting: return "Waiting for your decision\u2026";
    case Footer::approved: return "Approved";
    case Footer::sentBack: return "Sent back for more planning";
    }
    return "";
}

// ---- Model

PlanCardModel::PlanCardModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

PlanCardModel::PlanCardModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent) {
    start();
}

void PlanCardModel::start() {
    if (model_) model_->onSnap(snap_part::inbox, this, [this] { rebuild(); });
    // Also runs without a model, against an empty inbox, so the footer then follows from the
    // call's result alone.
    rebuild();
}

void PlanCardModel::inputEdited() {
    // Handlers of inputChanged run before the rebuild, so they still see the previous footer and
    // pending item.
    Q_EMIT inputChanged();
    rebuild();
}

void PlanCardModel::setEmployeeId(const QString& v) {
    if (v.toStdString() == employeeId_) return;
    employeeId_ = v.toStdString();
    inputEdited();
}

void PlanCardModel::setToolUseId(const QString& v) {
    std::optional<std::string> id = v.isEmpty() ? std::nullopt : std::optional<std::string>(v.toStdString());
    if (id == call_.toolUseId) return;
    call_.toolUseId = id;
    inputEdited();
}

void PlanCardModel::setInput(const QString& v) {
    if (v == input_) return;
    input_ = v;
    inputEdited();
}

void PlanCardModel::setHasResult(bool v) {
    if (v == call_.hasResult) return;
    call_.hasResult = v;
    inputEdited();
}

void PlanCardModel::setResultIsError(bool v) {
    if (v == call_.resultIsError) return;
    call_.resultIsError = v;
    inputEdited();
}

void PlanCardModel::setNewestOpen(bool v) {
    if (v == newestOpen_) return;
    newestOpen_ = v;
    inputEdited();
}

void PlanCardModel::setFeedback(const QString& v) {
    if (v == feedback_) return;
    feedback_ = v;
    Q_EMIT feedbackChanged();
}

QString PlanCardModel::planText() const { return QString::fromStdString(OfficeService::planText(input_.toStdString())); }

QString PlanCardModel::footer() const {
    switch (state_.footer) {
    case PlanCardState::Footer::decision: return QStringLiteral("decision");
    case PlanCardState::Footer::waiting: return QStringLiteral("waiting");
    case PlanCardState::Footer::approved: return QStringLiteral("approved");
    case PlanCardState::Footer::sentBack: return QStringLiteral("sentBack");
    }
    return {};
}

void PlanCardModel::rebuild() {
    static const std::vector<InboxItem> none;
    PlanCardState next = PlanCardState::make(model_ ? model_->snap().openInbox : none, employeeId_, call_, newestOpen_);
    // The footer alone is not enough to compare: it can stay on decision while a different item
    // takes the place of the old one, and pendingItemId and both answers depend on that item.
    if (next.footer == state_.footer && next.pending == state_.pending) return;
    state_ = std::move(next);
    Q_EMIT stateChanged();
}

bool PlanCardModel::approve() {
    if (!model_ || !state_.pending) return false;
    return InboxResponder::of(*model_).run(*state_.pending, InboxActions::steps(*state_.pending, "approvePlan", ""));
}

bool PlanCardModel::keepPlanning() {
    if (!model_ || !state_.pending) return false;
    // The note stays in the field after it was sent.
    return InboxResponder::of(*model_).run(*state_.pending,
                                           InboxActions::steps(*state_.pending, "keepPlanning", feedback_.toStdString()));
}

} // namespace didid
