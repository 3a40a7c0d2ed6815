/*
 * Turns one employee's conversation into the rows the chat view shows. Database observations
 * deliver the page of events, the session record, the queued messages and the app connections;
 * snapshot and live-state signals add decisions and streaming text. Events become turns_,
 * layoutRows turns those into rows_, and layoutShownRows flattens them into shown_, where each
 * part of a turn is a row of its own. Two mechanisms delay this work: a rest between streamed
 * updates (rowsPending_, tailPending_) and a hold set by setHeld (shownStale_, tailStale_,
 * pageParked_). follow starts everything over when the conversation key changes, and loaded_ keeps
 * later callbacks from laying out rows before the first page is in.
 */
#include "ui/chat/TranscriptModel.h"

#include "core/query/Q.h"
#include "core/query/QCompanion.h"
#include "core/query/QOrg.h"
#include "ui/app/AppModel.h"
#include "ui/app/ConversationActions.h"
#include "ui/app/LiveState.h"
#include "ui/chat/AttachmentNote.h"
#include "ui/chat/PlanCard.h"
#include "ui/model/ToolPhrase.h"
#include "ui/chat/TurnText.h"
#include "ui/chat/WakeSummary.h"
#include "ui/shared/MentionSearch.h"
#include "ui/model/QtValues.h"
#include "ui/views/MarkdownModel.h"
#include "ui/views/ViewValues.h"

#include <QDateTime>

#include <algorithm>

namespace didid {

namespace {

using TranscriptRole = KeyedListModel<TranscriptRow>::Role;
using TurnItemRole = KeyedListModel<TurnItemRow>::Role;

// Between the rows of the transcript as between a turn's parts, as a column of them shows.
constexpr int kRowGap = 40, kPartGap = 20;

KeyedListModel<TranscriptRow>* transcriptRowList(QObject* parent) {
    auto* list = new KeyedListModel<TranscriptRow>(
        [](const TranscriptRow& r) { return r.key; },
        std::vector<TranscriptRole>{
            {"key", [](const TranscriptRow& r) { return QVariant(r.key); }},
            {"kind", [](const TranscriptRow& r) { return QVariant(r.kind); }},
            {"value", [](const TranscriptRow& r) { return QVariant(r.data); }},
        },
        parent);
    // The view lays the rows out from its bottom: an earlier page, or a turn above growing,
    // leaves what is on screen where it is.
    list->setReversed(true);
    return list;
}

// An item row's shape joins its kind and its plain flag: a text item that is one plain paragraph
// gives "item-text-plain", any other text item "item-text". Other rows use their kind as it is.
QString rowShape(const ShownRow& r) {
    if (r.kind != u"item") return r.kind;
    QString shape = QStringLiteral("item-") + r.data.value(QStringLiteral("kind")).toString();
    if (r.data.value(QStringLiteral("plain")).toBool()) shape += QStringLiteral("-plain");
    return shape;
}

// Each row carries its own gap, since the flat list mixes rows of the transcript with parts of
// turns, which stand at different distances.
KeyedListModel<ShownRow>* shownRowList(QObject* parent) {
    auto* list = new KeyedListModel<ShownRow>(
        [](const ShownRow& r) { return r.key; },
        std::vector<KeyedListModel<ShownRow>::Role>{
            {"key", [](const ShownRow& r) { return QVariant(r.key); }},
            {"kind", [](const ShownRow& r) { return QVariant(r.kind); }},
            {"value", [](const ShownRow& r) { return QVariant(r.data); }},
            {"gap", [](const ShownRow& r) { return QVariant(r.gap); }},
            // What the row's body is made of: a row leaving the view is kept for a row of its
            // own shape, which it shows by changing its values, never by making its body anew.
            {"shape", [](const ShownRow& r) { return QVariant(rowShape(r)); }},
        },
        parent);
    list->setReversed(true);
    // Kept items share their values, so comparing rows is mostly comparing pointers.
    list->setRolesFollowItems(true);
    return list;
}

// One such list exists per turn, kept in items_ and owned by the model through its parent.
// layoutRows deletes it when the turn leaves the page.
KeyedListModel<TurnItemRow>* turnItemList(QObject* parent) {
    auto* list = new KeyedListModel<TurnItemRow>(
        [](const TurnItemRow& r) { return r.key; },
        std::vector<TurnItemRole>{
            {"key", [](const TurnItemRow& r) { return QVariant(r.key); }},
            {"value", [](const TurnItemRow& r) { return QVariant(r.data); }},
        },
        parent);
    // A kept row is told apart by its revision, not by comparing its whole value.
    list->setRolesFollowItems(true);
    return list;
}

QDateTime transcriptDate(Timestamp t) { return QDateTime::fromMSecsSinceEpoch(toMillis(t)); }

// The names are data as well as labels: fillItems builds row keys from them and rowShape builds
// shapes, so changing one changes the identity of the rows.
const char* turnItemKindName(ChatTurn::Item::Kind kind) {
    switch (kind) {
    case ChatTurn::Item::Kind::text: return "text";
    case ChatTurn::Item::Kind::thinking: return "thinking";
    case ChatTurn::Item::Kind::tools: return "tools";
    case ChatTurn::Item::Kind::agent: return "agent";
    case ChatTurn::Item::Kind::notice: return "notice";
    case ChatTurn::Item::Kind::human: return "human";
    }
    // Reached only by a value outside the enum; the switch has no default, so the compiler can
    // warn about a kind added later.
    return "text";
}

// Plan calls are shown as plan cards: layoutRows looks for the newest open one, and fillItems
// keeps them out of a tools item's ordinary steps.
bool isPlanCall(const ChatTurn::ToolCall& call) { return call.use.toolName.value_or("") == "ExitPlanMode"; }
// A call still without a result does not count as failed.
bool callFailed(const ChatTurn::ToolCall& call) { return call.result && call.result->isError; }

QVariantMap phraseData(const ToolPhrase& p) {
    return {{"text", qText(p.text)},
            {"verb", qText(p.verb.value_or(""))},
            {"path", qText(p.path.value_or(""))},
            {"fileChip", p.hasFileChip()}};
}

// Used for a turn's own calls and for a sub-agent's steps alike, so both have the same fields in
// QML.
QVariantMap toolCallData(const ChatTurn::ToolCall& call, const ToolPhrase::Names& names) {
    std::string name = call.use.toolName.value_or("");
    auto phrase = ToolPhrase::make(name.empty() ? "tool" : name, call.use.text, names);
    std::string detail = phrase.detail.value_or("");
    // The detail is put on one line: "a\nb" becomes "a b".
    std::replace(detail.begin(), detail.end(), '\n', ' ');
    QVariantMap out = phraseData(phrase);
    // "outputMono" is a prefix test: rfind from position 0 can match only at the start, so tools
    // whose names begin with "mcp__didid__" have their output marked as not fixed-width.
    out.insert({{"id", QString::number(call.id())},
                {"name", qText(name)},
                {"detail", qText(detail)},
                {"mono", phrase.mono},
                {"failed", callFailed(call)},
                {"hasResult", call.result.has_value()},
                {"input", qText(TurnText::prettyInput(call.use.text))},
                {"output", call.result ? qText(TurnText::cappedOutput(call.result->text)) : QString()},
                {"outputMono", name.rfind("mcp__didid__", 0) != 0},
                {"outputError", callFailed(call)}});
    return out;
}

} // namespace

// Without a model nothing is followed yet; start does that work once there is one.
TranscriptModel::TranscriptModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent), locale_(userLocale()), rows_(transcriptRowList(this)), shown_(shownRowList(this)) {}

TranscriptModel::TranscriptModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), locale_(userLocale()), rows_(transcriptRowList(this)),
      shown_(shownRowList(this)) {
    start();
}

// The snapshot, the project selection and the live state all lead into the same few methods.
// follow returns early for an unchanged conversation, so calling it on each of these snapshot
// changes costs little.
void TranscriptModel::start() {
    if (!model_) return;
    model_->onSnap(snap_part::projects | snap_part::people | snap_part::inbox, this, [this] {
        follow();
        takeDecisions();
    });
    connect(model_, &AppModel::selectedProjectIdChanged, this, [this] { follow(); });
    // The order matters: updateLive settles which turns are live and which session the tail
    // belongs to, updateLiveTail reads that, and landHeld then shows whatever is still waiting.
    connect(&model_->liveState(), &LiveState::liveChanged, this, [this](unsigned fields) {
        if (fields & LiveActivity::fRunningSessions) updateLive();
        if (fields & (LiveActivity::fPartialText | LiveActivity::fSessionText | LiveActivity::fSessionTool |
                      LiveActivity::fLastTool | LiveActivity::fLastToolInput) &&
            model_->liveState().concerns(employeeId_))
            updateLiveTail();
        // A turn starting or ending shows at once, with whatever its text waited for.
        if (fields & LiveActivity::fRunningSessions) landHeld();
    });
}

// The callbacks of the observations capture this, so they are cancelled before the members they
// write to go away.
TranscriptModel::~TranscriptModel() {
    pageObservation_.cancel();
    recordObservation_.cancel();
    queueObservation_.cancel();
    appsObservation_.cancel();
}

// Decisions are taken after follow because they are filtered by the new employee. An unchanged
// pair returns early and keeps the loaded page.
void TranscriptModel::setConversation(std::string employeeId, std::optional<std::string> session) {
    if (employeeId == employeeId_ && session == session_) return;
    employeeId_ = std::move(employeeId);
    session_ = std::move(session);
    Q_EMIT conversationChanged();
    follow();
    takeDecisions();
}

std::optional<std::string> TranscriptModel::projectInView() const {
    const Project* p = model_ ? model_->currentProject() : nullptr;
    return p ? std::optional<std::string>(p->id) : std::nullopt;
}

// The identity that follow compares. Employee "e1" in the office conversation with project "p1"
// gives "e1-office-p1"; the same employee in session "s9" gives "e1-s9-p1". Switching the project
// therefore also starts the conversation over.
std::string TranscriptModel::conversationKey() const {
    return employeeId_ + "-" + session_.value_or("office") + "-" + projectInView().value_or("");
}

// A chat's own session wins. The office conversation has none and uses the record its observation
// found, so the result is empty until that record arrives.
std::optional<std::string> TranscriptModel::sessionId() const {
    if (session_) return session_;
    if (record_) return record_->id;
    return std::nullopt;
}

// Empty for an empty page, "0" when the last event has no stored id.
QString TranscriptModel::lastEventId() const {
    return page_.events.empty() ? QString() : QString::number(page_.events.back().id.value_or(0));
}

// Null for a turn that is not laid out. The list stays owned by the model and goes when its turn
// leaves the page.
KeyedListModel<TurnItemRow>* TranscriptModel::itemsOf(const std::string& runId) const {
    auto found = items_.find(runId);
    return found == items_.end() ? nullptr : found->second;
}

void TranscriptModel::follow() {
    // With nothing to follow, the observations stop and the key is forgotten, so the same
    // conversation is followed anew once office, model and employee are there again.
    if (!office() || !model_ || employeeId_.empty()) {
        pageObservation_.cancel();
        recordObservation_.cancel();
        queueObservation_.cancel();
        appsObservation_.cancel();
        followedKey_.reset();
        return;
    }
    auto key = conversationKey();
    // Snapshots call this often; without this test each of them would throw away the page and its
    // enlarged limit.
    if (followedKey_ == key) return;
    followedKey_ = key;
    if (!retried_.empty()) {
        retried_.clear();
        Q_EMIT retriedChanged();
    }
    // A new conversation starts over: nothing shown until its first page arrives.
    recordObservation_.cancel();
    queueObservation_.cancel();
    // While this is false, queued messages, apps and decisions are only stored; the first delivery
    // lays them out together with the page.
    loaded_ = false;
    page_ = {};
    rowsPending_ = false;
    limit_ = kPageSize;
    record_.reset();
    queued_.clear();
    auto project = projectInView();
    followApps();
    // A side chat watches its one session by id. The office conversation watches for the latest
    // active main session of the employee in the project, which can become another session over
    // time.
    if (session_) {
        recordObservation_ = observeOnMain<std::optional<SessionRecord>>(
            anchor(), office()->database(), office()->runtime(),
            [id = *session_](Connection& c) { return Q::agentSession(c, id); },
            [this](std::optional<SessionRecord> r) { takeRecord(std::move(r), false); }, true);
    } else {
        recordObservation_ = observeOnMain<std::optional<SessionRecord>>(
            anchor(), office()->database(), office()->runtime(),
            [employee = employeeId_, project](Connection& c) {
                return Q::latestActiveSessionInProject(c, employee, SessionScope::main, project);
            },
            [this](std::optional<SessionRecord> r) { takeRecord(std::move(r), true); }, true);
    }
    queueObservation_ = observeOnMain<std::vector<Message>>(
        anchor(), office()->database(), office()->runtime(),
        [employee = employeeId_, session = session_, project](Connection& c) {
            return Q::queuedHumanMessages(c, employee, session, project);
        },
        [this](std::vector<Message> queued) {
            queued_ = std::move(queued);
            if (loaded_) layoutRows();
        },
        true);
    followPage();
    updateLive();
    updateLiveTail();
    // Built from the emptied page, this clears the rows of the previous conversation. As loaded_
    // is false, the "empty" row is not made either, so a chat that is still loading does not claim
    // to have no messages.
    rebuild();
    Q_EMIT pageChanged();
    Q_EMIT recordChanged();
}

// The apps belong to the employee's company, so moving between employees of one company keeps the
// running observation and its list. An unknown employee has no company and gets no apps.
void TranscriptModel::followApps() {
    const Employee* e = model_->snap().employee(employeeId_);
    std::string company = e ? e->companyId : "";
    if (company == appsCompany_ && appsObservation_.active()) return;
    appsObservation_.cancel();
    appsCompany_ = company;
    apps_.clear();
    if (company.empty()) return;
    appsObservation_ = observeOnMain<std::vector<AppConnection>>(
        anchor(), office()->database(), office()->runtime(),
        [company](Connection& c) { return Q::appConnections(c, company); },
        [this](std::vector<AppConnection> apps) {
            if (apps == apps_) return;
            apps_ = std::move(apps);
            // Phrases name the apps: the turns are drawn again.
            ++namesVersion_;
            // Both steps are needed: the cleared cache makes turnData call fillItems again, and
            // the new version makes fillItems reject the rows it would otherwise keep.
            turnCache_.clear();
            if (loaded_) layoutRows();
        },
        true);
}

// Replaces the page's observation, with the limit as it is now. One reader serves the repeated
// reads of an observation, and a new observation starts with a new reader.
void TranscriptModel::followPage() {
    pageObservation_.cancel();
    // The limit this observation reads with, which takeDelivery passes on when it merges what
    // arrives.
    pageLimit_ = limit_;
    auto reader = std::make_shared<TranscriptReader>(employeeId_, session_, projectInView(), limit_);
    pageObservation_ = observeOnMain<TranscriptDelivery>(
        anchor(), office()->database(), office()->runtime(),
        [reader](Connection& c) { return reader->read(c); },
        [this](TranscriptDelivery d) { takeDelivery(std::move(d)); }, true);
}

// Merges a delivery into page_ and picks the cheapest way to show it: extend the turns, or build
// them again. In both cases the rows may wait when only streamed events came and the last update
// is still resting.
void TranscriptModel::takeDelivery(TranscriptDelivery delivery) {
    bool first = !loaded_;
    bool whole = delivery.whole;
    size_t held = page_.events.size();
    std::vector<RunEvent> dropped;
    bool changed = page_.take(std::move(delivery), pageLimit_, &dropped);
    loaded_ = true;
    // The first delivery goes on even when it changed nothing, since an empty conversation still
    // needs its "empty" row.
    if (!changed && !first) return;
    // Events joining the end of the page mostly only add to the newest turn: the turns are
    // brought up to date, not built again from the whole page.
    bool grown = !first && !whole && dropped.size() <= held;
    // Events leave at the front and join at the end. With 100 held, 5 dropped and 100 now on the
    // page, 100 - (100 - 5) = 5 were added. The test above on dropped.size() keeps the unsigned
    // subtraction from wrapping.
    size_t added = grown ? page_.events.size() - (held - dropped.size()) : 0;
    if (grown) {
        // When the turns cannot be extended in place, this is false and the code below builds them
        // from the whole page.
        if (ChatTurn::advance(turns_, page_.events, added, dropped)) {
            // Asked before takeLiveTurns, so it goes by the turns known to be live before this
            // delivery: the first events of a turn not yet known as live are shown without
            // waiting.
            bool streamed = onlyStreamed(added);
            if (dropped.empty()) {
                for (size_t i = page_.events.size() - added; i < page_.events.size(); ++i)
                    if (const auto& e = page_.events[i]; e.sessionId) turnSessions_.emplace(e.runId, *e.sessionId);
            } else {
                // Dropped events may have been the last of their turn, so the map is made anew
                // rather than left with runs that are no longer on the page.
                takeTurnSessions();
            }
            takeLiveTurns();
            if (streamed) {
                // turns_ is already up to date here; only the rows wait. landStream lays them out
                // when the rest ends, with everything that came in between.
                if (streamResting_) {
                    rowsPending_ = true;
                    return;
                }
                restStream();
            }
            // Cleared before layoutRows, which would otherwise announce the page itself and have
            // pageChanged sent twice.
            rowsPending_ = false;
            layoutRows();
            Q_EMIT pageChanged();
            return;
        }
    }
    // Tool calls and their results regroup the turn's steps, which is built again; while
    // the stream rests, its rows wait all the same.
    bool streamed = grown && onlyStreamed(added);
    if (streamed && streamResting_) {
        // These are the steps of rebuild without its layout, which is left to the end of the rest.
        turns_ = ChatTurn::build(page_.events);
        takeTurnSessions();
        takeLiveTurns();
        rowsPending_ = true;
        return;
    }
    if (streamed) restStream();
    rowsPending_ = false;
    rebuild();
    Q_EMIT pageChanged();
}

// `office` tells which observation delivered: for a side chat a missing record is taken over as
// such, for the office conversation it is ignored.
void TranscriptModel::takeRecord(std::optional<SessionRecord> record, bool office) {
    // The office conversation keeps the last session found when none is active now.
    if (office && !record) return;
    if (record == record_) return;
    record_ = std::move(record);
    Q_EMIT recordChanged();
    // In the office conversation sessionId comes from the record, so the live flag and the tail
    // have to be worked out again after it changes.
    updateLive();
    updateLiveTail();
}

// Asks for a page larger by kPageSize. Neither page_ nor loaded_ is reset, unlike in follow.
void TranscriptModel::loadEarlier() {
    if (!office() || !model_ || employeeId_.empty()) return;
    limit_ += kPageSize;
    // The page on screen stays until the larger one arrives.
    followPage();
    Q_EMIT pageChanged();
}

void TranscriptModel::retry(const QString& turnId) {
    if (!model_ || employeeId_.empty()) return;
    const std::string turn = turnId.toStdString();
    // A turn already in the set was retried before, so pressing again sends no second message.
    if (!retried_.insert(turn).second) return;
    Q_EMIT retriedChanged();
    // The answer may come after this model is gone, which the guarded pointer detects. If the
    // message was not stored, the turn leaves the set and can be retried.
    QPointer<TranscriptModel> self(this);
    // In the conversation whose turn failed: a side chat's retry goes to that chat.
    model_->conversations().chat(employeeId_, std::string(TurnText::retryMessage), session_, [self, turn](bool stored) {
        if (stored || !self) return;
        self->retried_.erase(turn);
        Q_EMIT self->retriedChanged();
    });
}

QStringList TranscriptModel::retriedTurns() const {
    QStringList out;
    for (const auto& turn : retried_) out << QString::fromStdString(turn);
    return out;
}

// Collects the open decisions of this employee from the project's inbox. An unchanged list returns
// before any layout, as this runs on many snapshot changes.
void TranscriptModel::takeDecisions() {
    std::vector<InboxItem> next;
    if (model_)
        for (auto& item : model_->projectInbox()) {
            if (item.fromEmployeeId != employeeId_ || !isDecision(item.kind)) continue;
            // Plan approvals are answered in the plan card of their turn.
            if (item.payload.toolName && *item.payload.toolName == "ExitPlanMode") continue;
            next.push_back(std::move(item));
        }
    // Oldest first; items created at the same moment keep the inbox's order.
    std::stable_sort(next.begin(), next.end(),
                     [](const InboxItem& a, const InboxItem& b) { return a.createdAt < b.createdAt; });
    if (next == decisions_) return;
    decisions_ = std::move(next);
    if (loaded_) layoutRows();
}

void TranscriptModel::updateLive() {
    bool next = false;
    if (model_)
        if (auto id = sessionId()) next = model_->liveState().live().runningSessions.count(*id) > 0;
    // Called before the comparison and in every case, because it also updates liveTurns_ and the
    // tail's session. Rows are laid out when either the conversation's flag or the set of live
    // turns changed; liveChanged goes out only for the flag.
    bool turnsChanged = takeLiveTurns();
    if (next != live_) {
        live_ = next;
        Q_EMIT liveChanged();
    } else if (!turnsChanged) {
        return;
    }
    if (loaded_) layoutRows();
}

// The office conversation shows the employee's task sessions too: a turn is live when the
// session that runs it is running, not the conversation's own session.
bool TranscriptModel::takeLiveTurns() {
    // Works in two passes: find the newest turn of each session, then keep those whose session is
    // running. Returns whether the set changed; a tail that moved to another session is handled
    // here.
    std::set<std::string> next;
    std::optional<std::string> tail = sessionId();
    if (model_) {
        const auto& running = model_->liveState().live().runningSessions;
        // A session runs one turn at a time: its newest shown.
        std::map<std::string, std::string> newest;
        // turns_ runs from oldest to newest, so a later turn overwrites an earlier one. If session
        // s1 ran r1 and then r2, newest[s1] is r2, and only r2 can be live.
        for (const auto& turn : turns_) {
            auto found = turnSessions_.find(turn.id);
            // A turn whose events name no session counts as run by the conversation's own session.
            auto session = found != turnSessions_.end() ? std::optional<std::string>(found->second) : sessionId();
            if (session) newest[*session] = turn.id;
        }
        for (const auto& [session, run] : newest)
            if (running.count(session)) next.insert(run);
        // Several sessions can run at once. The tail follows the newest live turn, or the
        // conversation's session when no shown turn is live.
        for (auto turn = turns_.rbegin(); turn != turns_.rend(); ++turn)
            if (next.count(turn->id)) {
                auto found = turnSessions_.find(turn->id);
                if (found != turnSessions_.end()) tail = found->second;
                break;
            }
    }
    bool tailMoved = tail != tailSession_;
    tailSession_ = std::move(tail);
    if (tailMoved) updateLiveTail();
    if (next == liveTurns_) return false;
    liveTurns_ = std::move(next);
    return true;
}

QString TranscriptModel::unshownTail(const std::string& streamed) const {
    // The tail's turn is the newest live one (as takeLiveTurns finds its session): the texts
    // it already shows as items are not shown again under them.
    for (auto turn = turns_.rbegin(); turn != turns_.rend(); ++turn)
        if (liveTurns_.count(turn->id)) return qText(std::string(turn->unshownStream(streamed)));
    // No live turn is on the page yet, so no item can be showing any of this text and it is
    // returned whole.
    return qText(streamed);
}

// Rows landing may show as items what the tail still held: it loses that text with them.
void TranscriptModel::trimLiveTail() {
    if (streamed_.empty()) return;
    QString text = unshownTail(streamed_);
    if (text == liveText_) return;
    liveText_ = text;
    // Only marks the change. layoutRows, which calls this, tells the view after the rows are
    // announced, so text moves from the tail into an item without showing twice.
    tailPending_ = true;
}

// Works out the text being streamed and the status line under it. The values are stored at once;
// what may wait is telling the view.
void TranscriptModel::updateLiveTail() {
    QString text, status;
    streamed_.clear();
    if (model_ && !employeeId_.empty()) {
        const auto& live = model_->liveState().live();
        auto id = tailSession_ ? tailSession_ : sessionId();
        std::optional<std::string> streamed;
        if (id) {
            auto found = live.sessionText.find(*id);
            if (found != live.sessionText.end()) streamed = found->second;
        }
        // The employee's partial text is used only when the session has no entry. An entry that is
        // an empty string still counts, so text of another session does not slip in.
        if (!streamed) {
            auto found = live.partialText.find(employeeId_);
            if (found != live.partialText.end()) streamed = found->second;
        }
        // The uncut text is kept because trimLiveTail has to cut it again when new rows land.
        streamed_ = streamed.value_or("");
        text = unshownTail(streamed_);
        std::optional<std::string> phrase;
        // A tool call empties the streamed text: text streamed since is newer than the call,
        // whose phrase would stand stale under it.
        if (!streamed_.empty()) phrase = std::nullopt;
        else if (id && live.sessionTool.count(*id)) phrase = model_->liveState().liveActivity(*id, true);
        else phrase = model_->liveState().liveActivity(employeeId_);
        status = qText(phrase.value_or("Thinking\u2026"));
    }
    if (text == liveText_ && status == liveStatus_) return;
    liveText_ = text;
    liveStatus_ = status;
    // The first change shows at once; more text and newer tool phrases wait for the rest's
    // end, where the latest lands.
    if (streamResting_) {
        tailPending_ = true;
        return;
    }
    // Cleared first because the tail is announced at the end of this method; left set, layoutRows
    // would announce it as well.
    tailPending_ = false;
    restStream();
    // Rows that waited land with the new status.
    if (rowsPending_) layoutRows();
    tellLiveTail();
}

// Decides whether the last `added` events may wait for the rest's end. One event of another sort
// is enough to show all of them at once.
bool TranscriptModel::onlyStreamed(size_t added) const {
    // A page can change without gaining events, for instance by losing some; that is not
    // streaming.
    if (added == 0) return false;
    for (size_t i = page_.events.size() - added; i < page_.events.size(); ++i) {
        const auto& e = page_.events[i];
        // What the agent streams (text, thinking, its tool calls and their results) rests
        // with the text: a tool call every few dozen milliseconds drew the chat at the
        // display's rate. The CEO's own words and a turn's end land at once.
        if (e.kind != RunEventKind::assistantText && e.kind != RunEventKind::thinking &&
            e.kind != RunEventKind::toolUse && e.kind != RunEventKind::toolResult)
            return false;
        // A sub-agent's events and events of turns that are not live do not wait.
        if (e.parentToolUseId || !liveTurns_.count(e.runId)) return false;
    }
    return true;
}

// Starts the pause after an update that was shown. One pause runs at a time, and without a model
// there is no timer, so updates are never delayed.
void TranscriptModel::restStream() {
    if (streamResting_ || !model_) return;
    streamResting_ = true;
    model_->timers().afterRest(this, [this] { landStream(); });
}

void TranscriptModel::landStream() {
    // Cleared before restStream, which does nothing while a rest is running.
    streamResting_ = false;
    // With nothing waiting the cycle ends, and the next change shows at once. Otherwise a new rest
    // begins with this landing, so steady streaming is shown about once per rest.
    if (!rowsPending_ && !tailPending_) return;
    restStream();
    landHeld();
}

// Rows go first because layoutRows also announces a waiting tail; the tail is told by itself only
// when no rows wait. A turn starting or ending calls this directly, without waiting for the rest
// to end.
void TranscriptModel::landHeld() {
    if (rowsPending_)
        layoutRows();
    else if (std::exchange(tailPending_, false))
        tellLiveTail();
}

void TranscriptModel::tellLiveTail() {
    if (held_) {
        tailStale_ = true;
        return;
    }
    Q_EMIT liveTailChanged();
}

// While held, rows_ and the turns may still change through the other observations, but shown_
// stays as it is and the tail is not announced. Each skipped step leaves a flag, and ending the
// hold makes up for just those steps.
void TranscriptModel::setHeld(bool held) {
    if (held == held_) return;
    held_ = held;
    // A held page is not read again as its agent writes: the database's reads serve the
    // chat in view. It is read afresh as the hold ends.
    if (held_ && pageObservation_.active()) {
        pageObservation_.cancel();
        pageParked_ = true;
    }
    if (!held_) {
        // The fresh page arrives later through takeDelivery; the stale rows below are laid out now
        // from what is already known.
        if (std::exchange(pageParked_, false)) followPage();
        if (std::exchange(shownStale_, false)) {
            layoutShownRows();
            Q_EMIT rowsChanged();
        }
        if (std::exchange(tailStale_, false)) Q_EMIT liveTailChanged();
    }
    Q_EMIT heldChanged();
}

std::string TranscriptModel::firstName() const {
    const Employee* e = model_ ? model_->snap().employee(employeeId_) : nullptr;
    return e ? e->firstName() : std::string();
}

QString TranscriptModel::bubbleText(const std::string& stored) const {
    // Gives the reference below a list that outlives the expression when there is no model.
    static const std::vector<Employee> nobody;
    const auto& people = model_ ? model_->snap().employees : nobody;
    return qText(MentionNote::display(AttachmentNote::display(stored), people));
}

// The lookup captures the model pointer rather than this. An id the directory does not know gives
// no name.
ToolPhrase::Names TranscriptModel::phraseNames() const {
    return {[model = model_](const std::string& id) -> std::optional<std::string> {
                return model ? model->directory().knownName(id) : std::nullopt;
            },
            apps_};
}

// Labels are cached by the local day of the date and the local day of now. After midnight the
// second part changes, so a label relative to today is worked out anew instead of going stale.
QString TranscriptModel::dayLabel(Timestamp date, Timestamp now) {
    auto key = std::make_pair(QDateTime::fromMSecsSinceEpoch(toMillis(date)).date().toJulianDay(),
                              QDateTime::fromMSecsSinceEpoch(toMillis(now)).date().toJulianDay());
    auto found = dayLabels_.find(key);
    if (found != dayLabels_.end()) return found->second;
    return dayLabels_[key] = qText(TurnText::dayLabel(date, now, locale_));
}

// Each step reads what the one before it made: sessions are looked up per turn, live turns need
// both, and the rows need all three.
void TranscriptModel::rebuild() {
    turns_ = ChatTurn::build(page_.events);
    takeTurnSessions();
    takeLiveTurns();
    layoutRows();
}

// emplace keeps the first session seen for a run, so later events of that run do not change it.
void TranscriptModel::takeTurnSessions() {
    turnSessions_.clear();
    for (const auto& e : page_.events)
        if (e.sessionId) turnSessions_.emplace(e.runId, *e.sessionId);
}

// The rows over the built turns: a turn starting or ending, a decision or a queued message
// changes these, not the turns.
void TranscriptModel::layoutRows() {
    // Only the conversation's newest plan still waiting may answer an item without a call id.
    std::vector<PlanCall> planCalls;
    // Runs parallel to planCalls, so an index found there gives the call's id. With results on the
    // first of three calls only, the newest open one is index 2 and its id is planIds[2].
    std::vector<int64_t> planIds;
    for (const auto& turn : turns_)
        for (const auto& item : turn.items)
            if (item.kind == ChatTurn::Item::Kind::tools)
                for (const auto& call : item.calls)
                    if (isPlanCall(call)) {
                        planCalls.push_back({call.use.toolUseId, call.result.has_value(),
                                             call.result && call.result->isError});
                        planIds.push_back(call.id());
                    }
    std::optional<int64_t> newestPlan;
    if (auto at = PlanCardState::newestOpenCall(planCalls)) newestPlan = planIds[*at];

    std::vector<TranscriptRow> rows;
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    if (loaded_ && turns_.empty()) {
        const Employee* e = model_ ? model_->snap().employee(employeeId_) : nullptr;
        rows.push_back({QStringLiteral("empty"), QStringLiteral("empty"),
                        {{"title", qText(TurnText::emptyTitle(firstName(), session_.has_value()))},
                         {"explanation", qText(TurnText::emptyExplanation(firstName(), session_.has_value()))},
                         {"name", qText(e ? e->name : "")},
                         {"avatar", e ? avatarMap(e->avatar) : QVariantMap()}}});
    }
    std::map<std::string, TurnCache> keptTurns;
    for (size_t i = 0; i < turns_.size(); ++i) {
        const auto& turn = turns_[i];
        QString id = qText(turn.id);
        // A day row stands before the first turn and wherever a turn starts on another day than
        // the one before it. Its key comes from the turn it precedes.
        if (i == 0 || !TurnText::sameDay(turns_[i - 1].start, turn.start))
            rows.push_back({QStringLiteral("day-") + id, QStringLiteral("day"), {{"label", dayLabel(turn.start, now)}}});
        bool isLive = liveTurns_.count(turn.id) > 0;
        rows.push_back({id, QStringLiteral("turn"), turnData(turn, isLive, newestPlan)});
        // Moved after turnData has filled the entry. Entries not moved belong to turns no longer
        // on the page and vanish with the assignment below.
        keptTurns[turn.id] = std::move(turnCache_[turn.id]);
    }
    turnCache_ = std::move(keptTurns);
    // Decisions and then queued messages follow the turns, so they stand at the end of the
    // transcript whatever their dates.
    for (const auto& d : decisions_)
        rows.push_back({QStringLiteral("decision-") + qText(d.id), QStringLiteral("decision"), {{"itemId", qText(d.id)}}});
    for (const auto& m : queued_)
        rows.push_back({QStringLiteral("queued-") + qText(m.id), QStringLiteral("queued"),
                        {{"messageId", qText(m.id)},
                         {"text", bubbleText(m.bodyMD)},
                         {"date", transcriptDate(m.createdAt)},
                         {"caption", qText(TurnText::queuedCaption(firstName(), live_))}}});
    // Set before layoutShownRows, which reads these rows back through rows().
    rows_->setItems(std::move(rows));
    layoutShownRows();

    // Item lists of turns no longer shown go with them.
    for (auto it = items_.begin(); it != items_.end();) {
        // turnCache_ now holds just the turns on the page, so a list without an entry there
        // belongs to a turn that is gone.
        if (turnCache_.count(it->first)) {
            ++it;
            continue;
        }
        // Deleted later, not at once, since QML may still hold the pointer it got from the row's
        // "items" value.
        it->second->deleteLater();
        it = items_.erase(it);
    }
    Q_EMIT rowsChanged();
    trimLiveTail();
    // Whatever lands now brings what waited for the rest: the rows are all laid out, and
    // the tail shows with them.
    if (std::exchange(rowsPending_, false)) Q_EMIT pageChanged();
    if (std::exchange(tailPending_, false)) tellLiveTail();
}

// Replaces each turn row by its cached parts and passes the others through. A day row followed by
// a turn with an opener, one item and an end row gets the gaps 0, 40, 20 and 20.
void TranscriptModel::layoutShownRows() {
    if (held_) {
        shownStale_ = true;
        return;
    }
    std::vector<ShownRow> shown;
    shown.reserve(rows().size() + page_.events.size());
    for (const auto& row : rows()) {
        // Asks the shown rows, not the transcript's: a turn without parts adds nothing, so the row
        // after it can still be the first and get no gap.
        int gap = shown.empty() ? 0 : kRowGap;
        if (row.kind != QLatin1String("turn")) {
            shown.push_back({row.key, row.kind, row.data, gap});
            continue;
        }
        auto cached = turnCache_.find(row.key.toStdString());
        if (cached == turnCache_.end()) continue;
        const auto& parts = cached->second.parts;
        for (size_t i = 0; i < parts.size(); ++i) {
            shown.push_back(parts[i]);
            // Cached parts carry the gap used inside a turn. The first one's depends on what
            // stands above the turn, so it is set on the copy.
            if (i == 0) shown.back().gap = gap;
        }
    }
    shown_->setItems(std::move(shown));
}

// The order is opener, items, end. Keys begin with the turn's id, since the flat list holds parts
// of many turns; the end row exists while the turn runs or once it has a footer.
std::vector<ShownRow> TranscriptModel::turnParts(const QVariantMap& turn, const KeyedListModel<TurnItemRow>& items) const {
    std::vector<ShownRow> parts;
    parts.reserve(items.items().size() + 2);
    const QString id = turn.value("id").toString();
    if (turn.value("openerShown").toBool())
        parts.push_back({id + QStringLiteral("/opener"), QStringLiteral("opener"),
                         {{"bubble", turn.value("bubble")},
                          {"openerDate", turn.value("openerDate")},
                          {"openerText", turn.value("openerText")}},
                         kPartGap});
    for (const auto& item : items.items()) parts.push_back({item.shownKey, QStringLiteral("item"), item.data, kPartGap});
    if (turn.value("running").toBool() || turn.value("hasFooter").toBool()) {
        // The end row's value is kept while it reads the same: a streaming turn's other
        // parts then compare by their shared values alone.
        QVariantMap end{{"id", turn.value("id")},
                        {"running", turn.value("running")},
                        {"hasFooter", turn.value("hasFooter")},
                        {"footerFailed", turn.value("footerFailed")},
                        {"footerText", turn.value("footerText")}};
        parts.push_back({id + QStringLiteral("/end"), QStringLiteral("end"), std::move(end), kPartGap});
    }
    return parts;
}

// Returns the turn's values from the cache when nothing they depend on changed, and otherwise
// fills its item list and builds them again. It also leaves the turn's parts in the cache for
// layoutShownRows.
QVariantMap TranscriptModel::turnData(const ChatTurn& turn, bool isLive, const std::optional<int64_t>& newestPlan) {
    auto& cache = turnCache_[turn.id];
    uint64_t revision = turn.revision();
    // A new newest plan makes every cached turn stale, not just the one holding it. That stays
    // cheap because fillItems keeps the rows it does not affect.
    if (cache.built && cache.revision == revision && cache.isLive == isLive && cache.newestPlan == newestPlan)
        return cache.data;
    // The result can arrive before the session is reported as stopped; the turn then still counts
    // as live but no longer as running.
    bool running = isLive && !turn.result;
    // A reference to the map's pointer, so a new list is stored there. Later updates fill the same
    // list, and a view bound to it keeps its object.
    auto*& list = items_[turn.id];
    if (!list) list = turnItemList(this);
    fillItems(*list, turn, running, newestPlan);

    QVariantMap data{{"id", qText(turn.id)},
                     {"start", transcriptDate(turn.start)},
                     {"isLive", isLive},
                     {"running", running},
                     {"items", QVariant::fromValue<QObject*>(list)}};
    QString openerKind, openerText, bubble;
    bool wakeLine = false;
    if (turn.opener) {
        openerKind = turn.opener->kind == RunEventKind::humanMessage ? QStringLiteral("humanMessage")
                                                                      : QStringLiteral("wake");
        openerText = qText(turn.opener->text);
        auto summary = WakeSummary::parse(turn.opener->text);
        wakeLine = summary.hasLine();
        // Only a human message with words of the CEO gets a bubble. A wake without a line to show
        // leaves the turn with no opener row.
        if (turn.opener->kind == RunEventKind::humanMessage && !summary.ceoText.empty())
            bubble = bubbleText(summary.ceoText);
        data["openerDate"] = transcriptDate(turn.opener->ts);
    }
    // The bubble or the wake line shows.
    data["openerShown"] = !bubble.isEmpty() || wakeLine;
    data["openerKind"] = openerKind;
    data["openerText"] = openerText;
    data["bubble"] = bubble;
    data["hasFooter"] = turn.result.has_value();
    if (turn.result) {
        auto footer = TurnText::footer(*turn.result, turn.start, locale_);
        data["footerFailed"] = footer.failed;
        data["footerText"] = qText(footer.text);
    }
    auto parts = turnParts(data, *list);
    // The opener and end rows (first and last) of a turn that only grew read as before:
    // their values are kept shared.
    if (!parts.empty() && !cache.parts.empty())
        for (auto [part, old] : {std::pair{&parts.front(), &cache.parts.front()}, std::pair{&parts.back(), &cache.parts.back()}})
            if (part->kind != QLatin1String("item") && old->key == part->key && old->data == part->data)
                part->data = old->data;
    // Stored last, after the new parts were compared with the old ones that this replaces.
    cache = {true, revision, isLive, newestPlan, data, std::move(parts)};
    return data;
}

// Brings the turn's list up to date, copying the rows that read as before and building only the
// others.
void TranscriptModel::fillItems(KeyedListModel<TurnItemRow>& list, const ChatTurn& turn, bool running,
                                const std::optional<int64_t>& newestPlan) {
    auto names = phraseNames();
    // For turn "r7" and a text item with id 12 the key is "text-12", unique within the turn, and
    // the shown key is "r7/text-12", unique across the transcript.
    const QString prefix = qText(turn.id) + QLatin1Char('/');
    const auto& shown = list.items();
    QHash<QString, size_t> before;
    before.reserve(static_cast<qsizetype>(shown.size()));
    for (size_t i = 0; i < shown.size(); ++i) before.insert(shown[i].key, i);
    std::vector<TurnItemRow> rows;
    rows.reserve(turn.items.size());
    for (size_t i = 0; i < turn.items.size(); ++i) {
        const auto& item = turn.items[i];
        auto id = item.id();
        QString kind = QString::fromLatin1(turnItemKindName(item.kind));
        // Events without a stored id (never in the database) are told apart by place.
        QString key = kind + QStringLiteral("-") + (id ? QString::number(id) : QStringLiteral("at") + QString::number(i));
        // Kept per item, so a change of the newest open plan rebuilds only the item that held it
        // and the one that holds it now.
        bool holdsNewest = false;
        for (const auto& call : item.calls)
            if (newestPlan && isPlanCall(call) && call.id() == *newestPlan) holdsNewest = true;
        uint64_t revision = item.revision();
        if (auto old = before.constFind(key); old != before.cend()) {
            const TurnItemRow& kept = shown[*old];
            // The revision covers the item's own content; the other three cover what comes from
            // outside it. Leaving one out would keep a stale spinner, plan card or app name.
            if (kept.revision == revision && kept.running == running && kept.newestPlan == holdsNewest &&
                kept.namesVersion == namesVersion_) {
                rows.push_back(kept);
                continue;
            }
        }
        QVariantMap data{{"kind", kind}, {"id", QString::number(id)}};
        switch (item.kind) {
        case ChatTurn::Item::Kind::text: {
            const Employee* e = model_ ? model_->snap().employee(employeeId_) : nullptr;
            data["text"] = qText(item.event->text);
            // Decides the row's shape in rowShape, so a text that stops being a plain paragraph
            // while it streams changes shape.
            data["plain"] = MarkdownModel::isPlainParagraph(data["text"].toString());
            data["baseDir"] = qText(e ? e->workspacePath : "");
            break;
        }
        case ChatTurn::Item::Kind::thinking: data["text"] = qText(item.event->text); break;
        case ChatTurn::Item::Kind::notice:
            data["text"] = qText(item.event->text);
            data["breaker"] = item.event->kind == RunEventKind::breaker;
            break;
        case ChatTurn::Item::Kind::human: {
            auto ceo = WakeSummary::parse(item.event->text).ceoText;
            // When parsing finds no words of the CEO, the whole text is shown instead of an empty
            // bubble.
            data["bubble"] = bubbleText(ceo.empty() ? item.event->text : ceo);
            data["date"] = transcriptDate(item.event->ts);
            break;
        }
        case ChatTurn::Item::Kind::tools: {
            // Plan calls are split off here, so the step count, the failures and the spinner speak
            // of the other calls only.
            QVariantList activity, plans;
            int failed = 0;
            const ChatTurn::ToolCall* last = nullptr;
            for (const auto& call : item.calls) {
                if (isPlanCall(call)) {
                    plans.push_back(QVariantMap{{"id", QString::number(call.id())},
                                                {"toolUseId", qText(call.use.toolUseId.value_or(""))},
                                                {"input", qText(call.use.text)},
                                                {"hasResult", call.result.has_value()},
                                                {"resultIsError", callFailed(call)},
                                                {"newestOpen", newestPlan && call.id() == *newestPlan}});
                    continue;
                }
                activity.push_back(toolCallData(call, names));
                if (callFailed(call)) ++failed;
                last = &call;
            }
            data["calls"] = activity;
            data["plans"] = plans;
            data["failedCount"] = failed;
            // Only the last step is looked at: an earlier call without a result does not spin once
            // a later one has finished.
            data["spinner"] = running && last && !last->result;
            // The title has two types: the single step's whole map, so its phrase can be shown, or
            // a text such as "Ran 3 steps".
            data["title"] = activity.size() == 1 ? QVariant(activity.front())
                                                 : QVariant(QStringLiteral("Ran %1 steps").arg(activity.size()));
            break;
        }
        case ChatTurn::Item::Kind::agent: {
            // An agent item must hold at least one call; front() on an empty list would be
            // undefined.
            const auto& call = item.calls.front();
            QVariantList steps;
            for (const auto& child : call.children) steps.push_back(toolCallData(child, names));
            std::string lastPhrase;
            if (!call.children.empty()) {
                const auto& child = call.children.back();
                std::string name = child.use.toolName.value_or("");
                lastPhrase = ToolPhrase::make(name.empty() ? "tool" : name, child.use.text, names).text;
            }
            data["toolUseId"] = qText(call.use.toolUseId.value_or(""));
            data["input"] = qText(call.use.text);
            data["hasResult"] = call.result.has_value();
            data["resultText"] = call.result ? qText(call.result->text) : QString();
            data["resultIsError"] = callFailed(call);
            data["childCount"] = static_cast<int>(call.children.size());
            data["lastChildPhrase"] = qText(lastPhrase);
            data["lastNote"] = call.notes.empty() ? QString() : qText(call.notes.back().text);
            // Passed as JSON text, the form in which the sub-agent card takes its stored event.
            data["storedEvent"] = call.subagent ? qText(call.subagent->json()) : QString();
            data["live"] = running;
            data["steps"] = steps;
            break;
        }
        }
        // The row stores the same four values the reuse test above compares, for the next time the
        // list is filled.
        rows.push_back({key, std::move(data), prefix + key, revision, running, holdsNewest, namesVersion_});
    }
    // Comes last because `shown` refers to the list's current rows, which the loop still reads.
    list.setItems(std::move(rows));
}

} // namespace didid
