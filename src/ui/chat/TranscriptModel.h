#pragma once

// One conversation of an employee as the chat shows it: its office conversation for the
// project in view (no session) or one side chat. It follows three reads of the office
// (the page of run events, merged as events arrive; the session record in force; the CEO's
// queued messages) and the app model's open decisions, and lays them out as keyed rows:
// the empty view or, per turn, a day separator when the day changes and the turn, then the
// decision cards and the queued bubbles. A turn's items are a keyed list of their own, so
// a new event touches only the rows whose value changed and never resets the list. The
// running turn's streaming text and status line come from the live state and change only
// `liveText`/`liveStatus`. Main thread only.

#include "core/model/Message.h"
#include "core/model/Session.h"
#include "ui/app/AppBound.h"
#include "ui/chat/ChatTurn.h"
#include "ui/model/ToolPhrase.h"
#include "ui/chat/TranscriptPage.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

// One row of the transcript: kind "empty", "day", "turn", "decision" or "queued".
struct TranscriptRow {
    QString key;
    QString kind;
    QVariantMap data;
    bool operator==(const TranscriptRow&) const = default;
};

// One row as the view lays it out: a row of the transcript other than a turn, or one part
// of a turn (kind "opener", "item" or "end"). `gap` is the space above it when it shows.
struct ShownRow {
    QString key;
    QString kind;
    QVariantMap data;
    int gap = 0;
    bool operator==(const ShownRow&) const = default;
};

// One item of a turn, with the values it was drawn from (to reuse its data when they
// did not change). Its data follows from these, so they alone are compared.
struct TurnItemRow {
    QString key;
    QVariantMap data;
    // Its key among the shown rows (the turn's id, '/', its key), made with the row.
    QString shownKey;
    // ChatTurn::Item::revision of the item drawn.
    uint64_t revision = 0;
    bool running = false;
    bool newestPlan = false;
    // The workspace's app connections it was phrased with (TranscriptModel's count).
    int namesVersion = 0;
    bool operator==(const TurnItemRow& o) const {
        return key == o.key && revision == o.revision && running == o.running && newestPlan == o.newestPlan &&
               namesVersion == o.namesVersion;
    }
};

class TranscriptModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ qEmployeeId WRITE qSetEmployeeId NOTIFY conversationChanged)
    // The side chat shown; empty: the office conversation.
    Q_PROPERTY(QString session READ qSession WRITE qSetSession NOTIFY conversationChanged)
    // {key, kind, value}, shown newest first (rows() keeps them oldest first); a turn's value
    // holds `items`, a keyed list of {key, value}.
    Q_PROPERTY(KeyedListBase* rows READ rowsModel CONSTANT)
    // The same rows with each turn's opener, items and end as rows of their own {key, kind,
    // value, gap}, newest first: a view makes only the parts of a long turn in sight, and a
    // turn growing or losing its oldest item moves no other part of it.
    Q_PROPERTY(KeyedListBase* shownRows READ shownRowsModel CONSTANT)
    // The first page of the current conversation has arrived.
    Q_PROPERTY(bool loaded READ loaded NOTIFY pageChanged)
    Q_PROPERTY(bool hasEarlier READ hasEarlier NOTIFY pageChanged)
    Q_PROPERTY(int limit READ limit NOTIFY pageChanged)
    // The id of the last event held, for following the end.
    Q_PROPERTY(QString lastEventId READ lastEventId NOTIFY pageChanged)
    // The conversation's session: the side chat, else the office session in force.
    Q_PROPERTY(QString sessionId READ qSessionId NOTIFY recordChanged)
    // The session's context figures, for the context dial (0 without a session).
    Q_PROPERTY(bool hasSessionRecord READ hasSessionRecord NOTIFY recordChanged)
    Q_PROPERTY(double usedTokens READ usedTokens NOTIFY recordChanged)
    Q_PROPERTY(double sessionWindow READ sessionWindow NOTIFY recordChanged)
    Q_PROPERTY(bool live READ live NOTIFY liveChanged)
    // While held (its view hidden on a page kept made), the page is not read again and the
    // shown rows and the live tail stay as they are; they catch up as the hold ends.
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)
    Q_PROPERTY(QString liveText READ liveText NOTIFY liveTailChanged)
    Q_PROPERTY(QString liveStatus READ liveStatus NOTIFY liveTailChanged)
    Q_PROPERTY(int queuedCount READ queuedCount NOTIFY rowsChanged)
    Q_PROPERTY(int decisionCount READ decisionCount NOTIFY rowsChanged)
    // The failed turns (by id) whose Retry was pressed: stored or under way.
    Q_PROPERTY(QStringList retriedTurns READ retriedTurns NOTIFY retriedChanged)

public:
    static constexpr size_t kPageSize = 300;

    // Made by QML: bound as QML begins it.
    explicit TranscriptModel(QObject* parent = nullptr);
    TranscriptModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    ~TranscriptModel() override;

    void setConversation(std::string employeeId, std::optional<std::string> session);
    const std::string& employeeId() const { return employeeId_; }
    const std::optional<std::string>& session() const { return session_; }

    KeyedListBase* rowsModel() const { return rows_; }
    const std::vector<TranscriptRow>& rows() const { return rows_->items(); }
    KeyedListBase* shownRowsModel() const { return shown_; }
    const std::vector<ShownRow>& shownRows() const { return shown_->items(); }
    // The item list of a turn shown, or null.
    KeyedListModel<TurnItemRow>* itemsOf(const std::string& runId) const;
    const std::vector<RunEvent>& events() const { return page_.events; }
    const std::vector<ChatTurn>& turns() const { return turns_; }
    bool loaded() const { return loaded_; }
    bool hasEarlier() const { return page_.hasEarlier; }
    int limit() const { return static_cast<int>(limit_); }
    QString lastEventId() const;
    std::optional<std::string> sessionId() const;
    bool hasSessionRecord() const { return record_.has_value(); }
    double usedTokens() const { return record_ ? double(record_->lastContextTokens) : 0; }
    double sessionWindow() const { return record_ ? double(record_->contextWindow) : 0; }
    bool live() const { return live_; }
    bool held() const { return held_; }
    void setHeld(bool held);
    QString liveText() const { return liveText_; }
    QString liveStatus() const { return liveStatus_; }
    int queuedCount() const { return static_cast<int>(queued_.size()); }
    int decisionCount() const { return static_cast<int>(decisions_.size()); }

    // Raises the page by one page size.
    Q_INVOKABLE void loadEarlier();
    // After a failed turn: asks the employee to pick up again, in this conversation. Once
    // per turn: a press while its retry is stored, or after, sends nothing more; a retry
    // that could not be stored (told) may be pressed again.
    Q_INVOKABLE void retry(const QString& turnId = {});
    QStringList retriedTurns() const;

Q_SIGNALS:
    void conversationChanged();
    void pageChanged();
    void recordChanged();
    void liveChanged();
    void liveTailChanged();
    void heldChanged();
    void rowsChanged();
    void retriedChanged();

private:
    // What the constructors given a model do with it.
    void start() override;
    QString qEmployeeId() const { return QString::fromStdString(employeeId_); }
    void qSetEmployeeId(const QString& id) { setConversation(id.toStdString(), session_); }
    QString qSession() const { return QString::fromStdString(session_.value_or("")); }
    void qSetSession(const QString& s) {
        setConversation(employeeId_, s.isEmpty() ? std::nullopt : std::optional<std::string>(s.toStdString()));
    }
    QString qSessionId() const { return QString::fromStdString(sessionId().value_or("")); }

    std::optional<std::string> projectInView() const;
    std::string conversationKey() const;
    // Starts the reads again when the conversation or the project changed (and the page
    // read when `limit` did).
    void follow();
    void followPage();
    // The app connections of the employee's workspace, which tool phrases name.
    void followApps();
    void takeDelivery(TranscriptDelivery delivery);
    void takeRecord(std::optional<SessionRecord> record, bool office);
    void takeDecisions();
    void updateLive();
    // Which shown turns are live, and the session whose tail they show; whether any changed.
    bool takeLiveTurns();
    void updateLiveTail();
    // The part of the tail's streamed text that the live turn does not show as items yet.
    QString unshownTail(const std::string& streamed) const;
    void trimLiveTail();
    // Starts a rest unless one runs; at its end, lands what waited and rests again if any did.
    void restStream();
    void landStream();
    // Shows the rows and the tail's text that wait for the rest, now.
    void landHeld();
    // Whether the events that joined the page's end only add streamed text to live turns.
    bool onlyStreamed(size_t added) const;
    void rebuild();
    // The session of each turn, from the first event of its run that names one.
    void takeTurnSessions();
    void layoutRows();
    // The shown rows over the rows and the turns' item lists.
    void layoutShownRows();
    QVariantMap turnData(const ChatTurn& turn, bool isLive, const std::optional<int64_t>& newestPlan);
    std::vector<ShownRow> turnParts(const QVariantMap& turn, const KeyedListModel<TurnItemRow>& items) const;
    void fillItems(KeyedListModel<TurnItemRow>& list, const ChatTurn& turn, bool running,
                   const std::optional<int64_t>& newestPlan);
    QString bubbleText(const std::string& stored) const;
    std::string firstName() const;
    ToolPhrase::Names phraseNames() const;
    QString dayLabel(Timestamp date, Timestamp now);

    // A turn's row as last built, reused while its inputs are the same.
    struct TurnCache {
        bool built = false;
        // ChatTurn::revision of the turn drawn.
        uint64_t revision = 0;
        bool isLive = false;
        std::optional<int64_t> newestPlan;
        QVariantMap data;
        // Its shown rows (opener, items, end), the first without its gap: a turn that did
        // not change lends them as they are.
        std::vector<ShownRow> parts;
    };

    std::string employeeId_;
    std::optional<std::string> session_;
    std::string locale_;
    std::optional<std::string> followedKey_;
    size_t limit_ = kPageSize;
    size_t pageLimit_ = 0;
    std::set<std::string> retried_;
    ValueObservationHandle pageObservation_, recordObservation_, queueObservation_, appsObservation_;
    std::string appsCompany_;
    std::vector<AppConnection> apps_;
    int namesVersion_ = 0;
    bool loaded_ = false;
    TranscriptPage page_;
    std::vector<ChatTurn> turns_;
    std::optional<SessionRecord> record_;
    std::vector<Message> queued_;
    std::vector<InboxItem> decisions_;
    bool live_ = false;
    // The session of each turn shown (by run id); the turns whose session runs them now,
    // the newest of each running session; the session the tail streams from.
    std::map<std::string, std::string> turnSessions_;
    std::set<std::string> liveTurns_;
    std::optional<std::string> tailSession_;
    QString liveText_, liveStatus_;
    // The streamed text the tail was last told, before what the items show is taken off.
    std::string streamed_;
    // A streaming turn's new text rows and the tail's text land together, at most once per
    // rest however fast the agent streams: each landing lays the chat out and draws it again.
    // The agent's steps and their results rest with the text; what the CEO does and a turn
    // starting or ending land at once.
    bool streamResting_ = false;
    bool rowsPending_ = false;
    bool tailPending_ = false;
    bool held_ = false;
    // What a hold kept back: the shown rows, the live tail.
    bool shownStale_ = false;
    bool tailStale_ = false;
    // The page's observation was ended by a hold.
    bool pageParked_ = false;
    void tellLiveTail();
    KeyedListModel<TranscriptRow>* rows_;
    KeyedListModel<ShownRow>* shown_;
    std::map<std::string, KeyedListModel<TurnItemRow>*> items_;
    std::map<std::string, TurnCache> turnCache_;
    std::map<std::pair<qint64, qint64>, QString> dayLabels_;
};

} // namespace didid
