#pragma once

#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/record/Value.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// One website login the CEO lends to employees. The secret is kept only in sealed form;
// `hasCode` sits outside the seal so lists can show it without opening it.
struct VaultItem {
    std::string id;
    std::optional<std::string> companyId;
    std::string name;
    std::vector<std::string> sites;
    Bytes sealed;
    bool hasCode = false;
    bool askEachTime = false;
    Timestamp createdAt{};
    Timestamp updatedAt{};

    static VaultItem make(std::string id, std::optional<std::string> company, std::string name,
                          std::vector<std::string> sites, Bytes sealed, bool hasCode, bool askEachTime,
                          const Clock& clock = systemClock());

    bool operator==(const VaultItem&) const = default;
};

// The plain part of a login. Never stored: its JSON text is what the sealing code
// encrypts into VaultItem::sealed and gives back when it opens it.
struct VaultSecret {
    std::string username;
    std::string password;
    std::optional<std::string> totp;
    std::string notes;

    bool operator==(const VaultSecret&) const = default;
};

// Lets one employee use one login; the pair is the key.
struct VaultGrant {
    std::string employeeId;
    std::string itemId;
    Timestamp createdAt{};

    static VaultGrant make(std::string employeeId, std::string itemId, const Clock& clock = systemClock());

    bool operator==(const VaultGrant&) const = default;
};

// One fill of a login into a page. The id is the database's row id, absent until the
// row is inserted.
struct VaultUse {
    enum class Kind { login, code };

    std::optional<int64_t> id;
    std::string itemId;
    std::string employeeId;
    // Empty when the page's address had no host.
    std::string site;
    Kind kind = Kind::login;
    Timestamp at{};

    static VaultUse make(std::string itemId, std::string employeeId, std::string site, Kind kind,
                         const Clock& clock = systemClock());

    void didInsert(int64_t rowId) { id = rowId; }

    bool operator==(const VaultUse&) const = default;
};

DIDID_ENUM_CASES(VaultUse::Kind, {VaultUse::Kind::login, "login"}, {VaultUse::Kind::code, "code"});

// The tool name under which permission to use a login is asked for and granted. It names
// the login by id, so an approval stays with the one login it was given for: a renamed
// login keeps it, and another login of the same name (or a new one made after a delete)
// inherits nothing.
std::string vaultLoginToolName(std::string_view itemId);
// The login's id in a tool name made by vaultLoginToolName, or nothing for any other name.
std::optional<std::string> vaultLoginItemId(std::string_view toolName);
// How the request reads to the CEO: "the <name> login from the vault".
std::string vaultLoginPhrase(std::string_view name);

template <> struct RecordInfo<VaultItem> {
    static constexpr std::string_view name = "VaultItem";
    static constexpr std::string_view table = "vault_item";
    static constexpr auto fields = fieldList(
        field("id", &VaultItem::id), field("companyId", &VaultItem::companyId), field("name", &VaultItem::name),
        field("sites", &VaultItem::sites), field("sealed", &VaultItem::sealed), field("hasCode", &VaultItem::hasCode),
        field("askEachTime", &VaultItem::askEachTime), field("createdAt", &VaultItem::createdAt),
        field("updatedAt", &VaultItem::updatedAt));
};

template <> struct RecordInfo<VaultSecret> {
    static constexpr std::string_view name = "VaultSecret";
    static constexpr std::string_view table = "";
    static constexpr auto fields =
        fieldList(field("username", &VaultSecret::username), field("password", &VaultSecret::password),
                        field("totp", &VaultSecret::totp), field("notes", &VaultSecret::notes));
};

template <> struct RecordInfo<VaultGrant> {
    static constexpr std::string_view name = "VaultGrant";
    static constexpr std::string_view table = "vault_grant";
    static constexpr auto fields =
        fieldList(field("employeeId", &VaultGrant::employeeId), field("itemId", &VaultGrant::itemId),
                        field("createdAt", &VaultGrant::createdAt));
};

template <> struct RecordInfo<VaultUse> {
    static constexpr std::string_view name = "VaultUse";
    static constexpr std::string_view table = "vault_use";
    static constexpr auto fields = fieldList(
        field("id", &VaultUse::id), field("itemId", &VaultUse::itemId), field("employeeId", &VaultUse::employeeId),
        field("site", &VaultUse::site), field("kind", &VaultUse::kind), field("at", &VaultUse::at));
};

} // namespace didid
