/*
 * Holds the drafts behind the hire, workspace and project wizards and turns a finished draft into
 * an office call. A step copies the current draft, changes the copy and gives it to set(), which
 * emits changed only when the value differs; no draft means the wizard is closed. putAway() closes
 * a wizard but can keep its unfinished draft, which a later plain begin brings back. A commit
 * raises a busy flag that refuses a second press and lowers it in its last callback. Beginning a
 * hire closes the workspace wizard and the other way round, while the project flow touches
 * neither.
 */
#include "ui/app/CreationFlows.h"

#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "agent/services/EmployeeDesigner.h"
#include "core/templates/ModelCatalogue.h"
#include "core/templates/RoleTemplates.h"
#include "core/text/TextUtil.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/bridge/MainThread.h"
#include "ui/model/AppSettings.h"
#include "ui/model/PageModel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

namespace didid {

HireFlow::HireFlow(AppModel& app, QObject* parent)
    : QObject(parent), app_(app), anchor_(MainAnchor::make(this)),
      writer_(std::make_unique<OfficeWriter>(app.office(), anchor_)) {}

// The writer's callbacks capture this and were given the anchor, so it is cleared before the
// members are destroyed.
HireFlow::~HireFlow() { anchor_->clear(); }

CompanyFlow::CompanyFlow(AppModel& app, QObject* parent)
    : QObject(parent), app_(app), anchor_(MainAnchor::make(this)),
      writer_(std::make_unique<OfficeWriter>(app.office(), anchor_)) {}

CompanyFlow::~CompanyFlow() { anchor_->clear(); }

ProjectFlow::ProjectFlow(AppModel& app, QObject* parent)
    : QObject(parent), app_(app), anchor_(MainAnchor::make(this)),
      writer_(std::make_unique<OfficeWriter>(app.office(), anchor_)) {}

ProjectFlow::~ProjectFlow() { anchor_->clear(); }

void HireFlow::set(std::optional<HireState> v) {
    if (state_ == v) return;
    // Counts openings and closings, not edits, so an answer that comes late can tell whether its
    // wizard is still the same one. A wizard at 4 goes to 5 when closed and to 7 when begin()
    // opens it again, since begin() adds one of its own.
    if (state_.has_value() != v.has_value()) ++opened_;
    state_ = std::move(v);
    Q_EMIT changed();
}

void CompanyFlow::set(std::optional<CompanyDraft> v) {
    if (draft_ == v) return;
    draft_ = std::move(v);
    Q_EMIT changed();
}

void ProjectFlow::set(std::optional<ProjectDraft> v) {
    if (draft_ == v) return;
    draft_ = std::move(v);
    Q_EMIT changed();
}

// ---- Project

void ProjectFlow::beginNew() {
    // A kept draft belongs to the workspace it was started in. In another workspace it stays put
    // away and a fresh draft is begun.
    if (putAway_ && app_.snap().company && putAway_->first == app_.snap().company->id) {
        auto kept = std::move(putAway_->second);
        putAway_.reset();
        set(std::move(kept));
        app_.setSidebarVisible(true);
        return;
    }
    static constexpr double offered[] = {0.06, 0.12, 0.33, 0.47, 0.56, 0.64, 0.74, 0.83, 0.92};
    const auto& snap = app_.snap();
    std::vector<double> used;
    if (snap.company && !snap.company->theme.colors.empty()) used.push_back(snap.company->theme.colors.front().x);
    for (const auto& p : snap.projects)
        if (p.theme && !p.theme->colors.empty()) used.push_back(p.theme->colors.front().x);
    // Hues lie on a circle from 0 to 1, so the shorter way round counts: 0.92 and 0.06 are 0.86
    // apart one way and 0.14 the other, which gives 0.14. The result is the distance to the
    // nearest hue in use.
    auto distance = [&](double h) {
        if (used.empty()) return 1.0;
        double best = 1.0;
        for (double u : used) {
            double d = std::abs(h - u);
            best = std::min(best, std::min(d, 1 - d));
        }
        return best;
    };
    // Picks the offered hue farthest from those in use; a tie keeps the earlier one. With only
    // 0.56 in use, 0.0 is 0.44 away and 0.06 is 0.5 away, and no later hue beats that, so 0.06 is
    // taken.
    double pick = 0.0;
    for (double h : offered)
        if (distance(h) > distance(pick)) pick = h;
    ProjectDraft draft;
    draft.theme = app_.projectTheme(pick);
    set(draft);
    app_.setSidebarVisible(true);
}

void ProjectFlow::putAway() {
    // Only a new project's draft is kept, since an edit can be read again from the stored project.
    // There is one place for it, so a draft kept earlier is replaced.
    if (draft_ && !draft_->editingId && app_.snap().company) putAway_.emplace(app_.snap().company->id, *draft_);
    set(std::nullopt);
}

void ProjectFlow::beginEdit(const Project& project) {
    ProjectDraft draft;
    draft.step = ProjectDraft::Step::details;
    draft.name = project.name;
    draft.path = project.path;
    draft.notes = project.notes;
    draft.editingId = project.id;
    // A project without a theme shows the workspace's in the draft. ownLook stays false, so
    // commit() stores no theme and the borrowed one is not written into the project.
    if (project.theme) {
        draft.ownLook = true;
        draft.theme = *project.theme;
    } else {
        draft.ownLook = false;
        draft.theme = app_.snap().company ? app_.snap().company->theme : SpaceTheme::defaultTheme();
    }
    set(draft);
}

void ProjectFlow::go(ProjectDraft::Step step) {
    if (!draft_ || draft_->step == step) return;
    // The change is made on a copy because set() compares with draft_: changed in place, the two
    // would be equal and changed would not be emitted.
    auto draft = *draft_;
    // Tells the direction of the move by the order of the Step enumerators, so reordering them
    // changes which moves count as forward.
    draft.forward = static_cast<int>(draft.step) < static_cast<int>(step);
    draft.step = step;
    set(draft);
}

void ProjectFlow::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

void ProjectFlow::commit(std::function<void()> done) {
    // A refused commit, here or for a blank name below, returns without calling done.
    if (busy_ || !draft_ || !app_.snap().company) return;
    auto draft = *draft_;
    auto name = trimmedSpacesAndTabs(draft.name);
    if (name.empty()) return;
    std::optional<SpaceTheme> theme = draft.ownLook ? std::optional<SpaceTheme>(draft.theme) : std::nullopt;
    auto companyId = app_.snap().company->id;
    const Project* existing = draft.editingId ? app_.snap().project(draft.editingId) : nullptr;
    setBusy(true);
    if (existing) {
        // Only what the sheet edits: the rest of the stored row stays as it is now.
        ProjectChange change;
        change.name = name;
        change.path = draft.path;
        change.notes = draft.notes;
        change.theme = theme;
        // existing points into the snapshot and the work runs later, so the id and the change are
        // captured by value.
        writer_->actOnService([id = existing->id, change](OfficeService& s) { s.updateProject(id, change); }, {},
                              [this, done](bool stored) {
                                  setBusy(false);
                                  // After a failure the draft stays open with what was typed,
                                  // ready for another press.
                                  if (stored) set(std::nullopt);
                                  if (done) done();
                              });
        return;
    }
    // The middle callback needs a created project, so it is the success path: it shows the project
    // and closes the wizard. The last one runs for either outcome and therefore lowers the busy
    // flag.
    writer_->actOnService(
        [companyId, name, draft, theme](OfficeService& s) {
            return s.createProject(companyId, name, draft.path, theme, draft.notes);
        },
        [this, companyId](Project created) {
            app_.showCreatedProject(companyId, created.id);
            set(std::nullopt);
        },
        [this, done](bool) {
            setBusy(false);
            if (done) done();
        });
}

// Needs an open edit, as a new draft has no stored project to archive. When it is refused done is
// not called.
void ProjectFlow::archive(std::function<void()> done) {
    if (busy_ || !draft_ || !draft_->editingId) return;
    setBusy(true);
    writer_->actOnService([id = *draft_->editingId](OfficeService& s) { s.archiveProject(id); }, {},
                          [this, done](bool) {
                              setBusy(false);
                              set(std::nullopt);
                              if (done) done();
                          });
}

// ---- Workspace

void CompanyFlow::beginNew() {
    static constexpr std::pair<double, double> points[] = {{0.93, 0.6304347826086956}, {0.83, 0.6956521739130435},
                                                           {0.06, 0.32608695652173914}, {0.38, 0.4782608695652174},
                                                           {0.56, 0.5543478260869565}, {0.64, 0.8043478260869565}};
    app_.hireFlow().set(std::nullopt);
    // Unlike a project or hire draft, a new workspace's draft belongs to no workspace, so it comes
    // back whichever one is open.
    if (putAway_) {
        auto kept = std::move(*putAway_);
        putAway_.reset();
        kept.forward = true;
        set(std::move(kept));
        app_.setSidebarVisible(true);
        return;
    }
    CompanyDraft draft;
    std::random_device rd;
    // Both bounds are included, so 0 to 5 covers the six points. Adding a point means raising the
    // 5, or the new one is never drawn.
    auto point = points[std::uniform_int_distribution<size_t>(0, 5)(rd)];
    draft.theme.colors = {ThemeColor{point.first, point.second}};
    // A stored name comes first, then a random one of the chief of staff template's suggestions.
    // With neither, the draft keeps the name it was made with.
    auto stored = app_.settings().string("cosName");
    if (stored && !stored->empty()) {
        draft.cosName = *stored;
    } else if (const RoleTemplate* chief = RoleTemplate::named(std::string_view("chief-of-staff"));
               chief && !chief->suggestedNames.empty()) {
        // size() - 1 would wrap round to a huge index on an empty list, which the condition above
        // rules out.
        draft.cosName = chief->suggestedNames[std::uniform_int_distribution<size_t>(
            0, chief->suggestedNames.size() - 1)(rd)];
    }
    set(draft);
    app_.setSidebarVisible(true);
}

void CompanyFlow::beginEdit() {
    if (!app_.snap().company) return;
    app_.hireFlow().set(std::nullopt);
    CompanyDraft draft;
    // This id is what makes commit() update the workspace instead of creating one, and what keeps
    // putAway() from keeping the draft.
    draft.editingId = app_.snap().company->id;
    draft.name = app_.snap().company->name;
    draft.mission = app_.snap().company->mission;
    draft.theme = app_.snap().company->theme;
    set(draft);
    app_.setSidebarVisible(true);
}

void CompanyFlow::cancel() {
    set(std::nullopt);
    // The theme preview is held by the app and not by the draft, so closing the wizard alone would
    // leave it showing.
    app_.setThemePreview(std::nullopt);
}

void CompanyFlow::putAway() {
    // Copied before cancel(), which empties draft_. Closing an edit leaves a new workspace's draft
    // that was kept earlier as it is.
    if (draft_ && !draft_->editingId) putAway_ = draft_;
    cancel();
}

void CompanyFlow::go(CompanyDraft::Step step) {
    if (!draft_) return;
    auto draft = *draft_;
    // Going to the step already shown counts as forward, and the draft is still passed to set().
    draft.forward = static_cast<int>(step) >= static_cast<int>(draft.step);
    draft.step = step;
    set(draft);
}

void CompanyFlow::setCommitting(bool on) {
    if (committing_ == on) return;
    committing_ = on;
    Q_EMIT committingChanged();
}

namespace {

// The office's setup of a new workspace from the wizard's draft; `name` is already trimmed.
CompanySetup companySetup(const CompanyDraft& draft, const std::string& name) {
    CompanySetup setup;
    setup.name = name;
    setup.mission = draft.mission;
    setup.theme = draft.theme;
    // The trimming only decides whether a name was given: a blank one is left unset, while any
    // other is passed on exactly as typed.
    if (!trimmedSpacesAndTabs(draft.cosName).empty()) setup.cosName = draft.cosName;
    setup.cosModel = draft.cosModel;
    if (!draft.cosEffort.empty()) setup.cosEffort = draft.cosEffort;
    setup.cosFast = draft.cosFast;
    setup.cosApps = draft.cosApps;
    // The first project's name is what was typed, else the last part of its folder's path, else
    // "General". A blank name with the folder /home/me/site gives "site"; the folder / has no last
    // part and gives "General".
    setup.firstProject = std::string(trimmedBytes(draft.projectName, " \t\v\f"));
    if (setup.firstProject.empty() && draft.projectPath)
        setup.firstProject = std::filesystem::path(*draft.projectPath).filename().string();
    if (setup.firstProject.empty()) setup.firstProject = "General";
    setup.projectPath = draft.projectPath;
    if (!draft.hires.empty()) {
        // A hire's id is its seat's key, so its apps follow it whatever the office names it.
        setup.team = FirstHire::team(draft.hires, draft.teamSource);
        for (const auto& hire : draft.hires)
            if (!hire.apps.empty()) setup.seatApps[hire.id] = hire.apps;
    }
    return setup;
}

} // namespace

void CompanyFlow::commit(std::function<void()> done) {
    // A refused commit returns without calling done, as does a blank name below.
    if (!draft_ || committing_) return;
    auto draft = *draft_;
    auto name = std::string(trimmedBytes(draft.name, " \t\v\f"));
    if (name.empty()) return;
    setCommitting(true);
    // Shared by the edit and the creation, so that the flag is lowered whichever one ran and
    // however it ended.
    auto finish = [this, done](bool) {
        setCommitting(false);
        if (done) done();
    };
    // An edit stores into its workspace by id, even one the list has not shown yet: it never
    // creates a second workspace (a workspace gone meanwhile is the office's error).
    if (draft.editingId) {
        CompanyChange change;
        change.name = name;
        change.mission = draft.mission;
        change.theme = draft.theme;
        writer_->actOnService([id = *draft.editingId, change](OfficeService& s) { s.updateCompany(id, change); },
                              [this] { set(std::nullopt); }, finish);
        return;
    }
    // The setup is built here, while the closure is made, so the work carries a finished value and
    // does not read the draft.
    writer_->actOnService(
        [setup = companySetup(draft, name)](OfficeService& s) { return s.createCompany(setup).id; },
        [this](std::string id) {
            app_.navigation().replace(Route::page(Route::Kind::floor));
            app_.enterWorkspace(id);
            set(std::nullopt);
        },
        finish);
}

// ---- Hire

namespace {

Avatar freshAvatar() {
    Avatar a;
    std::random_device rd;
    // The distribution leaves its upper bound out. The next double above 1.0 is used as that bound
    // so that 1.0 itself can be drawn.
    a.hue = std::uniform_real_distribution<double>(0.0, std::nextafter(1.0, 2.0))(rd);
    return a;
}

// Overwrites what a template decides and leaves the placement alone: manager, department and the
// typed need stay as they were. Name and pitch are replaced even if the user had changed them.
void applyTemplate(const RoleTemplate& t, HireState& s, const std::vector<Employee>& employees) {
    s.templateId = t.id;
    // The custom template starts with a blank title to be filled in. If it is still blank at the
    // end, commit() uses the template's own title.
    s.title = t.id == "custom" ? std::string() : t.title;
    s.persona = t.persona;
    s.model = t.model;
    s.profile = t.profile;
    s.isManager = t.kind == EmployeeKind::chiefOfStaff || t.kind == EmployeeKind::manager;
    s.pitch = t.blurb;
    s.responsibilities.clear();
    s.name.clear();
    // Takes the first suggestion no employee bears. With Ana and Ben suggested and Ana employed it
    // is Ben; with both employed the line after the loop goes back to Ana.
    for (const auto& n : t.suggestedNames)
        if (std::none_of(employees.begin(), employees.end(), [&](const Employee& e) { return e.name == n; })) {
            s.name = n;
            break;
        }
    if (s.name.empty() && !t.suggestedNames.empty()) s.name = t.suggestedNames.front();
    s.avatar = freshAvatar();
}

} // namespace

// Builds the candidate step straight from a hire request. A value in the request wins; for model,
// profile and team lead the named template comes next, and a fixed default last. An item that
// carries no hire gives nothing.
std::optional<HireState> hireStateFrom(const InboxItem& item) {
    if (!item.payload.hire) return std::nullopt;
    const auto& d = *item.payload.hire;
    HireState s;
    s.mode = HireState::Mode::role;
    s.step = HireState::Step::candidate;
    s.fromRequest = item.id;
    s.title = d.title;
    s.name = d.name.value_or("");
    s.persona = d.persona;
    s.departmentId = d.departmentId;
    // A request that names no manager puts the new employee under whoever sent it.
    s.reportsToId = d.reportsToId ? d.reportsToId : item.fromEmployeeId;
    s.templateId = d.roleTemplateId.value_or("custom");
    const RoleTemplate* t = RoleTemplate::named(d.roleTemplateId);
    // The requested model counts only if the catalogue knows it. An unknown one is treated as not
    // given, and the template's is used.
    const ModelChoice* choice = d.model ? ModelChoice::find(*d.model) : nullptr;
    s.model = choice ? choice->id : t ? t->model : std::string("divozo-opus-5-5");
    s.effort = d.effort.value_or("");
    s.fastMode = d.fastMode.value_or(false);
    s.profile = d.profile ? *d.profile : t ? t->profile : PermissionProfile::senior;
    // leadsTeam is tested for being present, not for being true: an explicit false wins even over
    // a manager template.
    s.isManager = d.leadsTeam ? *d.leadsTeam : t ? t->kind != EmployeeKind::ic : false;
    s.pitch = d.pitch.value_or("");
    s.responsibilities = d.responsibilities.value_or(std::vector<std::string>{});
    // The hue is fixed when the request gives none, where the other paths draw one at random, so
    // opening the same request again shows the same avatar.
    s.avatar = Avatar{};
    s.avatar.hue = d.avatarHue.value_or(0.6);
    return s;
}

void HireFlow::begin(const std::optional<std::string>& templateId, const std::optional<std::string>& reportsTo,
                     const std::optional<InboxItem>& fromRequest) {
    const auto& company = app_.snap().company;
    // Only a plain begin brings the kept draft back. Asking for a template, a manager or a request
    // means a new hire, and the kept draft then stays where it is.
    if (!templateId && !reportsTo && !fromRequest && putAway_ && company && putAway_->first == company->id) {
        auto kept = std::move(putAway_->second);
        putAway_.reset();
        app_.companyFlow().set(std::nullopt);
        ++opened_;
        set(std::move(kept));
        app_.setSidebarVisible(true);
        return;
    }
    auto state = HireState::make();
    // Without a manager given, the hire is placed under the workspace's chief of staff, if it has
    // one.
    state.reportsToId = reportsTo ? reportsTo : (company ? company->chiefOfStaffId : std::nullopt);
    if (const RoleTemplate* t = RoleTemplate::named(templateId)) {
        applyTemplate(*t, state, app_.snap().employees);
        state.mode = HireState::Mode::role;
        state.step = HireState::Step::placement;
    }
    // A request replaces the whole state, including what a template or manager argument set above.
    if (fromRequest)
        if (auto fromItem = hireStateFrom(*fromRequest)) state = *fromItem;
    app_.companyFlow().set(std::nullopt);
    // set() counts only a change between open and closed. A hire begun over an open one needs this
    // step, or answers meant for the old hire would reach the new one.
    ++opened_;
    set(state);
    app_.setSidebarVisible(true);
}

void HireFlow::putAway() {
    const auto& company = app_.snap().company;
    // A hire from a request can be built again from its inbox item, and one being committed may
    // already be stored, so neither is kept.
    if (state_ && !state_->fromRequest && company && !committing_) {
        auto kept = *state_;
        // A candidate being drafted is not waited for: the step is asked again.
        kept.designing = false;
        putAway_.emplace(company->id, std::move(kept));
    }
    set(std::nullopt);
}

void HireFlow::chooseTemplate(const std::string& templateId) {
    const RoleTemplate* t = RoleTemplate::named(std::string_view(templateId));
    if (!state_ || !t) return;
    auto state = *state_;
    applyTemplate(*t, state, app_.snap().employees);
    state.mode = HireState::Mode::role;
    set(state);
    // go() starts from state_, so the template has to be set before this call.
    go(HireState::Step::placement);
}

void HireFlow::go(HireState::Step step) {
    if (!state_) return;
    auto state = *state_;
    state.forward = static_cast<int>(step) >= static_cast<int>(state.step);
    state.step = step;
    set(state);
    // Only a described hire has its candidate designed; a template or a request has already filled
    // one in. The need is compared as typed, so going back and forth without touching it keeps the
    // candidate, and any change to it asks again.
    if (step != HireState::Step::candidate || state.mode != HireState::Mode::describe) return;
    if (state.designedFor == state.need) return;
    design();
}

void HireFlow::createDepartment(const std::string& name, const std::string& icon, double hue,
                                std::function<void(std::string)> done, std::function<void(bool)> finished) {
    if (!state_ || !app_.snap().company) {
        if (finished) finished(false);
        return;
    }
    auto companyId = app_.snap().company->id;
    // Remembers which opening asked. If it was 7 and another hire has been begun over it, it is
    // now 8: done is skipped, while finished still hears the outcome and the department stays
    // stored.
    auto opened = opened_;
    writer_->actOnService(
        [companyId, name, icon, hue](OfficeService& s) {
            return s.createDepartment(companyId, name, icon, hue, std::nullopt, "").id;
        },
        [this, opened, done](std::string id) {
            // The wizard may have closed, or another hire begun, while the office stored it.
            if (state_ && opened_ == opened && done) done(id);
        },
        std::move(finished));
}

void HireFlow::design() {
    if (!state_) return;
    auto state = *state_;
    // The design itself: the agent tool proposes a candidate for the need.
    auto need = trimmed(state.need);
    if (!app_.snap().company || need.empty()) return;
    // Kept untrimmed, because apply compares it with need and designedFor, which are untrimmed
    // too.
    auto started = state.need;
    // Marked before the job starts, so coming back to this step with the same need finds it
    // already asked for and starts no second design.
    state.designing = true;
    state.designedFor = state.need;
    set(state);
    HireBrief brief;
    brief.need = need;
    brief.companyName = app_.snap().company->name;
    brief.mission = app_.snap().company->mission;
    if (const Employee* m = app_.snap().employee(state.reportsToId)) {
        brief.managerName = m->name;
        brief.managerTitle = m->title;
    }
    if (const Department* d = app_.snap().department(state.departmentId)) brief.department = d->name;
    brief.autonomy = state.profile;
    // Each employee goes in twice: Ana, a Designer, becomes "Ana (Designer)" among the titles and
    // "Ana" among the taken names.
    for (const auto& e : app_.snap().employees) {
        brief.teamTitles.push_back(e.name + " (" + e.title + ")");
        brief.takenNames.push_back(e.name);
    }
    // Without an engine or known tool paths the design is still started, with no tool and the
    // environment of empty ToolPaths.
    auto tools = (app_.engine() ? app_.engine()->toolPaths() : std::nullopt);
    std::optional<std::string> divozo = tools ? tools->divozo : std::nullopt;
    auto environment = tools ? tools->environment() : ToolPaths().environment();
    auto startedAt = std::chrono::steady_clock::now();
    auto apply = [this, started](const EmployeeDesigner::Result& result) {
        if (!state_ || !state_->designing) return;
        // An answer is dropped only when both differ from the need it was started for. Text edited
        // since, with no new design asked, still accepts it; once a design for the new text has
        // begun, the old answer no longer fits.
        if (state_->designedFor != started && state_->need != started) return;
        // Starts from the state as it is now, not as it was when the design began, so a department
        // or manager chosen meanwhile is kept.
        auto s = *state_;
        const auto& c = result.candidate;
        s.name = c.name;
        s.title = c.title;
        s.templateId = c.templateId;
        s.isManager = c.isManager;
        s.persona = c.persona;
        s.model = c.model;
        s.pitch = c.pitch;
        s.responsibilities = c.responsibilities;
        s.effort = c.effort.value_or("");
        s.avatar = freshAvatar();
        s.designing = false;
        s.usedDivozo = result.usedDivozo;
        set(s);
    };
    startJob<EmployeeDesigner::Result>(
        app_.anchor(), app_.runtime(), JobKind::engine,
        EmployeeDesigner::design(app_.runtime(), brief, divozo, environment),
        [this, apply, startedAt](std::optional<EmployeeDesigner::Result> result, std::exception_ptr failure) {
            if (failure) app_.notices().report(failure);
            if (!result) return;
            // While designs are held the answer is stored instead of shown. There is one place for
            // it, so a later answer replaces an earlier one.
            if (holdDesigns_) {
                heldDesign_ = [apply, r = *result] { apply(r); };
                return;
            }
            // The designing screen stays up for a moment even when the answer is instant.
            auto shown =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt);
            // What is left of the minimum: if that were 1000 ms and the answer took 300, it would
            // be applied 700 ms from now. apply checks the state again when it runs, as the wizard
            // may have closed during the wait.
            auto rest = designingMinimum - shown;
            if (rest > std::chrono::milliseconds(0))
                app_.timers().after(rest, this, [apply, r = *result] { apply(r); });
            else
                apply(*result);
        });
}

void HireFlow::holdDesigns(bool hold) {
    holdDesigns_ = hold;
    if (hold || !heldDesign_) return;
    // Taken out and cleared before it runs: a moved-from function is not sure to be empty, and
    // apply() emits changed, whose listeners could call back in here.
    auto apply = std::move(heldDesign_);
    heldDesign_ = nullptr;
    apply();
}

void HireFlow::commit(std::function<void()> done) {
    // A refused commit returns without calling done.
    if (!state_ || !app_.snap().company || committing_) return;
    auto s = *state_;
    const RoleTemplate* t = RoleTemplate::named(std::string_view(s.templateId));
    HireSpec spec;
    spec.companyId = app_.snap().company->id;
    spec.name = trimmedKeepingLineBreaks(s.name);
    // The typed title comes first, then the template's, then "Employee", so the title passed on is
    // blank only if the template's own is.
    spec.title = !s.title.empty() ? s.title : t ? t->title : std::string("Employee");
    spec.templateId = s.templateId;
    // Hires from here are managers or ICs. The chief of staff template sets isManager and so also
    // ends up as a manager.
    spec.kind = s.isManager ? EmployeeKind::manager : EmployeeKind::ic;
    spec.reportsToId = s.reportsToId;
    spec.departmentId = s.departmentId;
    spec.persona = s.persona;
    spec.model = s.model;
    // An empty effort means none was chosen and is passed on as not given, not as an empty string.
    spec.effort = s.effort.empty() ? std::nullopt : std::optional<std::string>(s.effort);
    spec.profile = s.profile;
    spec.approvalRoute = s.approvalRoute;
    spec.avatar = s.avatar;
    spec.defaultRepoId = s.repoId;
    spec.fromHireRequest = s.fromRequest;
    // One transaction with the grants: a refused one hires nobody, so another press is safe.
    spec.fastMode = s.fastMode;
    spec.apps = s.apps;
    spec.logins = s.logins;
    setCommitting(true);
    writer_->actOnService([spec](OfficeService& s) { return s.hire(spec, Caller::human(), true).id; },
                          [this](std::string id) {
                              set(std::nullopt);
                              // An id is needed to get here, so this is the success path. After a
                              // refused hire the wizard stays open with its state.
                              app_.navigation().navigate(Route::employee(id));
                          },
                          [this, done](bool) {
                              // Lowered for either outcome; left raised, it would refuse later
                              // commits and keep putAway() from keeping a draft.
                              setCommitting(false);
                              if (done) done();
                          });
}

void HireFlow::setCommitting(bool on) {
    if (committing_ == on) return;
    committing_ = on;
    Q_EMIT committingChanged();
}

} // namespace didid
