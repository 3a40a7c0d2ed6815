#pragma once

// A conversation's run events as chat turns: one turn per run, opened by its wake or the
// CEO's message, holding the employee's text, thinking, grouped tool calls, sub-agent calls
// and notices, and closed by the run's result. A sub-agent's own activity (events with a
// parent tool-use id) is nested in the call that launched it. Plain values, rebuilt from the
// page on every delivery and compared memberwise, so a list model can tell which turns
// changed.

#include "core/model/RunEvent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

struct ChatTurn {
    struct ToolCall {
        RunEvent use;
        // The last stored result for the call's tool-use id.
        std::optional<RunEvent> result;
        std::vector<ToolCall> children;
        // What a sub-agent said while it worked.
        std::vector<RunEvent> notes;
        std::optional<SubagentEvent> subagent;

        int64_t id() const { return use.id.value_or(0); }
        bool operator==(const ToolCall&) const = default;
    };

    struct Item {
        enum class Kind { text, thinking, tools, agent, notice, human };

        Kind kind = Kind::text;
        // The payload of text, thinking, notice and human items.
        std::optional<RunEvent> event;
        // The group of a tools item (never empty); the one call of an agent item.
        std::vector<ToolCall> calls;

        static Item of(Kind kind, RunEvent event) { return Item{kind, std::move(event), {}}; }
        static Item tools(std::vector<ToolCall> calls) { return Item{Kind::tools, std::nullopt, std::move(calls)}; }
        static Item agent(ToolCall call) { return Item{Kind::agent, std::nullopt, {std::move(call)}}; }

        // A group keeps the id of its first call as calls are appended.
        int64_t id() const;
        // A fingerprint of what the item holds: stored events never change, so their ids
        // stand for them (an event without an id counts by its text), and a sub-agent's
        // state. Equal items have equal revisions; a list compares these, not the events.
        uint64_t revision() const;
        bool operator==(const Item&) const = default;
    };

    std::string id;
    Timestamp start{};
    std::optional<RunEvent> opener;
    std::vector<Item> items;
    std::optional<RunEvent> result;

    bool operator==(const ChatTurn&) const = default;
    // The items' revisions with the opener and the result (see Item::revision).
    uint64_t revision() const;

    // `events`: one conversation's page, oldest first. One turn per run id among the events
    // without a parent tool-use id, in the order each run first occurs. Never fails.
    static std::vector<ChatTurn> build(const std::vector<RunEvent>& events);

    // Brings `turns`, built from a page, up to `page`: the same page after `added` events
    // joined its end and `dropped` left its front (oldest first), as build(page) makes them,
    // without building the turns again. Only where the change is plain (text, thinking,
    // notices, openers and results joining; no opener or result leaving; nothing touching a
    // tool call): false otherwise, and `turns` must then be built again.
    static bool advance(std::vector<ChatTurn>& turns, const std::vector<RunEvent>& page, size_t added,
                        const std::vector<RunEvent>& dropped);

    // What of `streamed` (the text this turn has streamed since its last step, its text
    // blocks run together) is not yet one of its text items: the blocks already stored since
    // the last step, in order, are taken off its front.
    std::string_view unshownStream(std::string_view streamed) const;
};

} // namespace didid
