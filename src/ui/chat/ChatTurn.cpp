#include "ui/chat/ChatTurn.h"

#include <functional>
#include <unordered_map>

namespace didid {

std::string_view ChatTurn::unshownStream(std::string_view streamed) const {
    // The live text starts afresh at each step: only the texts after the last one count.
    size_t from = items.size();
    while (from > 0 && items[from - 1].kind != Item::Kind::tools && items[from - 1].kind != Item::Kind::agent) --from;
    for (size_t i = from; i < items.size(); ++i) {
        const auto& item = items[i];
        if (item.kind != Item::Kind::text || !item.event) continue;
        const std::string& shown = item.event->text;
        if (shown.empty() || !streamed.starts_with(shown)) break;
        streamed.remove_prefix(shown.size());
    }
    return streamed;
}

int64_t ChatTurn::Item::id() const {
    if (event) return event->id.value_or(0);
    return calls.empty() ? 0 : calls.front().id();
}

namespace chat_turn_build {
namespace {

uint64_t mixRevision(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdULL;
}

uint64_t eventRevision(uint64_t h, const RunEvent& e) {
    if (e.id) return mixRevision(h, static_cast<uint64_t>(*e.id));
    h = mixRevision(h, static_cast<uint64_t>(e.kind));
    return mixRevision(h, std::hash<std::string>{}(e.text));
}

uint64_t callRevision(uint64_t h, const ChatTurn::ToolCall& call) {
    h = eventRevision(mixRevision(h, 1), call.use);
    if (call.result) h = eventRevision(mixRevision(h, 2), *call.result);
    for (const auto& note : call.notes) h = eventRevision(mixRevision(h, 3), note);
    if (call.subagent) h = mixRevision(mixRevision(h, 4), std::hash<std::string>{}(call.subagent->json()));
    for (const auto& child : call.children) h = callRevision(mixRevision(h, 5), child);
    return mixRevision(h, 6);
}

// What the first pass collects by tool-use id, as positions in the page.
struct CallTables {
    const std::vector<RunEvent>& events;
    std::unordered_map<std::string, std::vector<size_t>> childUses;
    std::unordered_map<std::string, std::vector<size_t>> notes;
    std::unordered_map<std::string, size_t> results;
    std::unordered_map<std::string, SubagentEvent> subagents;
    // Child uses already placed under a call. Tool-use ids are meant to be unique in a page;
    // a use that names itself or a descendant as its parent would otherwise nest for ever, so
    // each child use is placed once, under the first call that claims it.
    std::vector<bool> placed;

    explicit CallTables(const std::vector<RunEvent>& page) : events(page), placed(page.size(), false) {}

    void merge(SubagentEvent next) {
        const std::string key = *next.toolUseId;
        auto it = subagents.find(key);
        if (it == subagents.end()) {
            subagents.emplace(key, std::move(next));
            return;
        }
        SubagentEvent& old = it->second;
        // A late start or progress never reopens a finished sub-agent.
        if (old.phase == SubagentEvent::Phase::finished && next.phase != SubagentEvent::Phase::finished) return;
        if (next.description.empty()) next.description = old.description;
        if (!next.agentType) next.agentType = old.agentType;
        if (!next.kind) next.kind = old.kind;
        next.background = next.background || old.background;
        old = std::move(next);
    }

    ChatTurn::ToolCall call(size_t at) {
        const RunEvent& use = events[at];
        ChatTurn::ToolCall out{use, std::nullopt, {}, {}, std::nullopt};
        if (!use.toolUseId) return out;
        const std::string& key = *use.toolUseId;
        if (auto r = results.find(key); r != results.end()) out.result = events[r->second];
        if (auto n = notes.find(key); n != notes.end()) {
            out.notes.reserve(n->second.size());
            for (size_t i : n->second)
                out.notes.push_back(events[i]);
        }
        if (auto s = subagents.find(key); s != subagents.end()) out.subagent = s->second;
        if (auto c = childUses.find(key); c != childUses.end()) {
            for (size_t i : c->second) {
                if (placed[i]) continue;
                placed[i] = true;
                out.children.push_back(call(i));
            }
        }
        return out;
    }
};

bool isSubagentTool(const std::optional<std::string>& name) { return name && (*name == "Agent" || *name == "Task"); }

// An ordinary call joins the group its turn ends with, or opens one.
void joinGroup(ChatTurn& turn, ChatTurn::ToolCall call) {
    using Item = ChatTurn::Item;
    if (!turn.items.empty() && turn.items.back().kind == Item::Kind::tools)
        turn.items.back().calls.push_back(std::move(call));
    else
        turn.items.push_back(Item::tools({std::move(call)}));
}

// What an event other than a tool use makes of its run's turn.
void place(ChatTurn& turn, const RunEvent& e) {
    using Kind = RunEventKind;
    using Item = ChatTurn::Item;
    switch (e.kind) {
    case Kind::wake:
        if (!turn.opener) turn.opener = e;
        break;
    case Kind::humanMessage:
        if (!turn.opener)
            turn.opener = e;
        else
            turn.items.push_back(Item::of(Item::Kind::human, e));
        break;
    case Kind::assistantText:
        turn.items.push_back(Item::of(Item::Kind::text, e));
        break;
    case Kind::thinking:
        turn.items.push_back(Item::of(Item::Kind::thinking, e));
        break;
    case Kind::result:
        turn.result = e;
        break;
    case Kind::stderr:
    case Kind::breaker:
    case Kind::system:
        turn.items.push_back(Item::of(Item::Kind::notice, e));
        break;
    case Kind::toolUse:
    case Kind::toolResult:
    case Kind::status:
    case Kind::terminalMarker:
    case Kind::subagent:
        break;
    }
}

// An event whose place in its turn depends on no other event: no tool call, result,
// sub-agent record or nested event. One leaving the page's front may not have opened or
// closed its turn either (a later one would take its place).
bool plainEvent(const RunEvent& e, bool leaving) {
    using Kind = RunEventKind;
    if (e.parentToolUseId) return false;
    switch (e.kind) {
    case Kind::assistantText:
    case Kind::thinking:
    case Kind::stderr:
    case Kind::breaker:
    case Kind::system:
    case Kind::status:
    case Kind::terminalMarker:
        return true;
    case Kind::wake:
    case Kind::humanMessage:
    case Kind::result:
        return !leaving;
    case Kind::toolUse:
    case Kind::toolResult:
    case Kind::subagent:
        return false;
    }
    return false;
}

// A call or result at the top of its run, which the page can take or let go of one at a time
// (see joinTool and leaveTool); a sub-agent's call gathers records and nested events and
// is built again.
bool topLevelTool(const RunEvent& e) {
    if (e.parentToolUseId) return false;
    if (e.kind == RunEventKind::toolResult) return true;
    return e.kind == RunEventKind::toolUse && !isSubagentTool(e.toolName);
}

// Every call in `turns` with this tool-use id, nested ones included.
template <typename F> void forCalls(std::vector<ChatTurn>& turns, const std::string& key, F&& f) {
    std::function<void(ChatTurn::ToolCall&)> visit = [&](ChatTurn::ToolCall& call) {
        if (call.use.toolUseId && *call.use.toolUseId == key) f(call);
        for (auto& child : call.children)
            visit(child);
    };
    for (auto& turn : turns)
        for (auto& item : turn.items)
            for (auto& call : item.calls)
                visit(call);
}

// Places page[at], a call or result joining the page's end, as build would have placed it:
// a call joins its turn's last group with the last result the page holds for it; a result
// becomes the result of every call with its id. False where an earlier event of the page
// nests under the call or a sub-agent record names it.
bool joinTool(std::vector<ChatTurn>& turns, ChatTurn& turn, const std::vector<RunEvent>& page, size_t at) {
    using Kind = RunEventKind;
    const RunEvent& e = page[at];
    if (!e.toolUseId) {
        if (e.kind == Kind::toolUse) joinGroup(turn, ChatTurn::ToolCall{e, std::nullopt, {}, {}, std::nullopt});
        return true;
    }
    const std::string& key = *e.toolUseId;
    if (e.kind == Kind::toolResult) {
        forCalls(turns, key, [&e](ChatTurn::ToolCall& call) { call.result = e; });
        return true;
    }
    ChatTurn::ToolCall call{e, std::nullopt, {}, {}, std::nullopt};
    for (size_t i = 0; i < at; ++i) {
        const RunEvent& earlier = page[i];
        if (earlier.parentToolUseId && *earlier.parentToolUseId == key) return false;
        if (earlier.kind == Kind::subagent && earlier.text.find(key) != std::string::npos) return false;
        if (earlier.kind == Kind::toolResult && earlier.toolUseId && *earlier.toolUseId == key) call.result = earlier;
    }
    joinGroup(turn, std::move(call));
    return true;
}

// Lets go of `e`, a call or result leaving the page's front: a call is the first of its
// turn's first group; a result leaves the calls it was the result of without one (it was
// the page's oldest, so no later result for them is left either). False where the turns do
// not hold it so.
bool leaveTool(std::vector<ChatTurn>& turns, ChatTurn* turn, const RunEvent& e) {
    if (e.kind == RunEventKind::toolResult) {
        if (e.toolUseId)
            forCalls(turns, *e.toolUseId, [&e](ChatTurn::ToolCall& call) {
                if (call.result && *call.result == e) call.result.reset();
            });
        return true;
    }
    if (!turn || turn->items.empty()) return false;
    auto& first = turn->items.front();
    if (first.kind != ChatTurn::Item::Kind::tools || first.calls.empty()) return false;
    const auto& call = first.calls.front();
    if (!(call.use == e) || !call.children.empty() || !call.notes.empty() || call.subagent) return false;
    first.calls.erase(first.calls.begin());
    if (first.calls.empty()) turn->items.erase(turn->items.begin());
    return true;
}

bool makesItem(RunEventKind kind) {
    using Kind = RunEventKind;
    return kind == Kind::assistantText || kind == Kind::thinking || kind == Kind::stderr || kind == Kind::breaker ||
           kind == Kind::system;
}

} // namespace
} // namespace chat_turn_build

uint64_t ChatTurn::Item::revision() const {
    using namespace chat_turn_build;
    uint64_t h = mixRevision(0, static_cast<uint64_t>(kind));
    if (event) h = eventRevision(h, *event);
    for (const auto& call : calls) h = callRevision(h, call);
    return h;
}

uint64_t ChatTurn::revision() const {
    using namespace chat_turn_build;
    uint64_t h = mixRevision(std::hash<std::string>{}(id), static_cast<uint64_t>(start.time_since_epoch().count()));
    h = opener ? eventRevision(mixRevision(h, 1), *opener) : mixRevision(h, 0);
    for (const auto& item : items) h = mixRevision(h, item.revision());
    return result ? eventRevision(mixRevision(h, 1), *result) : mixRevision(h, 0);
}

std::vector<ChatTurn> ChatTurn::build(const std::vector<RunEvent>& events) {
    using namespace chat_turn_build;
    using Kind = RunEventKind;
    CallTables tables(events);
    for (size_t i = 0; i < events.size(); ++i) {
        const RunEvent& e = events[i];
        if (e.kind == Kind::assistantText && e.parentToolUseId) {
            tables.notes[*e.parentToolUseId].push_back(i);
        } else if (e.kind == Kind::toolUse && e.parentToolUseId) {
            tables.childUses[*e.parentToolUseId].push_back(i);
        } else if (e.kind == Kind::toolResult && e.toolUseId) {
            tables.results[*e.toolUseId] = i;
        } else if (e.kind == Kind::subagent) {
            if (auto record = SubagentEvent::decode(e.text); record && record->toolUseId)
                tables.merge(std::move(*record));
        }
    }

    std::vector<ChatTurn> turns;
    std::unordered_map<std::string, size_t> turnOf;
    for (size_t i = 0; i < events.size(); ++i) {
        const RunEvent& e = events[i];
        if (e.parentToolUseId) continue;
        auto [slot, fresh] = turnOf.try_emplace(e.runId, turns.size());
        if (fresh) turns.push_back(ChatTurn{e.runId, e.ts, std::nullopt, {}, std::nullopt});
        ChatTurn& turn = turns[slot->second];
        if (e.kind == Kind::toolUse) {
            ToolCall call = tables.call(i);
            if (isSubagentTool(e.toolName))
                turn.items.push_back(Item::agent(std::move(call)));
            else
                joinGroup(turn, std::move(call));
        } else {
            place(turn, e);
        }
    }
    return turns;
}

bool ChatTurn::advance(std::vector<ChatTurn>& turns, const std::vector<RunEvent>& page, size_t added,
                       const std::vector<RunEvent>& dropped) {
    using namespace chat_turn_build;
    if (added > page.size()) return false;
    for (size_t i = page.size() - added; i < page.size(); ++i)
        if (!plainEvent(page[i], false) && !topLevelTool(page[i])) return false;
    for (const auto& e : dropped)
        if (!plainEvent(e, true) && !topLevelTool(e)) return false;

    auto turnOf = [&turns](const std::string& run) -> ChatTurn* {
        for (auto t = turns.rbegin(); t != turns.rend(); ++t)
            if (t->id == run) return &*t;
        return nullptr;
    };
    // The new events first, as if the page had grown; then its front goes.
    for (size_t i = page.size() - added; i < page.size(); ++i) {
        const RunEvent& e = page[i];
        ChatTurn* turn = turnOf(e.runId);
        if (!turn) turn = &turns.emplace_back(ChatTurn{e.runId, e.ts, std::nullopt, {}, std::nullopt});
        if (topLevelTool(e)) {
            if (!joinTool(turns, *turn, page, i)) return false;
        } else {
            place(*turn, e);
        }
    }
    if (dropped.empty()) return true;
    for (const auto& e : dropped) {
        if (topLevelTool(e)) {
            if (!leaveTool(turns, turnOf(e.runId), e)) return false;
            continue;
        }
        if (!makesItem(e.kind)) continue;
        // The oldest event of the page is its run's oldest: its item stands first.
        ChatTurn* turn = turnOf(e.runId);
        if (!turn || turn->items.empty()) return false;
        turn->items.erase(turn->items.begin());
    }
    // A run starts at its first event left, and the turns stand in the order their runs
    // now first occur; a run with no event left is gone.
    std::unordered_map<std::string, size_t> firstAt;
    std::vector<const RunEvent*> firsts;
    for (const auto& e : page) {
        if (e.parentToolUseId) continue;
        if (firstAt.try_emplace(e.runId, firsts.size()).second) firsts.push_back(&e);
    }
    std::vector<ChatTurn> next;
    next.reserve(firsts.size());
    std::vector<ChatTurn*> byFirst(firsts.size(), nullptr);
    for (auto& turn : turns) {
        auto found = firstAt.find(turn.id);
        if (found == firstAt.end()) {
            if (turn.opener || turn.result || !turn.items.empty()) return false;
            continue;
        }
        byFirst[found->second] = &turn;
    }
    for (size_t i = 0; i < firsts.size(); ++i) {
        if (!byFirst[i]) return false;
        byFirst[i]->start = firsts[i]->ts;
        next.push_back(std::move(*byFirst[i]));
    }
    turns = std::move(next);
    return true;
}

} // namespace didid
