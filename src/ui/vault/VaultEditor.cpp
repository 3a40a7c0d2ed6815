/*
 * Shows a one-time code that follows the clock, and runs the login editor on a private copy of the
 * store's draft. The editor learns of opening, closing and switching through follow(), which the
 * store's editingChanged signal calls. Typed changes pass through change(), which updates the copy
 * and announces it, and save() hands the copy to the store and waits for its answer. Cancelling
 * only asks the store to close; the editor's own state changes when follow() sees it.
 */
#include "ui/vault/VaultEditor.h"

#include "core/vault/SiteMatch.h"
#include "core/vault/Totp.h"
#include "ui/app/AppModel.h"
#include "ui/services/PageServices.h"
#include "ui/model/QtValues.h"
#include "ui/services/VaultCenter.h"
#include "ui/views/ViewValues.h"

namespace didid {

// ---- Live code

LiveCodeView liveCodeAt(const TOTP& totp, Timestamp at) {
    // A six-digit "123456" becomes "123 456"; codes of other lengths stay ungrouped.
    LiveCodeView v;
    auto code = totp.code(at);
    v.code = code.size() == 6 ? qText(code.substr(0, 3) + " " + code.substr(3)) : qText(code);
    v.left = totp.remaining(at);
    v.period = totp.period;
    return v;
}

VaultLiveCode::VaultLiveCode(QObject* parent) : QObject(parent), clock_(&systemClock()) {}
VaultLiveCode::~VaultLiveCode() = default;

// Text that doesn't parse drops the old key and resets the view to an empty code with 0 seconds
// left of 30, so no code of the previous key lingers. The view is computed before the signal, so
// listeners read a matching state.
void VaultLiveCode::setSetup(const QString& setup) {
    if (setup == setup_) return;
    setup_ = setup;
    auto parsed = TOTP::parse(setup.toStdString());
    totp_ = parsed ? std::make_unique<TOTP>(*parsed) : nullptr;
    view_ = totp_ ? liveCodeAt(*totp_, clock_->now()) : LiveCodeView{};
    Q_EMIT changed();
}

bool VaultLiveCode::valid() const { return totp_ != nullptr; }

void VaultLiveCode::tick() {
    if (!totp_) return;
    auto next = liveCodeAt(*totp_, clock_->now());
    // Two ticks within the same second give equal views and send no signal.
    if (next == view_) return;
    view_ = next;
    Q_EMIT changed();
}

// ---- Editor

VaultEditorModel::VaultEditorModel(AppModel* model, QObject* parent) : QObject(parent), model_(model) {
    // People and uses share the peopleChanged signal, so a change in the store refreshes the
    // recent uses as well as the list of employees.
    if (model_) {
        connect(&model_->pages().vault(), &VaultCenter::editingChanged, this, &VaultEditorModel::follow);
        connect(&model_->pages().vault(), &VaultCenter::stateChanged, this, &VaultEditorModel::peopleChanged);
        model_->onSnap(snap_part::people, this, [this] { Q_EMIT peopleChanged(); });
    }
    follow();
}

VaultEditorModel::~VaultEditorModel() = default;

// Takes a copy of a draft the store opened; the same login's draft again keeps the edits.
void VaultEditorModel::follow() {
    // The conditional yields a copy of its own, kept alive by this reference, so the later steps
    // don't depend on the store's draft staying put.
    const auto& open = model_ ? model_->pages().vault().editing() : std::optional<VaultDraft>();
    auto keyOf = [](const std::optional<VaultDraft>& d) {
        return !d ? std::string() : d->item ? d->item->id : std::string("new");
    };
    const std::optional<VaultDraft> none;
    // A closed editor still holds its last draft, so it is compared as having none. Closing login
    // "a7" and opening it again therefore takes a fresh copy, while a repeated signal for an open
    // "a7" returns here and leaves the typed text alone.
    if (keyOf(open) == keyOf(open_ ? draft_ : none) && open.has_value() == open_) return;
    open_ = open.has_value();
    // A message belongs to the login it arose on, so it goes when the editor closes or switches.
    if (!error_.isEmpty()) {
        error_.clear();
        Q_EMIT errorChanged();
    }
    if (!open_) {
        Q_EMIT openChanged();
        return;
    }
    // Both copies start equal, so edited() is false until something is typed. They are set before
    // the signals because listeners read them at once.
    draft_ = open;
    opened_ = open;
    Q_EMIT openChanged();
    Q_EMIT draftChanged();
    Q_EMIT peopleChanged();
}

QString VaultEditorModel::key() const {
    if (!open_ || !draft_) return {};
    return draft_->item ? qText(draft_->item->id) : QStringLiteral("new");
}

// The one way for edits to reach the draft. It ignores them while the editor is closed, and
// compares the draft before and after, so setting a field to the value it already has sends no
// signal. That also stops a text field bound both ways from echoing.
void VaultEditorModel::change(const std::function<void(VaultDraft&)>& edit) {
    if (!open_ || !draft_) return;
    auto before = *draft_;
    edit(*draft_);
    if (*draft_ == before) return;
    Q_EMIT draftChanged();
}

QString VaultEditorModel::name() const { return draft_ ? qText(draft_->name) : QString(); }
void VaultEditorModel::setName(const QString& v) { change([&](VaultDraft& d) { d.name = v.toStdString(); }); }
QString VaultEditorModel::sites() const { return draft_ ? qText(draft_->sites) : QString(); }
void VaultEditorModel::setSites(const QString& v) { change([&](VaultDraft& d) { d.sites = v.toStdString(); }); }
QString VaultEditorModel::username() const { return draft_ ? qText(draft_->username) : QString(); }
void VaultEditorModel::setUsername(const QString& v) { change([&](VaultDraft& d) { d.username = v.toStdString(); }); }
QString VaultEditorModel::password() const { return draft_ ? qText(draft_->password) : QString(); }
void VaultEditorModel::setPassword(const QString& v) { change([&](VaultDraft& d) { d.password = v.toStdString(); }); }
QString VaultEditorModel::totp() const { return draft_ ? qText(draft_->totp) : QString(); }
void VaultEditorModel::setTotp(const QString& v) { change([&](VaultDraft& d) { d.totp = v.toStdString(); }); }
void VaultEditorModel::setAskEachTime(bool v) { change([&](VaultDraft& d) { d.askEachTime = v; }); }

void VaultEditorModel::setPerson(const QString& employeeId, bool on) {
    change([&](VaultDraft& d) {
        if (on)
            d.people.insert(employeeId.toStdString());
        else
            d.people.erase(employeeId.toStdString());
    });
    // The people list isn't tied to draftChanged, so its ticks need this signal of their own.
    Q_EMIT peopleChanged();
}

// The first site that parses from the typed text, or empty when there is none.
QString VaultEditorModel::site() const {
    if (!draft_) return {};
    auto sites = VaultSites::parse(draft_->sites);
    return sites.empty() ? QString() : qText(sites.front());
}

QString VaultEditorModel::namePlaceholder() const {
    auto s = site();
    return s.isEmpty() ? QStringLiteral("New login") : qText(VaultDraft::siteName(s.toStdString()));
}

QString VaultEditorModel::signInLine() const {
    if (!draft_) return {};
    auto sites = VaultSites::parse(draft_->sites);
    auto hosts = VaultSites::signInHosts(sites);
    if (hosts.empty()) return {};
    std::string joined;
    // Two hosts read "a and b", three read "a and b and c".
    for (size_t i = 0; i < hosts.size(); ++i) joined += (i ? " and " : "") + hosts[i];
    auto who = sites.empty() ? std::string("it") : VaultDraft::siteName(sites.front());
    return qText("Also fills on " + joined + ", where " + who + " signs people in.");
}

// Parses the typed key afresh, so the live code appears only once the text is a usable key.
bool VaultEditorModel::codeShown() const { return draft_ && TOTP::parse(draft_->totp).has_value(); }

// The `on` flag comes from the draft rather than the store, so an unsaved tick shows right away.
QVariantList VaultEditorModel::people() const {
    QVariantList out;
    if (!model_ || !draft_) return out;
    for (const auto& e : model_->snap().employees)
        out.push_back(QVariantMap{{"id", qText(e.id)},
                                  {"name", qText(e.name)},
                                  {"title", qText(e.title)},
                                  {"avatar", avatarMap(e.avatar)},
                                  {"on", draft_->people.count(e.id) > 0}});
    return out;
}

// A new login has no id to look up, so its list is empty.
QVariantList VaultEditorModel::uses() const {
    QVariantList out;
    if (!model_ || !draft_ || !draft_->item) return out;
    const auto& uses = model_->pages().vault().usesOf(draft_->item->id);
    auto now = std::chrono::system_clock::now();
    auto locale = userLocale();
    for (size_t i = 0; i < uses.size() && i < 5; ++i) {
        const auto& u = uses[i];
        // An employee absent from the current snapshot gives null here and is shown as "Someone".
        const Employee* who = model_->snap().employee(u.employeeId);
        out.push_back(QVariantMap{
            {"name", who ? qText(who->name) : QStringLiteral("Someone")},
            {"action", qText((u.kind == VaultUse::Kind::login ? "signed in on " : "entered a code on ") + u.site)},
            {"when", relativeTime(u.at, now, locale)}});
    }
    return out;
}

void VaultEditorModel::generate() {
    change([](VaultDraft& d) { d.password = VaultDraft::generatePassword(); });
}

void VaultEditorModel::save() {
    // While one save is waiting for its answer, further calls are dropped.
    if (!model_ || !open_ || !draft_ || saving_ || !draft_->canSave()) return;
    saving_ = true;
    Q_EMIT savingChanged();
    // The answer may come after the editor is gone, so the callback holds a guarded pointer and
    // checks it first.
    QPointer<VaultEditorModel> self(this);
    model_->pages().vault().save(*draft_, [self](std::optional<std::string> error) {
        if (!self) return;
        self->saving_ = false;
        Q_EMIT self->savingChanged();
        // Success changes nothing more here; whether the editor closes is up to the store and
        // arrives through follow(). A failure leaves the draft as typed.
        if (!error) return;
        self->error_ = qText(*error);
        Q_EMIT self->errorChanged();
    });
}

void VaultEditorModel::cancel() {
    if (model_) model_->pages().vault().closeEditor();
}

void VaultEditorModel::remove() {
    // Only a login already stored has an item, and so an id to remove.
    if (model_ && open_ && draft_ && draft_->item) model_->pages().vault().remove(draft_->item->id);
}

QString VaultEditorModel::deleteTitle() const {
    return QStringLiteral("Delete the ") + name() + QStringLiteral(" login?");
}

} // namespace didid
