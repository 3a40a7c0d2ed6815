/*
 * Turns raw secret look-ups into checked text, names the service that secrets are filed under, and
 * keeps secrets in a mutex-guarded map for callers that need a store without a keyring. The text
 * read sits on top of the virtual look-up, so it works alike for the desktop store and the
 * in-memory one. The in-memory store takes its lock in each method, and its failure switches are
 * consulted after the call has been counted.
 */
#include "core/vault/Keychain.h"

#include "core/runtime/OffGuiThread.h"

namespace didid {

namespace {

// Decodes each sequence to its code point instead of only checking the byte pattern, as the range
// checks at the end need the value. E2 82 AC gives 0x02, then 0x82, then 0x20AC and passes; C0 80
// gives 0 in two bytes and is refused.
bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else
            return false;
        // Must come before the loop below, which would otherwise read past the end when the text
        // stops inside a sequence.
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past the Unicode range are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

} // namespace

// Missing, failed and non-text all become nothing here. A caller that must tell an outage from
// absence has to use lookup() instead.
std::optional<std::string> SecretStore::read(std::string_view account) {
    auto found = lookup(account);
    if (found.status != SecretLookup::Status::found || !validUtf8(found.value)) return std::nullopt;
    return std::move(found.value);
}

namespace Keychain {

std::string serviceName(std::optional<std::string_view> bundleIdentifier) {
    if (bundleIdentifier && bundleIdentifier->starts_with("com.didid."))
        return std::string(*bundleIdentifier);
    return "com.didid.app";
}

const std::string& service() {
    static const std::string name = serviceName(std::nullopt);
    return name;
}

// Built on first use and shared from then on. Building it only stores names, so libsecret is not
// opened until an operation runs.
SecretStore& shared() {
    static LibsecretStore store;
    return store;
}

} // namespace Keychain

SecretLookup MemorySecretStore::lookup(std::string_view account) {
    // Stands in for a store that blocks: held to the same thread rule.
    checkOffGuiThread("keyring");
    std::lock_guard lock(mutex_);
    // Counted before the failure switch is read, so failed look-ups count too.
    ++lookups_;
    if (lookupError_) return SecretLookup::failed(*lookupError_);
    auto it = items_.find(account);
    if (it == items_.end()) return SecretLookup::notFound();
    return SecretLookup::found(it->second.value);
}

bool MemorySecretStore::write(std::string_view account, std::string_view value, bool deviceOnly) {
    checkOffGuiThread("keyring");
    std::lock_guard lock(mutex_);
    ++writes_;
    if (refuseWrites_) return false;
    // An existing item takes only the new value and keeps its deviceOnly, whatever this call
    // passes.
    auto it = items_.find(account);
    if (it != items_.end())
        it->second.value = std::string(value);
    else
        items_.emplace(std::string(account), Item{std::string(value), deviceOnly});
    return true;
}

bool MemorySecretStore::remove(std::string_view account) {
    checkOffGuiThread("keyring");
    std::lock_guard lock(mutex_);
    ++removes_;
    if (refuseRemoves_) return false;
    // A missing account still ends in true, since the item is gone either way.
    if (auto it = items_.find(account); it != items_.end()) items_.erase(it);
    return true;
}

void MemorySecretStore::failLookups(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    lookupError_ = std::move(error);
}

void MemorySecretStore::refuseWrites(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseWrites_ = refuse;
}

void MemorySecretStore::refuseRemoves(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseRemoves_ = refuse;
}

// Replaces the whole item, deviceOnly included, unlike write(). It leaves the counters alone and
// ignores refuseWrites_.
void MemorySecretStore::put(std::string account, Item item) {
    std::lock_guard lock(mutex_);
    items_[std::move(account)] = std::move(item);
}

// Returns a copy, so the result stays valid after the lock is released.
std::optional<MemorySecretStore::Item> MemorySecretStore::item(std::string_view account) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(account);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

int MemorySecretStore::lookups() const {
    std::lock_guard lock(mutex_);
    return lookups_;
}
int MemorySecretStore::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}
int MemorySecretStore::removes() const {
    std::lock_guard lock(mutex_);
    return removes_;
}

} // namespace didid
