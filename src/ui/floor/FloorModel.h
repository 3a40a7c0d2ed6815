#pragma once

// The Floor page: the header's title and subtitle, the brief to the chief of staff (kept
// until the office stored it), the three figures of the day, one card per employee
// updated row by row from the snapshot and the agents' live events, and the team feed.
// The cards' task and waiting picks are worked out once per snapshot; a live event only
// recomputes the lines it can change. Main thread only.

#include "ui/floor/FloorRules.h"
#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid {

class AppModel;

// One employee card as QML reads it.
struct FloorCard {
    std::string id;
    QString name;
    QString title;
    QVariantMap avatar;
    QString status;     // the status's stored name, for the avatar's dot
    QString statusWord; // empty for idle
    bool resumable = false;
    bool pinned = false;
    QString activityLead;
    int activityTone = 1; // 0 emphasised, 1 secondary, 2 tertiary
    QString activityRest;
    QString taskKey; // empty: no open task
    QString taskTitle;
    int subagents = 0;
    QString subagentHelp;
    bool operator==(const FloorCard&) const = default;
};

// One entry of the team feed.
struct FloorFeedRow {
    std::string id;
    QString authorName;
    QString avatarName;
    QVariantMap avatar;
    QString text; // Markdown, cut for the row
    QString when;
    QString taskId; // empty: a click does nothing
    bool operator==(const FloorFeedRow&) const = default;
};

class FloorModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY headerChanged)

    // The brief box: shown while the chief of staff is among the employees.
    Q_PROPERTY(bool hasChief READ hasChief NOTIFY chiefChanged)
    Q_PROPERTY(QString chiefName READ chiefName NOTIFY chiefChanged)
    Q_PROPERTY(QVariantMap chiefAvatar READ chiefAvatar NOTIFY chiefChanged)
    Q_PROPERTY(QString chiefStatus READ chiefStatus NOTIFY chiefChanged)
    Q_PROPERTY(QString briefPlaceholder READ briefPlaceholder NOTIFY chiefChanged)
    Q_PROPERTY(QString sendHelp READ sendHelp NOTIFY chiefChanged)
    Q_PROPERTY(QString brief READ brief WRITE setBrief NOTIFY briefChanged)
    // Something is typed (blanks count): the send circle takes the accent.
    Q_PROPERTY(bool briefTyped READ briefTyped NOTIFY briefChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY briefChanged)
    // The brief is being stored: the box takes no second send.
    Q_PROPERTY(bool sending READ sending NOTIFY briefChanged)

    // Three maps {value, caption, help, route}.
    Q_PROPERTY(QVariantList figures READ figures NOTIFY figuresChanged)
    // Rows {employeeId, name, title, avatar, status, statusWord, resumable, pinned,
    // activityLead, activityTone, activityRest, taskKey, taskTitle, subagents,
    // subagentHelp}, keyed by employee id, in the snapshot's order.
    Q_PROPERTY(KeyedListBase* cards READ cards CONSTANT)
    // Rows {entryId, authorName, avatarName, avatar, text, when, taskId}, newest first.
    Q_PROPERTY(KeyedListBase* feed READ feed CONSTANT)

public:
    // Made by QML: bound as QML begins it.
    explicit FloorModel(QObject* parent = nullptr);
    FloorModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    ~FloorModel() override;

    // The present moment the greeting and relative times are worked out from.
    void setClock(std::function<QDateTime()> now);

    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    bool hasChief() const { return !chiefId_.empty(); }
    QString chiefName() const { return chiefName_; }
    QVariantMap chiefAvatar() const { return chiefAvatar_; }
    QString chiefStatus() const { return chiefStatus_; }
    QString briefPlaceholder() const;
    QString sendHelp() const;
    QString brief() const { return brief_; }
    void setBrief(const QString& brief);
    bool briefTyped() const { return !brief_.isEmpty(); }
    bool canSend() const { return !sending_ && floor_page::canSend(brief_); }
    bool sending() const { return sending_; }
    QVariantList figures() const { return figures_; }
    KeyedListBase* cards() const { return cards_; }
    KeyedListBase* feed() const { return feed_; }
    const std::vector<FloorCard>& cardRows() const { return cards_->items(); }
    // How many times the page was worked out from the snapshot.
    int rebuilds() const { return rebuilds_; }
    const std::vector<FloorFeedRow>& feedRows() const { return feed_->items(); }

    // ---- Actions
    // The page came on screen: the greeting and relative times are worked out again.
    Q_INVOKABLE void refresh();
    // Hands the brief to the chief of staff; once stored, empties it and opens the
    // chief's page. A failure keeps it (and is a toast).
    Q_INVOKABLE void send();
    Q_INVOKABLE void openRoute(const QString& route);
    Q_INVOKABLE void openEmployee(const QString& id);
    // The pointer rests on the employee's card: their page is made ahead.
    Q_INVOKABLE void prepareEmployee(const QString& id);
    Q_INVOKABLE void pauseOrResume(const QString& id);
    Q_INVOKABLE void openSplit(const QString& id);
    Q_INVOKABLE void togglePin(const QString& id);
    Q_INVOKABLE void hire();
    Q_INVOKABLE void hireReport(const QString& id);
    Q_INVOKABLE void editWorkspace();
    Q_INVOKABLE void openFeedEntry(const QString& entryId);

Q_SIGNALS:
    void headerChanged();
    void chiefChanged();
    void briefChanged();
    void figuresChanged();

private:
    // Observes the model (when there is one) and builds the floor.
    void start() override;
    void snapshotChanged();
    // Only these employees' live status changed: their cards alone are read again.
    void statusChanged(const std::vector<std::string>& ids);
    void rebuildHeader();
    // The title and subtitle alone.
    void rebuildTitle();
    void rebuildCards();
    // The cards whose employees' live lines changed.
    void rebuildLiveCards();
    // Only the posts changed: the new ones are inserted, the oldest beyond the feed's length go.
    void updatesChanged();
    // Every row is worked out again, or only those not shown yet (the rest are kept as shown).
    void rebuildFeed(bool keepShown = false);
    void setSending(bool on);
    int hour() const { return now_().time().hour(); }
    const Employee* employee(const QString& id) const;

    std::function<QDateTime()> now_;
    QString title_;
    QString subtitle_ = QStringLiteral("Floor");
    std::string chiefId_;
    QString chiefName_;
    QString chiefFirstName_;
    QVariantMap chiefAvatar_;
    QString chiefStatus_;
    QString brief_;
    bool sending_ = false;
    QVariantList figures_;
    KeyedListModel<FloorCard>* cards_;
    KeyedListModel<FloorFeedRow>* feed_;

    // Per snapshot: each employee's card without its live lines, and its waiting detail.
    struct CardBase {
        FloorCard card;
        Employee employee;
        std::optional<std::string> waiting;
    };
    FloorCard liveCard(const CardBase& base) const;
    std::vector<CardBase> bases_;
    // The cards as shown, in the order of bases_.
    std::vector<FloorCard> shown_;
    // Employees whose live lines changed since the cards were last shown, each with whether
    // more than streamed text changed: streamed pieces come far faster than frames, so the
    // cards follow them once a frame, and once a card showed one, its further pieces rest a
    // while (a new tool, sub-agent or turn does not wait).
    std::map<std::string, bool> liveDirty_;
    QTimer livePace_;
    bool streamResting_ = false;
    std::vector<floor_page::FeedItem> feedItems_;
    // The feed's entries of finished and reviewed tasks, from the last snapshot.
    std::vector<floor_page::FeedItem> taskFeed_;
    std::set<std::string> namesAsked_;
    double ceoHue_ = 0;
    int rebuilds_ = 0;
};

} // namespace didid
