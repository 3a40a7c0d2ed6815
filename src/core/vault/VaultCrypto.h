#pragma once

#include "core/model/Vault.h"
#include "core/record/Value.h"
#include "core/util/Random.h"
#include "core/vault/Keychain.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace didid {

// Why a login could not be sealed or opened, with the sentence shown to the CEO.
class VaultError : public std::runtime_error {
public:
    enum class Kind { locked, corrupt };

    static VaultError locked(std::string detail = {});
    static VaultError corrupt(std::string detail = {});
    // The stored vault key is unusable; it is left in place for the CEO to look at.
    static VaultError damagedKey(std::string detail = {});

    Kind kind() const { return kind_; }
    // What went wrong underneath, for diagnostics; never shown as the message.
    const std::string& detail() const { return detail_; }

private:
    VaultError(Kind kind, const char* message, std::string detail)
        : std::runtime_error(message), kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

// Seals a login's secret with AES-256-GCM under the vault key. Blob: 12-byte nonce,
// ciphertext, 16-byte tag; no associated data.
//
// The key lives in the secret store under "vault-key" (base64 of 32 bytes). Only a
// definite "not found" while sealing creates one; a store that cannot answer makes the
// vault locked, and a malformed stored key is reported, never replaced, because a new
// key would lose every login sealed under the old one.
class VaultCrypto {
public:
    using Key = std::array<uint8_t, 32>;

    // Backed by the desktop's secret store.
    VaultCrypto();
    // Backed by `store`, which must outlive this instance.
    explicit VaultCrypto(SecretStore& store, RandomSource& random = secureRandom());
    // A fixed key; the secret store is never touched.
    explicit VaultCrypto(const Key& key, RandomSource& random = secureRandom());

    VaultCrypto(const VaultCrypto&) = delete;
    VaultCrypto& operator=(const VaultCrypto&) = delete;

    Bytes seal(const VaultSecret& secret);
    VaultSecret open(std::span<const uint8_t> blob);

private:
    Key currentKey(bool mayCreate);

    std::mutex lock_;
    std::optional<Key> key_;
    SecretStore* store_ = nullptr; // null: a fixed-key instance
    RandomSource& random_;
};

} // namespace didid
