#include "agent/office/OfficeService.h"

#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "core/util/Collation.h"
#include "core/vault/Totp.h"
#include "core/vault/VaultCrypto.h"

#include <algorithm>

namespace didid {

std::string OfficeService::vaultAccessTool(std::string_view itemId) { return vaultLoginToolName(itemId); }

std::vector<VaultItem> OfficeService::vaultItems(const std::string& company) {
    auto items = db_->read([&](Connection& db) { return Q::vaultItems(db, company); });
    std::stable_sort(items.begin(), items.end(),
                     [](const VaultItem& a, const VaultItem& b) { return localeLessIgnoringCase(a.name, b.name); });
    return items;
}

std::vector<VaultItem> OfficeService::vaultItemsOf(const std::string& employee) {
    return db_->read([&](Connection& db) { return Q::vaultItemsOf(db, employee); });
}

VaultItem OfficeService::saveVaultItem(const VaultItem& item, const VaultSecret& secret, VaultCrypto& crypto) {
    VaultItem saved = item;
    saved.sealed = crypto.seal(secret);
    saved.hasCode = secret.totp && TOTP::parse(*secret.totp).has_value();
    saved.updatedAt = now();
    db_->write([&](Connection& db) {
        // A login keeps the time it was first stored.
        if (auto stored = Q::byId<VaultItem>(db, saved.id)) saved.createdAt = stored->createdAt;
        db.upsert(saved);
    });
    return saved;
}

void OfficeService::deleteVaultItem(const std::string& id) {
    db_->write([&](Connection& db) {
        // Grants and uses go with the row (the schema cascades); standing permissions are
        // named by the login's id and go too, so a later login inherits none of them.
        Q::deleteById<VaultItem>(db, id);
        Q::deleteGrantsForTool(db, vaultLoginToolName(id));
    });
}

VaultSecret OfficeService::vaultSecret(const VaultItem& item, VaultCrypto& crypto) { return crypto.open(item.sealed); }

void OfficeService::setVaultItem(const std::string& itemId, const std::string& employeeId, bool allowed) {
    db_->write([&](Connection& db) {
        if (allowed) {
            auto employee = Q::byId<Employee>(db, employeeId);
            auto item = Q::byId<VaultItem>(db, itemId);
            if (!employee || !item || !item->companyId || *item->companyId != employee->companyId)
                throw OfficeError::denied("That login belongs to another workspace.");
            Q::insertVaultGrant(db, VaultGrant::make(employeeId, itemId, clock_));
            return;
        }
        Q::deleteVaultGrant(db, employeeId, itemId);
        Q::deleteGrants(db, employeeId, vaultLoginToolName(itemId));
    });
}

void OfficeService::recordVaultUse(const VaultUse& use) {
    db_->write([&](Connection& db) { db.insert(use); });
}

} // namespace didid
