/*
 * Turns batches of agent events into state the pages can read and signals that say what moved.
 * Events arrive through the bridge into handleLive, which either makes a short-lived pulse or
 * feeds the reducer, whose returned mask of fields decides whether anyone is told. Changes to the
 * reducer's state are announced through tell, which also records whose change it is while
 * listeners run. The open workspace filters the pulses and supplies the app names that live
 * phrases use.
 */
#include "ui/app/LiveState.h"

#include "core/query/QOrg.h"
#include "core/util/Time.h"
#include "ui/model/Ports.h"
#include "ui/app/WorkspaceDirectory.h"
#include "ui/bridge/LiveBridge.h"
#include "ui/bridge/MainThread.h"
#include "ui/model/ToolPhrase.h"
#include "ui/model/AppSettings.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace didid {

// knownSlashCommands_ is read through settings_, so settings_ must stay declared before it in the
// class.
LiveState::LiveState(AppSettings& settings, std::shared_ptr<UiTimers> timers, const WorkspaceDirectory& directory,
                     std::shared_ptr<AppDatabase> db, Runtime* runtime, QObject* parent)
    : QObject(parent), settings_(settings), timers_(std::move(timers)), directory_(directory), db_(std::move(db)),
      runtime_(runtime), anchor_(MainAnchor::make(this)),
      knownSlashCommands_(settings_.stringList("slashCommands.lastKnown")) {}

// The anchor is cleared first, so an answer already on its way no longer reaches this object.
LiveState::~LiveState() {
    anchor_->clear();
    appsObservation_.cancel();
}

void LiveState::setWorkspace(std::optional<std::string> companyId) {
    // The same workspace is skipped only if its observation runs or could not be started at all;
    // otherwise asking again restarts it.
    if (companyId == workspace_ && (appsObservation_.active() || !db_ || !runtime_)) return;
    workspace_ = std::move(companyId);
    appsObservation_.cancel();
    // The old workspace's app names go at once, not when the first read of the new one arrives.
    takeApps({});
    if (!workspace_ || !db_ || !runtime_) return;
    // The query gets its own copy of the id, because it runs off the main thread and workspace_
    // may change meanwhile.
    std::string company = *workspace_;
    appsObservation_ = observeOnMain<std::vector<AppConnection>>(
        anchor_, db_, *runtime_, [company](Connection& c) { return Q::appConnections(c, company); },
        [this](std::vector<AppConnection> apps) { takeApps(std::move(apps)); }, true);
}

void LiveState::takeApps(std::vector<AppConnection> apps) {
    if (apps == apps_) return;
    apps_ = std::move(apps);
    // The tools in use read again with the apps' names.
    if (!live_.lastTool.empty() || !live_.sessionTool.empty())
        tell(LiveActivity::fLastTool | LiveActivity::fSessionTool, nullptr);
}

void LiveState::subscribe(const std::shared_ptr<LiveFeed>& feed, std::shared_ptr<MainAnchor> anchor) {
    bridge_ = std::make_unique<LiveBridge>(feed, std::move(anchor), [this](const std::vector<LiveEvent>& events) {
        for (const auto& e : events)
            handleLive(e);
    });
}

void LiveState::handleLive(const LiveEvent& event) {
    // A sent message only makes a pulse and never reaches the reducer; one from another workspace
    // is dropped.
    if (auto sent = event.as<LiveEvent::MessageSent>()) {
        if (!workspace_ || sent->companyId != *workspace_) return;
        auto pulse = Pulse::make(sent->act, sent->from, sent->to, systemClock().now());
        auto id = pulse.id;
        pulses_.push_back(std::move(pulse));
        Q_EMIT pulsesChanged();
        timers_->after(std::chrono::seconds(2), this, [this, id] {
            // Removal goes by id, since other pulses may have come or gone before the timer fires.
            std::erase_if(pulses_, [&](const Pulse& p) { return p.id == id; });
            Q_EMIT pulsesChanged();
        });
        return;
    }
    std::optional<std::vector<std::string>> commands;
    unsigned fields = live_.apply(event, &commands);
    // An engaged but empty list still replaces the known one; only an event that carries no list
    // leaves it alone.
    if (commands && knownSlashCommands_ != commands) {
        knownSlashCommands_ = commands;
        Q_EMIT knownSlashCommandsChanged();
    }
    if (commands) settings_.setStringList("slashCommands.lastKnown", *commands);
    if (!fields) return;
    auto employee = std::visit(
        [](const auto& e) -> std::optional<std::string> {
            // Checked at compile time for each event type: one without an employeeId field yields
            // no employee, and its change then concerns everyone.
            if constexpr (requires { e.employeeId; })
                return e.employeeId;
            else
                return std::nullopt;
        },
        event.value);
    if (employee) Q_EMIT employeeLiveChanged(*employee, fields);
    tell(fields, employee ? &*employee : nullptr);
}

// The pointer is only borrowed for the duration of the signal. If a listener told about employee A
// calls setPlanMode, the inner call sets null, and A is back for the listeners that follow.
void LiveState::tell(unsigned fields, const std::string* employee) {
    // Restored after: a listener may cause a change of its own while this one is told.
    const std::string* outer = std::exchange(telling_, employee);
    Q_EMIT liveChanged(fields);
    telling_ = outer;
}

// People by the directory, apps by the open workspace's connections.
ToolPhrase::Names LiveState::phraseNames() const {
    return {[this](const std::string& id) { return directory_.knownName(id); }, apps_};
}

void LiveState::setPlanMode(const std::string& sessionId, bool on) {
    // Both branches report whether the set really changed, so switching on a session that is
    // already on tells nobody.
    bool changed = on ? live_.planMode.insert(sessionId).second : live_.planMode.erase(sessionId) > 0;
    if (changed) tell(LiveActivity::fPlanMode, nullptr);
}

std::optional<std::string> LiveState::liveActivity(const std::string& employeeId) const {
    auto tool = live_.lastTool.find(employeeId);
    if (tool == live_.lastTool.end()) return std::nullopt;
    auto input = live_.lastToolInput.find(employeeId);
    // A tool with no recorded input is phrased from an empty JSON object.
    std::string json = input == live_.lastToolInput.end() ? "{}" : input->second;
    return ToolPhrase::make(tool->second, json, phraseNames()).text;
}

// The unnamed flag only selects this overload; its value is not read, so false looks up by session
// too.
std::optional<std::string> LiveState::liveActivity(const std::string& sessionId, bool) const {
    auto tool = live_.sessionTool.find(sessionId);
    if (tool == live_.sessionTool.end()) return std::nullopt;
    return ToolPhrase::make(tool->second.name, tool->second.input, phraseNames()).text;
}

std::optional<std::string> LiveState::liveSessionOwner(const std::string& sessionId) const {
    auto it = live_.sessionOwner.find(sessionId);
    if (it == live_.sessionOwner.end()) return std::nullopt;
    return it->second;
}

} // namespace didid
