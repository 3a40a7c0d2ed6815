#pragma once

// The chat's card of a sub-agent call: its task, whether it runs, finished or failed, what
// it does now, its report, and its figures. Stored and live state are joined in plain C++
// (SubagentCardContent): a stored finished record is trusted first, then the live record,
// then the call's own result and the turn's state. SubagentCardModel gives it to QML and
// follows the app model's live sub-agents. Main thread.

#include "core/model/RunEvent.h"
#include "ui/app/AppBound.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace didid {

class AppModel;
struct LiveActivity;

struct SubagentCall {
    std::string input; // the call's JSON input
    std::optional<std::string> toolUseId;
    bool hasResult = false;
    std::string resultText;
    bool resultIsError = false;
    size_t childCount = 0;
    // The phrase of the last of the sub-agent's own calls; empty when it made none.
    std::string lastChildPhrase;
    // The last of the sub-agent's own texts.
    std::optional<std::string> lastNote;
    std::optional<SubagentEvent> stored;
    // The turn holding the call is still running.
    bool live = false;
};

struct SubagentCardContent {
    enum class Phase { running, done, failed };
    Phase phase = Phase::running;
    std::string title;
    std::string meta;
    std::optional<std::string> progress; // while running
    std::optional<std::string> report;   // once done or failed
    bool longReport = false;             // 221 characters or more: More/Less
    std::optional<std::string> stats;    // "5 steps · 1.5k tokens"
    bool stepsRow = false;               // children or figures
    bool stepsEnabled = false;           // children
    bool operator==(const SubagentCardContent&) const = default;

    static SubagentCardContent make(const SubagentCall& call, const std::optional<SubagentEvent>& liveEvent);
    // The live record of the call in the session's live sub-agents, when there is one.
    static std::optional<SubagentEvent> liveEvent(const LiveActivity& live, const std::optional<std::string>& session,
                                                  const std::optional<std::string>& toolUseId);
    static std::string agentLabel(const std::optional<std::string>& agentType);
    // Minutes and seconds: "2m 5s", "45s", "3m".
    static std::string duration(int64_t ms);
};

class SubagentCardModel : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString session READ session WRITE setSession NOTIFY inputChanged)
    Q_PROPERTY(QString toolUseId READ toolUseId WRITE setToolUseId NOTIFY inputChanged)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(bool hasResult READ hasResult WRITE setHasResult NOTIFY inputChanged)
    Q_PROPERTY(QString resultText READ resultText WRITE setResultText NOTIFY inputChanged)
    Q_PROPERTY(bool resultIsError READ resultIsError WRITE setResultIsError NOTIFY inputChanged)
    Q_PROPERTY(int childCount READ childCount WRITE setChildCount NOTIFY inputChanged)
    Q_PROPERTY(QString lastChildPhrase READ lastChildPhrase WRITE setLastChildPhrase NOTIFY inputChanged)
    // The last note; empty: none.
    Q_PROPERTY(QString lastNote READ lastNote WRITE setLastNote NOTIFY inputChanged)
    // The stored sub-agent event as its JSON text; empty: none.
    Q_PROPERTY(QString storedEvent READ storedEvent WRITE setStoredEvent NOTIFY inputChanged)
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY inputChanged)
    // "running", "done" or "failed".
    Q_PROPERTY(QString phase READ phase NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString meta READ meta NOTIFY contentChanged)
    Q_PROPERTY(QString progress READ progress NOTIFY contentChanged)
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY contentChanged)
    Q_PROPERTY(QString report READ report NOTIFY contentChanged)
    Q_PROPERTY(bool longReport READ longReport NOTIFY contentChanged)
    Q_PROPERTY(QString stats READ stats NOTIFY contentChanged)
    Q_PROPERTY(bool stepsRow READ stepsRow NOTIFY contentChanged)
    Q_PROPERTY(bool stepsEnabled READ stepsEnabled NOTIFY contentChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit SubagentCardModel(QObject* parent = nullptr);
    explicit SubagentCardModel(AppModel* model, QObject* parent = nullptr);

    QString session() const { return session_; }
    void setSession(const QString& v) { setField(session_, v); }
    QString toolUseId() const { return toolUseId_; }
    void setToolUseId(const QString& v) { setField(toolUseId_, v); }
    QString input() const { return input_; }
    void setInput(const QString& v) { setField(input_, v); }
    bool hasResult() const { return hasResult_; }
    void setHasResult(bool v) { setField(hasResult_, v); }
    QString resultText() const { return resultText_; }
    void setResultText(const QString& v) { setField(resultText_, v); }
    bool resultIsError() const { return resultIsError_; }
    void setResultIsError(bool v) { setField(resultIsError_, v); }
    int childCount() const { return childCount_; }
    void setChildCount(int v) { setField(childCount_, v); }
    QString lastChildPhrase() const { return lastChildPhrase_; }
    void setLastChildPhrase(const QString& v) { setField(lastChildPhrase_, v); }
    QString lastNote() const { return lastNote_; }
    void setLastNote(const QString& v) { setField(lastNote_, v); }
    QString storedEvent() const { return storedEvent_; }
    void setStoredEvent(const QString& v) { setField(storedEvent_, v); }
    bool live() const { return live_; }
    void setLive(bool v) { setField(live_, v); }

    const SubagentCardContent& content() const { return content_; }
    QString phase() const;
    QString title() const { return q(content_.title); }
    QString meta() const { return q(content_.meta); }
    QString progress() const { return q(content_.progress.value_or("")); }
    bool hasReport() const { return content_.report.has_value(); }
    QString report() const { return q(content_.report.value_or("")); }
    bool longReport() const { return content_.longReport; }
    QString stats() const { return q(content_.stats.value_or("")); }
    bool stepsRow() const { return content_.stepsRow; }
    bool stepsEnabled() const { return content_.stepsEnabled; }

Q_SIGNALS:
    void inputChanged();
    void contentChanged();

private:
    // What the constructors given a model do with it.
    void start() override;
    template <class T> void setField(T& field, const T& value) {
        if (field == value) return;
        field = value;
        Q_EMIT inputChanged();
        rebuild();
    }
    static QString q(const std::string& s) { return QString::fromStdString(s); }
    void rebuild();

    QString session_, toolUseId_, input_, resultText_, lastChildPhrase_, lastNote_, storedEvent_;
    bool hasResult_ = false, resultIsError_ = false, live_ = false;
    int childCount_ = 0;
    SubagentCardContent content_;
    bool built_ = false;
};

} // namespace didid
