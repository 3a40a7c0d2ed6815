/*
 * Holds one link identity and the phones paired with it in memory and mirrors them to a JSON file.
 * The constructor either adopts what decode() read or fills in a fresh identity and saves it. Each
 * change edits file_ under mutex_, releases that lock and then calls save(), which encodes and
 * writes the whole file. save() takes saveMutex_ first and mutex_ second, so it must be called
 * with mutex_ free. Getters return copies, which stay valid while other threads change the list.
 */
#include "companion/CompanionStore.h"

#include "core/files/DurableSave.h"
#include "core/ids/IDGen.h"
#include "core/util/Base64.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

namespace didid {

namespace {

using nlohmann::json;

// companion.json counts seconds from 2001-01-01 (the phone platform's reference date).
constexpr double referenceEpochSeconds = 978'307'200.0;

// Millisecond 978307201500 becomes 1.5; times before 2001 come out negative.
double toFileDate(Timestamp t) { return double(toMillis(t)) / 1000.0 - referenceEpochSeconds; }
Timestamp fromFileDate(double s) {
    // llround has no usable result for NaN or infinity, so both are refused first.
    if (!std::isfinite(s)) throw std::runtime_error("date");
    // Rounds instead of truncating, so a fraction stored just under a whole millisecond still
    // reads back as that millisecond.
    return fromMillis(int64_t(std::llround((s + referenceEpochSeconds) * 1000.0)));
}

// A null value counts as missing. The result points into `o`, which must outlive it.
const json& member(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) throw std::runtime_error(std::string("missing ") + key);
    return *it;
}
std::string text(const json& o, const char* key) {
    const auto& v = member(o, key);
    if (!v.is_string()) throw std::runtime_error(std::string("not text: ") + key);
    return v.get<std::string>();
}
Bytes bytes(const json& o, const char* key) {
    auto decoded = base64Decode(text(o, key));
    if (!decoded) throw std::runtime_error(std::string("not Base64: ") + key);
    return *decoded;
}
double number(const json& o, const char* key) {
    const auto& v = member(o, key);
    if (!v.is_number()) throw std::runtime_error(std::string("not a number: ") + key);
    return v.get<double>();
}

std::optional<std::string> readWhole(const std::filesystem::path& path, std::error_code& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno can be 0 here, which would read as "no error", so EIO stands in for it.
        error = std::error_code(errno ? errno : EIO, std::generic_category());
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) {
        error = std::make_error_code(std::errc::io_error);
        return std::nullopt;
    }
    return out.str();
}

} // namespace

std::string CompanionStore::encode(const File& file) {
    json devices = json::array();
    for (const auto& d : file.devices) {
        json o{{"id", d.id},
               {"name", d.name},
               {"model", d.model},
               {"publicKey", base64Encode(d.publicKey)},
               {"pairedAt", toFileDate(d.pairedAt)}};
        // Unset optionals are left out instead of written as null; decode() accepts either form.
        if (d.lastSeenAt) o["lastSeenAt"] = toFileDate(*d.lastSeenAt);
        if (d.lastAddress) o["lastAddress"] = *d.lastAddress;
        devices.push_back(std::move(o));
    }
    json o{{"serverId", file.serverId}, {"privateKey", base64Encode(file.privateKey)}, {"devices", std::move(devices)}};
    // Invalid UTF-8, say in a phone's name, is replaced. The default handler would throw, and
    // save() calls encode() outside its try block.
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

// All or nothing: one bad device record throws away the whole result, and the constructor then
// sets the file aside. Unknown keys are ignored.
CompanionStore::File CompanionStore::decode(std::string_view text_) {
    json o = json::parse(text_);
    if (!o.is_object()) throw std::runtime_error("not an object");
    File f;
    f.serverId = text(o, "serverId");
    f.privateKey = bytes(o, "privateKey");
    // Any 32 bytes are an X25519 private key. Checked by length, not by making the key: that
    // would start the crypto library on the window's start-up path.
    if (f.privateKey.size() != 32) throw std::runtime_error("the private key is not 32 bytes");
    const auto& list = member(o, "devices");
    if (!list.is_array()) throw std::runtime_error("devices");
    for (const auto& d : list) {
        if (!d.is_object()) throw std::runtime_error("device");
        PairedDevice p;
        p.id = text(d, "id");
        p.name = text(d, "name");
        p.model = text(d, "model");
        p.publicKey = bytes(d, "publicKey");
        p.pairedAt = fromFileDate(number(d, "pairedAt"));
        // member() throws on a missing or null key, so optional fields are tested first. A value
        // of the wrong type still throws.
        if (d.contains("lastSeenAt") && !d["lastSeenAt"].is_null()) p.lastSeenAt = fromFileDate(number(d, "lastSeenAt"));
        if (d.contains("lastAddress") && !d["lastAddress"].is_null()) p.lastAddress = text(d, "lastAddress");
        f.devices.push_back(std::move(p));
    }
    return f;
}

CompanionStore::CompanionStore(std::filesystem::path directory, const Clock& clock)
    : url_(directory / fileName), clock_(clock) {
    std::error_code exists;
    // Only a definite "not found" counts as a first start. A dangling link, or a status that
    // cannot be determined, counts as present and goes through the read below.
    const bool present = std::filesystem::symlink_status(url_, exists).type() != std::filesystem::file_type::not_found;
    if (present) {
        std::error_code readError;
        std::string why;
        if (auto content = readWhole(url_, readError)) {
            try {
                // Decoded into a local first, so a throw leaves file_ untouched.
                File f = decode(*content);
                MutexLock lock(mutex_);
                file_ = std::move(f);
                return; // nothing written
            } catch (const std::exception& e) {
                why = std::string("it could not be decoded (") + e.what() + ")";
            }
        } else {
            why = "it could not be read (" + readError.message() + ")";
        }
        // Set the damaged file aside so the pairings it may still hold are not lost.
        auto aside = url_;
        // += extends the file name itself, where /= would add a path component.
        aside += ".bad-" + std::to_string(toMillis(clock_.now()));
        std::error_code moveError;
        std::filesystem::rename(url_, aside, moveError);
        MutexLock lock(mutex_);
        if (moveError) {
            // Nothing sets this back to true, so save() does nothing for the rest of this object's
            // life.
            writable_ = false;
            lastError_ = url_.string() + ": " + why + ", and it could not be moved aside (" + moveError.message() +
                         "); phones paired before cannot connect until it is fixed.";
        } else {
            lastError_ = url_.string() + ": " + why + "; it was moved to " + aside.string() +
                         " and a new identity was made.";
        }
    }
    {
        // Reached both when there was no file and when an unusable one was dealt with above.
        LinkIdentity fresh;
        MutexLock lock(mutex_);
        file_.serverId = IDGen::uuid();
        file_.privateKey = fresh.rawPrivateKey();
        file_.devices.clear();
    }
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    save();
}

LinkIdentity CompanionStore::identity() const {
    MutexLock lock(mutex_);
    return LinkIdentity(file_.privateKey);
}

std::string CompanionStore::serverId() const {
    MutexLock lock(mutex_);
    return file_.serverId;
}

std::vector<PairedDevice> CompanionStore::devices() const {
    MutexLock lock(mutex_);
    return file_.devices;
}

std::optional<PairedDevice> CompanionStore::device(std::span<const uint8_t> publicKey) const {
    MutexLock lock(mutex_);
    // Lengths are compared first because std::equal reads as many bytes from the second range as
    // the first one has.
    for (const auto& d : file_.devices)
        if (d.publicKey.size() == publicKey.size() && std::equal(d.publicKey.begin(), d.publicKey.end(), publicKey.begin()))
            return d;
    return std::nullopt;
}

void CompanionStore::upsert(PairedDevice device) {
    {
        MutexLock lock(mutex_);
        // Can drop two records: with (A, k1) and (B, k2) stored, adding (A, k2) leaves just the
        // new one. It must run before the push, or it would erase the new record too.
        std::erase_if(file_.devices,
                      [&](const PairedDevice& d) { return d.id == device.id || d.publicKey == device.publicKey; });
        file_.devices.push_back(std::move(device));
    }
    save();
}

void CompanionStore::touch(const std::string& id, const std::optional<std::string>& address) {
    {
        MutexLock lock(mutex_);
        for (auto& d : file_.devices) {
            // An unknown id changes nothing, though the file is still rewritten below.
            if (d.id != id) continue;
            d.lastSeenAt = clock_.now();
            if (address) d.lastAddress = *address;
            break;
        }
    }
    save();
}

void CompanionStore::remove(const std::string& id) {
    {
        MutexLock lock(mutex_);
        std::erase_if(file_.devices, [&](const PairedDevice& d) { return d.id == id; });
    }
    save();
}

std::optional<std::string> CompanionStore::lastError() const {
    MutexLock lock(mutex_);
    return lastError_;
}

void CompanionStore::save() {
    // Taken before the contents are copied and held through the write. If the copy came first, a
    // slower thread could put older contents over newer ones.
    MutexLock saving(saveMutex_);
    std::string bytes;
    {
        MutexLock lock(mutex_);
        // mutex_ covers only the encoding, so getters don't wait for the disk.
        if (!writable_) return;
        bytes = encode(file_);
    }
    try {
        // Created 0600 before any byte is written, then renamed over the old file.
        DurableSave::replace(url_, bytes, 0600);
    } catch (const std::exception& e) {
        // A failed write is reported here and not thrown; the change stays in memory.
        MutexLock lock(mutex_);
        lastError_ = std::string("Couldn't save ") + url_.string() + ": " + e.what();
    }
}

} // namespace didid
