#pragma once

// The inbox page's rules, pure: the sections of each tab and the order of the list, the
// header's subtitle, the layout by width, the list row's texts, and how the selection
// moves (keys, the reading view's steps, and the item that takes over when the selected
// one leaves the list).

#include "core/model/Inbox.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid::inbox {

// Titles are cut to this many characters before they are laid out.
constexpr size_t kTitleMax = 140;
// The Resolved tab holds at most this many items.
constexpr int64_t kResolvedLimit = 100;
// The narrowest page that shows the list and the detail side by side.
constexpr double kSideBySideWidth = 700;

struct Section {
    std::string title;
    std::vector<const InboxItem*> items;
};

// The Open tab's sections from the open items in their given order (priority, then newest
// first): "Needs you" (decisions: blocking first, then oldest first), "Alerts" (budget,
// breaker, loop) and "Updates" (reports and messages); empty ones are left out. The
// sections point into `open`.
std::vector<Section> openSections(const std::vector<InboxItem>& open);
// The Resolved tab: one section "Resolved" of the items as given, or none.
std::vector<Section> resolvedSections(const std::vector<InboxItem>& resolved);
// The items of all sections, in section order.
std::vector<const InboxItem*> ordered(const std::vector<Section>& sections);

// "All caught up", "3 updates to read" or "2 decisions waiting on you".
std::string subtitle(const std::vector<InboxItem>& open);

// The list and the detail side by side; else the narrow layout.
bool sideBySide(double width, bool inspectorOpen);

// ---- The list row

// Who raised the item as the row names it: "Didid" for the office itself.
constexpr std::string_view kOfficeName = "Didid";
// "Iris Chen · Question".
std::string rowHeader(std::string_view senderName, InboxKind kind);
// The title as shown: its headline, cut at kTitleMax.
std::string rowTitle(const InboxItem& item);
// Unread: open and never read. A resolved item never counts as unread.
bool unread(const InboxItem& item);
// The row's third line: "Blocking their work", the body's preview (never the title
// again), or the resolved item's status word; nothing when there is none.
std::optional<std::string> detailLine(const InboxItem& item);
// The first line of a body with text in it, without Markdown marks; nothing for none.
std::optional<std::string> inboxPreview(std::string_view text);
// The hue (0 to 1) of a sender missing from the workspace: the same for the same id.
double formerSenderHue(std::string_view id);

// ---- Selection

// The keys' move in the list: from the selected id by `step`, kept within the list; the
// first item when nothing listed is selected. Nothing for an empty list.
std::optional<std::string> moved(const std::vector<std::string>& ids, const std::optional<std::string>& selection,
                                 int step);
// The reading view's step: nothing when the selection is not listed.
std::optional<std::string> stepped(const std::vector<std::string>& ids, const std::optional<std::string>& selection,
                                   int step);
// Who takes over from `selection`, which was in `before` and is not in `after`: the next
// one below it that is still listed, else the nearest above, else the first of `after`;
// nothing when `after` is empty.
std::optional<std::string> successor(const std::vector<std::string>& before, const std::vector<std::string>& after,
                                     const std::string& selection);
// The position counted from 1 of the selection (the first when it is not listed).
int position(const std::vector<std::string>& ids, const std::optional<std::string>& selection);

} // namespace didid::inbox
