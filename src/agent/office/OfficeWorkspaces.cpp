/*
 * Creates, changes and archives workspaces. Creation validates the setup, then writes the company,
 * its Chief of Staff, welcome message, daily routine, first project and optional team in one
 * transaction. Folders are made only after that commit, and failing to make them does not undo the
 * workspace. Live effects are collected along the way and published last, so listeners hear only
 * of committed rows.
 */
#include "agent/office/ModelCheck.h"
#include "core/util/BestEffort.h"
#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"

#include "core/ids/IDGen.h"
#include "core/model/Audit.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "core/templates/ModelCatalogue.h"
#include "core/templates/RoleTemplates.h"
#include "core/util/Random.h"
#include "core/util/TimeZone.h"

#include <date/tz.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace didid {

namespace fs = std::filesystem;

namespace {

// Copied into the routine row when a workspace is created.
constexpr std::string_view kBriefPrompt =
    "Morning standup. Check the board and your team, then send the CEO a short daily brief (send_message to human, "
    "act inform): shipped, in progress, blocked, decisions needed. Skip if nothing changed since yesterday.";

// Written to the new chief as instructions, not to the CEO. An empty mission leaves out the "What
// it's for" sentence.
std::string welcomeBody(const std::string& name, const std::string& mission) {
    std::string body = "You were just hired as Chief of Staff of the " + name + " workspace. ";
    if (!mission.empty()) body += "What it's for: " + mission;
    body += "\nIntroduce yourself to the CEO in 3\u20134 sentences with send_message(to: \"human\", act: \"inform\"): "
            "who you are, how you'll run things, and one smart question about their priorities. If you know what the "
            "workspace is for, save it with remember(scope: \"workspace\"). Keep it brief.";
    return body;
}

// `count` must not be zero, since it is the divisor; the caller checks for an empty list first.
// Random bits of 10 with a count of 4 give index 2. With 64 bits the bias of the remainder is
// negligible for short lists.
size_t randomIndex(size_t count) {
    uint64_t bits = 0;
    secureRandom().fill(std::span(reinterpret_cast<uint8_t*>(&bits), sizeof bits));
    return size_t(bits % count);
}

// Writes `content` to `path` through a temporary file beside it, so a reader never sees
// half a file.
void writeAtomically(const fs::path& path, const std::string& content) {
    // The temporary file sits in the target's folder so the rename stays within one file system;
    // the random token keeps two writers from sharing it.
    fs::path temp = path;
    temp += ".tmp-" + IDGen::token(6);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << content;
        // Closed before the check because buffered output may fail only when flushed. On failure
        // the temporary file is removed and the target stays as it was.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) fs::remove(temp, ec);
}

} // namespace

// Without an employee only the company folder is made. Any exception ends the work quietly, so
// callers can run this after a commit without risking the result.
void OfficeService::prepareFolders(const Company& company, const std::optional<Employee>& employee) const {
    try {
        Paths::ensure(paths_.companyDir(company.slug));
        if (!employee) return;
        Paths::ensure(paths_.personWorkspace(company.slug, employee->slug));
        fs::path memory = paths_.personMemoryFile(company.slug, employee->slug);
        std::error_code ec;
        // An existing memory file is never replaced by the blank heading. When the check itself
        // fails, the file is left alone too.
        if (fs::exists(memory, ec) || ec) return;
        writeAtomically(memory, "# " + employee->name + " \u2014 memory\n");
    } catch (...) {
        // Folders are a convenience; the office works without them.
    }
}

// Packs the separate arguments into a CompanySetup; the fields not set here, such as the team and
// the apps, keep that type's defaults.
Company OfficeService::createCompany(const std::string& name, const std::string& mission, const SpaceTheme& theme,
                                     const std::optional<std::string>& cosName, const std::string& cosModel,
                                     const std::string& firstProject, const std::optional<std::string>& projectPath) {
    CompanySetup setup;
    setup.name = name;
    setup.mission = mission;
    setup.theme = theme;
    setup.cosName = cosName;
    setup.cosModel = cosModel;
    setup.firstProject = firstProject;
    setup.projectPath = projectPath;
    return createCompany(setup);
}

Company OfficeService::createCompany(const CompanySetup& setup) {
    const std::string name = officetext::name(setup.name, "workspace name");
    const std::string& mission = setup.mission;
    const SpaceTheme& theme = setup.theme;
    const std::string& cosModel = setup.cosModel;
    const TeamPreset& team = setup.team;
    const auto& seatApps = setup.seatApps;
    // Everything that can be checked is checked before the first write.
    requireUsableModel(cosModel);
    const std::optional<std::string> effort = checkedEffort(setup.cosEffort);
    // Stays empty when there are no seats; otherwise it is handed to writeTeam together with the
    // team it was computed from.
    std::vector<size_t> order;
    if (!team.seats.empty()) order = checkedTeam(team);
    // Each key must match a seat of the team. With no seats at all, any entry is refused, because
    // none_of holds for an empty range.
    for (const auto& [key, apps] : seatApps)
        if (std::none_of(team.seats.begin(), team.seats.end(), [&](const TeamPreset::Seat& s) { return s.key == key; }))
            throw OfficeError::invalid("No first hire " + key + " to give apps to.");
    const RoleTemplate* chief = RoleTemplate::named("chief-of-staff");
    std::string chiefName;
    // A given name is cleaned and length-checked; an absent one is drawn at random from the
    // template's suggestions.
    if (setup.cosName)
        chiefName = officetext::label(*setup.cosName, "name");
    else if (chief && !chief->suggestedNames.empty())
        chiefName = chief->suggestedNames[randomIndex(chief->suggestedNames.size())];
    const ModelChoice* chiefModel = ModelChoice::find(cosModel);
    // Fast mode asked of a model that is not in the catalogue or lacks it is dropped silently, not
    // refused.
    const bool fast = setup.cosFast && chiefModel && chiefModel->supportsFast;

    struct Made {
        Company company;
        Employee chief;
        Project project;
        std::vector<Employee> hires;
    };
    // One transaction: a failure anywhere (the first project included) leaves no
    // half-made workspace behind.
    OfficeEffects fx;
    Made made = db_->write([&](Connection& db) {
        std::string base = slugified(name);
        std::string slug = base;
        // With "acme" taken the next tries are "acme-2" and "acme-3". Searching inside the write
        // transaction keeps the check and the insert together.
        for (int n = 2; Q::companySlugTaken(db, slug); ++n) slug = base + "-" + std::to_string(n);

        Company::Init ci;
        ci.id = newId();
        ci.name = name;
        ci.slug = slug;
        ci.theme = theme;
        ci.mission = mission;
        // The count before the insert: with three companies stored, the new one gets 3.
        ci.sort = Q::companyCount(db);
        Company company = Company::make(std::move(ci), clock_);
        db.insert(company);

        Employee::Init ei;
        ei.id = newId();
        ei.companyId = company.id;
        ei.name = chiefName;
        ei.title = "Chief of Staff";
        ei.kind = EmployeeKind::chiefOfStaff;
        ei.personaMD = chief ? chief->persona : std::string();
        ei.model = cosModel;
        ei.permissionProfile = PermissionProfile::senior;
        ei.approvalRoute = ApprovalRoute::human;
        ei.avatar.symbol = "star.fill";
        ei.avatar.hue = theme.colors.empty() ? 0.7 : theme.colors.front().x;
        ei.roleTemplateId = chief ? std::optional<std::string>(chief->id) : std::nullopt;
        Employee cos = Employee::make(std::move(ei), clock_);
        // Set after make() because the path needs the employee's slug, which is not given in the
        // Init above.
        cos.workspacePath = paths_.personWorkspace(company.slug, cos.slug).string();
        cos.effort = effort;
        cos.fastMode = fast;
        db.insert(cos);
        for (const auto& app : setup.cosApps) db.insert(AppGrant::make(cos.id, app, clock_));

        // Company and chief refer to each other, so the company is inserted first without a chief
        // and updated once the chief's row exists.
        company.chiefOfStaffId = cos.id;
        db.update(company);
        db.insert(AuditLog::make(company.id, "ceo", "create_company", name, clock_));

        writeSystemMessage(db, {company.id, cos.id, SpeechAct::request, "Welcome aboard", welcomeBody(name, mission)},
                           now(), fx);

        Routine::Init ri;
        ri.id = newId();
        ri.companyId = company.id;
        ri.employeeId = cos.id;
        ri.name = "Daily brief";
        ri.kind = RoutineKind::standup;
        // Nine in the morning, Monday to Friday, in the time zone set below.
        ri.cron = "0 9 * * 1-5";
        ri.promptTemplate = std::string(kBriefPrompt);
        ri.timezone = std::string(currentZone()->name());
        Routine brief = Routine::make(std::move(ri), clock_);
        // Computed on the finished routine, since the next run depends on its schedule and zone.
        brief.nextRunAt = brief.computeNext(now());
        db.insert(brief);

        Project project = writeProject(db, company.id, setup.firstProject, setup.projectPath, std::nullopt, "");

        std::vector<Employee> hires;
        if (!team.seats.empty()) hires = writeTeam(db, team, company.id, cos.id, order, seatApps, fx);
        return Made{std::move(company), std::move(cos), std::move(project), std::move(hires)};
    });

    // Run after the commit, so a rolled-back creation leaves no folders behind.
    prepareFolders(made.company, made.chief);
    for (const auto& e : made.hires) prepareFolders(made.company, e);
    // The project works without its docs folder.
    bestEffort("workspace.docsFolder", [&] { Paths::ensure(paths_.projectDocsDir(made.company.slug, made.project.slug)); });
    // Carries the company's id, not an employee's. Memory changes fire before wakes, so the chief
    // is woken after that news is out.
    fx.memoryChanged.push_back(made.company.id);
    fx.wake.push_back(made.chief.id);
    publish(fx);
    return made.company;
}

// Starts from the stored row and lays the changes over it, inside one transaction. Unlike
// archiveCompany, an unknown id is an error here.
void OfficeService::updateCompany(const std::string& id, const CompanyChange& change) {
    db_->write([&](Connection& db) {
        auto stored = Q::byId<Company>(db, id);
        if (!stored) throw DatabaseError(0, "No company row " + id + " to update.");
        Company company = *stored;
        applyChange(company.name, officetext::name(change.name, "workspace name"));
        applyChange(company.mission, change.mission);
        applyChange(company.theme, change.theme);
        applyChange(company.dailyBudgetUSD, change.dailyBudgetUSD);
        applyChange(company.monthlyBudgetUSD, change.monthlyBudgetUSD);
        applyChange(company.settings, change.settings);
        // Applied after the settings as a whole, so a separately given hop cap wins over the one
        // inside them.
        applyChange(company.settings.hopCap, change.hopCap);
        applyChange(company.sort, change.sort);
        // When the changes add up to the stored values, nothing is written.
        if (!(company == *stored)) db.update(company);
    });
}

// The row stays and only gains its archive time. The employees' ids are collected in the same
// transaction, and their stops are published after it commits; an unknown id yields an empty list,
// so nobody is stopped.
void OfficeService::archiveCompany(const std::string& id) {
    std::vector<std::string> stop = db_->write([&](Connection& db) {
        std::vector<std::string> ids;
        auto company = Q::byId<Company>(db, id);
        if (!company) return ids;
        company->archivedAt = now();
        db.update(*company);
        for (const auto& e : Q::employees(db, id, false)) ids.push_back(e.id);
        return ids;
    });
    OfficeEffects fx;
    fx.stop = std::move(stop);
    publish(fx);
}

} // namespace didid
