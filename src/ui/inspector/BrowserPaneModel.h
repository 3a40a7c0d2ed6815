#pragma once

// What the live view of one agent browser shows: its title and address texts, whether it
// is live, who is in control, and its newest steps as a list kept by id. Bound to the
// browser by its properties, so anything with the agent browser's properties serves.
// Main thread only.

#include "ui/model/KeyedListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace didid {

class BrowserPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY sessionChanged)
    // The time the live rule compares with (ms since the epoch); tick() moves it to now.
    Q_PROPERTY(qint64 now READ now WRITE setNow NOTIFY changed)
    Q_PROPERTY(QString employeeId READ employeeId NOTIFY changed)
    Q_PROPERTY(QString first READ first NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(bool blank READ blank NOTIFY changed)
    Q_PROPERTY(QString addressHost READ addressHost NOTIFY changed)
    Q_PROPERTY(QString addressRest READ addressRest NOTIFY changed)
    Q_PROPERTY(QString addressPlain READ addressPlain NOTIFY changed)
    Q_PROPERTY(QString schemeSymbol READ schemeSymbol NOTIFY changed)
    Q_PROPERTY(bool opensOutside READ opensOutside NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool inControl READ inControl NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(qint64 lastUsedMs READ lastUsedMs NOTIFY changed)
    Q_PROPERTY(QString controlLabel READ controlLabel NOTIFY changed)
    Q_PROPERTY(QString controlHelp READ controlHelp NOTIFY changed)
    // The newest 30 steps, newest first: id, text, time (short), newest.
    Q_PROPERTY(QObject* steps READ steps CONSTANT)

public:
    static constexpr int shownSteps = 30;

    explicit BrowserPaneModel(QObject* parent = nullptr);

    QObject* session() const { return session_; }
    void setSession(QObject* s);
    qint64 now() const { return now_; }
    void setNow(qint64 ms);

    QString employeeId() const;
    QString first() const;
    QString title() const;
    QString subtitle() const;
    QString url() const;
    bool blank() const;
    QString addressHost() const;
    QString addressRest() const;
    QString addressPlain() const;
    QString schemeSymbol() const;
    bool opensOutside() const;
    bool loading() const;
    bool live() const;
    bool inControl() const;
    QString statusText() const;
    qint64 lastUsedMs() const;
    QString controlLabel() const;
    QString controlHelp() const;
    KeyedListModel<QVariantMap>* stepRows() const { return steps_; }
    QObject* steps() const { return steps_; }

    Q_INVOKABLE void tick();
    Q_INVOKABLE void toggleControl();
    // Act on the page directly, not through the agent's operations.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void reload();
    // Opens the page in the CEO's own web browser (web addresses only).
    Q_INVOKABLE bool openOutside();

Q_SIGNALS:
    void sessionChanged();
    void changed();

private Q_SLOTS:
    void refresh();

private:
    QString text(const char* name) const;
    void refreshSteps();

    QPointer<QObject> session_;
    qint64 now_;
    KeyedListModel<QVariantMap>* steps_;
};

} // namespace didid
