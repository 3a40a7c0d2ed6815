#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace didid {

// What a look-up in the secret store found. "Not found" is only ever a definite answer
// from a working store; a store that could not answer (no service, locked keyring, a
// declined prompt) says `failed`, so callers never mistake an outage for absence.
struct SecretLookup {
    enum class Status { found, notFound, failed };
    Status status = Status::notFound;
    std::string value; // found: the stored bytes as they are (not checked for UTF-8)
    std::string error; // failed: why, for diagnostics

    static SecretLookup found(std::string value) { return {Status::found, std::move(value), {}}; }
    static SecretLookup notFound() { return {Status::notFound, {}, {}}; }
    static SecretLookup failed(std::string error) { return {Status::failed, {}, std::move(error)}; }
};

// Text secrets addressed by account name within the application's service.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual SecretLookup lookup(std::string_view account) = 0;
    // Replaces the value of an existing item (keeping the class it was created with),
    // else creates one; `deviceOnly` is the class recorded at creation. True on success.
    virtual bool write(std::string_view account, std::string_view value, bool deviceOnly) = 0;
    // Deletes the item. True when it is gone (a missing item included); false when the
    // keyring could not be reached or refused, so the item may still be there.
    virtual bool remove(std::string_view account) = 0;

    // The value as text, or nothing when it is missing, unreadable or not UTF-8.
    std::optional<std::string> read(std::string_view account);
};

namespace Keychain {

inline constexpr std::string_view vaultKeyAccount = "vault-key";
inline constexpr std::string_view composioKeyAccount = "composio-api-key";

// The service name for an application identifier: the identifier itself when it starts
// with "com.didid.", otherwise "com.didid.app".
std::string serviceName(std::optional<std::string_view> bundleIdentifier);
// This process's service name (there is no bundle identifier on Linux).
const std::string& service();

// The desktop's secret store (freedesktop Secret Service) for this process's service.
SecretStore& shared();

} // namespace Keychain

// The freedesktop Secret Service through libsecret. Items carry the attributes
// "service", "account" and "accessible" (the class chosen at creation; the Secret
// Service has no such classes, so it is recorded but has no effect). The library is
// opened with the first call; while it cannot be, look-ups fail naming it, writes are
// refused and removals do nothing.
inline constexpr const char* libsecretLibraryName = "libsecret-1.so.0";

class LibsecretStore final : public SecretStore {
public:
    explicit LibsecretStore(std::string service = Keychain::service(), std::string library = libsecretLibraryName);
    SecretLookup lookup(std::string_view account) override;
    bool write(std::string_view account, std::string_view value, bool deviceOnly) override;
    bool remove(std::string_view account) override;
    const std::string& serviceName() const { return service_; }

private:
    std::string service_;
    std::string library_;
};

// A store held in memory, for tests and stand-ins; it can be told to fail.
class MemorySecretStore final : public SecretStore {
public:
    struct Item {
        std::string value;
        bool deviceOnly = false;
    };

    SecretLookup lookup(std::string_view account) override;
    bool write(std::string_view account, std::string_view value, bool deviceOnly) override;
    bool remove(std::string_view account) override;

    // Every look-up fails with `error` until cleared with nothing.
    void failLookups(std::optional<std::string> error);
    // Every write is refused while set.
    void refuseWrites(bool refuse);
    // Every removal fails (and keeps the item) while set.
    void refuseRemoves(bool refuse);
    void put(std::string account, Item item);
    std::optional<Item> item(std::string_view account) const;

    int lookups() const;
    int writes() const;
    int removes() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Item, std::less<>> items_;
    std::optional<std::string> lookupError_;
    bool refuseWrites_ = false;
    bool refuseRemoves_ = false;
    int lookups_ = 0, writes_ = 0, removes_ = 0;
};

} // namespace didid
