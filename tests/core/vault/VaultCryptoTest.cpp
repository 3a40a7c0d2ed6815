/*
 * Exercises sealing and opening of login secrets under one 32-byte key, and the rules for where
 * that key comes from. A key passed in directly needs no store; otherwise it is read as base64
 * from the item "vault-key", kept in the instance once found, and created by seal alone. A blob is
 * a 12-byte nonce, the encrypted JSON and a 16-byte tag, which the helpers here read and build by
 * hand so the layout is checked independently. Failures arrive as VaultError: locked when no key
 * can be had, corrupt when the key or the blob is unusable.
 */
#include "core/vault/VaultCrypto.h"

#include "core/util/Base64.h"
#include "core/util/CryptoLib.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

using namespace didid;

namespace {

// The accented letter makes the password multi-byte UTF-8, so the trip through JSON is tested
// beyond ASCII.
const VaultSecret kSecret{"ada@example.com", "hunter2 \u00e9", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ",
                          "notes"};

VaultCrypto::Key keyOf(uint8_t fill) {
    VaultCrypto::Key k;
    k.fill(fill);
    return k;
}

// A size other than 32 gives well-formed base64 that decodes to a key of the wrong length.
std::string encodedKey(uint8_t fill, size_t size = 32) {
    return base64Encode(std::vector<uint8_t>(size, fill));
}

VaultError::Kind failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const VaultError& e) {
        return e.kind();
    }
    // Without this a call that throws nothing would pass wherever locked is expected, since a
    // value must be returned anyway. Other exception types pass through to gtest.
    ADD_FAILURE() << "no VaultError";
    return VaultError::Kind::locked;
}

// Independent AES-256-GCM with a given nonce, to check the blob layout.
std::string decryptWith(const VaultCrypto::Key& key, const Bytes& blob) {
    EVP_CIPHER_CTX* ctx = cryptoLib().EVP_CIPHER_CTX_new();
    // 28 is the 12-byte nonce plus the 16-byte tag, and GCM adds no padding. The blob must have at
    // least 28 bytes, or the unsigned subtraction wraps around.
    std::string out(blob.size() - 28, '\0');
    int len = 0;
    // The blob's first 12 bytes serve as the nonce; 12 is GCM's default length, so none has to be
    // set.
    cryptoLib().EVP_DecryptInit_ex(ctx, cryptoLib().EVP_aes_256_gcm(), nullptr, key.data(), blob.data());
    cryptoLib().EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, blob.data() + 12,
                      int(out.size()));
    Bytes tag(blob.end() - 16, blob.end());
    // The expected tag must be set before the final call, which does the comparing.
    cryptoLib().EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    // The text is already in out at this point, but unverified, so it is returned only if this
    // gives 1.
    int ok = cryptoLib().EVP_DecryptFinal_ex(ctx, nullptr, &len);
    cryptoLib().EVP_CIPHER_CTX_free(ctx);
    return ok == 1 ? out : std::string("<tag mismatch>");
}

} // namespace

TEST(VaultCrypto, SealsWithFreshNonceInTheCombinedLayout) {
    VaultCrypto crypto(keyOf(7));
    auto a = crypto.seal(kSecret);
    auto b = crypto.seal(kSecret);
    // Same key and same secret, so the difference comes from the nonce. Repeating a nonce under
    // one key would break GCM's protection.
    EXPECT_NE(a, b);
    EXPECT_EQ(crypto.open(a), kSecret);
    EXPECT_EQ(crypto.open(b), kSecret);

    auto json = nlohmann::json::parse(decryptWith(keyOf(7), a));
    EXPECT_EQ(json, (nlohmann::json{{"username", kSecret.username},
                                    {"password", kSecret.password},
                                    {"totp", *kSecret.totp},
                                    {"notes", "notes"}}));
    // The compact dump has the length of the sealed text, so the total also shows that nothing
    // else was stored.
    auto plainSize = json.dump().size();
    EXPECT_EQ(a.size(), 12 + plainSize + 16);
}

TEST(VaultCrypto, SecretWithoutAuthenticatorHasNoTotpKey) {
    VaultCrypto crypto(keyOf(1));
    VaultSecret s{"u", "p", std::nullopt, ""};
    auto blob = crypto.seal(s);
    // An absent authenticator is left out of the JSON, not written as null.
    EXPECT_FALSE(nlohmann::json::parse(decryptWith(keyOf(1), blob)).contains("totp"));
    EXPECT_EQ(crypto.open(blob), s);
}

TEST(VaultCrypto, DamagedOrForeignBlobsAreCorrupt) {
    VaultCrypto crypto(keyOf(1));
    auto good = crypto.seal(kSecret);
    auto flipped = good;
    // Byte 20 lies behind the 12 nonce bytes, so this hits the ciphertext.
    flipped[20] ^= 0x01;
    auto tagFlipped = good;
    tagFlipped.back() ^= 0x80;
    auto foreign = VaultCrypto(keyOf(2)).seal(kSecret);

    auto sealJson = [&](const std::string& json) {
        // Seal arbitrary plaintext under the same key by building the blob by hand.
        EVP_CIPHER_CTX* ctx = cryptoLib().EVP_CIPHER_CTX_new();
        auto key = keyOf(1);
        Bytes blob(12 + json.size() + 16, 0);
        int len = 0;
        // The zero-filled blob supplies its own first 12 bytes as the nonce, so the result depends
        // on the text alone.
        cryptoLib().EVP_EncryptInit_ex(ctx, cryptoLib().EVP_aes_256_gcm(), nullptr, key.data(), blob.data());
        cryptoLib().EVP_EncryptUpdate(ctx, blob.data() + 12, &len, reinterpret_cast<const unsigned char*>(json.data()),
                          int(json.size()));
        cryptoLib().EVP_EncryptFinal_ex(ctx, nullptr, &len);
        // The tag exists only after the final call, so it is fetched last and placed behind the
        // ciphertext.
        cryptoLib().EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, blob.data() + 12 + json.size());
        cryptoLib().EVP_CIPHER_CTX_free(ctx);
        return blob;
    };

    // 27 bytes is one short of nonce plus tag. The 28-byte row has room for both, but its last 16
    // bytes are really ciphertext and fail as a tag. The sealJson rows decrypt correctly and fail
    // later, when the fields are read.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"27 bytes", Bytes(27, 0)},
        {"nonce and tag only", Bytes(good.begin(), good.begin() + 28)},
        {"flipped ciphertext bit", flipped},
        {"flipped tag bit", tagFlipped},
        {"other key", foreign},
        {"not JSON", sealJson("username=x")},
        {"no notes", sealJson(R"({"username":"u","password":"p"})")},
        {"number for password", sealJson(R"({"username":"u","password":1,"notes":""})")},
    };
    for (const auto& [name, blob] : cases) {
        SCOPED_TRACE(name);
        try {
            crypto.open(blob);
            ADD_FAILURE() << "opened";
        } catch (const VaultError& e) {
            // Every cause gives the same kind and message, so a caller can't tell a wrong key from
            // damage.
            EXPECT_EQ(e.kind(), VaultError::Kind::corrupt);
            EXPECT_STREQ(
                e.what(),
                "This login couldn't be decrypted. It may have been saved with a different vault key.");
        }
    }
    // Null or missing "totp" and unknown keys are fine.
    EXPECT_EQ(crypto.open(sealJson(R"({"username":"u","password":"p","notes":"n","totp":null,"x":1})")),
              (VaultSecret{"u", "p", std::nullopt, "n"}));
}

TEST(VaultCrypto, FirstSealCreatesAndStoresTheKey) {
    MemorySecretStore store;
    SeededRandom random(42);
    VaultCrypto crypto(store, random);
    auto blob = crypto.seal(kSecret);
    auto item = store.item("vault-key");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->deviceOnly);
    // Base64 turns 32 bytes into 11 groups of 4 characters, padding included.
    EXPECT_EQ(item->value.size(), 44u);
    auto key = base64Decode(item->value);
    ASSERT_TRUE(key && key->size() == 32);

    // The key is cached: further calls do not reach the store.
    int lookups = store.lookups();
    EXPECT_EQ(crypto.open(blob), kSecret);
    crypto.seal(kSecret);
    EXPECT_EQ(store.lookups(), lookups);
    EXPECT_EQ(store.writes(), 1);

    // A new instance over the same store opens what the first sealed.
    VaultCrypto again(store);
    // This instance has no key in memory, so success shows that the stored text decodes to the key
    // used for sealing.
    EXPECT_EQ(again.open(blob), kSecret);
    EXPECT_EQ(store.writes(), 1);
}

TEST(VaultCrypto, OpeningNeverCreatesAKey) {
    MemorySecretStore store;
    // The key is passed in directly here, so the store stays empty.
    auto blob = VaultCrypto(keyOf(3)).seal(kSecret);
    VaultCrypto crypto(store);
    // A newly made key could not open an existing blob, so open reports locked and creates
    // nothing.
    EXPECT_EQ(failure([&] { crypto.open(blob); }), VaultError::Kind::locked);
    EXPECT_EQ(store.writes(), 0);
    EXPECT_FALSE(store.item("vault-key"));
}

TEST(VaultCrypto, StoreThatCannotAnswerLocksTheVaultAndKeepsTheKey) {
    MemorySecretStore store;
    // Preparing the store with put is not counted by writes(), which is still expected to be 0
    // below.
    store.put("vault-key", {encodedKey(9), true});
    auto blob = VaultCrypto(keyOf(9)).seal(kSecret);

    for (const char* why : {"The keyring is locked", "No secret service", "The prompt was dismissed"}) {
        SCOPED_TRACE(why);
        store.failLookups(why);
        VaultCrypto crypto(store);
        try {
            crypto.seal(kSecret);
            ADD_FAILURE() << "sealed";
        } catch (const VaultError& e) {
            EXPECT_EQ(e.kind(), VaultError::Kind::locked);
            EXPECT_STREQ(e.what(), "The vault key isn't available in the keyring.");
            EXPECT_EQ(e.detail(), why);
        }
        EXPECT_EQ(failure([&] { crypto.open(blob); }), VaultError::Kind::locked);
        // A lookup that fails must not be taken for a missing key: seal would then write a new key
        // over the old one, and every earlier login would be lost.
        EXPECT_EQ(store.writes(), 0);
        EXPECT_EQ(store.item("vault-key")->value, encodedKey(9));

        // Once the keyring answers again, the same instance finds the old key.
        store.failLookups(std::nullopt);
        EXPECT_EQ(crypto.open(blob), kSecret);
    }
}

TEST(VaultCrypto, MalformedStoredKeyIsReportedNotReplaced) {
    // Keys of 31 and 33 bytes decode but have the wrong length. The one with a newline holds a
    // correct key otherwise, so decoding has to be strict.
    const std::string bad[] = {encodedKey(1, 31),    encodedKey(1, 33),         "not base64!", "",
                               encodedKey(1) + "\n", std::string("\xff\xfe", 2)};
    for (const auto& value : bad) {
        SCOPED_TRACE(value);
        MemorySecretStore store;
        store.put("vault-key", {value, true});
        VaultCrypto crypto(store);
        try {
            crypto.seal(kSecret);
            ADD_FAILURE() << "sealed";
        } catch (const VaultError& e) {
            EXPECT_EQ(e.kind(), VaultError::Kind::corrupt);
            EXPECT_STREQ(e.what(),
                         "The vault key in the keyring is damaged, so no login can be opened or saved. It "
                         "was left as it is.");
        }
        EXPECT_EQ(failure([&] { crypto.open(Bytes(40, 0)); }), VaultError::Kind::corrupt);
        // Damaged differs from missing: even seal, which may create a key, leaves the item alone.
        EXPECT_EQ(store.writes(), 0);
        EXPECT_EQ(store.item("vault-key")->value, value);
    }
}

TEST(VaultCrypto, LostKeyLosesEveryLogin) {
    MemorySecretStore store;
    auto blob = VaultCrypto(store).seal(kSecret);
    store.remove("vault-key"); // someone deleted the keyring item

    VaultCrypto crypto(store);
    EXPECT_EQ(failure([&] { crypto.open(blob); }), VaultError::Kind::locked);
    // Saving a new login makes a new key; the old login then cannot be opened.
    auto fresh = crypto.seal(kSecret);
    EXPECT_EQ(crypto.open(fresh), kSecret);
    // The kind changes from locked to corrupt because a key now exists, but the old blob's tag
    // does not fit it.
    EXPECT_EQ(failure([&] { crypto.open(blob); }), VaultError::Kind::corrupt);
}

TEST(VaultCrypto, RefusedKeyWriteIsLockedAndRetried) {
    MemorySecretStore store;
    store.refuseWrites(true);
    VaultCrypto crypto(store);
    // Seal must fail if the key can't be stored, since a blob under an unsaved key could not be
    // opened after the instance is gone.
    EXPECT_EQ(failure([&] { crypto.seal(kSecret); }), VaultError::Kind::locked);
    EXPECT_EQ(failure([&] { crypto.seal(kSecret); }), VaultError::Kind::locked);
    EXPECT_EQ(store.writes(), 2); // nothing cached: each call tries again
    store.refuseWrites(false);
    auto blob = crypto.seal(kSecret);
    EXPECT_EQ(crypto.open(blob), kSecret);
}

TEST(VaultCrypto, ConcurrentFirstCallsMakeOneKey) {
    MemorySecretStore store;
    VaultCrypto crypto(store);
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element and the vector never
    // reallocates.
    std::vector<Bytes> blobs(8);
    for (size_t i = 0; i < blobs.size(); ++i)
        threads.emplace_back([&, i] { blobs[i] = crypto.seal(kSecret); });
    for (auto& t : threads)
        t.join();
    // If threads could each find no key and make their own, later writes would replace earlier
    // ones and some blobs would be lost.
    EXPECT_EQ(store.writes(), 1);
    // A separate instance reads the key from the store, which proves that all eight blobs were
    // sealed under the stored one.
    VaultCrypto other(store);
    for (const auto& b : blobs)
        EXPECT_EQ(other.open(b), kSecret);
}
