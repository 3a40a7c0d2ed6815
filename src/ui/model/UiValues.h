#pragma once

// The interface's plain values: the page shown, the inspector's content, toasts, message
// pulses, history, and the parsed form of a didid:// link. No Qt here, so they are tested
// and compared like any record.

#include "core/model/Message.h"
#include "core/util/Time.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace didid {

struct Route {
    enum class Kind { employee, task, floor, inbox, org, board, git, memory, routines, docs, apps, vault, settings };
    Kind kind = Kind::floor;
    // The employee's or the task's id; empty for every other page.
    std::string id;

    static Route employee(std::string id) { return {Kind::employee, std::move(id)}; }
    static Route task(std::string id) { return {Kind::task, std::move(id)}; }
    static Route page(Kind kind) { return {kind, {}}; }

    bool operator==(const Route& other) const {
        if (kind != other.kind) return false;
        return (kind == Kind::employee || kind == Kind::task) ? id == other.id : true;
    }
    // "floor", "inbox" …, or "employee/<id>", "task/<id>"; the form QML reads and writes.
    std::string text() const;
    static std::optional<Route> fromText(std::string_view text);
};

struct InspectorItem {
    enum class Kind { file, browser };
    Kind kind = Kind::file;
    // A path (file) or an employee id (browser).
    std::string value;
    bool operator==(const InspectorItem&) const = default;
};

struct Toast {
    std::string id;
    std::string title;
    std::string body;
    std::string symbol;
    std::optional<std::string> deeplink;
    // A notice's sender: its later notices fold into this card while it shows.
    std::optional<std::string> from;
    // How many later notices folded into it.
    int folded = 0;
    // A notice whose item waits in the inbox: when the stack is full it gives way to a
    // newer toast and is counted under "more in the inbox".
    bool inInbox = false;

    // Every toast gets a fresh id, so two made alike are still two.
    static Toast make(std::string title, std::string body, std::string symbol,
                      std::optional<std::string> deeplink = std::nullopt);
    bool operator==(const Toast&) const = default;
};

struct Pulse {
    std::string id;
    std::optional<std::string> from;
    std::optional<std::string> to;
    SpeechAct act = SpeechAct::request;
    Timestamp start{};

    static Pulse make(SpeechAct act, std::optional<std::string> from, std::optional<std::string> to, Timestamp now);
    bool operator==(const Pulse&) const = default;
};

// The back and forward stacks of the main column.
class History {
public:
    static constexpr size_t maxBack = 50;

    const Route& route() const { return route_; }
    const std::deque<Route>& back() const { return back_; }
    const std::deque<Route>& forward() const { return forward_; }
    // False (nothing recorded) when `to` is the page shown.
    bool navigate(const Route& to);
    bool goBack();
    bool goForward();
    // Sets the page without touching the stacks.
    void replace(const Route& to) { route_ = to; }
    void clear() {
        back_.clear();
        forward_.clear();
    }

private:
    Route route_;
    std::deque<Route> back_;
    std::deque<Route> forward_;
};

// A didid:// link as the model follows it: the host and the last path component.
struct DeepLink {
    std::string host;
    // Empty when the link has no path.
    std::string last;
    bool operator==(const DeepLink&) const = default;
};

// Nothing for text that is not a URL with a host.
std::optional<DeepLink> parseDeepLink(std::string_view text);

// The position `offset` places after `index` in a ring of `count`, for any offset.
size_t wrapIndex(size_t index, long long offset, size_t count);

// The symbol of a notification's toast, by its kind.
std::string notificationSymbol(std::string_view kind);

} // namespace didid
