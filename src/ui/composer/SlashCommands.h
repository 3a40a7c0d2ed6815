#pragma once

// The slash commands the composer can offer and describe: the application's own seven,
// the agent tool's built-in commands, and the skills and commands found on disk (their
// descriptions come from SkillDescriptions). Names are handled without the leading "/";
// native names match exactly and case-sensitively, suggestions regardless of case.

#include "core/templates/ModelCatalogue.h"
#include "ui/composer/SkillScan.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

struct SlashEntry {
    std::string_view name;
    std::string_view blurb;
};

namespace SlashCommands {

// The application's own commands, in the order the menu lists them.
const std::vector<SlashEntry>& native();
// Whether `name` is one of native()'s names (exact).
bool isNative(std::string_view name);
// The agent tool's names offered before any list was ever reported.
const std::vector<std::string>& defaults();
// The agent tool's built-in commands, in table order.
const std::vector<SlashEntry>& builtInTable();

// The one-line description of a name: native, then built-in, then found on disk.
std::optional<std::string> blurb(const std::string& name, const SkillDescriptions& skills = SkillDescriptions::shared());

// The model an argument of "/model" names: an id or alias, else a name equal to it, a
// current model whose id or name holds it, or the first such model.
const ModelChoice* model(std::string_view text);
// The effort level an argument of "/effort" names, by its letters alone ("Extra-high").
std::optional<EffortLevel> effort(std::string_view text);

// The agent tool's names for an employee: the list reported for that employee, else the
// last list reported for anyone, else defaults(). A reported empty list stays empty.
const std::vector<std::string>& agentNames(const std::map<std::string, std::vector<std::string>>& reported,
                                           const std::string& employeeId,
                                           const std::optional<std::vector<std::string>>& lastKnown);

// The names the slash menu offers for a draft: none unless the draft is "/" and a name
// with no white space; native names first, then the agent's (neither native nor starting
// with "_"); names starting with the typed text before names only holding it. None when
// the only match is exactly what was typed.
std::vector<std::string> suggestions(std::string_view draft, const std::vector<std::string>& agentNames);

} // namespace SlashCommands
} // namespace didid
