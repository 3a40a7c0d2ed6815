/*
 * Stores logins with their secret sealed, and keeps who may use them. Secrets are sealed through
 * the VaultCrypto the caller passes in before a write transaction begins, and opened again from
 * the item alone. Access has two parts, a vault grant and the permissions filed under the tool
 * name derived from the login's id, so withdrawing access removes both in one transaction. A new
 * grant requires the employee and the login to belong to the same company.
 */
#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"

#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "core/util/Collation.h"
#include "core/vault/Totp.h"
#include "core/vault/VaultCrypto.h"

#include <algorithm>

namespace didid {

std::string OfficeService::vaultAccessTool(std::string_view itemId) { return vaultLoginToolName(itemId); }

// Sorted after the read, by locale and ignoring case. The sort is stable, so names that compare
// equal, such as "Mail" and "mail", keep the order the query gave them.
std::vector<VaultItem> OfficeService::vaultItems(const std::string& company) {
    auto items = db_->read([&](Connection& db) { return Q::vaultItems(db, company); });
    std::stable_sort(items.begin(), items.end(),
                     [](const VaultItem& a, const VaultItem& b) { return localeLessIgnoringCase(a.name, b.name); });
    return items;
}

std::vector<VaultItem> OfficeService::vaultItemsOf(const std::string& employee) {
    return db_->read([&](Connection& db) { return Q::vaultItemsOf(db, employee); });
}

// Works on a copy and returns it, so the caller gets the cleaned name, sealed secret and times as
// stored. Grants are left alone; saveVaultLogin is the variant that sets them too.
VaultItem OfficeService::saveVaultItem(const VaultItem& item, const VaultSecret& secret, VaultCrypto& crypto) {
    VaultItem saved = item;
    saved.name = officetext::name(item.name, "login name");
    saved.sealed = crypto.seal(secret);
    // True only when a code secret is present and parses; text that does not parse is still
    // sealed, but the login is marked as having no code.
    saved.hasCode = secret.totp && TOTP::parse(*secret.totp).has_value();
    saved.updatedAt = now();
    db_->write([&](Connection& db) {
        // A login keeps the time it was first stored.
        if (auto stored = Q::byId<VaultItem>(db, saved.id)) saved.createdAt = stored->createdAt;
        db.upsert(saved);
    });
    return saved;
}

// `people` is the complete list of who should hold the login, not an addition to it. With holders
// A and B and `people` B and C, C gains a grant, B is untouched, and A loses access and is
// returned in `revoked`.
OfficeService::VaultLoginSaved OfficeService::saveVaultLogin(const VaultItem& item, const VaultSecret& secret,
                                                             VaultCrypto& crypto, const std::set<std::string>& people) {
    VaultLoginSaved out;
    out.item = item;
    out.item.name = officetext::name(item.name, "login name");
    out.item.sealed = crypto.seal(secret);
    out.item.hasCode = secret.totp && TOTP::parse(*secret.totp).has_value();
    out.item.updatedAt = now();
    db_->write([&](Connection& db) {
        if (auto stored = Q::byId<VaultItem>(db, out.item.id)) out.item.createdAt = stored->createdAt;
        db.upsert(out.item);
        // Read before the grants are changed, so both loops compare against the holders as they
        // were.
        auto before = Q::vaultGranteesOf(db, out.item.id);
        for (const auto& id : people) {
            if (before.count(id)) continue;
            auto employee = Q::byId<Employee>(db, id);
            // Throwing here abandons the whole transaction, the saved login and earlier grants
            // included. A login without a company can gain no new holder.
            if (!employee || !out.item.companyId || *out.item.companyId != employee->companyId)
                throw OfficeError::denied("That login belongs to another workspace.");
            Q::insertVaultGrant(db, VaultGrant::make(id, out.item.id, clock_));
        }
        for (const auto& id : before) {
            if (people.count(id)) continue;
            Q::deleteVaultGrant(db, id, out.item.id);
            // Without this, permissions filed under the login's tool name would outlive the grant.
            Q::deleteGrants(db, id, vaultLoginToolName(out.item.id));
            out.revoked.push_back(id);
        }
    });
    return out;
}

void OfficeService::deleteVaultItem(const std::string& id) {
    db_->write([&](Connection& db) {
        // Grants and uses go with the row (the schema cascades); standing permissions are
        // named by the login's id and go too, so a later login inherits none of them.
        Q::deleteById<VaultItem>(db, id);
        Q::deleteGrantsForTool(db, vaultLoginToolName(id));
    });
}

// Opens the sealed value of the item handed in; the database is not read, so an older copy of the
// item yields its older secret.
VaultSecret OfficeService::vaultSecret(const VaultItem& item, VaultCrypto& crypto) { return crypto.open(item.sealed); }

// Granting needs both rows and a shared company; a missing row gets the same denial as a foreign
// one. Revoking looks up neither row, so it also works on ids whose rows are gone.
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
