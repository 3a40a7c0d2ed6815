#pragma once

// The Agents pane: the application's runtime limits as the engine holds them. Each control
// changes one field through the office's engine, which stores the settings and puts them in force
// (off this thread); the pane then shows what the engine holds. While a change runs the
// controls do nothing; a failure is a toast and the pane keeps the settings in force.
// Main thread only.

#include "agent/session/RuntimeSettings.h"
#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

struct SettingsChoice {
    QString label;
    QVariant value;
    bool operator==(const SettingsChoice&) const = default;
};

// "Keep idle processes for": the four fixed lengths, and a fifth for a stored length that
// is none of them.
std::vector<SettingsChoice> idleChoices(int64_t seconds);
std::vector<SettingsChoice> stallChoices();
std::vector<SettingsChoice> settingSourceChoices();
// The position of `value` among the choices, or -1.
int choiceIndex(const std::vector<SettingsChoice>& choices, const QVariant& value);
// A stepper's next value inside [low, high], or none when it would not move.
std::optional<int64_t> steppedValue(int64_t value, int64_t step, int64_t low, int64_t high);
// "Tool output kept" as typed (in the locale's digit grouping or plain), or none when it is
// not a whole number; stored at 1000 at least.
std::optional<int64_t> toolOutputValue(const QString& text, const QLocale& locale);
int64_t storedToolOutput(int64_t typed);

class AgentsSettingsModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(int maxConcurrentAgents READ maxConcurrentAgents NOTIFY settingsChanged)
    Q_PROPERTY(int maxWarmProcesses READ maxWarmProcesses NOTIFY settingsChanged)
    Q_PROPERTY(bool autoResumeAfterCrash READ autoResumeAfterCrash NOTIFY settingsChanged)
    Q_PROPERTY(QString toolOutputText READ toolOutputText NOTIFY settingsChanged)
    // {label, value} lists and the chosen position (-1: none).
    Q_PROPERTY(QVariantList idleChoices READ qIdleChoices NOTIFY settingsChanged)
    Q_PROPERTY(int idleIndex READ idleIndex NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList stallChoices READ qStallChoices CONSTANT)
    Q_PROPERTY(int stallIndex READ stallIndex NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList sourceChoices READ qSourceChoices CONSTANT)
    Q_PROPERTY(int sourceIndex READ sourceIndex NOTIFY settingsChanged)
    Q_PROPERTY(bool canRestore READ canRestore NOTIFY settingsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit AgentsSettingsModel(QObject* parent = nullptr);
    AgentsSettingsModel(AppModel* model, QObject* parent = nullptr);

    const RuntimeSettings& settings() const { return settings_; }
    int maxConcurrentAgents() const { return int(settings_.maxConcurrentAgents); }
    int maxWarmProcesses() const { return int(settings_.maxWarmProcesses); }
    bool autoResumeAfterCrash() const { return settings_.autoResumeAfterCrash; }
    QString toolOutputText() const;
    int idleIndex() const;
    int stallIndex() const;
    int sourceIndex() const;
    bool canRestore() const { return !(settings_ == RuntimeSettings()); }
    bool busy() const { return busy_; }

    Q_INVOKABLE void stepConcurrent(int step);
    Q_INVOKABLE void stepWarmProcesses(int step);
    Q_INVOKABLE void chooseIdle(int index);
    Q_INVOKABLE void chooseStall(int index);
    Q_INVOKABLE void chooseSources(int index);
    Q_INVOKABLE void setAutoResume(bool on);
    // False, and nothing written, when the text is not a whole number.
    Q_INVOKABLE bool commitToolOutput(const QString& text);
    Q_INVOKABLE void restoreDefaults();

Q_SIGNALS:
    void settingsChanged();
    void busyChanged();

private:
    // Takes the settings in force.
    void start() override;
    void change(std::function<void(RuntimeSettings&)> edit);
    void setBusy(bool on);
    QVariantList qIdleChoices() const;
    QVariantList qStallChoices() const;
    QVariantList qSourceChoices() const;

    RuntimeSettings settings_;
    bool busy_ = false;
};

} // namespace didid
