#pragma once

// companion.json: this computer's link identity (server id and X25519 private key) and
// the phones paired with it. Written whole, atomically, readable by the owner only.

#include "core/record/Value.h"
#include "core/util/ThreadSafety.h"
#include "core/util/Time.h"
#include "link/LinkCrypto.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace didid {

struct PairedDevice {
    std::string id;
    std::string name;
    std::string model;
    Bytes publicKey;
    Timestamp pairedAt{};
    std::optional<Timestamp> lastSeenAt;
    std::optional<std::string> lastAddress;

    std::string fingerprint() const { return LinkIdentity::fingerprint(publicKey); }
    bool operator==(const PairedDevice&) const = default;
};

class CompanionStore {
public:
    static constexpr const char* fileName = "companion.json";

    // Loads companion.json from `directory`. Only a missing file starts a new identity; a
    // file that cannot be read or decoded is moved aside (companion.json.bad-<ms>) and
    // reported in lastError() before a new identity is made. When it cannot even be moved
    // aside, the new identity lives in memory only and the file is never overwritten.
    CompanionStore(std::filesystem::path directory, const Clock& clock = systemClock());

    LinkIdentity identity() const;
    std::string serverId() const;
    std::vector<PairedDevice> devices() const;
    std::optional<PairedDevice> device(std::span<const uint8_t> publicKey) const;

    // Adds a phone, replacing every record with the same id or the same key; saves.
    void upsert(PairedDevice device);
    // Stamps a phone as seen now (and its address, when given); saves.
    void touch(const std::string& id, const std::optional<std::string>& address);
    // Forgets every record with this id; saves.
    void remove(const std::string& id);

    // Why the file was set aside or could not be written; nothing when all went well.
    std::optional<std::string> lastError() const;
    const std::filesystem::path& url() const { return url_; }

    // The file's bytes for these contents, and their reading (throws on anything missing,
    // mistyped or a key that is not a valid private key).
    struct File {
        std::string serverId;
        Bytes privateKey;
        std::vector<PairedDevice> devices;
        bool operator==(const File&) const = default;
    };
    static std::string encode(const File& file);
    static File decode(std::string_view json);

private:
    void save();

    const std::filesystem::path url_;
    const Clock& clock_;
    mutable Mutex mutex_;
    File file_ GUARDED_BY(mutex_);
    std::optional<std::string> lastError_ GUARDED_BY(mutex_);
    bool writable_ GUARDED_BY(mutex_) = true;
    // Saves one at a time, in order (held across the write; never while calling out).
    Mutex saveMutex_;
};

} // namespace didid
