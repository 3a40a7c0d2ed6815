#pragma once

// The Mobile settings pane over the companion server's port: the switch, the status line,
// the pairing card (QR link, six-digit code, countdown), the paired phones and the facts a
// phone needs away from home. It follows the server through the application's
// `companionChanged`;
// while the pairing card shows, a one-second tick moves the countdown and replaces an
// expired window. The texts are pure functions, tested as tables.

#include "ui/app/AppBound.h"
#include "ui/model/Ports.h"
#include "ui/model/KeyedListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

namespace MobileText {
using Time = std::chrono::sys_time<std::chrono::milliseconds>;
QString status(const CompanionView& v);
// "Connected now" / "Last seen …" / "Not seen yet", "paired …", "key …", joined by " · ".
QString caption(const CompanionView::Phone& phone, bool online, Time now, const std::string& locale);
// Whole minutes and seconds left ("10:00", "0:59"); "0:00" once past.
QString remaining(Time expiresAt, Time now);
// "123 456".
QString code(const std::string& digits);
QString addresses(const std::vector<std::string>& all);
// The most recently paired first; equal dates keep the server's order.
std::vector<CompanionView::Phone> ordered(std::vector<CompanionView::Phone> phones);
} // namespace MobileText

struct MobilePhoneRow {
    QString id;
    QString name;
    QString caption;
    bool operator==(const MobilePhoneRow&) const = default;
};

class MobilePaneModel : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(QString switchCaption READ switchCaption NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool showPairing READ showPairing NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
    // Styled text (bold marks) with the computer's name escaped.
    Q_PROPERTY(QString instructions READ instructions NOTIFY changed)
    // Whether the card has a live window now, its code as "123 456", the countdown and the
    // link the QR code carries ("" while the server has no port).
    Q_PROPERTY(bool hasWindow READ hasWindow NOTIFY tick)
    Q_PROPERTY(QString code READ code NOTIFY tick)
    Q_PROPERTY(QString countdown READ countdown NOTIFY tick)
    Q_PROPERTY(QString pairingLink READ pairingLink NOTIFY tick)
    Q_PROPERTY(KeyedListBase* phones READ phones CONSTANT)
    Q_PROPERTY(QString addresses READ addresses NOTIFY tick)
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed)
    // Set by the card while it is on screen: it keeps a live window and ticks.
    Q_PROPERTY(bool pairingShown READ pairingShown WRITE setPairingShown NOTIFY pairingShownChanged)

public:
    using Clock = std::function<MobileText::Time()>;
    explicit MobilePaneModel(QObject* parent = nullptr);
    MobilePaneModel(std::weak_ptr<CompanionPort> port, Clock clock, std::string locale, QObject* parent = nullptr);
    ~MobilePaneModel() override;

    bool available() const { return view_.has_value(); }
    bool enabled() const { return view_ && view_->enabled; }
    QString switchCaption() const;
    QString statusText() const;
    bool showPairing() const { return view_ && view_->enabled && view_->running; }
    QString serverName() const;
    QString instructions() const;
    bool hasWindow() const;
    QString code() const;
    QString countdown() const;
    QString pairingLink() const { return link_; }
    KeyedListBase* phones() const { return phones_; }
    QString addresses() const { return addresses_; }
    QString fingerprint() const;
    bool pairingShown() const { return pairingShown_; }
    void setPairingShown(bool shown);

    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void newCode();
    Q_INVOKABLE void revoke(const QString& phoneId);
    // Re-reads the server and moves the clock on (the timer's work; tests call it).
    Q_INVOKABLE void refresh();
    void advance();

Q_SIGNALS:
    void changed();
    void tick();
    void pairingShownChanged();

private:
    // Follows the companion of the model QML bound the pane to.
    void start() override;
    void readClock();

    // Weak: the application's services may go before a page still on screen.
    std::weak_ptr<CompanionPort> port_;
    Clock clock_;
    std::string locale_;
    std::optional<CompanionView> view_;
    MobileText::Time now_{};
    QString link_;
    QString addresses_;
    bool hadWindow_ = false;
    bool pairingShown_ = false;
    QTimer timer_;
    KeyedListModel<MobilePhoneRow>* phones_;
};

} // namespace didid
