#include "agent/services/EmployeeDesigner.h"

#include "agent/services/OneShot.h"
#include "core/templates/ModelCatalogue.h"
#include "core/templates/RoleTemplates.h"
#include "core/text/TextUtil.h"
#include "core/util/Unicode.h"

#include <algorithm>

namespace didid::EmployeeDesigner {

using Json = nlohmann::json;

namespace {

struct RoleKeywords {
    const char* templateId;
    std::vector<const char*> keywords;
};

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

const std::vector<std::string> spareNames = {"Theo Marsh", "Lena Vogel", "Samir Haddad", "Iris Novak",
                                             "Felix Grant"};

std::string prompt(const HireBrief& b) {
    std::string p = "You design AI teammates for \"" + b.companyName +
                    "\", a workspace staffed by Divozo Code agents that work through tasks, messages and memory. The "
                    "CEO wants to hire someone.\n\nWhat the CEO needs: " +
                    b.need;
    if (!b.mission.empty()) p += "\nWhat the team is for: " + b.mission;
    p += "\nReports to: ";
    if (b.managerName) {
        p += *b.managerName;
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

std::vector<std::string> arguments(const std::string& prompt) {
    return {"-p",      prompt,   "--output-format", "json",     "--json-schema", schema, "--tools",
            "",        "--no-session-persistence", "--model", "sonnet", "--effort", "medium", "--strict-mcp-config"};
}

std::optional<Candidate> parse(const std::string& output) {
    auto answer = OneShot::answerObject(output);
    if (!answer) return std::nullopt;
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
    c.model = "divozo-opus-5-5";
    if (auto model = string("model"))
        if (auto entry = ModelChoice::find(*model)) c.model = entry->id;
    c.templateId = string("template").value_or("custom");
    if (auto m = answer->find("is_manager"); m != answer->end() && m->is_boolean()) c.isManager = m->get<bool>();
    c.pitch = string("pitch").value_or("");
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
    c.effort = string("effort");
    return c;
}

std::optional<Candidate> askDivozo(const HireBrief& brief, const std::string& divozo,
                                   const std::map<std::string, std::string>& environment,
                                   std::chrono::milliseconds limit) {
    try {
        auto output = OneShot::run(divozo, arguments(prompt(brief)), environment, limit);
        if (!output) return std::nullopt;
        return parse(*output);
    } catch (...) {
        return std::nullopt;
    }
}

Candidate fallback(const HireBrief& brief) {
    std::string need = lowercased(brief.need);
    std::string id = "custom";
    for (const auto& row : roleKeywords()) {
        bool hit = std::any_of(row.keywords.begin(), row.keywords.end(),
                               [&](const char* k) { return need.find(k) != std::string::npos; });
        if (hit) {
            id = row.templateId;
            break;
        }
    }
    const RoleTemplate* role = RoleTemplate::named(id);
    if (!role) role = RoleTemplate::named("custom");

    Candidate c;
    c.templateId = id;
    std::vector<std::string> names;
    if (role) names = role->suggestedNames;
    names.insert(names.end(), spareNames.begin(), spareNames.end());
    c.name = "New Hire";
    for (const auto& n : names)
        if (std::find(brief.takenNames.begin(), brief.takenNames.end(), n) == brief.takenNames.end()) {
            c.name = n;
            break;
        }
    std::string focus = trimmed(brief.need);
    bool custom = id == "custom";
    c.persona = (custom || !role ? std::string("You are a dependable specialist.") : role->persona) +
                "\n\nFocus for this hire: " + focus;
    c.title = custom || !role ? "Specialist" : role->title;
    c.isManager = role && role->kind != EmployeeKind::ic;
    c.model = role ? role->model : "";
    c.pitch = role ? role->blurb : "";
    c.responsibilities = {focus};
    return c;
}

Result design(const HireBrief& brief, const std::optional<std::string>& divozoPath,
              const std::map<std::string, std::string>& environment, std::chrono::milliseconds limit) {
    if (divozoPath)
        if (auto candidate = askDivozo(brief, *divozoPath, environment, limit)) return {std::move(*candidate), true};
    return {fallback(brief), false};
}

} // namespace didid::EmployeeDesigner
