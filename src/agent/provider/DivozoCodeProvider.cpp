/*
 * Translates between the session layer and the agent's command line. A LaunchRequest becomes an
 * argument list, with appendCommon supplying the flags that headless and interactive runs share.
 * Outgoing messages become single lines of JSON, each ended by a line feed, for the process's
 * standard input. Its output is read by a decoder from makeDecoder. The provider holds no state of
 * its own, so the calls need no order.
 */
#include "agent/provider/DivozoCodeProvider.h"

#include "agent/provider/StreamJSONDecoder.h"

#include <nlohmann/json.hpp>

namespace didid {

using Json = nlohmann::json;

namespace {

// Built once on the first call and shared afterwards, so headlessSpec copies it before adding
// flags.
const std::vector<std::string>& headlessBase() {
    static const std::vector<std::string> base = {
        "-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
        "--include-partial-messages"};
    return base;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += items[i];
    }
    return out;
}

// Appends to what is already in the list, so headlessSpec's base flags stay in front. Optional
// values that are absent leave out their flag as well, because a flag without its value would take
// the next flag as one.
void appendCommon(const LaunchRequest& r, std::vector<std::string>& a) {
    if (r.resume) {
        a.insert(a.end(), {"--resume", r.sessionId});
    } else {
        a.insert(a.end(), {"--session-id", r.sessionId});
    }
    if (!r.systemPrompt.empty()) a.insert(a.end(), {"--append-system-prompt", r.systemPrompt});
    a.insert(a.end(), {"--model", r.model});
    if (r.effort && !r.effort->empty()) a.insert(a.end(), {"--effort", *r.effort});
    a.insert(a.end(), {"--permission-mode", r.permissionMode});
    if (r.mcpConfigJSON) a.insert(a.end(), {"--mcp-config", *r.mcpConfigJSON, "--strict-mcp-config"});
    if (!r.allowedTools.empty()) a.insert(a.end(), {"--allowedTools", joined(r.allowedTools)});
    if (!r.disallowedTools.empty()) a.insert(a.end(), {"--disallowedTools", joined(r.disallowedTools)});
    // Folders repeat the flag, one pair each, while the tool lists above are joined into one
    // argument such as "Read,Bash".
    for (const auto& dir : r.addDirs) a.insert(a.end(), {"--add-dir", dir});
    if (r.settingSources && !r.settingSources->empty()) a.insert(a.end(), {"--setting-sources", *r.settingSources});
    if (r.settingsJSON) a.insert(a.end(), {"--settings", *r.settingsJSON});
}

std::string line(const Json& object) {
    try {
        // Text that is not UTF-8 gets replacement characters rather than losing the line.
        return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    } catch (const Json::exception&) {
        // An unwritable object is sent as an empty line, which the tool skips.
        return "\n";
    }
}

// The control lines keep the tool's customary escaping of "/" inside strings. In compact
// JSON a slash can only occur inside a string, so a plain replacement is exact.
std::string withEscapedSlashes(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

} // namespace

const std::string DivozoCodeProvider::guardrailSettings =
    R"json({"permissions":{"deny":["Bash(git push --force:*)","Bash(git push -f:*)","Bash(rm -rf /:*)","Bash(rm -rf ~:*)","Bash(sudo:*)"]}})json";

std::string DivozoCodeProvider::settings(bool fastMode) {
    if (!fastMode) return guardrailSettings;
    // Cuts the closing brace and puts it back after the new member, giving
    // {"permissions":{…},"fastMode":true}. This relies on guardrailSettings being a non-empty
    // object with "}" as its very last character.
    return guardrailSettings.substr(0, guardrailSettings.size() - 1) + R"(,"fastMode":true})";
}

LaunchSpec DivozoCodeProvider::headlessSpec(const LaunchRequest& request) const {
    std::vector<std::string> args = headlessBase();
    appendCommon(request, args);
    if (request.permissionPromptTool)
        args.insert(args.end(), {"--permission-prompt-tool", *request.permissionPromptTool, "--permission-prompts", "host"});
    return LaunchSpec{request.executable, std::move(args), request.environment, request.cwd};
}

LaunchSpec DivozoCodeProvider::interactiveSpec(const LaunchRequest& request) const {
    LaunchRequest resumed = request;
    // Forces the --resume branch whatever the request says, so the session id has to belong to an
    // existing conversation. The permission prompt tool is not passed on here.
    resumed.resume = true;
    std::vector<std::string> args;
    appendCommon(resumed, args);
    return LaunchSpec{request.executable, std::move(args), request.environment, request.cwd};
}

std::string DivozoCodeProvider::encodeUserMessage(std::string_view text) const {
    Json j = {{"type", "user"},
              {"message", {{"role", "user"}, {"content", std::string(text)}}},
              {"parent_tool_use_id", nullptr}};
    // Line breaks inside the text are escaped by the JSON dump, so a message of several lines
    // still travels as one.
    return line(j);
}

std::string DivozoCodeProvider::encodeInterrupt(std::string_view requestId) const {
    Json j = {{"type", "control_request"}, {"request_id", std::string(requestId)}, {"request", {{"subtype", "interrupt"}}}};
    // Escaping comes after dumping, since the dump would double the backslashes: an id "a/b" is
    // sent as "a\/b", which parses back to "a/b".
    return withEscapedSlashes(line(j));
}

std::string DivozoCodeProvider::encodeSetPermissionMode(std::string_view mode, std::string_view requestId) const {
    Json j = {{"type", "control_request"},
              {"request_id", std::string(requestId)},
              {"request", {{"subtype", "set_permission_mode"}, {"mode", std::string(mode)}}}};
    return withEscapedSlashes(line(j));
}

std::unique_ptr<AgentEventDecoder> DivozoCodeProvider::makeDecoder() const {
    // Each call makes a new decoder because a decoder keeps an unfinished line; two processes
    // sharing one would mix their output.
    return std::make_unique<StreamJSONDecoder>();
}

} // namespace didid
