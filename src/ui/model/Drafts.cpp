/*
 * Builds the starting values and step lists of the creation flows, and turns a team preset into
 * editable hires and back again. FirstHire::from gives each usable seat a fresh id and rewrites
 * the reporting lines to those ids; team later uses the same ids as seat keys, so the lines still
 * resolve. The seat key a hire came from travels along in sourceKey, which lets team carry the
 * source preset's rhythms over to the hires that remain.
 */
#include "ui/model/Drafts.h"

#include "core/ids/IDGen.h"
#include "core/text/TextUtil.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace didid {

HireState HireState::make() {
    HireState s;
    std::random_device rd;
    // The distribution leaves out its upper bound, so the bound is the next double above 1.0,
    // which lets 1.0 itself be drawn.
    s.avatar.hue = std::uniform_real_distribution<double>(0.0, std::nextafter(1.0, 2.0))(rd);
    return s;
}

std::array<std::string, 3> HireState::stepTitles() const {
    return {mode == Mode::describe ? "Describe the role" : "Pick a role", "Place in the team", "Meet your hire"};
}

FirstHire FirstHire::make(TeamPreset::Seat seat, TeamPreset::Department department, std::string name,
                          std::optional<std::string> reportsTo, std::optional<std::string> sourceKey) {
    FirstHire h;
    h.id = IDGen::uuid();
    std::transform(h.id.begin(), h.id.end(), h.id.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // These are read from the seat before it is moved into the hire below. A seat without an
    // effort gives an empty string, which team turns back into no value.
    h.model = seat.model;
    h.effort = seat.effort.value_or("");
    h.fast = seat.fast;
    h.seat = std::move(seat);
    h.department = std::move(department);
    h.name = std::move(name);
    h.reportsTo = std::move(reportsTo);
    h.sourceKey = std::move(sourceKey);
    return h;
}

std::vector<FirstHire> FirstHire::from(const TeamPreset& preset) {
    std::vector<FirstHire> hires;
    std::map<std::string, std::string> ids;
    for (const auto& seat : preset.seats) {
        // A seat without a department, or with a key the preset doesn't list, yields no hire.
        if (!seat.department) continue;
        auto dept = std::find_if(preset.departments.begin(), preset.departments.end(),
                                 [&](const TeamPreset::Department& d) { return d.key == *seat.department; });
        if (dept == preset.departments.end()) continue;
        auto hire = make(seat, *dept, seat.name, std::nullopt, seat.key);
        ids[seat.key] = hire.id;
        hires.push_back(std::move(hire));
    }
    // A second pass, because a seat may report to one listed after it. A superior that was skipped
    // above has no id, so that hire keeps an empty reportsTo.
    for (auto& hire : hires)
        if (hire.seat.reportsTo)
            if (auto it = ids.find(*hire.seat.reportsTo); it != ids.end()) hire.reportsTo = it->second;
    return hires;
}

TeamPreset FirstHire::team(const std::vector<FirstHire>& hires, const std::optional<std::string>& source) {
    TeamPreset preset;
    preset.id = "first-hires";
    preset.name = "first hires";
    preset.symbol = "person.3";
    // Departments are merged by name and the first one wins: two called "Design" with keys a and b
    // leave one with key a, and both hires' seats then get a.
    for (const auto& h : hires)
        if (std::none_of(preset.departments.begin(), preset.departments.end(),
                         [&](const TeamPreset::Department& d) { return d.name == h.department.name; }))
            preset.departments.push_back(h.department);
    for (const auto& h : hires) {
        TeamPreset::Seat seat = h.seat;
        // The hire's id becomes the key, since reportsTo holds hire ids as well.
        seat.key = h.id;
        seat.name = h.hiredName();
        seat.reportsTo = h.reportsTo;
        seat.department.reset();
        for (const auto& d : preset.departments)
            if (d.name == h.department.name) {
                seat.department = d.key;
                break;
            }
        seat.model = h.model;
        seat.effort = h.effort.empty() ? std::nullopt : std::optional<std::string>(h.effort);
        seat.fast = h.fast;
        preset.seats.push_back(std::move(seat));
    }
    if (const TeamPreset* from = TeamPreset::named(source)) {
        for (const auto& rhythm : from->rhythms) {
            auto hire = std::find_if(hires.begin(), hires.end(),
                                     [&](const FirstHire& h) { return h.sourceKey == rhythm.seat; });
            // A rhythm whose seat no longer has a hire is dropped.
            if (hire == hires.end()) continue;
            auto r = rhythm;
            r.seat = hire->id;
            preset.rhythms.push_back(std::move(r));
        }
    }
    return preset;
}

std::string FirstHire::hiredName() const {
    auto trimmed = trimmedSpacesAndTabs(name);
    // A blank name falls back to the seat's.
    return trimmed.empty() ? seat.name : trimmed;
}

SpaceTheme CompanyDraft::defaultTheme() {
    const auto& presets = SpaceTheme::presets();
    std::vector<ThemeColor> colors;
    // With fewer than three presets the theme is made without a colour point.
    if (presets.size() > 2) colors.push_back(presets[2]);
    return SpaceTheme::make(ThemeMode::automatic, colors, 0.5, 0.6);
}

std::vector<CompanyDraft::Step> CompanyDraft::steps() const {
    // Editing leaves out the project, chief and team steps, so a place in this list isn't the
    // step's raw value: review is fourth here, yet its raw value is 6.
    if (editingId) return {Step::name, Step::mission, Step::look, Step::review};
    return {Step::name, Step::mission, Step::look, Step::project, Step::chief, Step::team, Step::review};
}

std::string CompanyDraft::title(Step step) {
    switch (step) {
    case Step::name: return "Name";
    case Step::mission: return "Purpose";
    case Step::look: return "Look";
    case Step::project: return "First project";
    case Step::chief: return "Chief of Staff";
    case Step::team: return "First hires";
    case Step::review: return "Review";
    }
    return {};
}

std::string ProjectDraft::title(Step step) {
    switch (step) {
    case Step::folder: return "Folder";
    case Step::details: return "Details";
    case Step::look: return "Look";
    case Step::review: return "Review";
    }
    return {};
}

} // namespace didid
