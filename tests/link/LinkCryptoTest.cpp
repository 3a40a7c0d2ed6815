/*
 * Checks the link's cryptography from the bottom up: the primitives against published RFC vectors,
 * then the handshake that turns key pairs and a transcript into one key per direction, then the
 * channel that seals numbered messages with those keys. The channel tests skip the handshake and
 * take fixed keys, so a client and a server channel match without one. Channels are stateful:
 * sealing and opening advance counters, so the expectations in a test depend on the statements
 * before them and can't be reordered freely.
 */
#include "core/util/Base64.h"
#include "link/LinkCrypto.h"
#include "link/LinkError.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

// Reads two digits per byte, so "0b0c" gives {11, 12}. The bound i + 1 < size ignores an odd last
// digit and makes empty input give empty output.
Bytes hex(std::string_view h) {
    Bytes out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(uint8_t(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return out;
}
std::string hexOf(std::span<const uint8_t> b) { return hexEncode(b); }
// Only a view: the characters must outlive the span, so pass a named string or a literal.
std::span<const uint8_t> text(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(LinkPrimitives, X25519KnownAnswersFromRfc7748) {
    // Section 5.2, first vector.
    auto k = hex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4");
    auto u = hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c");
    EXPECT_EQ(hexOf(LinkPrimitives::x25519(k, u)), "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
    // Section 6.1: Alice and Bob agree.
    auto alice = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    auto bob = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    LinkIdentity a(alice), b(bob);
    EXPECT_EQ(hexOf(a.publicKey()), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(hexOf(b.publicKey()), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    // Each side combines its own private key with the other's public key, which is why both
    // directions must give the same secret.
    EXPECT_EQ(hexOf(a.agree(b.publicKey())), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(a.agree(b.publicKey()), b.agree(a.publicKey()));
    // A low-order point gives an all-zero secret, which is refused.
    EXPECT_THROW(a.agree(Bytes(32, 0)), LinkCryptoError);
    // One byte short of the 32 that X25519 uses. The point above had the right length, so these
    // cases cover the size check separately.
    EXPECT_THROW(a.agree(Bytes(31, 9)), LinkCryptoError);
    EXPECT_THROW(LinkIdentity(Bytes(31, 1)), LinkCryptoError);
}

TEST(LinkPrimitives, HkdfKnownAnswerFromRfc5869) {
    auto ikm = hex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");
    auto salt = hex("000102030405060708090a0b0c");
    auto info = hex("f0f1f2f3f4f5f6f7f8f9");
    // SHA-256 yields 32 bytes per block, so 42 bytes make the expansion run a second block and cut
    // it to 10 bytes.
    EXPECT_EQ(hexOf(LinkPrimitives::hkdfSha256(ikm, salt, info, 42)),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
}

TEST(LinkPrimitives, ChaChaPolyKnownAnswerFromRfc8439) {
    // Section 2.8.2.
    auto key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    auto nonce = hex("070000004041424344454647");
    auto aad = hex("50515253c0c1c2c3c4c5c6c7");
    std::string plain = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
                        "sunscreen would be it.";
    auto sealed = LinkPrimitives::chachaPolySeal(key, nonce, aad, text(plain));
    // The tag is the last 16 bytes of the sealed output and the ciphertext starts at offset 0.
    EXPECT_EQ(hexOf(std::span(sealed).last(16)), "1ae10b594f09e26a7e902ecbd0600691");
    EXPECT_EQ(hexOf(std::span(sealed).first(16)), "d31a8d34648e60db7b86afbc53ef7ec2");
    auto opened = LinkPrimitives::chachaPolyOpen(key, nonce, aad, sealed);
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->begin(), opened->end()), plain);
    // One changed ciphertext bit must fail the tag. The primitive reports this with an empty
    // result, whereas the channel throws.
    sealed[3] ^= 1;
    EXPECT_FALSE(LinkPrimitives::chachaPolyOpen(key, nonce, aad, sealed));
}

TEST(LinkIdentity, FingerprintAndRawKeys) {
    // SHA-256 of "abc" starts with the bytes ba 78 16 bf. The fingerprint shows those four in
    // upper case, split by a dash, hence 9 characters below.
    EXPECT_EQ(LinkIdentity::fingerprint(text("abc")), "BA78-16BF");
    LinkIdentity id;
    auto fp = LinkIdentity::fingerprint(id.publicKey());
    EXPECT_EQ(fp.size(), 9u);
    EXPECT_EQ(fp[4], '-');
    EXPECT_EQ(LinkIdentity(id.rawPrivateKey()).publicKey(), id.publicKey());
    EXPECT_EQ(LinkHandshake::randomNonce(16).size(), 16u);
    EXPECT_TRUE(LinkHandshake::randomNonce(0).empty());
}

// Holds the long-lived and per-connection key pairs of both roles, so one test can play client and
// server.
struct Sides {
    LinkIdentity clientStatic, clientEphemeral, serverStatic, serverEphemeral;
};

TEST(LinkHandshake, BothRolesDeriveTheSameDistinctKeys) {
    Sides s;
    std::string ch = R"({"v":1,"deviceId":"d"})", sh = R"({"v":1,"serverId":"s"})";
    auto t = LinkHandshake::transcript(text(ch), text(sh));
    auto c = LinkHandshake::clientKeys(s.clientStatic, s.clientEphemeral, s.serverStatic.publicKey(),
                                       s.serverEphemeral.publicKey(), t);
    auto v = LinkHandshake::serverKeys(s.serverStatic, s.serverEphemeral, s.clientStatic.publicKey(),
                                       s.clientEphemeral.publicKey(), t);
    EXPECT_EQ(c, v);
    // With one shared key, the two sides could seal different messages under the same counter
    // nonce.
    EXPECT_NE(c.clientToServer, c.serverToClient);

    // One byte of either hello changes both keys.
    std::string sh2 = R"({"serverId":"s","v":1})";
    // The second hello has the same fields in another order. The transcript therefore has to cover
    // the exact bytes sent, not the parsed values.
    auto t2 = LinkHandshake::transcript(text(ch), text(sh2));
    auto c2 = LinkHandshake::clientKeys(s.clientStatic, s.clientEphemeral, s.serverStatic.publicKey(),
                                        s.serverEphemeral.publicKey(), t2);
    EXPECT_NE(c2.clientToServer, c.clientToServer);
    EXPECT_NE(c2.serverToClient, c.serverToClient);

    // Swapping two agreements on one side breaks the match.
    auto swapped = LinkHandshake::derive({s.clientStatic.agree(s.serverStatic.publicKey()),
                                          s.clientEphemeral.agree(s.serverEphemeral.publicKey()),
                                          s.clientStatic.agree(s.serverEphemeral.publicKey()),
                                          s.clientEphemeral.agree(s.serverStatic.publicKey())},
                                         t);
    EXPECT_NE(swapped, v);
    // Another server identity gives other keys.
    LinkIdentity impostor;
    // Only the server's static key differs here; the ephemeral key and transcript stay the same,
    // so the static key alone must be enough to change the result.
    auto c3 = LinkHandshake::clientKeys(s.clientStatic, s.clientEphemeral, impostor.publicKey(),
                                        s.serverEphemeral.publicKey(), t);
    EXPECT_NE(c3, v);
}

// Gives the same keys on every call: bytes 0 to 31 for one direction and 100 to 131 for the other.
// They share no value, so mixing up the directions can't go unnoticed.
LinkHandshake::Keys someKeys() {
    LinkHandshake::Keys k;
    for (size_t i = 0; i < 32; ++i) {
        k.clientToServer[i] = uint8_t(i);
        k.serverToClient[i] = uint8_t(100 + i);
    }
    return k;
}

TEST(SecureChannel, CountersFlagsAndCompression) {
    // The flag picks the role: true seals with clientToServer, and false opens with it.
    SecureChannel client(someKeys(), true), server(someKeys(), false);
    // Equal bytes would compress very well, so the full size expected below shows that the length
    // threshold decides, not the content.
    Bytes small(1024, 'a');
    auto first = client.seal(small);
    EXPECT_EQ(hexOf(std::span(first).first(8)), "0000000000000000");
    auto second = client.seal(Bytes{1});
    EXPECT_EQ(hexOf(std::span(second).first(8)), "0000000000000001");
    EXPECT_EQ(first.size(), 8 + 1 + 1024 + 16u); // 1024 bytes: never compressed
    EXPECT_EQ(server.open(first), small);
    EXPECT_EQ(server.open(second), Bytes{1});

    // One byte over the threshold, so compression is tried.
    Bytes run(1025, 'x');
    auto packed = client.seal(run);
    EXPECT_LT(packed.size(), 200u); // flag 1
    EXPECT_EQ(server.open(packed), run);

    Bytes noise = LinkHandshake::randomNonce(2000);
    auto raw = client.seal(noise);
    EXPECT_EQ(raw.size(), 8 + 1 + 2000 + 16u); // flag 0: LZFSE does not shrink it
    EXPECT_EQ(server.open(raw), noise);

    // Two client channels from the same keys do not open each other's messages.
    SecureChannel firstClient(someKeys(), true), secondClient(someKeys(), true);
    // Both counters are 0, so the message gets as far as authentication. It fails there because a
    // client opens with serverToClient but this was sealed with clientToServer.
    EXPECT_THROW(secondClient.open(firstClient.seal(Bytes{5})), LinkAuthenticationError);
}

TEST(SecureChannel, TamperReplayAndReorderAreRefused) {
    SecureChannel client(someKeys(), true), server(someKeys(), false);
    auto m0 = client.seal(Bytes{1, 2, 3});
    auto m1 = client.seal(Bytes{4, 5, 6});
    auto m2 = client.seal(Bytes{7});

    // Reordered: message 1 before message 0.
    try {
        server.open(m1);
        FAIL();
    } catch (const LinkError& e) {
        EXPECT_EQ(e.errorDescription(), "Unexpected data from the other side (out of order).");
    }
    // A flipped bit in the ciphertext or the tag: authentication error, counter unchanged.
    for (size_t at : {size_t(9), m0.size() - 1}) {
        // Bytes 0 to 7 are the counter and byte 8 is the encrypted flag, so offset 9 is the first
        // payload byte. The last byte, 27 here, belongs to the tag.
        auto bad = m0;
        bad[at] ^= 0x40;
        EXPECT_THROW(server.open(bad), LinkAuthenticationError);
        EXPECT_EQ(server.receiveCounter(), 0u);
    }
    // A flipped counter bit fails earlier.
    auto badCounter = m0;
    // The counter is big-endian, so this turns 0 into 1 while the server still expects 0.
    badCounter[7] ^= 1;
    EXPECT_THROW(server.open(badCounter), LinkError);
    EXPECT_EQ(server.open(m0), (Bytes{1, 2, 3}));
    // Replayed: refused, and the real next one still opens.
    EXPECT_THROW(server.open(m0), LinkError);
    // This works only because the refused messages left the receive counter alone.
    EXPECT_EQ(server.open(m1), (Bytes{4, 5, 6}));
    EXPECT_EQ(server.open(m2), Bytes{7});

    EXPECT_EQ(LinkError::badFrame("short"), LinkError::badFrame("short"));
    try {
        // The smallest message is 8 + 1 + 16 = 25 bytes. The zero counter is wrong too, as the
        // server now expects 3, so "short" shows that length is checked first.
        server.open(Bytes(24, 0));
        FAIL();
    } catch (const LinkError& e) {
        EXPECT_EQ(e.detail(), "short");
    }
}

TEST(SecureChannel, EmptyPayloadAndUnknownFlag) {
    SecureChannel server(someKeys(), false);
    auto keys = someKeys();
    auto n0 = SecureChannel::nonce(0);
    // The 8 counter bytes serve twice: as the associated data of the seal and as the clear prefix
    // of the message.
    auto c0 = SecureChannel::bytes(0);
    // 25 bytes: counter, flag 0, tag.
    auto body = LinkPrimitives::chachaPolySeal(keys.clientToServer, n0, c0, Bytes{0});
    Bytes sealed(c0.begin(), c0.end());
    sealed.insert(sealed.end(), body.begin(), body.end());
    ASSERT_EQ(sealed.size(), 25u);
    EXPECT_TRUE(server.open(sealed).empty());

    auto c1 = SecureChannel::bytes(1);
    // Sealed with the right key, nonce and counter, so it passes authentication and only the
    // unknown flag 7 can be refused.
    auto flagged = LinkPrimitives::chachaPolySeal(keys.clientToServer, SecureChannel::nonce(1), c1, Bytes{7, 1});
    Bytes bad(c1.begin(), c1.end());
    bad.insert(bad.end(), flagged.begin(), flagged.end());
    try {
        server.open(bad);
        FAIL();
    } catch (const LinkError& e) {
        EXPECT_EQ(e.detail(), "flag");
    }
    EXPECT_EQ(server.receiveCounter(), 2u); // authentic, so the counter moved
}

TEST(SecureChannel, DecompressionIsBounded) {
    SecureChannel client(someKeys(), true), server(someKeys(), false);
    // Bounds the payload after decompression on the receiving side; the client's own limit is
    // unchanged.
    server.setMaxPayload(4096);
    Bytes big(100'000, 'z');
    auto sealed = client.seal(big);
    EXPECT_LT(sealed.size(), 4096u); // small on the wire ...
    try {
        server.open(sealed); // ... but it may not expand past the bound
        FAIL();
    } catch (const LinkError& e) {
        EXPECT_EQ(e.detail(), "compression");
    }
    // The refused message still used up its number. Otherwise the client's next message, number 1,
    // would be out of order.
    EXPECT_EQ(server.receiveCounter(), 1u);
    // Exactly at the limit, which is inclusive.
    Bytes fits(4096, 'z');
    EXPECT_EQ(server.open(client.seal(fits)), fits);
}

TEST(SecureChannel, SealWithinLeavesTheCounterWhenTooLarge) {
    SecureChannel client(someKeys(), true);
    auto noise = LinkHandshake::randomNonce(5000);
    // Random bytes don't shrink, so about 5025 bytes can't fit in 1000. A number spent on a
    // message that is never sent would leave a gap, and the peer would refuse everything after it.
    EXPECT_FALSE(client.sealWithin(noise, 1000));
    EXPECT_EQ(client.sendCounter(), 0u);
    EXPECT_TRUE(client.sealWithin(noise, 6000));
    EXPECT_EQ(client.sendCounter(), 1u);
}

TEST(LinkConstantTimeEqual, Cases) {
    EXPECT_TRUE(linkConstantTimeEqual("123456", "123456"));
    // A matching prefix is not enough; the lengths must agree too.
    EXPECT_FALSE(linkConstantTimeEqual("123456", "12345"));
    EXPECT_FALSE(linkConstantTimeEqual("123456", "123457"));
    EXPECT_TRUE(linkConstantTimeEqual("", ""));
}

TEST(LinkError, Texts) {
    EXPECT_EQ(LinkError::handshake("").errorDescription(), "Couldn't set up a secure connection: ");
    // Server text is shown as it came, with no prefix, unlike the handshake and frame errors.
    EXPECT_EQ(LinkError::server("").errorDescription(), "");
    EXPECT_EQ(LinkError::badFrame("size 0").errorDescription(), "Unexpected data from the other side (size 0).");
    // Equality compares the text as well as the kind.
    EXPECT_NE(LinkError::server("a"), LinkError::server("b"));
    EXPECT_EQ(LinkError::closed(), LinkError::closed());
    EXPECT_EQ(LinkError::timedOut().errorDescription(), "Your Mac didn't answer in time.");
    EXPECT_EQ(std::string(LinkError::serverKeyChanged().what()),
              "This Mac's identity changed since you paired. Pair again to continue.");
    EXPECT_EQ(LinkError::notPaired().errorDescription(), "This phone isn't paired with that Mac.");
}

} // namespace
} // namespace didid
