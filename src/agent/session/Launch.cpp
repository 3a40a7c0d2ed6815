/*
 * Turns an employee, a session and launch details into the request that starts the agent tool, in
 * a headless form for a conversation and an interactive one for a terminal. Both forms resume only
 * a session already marked as started, and take the effort through the same model lookup. They
 * differ in MCP tools, settings and environment.
 */
#include "agent/session/Launch.h"

#include "agent/provider/DivozoCodeProvider.h"
#include "core/templates/ModelCatalogue.h"

#include <set>

namespace didid {

std::string LaunchConfig::describe() const {
    // Without an effort the text ends in the last bar, so the four positions stay fixed.
    return model + "|" + (fastMode ? "true" : "false") + "|" + std::string(toString(profile)) + "|" +
           effort.value_or("");
}

LaunchConfig LaunchContext::config() const {
    return LaunchConfig{employee.model, employee.fastMode, employee.permissionProfile, employee.effort};
}

std::string profileMode(PermissionProfile profile) { return std::string(divozoPermissionMode(profile)); }

LaunchRequest headlessRequest(const LaunchContext& launch, bool planMode, const std::string& token,
                              const std::optional<std::string>& mcpConfig, const std::string& settingSources) {
    const Employee& employee = launch.employee;
    const SessionRecord& session = launch.session;
    LaunchRequest r;
    r.executable = launch.divozo;
    r.sessionId = session.id;
    r.resume = session.started;
    r.cwd = session.cwd;
    r.systemPrompt = launch.systemPrompt;
    r.model = employee.model;
    r.effort = ModelChoice::launchEffort(employee.model, employee.effort);
    // Plan mode replaces the profile's mode. It is not part of LaunchConfig, so comparing
    // configurations does not show a change of it.
    r.permissionMode = planMode ? "plan" : profileMode(employee.permissionProfile);
    // The approval tool and the allowed prefix name tools of the didid server, so they are set
    // only together with a configuration.
    if (mcpConfig) {
        r.mcpConfigJSON = *mcpConfig;
        r.permissionPromptTool = "mcp__didid__approve";
        r.allowedTools = {"mcp__didid"};
    }
    r.disallowedTools = {"EnterPlanMode"};
    // The set drops duplicates and sorts: "/b", "/a", "/b" with cwd "/a" leaves just "/b".
    std::set<std::string> dirs(launch.addDirs.begin(), launch.addDirs.end());
    dirs.erase(session.cwd);
    r.addDirs.assign(dirs.begin(), dirs.end());
    r.settingSources = settingSources;
    const ModelChoice* choice = ModelChoice::find(employee.model);
    // A model missing from the catalogue gives a null choice and so turns fast mode off, whatever
    // the employee's setting.
    r.settingsJSON = DivozoCodeProvider::settings(employee.fastMode && choice && choice->supportsFast);
    r.environment = launch.tools.environment({{"DIDID_EMPLOYEE_ID", employee.id},
                                              {"DIDID_COMPANY_ID", launch.company.id},
                                              {"MCP_TOOL_TIMEOUT", "900000"},
                                              {"DIDID_MCP_TOKEN", token},
                                              {"DIDID_SESSION_ID", session.id},
                                              {"ENABLE_TOOL_SEARCH", "false"}});
    return r;
}

LaunchRequest takeoverRequest(const Employee& employee, const SessionRecord& record, const std::string& divozo,
                              const ToolPaths& tools, const std::string& systemPrompt,
                              const std::vector<std::string>& addDirs, const std::optional<std::string>& mcpConfig,
                              const std::string& settingSources) {
    LaunchRequest r;
    r.executable = divozo;
    r.sessionId = record.id;
    r.resume = record.started;
    r.cwd = record.cwd;
    r.systemPrompt = systemPrompt;
    r.model = employee.model;
    r.effort = ModelChoice::launchEffort(employee.model, employee.effort);
    r.permissionMode = profileMode(employee.permissionProfile);
    r.mcpConfigJSON = mcpConfig;
    // Unlike the headless form, this keeps the caller's order and repeats; only exact matches of
    // the working directory are left out.
    for (const auto& d : addDirs)
        if (d != record.cwd) r.addDirs.push_back(d);
    r.settingSources = settingSources;
    // These settings are fixed, so the employee's fast mode has no effect here.
    r.settingsJSON = DivozoCodeProvider::guardrailSettings;
    r.environment = tools.environment({{"DIDID_EMPLOYEE_ID", employee.id}, {"ENABLE_TOOL_SEARCH", "false"}});
    return r;
}

} // namespace didid
