/*
 * Computes what the link records don't store: labels, short names, titles, text limits and
 * lookups. The enumeration helpers convert a link value to the office's matching enumeration and
 * ask that for the answer, so the wording and rules live in one place, and compile-time checks
 * keep both sides in step. Catalogue lookups return copies, while snapshot lookups return pointers
 * into the snapshot's own lists. An absent id finds nothing in either.
 */
#include "link/LinkRecords.h"
#include "core/text/TextUtil.h"

#include "core/model/Employee.h"
#include "core/model/Inbox.h"
#include "core/model/Task.h"
#include "core/templates/ModelCatalogue.h"
#include "core/util/Unicode.h"
#include "link/LinkUrl.h"

#include <algorithm>
#include <cmath>

namespace didid {

namespace {

// The link enumerations mirror the office's case for case: same raw texts, same order.
template <LinkEnum L, StoredEnum O> constexpr bool mirrors() {
    // Compares the raw texts position by position, so a case that is added, renamed or moved on
    // one side only makes the result false.
    constexpr auto& a = EnumCases<L>::cases;
    constexpr auto& b = EnumCases<O>::cases;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].second != b[i].second) return false;
    return true;
}
// office() dereferences its lookup unchecked and relies on these assertions for the text to be
// found. A new case has to be added to both enumerations at the same position, or the build stops
// here.
static_assert(mirrors<LinkStatus, EmployeeStatus>());
static_assert(mirrors<LinkTaskStatus, TaskStatus>());
static_assert(mirrors<LinkInboxKind, InboxKind>());

// Converts through the raw text, not the numeric value. Use it only for the pairs asserted above,
// because an unmatched text would dereference an empty optional.
template <StoredEnum O, LinkEnum L> O office(L v) { return *fromString<O>(toString(v)); }

std::string cutGraphemes(std::string_view text, size_t limit, std::string_view mark) {
    std::string out = prefixCharacters(text, limit);
    // The kept part is a prefix, so equal byte sizes mean that nothing was cut and no mark is due.
    // The mark comes on top of the limit.
    if (out.size() == text.size()) return out;
    out += mark;
    return out;
}

} // namespace

std::string_view label(LinkStatus s) { return label(office<EmployeeStatus>(s)); }
bool isActive(LinkStatus s) { return isActive(office<EmployeeStatus>(s)); }
std::string_view label(LinkTaskStatus s) { return label(office<TaskStatus>(s)); }
std::string_view symbol(LinkTaskStatus s) { return symbol(office<TaskStatus>(s)); }
bool isOpen(LinkTaskStatus s) { return isOpen(office<TaskStatus>(s)); }
std::string_view label(LinkInboxKind k) { return label(office<InboxKind>(k)); }
std::string_view symbol(LinkInboxKind k) { return symbol(office<InboxKind>(k)); }
bool isDecision(LinkInboxKind k) { return isDecision(office<InboxKind>(k)); }

// One dot: hue 0.8, and saturation (1 - 51/92) * 0.92 + 0.04 = 0.45.
LinkTheme LinkTheme::defaultTheme() { return LinkTheme{"auto", {Dot{0.8, 51.0 / 92.0}}, 0.5, 0.55}; }

// Leading spaces are skipped first: "  Front Desk" gives "Front". A name of spaces alone comes
// back unchanged, so the result is empty only for an empty name.
std::string LinkEmployee::firstName() const {
    size_t i = 0;
    while (i < name.size() && name[i] == ' ') ++i;
    if (i == name.size()) return name;
    auto end = name.find(' ', i);
    return name.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

// Trailing slashes go first, since otherwise "/abc/" would end in an empty component instead of
// "abc". A path of slashes alone shrinks to "/" and counts as no item.
std::optional<std::string> LinkNotification::itemIdFromDeepLink(const std::optional<std::string>& deepLink) {
    if (!deepLink) return std::nullopt;
    auto url = LinkUrl::parse(*deepLink);
    if (!url || !url->host || *url->host != "inbox") return std::nullopt;
    auto path = url->decodedPath();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path == "/") return std::nullopt;
    auto slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// An absent feature list is treated like an empty one: nothing is supported.
bool LinkServerInfo::supports(std::string_view feature) const {
    return features && std::find(features->begin(), features->end(), feature) != features->end();
}

std::string_view LinkTask::priorityLabel() const {
    // Clamping keeps the index inside the four labels: -1 gives "Urgent" and 9 gives "Low".
    return priorityLabels[size_t(std::clamp<int64_t>(priority, 0, 3))];
}

// Tries the title, then the first 40 characters of the preview, then a fixed text by scope. Empty
// strings count as absent, so the result is not blank.
std::string LinkChatSession::displayTitle() const {
    if (title && !title->empty()) return *title;
    if (preview && !preview->empty()) {
        return prefixCharacters(*preview, 40);
    }
    if (scope == "main") return "Office";
    return "New chat";
}

size_t LinkRunEvent::textLimit(std::string_view kind) {
    if (kind == "stderr" || kind == "toolResult") return 1500;
    if (kind == "toolUse") return 8000;
    // Kinds not named above, unknown ones included, get the largest limit.
    return 60000;
}

std::string LinkRunEvent::cutText(std::string_view kind, std::string_view text) {
    return cutGraphemes(text, textLimit(kind), "\u2026");
}

int64_t LinkTranscript::clampPageSize(int64_t limit) { return std::clamp<int64_t>(limit, 20, 600); }

std::optional<int64_t> LinkTranscript::percentOfContext(int64_t contextTokens, int64_t contextWindow) {
    if (contextTokens < 1 || contextWindow < 1) return std::nullopt;
    // For 50000 of 200000 tokens this is 25. Rounding goes to the nearest whole number, so 1600 of
    // 200000 (0.8) gives 1, and an overfull window is held at 100 below.
    double pct = double(contextTokens) / double(contextWindow) * 100.0;
    return std::min<int64_t>(int64_t(std::round(pct)), 100);
}

std::string LinkDoc::name() const {
    auto slash = relativePath.rfind('/');
    return slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
}

std::string LinkDoc::folder() const {
    auto slash = relativePath.rfind('/');
    return slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
}

std::string LinkBrowser::host() const {
    auto parsed = LinkUrl::parse(url);
    if (parsed)
        if (auto h = parsed->hostName()) return *h;
    return url;
}

// The list takes its order from EffortLevel's cases, and effort() relies on that order when it
// steps down to a weaker level.
std::vector<LinkEffort> LinkModelCatalog::standardEfforts() {
    std::vector<LinkEffort> out;
    for (auto level : allCases<EffortLevel>())
        out.push_back({std::string(toString(level)), std::string(label(level)), std::string(blurb(level))});
    return out;
}

// Ids are searched through the whole list before any name, so an id match wins over a name match
// that stands earlier.
std::optional<LinkModel> LinkModelCatalog::model(const LinkEmployee& employee) const {
    for (const auto& m : models)
        if (m.id == employee.model) return m;
    for (const auto& m : models)
        if (m.name == employee.modelName) return m;
    return std::nullopt;
}

std::optional<LinkEffort> LinkModelCatalog::effort(const std::optional<std::string>& id,
                                                   const std::optional<LinkModel>& model) const {
    if (!id) return std::nullopt;
    auto it = std::find_if(efforts.begin(), efforts.end(), [&](const LinkEffort& e) { return e.id == *id; });
    if (it == efforts.end()) return std::nullopt;
    // Without a model there is nothing to restrict the choice, so the requested level stands.
    if (!model) return *it;
    // Walks from the requested level towards weaker ones. With low, medium, high and a model that
    // takes low and medium, asking for high gives medium; a model that takes only stronger levels
    // gives nothing. The index is signed so that the loop can end below zero.
    for (auto i = it - efforts.begin(); i >= 0; --i) {
        const auto& e = efforts[size_t(i)];
        if (std::find(model->efforts.begin(), model->efforts.end(), e.id) != model->efforts.end()) return e;
    }
    return std::nullopt;
}

namespace {
// Returns the first match, as a pointer into the caller's vector. It is valid only until that
// vector is changed or destroyed.
template <class T> const T* findById(const std::vector<T>& list, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& e : list)
        if (e.id == *id) return &e;
    return nullptr;
}
} // namespace

const LinkEmployee* LinkSnapshot::employee(const std::optional<std::string>& id) const { return findById(employees, id); }
const LinkProject* LinkSnapshot::project(const std::optional<std::string>& id) const { return findById(projects, id); }
const LinkDepartment* LinkSnapshot::department(const std::optional<std::string>& id) const {
    return findById(departments, id);
}
const LinkTask* LinkSnapshot::task(const std::optional<std::string>& id) const { return findById(tasks, id); }

} // namespace didid
