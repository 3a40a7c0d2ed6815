/*
 * Creates, edits, staffs and deletes departments, and renders the company's roster as text. A
 * department's name, in slug form, also names its memory file, so creating and renaming both
 * refuse a slug that another department in the company has. A rename moves the file within the
 * transaction that updates the row, and the change is published after the commit. Where an
 * employee is the caller, they may place only themselves and people below them, unless they are
 * the chief of staff.
 */
#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"

#include "core/ids/IDGen.h"
#include "core/memory/MemoryFileKey.h"
#include "core/model/Audit.h"
#include "core/policy/OrgPolicy.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"

#include <filesystem>
#include <map>

namespace didid {

namespace fs = std::filesystem;

namespace {

// A department's memory file is named after its slugified name; two departments whose
// names slugify alike would share (and overwrite) one file, so such a name is refused.
void requireOwnFile(Connection& db, const std::string& company, const std::string& name,
                    const std::optional<std::string>& except) {
    const std::string slug = slugified(name);
    for (const auto& d : Q::departments(db, company)) {
        // A rename passes the department's own id, so its own row is not compared.
        if (except && d.id == *except) continue;
        if (slugified(d.name) == slug)
            throw OfficeError::invalid("The name " + name + " is too close to the department " + d.name +
                                       "; choose a more distinct name.");
    }
}

} // namespace

Department OfficeService::writeDepartment(Connection& db, const std::string& company, const std::string& typed,
                                          const std::string& icon, double hue, const std::optional<std::string>& head,
                                          const std::string& purpose, const Caller& by) const {
    const std::string name = officetext::name(typed, "department name");
    officetext::requireLine(purpose, "purpose");
    this->company(db, company);
    // Asking for an existing name returns that department as it stands: the icon, hue, head and
    // purpose given here are not applied, and no audit row is written.
    if (auto existing = Q::departmentNamed(db, company, name)) return *existing;
    requireOwnFile(db, company, name, std::nullopt);

    std::optional<Employee> headRow;
    if (head) {
        headRow = employee(db, *head);
        // A head from another company is reported as missing rather than forbidden, so the error
        // does not confirm that the person exists there.
        if (headRow->companyId != company) throw OfficeError::notFound("No active employee " + *head + ".");
        if (by.isEmployee()) {
            // An agent may only put someone of its own reporting line at the head.
            Employee caller = employee(db, *by.employeeId());
            if (caller.companyId != company) throw OfficeError::notFound("No active employee " + caller.id + ".");
            // If A manages B and B manages C, A may choose A, B or C, while B may not choose A.
            // The org tree is loaded only when the two cheaper tests have not settled it.
            if (caller.kind != EmployeeKind::chiefOfStaff && caller.id != headRow->id &&
                !Q::org(db, company).isAncestor(caller.id, headRow->id))
                throw OfficeError::denied("You can only place people in your own reporting line.");
        }
    }
    Department department = Department::make(newId(), company, name, icon, hue, std::nullopt,
                                             Q::departmentCount(db, company), purpose, clock_);
    department.headEmployeeId = head;
    db.insert(department);
    // A department keeps no creator: the audit row is what its creator's limit counts.
    db.insert(AuditLog::make(company, by.auditActor(), "create_department", name, clock_));
    // Naming a head also makes that person a member, replacing the department they were in.
    if (headRow) {
        headRow->departmentId = department.id;
        db.update(*headRow);
    }
    return department;
}

Department OfficeService::createDepartment(const std::string& company, const std::string& name,
                                           const std::string& icon, double hue,
                                           const std::optional<std::string>& head, const std::string& purpose,
                                           const Caller& by) {
    // The creation is counted before the write and confirmed by keep() only after it has returned;
    // a write that throws never reaches keep().
    auto counted = creations_.take(by, Creation::department, now());
    auto made = db_->write(
        [&](Connection& db) { return writeDepartment(db, company, name, icon, hue, head, purpose, by); });
    counted.keep();
    return made;
}

void OfficeService::updateDepartment(const std::string& id, const DepartmentChange& change) {
    std::string companyId;
    // The result says whether the slug changed, even if there was no file to move, and decides
    // whether anything is published.
    bool renamed = db_->write([&](Connection& db) {
        auto stored = Q::byId<Department>(db, id);
        if (!stored) throw DatabaseError(0, "No department row " + id + " to update.");
        const std::string& company = stored->companyId;
        companyId = company;
        // Changes go onto a copy, so the stored row still holds the old name and head for the
        // comparisons below.
        Department department = *stored;
        applyChange(department.name, officetext::name(change.name, "department name"));
        applyChange(department.icon, change.icon);
        applyChange(department.hue, change.hue);
        applyChange(department.headEmployeeId, change.headEmployeeId);
        applyChange(department.parentDepartmentId, change.parentDepartmentId);
        applyChange(department.purpose, change.purpose);
        applyChange(department.sort, change.sort);
        // Slugs are compared, not names: a new spelling with the same slug keeps its file, so it
        // needs neither the clash check nor a move.
        const bool moved = slugified(department.name) != slugified(stored->name);
        if (moved) requireOwnFile(db, company, department.name, department.id);
        // Only a newly chosen head is checked, so an edit to another field does not fail because
        // of the head already stored.
        if (department.headEmployeeId && department.headEmployeeId != stored->headEmployeeId) {
            Employee head = employee(db, *department.headEmployeeId);
            if (head.companyId != company) throw OfficeError::notFound("No active employee " + head.id + ".");
        }
        db.update(department);
        if (!moved) return false;

        // The memory file follows the department to its new name, with the CEO's edits
        // in it and its bookkeeping row, so neither is left behind under the old name.
        auto workspace = Q::byId<Company>(db, company);
        // Without the company row there is no slug to build the paths from; the rename itself
        // still stands.
        if (!workspace) return true;
        fs::path from = paths_.departmentMemoryFile(workspace->slug, stored->name);
        fs::path to = paths_.departmentMemoryFile(workspace->slug, department.name);
        std::error_code ec;
        // With no old file there is nothing to move, and a file already at the new name is not
        // overwritten. In both cases the bookkeeping rows stay as they are.
        if (!fs::exists(from, ec) || fs::exists(to, ec)) return true;
        // The bookkeeping row moves only when the old key has one and the new key is free, so two
        // rows never compete for one key.
        if (Q::memoryFile(db, memoryFileKey(paths_, from)) && !Q::memoryFile(db, memoryFileKey(paths_, to)))
            Q::moveMemoryFile(db, memoryFileKey(paths_, from), memoryFileKey(paths_, to));
        // Last step: a failure here rolls the rename back with everything else.
        fs::create_directories(to.parent_path());
        // This overload throws instead of filling ec, and that exception is what aborts the
        // transaction.
        fs::rename(from, to);
        fs::remove(from.parent_path(), ec); // only when empty
        return true;
    });
    if (!renamed) return;
    OfficeEffects fx;
    fx.memoryChanged.push_back(companyId);
    publish(fx);
}

void OfficeService::assignDepartment(const Caller& by, const std::string& employeeId,
                                     const std::optional<std::string>& department) {
    db_->write([&](Connection& db) {
        Employee target = employee(db, employeeId);
        if (by.isEmployee()) {
            Employee caller = employee(db, *by.employeeId());
            // Someone of another workspace is no one this caller can see.
            if (caller.companyId != target.companyId)
                throw OfficeError::notFound("No active employee " + employeeId + ".");
            if (caller.kind != EmployeeKind::chiefOfStaff && caller.id != target.id &&
                !Q::org(db, target.companyId).isAncestor(caller.id, target.id))
                throw OfficeError::denied("You can only place people in your own reporting line.");
        }
        // No department takes the person out of their current one; a given id must belong to the
        // person's own company, not merely exist.
        if (department && !Q::departmentIn(db, *department, target.companyId))
            throw OfficeError::notFound("No department " + *department + ".");
        target.departmentId = department;
        db.update(target);
    });
}

void OfficeService::deleteDepartment(const std::string& id) {
    db_->write([&](Connection& db) {
        // References to the department are cleared before its row is deleted, and one transaction
        // keeps either step from being stored alone.
        Q::clearDepartment(db, id);
        Q::deleteById<Department>(db, id);
    });
}

std::string OfficeService::orgChartText(const std::string& company, const std::optional<std::string>& focus,
                                        int64_t depth) {
    return db_->read([&](Connection& db) {
        // People, departments and task counts are loaded once up front, so the recursive walk
        // below needs a query per person only for app names.
        OrgSnapshot org(Q::employees(db, company, false));
        auto departments = Q::departments(db, company);
        std::map<std::string, std::string> departmentNames;
        for (const auto& d : departments) departmentNames[d.id] = d.name;
        auto open = Q::openTaskCounts(db, company);

        std::string text = "CEO (human)";
        auto line = [&](const Employee& e, int64_t level) {
            // Two spaces per level: a person at level 1 is indented by two, one at level 3 by six.
            std::string out = "\n" + std::string(size_t(level) * 2, ' ') + "- " + e.name + " [" + e.id + "] " + e.title;
            // A department id missing from the map is left out of the line rather than treated as
            // an error.
            if (e.departmentId)
                if (auto it = departmentNames.find(*e.departmentId); it != departmentNames.end())
                    out += " \u00b7 " + it->second;
            out += " \u00b7 " + std::string(label(e.status));
            auto count = open.find(e.id);
            // Someone without an entry in the counts is shown with 0 open tasks.
            out += " \u00b7 " + std::to_string(count == open.end() ? 0 : count->second) + " open tasks";
            std::vector<std::string> apps;
            try {
                apps = Q::appNames(db, e.id);
            } catch (...) {
                // A line without its apps rather than no roster at all.
                apps.clear();
            }
            if (!apps.empty()) {
                out += " \u00b7 apps: ";
                for (size_t i = 0; i < apps.size(); ++i) out += (i ? ", " : "") + apps[i];
            }
            if (e.statusLine) out += " \u2014 \"" + *e.statusLine + "\"";
            if (focus && *focus == e.id) out += "  \u2190 you";
            return out;
        };
        // Held in a std::function because the lambda calls itself, which it could not do through
        // an auto variable of its own. Going depth first puts each person's reports directly
        // beneath them.
        std::function<void(const std::optional<std::string>&, int64_t)> walk =
            [&](const std::optional<std::string>& manager, int64_t level) {
                // Levels start at 1 for those who report to the CEO, so depth 2 shows them and
                // their direct reports, and depth 0 leaves only the CEO line and the departments.
                if (level > depth) return;
                for (const auto& e : org.reports(manager)) {
                    text += line(e, level);
                    walk(e.id, level + 1);
                }
            };
        walk(std::nullopt, 1);

        if (!departments.empty()) {
            text += "\n\nDepartments:";
            for (const auto& d : departments) {
                text += "\n- " + d.name + " [" + d.id + "]";
                // A head who is not in the loaded snapshot is omitted, but the department is still
                // listed.
                if (d.headEmployeeId)
                    if (const Employee* head = org.find(*d.headEmployeeId)) text += ", head " + head->name;
                if (!d.purpose.empty()) text += ": " + d.purpose;
            }
        }
        return text;
    });
}

} // namespace didid
