#include "agent/services/OneShot.h"

#include "agent/process/Shell.h"
#include "core/runtime/Runtime.h"

#include <filesystem>

namespace didid::oneshot {

using Json = nlohmann::json;

asio::awaitable<std::optional<std::string>> run(Runtime& runtime, std::string divozo,
                                                std::vector<std::string> arguments,
                                                std::map<std::string, std::string> environment,
                                                std::chrono::milliseconds timeout) {
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    std::optional<Shell::Output> out;
    try {
        out = co_await Shell::run(runtime, std::move(divozo), std::move(arguments), tmp.string(),
                                  std::move(environment), std::nullopt, timeout, Shell::AgentRun{});
    } catch (const SpawnError&) {
        // A tool that cannot start gives no answer, as one that fails does.
    }
    if (!out) co_return std::nullopt;
    co_return std::move(out->stdout);
}

std::optional<Json> answerObject(const std::string& output) {
    Json top = Json::parse(output, nullptr, false);
    if (top.is_discarded() || !top.is_object()) return std::nullopt;
    std::optional<Json> answer;
    // Moved, never copied: a copy of a JSON value recurses once per level of nesting, and
    // the agent decides how deep its answer is. (Parsing and destruction do not recurse.)
    if (auto it = top.find("structured_output"); it != top.end() && it->is_object()) {
        answer = std::move(*it);
    } else if (auto r = top.find("result"); r != top.end() && r->is_string()) {
        Json inner = Json::parse(r->get<std::string>(), nullptr, false);
        if (!inner.is_discarded() && inner.is_object()) answer = std::move(inner);
    }
    if (!answer || answer->empty()) return std::nullopt;
    return answer;
}

} // namespace didid::oneshot
