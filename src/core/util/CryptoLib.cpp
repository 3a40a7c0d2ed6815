#include "core/util/CryptoLib.h"

#include "core/util/SharedLibrary.h"

#include <atomic>

namespace didid {

const CryptoLib& cryptoLib(const char* library) {
    return SharedLibrary::tableOf<CryptoLib>(library, [](const SharedLibrary& lib, CryptoLib& table) {
#define DIDID_CRYPTO_RESOLVE(name) lib.resolve(table.name, #name);
        DIDID_CRYPTO_FUNCTIONS(DIDID_CRYPTO_RESOLVE)
#undef DIDID_CRYPTO_RESOLVE
    });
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
