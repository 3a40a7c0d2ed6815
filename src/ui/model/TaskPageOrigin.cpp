/*
 * Keeps one table from task id to the route its page was opened from, and turns that route into
 * the back button's label. Names of people and keys of tasks are looked up in the snapshot at the
 * time of asking, so a label follows a rename.
 */
#include "ui/model/TaskPageOrigin.h"

namespace didid {

std::map<std::string, Route>& TaskPageOrigin::routes() {
    // Built on the first call and handed out by reference, so a caller's change is seen by every
    // later lookup.
    static std::map<std::string, Route> table;
    return table;
}

std::optional<Route> TaskPageOrigin::of(const std::string& taskId) {
    auto& table = routes();
    // A find, since indexing would add an entry for each task merely asked about.
    auto at = table.find(taskId);
    if (at == table.end()) return std::nullopt;
    return at->second;
}

std::string TaskPageOrigin::routeTitle(const Route& route, const CompanySnapshot& snap) {
    using K = Route::Kind;
    // There is no default case, so a compiler can warn when a new kind lacks a title.
    switch (route.kind) {
    case K::employee: {
        const Employee* e = snap.employee(route.id);
        return e ? e->name : "Back";
    }
    case K::task: {
        const WorkTask* t = snap.task(route.id);
        return t ? t->key : "Back";
    }
    case K::floor: return "Floor";
    case K::inbox: return "Inbox";
    case K::org: return "Org chart";
    case K::board: return "Board";
    case K::git: return "Git";
    case K::memory: return "Memory";
    case K::routines: return "Routines";
    case K::docs: return "Docs";
    case K::apps: return "Apps";
    case K::vault: return "Vault";
    case K::settings: return "Settings";
    }
    return "Back";
}

std::string TaskPageOrigin::backTitle(const std::string& taskId, const CompanySnapshot& snap) {
    auto origin = of(taskId);
    return origin ? routeTitle(*origin, snap) : "Board";
}

} // namespace didid
