#pragma once

// The drafts of the three creation flows (hire one employee, create or edit a workspace,
// add or edit a project) and the proposed first hires of a new workspace. Plain values:
// equal drafts notify nobody.

#include "core/model/Avatar.h"
#include "core/model/Employee.h"
#include "core/model/Theme.h"
#include "core/templates/TeamPresets.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid {

struct HireState {
    enum class Mode { describe, role };
    enum class Step { start, placement, candidate };

    Mode mode = Mode::describe;
    Step step = Step::start;
    bool forward = true;
    std::string need;
    std::string templateId = "custom";
    std::string name;
    std::string title;
    Avatar avatar;
    std::optional<std::string> reportsToId;
    std::optional<std::string> departmentId;
    std::string persona;
    std::string model = "divozo-opus-5-5";
    std::string effort;
    bool fastMode = false;
    PermissionProfile profile = PermissionProfile::senior;
    ApprovalRoute approvalRoute = ApprovalRoute::human;
    std::optional<std::string> repoId;
    std::optional<std::string> fromRequest;
    std::set<std::string> apps;
    std::set<std::string> logins;
    bool isManager = false;
    std::string pitch;
    std::vector<std::string> responsibilities;
    bool designing = false;
    std::optional<std::string> designedFor;
    bool usedDivozo = false;

    // Defaults, with an avatar hue drawn uniformly from 0 to 1.
    static HireState make();
    std::array<std::string, 3> stepTitles() const;
    bool operator==(const HireState&) const = default;
};

struct FirstHire {
    std::string id;
    TeamPreset::Seat seat;
    TeamPreset::Department department;
    std::string name;
    std::optional<std::string> reportsTo;
    std::string model;
    std::string effort;
    bool fast = false;
    std::set<std::string> apps;
    std::optional<std::string> sourceKey;

    // A fresh id (upper-case UUID); model, effort and fast from the seat; no apps.
    static FirstHire make(TeamPreset::Seat seat, TeamPreset::Department department, std::string name,
                          std::optional<std::string> reportsTo, std::optional<std::string> sourceKey);
    static std::vector<FirstHire> from(const TeamPreset& preset);
    static TeamPreset team(const std::vector<FirstHire>& hires, const std::optional<std::string>& source);

    bool isManager() const { return seat.kind == EmployeeKind::manager; }
    std::string hiredName() const;
    bool operator==(const FirstHire&) const = default;
};

struct CompanyDraft {
    enum class Step { name, mission, look, project, chief, team, review };

    Step step = Step::name;
    bool forward = true;
    std::string name;
    std::string mission;
    SpaceTheme theme = defaultTheme();
    std::string cosName;
    std::vector<FirstHire> hires;
    std::optional<std::string> teamSource;
    bool hiresSeeded = false;
    std::string cosModel = "divozo-opus-5-5";
    std::string cosEffort = "high";
    bool cosFast = false;
    std::set<std::string> cosApps;
    std::optional<std::string> editingId;
    std::string projectName;
    std::optional<std::string> projectPath;

    // Mode automatic, the third preset colour point, grain 0.5, intensity 0.6.
    static SpaceTheme defaultTheme();
    std::vector<Step> steps() const;
    static std::string title(Step step);
    bool operator==(const CompanyDraft&) const = default;
};

struct ProjectDraft {
    enum class Step { folder, details, look, review };

    Step step = Step::folder;
    bool forward = true;
    std::string name;
    std::optional<std::string> path;
    std::string notes;
    bool ownLook = true;
    SpaceTheme theme = SpaceTheme::defaultTheme();
    std::optional<std::string> editingId;

    static std::string title(Step step);
    bool operator==(const ProjectDraft&) const = default;
};

// A step from its raw value (its position); nothing outside the range.
template <class Step> std::optional<Step> stepFromRaw(int raw, int count) {
    if (raw < 0 || raw >= count) return std::nullopt;
    return static_cast<Step>(raw);
}

} // namespace didid
