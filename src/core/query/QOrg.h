#pragma once

// The catalogue's queries for the organisation side of the office: slugs and counts of
// workspaces, people, departments and projects; standing permission grants; vault
// logins and grants; outside-app connections and grants; repositories; and the
// bookkeeping rows of memory files. Same rules as Q.h: the caller's connection and
// transaction, database errors unchanged.

#include "core/db/Connection.h"
#include "core/model/Apps.h"
#include "core/model/Department.h"
#include "core/model/Employee.h"
#include "core/model/Grant.h"
#include "core/model/Memory.h"
#include "core/model/Project.h"
#include "core/model/Repo.h"
#include "core/model/Vault.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace didid::Q {

// ---- Slugs and counts

// Whether any workspace (archived ones included) has the slug.
bool companySlugTaken(Connection& db, std::string_view slug);
// Every workspace row, archived ones included.
int64_t companyCount(Connection& db);
// Whether one of the workspace's employees (fired ones included) has the slug.
bool employeeSlugTaken(Connection& db, std::string_view company, std::string_view slug);
// The workspace's employee rows, fired ones included.
int64_t employeeCount(Connection& db, std::string_view company);
// Employees whose manager is `manager`, fired ones included.
std::vector<Employee> directReportRows(Connection& db, std::string_view manager);
// Sets every agent session of the employee retired.
void retireSessions(Connection& db, std::string_view employee);

// ---- Departments

// The workspace's department whose name equals `name` under NOCASE (ASCII letters).
std::optional<Department> departmentNamed(Connection& db, std::string_view company, std::string_view name);
int64_t departmentCount(Connection& db, std::string_view company);
// Takes every employee (fired ones included) out of the department.
void clearDepartment(Connection& db, std::string_view department);
// Open tasks (todo, in progress, blocked, in review) per assignee of the workspace.
std::map<std::string, int64_t> openTaskCounts(Connection& db, std::string_view company);

// ---- Standing permission grants

// The employee's grants for exactly this tool name, in table order.
std::vector<ApprovalGrant> grantsFor(Connection& db, std::string_view employee, std::string_view toolPattern);
// Removes the employee's grants for the tool name, whatever their scope.
void deleteGrants(Connection& db, std::string_view employee, std::string_view toolPattern);
// Removes every employee's grants for the tool name.
void deleteGrantsForTool(Connection& db, std::string_view toolPattern);

// ---- Vault

// The workspace's logins (any order; callers sort by name as the user reads it).
std::vector<VaultItem> vaultItems(Connection& db, std::string_view company);
// The logins granted to the employee within its own workspace, by name (NOCASE).
std::vector<VaultItem> vaultItemsOf(Connection& db, std::string_view employee);
// Adds the grant; an existing pair keeps its first time.
void insertVaultGrant(Connection& db, const VaultGrant& grant);
void deleteVaultGrant(Connection& db, std::string_view employee, std::string_view item);
// The grants of the workspace's logins, in table order.
std::vector<VaultGrant> vaultGrantsIn(Connection& db, std::string_view company);
// The employees granted one login.
std::set<std::string> vaultGranteesOf(Connection& db, std::string_view item);
// The newest `limit` uses of the workspace's logins, newest first.
std::vector<VaultUse> vaultUsesIn(Connection& db, std::string_view company, int64_t limit);

// ---- Outside apps

std::vector<AppConnection> appConnections(Connection& db, std::string_view company);
void deleteConnection(Connection& db, std::string_view company, std::string_view id);
// Points the stored connection at the account and marks it active (name, logo and
// creation time stay); false when the workspace has no connection of that app.
bool activateConnection(Connection& db, std::string_view company, std::string_view id, std::string_view accountId,
                        Timestamp at);
// The grants of every employee of the workspace, fired ones included, in table order.
std::vector<AppGrant> appGrantsIn(Connection& db, std::string_view company);
// Removes the grants of the app held by the workspace's employees.
void deleteAppGrantsIn(Connection& db, std::string_view app, std::string_view company);
// Connections of other workspaces with this outside account.
int64_t accountUsesElsewhere(Connection& db, std::string_view accountId, std::string_view company);
std::set<std::string> accountsElsewhere(Connection& db, std::string_view app, std::string_view company);
// The active connections of the employee's workspace it is granted, by name.
std::vector<AppConnection> appsOf(Connection& db, std::string_view employee);
std::set<std::string> grantedApps(Connection& db, std::string_view employee);
// Adds the grant; an existing pair keeps its first time.
void insertAppGrant(Connection& db, const AppGrant& grant);
void deleteAppGrant(Connection& db, std::string_view employee, std::string_view app);
void deleteAppGrants(Connection& db, std::string_view employee);

// ---- What an employee created

// When the employee's own creations of one kind were stored, from `since` on, oldest
// first. Kinds: "department" (its audit rows, as a department keeps no creator),
// "hireRequest", "task", "memory", "question": every inbox item the employee sent the
// CEO (questions, escalations, approvals, messages and reports), "colleagueMessage"
// (messages to other employees), "update" (feed posts) and "comment" (comments on tasks).
std::vector<Timestamp> creationTimes(Connection& db, std::string_view employee, std::string_view kind,
                                     Timestamp since);

// ---- Projects and repositories

// Every project row of the workspace, archived ones included.
int64_t projectCount(Connection& db, std::string_view company);
int64_t unarchivedProjectCount(Connection& db, std::string_view company);
bool projectSlugTaken(Connection& db, std::string_view company, std::string_view slug);
std::vector<Repo> repos(Connection& db, std::string_view company);
// The workspace's repository registered with exactly this path text.
std::optional<Repo> repoAtPath(Connection& db, std::string_view company, std::string_view path);
// No employee (fired ones included) keeps the repository as its default.
void clearDefaultRepo(Connection& db, std::string_view repo);

// ---- Memory files

std::optional<MemoryFile> memoryFile(Connection& db, std::string_view path);
// Moves the bookkeeping row of a file that moved on disk.
void moveMemoryFile(Connection& db, std::string_view from, std::string_view to);

} // namespace didid::Q
