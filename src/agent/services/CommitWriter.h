#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class Runtime;

// Drafts a git commit message with one print-mode run of the agent tool.
namespace CommitWriter {

struct Draft {
    std::string summary;
    std::string description;
    bool operator==(const Draft&) const = default;
};

inline constexpr size_t diffLimit = 40000; // characters
inline constexpr size_t maxSubjects = 12;
inline constexpr std::chrono::milliseconds timeout{90000};

extern const std::string schema;

// The prompt: instructions, the recent subjects, and the diff cut to `diffLimit`
// characters and further, by bytes, so the whole prompt fits in one argument.
std::string prompt(const std::string& diff, const std::vector<std::string>& recentSubjects);
std::vector<std::string> arguments(const std::string& prompt);
// The draft in a print-mode answer, or nothing.
std::optional<Draft> parse(const std::string& output);

// Nothing when the tool cannot start, gives no usable answer or runs out of time.
// Never throws.
asio::awaitable<std::optional<Draft>> draft(Runtime& runtime, std::string diff, std::vector<std::string> recentSubjects,
                                            std::string divozoPath, std::map<std::string, std::string> environment,
                                            std::chrono::milliseconds limit = timeout);

} // namespace CommitWriter
} // namespace didid
