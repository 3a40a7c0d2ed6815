/*
 * Turns the company snapshot, the live activity and the clock into the floor page: a header with
 * figures, one card per employee, a feed of posts and task entries, and a brief for the chief of
 * staff. A snapshot change that goes beyond statuses and posts rebuilds everything, while those
 * two take narrower paths that touch their own rows. Cards come in two layers: bases_ holds what
 * the snapshot says and shown_ the same cards with live lines added, paired by index. Live changes
 * collect in liveDirty_ and reach the list through a pacing timer, with a rest after a visible
 * change. The user's actions go out through the model and the office, and their effects on cards
 * come back as snapshot changes.
 */
#include "ui/floor/FloorModel.h"

#include "agent/office/OfficeService.h"
#include "core/record/Enum.h"
#include "ui/app/AppModel.h"
#include "ui/app/ConversationActions.h"
#include "ui/app/LiveState.h"
#include "ui/bridge/MainThread.h"
#include "ui/model/QtValues.h"
#include "ui/shared/TaskMetaRules.h"
#include "ui/views/ViewValues.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>

namespace didid {

namespace {

KeyedListModel<FloorCard>* floorCardList(QObject* parent) {
    using R = FloorCard;
    using Role = KeyedListModel<R>::Role;
    // The first function gives a row's key. It is the same id that statusChanged passes to
    // updateItem, so a change of key here has to be made there as well.
    return new KeyedListModel<R>(
        [](const R& r) { return QString::fromStdString(r.id); },
        std::vector<Role>{
            {"employeeId", [](const R& r) { return QVariant(QString::fromStdString(r.id)); }},
            {"name", [](const R& r) { return QVariant(r.name); }},
            {"title", [](const R& r) { return QVariant(r.title); }},
            {"avatar", [](const R& r) { return QVariant(r.avatar); }},
            {"status", [](const R& r) { return QVariant(r.status); }},
            {"statusWord", [](const R& r) { return QVariant(r.statusWord); }},
            {"resumable", [](const R& r) { return QVariant(r.resumable); }},
            {"pinned", [](const R& r) { return QVariant(r.pinned); }},
            {"activityLead", [](const R& r) { return QVariant(r.activityLead); }},
            {"activityTone", [](const R& r) { return QVariant(r.activityTone); }},
            {"activityRest", [](const R& r) { return QVariant(r.activityRest); }},
            {"taskKey", [](const R& r) { return QVariant(r.taskKey); }},
            {"taskTitle", [](const R& r) { return QVariant(r.taskTitle); }},
            {"subagents", [](const R& r) { return QVariant(r.subagents); }},
            {"subagentHelp", [](const R& r) { return QVariant(r.subagentHelp); }},
        },
        parent);
}

KeyedListModel<FloorFeedRow>* floorFeedList(QObject* parent) {
    using R = FloorFeedRow;
    using Role = KeyedListModel<R>::Role;
    // Keyed by the feed item's id, which rebuildFeed uses to find a row already shown and
    // openFeedEntry to find the item behind a row.
    return new KeyedListModel<R>(
        [](const R& r) { return QString::fromStdString(r.id); },
        std::vector<Role>{
            {"entryId", [](const R& r) { return QVariant(QString::fromStdString(r.id)); }},
            {"authorName", [](const R& r) { return QVariant(r.authorName); }},
            {"avatarName", [](const R& r) { return QVariant(r.avatarName); }},
            {"avatar", [](const R& r) { return QVariant(r.avatar); }},
            {"text", [](const R& r) { return QVariant(r.text); }},
            {"when", [](const R& r) { return QVariant(r.when); }},
            {"taskId", [](const R& r) { return QVariant(r.taskId); }},
        },
        parent);
}

// Both clocks count milliseconds since the epoch, so the time zone of the QDateTime doesn't shift
// the result.
Timestamp floorTimestamp(const QDateTime& at) { return fromMillis(at.toMSecsSinceEpoch()); }

// The live fields a card shows.
constexpr unsigned kCardLiveFields = LiveActivity::fPartialText | LiveActivity::fLastTool |
                                     LiveActivity::fLastToolInput | LiveActivity::fSubagents |
                                     LiveActivity::fSessionOwner;

} // namespace

// Has no model yet, so it doesn't call start(). The hue is drawn once per object and reused by
// later feed rebuilds; drawing it per row would give the CEO's avatar a new colour each time.
FloorModel::FloorModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent), now_([] { return QDateTime::currentDateTime(); }), cards_(floorCardList(this)),
      feed_(floorFeedList(this)), ceoHue_(QRandomGenerator::global()->generateDouble()) {
    cards_->setRolesFollowItems(true);
    feed_->setRolesFollowItems(true);
}

FloorModel::FloorModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), now_([] { return QDateTime::currentDateTime(); }),
      cards_(floorCardList(this)), feed_(floorFeedList(this)), ceoHue_(QRandomGenerator::global()->generateDouble()) {
    cards_->setRolesFollowItems(true);
    feed_->setRolesFollowItems(true);
    // Called last, because start() fills both lists and reads the clock. A virtual call inside a
    // constructor runs this class's own version, so a subclass's override would not be reached.
    start();
}

void FloorModel::start() {
    if (!model_) {
        // The header has wording for an empty snapshot, so it is filled even without a model;
        // cards and feed stay empty.
        rebuildHeader();
        return;
    }
    // Not departments, repositories, spend or notifications: the floor shows none of them.
    namespace P = snap_part;
    constexpr unsigned shown = P::company | P::projects | P::employees | P::tasks | P::inbox | P::updates | P::routines;
    model_->onSnap(shown, this, [this](const SnapChange& change) {
        // Statuses and posts come all the time while people work: each changes its own rows.
        const unsigned parts = change.parts & shown;
        // One part outside statuses and posts is enough for the full rebuild. That rebuild covers
        // these two as well, hence the return.
        if (parts & ~(P::employeeStatus | P::updates)) {
            snapshotChanged();
            return;
        }
        if (parts & P::employeeStatus) statusChanged(change.employees);
        if (parts & P::updates) updatesChanged();
    });
    // Tasks, inbox and title depend on the selected project, so a switch needs the full rebuild
    // although the snapshot is the same.
    connect(model_, &AppModel::selectedProjectIdChanged, this, &FloorModel::snapshotChanged);
    // A name that was asked for in rebuildFeed arrives this way and replaces the placeholder in
    // its rows.
    connect(&model_->directory(), &WorkspaceDirectory::changed, this, [this] { rebuildFeed(); });
    // Changes within one interval are drawn together. The timer is started only while idle, so a
    // steady stream of changes can't keep pushing the update back.
    livePace_.setSingleShot(true);
    livePace_.setInterval(kObservationFrame);
    connect(&livePace_, &QTimer::timeout, this, &FloorModel::rebuildLiveCards);
    connect(&model_->liveState(), &LiveState::employeeLiveChanged, this,
            [this](const std::string& id, unsigned fields) {
                if (!(fields & kCardLiveFields)) return;
                bool more = (fields & kCardLiveFields & ~LiveActivity::fPartialText) != 0;
                // The flag says whether more than streamed text changed, and |= keeps it once set.
                // Text alone gives false, a tool change after it gives true, and further text
                // leaves it true, so the tool change isn't held back during a rest.
                liveDirty_[id] |= more;
                // During a rest, text alone is noted but doesn't start the timer; the end of the
                // rest does that.
                if ((more || !streamResting_) && !livePace_.isActive()) livePace_.start();
            });
    // Runs after the connections are made and builds the first state, since the handlers above
    // react to changes only.
    snapshotChanged();
}

FloorModel::~FloorModel() = default;

void FloorModel::setClock(std::function<QDateTime()> now) {
    now_ = std::move(now);
    // Header and feed show times, so they are redone at once with the new clock. The cards don't
    // read it.
    refresh();
}

void FloorModel::refresh() {
    rebuildHeader();
    rebuildFeed();
}

// ---- From the snapshot

namespace {

// The card's fields that follow the employee's status.
void takeStatus(FloorCard& c, EmployeeStatus status) {
    c.status = qText(toString(status));
    c.statusWord = floor_page::statusWord(status);
    c.resumable = floor_page::resumable(status);
}

} // namespace

// Rebuilds all from the snapshot. The order matters: bases_ must be filled before rebuildCards()
// adds the live lines, and feedItems_ before rebuildFeed() makes rows from it.
void FloorModel::snapshotChanged() {
    ++rebuilds_;
    const CompanySnapshot& snap = model_->snap();
    const Project* project = model_->currentProject();
    auto tasks = TaskMetaRules::projectTasks(snap.tasks, project);
    const auto& inbox = model_->projectInbox();

    bases_.clear();
    bases_.reserve(snap.employees.size());
    for (const Employee& e : snap.employees) {
        // The employee and the waiting title are kept beside the card, so liveCard() can work out
        // the activity line again without searching the snapshot or the inbox.
        CardBase base{{}, e, floor_page::waitingTitle(inbox, e.id)};
        FloorCard& c = base.card;
        c.id = e.id;
        c.name = qText(e.name);
        c.title = qText(e.title);
        c.avatar = avatarMap(e.avatar);
        takeStatus(c, e.status);
        c.pinned = e.pinned;
        if (const WorkTask* t = floor_page::chooseTask(tasks, e.id)) {
            c.taskKey = qText(t->key);
            c.taskTitle = qText(t->title);
        }
        bases_.push_back(std::move(base));
    }

    const Employee* chief = floor_page::chiefOfStaff(snap);
    std::string chiefId = chief ? chief->id : std::string();
    QString name = chief ? qText(chief->name) : QString();
    QString first = chief ? qText(chief->firstName()) : QString();
    QVariantMap avatar = chief ? avatarMap(chief->avatar) : QVariantMap();
    QString status = chief ? qText(toString(chief->status)) : QString();
    // All five values are compared together, so a new chief causes one signal, sent after every
    // field has its new value. Without a chief the id is empty, which makes send() do nothing.
    if (chiefId != chiefId_ || name != chiefName_ || first != chiefFirstName_ || avatar != chiefAvatar_ ||
        status != chiefStatus_) {
        chiefId_ = chiefId;
        chiefName_ = name;
        chiefFirstName_ = first;
        chiefAvatar_ = avatar;
        chiefStatus_ = status;
        Q_EMIT chiefChanged();
    }

    // The tasks' entries are also kept on their own, so that updatesChanged() can add new posts
    // without going through the tasks again.
    taskFeed_ = floor_page::feedItems({}, tasks);
    feedItems_ = floor_page::feedItems(snap.updates, tasks);
    rebuildHeader();
    rebuildCards();
    rebuildFeed();
}

void FloorModel::updatesChanged() {
    // The tasks' entries are as the last snapshot made them; the new posts join them.
    auto items = floor_page::feedItems(model_->snap().updates, {});
    // Posts come first, and the stable sort keeps that order for equal dates. Posts from 9:00 and
    // 7:00 with a task entry from 8:00 end up as 9:00, 8:00, 7:00. The cut to the limit must
    // follow the sort, or newer task entries could be lost.
    items.insert(items.end(), taskFeed_.begin(), taskFeed_.end());
    std::stable_sort(items.begin(), items.end(),
                     [](const floor_page::FeedItem& a, const floor_page::FeedItem& b) { return a.date > b.date; });
    if (items.size() > floor_page::feedLimit) items.resize(floor_page::feedLimit);
    feedItems_ = std::move(items);
    // Rows already on screen are reused, including their relative time, which stays as it was
    // until a rebuild that doesn't keep them.
    rebuildFeed(true);
}

// Updates just the cards of the given employees. An id the snapshot doesn't know is skipped, and
// one without a card can still refresh the header.
void FloorModel::statusChanged(const std::vector<std::string>& ids) {
    const CompanySnapshot& snap = model_->snap();
    for (const auto& id : ids) {
        const Employee* e = snap.employee(id);
        if (!e) continue;
        for (size_t i = 0; i < bases_.size() && i < shown_.size(); ++i) {
            CardBase& base = bases_[i];
            if (base.card.id != id) continue;
            // The base is updated as well as the shown card; otherwise the next live change would
            // bring the old status back.
            base.employee = *e;
            takeStatus(base.card, e->status);
            FloorCard next = liveCard(base);
            // Leaves the inner loop only, so the chief check below still runs when the card looks
            // the same.
            if (next == shown_[i]) break;
            shown_[i] = next;
            cards_->updateItem(QString::fromStdString(id), std::move(next));
            break;
        }
        if (id == chiefId_) {
            QString status = qText(toString(e->status));
            if (status != chiefStatus_) {
                chiefStatus_ = status;
                Q_EMIT chiefChanged();
            }
        }
    }
    // The subtitle counts who works.
    rebuildTitle();
}

// Works without a model by describing an empty snapshot, and signals only when one of the texts
// differs. It is apart from rebuildHeader() so that a status change needn't work out the figures.
void FloorModel::rebuildTitle() {
    const CompanySnapshot empty;
    const CompanySnapshot& snap = model_ ? model_->snap() : empty;
    const Project* project = model_ ? model_->currentProject() : nullptr;
    QString title = floor_page::headerTitle(snap, project);
    QString subtitle = floor_page::subtitle(snap, project, hour());
    if (title != title_ || subtitle != subtitle_) {
        title_ = title;
        subtitle_ = subtitle;
        Q_EMIT headerChanged();
    }
}

void FloorModel::rebuildHeader() {
    rebuildTitle();
    const CompanySnapshot empty;
    const CompanySnapshot& snap = model_ ? model_->snap() : empty;
    QVariantList figures;
    static const std::vector<InboxItem> none;
    const auto& inbox = model_ ? model_->projectInbox() : none;
    for (const auto& f : floor_page::figures(snap, inbox, floorTimestamp(now_()), userLocale()))
        figures.push_back(QVariantMap{{"value", f.value}, {"caption", f.caption}, {"help", f.help}, {"route", f.route}});
    // The whole list is compared, so a refresh that yields the same figures sends no signal.
    if (figures != figures_) {
        figures_ = std::move(figures);
        Q_EMIT figuresChanged();
    }
}

// Copies the base card and adds the live lines, leaving the base untouched. It needs model_ to be
// set, which its callers make sure of or imply by having bases.
FloorCard FloorModel::liveCard(const CardBase& base) const {
    const LiveState& live = model_->liveState();
    const auto& partial = live.live().partialText;
    FloorCard c = base.card;
    floor_page::LiveBits bits;
    bits.toolPhrase = live.liveActivity(c.id);
    if (auto it = partial.find(c.id); it != partial.end()) bits.partialText = it->second;
    auto line = floor_page::activity(base.employee, bits, base.waiting);
    c.activityLead = line.lead;
    c.activityTone = static_cast<int>(line.tone);
    c.activityRest = line.rest;
    c.subagents = static_cast<int>(live.live().subagentsOf(c.id).size());
    c.subagentHelp = c.subagents > 0 ? floor_page::subagentHelp(c.subagents) : QString();
    return c;
}

void FloorModel::rebuildCards() {
    if (!model_) return;
    // Every card is read anew, with its live lines.
    liveDirty_.clear();
    // shown_ is filled in the order of bases_. The other methods rely on equal indexes meaning the
    // same employee.
    shown_.clear();
    shown_.reserve(bases_.size());
    for (const CardBase& base : bases_)
        shown_.push_back(liveCard(base));
    cards_->setItems(shown_);
}

// Redraws the cards marked in liveDirty_. After a visible change it rests, and during the rest
// streamed text waits while other changes still go through. For example, text for A is drawn and
// the rest begins; more text for A stays marked, a new tool for B is drawn at the next tick, and A
// follows after the rest.
void FloorModel::rebuildLiveCards() {
    if (!model_ || liveDirty_.empty()) return;
    bool changed = false;
    for (size_t i = 0; i < bases_.size() && i < shown_.size(); ++i) {
        auto it = liveDirty_.find(bases_[i].card.id);
        if (it == liveDirty_.end()) continue;
        // While resting, only lines that changed more than their streamed text are shown.
        if (streamResting_ && !it->second) continue;
        // Erased only once the card is really read again. Entries skipped above stay marked, so
        // the end of the rest finds them.
        liveDirty_.erase(it);
        FloorCard next = liveCard(bases_[i]);
        if (next == shown_[i]) continue;
        shown_[i] = std::move(next);
        changed = true;
    }
    // Employees without a card have nothing to show.
    if (!streamResting_) liveDirty_.clear();
    if (!changed) return;
    cards_->setItems(shown_);
    // A rest already under way has its own end scheduled, so a second one isn't started.
    if (streamResting_) return;
    streamResting_ = true;
    model_->timers().afterRest(this, [this] {
        streamResting_ = false;
        // Text that arrived during the rest didn't start the timer, so it is started here; without
        // this the last words of a stream could stay unseen.
        if (!liveDirty_.empty() && !livePace_.isActive()) livePace_.start();
    });
}

// Makes the feed's rows from feedItems_. With keepShown, an item whose id already has a row takes
// that row unchanged, which spares the name and avatar lookups and the formatting.
void FloorModel::rebuildFeed(bool keepShown) {
    if (!model_) return;
    const CompanySnapshot& snap = model_->snap();
    auto now = std::chrono::time_point_cast<std::chrono::system_clock::duration>(floorTimestamp(now_()));
    auto locale = userLocale();
    std::vector<FloorFeedRow> rows;
    rows.reserve(feedItems_.size());
    for (const auto& item : feedItems_) {
        if (keepShown)
            if (const FloorFeedRow* shownRow = feed_->item(QString::fromStdString(item.id))) {
                rows.push_back(*shownRow);
                continue;
            }
        FloorFeedRow r;
        r.id = item.id;
        const Employee* author = snap.employee(item.author);
        if (item.isHuman)
            r.authorName = QStringLiteral("You");
        else if (!item.author)
            r.authorName = QStringLiteral("the CEO");
        else if (author)
            r.authorName = qText(author->name);
        else if (auto known = model_->directory().knownName(*item.author))
            r.authorName = qText(*known);
        else {
            // Read once off this thread; the directory tells when it has the name.
            if (namesAsked_.insert(*item.author).second) model_->directory().name(item.author, [](std::string) {});
            // Stands in until the directory has the name. Each id is asked for once, as
            // namesAsked_ remembers it, so repeated rebuilds don't repeat the request.
            r.authorName = QStringLiteral("Former employee");
        }
        if (author) {
            r.avatarName = qText(author->name);
            r.avatar = avatarMap(author->avatar);
        } else {
            r.avatarName = QStringLiteral("You");
            r.avatar = QVariantMap{{"hue", ceoHue_}, {"glyphSeed", QStringLiteral("ceo")}};
        }
        r.text = floor_page::feedText(item.text);
        r.when = relativeTime(std::chrono::time_point_cast<std::chrono::system_clock::duration>(item.date), now, locale);
        r.taskId = qText(item.taskId.value_or(""));
        rows.push_back(std::move(r));
    }
    feed_->setItems(std::move(rows));
}

// ---- The brief

QString FloorModel::briefPlaceholder() const {
    return QStringLiteral("Tell ") + chiefFirstName_ + QStringLiteral(" what you want done\u2026");
}

QString FloorModel::sendHelp() const {
    return QStringLiteral("Send to ") + chiefFirstName_ + QStringLiteral(" (\u21a9)");
}

void FloorModel::setBrief(const QString& brief) {
    if (brief == brief_) return;
    brief_ = brief;
    Q_EMIT briefChanged();
}

void FloorModel::setSending(bool on) {
    if (on == sending_) return;
    sending_ = on;
    Q_EMIT briefChanged();
}

// Sends the brief to the chief and opens their page once it is stored. It does nothing while an
// earlier brief is under way or when there is no chief.
void FloorModel::send() {
    if (!model_ || sending_ || chiefId_.empty()) return;
    // Copied, since a snapshot may change chiefId_ before the answer comes; the page opened is
    // then still that of the person who got the brief.
    const std::string chief = chiefId_;
    // Blanks store nothing and lose nothing: the field empties and the chief's page opens.
    if (floor_page::blankBrief(brief_)) {
        setBrief({});
        model_->navigation().navigate(Route::employee(chief));
        return;
    }
    // Set before the call, so that an answer given at once would still leave sending off.
    setSending(true);
    // The page may be gone when the answer comes; the QPointer is then null and the callback stops
    // before touching a member.
    QPointer<FloorModel> self(this);
    model_->conversations().chat(chief, brief_.toStdString(), std::nullopt, [self, chief](bool stored) {
        if (!self) return;
        self->setSending(false);
        // A brief the office did not store stays in the field (the failure is a toast).
        if (!stored || !self->model_) return;
        self->setBrief({});
        self->model_->navigation().navigate(Route::employee(chief));
    });
}

// ---- Figures, cards and feed

void FloorModel::openRoute(const QString& route) {
    if (model_) model_->navigate(route);
}

// Gives a pointer into the current snapshot, or null for an unknown id or without a model. A
// non-null result therefore also tells the actions below that model_ is set.
const Employee* FloorModel::employee(const QString& id) const {
    return model_ ? model_->snap().employee(id.toStdString()) : nullptr;
}

void FloorModel::openEmployee(const QString& id) {
    if (const Employee* e = employee(id)) model_->navigation().navigate(Route::employee(e->id));
}

void FloorModel::prepareEmployee(const QString& id) {
    if (const Employee* e = employee(id)) model_->navigation().prepareEmployee(e->id);
}

void FloorModel::pauseOrResume(const QString& id) {
    const Employee* e = employee(id);
    if (!e || !office()) return;
    // Decided by the status in the snapshot at the time of the click, with the same rule that sets
    // the card's resumable field.
    if (floor_page::resumable(e->status))
        act(office()->resume(e->id));
    else
        act(office()->pause(e->id));
}

void FloorModel::openSplit(const QString& id) {
    const Employee* e = employee(id);
    if (!e) return;
    auto& nav = model_->navigation();
    std::string cardId = e->id;
    // Worked out before the split is set, because it depends on whether an employee's page is open
    // now.
    auto companion = floor_page::splitCompanion(model_->snap().employees, cardId, nav.route().kind == Route::Kind::employee);
    nav.setSplitEmployeeId(cardId);
    if (companion) nav.navigate(Route::employee(*companion));
}

void FloorModel::togglePin(const QString& id) {
    const Employee* e = employee(id);
    if (!e) return;
    // The id and the wanted value are captured as copies, not the pointer, which belongs to the
    // snapshot.
    actOnService([id = e->id, pin = !e->pinned](OfficeService& s) { s.setPinned(id, pin); });
}

void FloorModel::hire() {
    if (model_) model_->hireFlow().begin();
}

void FloorModel::hireReport(const QString& id) {
    if (const Employee* e = employee(id)) model_->hireFlow().begin(std::nullopt, e->id);
}

void FloorModel::editWorkspace() {
    // Without a company in the snapshot there is nothing to edit, so the flow isn't opened.
    if (model_ && model_->snap().company) model_->companyFlow().beginEdit();
}

void FloorModel::openFeedEntry(const QString& entryId) {
    if (!model_) return;
    // Searches the items rather than the rows, as they hold the optional task id. An entry without
    // a task, or an unknown id, opens nothing.
    for (const auto& item : feedItems_)
        if (qText(item.id) == entryId && item.taskId) {
            model_->navigation().setOpenTaskId(*item.taskId);
            return;
        }
}

} // namespace didid
