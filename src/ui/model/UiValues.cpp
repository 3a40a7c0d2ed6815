/*
 * Gives the interface's plain values their text forms, ids and movements. A route goes to text and
 * back through one name table, so renaming a page changes both directions together. History keeps
 * the shown page outside its two stacks, and going back or forward carries one page across. Links
 * are read strictly: a malformed one gives nothing rather than a partial result.
 */
#include "ui/model/UiValues.h"

#include "core/ids/IDGen.h"

#include <array>
#include <utility>

namespace didid {

namespace {

// Both directions search this table, and its size is spelled out, so a new kind needs a row here
// and a larger count.
constexpr std::array<std::pair<Route::Kind, std::string_view>, 13> kRouteNames{{
    {Route::Kind::employee, "employee"},
    {Route::Kind::task, "task"},
    {Route::Kind::floor, "floor"},
    {Route::Kind::inbox, "inbox"},
    {Route::Kind::org, "org"},
    {Route::Kind::board, "board"},
    {Route::Kind::git, "git"},
    {Route::Kind::memory, "memory"},
    {Route::Kind::routines, "routines"},
    {Route::Kind::docs, "docs"},
    {Route::Kind::apps, "apps"},
    {Route::Kind::vault, "vault"},
    {Route::Kind::settings, "settings"},
}};

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

std::string Route::text() const {
    for (const auto& [k, name] : kRouteNames)
        if (k == kind) return (kind == Kind::employee || kind == Kind::task) ? std::string(name) + "/" + id
                                                                              : std::string(name);
    return "floor";
}

// Only the first slash splits, so "task/a/b" gives the id "a/b". A bare "employee" and "employee/"
// are refused for want of an id, and "inbox/" is refused because that page takes none.
std::optional<Route> Route::fromText(std::string_view text) {
    auto slash = text.find('/');
    auto head = text.substr(0, slash);
    for (const auto& [k, name] : kRouteNames) {
        if (head != name) continue;
        if (k == Kind::employee || k == Kind::task) {
            if (slash == std::string_view::npos || slash + 1 == text.size()) return std::nullopt;
            return Route{k, std::string(text.substr(slash + 1))};
        }
        if (slash != std::string_view::npos) return std::nullopt;
        return Route::page(k);
    }
    return std::nullopt;
}

Toast Toast::make(std::string title, std::string body, std::string symbol, std::optional<std::string> deeplink) {
    return Toast{IDGen::uuid(), std::move(title), std::move(body), std::move(symbol), std::move(deeplink)};
}

Pulse Pulse::make(SpeechAct act, std::optional<std::string> from, std::optional<std::string> to, Timestamp now) {
    return Pulse{IDGen::uuid(), std::move(from), std::move(to), act, now};
}

bool History::navigate(const Route& to) {
    if (to == route_) return false;
    back_.push_back(route_);
    while (back_.size() > maxBack)
        back_.pop_front();
    // A new page starts a new branch, so the pages gone back from can no longer be reached by
    // going forward.
    forward_.clear();
    route_ = to;
    return true;
}

// From C with A and B behind it, this shows B, leaves A behind and puts C on the forward stack for
// goForward() to return to.
bool History::goBack() {
    if (back_.empty()) return false;
    forward_.push_back(route_);
    route_ = back_.back();
    back_.pop_back();
    return true;
}

bool History::goForward() {
    if (forward_.empty()) return false;
    back_.push_back(route_);
    route_ = forward_.back();
    forward_.pop_back();
    return true;
}

std::optional<DeepLink> parseDeepLink(std::string_view text) {
    // scheme ":" "//" host [ "/" path ] with an ASCII scheme; anything else is not a link.
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAsciiAlpha(text[0])) return std::nullopt;
    for (char c : text.substr(0, colon))
        if (!isAsciiAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    // The cast matters where char is signed: a UTF-8 byte would otherwise be negative and count as
    // a control character.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
    auto rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    auto end = rest.find_first_of("/?#");
    auto host = rest.substr(0, end);
    if (host.empty()) return std::nullopt;
    DeepLink link{std::string(host), {}};
    if (end == std::string_view::npos || rest[end] != '/') return link;
    auto path = rest.substr(end);
    path = path.substr(0, path.find_first_of("?#"));
    // Trailing slashes go first, so the path "/a/b/" gives "b" and "/" gives an empty last.
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    auto lastSlash = path.rfind('/');
    if (lastSlash != std::string_view::npos) link.last = std::string(path.substr(lastSlash + 1));
    return link;
}

size_t wrapIndex(size_t index, long long offset, size_t count) {
    if (count == 0) return 0;
    auto n = static_cast<long long>(count);
    // Both terms are reduced before the addition so that a huge offset can't overflow it. The
    // remainder keeps the sign of the sum: index 1, offset -3 and count 5 give -2, and adding 5
    // gives 3.
    auto r = (static_cast<long long>(index % count) + offset % n) % n;
    if (r < 0) r += n;
    return static_cast<size_t>(r);
}

std::string notificationSymbol(std::string_view kind) {
    if (kind == "permission") return "lock.shield";
    if (kind == "approval") return "checkmark.seal";
    if (kind == "question") return "questionmark.bubble";
    if (kind == "report") return "doc.text";
    return "bell";
}

} // namespace didid
