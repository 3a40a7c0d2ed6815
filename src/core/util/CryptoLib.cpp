#include "core/util/CryptoLib.h"

#include "core/util/SharedLibrary.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace didid {

namespace {

std::unique_ptr<CryptoLib> openCrypto(const char* library) {
    auto lib = SharedLibrary::open(library);
    auto table = std::make_unique<CryptoLib>();
#define DIDID_CRYPTO_RESOLVE(name) lib.resolve(table->name, #name);
    DIDID_CRYPTO_FUNCTIONS(DIDID_CRYPTO_RESOLVE)
#undef DIDID_CRYPTO_RESOLVE
    return table;
}

} // namespace

const CryptoLib& cryptoLib(const char* library) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CryptoLib>> opened;
    std::lock_guard lock(mutex);
    auto& slot = opened[library];
    if (!slot) {
        try {
            slot = openCrypto(library);
        } catch (...) {
            opened.erase(library);
            throw;
        }
    }
    return *slot;
}

const CryptoLib& cryptoLib() {
    // Found without the lock once open: every hash of the office goes through here.
    static std::atomic<const CryptoLib*> real{nullptr};
    if (auto* table = real.load(std::memory_order_acquire)) return *table;
    const CryptoLib& table = cryptoLib(cryptoLibraryName);
    real.store(&table, std::memory_order_release);
    return table;
}

} // namespace didid
