#include "agent/session/TranscriptText.h"

#include "agent/session/Characters.h"

#include <nlohmann/json.hpp>

namespace didid {

std::optional<std::string> statusLine(const std::string& tool, const std::string& input) {
    auto j = nlohmann::json::parse(input, nullptr, false);
    if (j.is_discarded() || !j.is_object()) j = nlohmann::json::object();
    auto str = [&](const char* key) -> std::optional<std::string> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto lastComponent = [&](const char* key) {
        std::string p = str(key).value_or("");
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        if (p == "/") return p;
        size_t slash = p.rfind('/');
        return slash == std::string::npos ? p : p.substr(slash + 1);
    };
    if (tool == "Bash") {
        auto d = str("description");
        if (!d) d = str("command");
        return "Running " + firstCharacters(d.value_or("a command"), 60);
    }
    if (tool == "Edit" || tool == "MultiEdit") return "Editing " + lastComponent("file_path");
    if (tool == "Write") return "Writing " + lastComponent("file_path");
    if (tool == "Read") return "Reading " + lastComponent("file_path");
    if (tool == "Grep" || tool == "Glob") return std::string("Searching the code");
    if (tool == "WebSearch") return "Searching the web: " + firstCharacters(str("query").value_or(""), 50);
    if (tool == "WebFetch") {
        std::string host;
        if (auto url = str("url")) {
            size_t scheme = url->find("://");
            if (scheme != std::string::npos && scheme > 0) {
                std::string rest = url->substr(scheme + 3);
                rest = rest.substr(0, rest.find_first_of("/?#"));
                if (size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
                if (!rest.empty() && rest.front() == '[') {
                    size_t close = rest.find(']');
                    host = close == std::string::npos ? "" : rest.substr(1, close - 1);
                } else {
                    host = rest.substr(0, rest.find(':'));
                }
            }
        }
        return "Reading " + (host.empty() ? std::string("a web page") : host);
    }
    if (tool == "Task" || tool == "Agent")
        return "Running sub-agents: " + firstCharacters(str("description").value_or(""), 50);
    if (tool == "TodoWrite") return std::string("Planning");
    return std::nullopt;
}

std::string boundedToolResult(const std::string& content, int64_t limit) {
    // A character takes at least one byte: within the limit in bytes means within it in
    // characters, and nothing needs counting.
    if (limit < 0 || content.size() <= size_t(limit)) return content;
    auto cut = cutAfterCharacters(content, size_t(limit));
    if (!cut.rest) return content;
    return content.substr(0, cut.bytes) + "\n…[truncated " + std::to_string(*cut.rest) + " chars]";
}

} // namespace didid
