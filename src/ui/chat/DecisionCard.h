#pragma once

// The chat's card for an open decision of the employee whose chat is shown: what is
// asked, the offered options, the note field and the inbox's answer buttons. The content
// is worked out in plain C++ (DecisionCardContent); DecisionCardModel gives it to QML for
// one item of the app model's snapshot and carries out the answers. Main thread.

#include "core/model/Inbox.h"
#include "ui/app/AppBound.h"
#include "ui/decisions/DecisionOptions.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

struct DecisionCardContent {
    std::string symbol;
    std::string kindLine;
    // "Wants to use " and the tool name in a fixed-width face, or the title alone.
    std::optional<std::string> toolName;
    std::string title;
    std::string body; // empty: no body shown
    std::optional<std::string> codeBlock;
    std::vector<DecisionOptionRow> options;
    std::optional<std::string> quoteLabel, quoteText;
    std::optional<std::string> hireLine;
    std::optional<std::string> placeholder;
    bool blocking = false;
    bool operator==(const DecisionCardContent&) const = default;

    static DecisionCardContent make(const InboxItem& item, const std::string& firstName);
};

class DecisionCardModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY itemIdChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)
    // Whether the item is still open in the snapshot.
    Q_PROPERTY(bool present READ present NOTIFY contentChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY contentChanged)
    Q_PROPERTY(QString kindLine READ kindLine NOTIFY contentChanged)
    Q_PROPERTY(QString toolName READ toolName NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString body READ body NOTIFY contentChanged)
    Q_PROPERTY(QString codeBlock READ codeBlock NOTIFY contentChanged)
    // {index, text, recommended, last}
    Q_PROPERTY(QVariantList options READ options NOTIFY contentChanged)
    Q_PROPERTY(QString quoteLabel READ quoteLabel NOTIFY contentChanged)
    Q_PROPERTY(QString quoteText READ quoteText NOTIFY contentChanged)
    Q_PROPERTY(QString hireLine READ hireLine NOTIFY contentChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY contentChanged)
    Q_PROPERTY(bool blocking READ blocking NOTIFY contentChanged)
    // {id, title, primary, enabled, leading, help}
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY buttonsChanged)
    // An answer of the item is on its way.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit DecisionCardModel(QObject* parent = nullptr);
    DecisionCardModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    QString itemId() const { return QString::fromStdString(itemId_); }
    void setItemId(const QString& id);
    QString note() const { return note_; }
    void setNote(const QString& note);

    const std::optional<InboxItem>& item() const { return item_; }
    const DecisionCardContent& content() const { return content_; }
    bool present() const { return item_.has_value(); }
    QString symbol() const { return q(content_.symbol); }
    QString kindLine() const { return q(content_.kindLine); }
    QString toolName() const { return q(content_.toolName.value_or("")); }
    QString title() const { return q(content_.title); }
    QString body() const { return q(content_.body); }
    QString codeBlock() const { return q(content_.codeBlock.value_or("")); }
    QVariantList options() const;
    QString quoteLabel() const { return q(content_.quoteLabel.value_or("")); }
    QString quoteText() const { return q(content_.quoteText.value_or("")); }
    QString hireLine() const { return q(content_.hireLine.value_or("")); }
    QString placeholder() const { return q(content_.placeholder.value_or("")); }
    bool blocking() const { return content_.blocking; }
    QVariantList buttons() const;
    bool busy() const;

    // An answer button; false when nothing went out (unknown or disabled button, or an
    // answer of the item already on its way).
    Q_INVOKABLE bool press(const QString& buttonId);
    // An offered option, sent as the answer exactly as stored.
    Q_INVOKABLE bool pickOption(int index);
    // Opens the item on the Inbox page.
    Q_INVOKABLE void openInInbox();

Q_SIGNALS:
    void itemIdChanged();
    void noteChanged();
    void contentChanged();
    void buttonsChanged();
    void busyChanged();

private:
    // What the constructors given a model do with it.
    void start() override;
    static QString q(const std::string& s) { return QString::fromStdString(s); }
    void rebuild();
    std::string firstName() const;

    std::string itemId_;
    QString note_;
    std::optional<InboxItem> item_;
    DecisionCardContent content_;
};

} // namespace didid
