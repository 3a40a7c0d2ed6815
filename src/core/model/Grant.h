#pragma once

#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/util/Random.h"
#include "core/util/Time.h"

#include <optional>
#include <string>
#include <string_view>

namespace didid {

enum class GrantScope { once, session, forever };

DIDID_ENUM_CASES(GrantScope, {GrantScope::once, "once"}, {GrantScope::session, "session"},
                 {GrantScope::forever, "forever"});

// A standing yes for an employee's calls of one tool: one particular call (`once`, by
// the digest of its input) or every call (`session`, `forever`).
struct ApprovalGrant {
    std::string id;
    std::string employeeId;
    // Compared for exact equality with the requested tool name. A vault login's grants
    // use vaultLoginToolName(item id), never the login's display name.
    std::string toolPattern;
    std::optional<std::string> inputHash;
    GrantScope scope = GrantScope::once;
    bool used = false;
    Timestamp createdAt{};
    std::optional<Timestamp> expiresAt;

    static ApprovalGrant make(std::string employeeId, std::string toolPattern, std::optional<std::string> inputHash,
                              GrantScope scope, std::optional<Timestamp> expiresAt,
                              const Clock& clock = systemClock(), RandomSource& random = secureRandom());

    bool operator==(const ApprovalGrant&) const = default;
};

// The digest a `once` grant keeps of the call it covers: the first 8 bytes of the
// SHA-256 of the input's JSON text, as 16 lowercase hexadecimal digits.
std::string grantInputDigest(std::string_view inputJSON);

// What one grant says about a permission request.
enum class GrantVerdict {
    doesNotApply,
    allows,
    // Allows, and the grant must be written back as used in the same transaction.
    allowsOnceAndIsSpent,
};

GrantVerdict checkGrant(const ApprovalGrant& grant, std::string_view employeeId, std::string_view toolName,
                        std::string_view inputDigest, Timestamp now);

template <> struct RecordInfo<ApprovalGrant> {
    static constexpr std::string_view name = "ApprovalGrant";
    static constexpr std::string_view table = "approval_grant";
    static constexpr auto fields = fieldList(
        field("id", &ApprovalGrant::id), field("employeeId", &ApprovalGrant::employeeId),
        field("toolPattern", &ApprovalGrant::toolPattern), field("inputHash", &ApprovalGrant::inputHash),
        field("scope", &ApprovalGrant::scope), field("used", &ApprovalGrant::used),
        field("createdAt", &ApprovalGrant::createdAt), field("expiresAt", &ApprovalGrant::expiresAt));
};

} // namespace didid
