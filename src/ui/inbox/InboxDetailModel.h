#pragma once

// The view model of the inbox's detail pane: one item, open or resolved, read from the
// database by id and drawn with the workspace snapshot; the note of the decision bar; the
// answers, sent through the inbox's responder; the deliverables' Copy and Open. Main
// thread.

#include "ui/app/AppBound.h"
#include "ui/inbox/InboxDetailContent.h"
#include "ui/model/PageModel.h"
#include "ui/model/Text.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace didid {

class AppModel;

class InboxDetailModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY itemIdChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)
    // The item was read (it exists).
    Q_PROPERTY(bool found READ found NOTIFY contentChanged)
    Q_PROPERTY(bool open READ open NOTIFY contentChanged)
    Q_PROPERTY(QString senderId READ senderId NOTIFY contentChanged)
    Q_PROPERTY(QString senderName READ senderName NOTIFY contentChanged)
    Q_PROPERTY(QString senderTitle READ senderTitle NOTIFY contentChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt NOTIFY contentChanged)
    Q_PROPERTY(QString kindLine READ kindLine NOTIFY contentChanged)
    Q_PROPERTY(QString toolName READ toolName NOTIFY contentChanged)
    Q_PROPERTY(QString titleLead READ titleLead NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(bool showsBody READ showsBody NOTIFY contentChanged)
    Q_PROPERTY(QString body READ body NOTIFY contentChanged)
    Q_PROPERTY(QString codeBlock READ codeBlock NOTIFY contentChanged)
    // {index, text, recommended, last}
    Q_PROPERTY(QVariantList options READ options NOTIFY contentChanged)
    Q_PROPERTY(QString optionsLabel READ optionsLabel NOTIFY contentChanged)
    Q_PROPERTY(QString quoteLabel READ quoteLabel NOTIFY contentChanged)
    Q_PROPERTY(QString quoteText READ quoteText NOTIFY contentChanged)
    // The proposed hire as the read-only hire card shows it; undefined without one.
    Q_PROPERTY(QVariant hireState READ hireState NOTIFY contentChanged)
    // {text, kind ("text", "web", "file"; "path" until its file was looked at), label, host}
    Q_PROPERTY(QVariantList deliverables READ deliverables NOTIFY deliverablesChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY contentChanged)
    Q_PROPERTY(QString statusWord READ statusWord NOTIFY contentChanged)
    // "Mar 3, 2026, 4:05 PM" in the user's locale; empty without a response time.
    Q_PROPERTY(QString respondedText READ respondedText NOTIFY contentChanged)
    Q_PROPERTY(QString response READ response NOTIFY contentChanged)
    Q_PROPERTY(QString taskKey READ taskKey NOTIFY contentChanged)
    Q_PROPERTY(QString taskHelp READ taskHelp NOTIFY contentChanged)
    // {id, title, primary, enabled, leading, help}
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY buttonsChanged)
    // An answer of the item is on its way: the buttons do nothing meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit InboxDetailModel(QObject* parent = nullptr);
    InboxDetailModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    QString itemId() const { return QString::fromStdString(itemId_); }
    void setItemId(const QString& id);
    QString note() const { return note_; }
    void setNote(const QString& note);

    const std::optional<InboxItem>& item() const { return item_; }
    const InboxDetailContent& content() const { return content_; }
    bool found() const { return item_.has_value(); }
    bool open() const { return item_ && content_.open; }
    QString senderId() const { return item_ && item_->fromEmployeeId ? qText(*item_->fromEmployeeId) : QString(); }
    QString senderName() const { return qText(content_.sender.name); }
    QString senderTitle() const { return qText(content_.sender.title.value_or("")); }
    QDateTime createdAt() const;
    QString kindLine() const { return qText(content_.kindLine); }
    QString toolName() const { return qText(content_.toolName.value_or("")); }
    QString titleLead() const { return qText(content_.titleLead); }
    QString title() const { return qText(content_.title); }
    bool showsBody() const { return content_.showsBody; }
    QString body() const { return qText(content_.body); }
    QString codeBlock() const { return qText(content_.codeBlock.value_or("")); }
    QVariantList options() const;
    QString optionsLabel() const { return qText(content_.optionsLabel); }
    QString quoteLabel() const { return qText(content_.quoteLabel.value_or("")); }
    QString quoteText() const { return qText(content_.quoteText.value_or("")); }
    QVariant hireState() const;
    QVariantList deliverables() const;
    QString placeholder() const { return qText(content_.placeholder.value_or("")); }
    QString statusWord() const { return qText(content_.statusWord); }
    QString respondedText() const;
    QString response() const { return qText(content_.response); }
    QString taskKey() const { return content_.task ? qText(content_.task->key) : QString(); }
    QString taskHelp() const { return content_.task ? qText(content_.task->help) : QString(); }
    QVariantList buttons() const;
    bool busy() const;

    // An answer button; false when nothing went out (unknown or disabled button, a resolved
    // item, or an answer of the item already on its way).
    Q_INVOKABLE bool press(const QString& buttonId);
    // The primary answer button, when the item offers an enabled one.
    Q_INVOKABLE bool pressPrimary();
    // An offered option of an open question, sent as the answer exactly as stored.
    Q_INVOKABLE bool pickOption(int index);
    // Opens the task the item is about.
    Q_INVOKABLE void openTask();
    // A deliverable's cleaned text onto the clipboard.
    Q_INVOKABLE void copyDeliverable(int index);
    // Opens a deliverable when it is a web address, or a folder or plain file inside the
    // workspace's folders (decided again at the click); false when it may not open.
    Q_INVOKABLE bool openDeliverable(int index);

    // The folders a deliverable path may lie in: the workspace's and the projects'.
    QStringList roots() const;

Q_SIGNALS:
    void itemIdChanged();
    void noteChanged();
    void contentChanged();
    void deliverablesChanged();
    void buttonsChanged();
    void busyChanged();
    // An answer given here went through: the item left the open inbox.
    void answered(const QString& itemId);
    // What "Open" handed to the system: kind "web" or "file", and the address or path.
    void opened(const QString& kind, const QString& target);

private:
    // What the constructors given a model do with it.
    void start() override;
    void watch();
    void itemDelivered(std::optional<InboxItem> item);
    void rebuild();
    void resolveDeliverables();
    std::optional<std::string> formerName() const;

    std::string itemId_;
    QString note_;
    std::optional<InboxItem> item_;
    InboxDetailContent content_;
    bool shownFound_ = false;
    // The deliverables shown, parsed at once and their paths decided on the pool, for these
    // texts and folders; a newer decision wins.
    std::vector<InboxDeliverable> shownDeliverables_;
    std::vector<std::string> deliverablesFor_;
    QStringList deliverableRoots_;
    uint64_t deliverablesSerial_ = 0;
    ValueObservationHandle watch_;
};

} // namespace didid
