/*
 * Decides what the slash menu offers and what a typed argument means. Two fixed tables hold the
 * application's own commands and the agent's known ones; suggestions() puts the first together
 * with the names agentNames() picks, and blurb() finds the text for a name in the tables before
 * asking the scanned skills. model() and effort() turn loosely typed words into a known choice, or
 * nothing. The tables are built on first use and never change, so references to them stay valid.
 */
#include "ui/composer/SlashCommands.h"

#include "core/record/Enum.h"
#include "core/text/TextUtil.h"

#include <QString>

#include <algorithm>

namespace didid::SlashCommands {

namespace {

// Goes through QString so that letters outside ASCII are lowered too.
std::string slashLower(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}

// Lower case, letters only.
std::string slashLetters(std::string_view s) {
    // For example "X-High 2" becomes "xhigh", which lets hyphens and spaces be typed or left out.
    QString out;
    for (QChar c : QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower())
        if (c.isLetter()) out.append(c);
    return out.toStdString();
}

} // namespace

// The order here is the order in the menu. NativeCommands::run() compares these names in its
// branches: a name added here without a branch there would be taken as handled and do nothing.
const std::vector<SlashEntry>& native() {
    static const std::vector<SlashEntry> table{
        {"plan", "Turn plan mode on or off"},
        {"model", "Switch model, e.g. /model sonnet"},
        {"effort", "Set reasoning effort, e.g. /effort high"},
        {"fast", "Turn fast mode on or off"},
        {"new", "Start a new chat"},
        {"stop", "Stop what they're doing"},
        {"terminal", "Open their Divozo Code session in a terminal"},
    };
    return table;
}

// Case counts: "Plan" is not native, so trySubmit() leaves "/Plan" to its caller.
bool isNative(std::string_view name) {
    const auto& table = native();
    return std::any_of(table.begin(), table.end(), [&](const SlashEntry& e) { return e.name == name; });
}

// The first ten entries, "compact" to "verify", are also what defaults() offers, so reordering the
// table changes that list.
const std::vector<SlashEntry>& builtInTable() {
    static const std::vector<SlashEntry> table{
        {"compact", "Summarize the conversation to free up context"},
        {"context", "Show what's using the context window"},
        {"clear", "Start the conversation over"},
        {"init", "Write a DIVOZO.md for the project"},
        {"review", "Review a pull request"},
        {"security-review", "Security review of pending changes"},
        {"simplify", "Clean up recently changed code"},
        {"code-review", "Review the current changes for bugs"},
        {"debug", "Track down a bug systematically"},
        {"verify", "Check that a change actually works"},
        {"cost", "Show what this conversation has cost"},
        {"usage", "Show plan usage and limits"},
        {"insights", "Summarize how recent sessions went"},
        {"recap", "Recap what happened in this conversation"},
        {"goal", "Set a goal to keep working toward"},
        {"loop", "Run a prompt on a repeating interval"},
        {"schedule", "Schedule a prompt to run later"},
        {"batch", "Make one change across many files at once"},
        {"deep-research", "Research a question in depth"},
        {"design", "Design an interface or a feature"},
        {"dataviz", "Turn data into charts"},
        {"divozo-api", "Build with the Divozo API"},
        {"advisor", "Get a second opinion on the approach"},
        {"ultrareview", "Thorough multi-pass review of the changes"},
        {"autocompact", "Turn automatic compaction on or off"},
        {"list-agents", "List the available sub-agents"},
        {"import", "Import settings from another tool"},
        {"run", "Run a saved prompt or skill"},
        {"fewer-permission-prompts", "Allow common safe commands without asking"},
        {"update-config", "Change Divozo Code settings"},
        {"extra-usage", "Set up usage beyond the plan"},
        {"usage-credits", "Show the usage credits left"},
        {"pr-comments", "Show the comments on a pull request"},
        {"release-notes", "Show what's new in Divozo Code"},
        {"memory", "Edit the project's memory files"},
        {"rename", "Rename this conversation"},
        {"reload-skills", "Pick up skills added since they started"},
        {"agents", "Manage sub-agents"},
        {"mcp", "Show MCP server status"},
        {"config", "Show Divozo Code settings"},
        {"output-style", "Choose how replies are formatted"},
        {"skill-doctor", "Check installed skills for problems"},
        {"team-onboarding", "Write an onboarding guide for the team"},
        {"design-sync", "Sync design files with the code"},
        {"design-consent", "Allow access to design files"},
        {"design-revoke", "Revoke access to design files"},
        {"heapdump", "Save a heap dump for debugging"},
        {"auto-mode-setup", "Set up automatic permission mode"},
        {"run-skill-generator", "Generate a new skill from a description"},
        {"workflow-authoring", "Write a reusable workflow"},
        {"plugin-authoring", "Write a Divozo Code plugin"},
        {"use-railway", "Deploy with Railway"},
    };
    return table;
}

const std::vector<std::string>& defaults() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        // The index is not checked, so the table has to keep at least ten entries.
        for (size_t i = 0; i < 10; ++i)
            out.emplace_back(builtInTable()[i].name);
        return out;
    }();
    return names;
}

// The fixed tables come first: a skill on disk called "review" does not replace the built-in text.
// A name found nowhere gives none.
std::optional<std::string> blurb(const std::string& name, const SkillDescriptions& skills) {
    for (const auto& e : native())
        if (e.name == name) return std::string(e.blurb);
    // Built once for quick look-ups. Its keys and values are views of texts in the static table,
    // which must therefore stay unchanged.
    static const std::map<std::string_view, std::string_view> builtIn = [] {
        std::map<std::string_view, std::string_view> map;
        for (const auto& e : builtInTable())
            map.emplace(e.name, e.blurb);
        return map;
    }();
    if (auto it = builtIn.find(name); it != builtIn.end()) return std::string(it->second);
    return skills.description(name);
}

// Goes from strict to loose: ModelChoice::find(), then an equal name, then a current model whose
// id or name contains the text, then the first model that does. If "sonnet" is part of several
// names, a current model wins over an older one listed before it. The pointer refers to an entry
// of ModelChoice::all() and is not the caller's to free.
const ModelChoice* model(std::string_view text) {
    const std::string q = slashLower(trimmedBytes(text, spacesAndTabs));
    if (q.empty()) return nullptr;
    if (const auto* known = ModelChoice::find(q)) return known;
    std::vector<const ModelChoice*> candidates;
    for (const auto& m : ModelChoice::all()) {
        const std::string name = slashLower(m.name);
        if (name == q || m.id.find(q) != std::string::npos || name.find(q) != std::string::npos)
            candidates.push_back(&m);
    }
    // Names equal to the text are looked for before current ones, so typing a full name picks that
    // model even when it is not current.
    for (const auto* c : candidates)
        if (slashLower(c->name) == q) return c;
    for (const auto* c : candidates)
        if (c->current) return c;
    return candidates.empty() ? nullptr : candidates.front();
}

// Accepts a level's stored spelling or its label, both compared by letters alone: " High!" is
// reduced to "high" before either is tried.
std::optional<EffortLevel> effort(std::string_view text) {
    const std::string key = slashLetters(text);
    if (auto level = fromString<EffortLevel>(key)) return level;
    for (EffortLevel level : allCases<EffortLevel>())
        if (slashLetters(label(level)) == key) return level;
    return std::nullopt;
}

// Returns a reference into one of its arguments or the static defaults, so the caller has to keep
// `reported` and `lastKnown` alive and unchanged while using it. A reported list that is empty
// still counts as an answer and does not fall back.
const std::vector<std::string>& agentNames(const std::map<std::string, std::vector<std::string>>& reported,
                                           const std::string& employeeId,
                                           const std::optional<std::vector<std::string>>& lastKnown) {
    if (auto it = reported.find(employeeId); it != reported.end()) return it->second;
    if (lastKnown) return *lastKnown;
    return defaults();
}

std::vector<std::string> suggestions(std::string_view draft, const std::vector<std::string>& agentNames) {
    if (draft.empty() || draft.front() != '/') return {};
    const QString typed = QString::fromUtf8(draft.data(), static_cast<qsizetype>(draft.size()));
    // White space means that the name is finished and an argument is being typed: "/model " offers
    // nothing.
    if (std::any_of(typed.begin(), typed.end(), [](QChar c) { return c.isSpace(); })) return {};
    // For a lone "/" this is empty, and as each name starts with the empty text, the whole list is
    // offered in order.
    const std::string q = slashLower(draft.substr(1));

    // Views only, into the native table and `agentNames`, which both outlive this call; the names
    // are copied once they match.
    std::vector<std::string_view> offered;
    for (const auto& e : native())
        offered.push_back(e.name);
    // Native names were added above and would appear twice if the agent reports them too. Names
    // that start with an underscore are kept out of the menu.
    for (const auto& name : agentNames)
        if (!isNative(name) && !(name.size() > 0 && name.front() == '_')) offered.push_back(name);

    // Names that start with the text come before names that merely contain it, each group in the
    // order offered. With the default names "/re" gives "review", then "security-review" and
    // "code-review".
    std::vector<std::string> starting, holding;
    for (auto name : offered) {
        const std::string lower = slashLower(name);
        if (lower.starts_with(q))
            starting.emplace_back(name);
        else if (lower.find(q) != std::string::npos)
            holding.emplace_back(name);
    }
    starting.insert(starting.end(), std::make_move_iterator(holding.begin()), std::make_move_iterator(holding.end()));
    // Once the only match is fully typed there is nothing left to suggest, as for "/fast" with the
    // default names. "/review" keeps its list, since two other names contain it.
    if (starting.size() == 1 && starting.front() == q) return {};
    return starting;
}

} // namespace didid::SlashCommands
