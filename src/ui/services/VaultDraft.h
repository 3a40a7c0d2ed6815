#pragma once

// One login as the CEO types it in the editor, with its checks, the display name of a
// site, the password generator, and the login and secret a save stores.

#include "core/model/Vault.h"
#include "core/util/Random.h"
#include "core/util/Time.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace didid {

struct VaultDraft {
    // The stored login being edited; none for a new one.
    std::optional<VaultItem> item;
    std::string name;
    std::string sites;
    std::string username;
    std::string password;
    std::string totp;
    std::string notes;
    bool askEachTime = false;
    std::set<std::string> people;

    bool isNew() const { return !item.has_value(); }
    // A blank key is no key; any other must be a one-time-code setup.
    bool totpValid() const;
    bool canSave() const;

    // The draft of a stored login.
    static VaultDraft of(const VaultItem& item, const VaultSecret& secret, std::set<std::string> people);
    // "github.com" -> "Github": the label before the last one, first letter upper-cased.
    static std::string siteName(std::string_view host);
    // Four groups of five characters from an alphabet without look-alikes, joined by "-".
    static std::string generatePassword(RandomSource& random = secureRandom());

    bool operator==(const VaultDraft&) const = default;
};

// The login and secret a save of `draft` stores in workspace `company` (the draft's own
// login keeps its workspace); none when there is no workspace. A new login gets `newId`.
std::optional<std::pair<VaultItem, VaultSecret>> vaultLoginToStore(const VaultDraft& draft,
                                                                   const std::optional<std::string>& company,
                                                                   const std::string& newId, Timestamp now);

} // namespace didid
