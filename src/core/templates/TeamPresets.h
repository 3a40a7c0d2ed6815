#pragma once

#include "core/model/Employee.h"
#include "core/model/Routine.h"
#include "core/record/Fields.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// A ready-made team for a new workspace, as plain data: the departments it creates,
// the seats it fills under the Chief of Staff, and the routines it runs.
struct TeamPreset {
    // A department to create; not the stored department record.
    struct Department {
        std::string key; // seats refer to it
        std::string name;
        std::string icon;
        double hue = 0;
        std::string purpose;

        bool operator==(const Department&) const = default;
    };

    // One future employee. Its identity is its key, unique within its preset.
    struct Seat {
        std::string key;
        std::string name; // suggested full name of the person to hire
        std::string title;
        std::string owns;
        EmployeeKind kind = EmployeeKind::ic;
        std::optional<std::string> reportsTo;  // seat key; absent means the Chief of Staff
        std::optional<std::string> department; // department key
        std::string templateId;
        std::string persona;
        std::string model;
        std::optional<std::string> effort;
        PermissionProfile profile = PermissionProfile::senior;
        bool fast = false;

        const std::string& id() const { return key; }
        bool operator==(const Seat&) const = default;
    };

    // A routine run by the employee hired for `seat`.
    struct Rhythm {
        std::string seat;
        std::string name;
        RoutineKind kind = RoutineKind::standup;
        std::string cron;
        std::string prompt;

        bool operator==(const Rhythm&) const = default;
    };

    // A single hireable role and the department it comes with.
    struct Role {
        Seat seat;
        Department department;

        bool operator==(const Role&) const = default;
    };

    struct Suggestion;

    std::string id;
    std::string name;
    std::string symbol;
    std::string summary;
    std::string bestFor;
    std::vector<Department> departments;
    std::vector<Seat> seats;
    std::vector<Rhythm> rhythms;

    bool operator==(const TeamPreset&) const = default;

    // The seats plus the Chief of Staff, who is never a seat.
    int headcount() const { return int(seats.size()) + 1; }

    static const TeamPreset& solo();
    static const TeamPreset& productEngineering();
    static const TeamPreset& launch();
    static const TeamPreset& codebaseCare();
    static const TeamPreset& researchDesk();
    static const TeamPreset& contentStudio();

    // The six presets, in menu order.
    static const std::vector<TeamPreset>& all();
    // Exact id match; null for a missing or unknown id.
    static const TeamPreset* named(std::optional<std::string_view> id);
    // Every seat title of the catalogue once, with its preset's department, followed by
    // two roles of no preset (Product Designer, Support Specialist).
    static const std::vector<Role>& roles();
    // A preset for the purpose the CEO typed, with a one-sentence reason.
    static Suggestion suggested(std::string_view purpose, bool hasRepo);
};

// The preset suggested for a purpose, with the sentence that says why.
struct TeamPreset::Suggestion {
    TeamPreset team;
    std::string reason;

    bool operator==(const Suggestion&) const = default;
};

template <> struct RecordInfo<TeamPreset::Department> {
    static constexpr std::string_view name = "TeamPreset.Department";
    static constexpr std::string_view table = "";
    static constexpr auto fields =
        fieldList(field("key", &TeamPreset::Department::key), field("name", &TeamPreset::Department::name),
                        field("icon", &TeamPreset::Department::icon), field("hue", &TeamPreset::Department::hue),
                        field("purpose", &TeamPreset::Department::purpose));
};

template <> struct RecordInfo<TeamPreset::Seat> {
    using S = TeamPreset::Seat;
    static constexpr std::string_view name = "TeamPreset.Seat";
    static constexpr std::string_view table = "";
    static constexpr auto fields = fieldList(
        field("key", &S::key), field("name", &S::name), field("title", &S::title), field("owns", &S::owns),
        field("kind", &S::kind), field("reportsTo", &S::reportsTo), field("department", &S::department),
        field("templateId", &S::templateId), field("persona", &S::persona), field("model", &S::model),
        field("effort", &S::effort), field("profile", &S::profile), field("fast", &S::fast));
};

template <> struct RecordInfo<TeamPreset::Rhythm> {
    using R = TeamPreset::Rhythm;
    static constexpr std::string_view name = "TeamPreset.Rhythm";
    static constexpr std::string_view table = "";
    static constexpr auto fields = fieldList(field("seat", &R::seat), field("name", &R::name),
                                                   field("kind", &R::kind), field("cron", &R::cron),
                                                   field("prompt", &R::prompt));
};

template <> struct RecordInfo<TeamPreset> {
    static constexpr std::string_view name = "TeamPreset";
    static constexpr std::string_view table = "";
    static constexpr auto fields = fieldList(
        field("id", &TeamPreset::id), field("name", &TeamPreset::name), field("symbol", &TeamPreset::symbol),
        field("summary", &TeamPreset::summary), field("bestFor", &TeamPreset::bestFor),
        field("departments", &TeamPreset::departments), field("seats", &TeamPreset::seats),
        field("rhythms", &TeamPreset::rhythms));
};

} // namespace didid
