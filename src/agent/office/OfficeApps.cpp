/*
 * Keeps a company's app connections and the per-employee grants to use them, as short reads and
 * writes over the query layer. A connection is keyed by company and id together, while a grant
 * pairs an employee with an app, so removing a connection also clears the grants for it in that
 * company. Changing one grant publishes an effect; replacing a whole set and writing connections
 * publish nothing.
 */
#include "agent/office/OfficeService.h"

#include "core/query/Q.h"
#include "core/query/QOrg.h"

namespace didid {

std::vector<AppConnection> OfficeService::appConnections(const std::string& company) {
    return db_->read([&](Connection& db) { return Q::appConnections(db, company); });
}

void OfficeService::saveConnection(const AppConnection& connection) {
    // The time is set on a copy, so the updatedAt passed in is ignored.
    AppConnection saved = connection;
    saved.updatedAt = now();
    db_->write([&](Connection& db) { db.upsert(saved, {"companyId", "id"}); });
}

void OfficeService::activateConnection(const AppConnection& fresh, const std::string& accountId) {
    auto at = now();
    db_->write([&](Connection& db) {
        // A true result ends the work; otherwise the fresh row is inserted as active, in the same
        // transaction.
        if (Q::activateConnection(db, fresh.companyId, fresh.id, accountId, at)) return;
        AppConnection row = fresh;
        row.accountId = accountId;
        row.status = AppConnection::Status::active;
        row.updatedAt = at;
        db.insert(row);
    });
}

void OfficeService::removeConnection(const std::string& id, const std::string& company) {
    db_->write([&](Connection& db) {
        Q::deleteConnection(db, company, id);
        Q::deleteAppGrantsIn(db, id, company);
    });
}

bool OfficeService::accountShared(const std::string& accountId, const std::string& outsideCompany) {
    return db_->read([&](Connection& db) { return Q::accountUsesElsewhere(db, accountId, outsideCompany) > 0; });
}

std::set<std::string> OfficeService::accountsElsewhere(const std::string& id, const std::string& outsideCompany) {
    return db_->read([&](Connection& db) { return Q::accountsElsewhere(db, id, outsideCompany); });
}

std::vector<AppConnection> OfficeService::apps(const std::string& employee) {
    return db_->read([&](Connection& db) { return Q::appsOf(db, employee); });
}

std::set<std::string> OfficeService::grantedApps(const std::string& employee) {
    return db_->read([&](Connection& db) { return Q::grantedApps(db, employee); });
}

void OfficeService::setApp(const std::string& app, const std::string& employee, bool allowed) {
    db_->write([&](Connection& db) {
        if (allowed)
            Q::insertAppGrant(db, AppGrant::make(employee, app, clock_));
        else
            Q::deleteAppGrant(db, employee, app);
    });
    auto row = db_->read([&](Connection& db) { return Q::byId<Employee>(db, employee); });
    OfficeEffects fx;
    // When the employee row is not found the effect carries an empty company id; the grant change
    // is already stored.
    fx.memoryChanged.push_back(row ? row->companyId : std::string());
    publish(fx);
}

void OfficeService::setApps(const std::set<std::string>& apps, const std::string& employee) {
    // Clearing and inserting share one transaction, so a failed insert leaves the old grants in
    // place. An empty set just clears them.
    db_->write([&](Connection& db) {
        Q::deleteAppGrants(db, employee);
        for (const auto& app : apps) db.insert(AppGrant::make(employee, app, clock_));
    });
}

} // namespace didid
