#pragma once

#include <asio/awaitable.hpp>

#include "core/model/Employee.h"
#include "core/record/Fields.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class Runtime;

// What the hire wizard knows about a hire the CEO asked for.
struct HireBrief {
    std::string need;
    std::string companyName;
    std::string mission;
    std::optional<std::string> managerName;
    std::optional<std::string> managerTitle;
    std::optional<std::string> department;
    PermissionProfile autonomy = PermissionProfile::staff;
    std::vector<std::string> teamTitles;
    std::vector<std::string> takenNames;

    bool operator==(const HireBrief&) const = default;
};

// A proposed new employee.
struct Candidate {
    std::string name;
    std::string title;
    std::string templateId;
    bool isManager = false;
    std::string persona;
    std::string model;
    std::string pitch;
    std::vector<std::string> responsibilities;
    std::optional<std::string> effort;

    bool operator==(const Candidate&) const = default;
};

template <> struct RecordInfo<Candidate> {
    static constexpr std::string_view name = "Candidate";
    static constexpr std::string_view table = "";
    static constexpr auto fields = fieldList(
        field("name", &Candidate::name), field("title", &Candidate::title),
        field("templateId", &Candidate::templateId), field("isManager", &Candidate::isManager),
        field("persona", &Candidate::persona), field("model", &Candidate::model), field("pitch", &Candidate::pitch),
        field("responsibilities", &Candidate::responsibilities), field("effort", &Candidate::effort));
};

// Designs a new hire with one print-mode run of the agent tool, or from the built-in role
// templates when the tool is unknown or gives no usable answer.
namespace EmployeeDesigner {

struct Result {
    Candidate candidate;
    bool usedDivozo = false;
};

inline constexpr std::chrono::milliseconds timeout{120000};

extern const std::string schema;
extern const std::vector<std::string> spareNames;

// The prompt; the CEO's texts and the team and name lists are cut (marked with "…") when
// the whole would not fit in one argument of the launch.
std::string prompt(const HireBrief& brief);
std::vector<std::string> arguments(const std::string& prompt);
// The candidate in a print-mode answer, or nothing.
std::optional<Candidate> parse(const std::string& output);
asio::awaitable<std::optional<Candidate>> askDivozo(Runtime& runtime, HireBrief brief, std::string divozo,
                                                    std::map<std::string, std::string> environment,
                                                    std::chrono::milliseconds limit = timeout);
Candidate fallback(const HireBrief& brief);
// Never throws.
asio::awaitable<Result> design(Runtime& runtime, HireBrief brief, std::optional<std::string> divozoPath,
                               std::map<std::string, std::string> environment,
                               std::chrono::milliseconds limit = timeout);

} // namespace EmployeeDesigner
} // namespace didid
