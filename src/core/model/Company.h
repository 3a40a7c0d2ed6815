#pragma once

#include "core/model/Theme.h"
#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace didid {

// Per-workspace limits. The defaults are those of a new workspace; stored values must
// carry every key.
struct CompanySettings {
    int64_t hopCap = 6;
    int64_t maxConcurrentAgents = 4;
    int64_t warmTTLSeconds = 300;
    int64_t maxWarmProcesses = 8;
    int64_t messagesPerRun = 20;
    int64_t tasksPerRun = 15;
    int64_t delegationsPerRun = 8;
    bool autoResumeAfterCrash = true;
    std::string settingSources = "project,local";

    bool operator==(const CompanySettings&) const = default;
};

template <> struct RecordInfo<CompanySettings> {
    static constexpr std::string_view name = "CompanySettings";
    static constexpr std::string_view table = "";
    static constexpr auto fields = fieldList(
        field("hopCap", &CompanySettings::hopCap), field("maxConcurrentAgents", &CompanySettings::maxConcurrentAgents),
        field("warmTTLSeconds", &CompanySettings::warmTTLSeconds),
        field("maxWarmProcesses", &CompanySettings::maxWarmProcesses),
        field("messagesPerRun", &CompanySettings::messagesPerRun), field("tasksPerRun", &CompanySettings::tasksPerRun),
        field("delegationsPerRun", &CompanySettings::delegationsPerRun),
        field("autoResumeAfterCrash", &CompanySettings::autoResumeAfterCrash),
        field("settingSources", &CompanySettings::settingSources));
};

// One workspace.
struct Company {
    std::string id;
    std::string name;
    std::string slug;
    std::string taskPrefix;
    int64_t nextTaskNumber = 1;
    SpaceTheme theme;
    std::string mission;
    std::optional<std::string> chiefOfStaffId;
    std::optional<double> dailyBudgetUSD;
    std::optional<double> monthlyBudgetUSD;
    CompanySettings settings;
    int64_t sort = 0;
    Timestamp createdAt{};
    std::optional<Timestamp> archivedAt;

    struct Init {
        std::string id;
        std::string name;
        std::optional<std::string> slug;        // the name's slug when absent
        std::optional<std::string> taskPrefix;  // prefix(name) when absent
        SpaceTheme theme;
        std::string mission;
        std::optional<double> dailyBudgetUSD;
        std::optional<double> monthlyBudgetUSD;
        int64_t sort = 0;
    };
    // A new workspace: task numbers start at 1, default settings, created now.
    static Company make(Init init, const Clock& clock = systemClock());

    // The task-key prefix derived from a workspace name: up to four initials of its
    // space-separated words, else up to four of its ASCII letters, else "TASK".
    static std::string prefix(std::string_view name);

    bool operator==(const Company&) const = default;
};

template <> struct RecordInfo<Company> {
    static constexpr std::string_view name = "Company";
    static constexpr std::string_view table = "company";
    static constexpr auto fields = fieldList(
        field("id", &Company::id), field("name", &Company::name), field("slug", &Company::slug),
        field("taskPrefix", &Company::taskPrefix), field("nextTaskNumber", &Company::nextTaskNumber),
        field("theme", &Company::theme), field("mission", &Company::mission),
        field("chiefOfStaffId", &Company::chiefOfStaffId), field("dailyBudgetUSD", &Company::dailyBudgetUSD),
        field("monthlyBudgetUSD", &Company::monthlyBudgetUSD), field("settings", &Company::settings),
        field("sort", &Company::sort), field("createdAt", &Company::createdAt),
        field("archivedAt", &Company::archivedAt));
};

} // namespace didid
