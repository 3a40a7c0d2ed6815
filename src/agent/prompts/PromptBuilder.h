#pragma once

#include "core/model/Company.h"
#include "core/model/Department.h"
#include "core/model/Employee.h"
#include "core/model/Project.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace didid {

// A text that would not fit in the single argument the agent tool receives it in.
class PromptTooLongError : public std::length_error {
public:
    using std::length_error::length_error;
};

// The standing instructions of an AI employee. Pure functions.
namespace PromptBuilder {

struct Context {
    Employee employee;
    Company company;
    std::optional<Department> department;
    std::optional<Employee> manager;
    bool isManager = false;
    std::string memoryFile;
    std::string companyMemoryFile;
    std::string workspace;
    std::optional<std::string> codingTaskCwd;
    std::optional<Project> project;
    std::optional<std::string> projectMemoryFile;
    std::optional<std::string> projectDocsDir;
    bool chat = false;
    std::vector<std::string> apps;
};

std::string systemPrompt(const Context& context);
// The first 8 bytes of the SHA-256 of the prompt, as 16 lowercase hex digits.
std::string hash(const std::string& prompt);
// The preamble of the first wake of a conversation that replaced an archived one.
std::string handoff(const std::optional<std::string>& previousSummary);

// The role text is the unbounded part of the prompt; this leaves room for the rest.
inline constexpr size_t maxPersonaBytes = 64 * 1024;
// Throws PromptTooLongError with a sentence for the CEO when the role text is too long.
// For every place that sets a persona.
void checkPersona(const std::string& persona);
// Throws PromptTooLongError when the prompt cannot be handed to the agent tool (before a
// launch, so the failure is told instead of the start failing on its own).
void checkSystemPrompt(const std::string& prompt);

} // namespace PromptBuilder
} // namespace didid
