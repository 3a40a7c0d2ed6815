#pragma once

// The agents' live events as the interface keeps them: the live reducer (streamed text,
// tools in use, running conversations, sub-agents, plan mode, slash commands), the pulses
// of messages sent in the open workspace (each gone after two seconds) and the last known
// slash commands, remembered across runs. Main thread only; the live maps notify on every
// in-place change with the mask of the fields it touched.

#include "core/db/ValueObservation.h"
#include "core/model/Apps.h"
#include "ui/model/Ports.h"
#include "ui/model/ToolPhrase.h"
#include "ui/model/LiveActivity.h"
#include "ui/model/UiValues.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppDatabase;
class AppSettings;
class LiveBridge;
class LiveFeed;
class MainAnchor;
class Runtime;
class UiTimers;
class WorkspaceDirectory;

class LiveState : public QObject {
    Q_OBJECT

public:
    // `directory` names the people a live phrase mentions; the open workspace's app
    // connections, read from `db` on the runtime's pool, name its apps (without a database
    // an app reads by its slug).
    LiveState(AppSettings& settings, std::shared_ptr<UiTimers> timers, const WorkspaceDirectory& directory,
              std::shared_ptr<AppDatabase> db = {}, Runtime* runtime = nullptr, QObject* parent = nullptr);
    ~LiveState() override;

    // Takes the feed's events in batches from here on.
    void subscribe(const std::shared_ptr<LiveFeed>& feed, std::shared_ptr<MainAnchor> anchor);
    // Only messages sent in this workspace pulse, and live phrases name its apps.
    void setWorkspace(std::optional<std::string> companyId);

    void handleLive(const LiveEvent& event);
    // Plan mode of a conversation as asked for, shown before the agent's own event
    // confirms it.
    void setPlanMode(const std::string& sessionId, bool on);
    // What the employee (or the conversation) is doing now, as a phrase.
    std::optional<std::string> liveActivity(const std::string& employeeId) const;
    std::optional<std::string> liveActivity(const std::string& sessionId, bool bySession) const;
    std::optional<std::string> liveSessionOwner(const std::string& sessionId) const;
    const LiveActivity& live() const { return live_; }
    const std::vector<Pulse>& pulses() const { return pulses_; }
    const std::optional<std::vector<std::string>>& knownSlashCommands() const { return knownSlashCommands_; }
    // While a change is told: whether it can concern `employeeId`. An event about one
    // employee concerns no other, so a page that shows one employee skips the events of
    // every colleague; a change that is no one's (the apps' names) concerns everyone.
    bool concerns(const std::string& employeeId) const { return !telling_ || *telling_ == employeeId; }

Q_SIGNALS:
    // `fields` is a mask of LiveActivity::Field.
    void liveChanged(unsigned fields);
    // The same, told first, for an event about one employee: pages that show many
    // employees update only that one's row.
    void employeeLiveChanged(const std::string& employeeId, unsigned fields);
    void pulsesChanged();
    void knownSlashCommandsChanged();

private:
    ToolPhrase::Names phraseNames() const;
    // liveChanged, with `employee` the one the change is about (null: no one's).
    void tell(unsigned fields, const std::string* employee);
    void takeApps(std::vector<AppConnection> apps);

    AppSettings& settings_;
    std::shared_ptr<UiTimers> timers_;
    const WorkspaceDirectory& directory_;
    std::shared_ptr<AppDatabase> db_;
    Runtime* runtime_;
    std::shared_ptr<MainAnchor> anchor_;
    std::optional<std::string> workspace_;
    ValueObservationHandle appsObservation_;
    std::vector<AppConnection> apps_;
    LiveActivity live_;
    std::vector<Pulse> pulses_;
    std::optional<std::vector<std::string>> knownSlashCommands_;
    std::unique_ptr<LiveBridge> bridge_;
    // The employee of the change being told; null outside one or for no one's.
    const std::string* telling_ = nullptr;
};

} // namespace didid
