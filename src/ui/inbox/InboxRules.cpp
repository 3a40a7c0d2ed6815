/*
 * Groups inbox items into sections, builds the texts of a list row, and works out which row is
 * selected next. Sections hold pointers into the caller's vector, so that vector must outlive them
 * and must not be reallocated meanwhile; `ordered` flattens them into list order. The selection
 * functions work on plain id lists and share one index lookup. No state is kept between calls.
 */
#include "ui/inbox/InboxRules.h"

#include "core/text/Preview.h"
#include "ui/decisions/InboxText.h"

#include <algorithm>
#include <unordered_set>

namespace didid::inbox {

namespace {

bool inboxRulesIsUpdate(InboxKind k) { return k == InboxKind::report || k == InboxKind::message; }

std::string inboxRulesCounted(size_t n, std::string_view one) {
    return std::to_string(n) + " " + std::string(one) + (n == 1 ? "" : "s");
}

// Gives -1 both for no selection and for an id that is not listed. `moved`, `stepped`, `successor`
// and `position` all build on that value.
ptrdiff_t inboxRulesIndex(const std::vector<std::string>& ids, const std::optional<std::string>& id) {
    if (!id) return -1;
    auto at = std::find(ids.begin(), ids.end(), *id);
    return at == ids.end() ? -1 : at - ids.begin();
}

} // namespace

std::vector<Section> openSections(const std::vector<InboxItem>& open) {
    Section needs{"Needs you", {}}, alerts{"Alerts", {}}, updates{"Updates", {}};
    // Iterates by reference because the element's address is stored; a copy would leave the
    // section with a dangling pointer.
    for (const auto& i : open) {
        // Alerts is the fallback: a kind that is neither a decision nor an update lands there,
        // including one added to the enum later.
        if (isDecision(i.kind))
            needs.items.push_back(&i);
        else if (inboxRulesIsUpdate(i.kind))
            updates.items.push_back(&i);
        else
            alerts.items.push_back(&i);
    }
    // Blocking first, then oldest first; equal ones keep the given order.
    std::stable_sort(needs.items.begin(), needs.items.end(), [](const InboxItem* a, const InboxItem* b) {
        // A blocking item created at 50 goes before a non-blocking one created at 10; of two
        // blocking items, the one created at 10 goes first.
        if (a->blocking != b->blocking) return a->blocking;
        return a->createdAt < b->createdAt;
    });
    std::vector<Section> out;
    // The order of this list is the order of the sections on the page.
    for (auto* s : {&needs, &alerts, &updates})
        if (!s->items.empty()) out.push_back(std::move(*s));
    return out;
}

std::vector<Section> resolvedSections(const std::vector<InboxItem>& resolved) {
    if (resolved.empty()) return {};
    Section s{"Resolved", {}};
    for (const auto& i : resolved) s.items.push_back(&i);
    return {s};
}

std::vector<const InboxItem*> ordered(const std::vector<Section>& sections) {
    std::vector<const InboxItem*> out;
    for (const auto& s : sections) out.insert(out.end(), s.items.begin(), s.items.end());
    return out;
}

std::string subtitle(const std::vector<InboxItem>& open) {
    if (open.empty()) return "All caught up";
    auto decisions = static_cast<size_t>(
        std::count_if(open.begin(), open.end(), [](const InboxItem& i) { return isDecision(i.kind); }));
    // With no decisions, all open items are counted, alerts included. One decision among five
    // reports gives "1 decision waiting on you" and the reports go unmentioned.
    if (decisions == 0) return inboxRulesCounted(open.size(), "update") + " to read";
    return inboxRulesCounted(decisions, "decision") + " waiting on you";
}

bool sideBySide(double width, bool inspectorOpen) { return !inspectorOpen && width >= kSideBySideWidth; }

// ---- The list row

std::string rowHeader(std::string_view senderName, InboxKind kind) {
    return std::string(senderName) + " \u00B7 " + std::string(label(kind));
}

std::string rowTitle(const InboxItem& item) { return headline(item.title, kTitleMax); }

bool unread(const InboxItem& item) { return item.status == InboxStatus::open && !item.readAt; }

std::optional<std::string> detailLine(const InboxItem& item) {
    switch (item.status) {
    case InboxStatus::open:
        if (item.blocking) return "Blocking their work";
        return inboxPreview(inboxBody(item.bodyMD, rowTitle(item)));
    case InboxStatus::approved: return "Approved";
    case InboxStatus::denied: return "Denied";
    case InboxStatus::answered: return "Answered";
    case InboxStatus::dismissed: return "Dismissed";
    case InboxStatus::expired: return "Expired";
    }
    // Each case above returns, so only a status value without a case gets here.
    return std::nullopt;
}

std::optional<std::string> inboxPreview(std::string_view text) {
    std::string line = firstPlainLine(text);
    if (line.empty()) return std::nullopt;
    return line;
}

double formerSenderHue(std::string_view id) {
    // FNV-1a: stable across runs and builds, unlike std::hash.
    uint32_t h = 2166136261u;
    // Reading the bytes as unsigned keeps those above 127 from being sign-extended into the high
    // bits, which would make the hue depend on the platform's `char`.
    for (unsigned char c : id) {
        h ^= c;
        h *= 16777619u;
    }
    // The remainder is 0 to 999, so the hue stays below 1. An empty id leaves the start value,
    // 2166136261, and gives 0.261.
    return static_cast<double>(h % 1000) / 1000.0;
}

// ---- Selection

std::optional<std::string> moved(const std::vector<std::string>& ids, const std::optional<std::string>& selection,
                                 int step) {
    // Must come before the clamp: an empty list would make `last` -1, and `std::clamp` requires
    // that the upper bound is not below the lower.
    if (ids.empty()) return std::nullopt;
    auto last = static_cast<ptrdiff_t>(ids.size()) - 1;
    // With nothing listed, a step of 1 gives -1 + 1 = 0 and a step of -1 gives -2, clamped to 0:
    // both reach the first item. In a list of three, index 2 plus 1 is clamped back to 2.
    auto j = std::clamp<ptrdiff_t>(inboxRulesIndex(ids, selection) + step, 0, last);
    return ids[static_cast<size_t>(j)];
}

std::optional<std::string> stepped(const std::vector<std::string>& ids, const std::optional<std::string>& selection,
                                   int step) {
    auto i = inboxRulesIndex(ids, selection);
    // A found index also proves that the list is not empty, so the clamp below has a valid upper
    // bound.
    if (i < 0) return std::nullopt;
    auto j = std::clamp<ptrdiff_t>(i + step, 0, static_cast<ptrdiff_t>(ids.size()) - 1);
    return ids[static_cast<size_t>(j)];
}

// With a, b, c, d before and c selected: if a and d remain, the search below c finds d; if only a
// remains, it fails on d, then goes up past b to a.
std::optional<std::string> successor(const std::vector<std::string>& before, const std::vector<std::string>& after,
                                     const std::string& selection) {
    if (after.empty()) return std::nullopt;
    auto p = inboxRulesIndex(before, selection);
    if (p < 0) return after.front();
    const std::unordered_set<std::string> kept(after.begin(), after.end());
    auto listed = [&](const std::string& id) { return kept.count(id) > 0; };
    for (auto i = static_cast<size_t>(p) + 1; i < before.size(); ++i)
        if (listed(before[i])) return before[i];
    // The test compares before it decrements, so the body sees p - 1 down to 0, and does not run
    // at all for p = 0.
    for (auto i = p; i-- > 0;)
        if (listed(before[static_cast<size_t>(i)])) return before[static_cast<size_t>(i)];
    return after.front();
}

// Index 2 gives 3; a missing selection is raised from -1 to 0 and gives 1, as does an empty list.
int position(const std::vector<std::string>& ids, const std::optional<std::string>& selection) {
    return static_cast<int>(std::max<ptrdiff_t>(inboxRulesIndex(ids, selection), 0)) + 1;
}

} // namespace didid::inbox
