/*
 * Encrypts login secrets into self-contained blobs and decrypts them again. seal() turns the
 * secret into JSON, gets the key from currentKey() and passes both to encrypt() with a fresh
 * nonce; open() goes the other way through decrypt(). The key is read from the store on first use
 * and then cached in key_ under lock_, while the cipher work runs on private copies outside the
 * lock. Failures in key lookup, authentication or parsing reach the caller as a VaultError.
 */
#include "core/vault/VaultCrypto.h"

#include "core/record/Codec.h"
#include "core/util/Base64.h"
#include "core/util/CryptoLib.h"

#include <memory>

namespace didid {

namespace {

constexpr size_t nonceSize = 12;
constexpr size_t tagSize = 16;

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { cryptoLib().EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

// Wipes a key copy when it goes out of scope.
struct KeyCopy {
    VaultCrypto::Key bytes;
    ~KeyCopy() { cryptoLib().OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// GCM ciphertext is as long as its plaintext, so all offsets are known beforehand: 100 bytes of
// plaintext give a 128-byte blob with the nonce at 0, the ciphertext at 12 and the tag at 112.
Bytes encrypt(const VaultCrypto::Key& key, std::span<const uint8_t> nonce, std::span<const uint8_t> plain) {
    Cipher ctx(cryptoLib().EVP_CIPHER_CTX_new());
    Bytes out(nonceSize + plain.size() + tagSize);
    std::copy(nonce.begin(), nonce.end(), out.begin());
    int len = 0, finalLen = 0;
    // The order matters: the cipher is chosen first, the nonce length is set before the nonce is
    // handed over, and the tag exists only after the final step. The first failure skips the rest,
    // and ctx is freed even when this throws.
    if (!ctx || cryptoLib().EVP_EncryptInit_ex(ctx.get(), cryptoLib().EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        cryptoLib().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1 ||
        cryptoLib().EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1 ||
        cryptoLib().EVP_EncryptUpdate(ctx.get(), out.data() + nonceSize, &len, plain.data(), int(plain.size())) != 1 ||
        cryptoLib().EVP_EncryptFinal_ex(ctx.get(), out.data() + nonceSize + len, &finalLen) != 1 ||
        cryptoLib().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(tagSize),
                            out.data() + nonceSize + plain.size()) != 1)
        throw std::runtime_error("AES-GCM sealing failed");
    return out;
}

// The plaintext, or nothing when the tag does not check out.
std::optional<std::string> decrypt(const VaultCrypto::Key& key, std::span<const uint8_t> blob) {
    // The blob must hold at least 28 bytes, or the subtraction for the body wraps around; open()
    // checks this first.
    auto nonce = blob.first(nonceSize);
    auto body = blob.subspan(nonceSize, blob.size() - nonceSize - tagSize);
    auto tag = blob.last(tagSize);
    Cipher ctx(cryptoLib().EVP_CIPHER_CTX_new());
    std::string out(body.size(), '\0');
    // The control call takes a non-const pointer, so the tag is copied out of the read-only blob.
    Bytes tagCopy(tag.begin(), tag.end());
    int len = 0, finalLen = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    // The tag is compared in the final step, so it must be set before that. Until then the
    // decrypted bytes are unproven, which is why a failure returns nothing instead of partial
    // text.
    if (!ctx || cryptoLib().EVP_DecryptInit_ex(ctx.get(), cryptoLib().EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        cryptoLib().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1 ||
        cryptoLib().EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1 ||
        cryptoLib().EVP_DecryptUpdate(ctx.get(), dst, &len, body.data(), int(body.size())) != 1 ||
        cryptoLib().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize), tagCopy.data()) != 1 ||
        cryptoLib().EVP_DecryptFinal_ex(ctx.get(), dst + len, &finalLen) != 1)
        return std::nullopt;
    return out;
}

} // namespace

VaultError VaultError::locked(std::string detail) {
    return VaultError(Kind::locked, "The vault key isn't available in the keyring.", std::move(detail));
}

VaultError VaultError::corrupt(std::string detail) {
    return VaultError(Kind::corrupt,
                      "This login couldn't be decrypted. It may have been saved with a different vault key.",
                      std::move(detail));
}

// Shares its kind with corrupt(), so callers that look only at kind() cannot tell a bad key from a
// bad blob.
VaultError VaultError::damagedKey(std::string detail) {
    return VaultError(
        Kind::corrupt,
        "The vault key in the keyring is damaged, so no login can be opened or saved. It was left "
        "as it is.",
        std::move(detail));
}

VaultCrypto::VaultCrypto() : VaultCrypto(Keychain::shared()) {}

VaultCrypto::VaultCrypto(SecretStore& store, RandomSource& random) : store_(&store), random_(random) {}

// With key_ already set, currentKey() returns before it looks at the null store_.
VaultCrypto::VaultCrypto(const Key& key, RandomSource& random) : key_(key), random_(random) {}

VaultCrypto::Key VaultCrypto::currentKey(bool mayCreate) {
    // Held across lookup and write, so two threads sealing for the first time through this
    // instance cannot each create a key.
    std::lock_guard guard(lock_);
    if (key_) return *key_;
    if (!store_) throw VaultError::locked("no key and no secret store");

    auto found = store_->lookup(Keychain::vaultKeyAccount);
    switch (found.status) {
    case SecretLookup::Status::failed:
        throw VaultError::locked(found.error);
    case SecretLookup::Status::found: {
        auto bytes = base64Decode(found.value);
        cryptoLib().OPENSSL_cleanse(found.value.data(), found.value.size());
        if (!bytes || bytes->size() != 32)
            throw VaultError::damagedKey(bytes ? "stored key has " + std::to_string(bytes->size()) + " bytes"
                                               : "stored key is not base64");
        Key key;
        std::copy(bytes->begin(), bytes->end(), key.begin());
        cryptoLib().OPENSSL_cleanse(bytes->data(), bytes->size());
        // Cached for the life of this instance; a later change in the store is not noticed here.
        key_ = key;
        return key;
    }
    case SecretLookup::Status::notFound:
        break;
    }
    // Nothing can be opened without the key that sealed it, so only sealing makes one.
    if (!mayCreate) throw VaultError::locked("no vault key is stored");
    KeyCopy fresh;
    random_.fill(fresh.bytes);
    auto text = base64Encode(fresh.bytes);
    bool written = store_->write(Keychain::vaultKeyAccount, text, true);
    // Wiped before the result is checked, so the encoded key is cleared whether or not the write
    // worked.
    cryptoLib().OPENSSL_cleanse(text.data(), text.size());
    if (!written) throw VaultError::locked("the new vault key couldn't be stored");
    // Cached only after the store accepted it. Otherwise logins could be sealed under a key that
    // is gone when the process ends.
    key_ = fresh.bytes;
    return fresh.bytes;
}

Bytes VaultCrypto::seal(const VaultSecret& secret) {
    auto json = toJsonText(secret);
    KeyCopy key{currentKey(true)};
    uint8_t nonce[nonceSize];
    // Each call needs a new nonce, since repeating one under the same key breaks GCM's secrecy and
    // its tag. The nonce is not secret and travels at the front of the blob.
    random_.fill(nonce);
    auto blob =
        encrypt(key.bytes, nonce, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
    cryptoLib().OPENSSL_cleanse(json.data(), json.size());
    return blob;
}

VaultSecret VaultCrypto::open(std::span<const uint8_t> blob) {
    if (blob.size() < nonceSize + tagSize) throw VaultError::corrupt("blob shorter than 28 bytes");
    KeyCopy key{currentKey(false)};
    auto plain = decrypt(key.bytes, blob);
    // A wrong key and an altered blob look the same here; the tag fails for both.
    if (!plain) throw VaultError::corrupt("authentication failed");
    // Text that authenticates can still fail to parse. Both ways out wipe the plaintext, and the
    // parse error is turned into a VaultError.
    try {
        auto secret = fromJsonText<VaultSecret>(*plain);
        cryptoLib().OPENSSL_cleanse(plain->data(), plain->size());
        return secret;
    } catch (const std::exception& e) {
        cryptoLib().OPENSSL_cleanse(plain->data(), plain->size());
        throw VaultError::corrupt(e.what());
    }
}

} // namespace didid
