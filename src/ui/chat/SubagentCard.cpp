/*
 * Turns a sub-agent call into the texts and flags of its card. The model copies its properties
 * into a SubagentCall, looks up the live record by session and tool-use id, and hands both to
 * SubagentCardContent::make. There the phase is settled early, because report, progress and meta
 * depend on it. An edited property or a change of the live sub-agents repeats the whole
 * computation, and after the first build contentChanged goes out only when the outcome differs.
 */
#include "ui/chat/SubagentCard.h"

#include "ui/shared/TokenText.h"

#include "core/text/TextUtil.h"
#include "core/util/Unicode.h"
#include "ui/app/AppModel.h"
#include "ui/chat/ContextDial.h"
#include "ui/model/LiveActivity.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace didid {

namespace {

// Each key stays optional so that make can tell a missing key from a given one and fall back to
// the stored event.
struct SubagentInputKeys {
    std::optional<std::string> description, agentType;
    std::optional<bool> background;
};

SubagentInputKeys subagentInputKeys(const std::string& input) {
    SubagentInputKeys keys;
    // With exceptions turned off, malformed text gives a discarded value instead of a throw, and
    // the caller gets empty keys.
    auto parsed = nlohmann::json::parse(input, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return keys;
    // The type is checked before get, which throws on a mismatch; a key of the wrong type counts
    // as missing.
    if (auto it = parsed.find("description"); it != parsed.end() && it->is_string()) keys.description = it->get<std::string>();
    if (auto it = parsed.find("subagent_type"); it != parsed.end() && it->is_string()) keys.agentType = it->get<std::string>();
    if (auto it = parsed.find("run_in_background"); it != parsed.end() && it->is_boolean()) keys.background = it->get<bool>();
    return keys;
}

// First character upper case, the rest as it is (or lower case with `lowerRest`).
std::string subagentCapitalised(std::string_view word, bool lowerRest) {
    // Splitting into graphemes keeps a first character of several bytes whole when it is
    // upper-cased.
    auto chars = graphemes(word);
    if (chars.empty()) return {};
    std::string out = uppercased(chars.front());
    for (size_t i = 1; i < chars.size(); ++i) out += lowerRest ? lowercased(chars[i]) : chars[i];
    return out;
}

} // namespace

std::string SubagentCardContent::agentLabel(const std::optional<std::string>& agentType) {
    if (!agentType) return "Sub-agent";
    if (*agentType == "general-purpose") return "General";
    if (*agentType == "Explore") return "Explorer";
    if (*agentType == "Plan") return "Planner";
    std::string spaced = *agentType;
    std::replace(spaced.begin(), spaced.end(), '-', ' ');
    std::string out;
    size_t start = 0;
    // Takes one word per pass and puts the space back before each word but the first.
    // "code-reviewer" becomes "code reviewer" of 13 bytes: 0 to 4 gives "Code", 5 to 13 gives "
    // Reviewer", and start 14 ends the loop.
    while (start <= spaced.size()) {
        size_t end = spaced.find(' ', start);
        if (end == std::string::npos) end = spaced.size();
        if (start > 0) out += ' ';
        out += subagentCapitalised(std::string_view(spaced).substr(start, end - start), true);
        start = end + 1;
    }
    return out;
}

std::string SubagentCardContent::duration(int64_t ms) {
    // Negative times count as 0 and part seconds are dropped: 125999 ms is 125 s, shown as "2m
    // 5s", and 900 ms shows as "0s".
    int64_t seconds = std::max<int64_t>(ms, 0) / 1000;
    int64_t m = seconds / 60, s = seconds % 60;
    if (m == 0) return std::to_string(s) + "s";
    return std::to_string(m) + "m" + (s > 0 ? " " + std::to_string(s) + "s" : "");
}

std::optional<SubagentEvent> SubagentCardContent::liveEvent(const LiveActivity& live,
                                                            const std::optional<std::string>& session,
                                                            const std::optional<std::string>& toolUseId) {
    if (!session || !toolUseId) return std::nullopt;
    auto found = live.subagents.find(*session);
    if (found == live.subagents.end()) return std::nullopt;
    // The session's records are keyed by task, not by tool-use id, so the call's own record is
    // found by a scan.
    for (const auto& [task, event] : found->second)
        if (event.toolUseId == toolUseId) return event;
    return std::nullopt;
}

SubagentCardContent SubagentCardContent::make(const SubagentCall& call, const std::optional<SubagentEvent>& liveEvent) {
    SubagentCardContent c;
    const auto& stored = call.stored;
    SubagentInputKeys keys = subagentInputKeys(call.input);

    // A description that is present but empty does not fall back to the stored one; the title is
    // then "Sub-agent".
    std::string title = keys.description ? *keys.description : stored ? stored->description : std::string();
    c.title = title.empty() ? "Sub-agent" : subagentCapitalised(title, false);
    auto agentType = keys.agentType ? keys.agentType : stored ? stored->agentType : std::nullopt;
    bool background = keys.background ? *keys.background : stored ? stored->background : false;

    // The order of these tests decides the phase. A finished record without a status counts as
    // done, and any status other than "completed" as failed. For a background call a result
    // without an error settles nothing: the card shows running while the turn is live and done
    // afterwards.
    bool storedFinished = stored && stored->phase == SubagentEvent::Phase::finished;
    if (storedFinished)
        c.phase = !stored->status || *stored->status == "completed" ? Phase::done : Phase::failed;
    else if (liveEvent)
        c.phase = Phase::running;
    else if (call.hasResult && !background)
        c.phase = call.resultIsError ? Phase::failed : Phase::done;
    else if (call.hasResult && call.resultIsError)
        c.phase = Phase::failed;
    else
        c.phase = call.live ? Phase::running : Phase::done;

    // The result text serves as the report only for a foreground call and not when it is a launch
    // notice. Otherwise the last note is used, then the summary of a finished record.
    if (!background && call.hasResult && !call.resultText.empty() && !call.resultText.starts_with("Async agent launched")) {
        std::string_view text = call.resultText;
        // Drops the trailer that begins on a line of its own: "Found 3 files\nagentId: x" leaves
        // "Found 3 files".
        if (size_t cut = text.find("\nagentId:"); cut != std::string_view::npos) text = text.substr(0, cut);
        c.report = trimmed(text);
    } else if (call.lastNote && !call.lastNote->empty()) {
        c.report = *call.lastNote;
    } else if (storedFinished && stored->summary) {
        c.report = *stored->summary;
    }
    // Clears whatever was picked above, and must come before longReport, which would otherwise be
    // set for a report that is not shown.
    if (c.phase == Phase::running) c.report.reset();
    c.longReport = c.report && characterCount(*c.report) >= 221;

    // One record supplies all figures. A value missing from the live record is not filled in from
    // the stored one.
    const std::optional<SubagentEvent>& figures = liveEvent ? liveEvent : stored;
    // The larger count wins: 3 children and 5 recorded tool uses give "5 steps".
    int64_t steps = std::max<int64_t>(static_cast<int64_t>(call.childCount), figures ? figures->toolUses.value_or(0) : 0);
    std::vector<std::string> parts;
    if (steps >= 1) parts.push_back(std::to_string(steps) + (steps == 1 ? " step" : " steps"));
    if (figures && figures->tokens && *figures->tokens > 0)
        parts.push_back(shortTokens(*figures->tokens) + " tokens");
    if (!parts.empty()) c.stats = parts.size() == 1 ? parts[0] : parts[0] + " \u00b7 " + parts[1];
    // Figures alone show the row without enabling it, as with 0 children and 5 recorded tool uses.
    c.stepsEnabled = call.childCount > 0;
    c.stepsRow = c.stepsEnabled || c.stats.has_value();

    std::string label = agentLabel(agentType);
    switch (c.phase) {
    case Phase::running:
        c.meta = label + (background ? " \u00b7 in the background" : "");
        // The phase can be running without a live record, when only the turn is live; the last
        // child's phrase then gives the progress.
        if (liveEvent && liveEvent->summary)
            c.progress = *liveEvent->summary;
        else if (!call.lastChildPhrase.empty())
            c.progress = call.lastChildPhrase;
        break;
    case Phase::done:
        c.meta = label;
        if (figures && figures->durationMs) c.meta += " \u00b7 " + duration(*figures->durationMs);
        break;
    case Phase::failed: c.meta = label + " \u00b7 didn't finish"; break;
    }
    return c;
}

// ---- Model

SubagentCardModel::SubagentCardModel(QObject* parent) : AppBound(nullptr, parent) {}

SubagentCardModel::SubagentCardModel(AppModel* model, QObject* parent) : AppBound(model, parent) { start(); }

void SubagentCardModel::start() {
    if (model_)
        connect(&model_->liveState(), &LiveState::liveChanged, this, [this](unsigned fields) {
            // The argument is a bit mask of changed fields, so changes that leave the sub-agents
            // alone cost no rebuild.
            if (fields & LiveActivity::fSubagents) rebuild();
        });
    rebuild();
}

QString SubagentCardModel::phase() const {
    switch (content_.phase) {
    case SubagentCardContent::Phase::running: return QStringLiteral("running");
    case SubagentCardContent::Phase::done: return QStringLiteral("done");
    case SubagentCardContent::Phase::failed: return QStringLiteral("failed");
    }
    return {};
}

void SubagentCardModel::rebuild() {
    // The properties are plain strings, so empty text stands for an absent value here.
    auto opt = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<std::string>(s.toStdString()); };
    SubagentCall call;
    call.input = input_.toStdString();
    call.toolUseId = opt(toolUseId_);
    call.hasResult = hasResult_;
    call.resultText = resultText_.toStdString();
    call.resultIsError = resultIsError_;
    // The clamp comes before the cast, since -1 would turn into a huge unsigned count and a huge
    // number of steps.
    call.childCount = static_cast<size_t>(std::max(childCount_, 0));
    call.lastChildPhrase = lastChildPhrase_.toStdString();
    call.lastNote = opt(lastNote_);
    if (!storedEvent_.isEmpty()) call.stored = SubagentEvent::decode(storedEvent_.toStdString());
    call.live = live_;
    std::optional<SubagentEvent> liveEvent;
    if (model_) liveEvent = SubagentCardContent::liveEvent(model_->liveState().live(), opt(session_), call.toolUseId);
    auto next = SubagentCardContent::make(call, liveEvent);
    // The first build always emits, even if its content equals the default one; built_ records
    // that it has happened.
    if (built_ && next == content_) return;
    built_ = true;
    content_ = std::move(next);
    Q_EMIT contentChanged();
}

} // namespace didid
