#pragma once

// How full an employee's conversation context is: the figures the dial, its tooltip and
// its popover show (ContextDialFigures, plain C++), and the dial's model for QML, whose one
// action starts a fresh conversation for the employee. Main thread.

#include "ui/app/AppBound.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>

namespace didid {

class AppModel;

struct ContextDialFigures {
    int64_t used = 0;
    int64_t window = 0;
    double fraction = 0; // capped at 1
    int percent = 0;
    // "secondary", "orange" (past 70 %) or "red" (past 90 %).
    std::string level;
    std::string tooltip; // "Context: 45.2k of 1M tokens"
    std::string line;    // "45.2k of 1M tokens used (5%)"

    // `sessionTokens` and `sessionWindow` are the session's, when there is one; the
    // employee's model gives the window otherwise (200,000 for a model not in the catalogue).
    static ContextDialFigures make(std::optional<int64_t> sessionTokens, std::optional<int64_t> sessionWindow,
                                   const std::string& employeeModel);
};

class ContextDialModel : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ employeeId WRITE setEmployeeId NOTIFY inputChanged)
    Q_PROPERTY(bool hasSession READ hasSession WRITE setHasSession NOTIFY inputChanged)
    // Token counts as QML numbers (whole numbers well inside a double's exact range).
    Q_PROPERTY(double usedTokens READ usedTokens WRITE setUsedTokens NOTIFY inputChanged)
    Q_PROPERTY(double sessionWindow READ sessionWindow WRITE setSessionWindow NOTIFY inputChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY figuresChanged)
    Q_PROPERTY(int percent READ percent NOTIFY figuresChanged)
    Q_PROPERTY(QString level READ level NOTIFY figuresChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY figuresChanged)
    Q_PROPERTY(QString line READ line NOTIFY figuresChanged)
    // Off while the employee is working.
    Q_PROPERTY(bool canReset READ canReset NOTIFY figuresChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit ContextDialModel(QObject* parent = nullptr);
    explicit ContextDialModel(AppModel* model, QObject* parent = nullptr);

    QString employeeId() const { return QString::fromStdString(employeeId_); }
    void setEmployeeId(const QString& v);
    bool hasSession() const { return hasSession_; }
    void setHasSession(bool v);
    double usedTokens() const { return static_cast<double>(used_); }
    void setUsedTokens(double v);
    double sessionWindow() const { return static_cast<double>(window_); }
    void setSessionWindow(double v);

    const ContextDialFigures& figures() const { return figures_; }
    double fraction() const { return figures_.fraction; }
    int percent() const { return figures_.percent; }
    QString level() const { return QString::fromStdString(figures_.level); }
    QString tooltip() const { return QString::fromStdString(figures_.tooltip); }
    QString line() const { return QString::fromStdString(figures_.line); }
    bool canReset() const { return canReset_; }

    // Ends the employee's agent processes and retires its conversations other than chats;
    // not awaited, a failure is told to the CEO.
    Q_INVOKABLE void startFresh();

Q_SIGNALS:
    void inputChanged();
    void figuresChanged();

private:
    // What the constructors given a model do with it.
    void start() override;
    void rebuild();

    std::string employeeId_;
    bool hasSession_ = false;
    int64_t used_ = 0;
    int64_t window_ = 0;
    ContextDialFigures figures_;
    bool canReset_ = false;
};

} // namespace didid
