/*
 * Proposes a new employee for a brief, either by asking the agent tool or by matching keywords
 * against built-in role templates. design() tries askDivozo() first when it has a path; that call
 * sends prompt() through arguments() to the tool and reads the reply with parse(). When this
 * yields nothing, fallback() builds a candidate from the brief alone, so design() has a result
 * either way. The prompt must fit in one command-line argument, and much of the code here shares
 * out that space among the brief's texts.
 */
#include "agent/services/EmployeeDesigner.h"
#include "core/util/BestEffort.h"

#include "agent/process/ArgumentLimit.h"
#include "agent/services/OneShot.h"
#include "core/templates/ModelCatalogue.h"
#include "core/templates/RoleTemplates.h"
#include "core/text/TextUtil.h"
#include "core/util/Unicode.h"

#include <algorithm>

namespace didid::EmployeeDesigner {

using Json = nlohmann::json;

namespace {

// One row of the table fallback() searches: the template to use when any of the keywords occurs in
// the need.
struct RoleKeywords {
    const char* templateId;
    std::vector<const char*> keywords;
};

// Row order is priority, as fallback() stops at the first row that matches. "Marketing app" gives
// software-engineer, because "app" stands in an earlier row than "marketing". Keywords must be
// lowercase, since they are compared with lowercased text.
const std::vector<RoleKeywords>& roleKeywords() {
    static const std::vector<RoleKeywords> table = {
        {"engineering-manager", {"lead engineer", "engineering manager", "manage engineer", "tech lead", "eng lead"}},
        {"software-engineer",
         {"code", "engineer", "developer", "bug", "app", "backend", "frontend", "api", "swift", "website"}},
        {"designer", {"design", "ui", "ux", "figma", "brand", "mockup"}},
        {"product-manager", {"product", "roadmap", "spec", "requirements", "prd"}},
        {"researcher", {"research", "investigate", "competitor", "market", "analysis of"}},
        {"writer", {"write", "blog", "newsletter", "copy", "docs", "documentation", "content"}},
        {"marketer", {"marketing", "growth", "seo", "launch", "campaign", "social"}},
        {"analyst", {"data", "analytics", "metrics", "sql", "dashboard", "numbers"}},
        {"support", {"support", "customer", "tickets", "faq", "help desk"}},
    };
    return table;
}

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

} // namespace

// The shape asked of the tool. parse() still checks types itself and accepts less: only name,
// title and persona are indispensable there.
const std::string schema =
    "{\"type\":\"object\",\"additionalProperties\":false,\n"
    "\"required\":[\"name\",\"title\",\"template\",\"is_manager\",\"model\",\"effort\",\"pitch\",\"responsibilities\","
    "\"persona\"],\n"
    "\"properties\":{\n"
    "  \"name\":{\"type\":\"string\",\"description\":\"A realistic full name for the employee\"},\n"
    "  \"title\":{\"type\":\"string\",\"description\":\"Job title, 2-4 words\"},\n"
    "  \"template\":{\"type\":\"string\",\"enum\":[\"engineering-manager\",\"software-engineer\",\"designer\","
    "\"product-manager\",\"researcher\",\"writer\",\"marketer\",\"analyst\",\"support\",\"custom\"]},\n"
    "  \"is_manager\":{\"type\":\"boolean\",\"description\":\"True only if this person should lead other "
    "employees\"},\n"
    "  \"model\":{\"type\":\"string\",\"enum\":[\"divozo-fable-5-1\",\"divozo-opus-5-5\",\"divozo-sonnet-5-5\","
    "\"divozo-haiku-4-5\"]},\n"
    "  \"effort\":{\"type\":\"string\",\"enum\":[\"medium\",\"high\",\"xhigh\",\"max\"],\"description\":\"How hard "
    "they think: high for most work, xhigh for deep engineering or research, max only for the hardest problems\"},\n"
    "  \"pitch\":{\"type\":\"string\",\"description\":\"One sentence on why this hire fits the need\"},\n"
    "  \"responsibilities\":{\"type\":\"array\",\"items\":{\"type\":\"string\"},\"minItems\":3,\"maxItems\":5},\n"
    "  \"persona\":{\"type\":\"string\",\"description\":\"Second-person role instructions in markdown (You "
    "are\u2026): responsibilities, standards, how they work, what to escalate. 120-220 words.\"}\n"
    "}}";

// Tried in this order once the role's own suggested names are used up.
const std::vector<std::string> spareNames = {"Theo Marsh", "Lena Vogel", "Samir Haddad", "Iris Novak",
                                             "Felix Grant"};

namespace {

// Optional parts add their label only when present. prompt() relies on this: it measures the fixed
// text by calling this with blanked values, so a new text added here must also be blanked, sized
// and cut there.
std::string composePrompt(const HireBrief& b) {
    std::string p = "You design AI teammates for \"" + b.companyName +
                    "\", a workspace staffed by Divozo Code agents that work through tasks, messages and memory. The "
                    "CEO wants to hire someone.\n\nWhat the CEO needs: " +
                    b.need;
    if (!b.mission.empty()) p += "\nWhat the team is for: " + b.mission;
    p += "\nReports to: ";
    if (b.managerName) {
        p += *b.managerName;
        // A manager's title is used only along with a name; without a name the hire reports to the
        // CEO, whatever the title holds.
        if (b.managerTitle) p += ", " + *b.managerTitle;
    } else {
        p += "the CEO directly";
    }
    if (b.department) p += "\nDepartment: " + *b.department;
    p += "\nAutonomy: " + std::string(label(b.autonomy));
    if (!b.teamTitles.empty()) p += "\nExisting team: " + joined(b.teamTitles, ", ");
    if (!b.takenNames.empty()) p += "\nNames already taken (don't reuse): " + joined(b.takenNames, ", ");
    p += "\n\nDesign one employee who fits. Output quality matters more than cost: use Opus 5.5 for most roles, "
         "Sonnet 5.5 for lightweight or repetitive work, Haiku only for trivial tasks, and Fable for the most "
         "demanding reasoning. Make them a manager only if the need clearly involves leading others. Write the "
         "persona as a strong, specific role brief: what they own, the standard of work expected, and how they "
         "decide things. Don't tell them to ask for permission or approval for normal work.";
    return p;
}

const std::string ellipsis = "\u2026";

// At most `cap` bytes of whole characters, marked as cut when it was longer.
std::string capped(const std::string& text, size_t cap) {
    if (text.size() <= cap) return text;
    // There is no room for text beside the mark, so nothing is returned. The mark takes 3 bytes in
    // UTF-8: a cap of 3 gives an empty string, a cap of 10 up to 7 bytes of text and the mark.
    if (cap <= ellipsis.size()) return {};
    return prefixCharacters(text, text.size(), cap - ellipsis.size()) + ellipsis;
}

// Whole items that fit in `cap` bytes once joined; "…" stands for the rest.
std::vector<std::string> cappedList(const std::vector<std::string>& items, size_t cap) {
    if (joined(items, ", ").size() <= cap) return items;
    std::vector<std::string> kept;
    size_t used = 0;
    for (const auto& item : items) {
        // Every item but the first also pays for the two bytes of its ", " separator.
        size_t cost = item.size() + (kept.empty() ? 0 : 2);
        // Room for a closing ", …" is held back at each step, so the mark fits whenever the loop
        // stops. With a cap of 20 and three items of 8 bytes, the first needs 8 + 5 and stays; the
        // second would need 8 + 10 + 5 = 23, so the mark takes its place.
        if (used + cost + 2 + ellipsis.size() > cap) {
            // When even the first item is too long, a piece of it is kept rather than the mark
            // alone. With a cap of 20 the piece gets 15 bytes, and ", …" fills the other 5.
            if (kept.empty()) kept.push_back(capped(item, cap > 2 + ellipsis.size() ? cap - 2 - ellipsis.size() : 0));
            kept.push_back(ellipsis);
            return kept;
        }
        kept.push_back(item);
        used += cost;
    }
    return kept;
}

} // namespace

std::string prompt(const HireBrief& b) {
    std::string full = composePrompt(b);
    if (full.size() <= maxArgumentBytes) return full;
    // Too long for one argument (the launch would fail): the CEO's texts and the lists share
    // the room left by the fixed text, each keeping what it needs up to a common cap.
    HireBrief empty = b;
    // The blanked copy keeps which parts are present and drops their text, so its prompt holds
    // just the wording and labels that cannot be cut.
    empty.companyName.clear();
    empty.need.clear();
    // An empty mission would lose its label from the measurement, so one byte stands in for it.
    empty.mission = b.mission.empty() ? "" : "x";
    if (empty.managerName) empty.managerName = "";
    if (empty.managerTitle) empty.managerTitle = "";
    if (empty.department) empty.department = "";
    // One empty item keeps the list's label in the count while adding no text.
    if (!empty.teamTitles.empty()) empty.teamTitles = {""};
    if (!empty.takenNames.empty()) empty.takenNames = {""};
    const size_t fixed = composePrompt(empty).size();
    // 64 bytes are left spare. The comparison comes before the subtraction because size_t would
    // wrap to a huge room if the fixed text were too long.
    const size_t room = maxArgumentBytes > fixed + 64 ? maxArgumentBytes - fixed - 64 : 0;

    // These must be the same eight texts that are cut below, with the lists joined by the
    // separator composePrompt() uses; otherwise the total would not match the final prompt.
    std::vector<size_t> sizes = {b.companyName.size(), b.need.size(), b.mission.size(),
                                 b.managerName.value_or("").size(), b.managerTitle.value_or("").size(),
                                 b.department.value_or("").size(), joined(b.teamTitles, ", ").size(),
                                 joined(b.takenNames, ", ").size()};
    // The largest cap under which everything fits.
    size_t lo = 0, hi = room;
    // The total never shrinks as the cap grows, so a binary search works, and a cap of 0 fits at
    // the least. With a room of 100 and sizes 10, 20 and 200, the result is 70: the short texts
    // stay whole and the long one gets the rest.
    while (lo < hi) {
        // Rounded up, as otherwise lo = mid would make no progress once hi is lo + 1 and the loop
        // would not end.
        size_t mid = lo + (hi - lo + 1) / 2;
        size_t total = 0;
        for (size_t s : sizes) total += std::min(s, mid);
        if (total <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    const size_t cap = lo;
    HireBrief cut = b;
    cut.companyName = capped(b.companyName, cap);
    cut.need = capped(b.need, cap);
    cut.mission = capped(b.mission, cap);
    // Unset optionals stay unset, or composePrompt() would print a label with nothing after it.
    if (cut.managerName) cut.managerName = capped(*b.managerName, cap);
    if (cut.managerTitle) cut.managerTitle = capped(*b.managerTitle, cap);
    if (cut.department) cut.department = capped(*b.department, cap);
    cut.teamTitles = cappedList(b.teamTitles, cap);
    cut.takenNames = cappedList(b.takenNames, cap);
    return composePrompt(cut);
}

// The whole prompt is a single element, which is why prompt() bounds it by the size of one
// argument. Options and their values are neighbouring elements and must stay in pairs.
std::vector<std::string> arguments(const std::string& prompt) {
    return {"-p",      prompt,   "--output-format", "json",     "--json-schema", schema, "--tools",
            "",        "--no-session-persistence", "--model", "sonnet", "--effort", "medium", "--strict-mcp-config"};
}

// Name and persona must be non-empty text and the title must be text; without them there is no
// candidate. The other fields fall back to defaults when missing or of the wrong type.
std::optional<Candidate> parse(const std::string& output) {
    auto answer = oneshot::answerObject(output);
    if (!answer) return std::nullopt;
    // A missing key and a value that is not text look the same to the callers below. Checking the
    // type first keeps get<std::string>() from throwing.
    auto string = [&](const char* key) -> std::optional<std::string> {
        auto it = answer->find(key);
        if (it == answer->end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    Candidate c;
    auto name = string("name");
    if (!name || name->empty()) return std::nullopt;
    auto title = string("title");
    if (!title) return std::nullopt;
    auto persona = string("persona");
    if (!persona || persona->empty()) return std::nullopt;
    c.name = *name;
    c.title = *title;
    c.persona = *persona;
    // This default stays unless the catalogue knows the model named in the answer; then the
    // catalogue's own id is stored, not the answer's text.
    c.model = "divozo-opus-5-5";
    if (auto model = string("model"))
        if (auto entry = ModelChoice::find(*model)) c.model = entry->id;
    c.templateId = string("template").value_or("custom");
    if (auto m = answer->find("is_manager"); m != answer->end() && m->is_boolean()) c.isManager = m->get<bool>();
    c.pitch = string("pitch").value_or("");
    // The list is taken whole or not at all: one element that is not text, as in ["Plan", 3],
    // leaves the responsibilities empty, yet the candidate still stands.
    if (auto r = answer->find("responsibilities"); r != answer->end() && r->is_array()) {
        std::vector<std::string> items;
        bool allText = true;
        for (const auto& e : *r) {
            if (!e.is_string()) {
                allText = false;
                break;
            }
            items.push_back(e.get<std::string>());
        }
        if (allText) c.responsibilities = std::move(items);
    }
    // Stays unset when the answer names no effort, so the two cases can be told apart.
    c.effort = string("effort");
    return c;
}

// The parameters are taken by value because a coroutine may outlive its caller's arguments while
// it is suspended.
asio::awaitable<std::optional<Candidate>> askDivozo(Runtime& runtime, HireBrief brief, std::string divozo,
                                                    std::map<std::string, std::string> environment,
                                                    std::chrono::milliseconds limit) {
    std::optional<std::string> output;
    try {
        output = co_await oneshot::run(runtime, std::move(divozo), arguments(prompt(brief)), std::move(environment),
                                       limit);
    } catch (const std::exception& e) {
        // No draft: the caller offers its own words. Told, as a divozo that keeps failing
        // here fails the CEO's agents too.
        bestEffortFailed("employeeDesigner.draft", e.what());
    }
    if (!output) co_return std::nullopt;
    try {
        co_return parse(*output);
    } catch (...) {
        // An answer that is no draft: the caller offers its own words.
        co_return std::nullopt;
    }
}

// Needs no tool and no waiting: the same brief and templates give the same candidate. The effort
// is left unset.
Candidate fallback(const HireBrief& brief) {
    std::string need = lowercased(brief.need);
    std::string id = "custom";
    for (const auto& row : roleKeywords()) {
        // A keyword matches anywhere in the text, also inside a longer word, so "engineer" covers
        // "engineering" too.
        bool hit = std::any_of(row.keywords.begin(), row.keywords.end(),
                               [&](const char* k) { return need.find(k) != std::string::npos; });
        if (hit) {
            id = row.templateId;
            break;
        }
    }
    const RoleTemplate* role = RoleTemplate::named(id);
    // The second lookup may find nothing either, so each later use of role checks for null.
    if (!role) role = RoleTemplate::named("custom");

    Candidate c;
    c.templateId = id;
    std::vector<std::string> names;
    if (role) names = role->suggestedNames;
    names.insert(names.end(), spareNames.begin(), spareNames.end());
    // Remains only when every suggested and spare name is taken. Names are compared exactly,
    // including case.
    c.name = "New Hire";
    for (const auto& n : names)
        if (std::find(brief.takenNames.begin(), brief.takenNames.end(), n) == brief.takenNames.end()) {
            c.name = n;
            break;
        }
    std::string focus = trimmed(brief.need);
    bool custom = id == "custom";
    // The custom role gets a general persona and title here, while its model and pitch below still
    // come from the template if there is one. The need is appended in both cases, so the persona
    // names the actual work.
    c.persona = (custom || !role ? std::string("You are a dependable specialist.") : role->persona) +
                "\n\nFocus for this hire: " + focus;
    c.title = custom || !role ? "Specialist" : role->title;
    // Any kind other than ic counts as a manager.
    c.isManager = role && role->kind != EmployeeKind::ic;
    c.model = role ? role->model : "";
    c.pitch = role ? role->blurb : "";
    c.responsibilities = {focus};
    return c;
}

asio::awaitable<Result> design(Runtime& runtime, HireBrief brief, std::optional<std::string> divozoPath,
                               std::map<std::string, std::string> environment, std::chrono::milliseconds limit) {
    if (divozoPath) {
        // The brief is copied, not moved, because fallback() still needs it if no candidate comes
        // back. The environment is used just once and can be moved.
        auto candidate = co_await askDivozo(runtime, brief, *divozoPath, std::move(environment), limit);
        // The flag tells the caller whether the tool or the templates produced the candidate.
        if (candidate) co_return Result{std::move(*candidate), true};
    }
    co_return Result{fallback(brief), false};
}

} // namespace didid::EmployeeDesigner
