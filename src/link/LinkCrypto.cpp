/*
 * Implements the link's cryptography on OpenSSL, reached through the cryptoLib() function table.
 * Two X25519 key pairs per side give four shared secrets; HKDF, salted with a hash of both hellos,
 * turns them into one key per direction. SecureChannel then seals payloads with ChaCha20-Poly1305
 * under those keys, using a running counter as nonce and frame number. The counters are the
 * channel's changing state, so frames must be opened in exactly the order in which they were
 * sealed.
 */
#include "link/LinkCrypto.h"

#include "core/util/CryptoLib.h"
#include "core/util/Random.h"
#include "link/LinkError.h"
#include "link/Lzfse.h"

#include <openssl/core_names.h>

#include <cstring>
#include <memory>

namespace didid {

namespace {

// These deleters let unique_ptr release OpenSSL objects on every exit, including the throws below,
// and they go through cryptoLib() like the other calls.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { cryptoLib().EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { cryptoLib().EVP_PKEY_CTX_free(p); }
};
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* p) const { cryptoLib().EVP_CIPHER_CTX_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { cryptoLib().EVP_MD_CTX_free(p); }
};
struct KdfFree {
    void operator()(EVP_KDF* p) const { cryptoLib().EVP_KDF_free(p); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* p) const { cryptoLib().EVP_KDF_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The length is checked before OpenSSL sees the bytes; LinkIdentity's constructor from raw bytes
// relies on this check too.
Pkey privateKey(std::span<const uint8_t> raw) {
    if (raw.size() != 32) throw LinkCryptoError("An X25519 private key has 32 bytes.");
    Pkey k(cryptoLib().EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size()));
    if (!k) throw LinkCryptoError("The X25519 private key was refused.");
    return k;
}

Pkey publicKey(std::span<const uint8_t> raw) {
    if (raw.size() != 32) throw LinkCryptoError("An X25519 public key has 32 bytes.");
    Pkey k(cryptoLib().EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size()));
    if (!k) throw LinkCryptoError("The X25519 public key was refused.");
    return k;
}

// Computes the raw X25519 secret of our private key and the peer's public key. len goes in as the
// buffer's capacity and comes back as the size written, so anything but 32 counts as a failure.
Bytes derivePkey(EVP_PKEY* mine, EVP_PKEY* theirs) {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(cryptoLib().EVP_PKEY_CTX_new(mine, nullptr));
    size_t len = 32;
    Bytes out(32);
    // OpenSSL refuses an all-zero shared secret (a low-order peer point).
    if (!ctx || cryptoLib().EVP_PKEY_derive_init(ctx.get()) != 1 || cryptoLib().EVP_PKEY_derive_set_peer(ctx.get(), theirs) != 1 ||
        cryptoLib().EVP_PKEY_derive(ctx.get(), out.data(), &len) != 1 || len != 32)
        throw LinkCryptoError("The X25519 key agreement was refused.");
    return out;
}

// Seals or opens in one routine. The sealed form is the ciphertext followed by its 16-byte tag, so
// 100 plain bytes become 116. When opening, the input must hold at least 16 bytes, or the
// subtraction for bodyLen would wrap; chachaPolyOpen checks this first. A wrong tag is reported
// through authentic, while faults of setup or use throw.
Bytes aead(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> nonce, std::span<const uint8_t> aad,
           std::span<const uint8_t> input, bool& authentic) {
    if (key.size() != 32 || nonce.size() != 12) throw LinkCryptoError("ChaCha20-Poly1305 needs a 32-byte key and a 12-byte nonce.");
    authentic = true;
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(cryptoLib().EVP_CIPHER_CTX_new());
    size_t bodyLen = encrypt ? input.size() : input.size() - 16;
    Bytes out(encrypt ? bodyLen + 16 : bodyLen);
    int len = 0;
    auto init = encrypt ? cryptoLib().EVP_EncryptInit_ex : cryptoLib().EVP_DecryptInit_ex;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce loaded, since the nonce is read at the length set before.
    if (!ctx || init(ctx.get(), cryptoLib().EVP_chacha20_poly1305(), nullptr, nullptr, nullptr) != 1 ||
        cryptoLib().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) != 1 ||
        init(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1)
        throw LinkCryptoError("ChaCha20-Poly1305 could not be set up.");
    // A null output pointer tells OpenSSL that these bytes are associated data: covered by the tag
    // but not encrypted. They must go in before the body.
    if (!aad.empty()) {
        int ignored = 0;
        auto update = encrypt ? cryptoLib().EVP_EncryptUpdate : cryptoLib().EVP_DecryptUpdate;
        if (update(ctx.get(), nullptr, &ignored, aad.data(), int(aad.size())) != 1)
            throw LinkCryptoError("ChaCha20-Poly1305 refused the associated data.");
    }
    if (encrypt) {
        // The tag exists only after the final step, so it is fetched last and written right behind
        // the ciphertext, in the 16 bytes reserved for it.
        if ((bodyLen && cryptoLib().EVP_EncryptUpdate(ctx.get(), out.data(), &len, input.data(), int(bodyLen)) != 1) ||
            cryptoLib().EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &len) != 1 ||
            cryptoLib().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, out.data() + bodyLen) != 1)
            throw LinkCryptoError("ChaCha20-Poly1305 sealing failed.");
        return out;
    }
    // Copied because the control call takes a non-const pointer.
    Bytes tag(input.end() - 16, input.end());
    if ((bodyLen && cryptoLib().EVP_DecryptUpdate(ctx.get(), out.data(), &len, input.data(), int(bodyLen)) != 1) ||
        cryptoLib().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag.data()) != 1)
        throw LinkCryptoError("ChaCha20-Poly1305 opening failed.");
    int finalLen = 0;
    // The tag is compared only here, after the plaintext has already been written to out. On a
    // mismatch that text is unauthenticated, so it is wiped and an empty result returned.
    if (cryptoLib().EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &finalLen) != 1) {
        authentic = false;
        cryptoLib().OPENSSL_cleanse(out.data(), out.size());
        return {};
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- primitives

namespace LinkPrimitives {

std::array<uint8_t, 32> sha256(std::span<const uint8_t> data) {
    std::array<uint8_t, 32> out{};
    unsigned len = 0;
    if (cryptoLib().EVP_Digest(data.data(), data.size(), out.data(), &len, cryptoLib().EVP_sha256(), nullptr) != 1)
        throw LinkCryptoError("SHA-256 failed.");
    return out;
}

Bytes x25519(std::span<const uint8_t> priv, std::span<const uint8_t> pub) {
    auto mine = privateKey(priv);
    auto theirs = publicKey(pub);
    return derivePkey(mine.get(), theirs.get());
}

// Runs HKDF extract and expand in one derivation and returns length bytes. The copy of the key
// material is wiped both when the derivation fails and when it succeeds.
Bytes hkdfSha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt, std::span<const uint8_t> info,
                 size_t length) {
    std::unique_ptr<EVP_KDF, KdfFree> kdf(cryptoLib().EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) throw LinkCryptoError("HKDF is not available.");
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(cryptoLib().EVP_KDF_CTX_new(kdf.get()));
    char digest[] = "SHA256";
    // OpenSSL takes the buffers as non-const; it only reads them.
    Bytes ikmCopy(ikm.begin(), ikm.end()), saltCopy(salt.begin(), salt.end()), infoCopy(info.begin(), info.end());
    // A size of 0 makes OpenSSL measure the digest name itself. The array holds pointers to the
    // copies above, which must therefore outlive the derive call, and the end marker is required.
    OSSL_PARAM params[] = {
        cryptoLib().OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        cryptoLib().OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikmCopy.data(), ikmCopy.size()),
        cryptoLib().OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltCopy.data(), saltCopy.size()),
        cryptoLib().OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoCopy.data(), infoCopy.size()),
        cryptoLib().OSSL_PARAM_construct_end(),
    };
    Bytes out(length);
    if (!ctx || cryptoLib().EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) {
        cryptoLib().OPENSSL_cleanse(ikmCopy.data(), ikmCopy.size());
        throw LinkCryptoError("HKDF failed.");
    }
    cryptoLib().OPENSSL_cleanse(ikmCopy.data(), ikmCopy.size());
    return out;
}

Bytes chachaPolySeal(std::span<const uint8_t> key, std::span<const uint8_t> nonce, std::span<const uint8_t> aad,
                     std::span<const uint8_t> plain) {
    bool authentic = true;
    return aead(true, key, nonce, aad, plain, authentic);
}

// Returns nothing both for input too short to hold a tag and for a tag that does not match; an
// empty plaintext is still a present, empty result.
std::optional<Bytes> chachaPolyOpen(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                                    std::span<const uint8_t> aad, std::span<const uint8_t> sealed) {
    if (sealed.size() < 16) return std::nullopt;
    bool authentic = true;
    auto out = aead(false, key, nonce, aad, sealed, authentic);
    if (!authentic) return std::nullopt;
    return out;
}

} // namespace LinkPrimitives

// ---------------------------------------------------------------- identity

LinkIdentity::LinkIdentity() {
    Pkey k;
    {
        std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(cryptoLib().EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
        EVP_PKEY* raw = nullptr;
        if (!ctx || cryptoLib().EVP_PKEY_keygen_init(ctx.get()) != 1 || cryptoLib().EVP_PKEY_keygen(ctx.get(), &raw) != 1)
            throw LinkCryptoError("No X25519 key could be made.");
        // Ownership passes to k here, so the key outlives the generation context that is freed at
        // the end of this block.
        k.reset(raw);
    }
    size_t len = 32;
    if (cryptoLib().EVP_PKEY_get_raw_private_key(k.get(), priv_.data(), &len) != 1 || len != 32 ||
        cryptoLib().EVP_PKEY_get_raw_public_key(k.get(), pub_.data(), &(len = 32)) != 1 || len != 32)
        throw LinkCryptoError("The X25519 key could not be read.");
}

// Rebuilds an identity from a stored private key; the public half is computed from it. privateKey
// runs first, so a wrong length throws before the copy into priv_.
LinkIdentity::LinkIdentity(std::span<const uint8_t> raw) {
    auto k = privateKey(raw);
    size_t len = 32;
    std::copy(raw.begin(), raw.end(), priv_.begin());
    if (cryptoLib().EVP_PKEY_get_raw_public_key(k.get(), pub_.data(), &len) != 1 || len != 32)
        throw LinkCryptoError("The X25519 key could not be read.");
}

Bytes LinkIdentity::publicKey() const { return Bytes(pub_.begin(), pub_.end()); }
Bytes LinkIdentity::rawPrivateKey() const { return Bytes(priv_.begin(), priv_.end()); }

Bytes LinkIdentity::agree(std::span<const uint8_t> peer) const { return LinkPrimitives::x25519(priv_, peer); }

// Shows the first 4 bytes of the key's SHA-256 as 8 hex digits, high half first: bytes 1A 2B 3C 4D
// give "1A2B-3C4D".
std::string LinkIdentity::fingerprint(std::span<const uint8_t> key) {
    auto digest = LinkPrimitives::sha256(key);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 4; ++i) {
        s += hex[digest[size_t(i)] >> 4];
        s += hex[digest[size_t(i)] & 15];
    }
    return s.substr(0, 4) + "-" + s.substr(4);
}

// ---------------------------------------------------------------- handshake

namespace LinkHandshake {

// Hashes the label, then the client hello, then the server hello. Both sides must feed the very
// same bytes in this order: a single differing byte changes the hash, and with it the keys, so the
// first sealed frame would fail to open.
std::array<uint8_t, 32> transcript(std::span<const uint8_t> clientHello, std::span<const uint8_t> serverHello) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(cryptoLib().EVP_MD_CTX_new());
    std::array<uint8_t, 32> out{};
    unsigned len = 0;
    if (!ctx || cryptoLib().EVP_DigestInit_ex(ctx.get(), cryptoLib().EVP_sha256(), nullptr) != 1 ||
        cryptoLib().EVP_DigestUpdate(ctx.get(), transcriptLabel.data(), transcriptLabel.size()) != 1 ||
        cryptoLib().EVP_DigestUpdate(ctx.get(), clientHello.data(), clientHello.size()) != 1 ||
        cryptoLib().EVP_DigestUpdate(ctx.get(), serverHello.data(), serverHello.size()) != 1 ||
        cryptoLib().EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1)
        throw LinkCryptoError("SHA-256 failed.");
    return out;
}

// Joins the secrets in the order given and uses the transcript as HKDF salt. Of the 64 bytes
// derived, 0 to 31 become the client-to-server key and 32 to 63 the server-to-client key. Changing
// the order of the secrets changes both keys.
Keys derive(const std::vector<Bytes>& secrets, std::span<const uint8_t> transcript) {
    Bytes ikm;
    for (const auto& s : secrets) ikm.insert(ikm.end(), s.begin(), s.end());
    auto infoBytes = std::span(reinterpret_cast<const uint8_t*>(info.data()), info.size());
    auto okm = LinkPrimitives::hkdfSha256(ikm, transcript, infoBytes, 64);
    cryptoLib().OPENSSL_cleanse(ikm.data(), ikm.size());
    Keys keys;
    std::copy(okm.begin(), okm.begin() + 32, keys.clientToServer.begin());
    std::copy(okm.begin() + 32, okm.end(), keys.serverToClient.begin());
    cryptoLib().OPENSSL_cleanse(okm.data(), okm.size());
    return keys;
}

namespace {
Keys deriveAndWipe(std::vector<Bytes> secrets, std::span<const uint8_t> transcript) {
    auto keys = derive(secrets, transcript);
    for (auto& s : secrets) cryptoLib().OPENSSL_cleanse(s.data(), s.size());
    return keys;
}
} // namespace

// The order is ephemeral with ephemeral, static with static, client static with server ephemeral,
// client ephemeral with server static. serverKeys must list the same four pairs in the same order.
Keys clientKeys(const LinkIdentity& staticKey, const LinkIdentity& ephemeral, std::span<const uint8_t> serverStatic,
                std::span<const uint8_t> serverEphemeral, std::span<const uint8_t> transcript) {
    return deriveAndWipe({ephemeral.agree(serverEphemeral), staticKey.agree(serverStatic),
                          staticKey.agree(serverEphemeral), ephemeral.agree(serverStatic)},
                         transcript);
}

Keys serverKeys(const LinkIdentity& staticKey, const LinkIdentity& ephemeral, std::span<const uint8_t> clientStatic,
                std::span<const uint8_t> clientEphemeral, std::span<const uint8_t> transcript) {
    // The last two look swapped against clientKeys but match it: our ephemeral with the client's
    // static is the client's third secret, and our static with the client's ephemeral is its
    // fourth. X25519 gives both ends the same value for a pair.
    return deriveAndWipe({ephemeral.agree(clientEphemeral), staticKey.agree(clientStatic),
                          ephemeral.agree(clientStatic), staticKey.agree(clientEphemeral)},
                         transcript);
}

Bytes randomNonce(size_t count) {
    Bytes out(count);
    secureRandom().fill(out);
    return out;
}

} // namespace LinkHandshake

// ---------------------------------------------------------------- secure channel

SecureChannel::SecureChannel(const LinkHandshake::Keys& keys, bool isClient)
    : sendKey_(isClient ? keys.clientToServer : keys.serverToClient),
      receiveKey_(isClient ? keys.serverToClient : keys.clientToServer) {}

// Big-endian, which open reverses when it reads the counter: 258 becomes six zero bytes, then 01
// 02.
std::array<uint8_t, 8> SecureChannel::bytes(uint64_t value) {
    std::array<uint8_t, 8> out{};
    for (int i = 7; i >= 0; --i) {
        out[size_t(i)] = uint8_t(value & 0xFF);
        value >>= 8;
    }
    return out;
}

// Four zero bytes followed by the 8-byte counter. A nonce must not repeat under one key, which
// holds as long as the counter only moves forward and each direction has its own key.
std::array<uint8_t, 12> SecureChannel::nonce(uint64_t counter) {
    std::array<uint8_t, 12> n{};
    auto b = bytes(counter);
    std::copy(b.begin(), b.end(), n.begin() + 4);
    return n;
}

// With SIZE_MAX as the limit the size check cannot refuse a payload that fits in memory, so the
// optional is dereferenced directly.
Bytes SecureChannel::seal(std::span<const uint8_t> payload) { return *sealWithin(payload, SIZE_MAX); }

std::optional<Bytes> SecureChannel::sealWithin(std::span<const uint8_t> payload, size_t maxSealed) {
    return sealBody(body(payload), maxSealed);
}

// Builds the plaintext of a frame: a flag byte, 1 for LZFSE or 0 for raw, then the data.
// Compression is tried only above 1024 bytes and kept only if it shrinks the payload: 2000 bytes
// packed to 700 give a body of 701, while 1024 bytes go raw as 1025.
Bytes SecureChannel::body(std::span<const uint8_t> payload) {
    Bytes body;
    if (payload.size() > 1024) {
        try {
            auto packed = Lzfse::encode(payload);
            if (packed.size() < payload.size()) {
                body.reserve(packed.size() + 1);
                body.push_back(1);
                body.insert(body.end(), packed.begin(), packed.end());
            }
        } catch (const std::exception&) {
            // Sent uncompressed instead.
        }
    }
    // A packed body holds at least its flag, so empty means that compression was skipped, did not
    // help or failed.
    if (body.empty()) {
        body.reserve(payload.size() + 1);
        body.push_back(0);
        body.insert(body.end(), payload.begin(), payload.end());
    }
    return body;
}

std::optional<Bytes> SecureChannel::sealBody(std::span<const uint8_t> body, size_t maxSealed) {
    // The first test protects the subtraction, which would wrap if the body were larger than the
    // limit. A refusal happens before the counter is touched, so no frame number is lost and the
    // next frame still matches what the peer expects.
    if (body.size() > maxSealed || maxSealed - body.size() < sealOverhead) return std::nullopt;
    const uint64_t c = sendCounter_;
    auto counterBytes = bytes(c);
    // The counter travels in clear ahead of the ciphertext, and is bound to it as associated data
    // as well as through the nonce.
    auto sealedBody = LinkPrimitives::chachaPolySeal(sendKey_, nonce(c), counterBytes, body);
    // Advanced only after sealing succeeded. From here the number is used up: if this frame is not
    // delivered, the peer refuses the later ones as out of order.
    sendCounter_ = c + 1;
    Bytes out;
    out.reserve(8 + sealedBody.size());
    out.insert(out.end(), counterBytes.begin(), counterBytes.end());
    out.insert(out.end(), sealedBody.begin(), sealedBody.end());
    return out;
}

Bytes SecureChannel::open(std::span<const uint8_t> sealed) {
    // The smallest frame is 8 counter bytes, 16 tag bytes and 1 flag byte, 25 in all. This also
    // guarantees that the opened body has a flag to read.
    if (sealed.size() < 25) throw LinkError::badFrame("short");
    uint64_t c = 0;
    for (size_t i = 0; i < 8; ++i) c = (c << 8) | sealed[i];
    // The counter must be exactly the expected one, so a repeated, skipped or reordered frame is
    // refused before any decryption.
    if (c != receiveCounter_) throw LinkError::badFrame("out of order");
    auto body = LinkPrimitives::chachaPolyOpen(receiveKey_, nonce(c), sealed.first(8), sealed.subspan(8));
    if (!body) throw LinkAuthenticationError();
    // Moves on only once the tag has matched, so a forged frame does not shift the expected
    // number. A genuine frame with a bad flag or bad compression still uses up its number.
    receiveCounter_ = c + 1;
    const uint8_t flag = (*body)[0];
    std::span<const uint8_t> rest(body->data() + 1, body->size() - 1);
    if (flag == 0) return Bytes(rest.begin(), rest.end());
    if (flag == 1) {
        try {
            // maxPayload_ is handed to the decoder as the limit on the unpacked size, since a
            // small frame can expand to a much larger payload.
            return Lzfse::decode(rest, maxPayload_);
        } catch (const LzfseError&) {
            throw LinkError::badFrame("compression");
        }
    }
    throw LinkError::badFrame("flag");
}

// Collects the differences of all bytes instead of stopping at the first, so the time taken does
// not tell where two texts of equal length differ. Unequal lengths return at once.
bool linkConstantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= uint8_t(a[i]) ^ uint8_t(b[i]);
    return diff == 0;
}

} // namespace didid
