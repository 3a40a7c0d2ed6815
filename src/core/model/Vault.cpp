/*
 * Fills in vault records and translates between a login's id and the tool name its permission goes
 * by. The make functions take their times from the given clock and store the other values
 * unchecked. The two tool name functions share one prefix, so each undoes the other for any id
 * that is not empty.
 */
#include "core/model/Vault.h"

namespace didid {

namespace {
constexpr std::string_view kVaultToolPrefix = "vault:";
}

VaultItem VaultItem::make(std::string id, std::optional<std::string> company, std::string name,
                          std::vector<std::string> sites, Bytes sealed, bool hasCode, bool askEachTime,
                          const Clock& clock) {
    VaultItem item;
    item.id = std::move(id);
    item.companyId = std::move(company);
    item.name = std::move(name);
    item.sites = std::move(sites);
    // Arrives already sealed; hasCode is the caller's word and is not checked against it.
    item.sealed = std::move(sealed);
    item.hasCode = hasCode;
    item.askEachTime = askEachTime;
    item.createdAt = clock.now();
    item.updatedAt = clock.now();
    return item;
}

VaultGrant VaultGrant::make(std::string employeeId, std::string itemId, const Clock& clock) {
    return {std::move(employeeId), std::move(itemId), clock.now()};
}

VaultUse VaultUse::make(std::string itemId, std::string employeeId, std::string site, Kind kind,
                        const Clock& clock) {
    // The id is left unset until didInsert supplies the row id.
    VaultUse use;
    use.itemId = std::move(itemId);
    use.employeeId = std::move(employeeId);
    use.site = std::move(site);
    use.kind = kind;
    use.at = clock.now();
    return use;
}

std::string vaultLoginToolName(std::string_view itemId) { return std::string(kVaultToolPrefix) + std::string(itemId); }

std::optional<std::string> vaultLoginItemId(std::string_view toolName) {
    // "vault:a1" gives "a1"; the bare prefix "vault:" names no login and gives nothing.
    if (!toolName.starts_with(kVaultToolPrefix) || toolName.size() == kVaultToolPrefix.size()) return std::nullopt;
    return std::string(toolName.substr(kVaultToolPrefix.size()));
}

std::string vaultLoginPhrase(std::string_view name) { return "the " + std::string(name) + " login from the vault"; }

} // namespace didid
