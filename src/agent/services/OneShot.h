#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace didid {
class Runtime;
} // namespace didid

namespace didid::oneshot {

// Runs the agent tool once in the user's temporary folder with standard input closed, for
// at most `timeout` (then it is stopped), and returns its standard output; nothing when it
// could not be started. The exit status is not looked at: an answer is an answer.
asio::awaitable<std::optional<std::string>> run(Runtime& runtime, std::string divozo,
                                                std::vector<std::string> arguments,
                                                std::map<std::string, std::string> environment,
                                                std::chrono::milliseconds timeout);

// The answer of a print-mode run: its "structured_output" object, or else its "result"
// text parsed as a JSON object. Nothing when there is none or it has no members.
std::optional<nlohmann::json> answerObject(const std::string& output);

} // namespace didid::oneshot
