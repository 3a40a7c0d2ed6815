/*
 * Holds the SQL for the organisation's records: employees, departments, permission grants, vault
 * items, outside apps, projects, repositories and memory file entries. Reads go through fetchAll,
 * fetchOne or the two local helpers, and writes are single statements that leave related tables
 * alone. A caller that removes something therefore combines several calls, such as clearing
 * references and deleting grants, inside its own transaction. The slug checks likewise reserve
 * nothing, so check and insert belong in the same transaction.
 */
#include "core/query/QOrg.h"
#include "core/query/QueryHelpers.h"

namespace didid::Q {


namespace {


// COUNT returns a row even when nothing matches, so the 0 covers just a missing value.
int64_t count(Connection& db, std::string_view sql, const DbArgs& args) {
    return db.scalar<int64_t>(sql, args).value_or(0);
}

// Reads the first column alone, so the statement must select the wanted text there. Nulls are
// skipped, duplicates collapse, and the result is sorted by text instead of by any ORDER BY.
std::set<std::string> textSet(Connection& db, std::string_view sql, const DbArgs& args) {
    std::set<std::string> out;
    db.each(sql, args, [&](const Row& row) {
        const DbValue& v = row.columns().at(0).second;
        if (!isNull(v)) out.insert(Codec<std::string>::fromDb(v));
    });
    return out;
}

} // namespace

// ---- Slugs and counts

bool companySlugTaken(Connection& db, std::string_view slug) {
    return count(db, "SELECT COUNT(*) FROM company WHERE slug = ?", dbArgs(text(slug))) > 0;
}

int64_t companyCount(Connection& db) { return count(db, "SELECT COUNT(*) FROM company", {}); }

// Slugs are unique per company here, so two companies may each have an employee with the same
// slug, while companySlugTaken looks across all companies.
bool employeeSlugTaken(Connection& db, std::string_view company, std::string_view slug) {
    return count(db, "SELECT COUNT(*) FROM employee WHERE companyId = ? AND slug = ?",
                 dbArgs(text(company), text(slug))) > 0;
}

int64_t employeeCount(Connection& db, std::string_view company) {
    return count(db, "SELECT COUNT(*) FROM employee WHERE companyId = ?", dbArgs(text(company)));
}

// Maps a kind to the table and columns that record who made such a thing, then returns the times
// from `since` on, that moment included, oldest first. The number of entries is thus the number of
// creations in the window: with rows at 09:00, 10:00 and 11:00 and since = 10:00, two come back.
// Every statement has to select its time as the first column.
std::vector<Timestamp> creationTimes(Connection& db, std::string_view employee, std::string_view kind,
                                     Timestamp since) {
    std::string sql;
    // Taken from the audit log, so a department counts when a create_department entry names the
    // employee as actor. The numbered parameters ?1 and ?2 let all branches share the same two
    // arguments.
    if (kind == "department")
        sql = "SELECT ts FROM audit_log WHERE actor = ?1 AND action = 'create_department' AND ts >= ?2 ORDER BY ts";
    else if (kind == "hireRequest")
        sql = "SELECT createdAt FROM inbox_item WHERE fromEmployeeId = ?1 AND kind = 'hireRequest' AND createdAt >= "
              "?2 ORDER BY createdAt";
    else if (kind == "question")
        sql = "SELECT createdAt FROM inbox_item WHERE fromEmployeeId = ?1 AND kind IN ('question', 'escalation', "
              "'approval', 'message', 'report') AND createdAt >= ?2 ORDER BY createdAt";
    else if (kind == "task")
        sql = "SELECT createdAt FROM task WHERE creatorKind = 'employee' AND creatorId = ?1 AND createdAt >= ?2 "
              "ORDER BY createdAt";
    else if (kind == "memory")
        sql = "SELECT createdAt FROM memory_entry WHERE authorKind = 'employee' AND authorId = ?1 AND createdAt >= ?2 "
              "ORDER BY createdAt";
    else if (kind == "colleagueMessage")
        sql = "SELECT createdAt FROM message WHERE fromKind = 'employee' AND fromId = ?1 AND toKind = 'employee' AND "
              "createdAt >= ?2 ORDER BY createdAt";
    else if (kind == "update")
        sql = "SELECT createdAt FROM update_post WHERE authorKind = 'employee' AND authorId = ?1 AND createdAt >= ?2 "
              "ORDER BY createdAt";
    else if (kind == "comment")
        sql = "SELECT ts FROM task_activity WHERE actorKind = 'employee' AND actorId = ?1 AND kind = 'comment' AND "
              "ts >= ?2 ORDER BY ts";
    else
        return {};
    // Reached with a known kind only. An unknown one has already returned an empty list, which a
    // caller cannot tell from an employee who created nothing.
    std::vector<Timestamp> out;
    db.each(sql, dbArgs(text(employee), since),
            [&](const Row& row) { out.push_back(Codec<Timestamp>::fromDb(row.columns().at(0).second)); });
    return out;
}

// Goes one level down; the reports of these reports are not included.
std::vector<Employee> directReportRows(Connection& db, std::string_view manager) {
    return db.fetchAll<Employee>("SELECT * FROM employee WHERE reportsToId = ? ORDER BY sort, hiredAt",
                                 dbArgs(text(manager)));
}

// Covers sessions of every scope, chats included, and keeps the rows, so their history can still
// be read.
void retireSessions(Connection& db, std::string_view employee) {
    db.execute("UPDATE agent_session SET state = 'retired' WHERE employeeId = ?", dbArgs(text(employee)));
}

// ---- Departments

std::optional<Department> departmentNamed(Connection& db, std::string_view company, std::string_view name) {
    // NOCASE folds ASCII letters alone: "Design" finds "DESIGN", but "É" does not find "é". If
    // several names match, the one with the lowest sort wins.
    return db.fetchOne<Department>(
        "SELECT * FROM department WHERE companyId = ? AND name = ? COLLATE NOCASE ORDER BY sort LIMIT 1",
        dbArgs(text(company), text(name)));
}

int64_t departmentCount(Connection& db, std::string_view company) {
    return count(db, "SELECT COUNT(*) FROM department WHERE companyId = ?", dbArgs(text(company)));
}

// Leaves the employees in place without a department and does not touch the department's own row.
void clearDepartment(Connection& db, std::string_view department) {
    db.execute("UPDATE employee SET departmentId = NULL WHERE departmentId = ?", dbArgs(text(department)));
}

// Someone without open tasks has no entry, so callers must read a missing key as 0. Two open tasks
// of one employee and one unassigned task give a single entry with the value 2.
std::map<std::string, int64_t> openTaskCounts(Connection& db, std::string_view company) {
    std::map<std::string, int64_t> counts;
    db.each("SELECT assigneeId, COUNT(*) AS n FROM task WHERE companyId = ? AND status IN "
            "('todo','inProgress','blocked','inReview')\nGROUP BY assigneeId",
            dbArgs(text(company)), [&](const Row& row) {
                const DbValue& assignee = row.columns().at(0).second;
                // GROUP BY collects all unassigned tasks into one group with a null assignee,
                // which has no id to serve as a key.
                if (isNull(assignee)) return;
                counts[Codec<std::string>::fromDb(assignee)] = Codec<int64_t>::fromDb(row.columns().at(1).second);
            });
    return counts;
}

// ---- Standing permission grants

std::vector<ApprovalGrant> grantsFor(Connection& db, std::string_view employee, std::string_view toolPattern) {
    // Compares the pattern as plain text. A wildcard stored in toolPattern is not expanded here,
    // so the caller has to pass the very string that was stored.
    return db.fetchAll<ApprovalGrant>(
        "SELECT * FROM approval_grant WHERE employeeId = ? AND toolPattern = ? ORDER BY rowid",
        dbArgs(text(employee), text(toolPattern)));
}

void deleteGrants(Connection& db, std::string_view employee, std::string_view toolPattern) {
    db.execute("DELETE FROM approval_grant WHERE employeeId = ? AND toolPattern = ?",
               dbArgs(text(employee), text(toolPattern)));
}

// Reaches the grants of all employees in all workspaces, unlike deleteGrants.
void deleteGrantsForTool(Connection& db, std::string_view toolPattern) {
    db.execute("DELETE FROM approval_grant WHERE toolPattern = ?", dbArgs(text(toolPattern)));
}

// ---- Vault

std::vector<VaultItem> vaultItems(Connection& db, std::string_view company) {
    // Sets no order, so a caller that displays the items must sort them.
    return db.fetchAll<VaultItem>("SELECT * FROM vault_item WHERE companyId = ?", dbArgs(text(company)));
}

// An item needs both a grant to the employee and the employee's own company. The company join
// keeps out an item of another workspace even if a grant row points to it, and an unknown employee
// gets an empty list.
std::vector<VaultItem> vaultItemsOf(Connection& db, std::string_view employee) {
    return db.fetchAll<VaultItem>("SELECT v.* FROM vault_item v\n"
                                  "JOIN employee e ON e.companyId = v.companyId AND e.id = ?\n"
                                  "JOIN vault_grant g ON g.itemId = v.id AND g.employeeId = e.id\n"
                                  "ORDER BY v.name COLLATE NOCASE",
                                  dbArgs(text(employee)));
}

// OR IGNORE skips a row that would break a uniqueness rule of the table, so a repeated grant under
// such a rule raises no error and keeps the first createdAt.
void insertVaultGrant(Connection& db, const VaultGrant& grant) {
    db.execute("INSERT OR IGNORE INTO vault_grant (employeeId, itemId, createdAt) VALUES (?, ?, ?)",
               dbArgs(grant.employeeId, grant.itemId, grant.createdAt));
}

void deleteVaultGrant(Connection& db, std::string_view employee, std::string_view item) {
    db.execute("DELETE FROM vault_grant WHERE employeeId = ? AND itemId = ?", dbArgs(text(employee), text(item)));
}

// A grant row carries no company, so the workspace is found through its item.
std::vector<VaultGrant> vaultGrantsIn(Connection& db, std::string_view company) {
    return db.fetchAll<VaultGrant>(
        "SELECT g.* FROM vault_grant g JOIN vault_item v ON v.id = g.itemId WHERE v.companyId = ?",
        dbArgs(text(company)));
}

std::set<std::string> vaultGranteesOf(Connection& db, std::string_view item) {
    return textSet(db, "SELECT employeeId FROM vault_grant WHERE itemId = ?", dbArgs(text(item)));
}

// Uses with the same time are ordered by id, which keeps the cut at `limit` stable. The inner join
// drops uses whose item no longer exists.
std::vector<VaultUse> vaultUsesIn(Connection& db, std::string_view company, int64_t limit) {
    return db.fetchAll<VaultUse>("SELECT u.* FROM vault_use u JOIN vault_item v ON v.id = u.itemId\n"
                                 "WHERE v.companyId = ? ORDER BY u.at DESC, u.id DESC LIMIT ?",
                                 dbArgs(text(company), limit));
}

// ---- Outside apps

std::vector<AppConnection> appConnections(Connection& db, std::string_view company) {
    return db.fetchAll<AppConnection>("SELECT * FROM app_connection WHERE companyId = ? ORDER BY name, id",
                                      dbArgs(text(company)));
}

// Needs the company as well as the id, because the same app id can be connected in several
// workspaces. Grants stay behind and would count again once the app is reconnected, so
// deleteAppGrantsIn is the call that withdraws them.
void deleteConnection(Connection& db, std::string_view company, std::string_view id) {
    db.execute("DELETE FROM app_connection WHERE companyId = ? AND id = ?", dbArgs(text(company), text(id)));
}

// Success is read from the number of changed rows: false means the workspace has no such
// connection, and nothing is inserted. The former status is not checked, so an active connection
// simply gets the new account and time.
bool activateConnection(Connection& db, std::string_view company, std::string_view id, std::string_view accountId,
                        Timestamp at) {
    return db.execute("UPDATE app_connection SET accountId = ?, status = 'active', updatedAt = ?\n"
                      "WHERE companyId = ? AND id = ?",
                      dbArgs(text(accountId), at, text(company), text(id))) > 0;
}

// Finds the workspace through the employee, since an app id alone does not identify one.
std::vector<AppGrant> appGrantsIn(Connection& db, std::string_view company) {
    return db.fetchAll<AppGrant>("SELECT g.* FROM app_grant g JOIN employee e ON e.id = g.employeeId WHERE e.companyId = ?",
                                 dbArgs(text(company)));
}

// The subquery confines the deletion to this workspace's employees; without it, colleagues in
// other workspaces would lose their grants for the same app.
void deleteAppGrantsIn(Connection& db, std::string_view app, std::string_view company) {
    db.execute("DELETE FROM app_grant WHERE app = ? AND employeeId IN (SELECT id FROM employee WHERE companyId = ?)",
               dbArgs(text(app), text(company)));
}

// Counts connections in any status, not just active ones. A result of 0 means that no other
// workspace refers to the account.
int64_t accountUsesElsewhere(Connection& db, std::string_view accountId, std::string_view company) {
    return count(db, "SELECT COUNT(*) FROM app_connection WHERE accountId = ? AND companyId != ?",
                 dbArgs(text(accountId), text(company)));
}

// The same question for a whole app: the distinct accounts that other workspaces hold for it.
// Connections that have no account yet are left out.
std::set<std::string> accountsElsewhere(Connection& db, std::string_view app, std::string_view company) {
    return textSet(db, "SELECT accountId FROM app_connection WHERE id = ? AND companyId != ? AND accountId IS NOT NULL",
                   dbArgs(text(app), text(company)));
}

// Requires a grant, a connection in the employee's own company and status 'active'. With grants
// for two apps of which one is active, this returns that one, while grantedApps returns both ids.
std::vector<AppConnection> appsOf(Connection& db, std::string_view employee) {
    return db.fetchAll<AppConnection>("SELECT c.* FROM app_connection c\n"
                                      "JOIN employee e ON e.companyId = c.companyId AND e.id = ?\n"
                                      "JOIN app_grant g ON g.employeeId = e.id AND g.app = c.id\n"
                                      "WHERE c.status = 'active' ORDER BY c.name",
                                      dbArgs(text(employee)));
}

std::set<std::string> grantedApps(Connection& db, std::string_view employee) {
    return textSet(db, "SELECT app FROM app_grant WHERE employeeId = ?", dbArgs(text(employee)));
}

// Treats a repeated grant as insertVaultGrant does. It does not check that the app is connected,
// so a grant may exist before its connection does.
void insertAppGrant(Connection& db, const AppGrant& grant) {
    db.execute("INSERT OR IGNORE INTO app_grant (employeeId, app, createdAt) VALUES (?, ?, ?)",
               dbArgs(grant.employeeId, grant.app, grant.createdAt));
}

void deleteAppGrant(Connection& db, std::string_view employee, std::string_view app) {
    db.execute("DELETE FROM app_grant WHERE employeeId = ? AND app = ?", dbArgs(text(employee), text(app)));
}

void deleteAppGrants(Connection& db, std::string_view employee) {
    db.execute("DELETE FROM app_grant WHERE employeeId = ?", dbArgs(text(employee)));
}

// ---- Projects and repositories

int64_t projectCount(Connection& db, std::string_view company) {
    return count(db, "SELECT COUNT(*) FROM project WHERE companyId = ?", dbArgs(text(company)));
}

// Leaves out archived projects, which projectCount includes.
int64_t unarchivedProjectCount(Connection& db, std::string_view company) {
    return count(db, "SELECT COUNT(*) FROM project WHERE companyId = ? AND archivedAt IS NULL", dbArgs(text(company)));
}

// Archived projects are searched too, so archiving one does not free its slug.
bool projectSlugTaken(Connection& db, std::string_view company, std::string_view slug) {
    return count(db, "SELECT COUNT(*) FROM project WHERE companyId = ? AND slug = ?",
                 dbArgs(text(company), text(slug))) > 0;
}

std::vector<Repo> repos(Connection& db, std::string_view company) {
    return db.fetchAll<Repo>("SELECT * FROM repo WHERE companyId = ? ORDER BY rowid", dbArgs(text(company)));
}

// The path is matched as text, so a trailing slash or a relative form of the same folder is a
// different path. If a path is stored twice, the lowest rowid wins, which makes the answer
// repeatable.
std::optional<Repo> repoAtPath(Connection& db, std::string_view company, std::string_view path) {
    return db.fetchOne<Repo>("SELECT * FROM repo WHERE companyId = ? AND path = ? ORDER BY rowid LIMIT 1",
                             dbArgs(text(company), text(path)));
}

// Employees who used the repository are left without a default; the repo row itself stays.
void clearDefaultRepo(Connection& db, std::string_view repo) {
    db.execute("UPDATE employee SET defaultRepoId = NULL WHERE defaultRepoId = ?", dbArgs(text(repo)));
}

// ---- Memory files

std::optional<MemoryFile> memoryFile(Connection& db, std::string_view path) {
    return db.fetchOne<MemoryFile>("SELECT * FROM memory_file WHERE path = ?", dbArgs(text(path)));
}

// Renames the entry in the table and moves nothing on disk. The new path is bound first because
// SET comes before WHERE, the reverse of the parameter order. An unknown `from` changes no row and
// raises no error.
void moveMemoryFile(Connection& db, std::string_view from, std::string_view to) {
    db.execute("UPDATE memory_file SET path = ? WHERE path = ?", dbArgs(text(to), text(from)));
}

} // namespace didid::Q
