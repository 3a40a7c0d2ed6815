/*
 * Shows one open inbox item as a card and carries out the answer given on it. rebuild copies the
 * item with the set id out of the snapshot, and DecisionCardContent::make turns it into texts,
 * options and quotes according to its kind. It runs again when the inbox, the people or the
 * directory's names change, and signals only real differences. Button presses and picked options
 * become steps for the app model's InboxResponder, whose busy state the card passes on.
 */
#include "ui/chat/DecisionCard.h"

#include "agent/office/OfficeService.h"
#include "core/text/Preview.h"
#include "ui/app/AppModel.h"
#include "ui/decisions/InboxActions.h"
#include "ui/decisions/InboxText.h"

namespace didid {

namespace {

// Approvals and permissions share one wording; kinds without a phrase of their own use the general
// inbox label.
std::string decisionKindText(InboxKind kind) {
    switch (kind) {
    case InboxKind::approval:
    case InboxKind::permission: return "Needs your OK";
    case InboxKind::question: return "Question for you";
    case InboxKind::hireRequest: return "Hire request";
    case InboxKind::escalation: return "Needs your call";
    default: return std::string(label(kind));
    }
}

} // namespace

DecisionCardContent DecisionCardContent::make(const InboxItem& item, const std::string& firstName) {
    DecisionCardContent c;
    const InboxPayload& p = item.payload;
    c.symbol = std::string(didid::symbol(item.kind));
    c.kindLine = decisionKindText(item.kind);
    c.blocking = item.blocking;
    if (item.blocking) c.kindLine += " \u00b7 " + firstName + " is waiting";
    std::string shownTitle = headline(item.title, 140);
    if (item.kind == InboxKind::permission && p.toolName) c.toolName = *p.toolName;
    // A permission that names its tool gets a title built from that name, while shownTitle is
    // still what inboxBody receives below.
    c.title = c.toolName ? "Wants to use " + *c.toolName : shownTitle;
    std::string body = inboxBody(item.bodyMD, shownTitle);
    c.placeholder = InboxActions::placeholder(item, firstName);
    switch (item.kind) {
    case InboxKind::permission:
        c.body = body;
        c.codeBlock = inboxInputPreview(p.toolInputJSON);
        break;
    case InboxKind::question:
    case InboxKind::escalation:
        c.body = body;
        // Options take precedence: a recommendation is matched against each of them to set its
        // flag, and is quoted on its own only when there are none to choose from.
        if (p.options && !p.options->empty()) {
            // The index is the position that pickOption expects back. With three options they are
            // 0, 1 and 2, and only 2 is marked last.
            for (size_t i = 0; i < p.options->size(); ++i)
                c.options.push_back({static_cast<int>(i), (*p.options)[i], inboxOptionMatches((*p.options)[i], p.recommendation),
                                     i + 1 == p.options->size()});
        } else if (p.recommendation && !p.recommendation->empty()) {
            c.quoteLabel = firstName + " recommends";
            c.quoteText = *p.recommendation;
        }
        break;
    case InboxKind::hireRequest:
        if (!p.hire) {
            c.body = body;
            break;
        }
        {
            std::string line;
            if (p.hire->name && !p.hire->name->empty()) line = *p.hire->name;
            // A name "Mia" and title "Designer" give "Mia, Designer", a title alone gives
            // "Designer" without the comma, and with neither the hire line is not set.
            if (!p.hire->title.empty()) line += (line.empty() ? "" : ", ") + p.hire->title;
            if (!line.empty()) c.hireLine = line;
            if (!p.hire->justification.empty()) {
                c.quoteLabel = "Why";
                c.quoteText = p.hire->justification;
            }
        }
        break;
    default: c.body = body; break;
    }
    return c;
}

// ---- Model

DecisionCardModel::DecisionCardModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

DecisionCardModel::DecisionCardModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent) {
    start();
}

void DecisionCardModel::start() {
    if (!model_) return;
    // The item, and its sender's name.
    model_->onSnap(snap_part::inbox | snap_part::people, this, [this] { rebuild(); });
    // rebuild ignores the direct answer when it asks for a former sender's name, so this signal is
    // what brings the name onto the card.
    connect(&model_->directory(), &WorkspaceDirectory::changed, this, &DecisionCardModel::rebuild);
    connect(&InboxResponder::of(*model_), &InboxResponder::busyChanged, this, &DecisionCardModel::busyChanged);
}

void DecisionCardModel::setItemId(const QString& id) {
    if (id.toStdString() == itemId_) return;
    itemId_ = id.toStdString();
    Q_EMIT itemIdChanged();
    rebuild();
}

void DecisionCardModel::setNote(const QString& note) {
    if (note == note_) return;
    note_ = note;
    Q_EMIT noteChanged();
    // The buttons are computed from the note as well, so they are announced again with each edit.
    Q_EMIT buttonsChanged();
}

std::string DecisionCardModel::firstName() const {
    // model_ needs no test after this line: item_ is only filled from a model's snapshot. An item
    // without a sender speaks as "Didid".
    if (!item_ || !item_->fromEmployeeId) return "Didid";
    std::string name;
    // The current staff come first, then names the directory already holds; the last wording also
    // stands in while a lookup is under way.
    if (const Employee* e = model_->snap().employee(item_->fromEmployeeId))
        name = e->name;
    else if (auto known = model_->directory().knownName(*item_->fromEmployeeId))
        name = *known;
    else
        name = "Former employee";
    return inboxFirstName(name);
}

void DecisionCardModel::rebuild() {
    std::optional<InboxItem> next;
    if (model_)
        for (const InboxItem& i : model_->snap().openInbox)
            if (i.id == itemId_) next = i;
    // A former sender's name is read once, off this thread; the card redraws with it.
    if (next && next->fromEmployeeId && !model_->snap().employee(next->fromEmployeeId) &&
        !model_->directory().knownName(*next->fromEmployeeId))
        model_->directory().name(next->fromEmployeeId, [](std::string) {});
    // Compared before the move, which empties next of its old value. item_ must then be set before
    // the content is made, because firstName reads the sender from it.
    bool changed = next != item_;
    item_ = std::move(next);
    DecisionCardContent content = item_ ? DecisionCardContent::make(*item_, firstName()) : DecisionCardContent{};
    // Both tests are needed: a sender's name can change the content while the item stays equal,
    // and an item can change in a field that the content does not show but the buttons may use. An
    // item that has left the open inbox leaves the card blank.
    if (!changed && content == content_) return;
    content_ = std::move(content);
    Q_EMIT contentChanged();
    Q_EMIT buttonsChanged();
}

QVariantList DecisionCardModel::options() const {
    QVariantList out;
    for (const auto& o : content_.options)
        out << QVariantMap{{"index", o.index}, {"text", q(o.text)}, {"recommended", o.recommended}, {"last", o.last}};
    return out;
}

QVariantList DecisionCardModel::buttons() const {
    QVariantList out;
    if (!item_) return out;
    // Worked out afresh on each read from the item, the sender's name and the note, so nothing is
    // cached that could fall behind them.
    for (const auto& b : InboxActions::buttons(*item_, firstName(), note_.toStdString()))
        out << QVariantMap{{"id", q(b.id)},          {"title", q(b.title)},     {"primary", b.primary},
                           {"enabled", b.enabled},   {"leading", b.leading},   {"help", q(b.help)}};
    return out;
}

bool DecisionCardModel::busy() const { return model_ && InboxResponder::of(*model_).busy(itemId_); }

bool DecisionCardModel::press(const QString& buttonId) {
    if (!model_ || !item_) return false;
    auto steps = InboxActions::steps(*item_, buttonId.toStdString(), note_.toStdString());
    // The card may be gone when the callback runs, so it is reached through a guarded pointer. The
    // note is cleared only there, which keeps the typed text until then.
    QPointer<DecisionCardModel> self(this);
    return InboxResponder::of(*model_).run(*item_, steps, [self] {
        if (self) self->setNote({});
    });
}

bool DecisionCardModel::pickOption(int index) {
    // The index comes from QML and is checked against the item held now, whose options may differ
    // from those drawn earlier. Out of range, it returns false and sends nothing.
    if (!model_ || !item_ || !item_->payload.options || index < 0 ||
        index >= static_cast<int>(item_->payload.options->size()))
        return false;
    InboxStep step{InboxStep::Kind::respond, {}, InboxDecision::answer((*item_->payload.options)[index])};
    return InboxResponder::of(*model_).run(*item_, {step});
}

void DecisionCardModel::openInInbox() {
    if (!model_ || itemId_.empty()) return;
    // The focus is set before navigating, so it is already in place when the inbox page is opened.
    model_->navigation().setInboxFocus(itemId_);
    model_->navigation().navigate(Route::page(Route::Kind::inbox));
}

} // namespace didid
