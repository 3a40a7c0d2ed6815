/*
 * Opens chat sessions for employees and later edits their title or state. Creation looks up the
 * employee, the project and the folder, then inserts the row, all inside one database write. The
 * later edits share a helper that loads the row, applies a small lambda and stores it in the same
 * write.
 */
#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"
#include "core/text/TextUtil.h"

#include "agent/session/AgentSession.h"
#include "core/model/Session.h"
#include "core/paths/EmployeeFolders.h"
#include "core/query/Q.h"

namespace didid {

SessionRecord OfficeService::createChatSession(const std::string& employeeId, const std::optional<std::string>& project,
                                               const std::optional<std::string>& title) {
    return db_->write([&](Connection& db) {
        Employee e = employee(db, employeeId);
        std::optional<Project> chosen;
        if (project) {
            // A project id from the window or the phone must be one of the employee's
            // workspace.
            chosen = Q::projectIn(db, *project, e.companyId);
            if (!chosen) throw OfficeError::notFound("No project " + *project + ".");
        } else {
            // This may come back empty; the session then has no project id and takes its folder
            // from the employee.
            chosen = Q::defaultProject(db, e.companyId);
        }
        SessionRecord::Init init;
        init.employeeId = e.id;
        init.scope = SessionScope::chat;
        // The project's folder wins. The fallback argument is evaluated either way, so the company
        // lookup runs even when the project has a folder.
        init.cwd = AgentSession::folder(chosen).value_or(workingFolder(paths_, company(db, e.companyId), e).string());
        init.model = e.model;
        init.projectId = chosen ? std::optional<std::string>(chosen->id) : std::nullopt;
        init.title = title;
        SessionRecord session = SessionRecord::make(std::move(init), clock_);
        db.insert(session);
        return session;
    });
}

namespace {

template <class F> void changeSession(AppDatabase& database, const std::string& id, F&& change) {
    database.write([&](Connection& db) {
        auto session = Q::byId<SessionRecord>(db, id);
        // An unknown id ends quietly, so callers cannot tell it from a successful change.
        if (!session) return;
        change(*session);
        db.update(*session);
    });
}

} // namespace

void OfficeService::renameSession(const std::string& id, const std::optional<std::string>& title) {
    // Stays empty when no title is given or the label comes back empty; both clear the stored
    // title.
    std::optional<std::string> newTitle;
    if (title) {
        std::string t = officetext::label(*title, "conversation name");
        if (!t.empty()) newTitle = std::move(t);
    }
    changeSession(*db_, id, [&](SessionRecord& s) { s.title = newTitle; });
}

void OfficeService::archiveSession(const std::string& id) {
    changeSession(*db_, id, [](SessionRecord& s) { s.state = SessionState::retired; });
}

void OfficeService::reopenSession(const std::string& id) {
    changeSession(*db_, id, [](SessionRecord& s) { s.state = SessionState::active; });
}

} // namespace didid
