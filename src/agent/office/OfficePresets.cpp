/*
 * Fills a workspace with a ready-made team: departments, employees, their routines and a message
 * that introduces them to the Chief of Staff. applyTeamPreset first checks the preset and gets a
 * hiring order, then lets writeTeam do the inserts in one transaction, and only afterwards
 * prepares folders and publishes the effects. Managers are hired first because a report's row
 * needs the manager's new id, yet the employees are returned in the preset's seat order.
 */
#include "agent/office/AvatarHue.h"
#include "agent/office/ModelCheck.h"
#include "agent/office/OfficeService.h"

#include "core/query/Q.h"
#include "core/templates/RoleTemplates.h"
#include "core/util/Random.h"
#include "core/util/TimeZone.h"

#include <date/tz.h>

#include <algorithm>
#include <map>
#include <set>

namespace didid {

namespace {

// The seats (indexes) in an order in which every manager comes before its reports: each
// round takes the first pending seat whose manager seat is hired. Throws when the rest
// can never be placed (a loop, or a manager key that names no seat).
std::vector<size_t> hiringOrder(const TeamPreset& preset) {
    std::vector<size_t> pending(preset.seats.size());
    for (size_t i = 0; i < pending.size(); ++i) pending[i] = i;
    std::vector<size_t> order;
    std::set<std::string> hired;
    while (!pending.empty()) {
        // Searches from the start each round. With seats 0 (under lead), 1 (lead, no manager) and
        // 2 (under lead), the first round takes 1, the next 0 and the last 2, so the order is 1,
        // 0, 2.
        auto next = std::find_if(pending.begin(), pending.end(), [&](size_t i) {
            const auto& up = preset.seats[i].reportsTo;
            return !up || hired.contains(*up);
        });
        if (next == pending.end())
            throw OfficeError::invalid("The team " + preset.name + " has a reporting loop.");
        hired.insert(preset.seats[*next].key);
        order.push_back(*next);
        // Erased last, since the lines above still read the seat index through this iterator.
        pending.erase(next);
    }
    return order;
}

} // namespace

// Works on the preset alone, so a bad model, effort or reporting line is refused before anything
// is written.
std::vector<size_t> OfficeService::checkedTeam(const TeamPreset& preset) {
    std::vector<size_t> order = hiringOrder(preset);
    for (const auto& seat : preset.seats) {
        requireUsableModel(seat.model);
        checkedEffort(seat.effort);
    }
    return order;
}

// Runs inside the caller's write. The order must come from checkedTeam for the same preset: a seat
// placed ahead of its manager makes hired.at throw, and a left-out index would leave an empty slot
// in bySeat.
std::vector<Employee> OfficeService::writeTeam(Connection& db, const TeamPreset& preset, const std::string& company,
                                               const std::string& chief, const std::vector<size_t>& order,
                                               const SeatApps& seatApps, OfficeEffects& fx) const {
    std::map<std::string, std::string> departments;
    for (const auto& d : preset.departments)
        departments[d.key] = writeDepartment(db, company, d.name, d.icon, d.hue, std::nullopt, d.purpose, Caller::human()).id;

    std::map<std::string, Employee> hired;
    std::vector<std::optional<Employee>> bySeat(preset.seats.size());
    for (size_t index : order) {
        const auto& seat = preset.seats[index];
        const RoleTemplate* role = RoleTemplate::named(seat.templateId);
        HireSpec spec;
        spec.companyId = company;
        spec.name = seat.name;
        spec.title = seat.title;
        spec.templateId = seat.templateId;
        spec.kind = seat.kind;
        spec.persona = seat.persona;
        spec.model = seat.model;
        spec.effort = seat.effort;
        spec.profile = seat.profile;
        // A seat with no manager in the preset goes under the Chief of Staff.
        spec.reportsToId = seat.reportsTo ? hired.at(*seat.reportsTo).id : chief;
        // An unknown department key leaves the seat without a department instead of stopping the
        // hire.
        if (seat.department)
            if (auto it = departments.find(*seat.department); it != departments.end()) spec.departmentId = it->second;
        spec.approvalRoute = ApprovalRoute::human;
        if (role) spec.avatar.symbol = role->symbol;
        spec.avatar.hue = randomHue();
        spec.fastMode = seat.fast;
        if (auto apps = seatApps.find(seat.key); apps != seatApps.end()) spec.apps = apps->second;

        Employee e = writeHire(db, spec, Caller::human(), fx);
        // Copied into the map first, since the next line moves the employee away.
        hired.insert_or_assign(seat.key, e);
        bySeat[index] = std::move(e);
    }

    for (const auto& rhythm : preset.rhythms) {
        // A rhythm for a seat outside the team is skipped.
        auto it = hired.find(rhythm.seat);
        if (it == hired.end()) continue;
        Routine::Init ri;
        ri.id = newId();
        ri.companyId = company;
        ri.employeeId = it->second.id;
        ri.name = rhythm.name;
        ri.kind = rhythm.kind;
        ri.cron = rhythm.cron;
        ri.promptTemplate = rhythm.prompt;
        // The zone of the machine this runs on, stored by name.
        ri.timezone = std::string(currentZone()->name());
        Routine routine = Routine::make(std::move(ri), clock_);
        routine.departmentId = it->second.departmentId;
        routine.nextRunAt = routine.computeNext(now());
        db.insert(routine);
    }

    std::string team = "The CEO started this workspace with the " + preset.name + " team:\n";
    bool first = true;
    for (size_t i = 0; i < preset.seats.size(); ++i) {
        if (!bySeat[i]) continue;
        const auto& seat = preset.seats[i];
        // "you" is the chief, who receives this message and manages the seats that name no
        // manager.
        std::string manager = seat.reportsTo ? hired.at(*seat.reportsTo).name : "you";
        if (!first) team += "\n";
        first = false;
        team += "- " + bySeat[i]->name + ", " + bySeat[i]->title + " (reports to " + manager + "): " + seat.owns;
    }
    team += "\n\nRoute work through the managers rather than to everyone at once. When you introduce yourself, "
            "mention the team in a sentence.";
    writeSystemMessage(db, {company, chief, SpeechAct::request, "Your team", std::move(team)}, now(), fx);

    std::vector<Employee> out;
    // Each slot is filled by now, because hiringOrder either places each seat once or throws.
    for (auto& e : bySeat) out.push_back(std::move(*e));
    return out;
}

std::vector<Employee> OfficeService::applyTeamPreset(const TeamPreset& preset, const std::string& company) {
    if (preset.seats.empty()) return {};

    Company workspace = db_->read([&](Connection& db) { return this->company(db, company); });
    if (!workspace.chiefOfStaffId) throw OfficeError::invalid("This workspace has no Chief of Staff.");
    // Everything the preset itself can get wrong is found before the first write.
    const std::vector<size_t> order = checkedTeam(preset);

    OfficeEffects fx;
    // One transaction: a failure anywhere leaves the workspace as it was.
    std::vector<Employee> hiredInSeatOrder = db_->write([&](Connection& db) {
        // Read again, because the chief seen by the earlier read may have changed before this
        // write began.
        Company c = this->company(db, company);
        if (!c.chiefOfStaffId) throw OfficeError::invalid("This workspace has no Chief of Staff.");
        return writeTeam(db, preset, company, *c.chiefOfStaffId, order, {}, fx);
    });

    // Folders come after the write, so a failed one leaves none behind.
    auto row = db_->read([&](Connection& db) { return Q::byId<Company>(db, company); });
    if (row)
        for (const auto& e : hiredInSeatOrder) prepareFolders(*row, e);
    fx.memoryChanged.push_back(company);
    publish(fx);
    return hiredInSeatOrder;
}

} // namespace didid
