#pragma once

// Identities, the handshake's key schedule and the sealed channel of the companion link.
// X25519 (RFC 7748), HKDF-SHA256 (RFC 5869), ChaCha20-Poly1305 (RFC 8439) from OpenSSL.

#include "core/record/Value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// A long-term X25519 key pair.
class LinkIdentity {
public:
    // A fresh random key.
    LinkIdentity();
    // Rebuilds an identity from its 32 raw private bytes; throws LinkCryptoError otherwise.
    explicit LinkIdentity(std::span<const uint8_t> rawPrivateKey);

    Bytes publicKey() const;
    Bytes rawPrivateKey() const;
    // The shared secret with a peer's raw public key; throws LinkCryptoError for a key
    // that is not 32 bytes or an agreement the library refuses (an all-zero result).
    Bytes agree(std::span<const uint8_t> peerPublicKey) const;

    // "XXXX-XXXX": the first 4 bytes of SHA-256 of the key, upper-case hexadecimal.
    static std::string fingerprint(std::span<const uint8_t> key);

private:
    std::array<uint8_t, 32> priv_{};
    std::array<uint8_t, 32> pub_{};
};

namespace LinkHandshake {

// The two fixed labels of the key schedule. Both ends of the link must use the same bytes;
// they are ours to choose, so they name the protocol and its version. Transcript label:
// 13 ASCII bytes hashed ahead of the hellos. Key-derivation label: 26 ASCII bytes, the
// HKDF info.
inline constexpr std::string_view transcriptLabel = "didid-link-v1";
inline constexpr std::string_view info = "didid-link-v1 session keys";
static_assert(transcriptLabel.size() == 13 && info.size() == 26);

struct Keys {
    std::array<uint8_t, 32> clientToServer{};
    std::array<uint8_t, 32> serverToClient{};
    bool operator==(const Keys&) const = default;
};

// SHA-256(transcript label ‖ client hello bytes ‖ server hello bytes), over the hello
// payloads exactly as they crossed the wire.
std::array<uint8_t, 32> transcript(std::span<const uint8_t> clientHello, std::span<const uint8_t> serverHello);

// The phone's role: agreements e·E, s·S, s·E, e·S (client ephemeral and static against
// server ephemeral and static), then derive.
Keys clientKeys(const LinkIdentity& staticKey, const LinkIdentity& ephemeral, std::span<const uint8_t> serverStatic,
                std::span<const uint8_t> serverEphemeral, std::span<const uint8_t> transcript);
// The computer's role, the mirror image in the same slot order.
Keys serverKeys(const LinkIdentity& staticKey, const LinkIdentity& ephemeral, std::span<const uint8_t> clientStatic,
                std::span<const uint8_t> clientEphemeral, std::span<const uint8_t> transcript);
// HKDF-SHA256 over the concatenated secrets, salt = transcript, info = the label; the
// first 32 bytes seal phone to computer, the next 32 computer to phone.
Keys derive(const std::vector<Bytes>& secrets, std::span<const uint8_t> transcript);

Bytes randomNonce(size_t count);

} // namespace LinkHandshake

// Seals and opens the messages of one connection: counter ‖ ChaCha20-Poly1305(body) ‖ tag,
// nonce = 4 zero bytes ‖ counter, associated data = the counter bytes. The body is a flag
// (0 raw, 1 LZFSE) and the payload; payloads over 1024 bytes are compressed when that
// makes them strictly shorter.
class SecureChannel {
public:
    // The largest payload a flag-1 body may decompress to unless the owner says otherwise.
    static constexpr size_t defaultMaxPayload = 16'777'216;

    SecureChannel(const LinkHandshake::Keys& keys, bool isClient);

    // The counter and the tag around a body.
    static constexpr size_t sealOverhead = 24;

    Bytes seal(std::span<const uint8_t> payload);
    // As seal, but nothing (and no counter change) when the sealed message would be
    // longer than `maxSealed` bytes.
    std::optional<Bytes> sealWithin(std::span<const uint8_t> payload, size_t maxSealed);
    // Sealing in two halves: body() is the flag and the payload, compressed when that is
    // shorter (the costly half, which needs no channel state, so it may run anywhere);
    // sealBody() numbers and encrypts it as sealWithin() does.
    static Bytes body(std::span<const uint8_t> payload);
    std::optional<Bytes> sealBody(std::span<const uint8_t> body, size_t maxSealed);
    // Throws LinkError::badFrame("short" / "out of order" / "compression" / "flag") or
    // LinkAuthenticationError.
    Bytes open(std::span<const uint8_t> sealed);

    // Bounds decompression: a flag-1 body that would expand past this fails with
    // "compression" (a decompression bomb cannot make the receiver allocate without limit).
    void setMaxPayload(size_t bytes) { maxPayload_ = bytes; }
    size_t maxPayload() const { return maxPayload_; }

    uint64_t sendCounter() const { return sendCounter_; }
    uint64_t receiveCounter() const { return receiveCounter_; }

    static std::array<uint8_t, 12> nonce(uint64_t counter);
    static std::array<uint8_t, 8> bytes(uint64_t value);

private:
    std::array<uint8_t, 32> sendKey_;
    std::array<uint8_t, 32> receiveKey_;
    uint64_t sendCounter_ = 0;
    uint64_t receiveCounter_ = 0;
    size_t maxPayload_ = defaultMaxPayload;
};

// Compares two texts in time that depends only on their length.
bool linkConstantTimeEqual(std::string_view a, std::string_view b);

// The primitives under the link, exposed for known-answer tests.
namespace LinkPrimitives {
std::array<uint8_t, 32> sha256(std::span<const uint8_t> data);
// X25519 of a raw private scalar and a raw public point.
Bytes x25519(std::span<const uint8_t> privateKey, std::span<const uint8_t> publicKey);
Bytes hkdfSha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt, std::span<const uint8_t> info,
                 size_t length);
// Ciphertext followed by the 16-byte tag.
Bytes chachaPolySeal(std::span<const uint8_t> key, std::span<const uint8_t> nonce, std::span<const uint8_t> aad,
                     std::span<const uint8_t> plain);
// Nothing when the tag does not verify.
std::optional<Bytes> chachaPolyOpen(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                                    std::span<const uint8_t> aad, std::span<const uint8_t> sealed);
} // namespace LinkPrimitives

} // namespace didid
