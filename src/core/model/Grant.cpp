/*
 * Builds approval grants and decides whether one covers a given tool call. A grant is made unused;
 * later checkGrant compares it with the employee, the tool, the input digest and the current time.
 * The check only reads the grant, so marking a spent one as used is left to the caller.
 */
#include "core/model/Grant.h"

#include "core/ids/IDGen.h"
#include "core/util/Base64.h"
#include "core/util/CryptoLib.h"

#include <array>
#include <stdexcept>

namespace didid {

ApprovalGrant ApprovalGrant::make(std::string employeeId, std::string toolPattern,
                                  std::optional<std::string> inputHash, GrantScope scope,
                                  std::optional<Timestamp> expiresAt, const Clock& clock, RandomSource& random) {
    ApprovalGrant g;
    g.id = IDGen::make(clock.now(), random);
    g.employeeId = std::move(employeeId);
    g.toolPattern = std::move(toolPattern);
    g.inputHash = std::move(inputHash);
    g.scope = scope;
    g.used = false;
    g.createdAt = clock.now();
    g.expiresAt = expiresAt;
    return g;
}

std::string grantInputDigest(std::string_view inputJSON) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    unsigned int length = 0;
    // EVP_Digest returns 1 only on success; anything else throws, so a zero-filled digest is never
    // returned as if it were real.
    if (cryptoLib().EVP_Digest(inputJSON.data(), inputJSON.size(), digest.data(), &length, cryptoLib().EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    // Of the 32 digest bytes the first 8 are kept, and two hex digits per byte give 16 characters.
    return hexEncode(std::span(digest).first(8));
}

GrantVerdict checkGrant(const ApprovalGrant& grant, std::string_view employeeId, std::string_view toolName,
                        std::string_view inputDigest, Timestamp now) {
    if (grant.employeeId != employeeId || grant.toolPattern != toolName) return GrantVerdict::doesNotApply;
    // A grant still applies at the very instant it expires.
    if (grant.expiresAt && *grant.expiresAt < now) return GrantVerdict::doesNotApply;
    switch (grant.scope) {
    // These scopes ignore both inputHash and used: once employee, tool and expiry fit, any input
    // is allowed, any number of times.
    case GrantScope::session:
    case GrantScope::forever: return GrantVerdict::allows;
    case GrantScope::once:
        // A `once` grant without an inputHash matches no call at all, rather than every call.
        if (!grant.used && grant.inputHash && *grant.inputHash == inputDigest)
            return GrantVerdict::allowsOnceAndIsSpent;
        return GrantVerdict::doesNotApply;
    }
    return GrantVerdict::doesNotApply;
}

} // namespace didid
