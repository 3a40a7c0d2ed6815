/*
 * Builds the records a phone receives from the office's own records. The reads query through Q on
 * the caller's connection and pass each row to a link() overload, which copies fields, turns enums
 * into names or link enums and shortens some long texts. The overloads in the unnamed namespace
 * serve only the reads in this file, while the others are declared in the header. Nothing is
 * cached or kept between calls, so each read costs its queries again.
 */
#include "companion/LinkReads.h"

#include "core/model/Cron.h"
#include "core/model/Department.h"
#include "core/model/Project.h"
#include "core/model/Routine.h"
#include "core/model/UpdatePost.h"
#include "core/query/Q.h"
#include "core/query/QCompanion.h"
#include "core/query/QInterface.h"
#include "core/text/Preview.h"
#include "core/text/TextUtil.h"

namespace didid::LinkReads {

namespace {

// Matches the two enums by their text and not by number, so their cases may be declared in
// different orders. Renaming a stored case changes what it maps to.
template <LinkEnum L, StoredEnum E> L byName(E value) { return linkEnumOrFallback<L>(toString(value)); }

LinkAvatar avatar(const Avatar& a, const std::string& name) {
    // Without a seed of its own the avatar takes the name as seed: no seed and the name "Ada" give
    // "Ada". Renaming such a person therefore changes the seed.
    return LinkAvatar{a.emoji, a.hue, a.glyphSeed.value_or(name)};
}

std::optional<LinkDate> date(const std::optional<Timestamp>& t) {
    if (!t) return std::nullopt;
    return LinkDate::fromTimestamp(*t);
}

LinkProject link(const Project& p) {
    std::optional<LinkTheme> theme;
    // The qualifier is needed. Unqualified lookup stops at the link() overloads of this unnamed
    // namespace, and none of them takes a theme.
    if (p.theme) theme = LinkReads::link(*p.theme);
    return LinkProject{p.id, p.name, p.displayPath(), std::move(theme), p.notes};
}

LinkDepartment link(const Department& d) {
    return LinkDepartment{d.id, d.name, d.icon, d.hue, d.headEmployeeId, d.purpose};
}

LinkUpdate link(const UpdatePost& u) { return LinkUpdate{u.id, u.authorId, u.bodyMD, LinkDate::fromTimestamp(u.createdAt)}; }

// A one-shot routine reads "Once" and its cron text is never described. Run times that are not set
// stay empty.
LinkRoutine link(const Routine& r) {
    return LinkRoutine{r.id,
                       r.name,
                       std::string(toString(r.kind)),
                       r.oneShot ? std::string("Once") : CronExpression::describe(r.cron),
                       r.employeeId,
                       r.enabled,
                       r.oneShot,
                       date(r.nextRunAt),
                       date(r.lastRunAt),
                       r.lastStatus};
}

// The first `limit` characters and "…" when the text is longer. Only the kept part is
// split into characters, so long texts cost no more than their limit.
std::string cutWithEllipsis(std::string_view text, size_t limit) {
    std::string kept = prefixCharacters(text, limit);
    // `kept` is a prefix, so fewer bytes means that something was cut. The mark comes on top of
    // the limit: "hello" with limit 3 gives "hel…", four characters, while "abc" stays as it is.
    if (kept.size() < text.size()) kept += "\u2026";
    return kept;
}

std::string modelName(const std::string& model) {
    // A model id the catalogue doesn't know is shown as the id itself, so the phone still has
    // something to display.
    if (const auto* m = ModelChoice::find(model)) return m->name;
    return model;
}

} // namespace

// ---------------------------------------------------------------- reads

std::vector<LinkWorkspace> workspaces(Connection& db) {
    // Runs several queries for each company, so the cost grows with the number of workspaces.
    std::vector<LinkWorkspace> out;
    for (const auto& c : Q::companies(db)) {
        LinkWorkspace w;
        w.id = c.id;
        w.name = c.name;
        w.mission = c.mission;
        w.theme = link(c.theme);
        for (const auto& e : Q::employees(db, c.id, false)) {
            w.people.push_back(LinkWorkspace::Person{e.name, avatar(e.avatar, e.name), link(e.status)});
            // Counted from the same rows as `people`, so the two always agree.
            if (e.status == EmployeeStatus::working) ++w.working;
        }
        w.openTasks = Q::openTaskCount(db, c.id);
        w.decisions = Q::decisionCount(db, c.id);
        w.lastActive = date(Q::lastRunStart(db, c.id));
        for (const auto& p : Q::projects(db, c.id)) w.projects.push_back(p.name);
        out.push_back(std::move(w));
    }
    return out;
}

std::optional<LinkSnapshot> snapshot(Connection& db, const std::string& companyId, Timestamp now) {
    auto company = Q::company(db, companyId);
    // Checked before the other queries, so an unknown id costs a single lookup.
    if (!company) return std::nullopt;
    // Open means any status but done and cancelled, so a newly added status would count as open.
    // No limit is applied to these, while closed tasks are requested with a limit of 40.
    std::vector<WorkTask> open;
    for (auto& t : Q::companyTasks(db, companyId))
        if (t.status != TaskStatus::done && t.status != TaskStatus::cancelled) open.push_back(std::move(t));
    auto closed = Q::closedTasks(db, companyId, closedTaskLimit);
    auto inbox = Q::ceoOpenInbox(db, companyId);

    LinkSnapshot s;
    s.workspaceId = company->id;
    s.name = company->name;
    s.mission = company->mission;
    s.theme = link(company->theme);
    s.taskPrefix = company->taskPrefix;
    s.chiefOfStaffId = company->chiefOfStaffId;
    for (const auto& p : Q::projects(db, companyId)) s.projects.push_back(link(p));
    for (const auto& e : Q::employees(db, companyId, false)) s.employees.push_back(link(e));
    for (const auto& d : Q::departments(db, companyId)) s.departments.push_back(link(d));
    // Open tasks go in first and closed ones after them, in one list; a task's status is what
    // tells them apart.
    for (const auto& t : open) s.tasks.push_back(link(t));
    for (const auto& t : closed) s.tasks.push_back(link(t));
    for (const auto& i : inbox) s.openInbox.push_back(link(i));
    for (const auto& u : Q::latestUpdates(db, companyId, updateLimit)) s.updates.push_back(link(u));
    for (const auto& r : Q::companyRoutines(db, companyId)) s.routines.push_back(link(r));
    // Day and month both start from the caller's `now`, and `today` is reused for the employee
    // split, so the company total and the split cover the same span even around midnight.
    const auto today = Q::startOfDay(now);
    s.spendToday = Q::spend(db, Q::ForCompany{companyId}, today);
    s.spendMonth = Q::spend(db, Q::ForCompany{companyId}, Q::startOfMonth(now));
    s.spendTodayByEmployee = Q::spendByEmployee(db, companyId, today);
    return s;
}

std::vector<LinkChatSession> chatSessions(Connection& db, const std::string& employee,
                                          const std::optional<std::string>& project) {
    std::vector<LinkChatSession> out;
    for (const auto& session : Q::chatSessions(db, employee, project, chatSessionLimit)) {
        std::optional<std::string> preview;
        // One extra query per session. A session without a human message keeps an empty preview;
        // otherwise its first one is shortened to a headline, with previewLength (60) as the
        // limit.
        if (auto first = Q::firstHumanMessage(db, session.id)) preview = headline(first->bodyMD, previewLength);
        out.push_back(link(session, std::move(preview)));
    }
    return out;
}

std::vector<LinkQueuedMessage> queued(Connection& db, const std::string& employee,
                                      const std::optional<std::string>& session,
                                      const std::optional<std::string>& project) {
    // Message bodies go out whole here, unlike the text of run events.
    std::vector<LinkQueuedMessage> out;
    for (const auto& m : Q::queuedHumanMessages(db, employee, session, project))
        out.push_back(LinkQueuedMessage{m.id, m.bodyMD, LinkDate::fromTimestamp(m.createdAt)});
    return out;
}

std::vector<RunEvent> events(Connection& db, const std::string& employee, const std::optional<std::string>& session,
                             const std::optional<std::string>& project, int64_t after) {
    // Returns the stored records unconverted; link(const RunEvent&) makes the phone's form. Each
    // call asks for at most eventBatch (500) events, so a long history takes several calls with a
    // rising `after`.
    return Q::runEventsAfter(db, employee, session, project, after, eventBatch);
}

// ---------------------------------------------------------------- conversions

LinkStatus link(EmployeeStatus status) { return byName<LinkStatus>(status); }

LinkTheme link(const SpaceTheme& theme) {
    LinkTheme t;
    t.mode = std::string(toString(theme.mode));
    // Only the position of each colour dot is passed on.
    for (const auto& c : theme.colors) t.colors.push_back(LinkTheme::Dot{c.x, c.y});
    t.grain = theme.grain;
    t.intensity = theme.intensity;
    return t;
}

LinkEmployee link(const Employee& e) {
    LinkEmployee l;
    l.id = e.id;
    l.name = e.name;
    l.title = e.title;
    l.kind = std::string(toString(e.kind));
    l.departmentId = e.departmentId;
    l.reportsToId = e.reportsToId;
    l.avatar = avatar(e.avatar, e.name);
    l.model = e.model;
    // Both the id and a readable name are sent, so the phone needs no catalogue to show the model.
    l.modelName = modelName(e.model);
    l.effort = e.effort;
    l.fastMode = e.fastMode;
    l.status = link(e.status);
    l.statusReason = e.statusReason;
    l.statusLine = e.statusLine;
    l.statusChangedAt = LinkDate::fromTimestamp(e.statusChangedAt);
    l.pinned = e.pinned;
    l.profile = std::string(toString(e.permissionProfile));
    // Cut at 4000 characters without an ellipsis, so the text itself doesn't show that something
    // is missing.
    l.persona = prefixCharacters(e.personaMD, personaLimit);
    l.hiredAt = LinkDate::fromTimestamp(e.hiredAt);
    return l;
}

LinkHire link(const HireDraft& d) {
    LinkHire h;
    h.title = d.title;
    h.name = d.name;
    h.departmentId = d.departmentId;
    h.reportsToId = d.reportsToId;
    h.persona = prefixCharacters(d.persona, personaLimit);
    h.justification = d.justification;
    // A draft that names no model leaves modelName at its default instead of looking one up.
    if (d.model) h.modelName = modelName(*d.model);
    h.effort = d.effort;
    h.pitch = d.pitch;
    // An absent list and an empty one look the same to the phone, and an absent leadsTeam reads as
    // false.
    h.responsibilities = d.responsibilities.value_or(std::vector<std::string>{});
    h.leadsTeam = d.leadsTeam.value_or(false);
    h.avatarHue = d.avatarHue;
    return h;
}

LinkInboxItem link(const InboxItem& i) {
    LinkInboxItem l;
    l.id = i.id;
    l.number = i.number;
    // The kind is mapped onto a link enum, whereas the status below is passed on as plain text, so
    // a new status reaches the phone under its stored name.
    l.kind = byName<LinkInboxKind>(i.kind);
    l.fromEmployeeId = i.fromEmployeeId;
    l.taskId = i.taskId;
    l.projectId = i.projectId;
    l.title = i.title;
    l.body = i.bodyMD;
    l.options = i.payload.options.value_or(std::vector<std::string>{});
    l.toolName = i.payload.toolName;
    // The cut at 6000 characters can fall in the middle of a JSON value, so the result is text to
    // show and not JSON to parse.
    if (i.payload.toolInputJSON) l.toolInput = prefixCharacters(*i.payload.toolInputJSON, toolInputLimit);
    l.risk = i.payload.risk;
    l.estCostUSD = i.payload.estCostUSD;
    // Set only when the payload holds a hire draft, which has its own conversion and its own
    // persona limit.
    if (i.payload.hire) l.hire = link(*i.payload.hire);
    l.recommendation = i.payload.recommendation;
    l.deliverables = i.payload.deliverables.value_or(std::vector<std::string>{});
    l.blocking = i.blocking;
    l.priority = i.priority;
    l.status = std::string(toString(i.status));
    l.response = i.responseMD;
    l.respondedAt = date(i.respondedAt);
    l.createdAt = LinkDate::fromTimestamp(i.createdAt);
    l.readAt = date(i.readAt);
    return l;
}

LinkTask link(const WorkTask& t) {
    LinkTask l;
    l.id = t.id;
    l.key = t.key;
    l.title = t.title;
    l.description = t.descriptionMD;
    // Goes through the name like the inbox kind, so the link enum has to know each stored status
    // by the same text.
    l.status = byName<LinkTaskStatus>(t.status);
    l.priority = t.priority;
    l.assigneeId = t.assigneeId;
    l.projectId = t.projectId;
    l.parentTaskId = t.parentTaskId;
    l.delegatedById = t.delegatedById;
    l.creatorId = t.creatorId;
    l.labels = t.labels;
    l.prURL = t.prURL;
    l.branch = t.branch;
    l.blockedReason = t.blockedReason;
    l.result = t.resultMD;
    // A task without a contract leaves the field unset, which differs from a contract with empty
    // parts.
    if (t.contract)
        l.contract = LinkContract{t.contract->objective, t.contract->output, t.contract->tools, t.contract->boundaries};
    l.attachments = t.attachments;
    l.sortKey = t.sortKey;
    l.createdAt = LinkDate::fromTimestamp(t.createdAt);
    l.updatedAt = LinkDate::fromTimestamp(t.updatedAt);
    // These three may be unset and go through date(), which keeps them empty; the two above always
    // have a value.
    l.startedAt = date(t.startedAt);
    l.completedAt = date(t.completedAt);
    l.dueAt = date(t.dueAt);
    return l;
}

LinkTaskActivity link(const TaskActivity& a) {
    return LinkTaskActivity{a.id, LinkDate::fromTimestamp(a.ts), std::string(toString(a.actorKind)), a.actorId,
                            std::string(toString(a.kind)), a.bodyMD};
}

LinkMemory link(const MemoryEntry& m) {
    // Filled by position: the order must follow the fields of LinkMemory, and two swapped
    // neighbours of the same type would still compile.
    return LinkMemory{m.id,   std::string(toString(m.scope)), m.ownerId,  m.authorId, std::string(toString(m.kind)),
                      m.body, m.pinned, LinkDate::fromTimestamp(m.updatedAt)};
}

LinkRunEvent link(const RunEvent& e) {
    // Needed twice: as the record's kind and to pick the text limit, which depends on the kind.
    const std::string kind(toString(e.kind));
    // An event without an id is sent with id 0.
    return LinkRunEvent{e.id.value_or(0),   e.runId,     e.sessionId,       kind,
                        cutWithEllipsis(e.text, LinkRunEvent::textLimit(kind)), e.toolName, e.toolUseId, e.parentToolUseId,
                        e.isError,          LinkDate::fromTimestamp(e.ts)};
}

LinkNotification link(const AppNotification& n) {
    // The deep link itself is not sent, only the item id taken from it.
    return LinkNotification{n.id,   n.companyId, n.kind, n.title, n.body, LinkNotification::itemIdFromDeepLink(n.deeplink),
                            LinkDate::fromTimestamp(n.createdAt)};
}

// The preview comes from the caller because finding it takes a database read, which conversions
// don't do. Any state other than active is reported as not active.
LinkChatSession link(const SessionRecord& s, std::optional<std::string> preview) {
    return LinkChatSession{s.id,
                           std::string(toString(s.scope)),
                           s.title,
                           s.projectId,
                           s.state == SessionState::active,
                           LinkDate::fromTimestamp(s.createdAt),
                           LinkDate::fromTimestamp(s.lastActiveAt),
                           std::move(preview)};
}

LinkModel link(const ModelChoice& m) {
    // The trailing braces start `efforts` empty; the loop fills it in the model's own order.
    LinkModel l{m.id, m.name, m.note, m.supportsFast, m.current, {}};
    for (auto e : m.efforts) l.efforts.emplace_back(toString(e));
    return l;
}

// Each model lists its efforts by name only. The label and blurb of every level are sent once, in
// the separate efforts list, under the same names.
LinkModelCatalog modelCatalog() {
    LinkModelCatalog c;
    for (const auto& m : ModelChoice::all()) c.models.push_back(link(m));
    for (auto level : allCases<EffortLevel>())
        c.efforts.push_back(LinkEffort{std::string(toString(level)), std::string(label(level)), std::string(blurb(level))});
    return c;
}

} // namespace didid::LinkReads
