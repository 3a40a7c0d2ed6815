#pragma once

// The inputs of the office's organisation operations: a complete hire, and a decision
// on an inbox item.

#include "core/model/Avatar.h"
#include "core/model/Employee.h"

#include <optional>
#include <string>
#include <variant>

namespace didid {

// Everything needed to hire one person.
struct HireSpec {
    std::string companyId;
    std::string name;
    std::string title;
    std::optional<std::string> templateId;
    EmployeeKind kind = EmployeeKind::ic;
    // None: the person reports to the CEO.
    std::optional<std::string> reportsToId;
    std::optional<std::string> departmentId;
    std::string persona;
    std::string model;
    std::optional<std::string> effort;
    PermissionProfile profile = PermissionProfile::senior;
    ApprovalRoute approvalRoute = ApprovalRoute::human;
    Avatar avatar;
    std::optional<double> dailyBudgetUSD;
    std::optional<double> monthlyBudgetUSD;
    std::optional<std::string> defaultRepoId;
    std::optional<WorkingHours> workingHours;
    // The hire request (inbox item id) this hire answers.
    std::optional<std::string> fromHireRequest;
};

// A decision on one inbox item.
struct InboxDecision {
    struct Approve {
        std::optional<std::string> note;
        // For a permission item: a standing grant for every later call of the tool.
        bool always = false;
        bool operator==(const Approve&) const = default;
    };
    struct Deny {
        std::optional<std::string> note;
        bool operator==(const Deny&) const = default;
    };
    struct Answer {
        std::string text;
        bool operator==(const Answer&) const = default;
    };
    struct Dismiss {
        bool operator==(const Dismiss&) const = default;
    };
    using Value = std::variant<Approve, Deny, Answer, Dismiss>;
    Value value;

    static InboxDecision approve(std::optional<std::string> note = std::nullopt, bool always = false) {
        return {Approve{std::move(note), always}};
    }
    static InboxDecision deny(std::optional<std::string> note = std::nullopt) { return {Deny{std::move(note)}}; }
    static InboxDecision answer(std::string text) { return {Answer{std::move(text)}}; }
    static InboxDecision dismiss() { return {Dismiss{}}; }

    template <class T> const T* as() const { return std::get_if<T>(&value); }
    bool operator==(const InboxDecision&) const = default;
};

} // namespace didid
