/*
 * Pure functions that turn stored values into what the profile shows or saves: the fast mode
 * reason, a submitted name and title, the team line, a conversation's row, and the grants to add
 * or remove. None of them writes or keeps anything, so each result depends on its arguments alone,
 * plus the model catalogue for a conversation's window.
 */
#include "ui/employee/ProfileValues.h"

#include "core/record/Enum.h"
#include "core/templates/ModelCatalogue.h"
#include "core/text/TextUtil.h"
#include "ui/shared/TokenText.h"
#include "ui/model/CompanySnapshot.h"

#include <algorithm>
#include <iterator>

namespace didid::profile {

std::string fastBlockedText(const std::string& reason) {
    if (reason == "extra_usage_disabled") return "Fast mode is off: enable extra usage on your Divozo plan";
    if (reason == "model_not_allowed") return "Fast mode isn't available for this model on your account";
    if (reason == "pending") return "Fast mode is still being enabled for your account";
    // A reason without its own sentence is still shown, with underscores as spaces: "weekly_cap"
    // reads "Fast mode is unavailable (weekly cap)".
    std::string spaced = reason;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    return "Fast mode is unavailable (" + spaced + ")";
}

std::optional<Identity> identityToSave(const std::string& name, const std::string& title, const Employee& stored) {
    Identity out{trimmedSpacesAndTabs(name), trimmedSpacesAndTabs(title)};
    // Only the name is required; an emptied title passes and is saved as empty.
    if (out.name.empty()) return std::nullopt;
    if (out.name == stored.name && out.title == stored.title) return std::nullopt;
    return out;
}

std::string reportsLine(size_t count) {
    if (count == 0) return "No direct reports";
    return std::to_string(count) + " direct report" + (count == 1 ? "" : "s");
}

ConversationRow conversationRow(const SessionRecord& s, const CompanySnapshot& snap) {
    ConversationRow row;
    switch (s.scope) {
    case SessionScope::main: {
        // The snapshot may not hold the project or task, so both lookups fall back to a plain
        // label.
        const Project* p = snap.project(s.projectId);
        row.label = "Office \u00b7 " + (p ? p->name : std::string("General"));
        break;
    }
    case SessionScope::task: {
        const WorkTask* t = snap.task(s.taskId);
        row.label = t ? "Task " + t->key : std::string("Task");
        break;
    }
    case SessionScope::chat: row.label = s.title.value_or("Side chat"); break;
    }
    if (s.state == SessionState::retired) row.closedPrefix = "Closed \u00b7 ";
    row.window = s.contextWindow;
    // A session without a window of its own takes its model's, and 200000 when the catalogue gives
    // none.
    if (row.window <= 0) {
        const ModelChoice* choice = ModelChoice::find(s.model);
        row.window = choice && choice->contextWindow > 0 ? choice->contextWindow : 200000;
    }
    // Capped at 1: 50000 tokens of 200000 give 0.25, 250000 give 1.0, while the help text keeps
    // the real count.
    row.usage = std::min(1.0, static_cast<double>(s.lastContextTokens) / static_cast<double>(std::max<int64_t>(row.window, 1)));
    row.help = shortTokens(s.lastContextTokens) + " of " + shortTokens(row.window) + " context used";
    return row;
}

GrantChanges grantChanges(const std::set<std::string>& before, const std::set<std::string>& after) {
    GrantChanges out;
    // set_difference needs both ranges in the same order, which std::set ensures. From {a, b} to
    // {b, c}, c is added and a removed.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(out.added, out.added.end()));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::inserter(out.removed, out.removed.end()));
    return out;
}

} // namespace didid::profile
