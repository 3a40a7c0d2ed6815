/*
 * Turns a hire specification into an employee row with its grants, messages and audit entry,
 * either directly or from an approved hire request. Both entry points run writeHire inside one
 * write transaction and let it collect effects. Folders are prepared and effects published only
 * after the commit, so a refused hire leaves no folder and wakes nobody. Approval first completes
 * the draft from a role template or fixed defaults.
 */
#include "agent/office/AvatarHue.h"
#include "agent/office/ModelCheck.h"
#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"

#include "core/model/Audit.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "core/templates/ModelCatalogue.h"
#include "core/templates/RoleTemplates.h"
#include "core/util/Random.h"
#include "core/util/Unicode.h"

namespace didid {

namespace {

// White space other than line breaks removed from both ends.
std::string trimSpaces(const std::string& text) {
    // Works on code points rather than bytes, so white space that takes several bytes in the
    // string is recognised too.
    auto scalars = toScalars(text);
    // Line breaks count as content: " \n " becomes "\n", which is not empty and so does not get a
    // default name in approveHire.
    auto blank = [](char32_t c) { return isWhitespace(c) && c != U'\n' && c != U'\r'; };
    size_t begin = 0, end = scalars.size();
    while (begin < end && blank(scalars[begin])) ++begin;
    while (end > begin && blank(scalars[end - 1])) --end;
    return fromScalars(std::vector<char32_t>(scalars.begin() + long(begin), scalars.begin() + long(end)));
}

} // namespace

// Needs the caller's write transaction: some checks come after the employee is inserted, and a
// throw there must undo that row.
Employee OfficeService::writeHire(Connection& db, const HireSpec& spec, const Caller& by,
                                  OfficeEffects& effects) const {
    Company company = this->company(db, spec.companyId);
    // Ids come from windows, phones and agents' drafts: only this workspace's people and
    // departments are accepted.
    std::optional<Employee> manager;
    if (spec.reportsToId) {
        manager = employee(db, *spec.reportsToId);
        if (manager->companyId != company.id)
            throw OfficeError::notFound("No active employee " + *spec.reportsToId + ".");
    }
    std::optional<Department> department;
    if (spec.departmentId) {
        department = Q::departmentIn(db, *spec.departmentId, company.id);
        // A department named in the spec must exist in the company, but one inherited from the
        // manager is optional: if it is not found, the hire simply has none.
        if (!department) throw OfficeError::notFound("No department " + *spec.departmentId + ".");
    } else if (manager && manager->departmentId) {
        department = Q::departmentIn(db, *manager->departmentId, company.id);
    }
    // This only checks the model, so an alias in the spec is stored as written.
    requireUsableModel(spec.model);
    auto effort = checkedEffort(spec.effort);

    Employee::Init init;
    init.id = newId();
    init.companyId = company.id;
    init.name = officetext::name(spec.name, "name");
    init.title = officetext::label(spec.title, "job title");
    init.kind = spec.kind;
    init.reportsToId = spec.reportsToId;
    init.departmentId = department ? std::optional<std::string>(department->id) : std::nullopt;
    init.personaMD = spec.persona;
    init.model = spec.model;
    init.effort = effort;
    init.permissionProfile = spec.profile;
    init.approvalRoute = spec.approvalRoute;
    init.avatar = spec.avatar;
    init.roleTemplateId = spec.templateId;
    Employee hired = Employee::make(std::move(init), clock_);
    const std::string base = hired.slug;
    // If "ana" is taken, this tries "ana-2", then "ana-3"; the suffix goes on the base, or the
    // second try would be "ana-2-3". The workspace path is built afterwards because it contains
    // the final slug.
    for (int n = 2; Q::employeeSlugTaken(db, company.id, hired.slug); ++n) hired.slug = base + "-" + std::to_string(n);
    hired.workspacePath = paths_.personWorkspace(company.slug, hired.slug).string();
    hired.dailyBudgetUSD = spec.dailyBudgetUSD;
    hired.monthlyBudgetUSD = spec.monthlyBudgetUSD;
    hired.defaultRepoId = spec.defaultRepoId;
    hired.workingHours = spec.workingHours;
    // Counted before the insert, so with four employees counted the new one gets 4.
    hired.sort = Q::employeeCount(db, company.id);
    // A wish for fast mode is dropped without an error when the catalogue does not know the model
    // or the model lacks it.
    if (spec.fastMode)
        if (const ModelChoice* choice = ModelChoice::find(hired.model); choice && choice->supportsFast)
            hired.fastMode = true;
    db.insert(hired);
    for (const auto& app : spec.apps) Q::insertAppGrant(db, AppGrant::make(hired.id, app, clock_));
    for (const auto& login : spec.logins) {
        auto item = Q::byId<VaultItem>(db, login);
        // A missing login, one without a company and one of another company all get the same
        // refusal.
        if (!item || !item->companyId || *item->companyId != company.id)
            throw OfficeError::denied("That login belongs to another workspace.");
        Q::insertVaultGrant(db, VaultGrant::make(hired.id, login, clock_));
    }

    // A hire who is not an ic takes over a department without a head, including one inherited from
    // the manager; an existing head is not replaced.
    if (department && !department->headEmployeeId && hired.kind != EmployeeKind::ic) {
        department->headEmployeeId = hired.id;
        db.update(*department);
    }
    db.insert(AuditLog::make(company.id, by.auditActor(), "hire", hired.name + " \u2014 " + hired.title, clock_));

    std::string managerName = manager ? manager->name : "the CEO";
    writeSystemMessage(db,
                       {company.id, hired.id, SpeechAct::inform, "First day",
                        "Welcome to the " + company.name + " team! You report to " + managerName +
                            ". Read your memory file and the workspace handbook; work will come to you."},
                       now(), effects);
    if (manager)
        writeSystemMessage(
            db,
            {company.id, manager->id, SpeechAct::inform, "New direct report",
             hired.name + " (" + hired.title + ", id " + hired.id +
                 ") just joined your team. Don't make up work for them from their role: delegate with delegate_task "
                 "only when there's real work that fits them, or the CEO asks."},
            now(), effects);
    // A request that is gone or belongs to another company is passed over, and the hire still
    // stands.
    if (spec.fromHireRequest)
        if (auto item = Q::byId<InboxItem>(db, *spec.fromHireRequest); item && item->companyId == company.id) {
            item->status = InboxStatus::approved;
            item->respondedAt = now();
            item->responseMD = "Hired " + hired.name + ".";
            db.update(*item);
        }
    effects.memoryChanged.push_back(company.id);
    return hired;
}

Employee OfficeService::hire(const HireSpec& spec, const Caller& by, bool wakeManager) {
    OfficeEffects fx;
    Employee hired = db_->write([&](Connection& db) { return writeHire(db, spec, by, fx); });
    // The company is read again only to prepare the folders; if it is gone by now, the hire stands
    // without them.
    auto company = db_->read([&](Connection& db) { return Q::byId<Company>(db, spec.companyId); });
    if (company) prepareFolders(*company, hired);
    // The manager's message is stored either way; this flag decides only whether they are also
    // woken from here.
    if (wakeManager && spec.reportsToId) fx.wake.push_back(*spec.reportsToId);
    publish(fx);
    return hired;
}

Employee OfficeService::approveHire(const std::string& item, const std::optional<HireDraft>& edits) {
    struct Approved {
        Employee hired;
        Company company;
        std::optional<std::string> requester;
    };
    OfficeEffects fx;
    // The status check and the hire are one transaction, so two approvals of one request
    // can never both hire.
    Approved done = db_->write([&](Connection& db) {
        auto request = Q::byId<InboxItem>(db, item);
        if (!request || request->kind != InboxKind::hireRequest || !request->payload.hire)
            throw OfficeError::notFound("That hire request is gone.");
        Company company = this->company(db, request->companyId);
        if (request->status != InboxStatus::open)
            throw OfficeError::invalid("This hire request was already decided.");

        // Edits replace the stored draft as a whole: a field left empty in them falls to the role
        // or the default, not to the requester's value.
        const HireDraft draft = edits ? *edits : *request->payload.hire;
        const RoleTemplate* role = RoleTemplate::named(draft.roleTemplateId);

        HireSpec spec;
        spec.companyId = company.id;
        std::string name = draft.name ? trimSpaces(*draft.name) : std::string();
        if (name.empty()) name = role && !role->suggestedNames.empty() ? role->suggestedNames.front() : "New Hire";
        spec.name = name;
        spec.title = draft.title;
        spec.templateId = draft.roleTemplateId;
        // An explicit choice wins over the role. Otherwise a role of any kind but ic gives a
        // manager, so a template never yields a chief of staff here.
        if (draft.leadsTeam)
            spec.kind = *draft.leadsTeam ? EmployeeKind::manager : EmployeeKind::ic;
        else
            spec.kind = role && role->kind != EmployeeKind::ic ? EmployeeKind::manager : EmployeeKind::ic;
        spec.reportsToId = draft.reportsToId;
        spec.departmentId = draft.departmentId;
        spec.persona = draft.persona;
        const ModelChoice* known = draft.model ? ModelChoice::find(*draft.model) : nullptr;
        // Unlike a direct hire, a model the catalogue does not know is replaced by the role's or
        // the default, not kept or refused. A known alias becomes its catalogue id.
        spec.model = known ? known->id : role ? role->model : "divozo-opus-5-5";
        spec.effort = draft.effort;
        spec.profile = draft.profile ? *draft.profile : role ? role->profile : PermissionProfile::senior;
        spec.approvalRoute = ApprovalRoute::human;
        spec.avatar.hue = draft.avatarHue ? *draft.avatarHue : randomHue();
        spec.fromHireRequest = request->id;

        Employee hired = writeHire(db, spec, Caller::human(), fx);
        // The spec carried no fast mode, so it is set here with a second update in the same
        // transaction.
        if (draft.fastMode.value_or(false)) {
            const ModelChoice* model = ModelChoice::find(hired.model);
            if (model && model->supportsFast) {
                hired.fastMode = true;
                db.update(hired);
            }
        }
        // Read again because writeHire has already marked this row approved; saving the earlier
        // copy would turn it back to open.
        if (auto answered = Q::byId<InboxItem>(db, request->id)) {
            // The requester's next wake hands the answer back.
            answered->responseDelivered = false;
            db.update(*answered);
        }
        if (spec.reportsToId) fx.wake.push_back(*spec.reportsToId);
        return Approved{std::move(hired), std::move(company), request->fromEmployeeId};
    });
    prepareFolders(done.company, done.hired);
    // The requester is woken as well as the manager, and only once the folders are prepared.
    if (done.requester) fx.wake.push_back(*done.requester);
    publish(fx);
    return done.hired;
}

} // namespace didid
