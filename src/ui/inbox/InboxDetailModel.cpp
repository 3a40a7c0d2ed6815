/*
 * Follows one chosen inbox item and carries the user's answers back. `setItemId` starts a database
 * watch; each delivery, like each change of the snapshot's people, departments or tasks, ends in
 * `rebuild`, which makes the content anew and signals only a difference. Deliverables are shown as
 * parsed at first and again once a pool job has looked at the disk. Answers go through the
 * `InboxResponder` of the model, whose callbacks may come after the pane is gone and so ask the
 * anchor first.
 */
#include "ui/inbox/InboxDetailModel.h"
#include "ui/platform/DesktopActions.h"

#include "core/paths/Paths.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/bridge/MainThread.h"
#include "ui/decisions/InboxActions.h"
#include "ui/hirecard/HireCard.h"
#include "ui/views/ViewValues.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLocale>
#include <QUrl>

#include <algorithm>

namespace didid {

InboxDetailModel::InboxDetailModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

// The model is known here, so `start` runs at once; the other constructor passes none and connects
// nothing itself.
InboxDetailModel::InboxDetailModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent) {
    start();
}

void InboxDetailModel::start() {
    if (!model_) return;
    // The pane names people, their department and the task; the item itself is observed here.
    model_->onSnap(snap_part::people | snap_part::departments | snap_part::tasks, this, [this] { rebuild(); });
    // `rebuild` asks for a former sender's name with an empty callback, so this signal is what
    // brings the name into the pane.
    connect(&model_->directory(), &WorkspaceDirectory::changed, this, &InboxDetailModel::rebuild);
    connect(&InboxResponder::of(*model_), &InboxResponder::busyChanged, this, &InboxDetailModel::busyChanged);
}

void InboxDetailModel::setItemId(const QString& id) {
    if (id.toStdString() == itemId_) return;
    itemId_ = id.toStdString();
    // Another item starts with an empty note.
    setNote({});
    // Dropped before `rebuild`, so the pane empties at once and doesn't show the old item's
    // content and buttons under the new id until the first delivery.
    item_.reset();
    Q_EMIT itemIdChanged();
    rebuild();
    watch();
}

void InboxDetailModel::setNote(const QString& note) {
    if (note == note_) return;
    note_ = note;
    Q_EMIT noteChanged();
    // `buttons` is worked out from the note as well, so its result may differ now.
    Q_EMIT buttonsChanged();
}

void InboxDetailModel::watch() {
    // Cleared before the early return, so without an office or an id no watch of the former item
    // is kept. The query below holds its own copy of the id and doesn't read this object.
    watch_ = {};
    if (!office() || itemId_.empty()) return;
    // Read from the database, not the open list: a resolved item shows how it was resolved.
    watch_ = observeOnMain<std::optional<InboxItem>>(
        anchor(), office()->database(), office()->runtime(),
        [id = itemId_](Connection& c) { return Q::byId<InboxItem>(c, id); },
        [this](std::optional<InboxItem> item) { itemDelivered(std::move(item)); }, true);
}

void InboxDetailModel::itemDelivered(std::optional<InboxItem> item) {
    // Drops a late delivery for an item chosen earlier. An empty result has no id to compare; it
    // passes and clears the pane.
    if (item && item->id != itemId_) return;
    item_ = std::move(item);
    rebuild();
}

// Answers only with what the directory already knows and starts no read. It is empty for a sender
// still in the snapshot, whose current name is used instead.
std::optional<std::string> InboxDetailModel::formerName() const {
    if (!model_ || !item_ || !item_->fromEmployeeId || model_->snap().employee(item_->fromEmployeeId)) return std::nullopt;
    return model_->directory().knownName(*item_->fromEmployeeId);
}

void InboxDetailModel::rebuild() {
    if (!model_) return;
    // A former sender's name is read once, off this thread; the pane redraws with it.
    if (item_ && item_->fromEmployeeId && !model_->snap().employee(item_->fromEmployeeId) && !formerName())
        model_->directory().name(item_->fromEmployeeId, [](std::string) {});
    InboxDetailContent next =
        item_ ? InboxDetailContent::make(*item_, model_->snap(), formerName(), userLocale()) : InboxDetailContent{};
    // An item that isn't there gives default content, so the found flag is compared too; otherwise
    // content equal to the default would hide the change between found and missing.
    if (next != content_ || shownFound_ != item_.has_value()) {
        content_ = std::move(next);
        shownFound_ = item_.has_value();
        Q_EMIT contentChanged();
        Q_EMIT buttonsChanged();
    }
    // Called even when the content is the same, because the allowed folders come from the snapshot
    // and can change on their own.
    resolveDeliverables();
}

void InboxDetailModel::resolveDeliverables() {
    const QStringList allowed = roots();
    // Most rebuilds touch neither the list nor the folders; without this test each would put the
    // rows back to undecided and start another disk job.
    if (content_.deliverables == deliverablesFor_ && allowed == deliverableRoots_) return;
    deliverablesFor_ = content_.deliverables;
    deliverableRoots_ = allowed;
    std::vector<InboxDeliverable> parsed;
    bool paths = false;
    for (const auto& raw : content_.deliverables) {
        parsed.push_back(InboxDeliverable::parse(qText(raw)));
        paths = paths || parsed.back().kind == InboxDeliverable::Kind::path;
    }
    // A copy, since `parsed` is moved into the job below. Until that job answers, a path row stays
    // undecided.
    shownDeliverables_ = parsed;
    // Raised before the early return, so a list without paths also outdates a job still running.
    // If job 4 answers after the serial became 5, its rows are dropped.
    const uint64_t serial = ++deliverablesSerial_;
    Q_EMIT deliverablesChanged();
    if (!paths || !office()) return;
    // Whether each file is there and may open looks at the disk: on the pool.
    startJob<std::vector<InboxDeliverable>>(
        anchor(), office()->runtime(), JobKind::read,
        [parsed = std::move(parsed), allowed] {
            std::vector<InboxDeliverable> out;
            for (const auto& d : parsed) out.push_back(InboxDeliverable::resolve(d, allowed));
            return out;
        },
        [this, serial](std::optional<std::vector<InboxDeliverable>> decided, std::exception_ptr) {
            // A failed job gives no rows, and the parsed ones stay as they are.
            if (!decided || serial != deliverablesSerial_) return;
            shownDeliverables_ = std::move(*decided);
            Q_EMIT deliverablesChanged();
        });
}

QDateTime InboxDetailModel::createdAt() const {
    if (!item_) return {};
    // The count is passed on as milliseconds, so the timestamp must tick in milliseconds.
    return QDateTime::fromMSecsSinceEpoch(item_->createdAt.time_since_epoch().count());
}

QVariantList InboxDetailModel::options() const {
    QVariantList out;
    for (const auto& o : content_.options)
        out << QVariantMap{{"index", o.index}, {"text", qText(o.text)}, {"recommended", o.recommended}, {"last", o.last}};
    return out;
}

QVariant InboxDetailModel::hireState() const {
    auto state = item_ ? hireStateFrom(*item_) : std::nullopt;
    // The empty variant reads as undefined in QML, which `HireCardModel` takes in `fixedState` to
    // mean the draft, not a fixed hire.
    return state ? QVariant::fromValue(*state) : QVariant();
}

// The folders a delivered path must lie in: the workspace's own and those of its projects that
// have a path. Without a model the list is empty.
QStringList InboxDetailModel::roots() const {
    QStringList out;
    if (!model_) return out;
    // The workspace's folder is named by its slug.
    if (const auto& company = model_->snap().company; company && office())
        out << QString::fromStdString(office()->paths().companyDir(company->slug).string());
    for (const Project& p : model_->snap().projects)
        if (p.path) out << QString::fromStdString(*p.path);
    return out;
}

QVariantList InboxDetailModel::deliverables() const {
    QVariantList out;
    for (const auto& d : shownDeliverables_) {
        const char* kind = d.kind == InboxDeliverable::Kind::web    ? "web"
                           : d.kind == InboxDeliverable::Kind::file ? "file"
                           : d.kind == InboxDeliverable::Kind::path ? "path"
                                                                    : "text";
        // The target isn't handed out; a row is opened by its index through `openDeliverable`,
        // which decides a file again.
        out << QVariantMap{{"text", d.text}, {"kind", QString::fromLatin1(kind)}, {"label", d.label}, {"host", d.host}};
    }
    return out;
}

QString InboxDetailModel::respondedText() const {
    if (!content_.respondedAt) return {};
    QDateTime at = QDateTime::fromMSecsSinceEpoch(content_.respondedAt->time_since_epoch().count());
    QLocale locale(QString::fromStdString(userLocale()));
    // The order of the date is fixed and only its month name follows the locale, while the time
    // takes the locale's short form.
    return locale.toString(at.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(at.time(), QLocale::ShortFormat);
}

QVariantList InboxDetailModel::buttons() const {
    QVariantList out;
    if (!item_ || !content_.open) return out;
    for (const auto& b : InboxActions::buttons(*item_, content_.firstName, note_.toStdString()))
        out << QVariantMap{{"id", qText(b.id)},        {"title", qText(b.title)},   {"primary", b.primary},
                           {"enabled", b.enabled}, {"leading", b.leading}, {"help", qText(b.help)}};
    return out;
}

bool InboxDetailModel::busy() const { return model_ && InboxResponder::of(*model_).busy(itemId_); }

bool InboxDetailModel::press(const QString& buttonId) {
    if (!model_ || !item_ || !content_.open) return false;
    // The steps are made from the note as it stands now, before a callback clears it.
    auto steps = InboxActions::steps(*item_, buttonId.toStdString(), note_.toStdString());
    // Kept by value, because the pane may show another item when the answer lands; `answered` must
    // name the one that was pressed.
    const QString id = itemId();
    // The answer may land after the pane went.
    return InboxResponder::of(*model_).run(
        *item_, steps,
        [this, page = anchor()] {
            // The callback holds `page` itself, so it can ask whether the pane lives before it
            // touches `this`.
            if (page->alive()) setNote({});
        },
        [this, page = anchor(), id] {
            if (page->alive()) Q_EMIT answered(id);
        });
}

bool InboxDetailModel::pressPrimary() {
    if (!item_ || !content_.open) return false;
    // Takes the first button that is both primary and enabled, worked out with the current note;
    // if there is none, nothing is sent.
    for (const auto& b : InboxActions::buttons(*item_, content_.firstName, note_.toStdString()))
        if (b.primary && b.enabled) return press(qText(b.id));
    return false;
}

bool InboxDetailModel::pickOption(int index) {
    // The index comes from outside, so it is checked against the payload: with three options 2
    // passes, while 3 and -1 are refused.
    if (!model_ || !item_ || !content_.open || !item_->payload.options || index < 0 ||
        index >= static_cast<int>(item_->payload.options->size()))
        return false;
    // The answer carries the option's text, not its index. The note is neither sent nor cleared.
    InboxStep step{InboxStep::Kind::respond, {}, InboxDecision::answer((*item_->payload.options)[index])};
    const QString id = itemId();
    return InboxResponder::of(*model_).run(*item_, {step}, {}, [this, page = anchor(), id] {
        if (page->alive()) Q_EMIT answered(id);
    });
}

void InboxDetailModel::openTask() {
    if (model_ && content_.task) model_->navigation().setOpenTaskId(content_.task->id);
}

void InboxDetailModel::copyDeliverable(int index) {
    if (index < 0 || index >= static_cast<int>(content_.deliverables.size())) return;
    // Takes the cleaned text from the raw entry, so a row that may not open can still be copied.
    DesktopActions::shared().copyText(InboxDeliverable::parse(qText(content_.deliverables[index])).text);
}

bool InboxDetailModel::openDeliverable(int index) {
    if (index < 0 || index >= static_cast<int>(shownDeliverables_.size())) return false;
    const InboxDeliverable& shown = shownDeliverables_[index];
    // An undecided path isn't refused here, as the job below decides it anyway.
    if (shown.kind == InboxDeliverable::Kind::text) return false;
    if (shown.kind == InboxDeliverable::Kind::web) {
        Q_EMIT opened(QStringLiteral("web"), shown.target);
        DesktopActions::shared().openWeb(QUrl(shown.target));
        return true;
    }
    // `deliverablesFor_` holds the raw texts in the order of the shown rows, one for each, so the
    // same index fits both.
    if (!office()) return false;
    // Decided again now, on the pool: the file may have changed since the row was drawn.
    startJob<InboxDeliverable>(
        anchor(), office()->runtime(), JobKind::read,
        [raw = qText(deliverablesFor_[index]), allowed = roots()] { return InboxDeliverable::make(raw, allowed); },
        [this](std::optional<InboxDeliverable> d, std::exception_ptr) {
            // Only a file or folder accepted by this second look goes on; a refusal ends without a
            // signal.
            if (!d || d->kind != InboxDeliverable::Kind::file) return;
            Q_EMIT opened(QStringLiteral("file"), d->target);
            // A file an agent delivered never runs by a click: programs are refused.
            if (office()) DesktopActions::shared().openFile(office()->runtime(), d->target);
        });
    // True means that the check was started, not that the file opened.
    return true;
}

} // namespace didid
