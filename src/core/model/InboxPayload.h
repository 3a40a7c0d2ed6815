#pragma once

#include "core/model/Employee.h"
#include "core/record/Fields.h"

#include <optional>
#include <string>
#include <vector>

namespace didid {

// A proposed hire: what the hire wizard is filled from and what an approved hire
// request turns into an employee. `title`, `persona` and `justification` are required.
struct HireDraft {
    std::string title;
    std::optional<std::string> name;
    std::optional<std::string> departmentId;
    std::optional<std::string> reportsToId;
    std::optional<std::string> roleTemplateId;
    std::string persona;
    std::string justification;
    std::optional<std::string> model;
    std::optional<double> monthlyBudgetUSD;
    std::optional<std::string> pitch;
    std::optional<std::vector<std::string>> responsibilities;
    std::optional<std::string> effort;
    std::optional<bool> fastMode;
    std::optional<PermissionProfile> profile;
    std::optional<bool> leadsTeam;
    std::optional<double> avatarHue;

    bool operator==(const HireDraft&) const = default;
};

// The structured extras of an inbox item, stored as one JSON object in the item's row.
// Absent fields are left out of the JSON, so the empty payload is "{}"; the tool input
// is kept as text, one escaped string in the JSON.
struct InboxPayload {
    std::optional<std::vector<std::string>> options;
    std::optional<std::string> toolName;
    std::optional<std::string> toolInputJSON;
    std::optional<std::string> toolUseId;
    std::optional<std::string> risk;
    std::optional<double> estCostUSD;
    std::optional<HireDraft> hire;
    std::optional<std::string> recommendation;
    std::optional<std::vector<std::string>> deliverables;

    bool operator==(const InboxPayload&) const = default;

    bool isEmpty() const { return *this == InboxPayload{}; }
};

template <> struct RecordInfo<HireDraft> {
    static constexpr std::string_view name = "HireDraft";
    static constexpr std::string_view table = "";
    static constexpr auto fields = fieldList(
        field("title", &HireDraft::title), field("name", &HireDraft::name),
        field("departmentId", &HireDraft::departmentId), field("reportsToId", &HireDraft::reportsToId),
        field("roleTemplateId", &HireDraft::roleTemplateId), field("persona", &HireDraft::persona),
        field("justification", &HireDraft::justification), field("model", &HireDraft::model),
        field("monthlyBudgetUSD", &HireDraft::monthlyBudgetUSD), field("pitch", &HireDraft::pitch),
        field("responsibilities", &HireDraft::responsibilities), field("effort", &HireDraft::effort),
        field("fastMode", &HireDraft::fastMode), field("profile", &HireDraft::profile),
        field("leadsTeam", &HireDraft::leadsTeam), field("avatarHue", &HireDraft::avatarHue));
};

template <> struct RecordInfo<InboxPayload> {
    static constexpr std::string_view name = "InboxPayload";
    static constexpr std::string_view table = "";
    static constexpr auto fields = fieldList(
        field("options", &InboxPayload::options), field("toolName", &InboxPayload::toolName),
        field("toolInputJSON", &InboxPayload::toolInputJSON), field("toolUseId", &InboxPayload::toolUseId),
        field("risk", &InboxPayload::risk), field("estCostUSD", &InboxPayload::estCostUSD),
        field("hire", &InboxPayload::hire), field("recommendation", &InboxPayload::recommendation),
        field("deliverables", &InboxPayload::deliverables));
};

} // namespace didid
