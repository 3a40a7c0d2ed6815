// The companion link's receiving path from raw bytes: frame prefixes, the clear hello,
// unsealing, the flag byte and LZFSE decompression, then the envelope. Only the link's own
// errors may escape; an opened message must be exactly what was sealed.

#include "link/LinkCrypto.h"
#include "link/LinkError.h"
#include "link/LinkMessages.h"
#include "link/LinkSocket.h"
#include "link/Lzfse.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz_link_frames {

#define LINK_FUZZ_CHECK(condition)                                                                             \
    do {                                                                                                       \
        if (!(condition)) {                                                                                    \
            std::fprintf(stderr, "fuzz property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);        \
            std::abort();                                                                                      \
        }                                                                                                      \
    } while (0)

using namespace didid;

LinkHandshake::Keys fixedKeys() {
    LinkHandshake::Keys k;
    for (size_t i = 0; i < 32; ++i) {
        k.clientToServer[i] = uint8_t(i * 7 + 1);
        k.serverToClient[i] = uint8_t(i * 11 + 3);
    }
    return k;
}

// The computer's checks of a clear hello.
void hello(std::span<const uint8_t> payload) {
    try {
        auto h = LinkCoding::decode<ClientHello>(payload);
        (void)(h.staticKey.size() == 32 && h.ephemeralKey.size() == 32);
    } catch (const LinkDecodingError&) {
    }
}

// What the computer does with a decoded-or-not frame payload.
void envelope(std::span<const uint8_t> plain) {
    try {
        auto frame = LinkCoding::decode<LinkFrame>(plain);
        auto again = LinkCoding::decode<LinkFrame>(LinkCoding::encode(frame));
        LINK_FUZZ_CHECK(again == frame);
    } catch (const LinkDecodingError&) {
        (void)linkCallEnvelopeId(plain);
    } catch (const LinkEncodingError&) {
    }
}

// A body under a valid tag: exercises the flag byte and decompression, bounded as before
// pairing.
void authenticBody(std::span<const uint8_t> body) {
    if (body.empty()) return;
    auto keys = fixedKeys();
    auto counter = SecureChannel::bytes(0);
    auto sealedBody = LinkPrimitives::chachaPolySeal(keys.clientToServer, SecureChannel::nonce(0), counter, body);
    Bytes sealed(counter.begin(), counter.end());
    sealed.insert(sealed.end(), sealedBody.begin(), sealedBody.end());
    SecureChannel server(keys, false);
    server.setMaxPayload(65536);
    try {
        Bytes plain = server.open(sealed);
        LINK_FUZZ_CHECK(plain.size() <= 65536);
        if (body[0] == 0) LINK_FUZZ_CHECK(plain == Bytes(body.begin() + 1, body.end()));
        envelope(plain);
    } catch (const LinkError& e) {
        LINK_FUZZ_CHECK(e.kind() == LinkError::Kind::badFrame);
    }
    LINK_FUZZ_CHECK(server.receiveCounter() == 1);
}

// Forged sealed messages never open.
void forged(std::span<const uint8_t> sealed) {
    SecureChannel server(fixedKeys(), false);
    try {
        server.open(sealed);
        LINK_FUZZ_CHECK(false);
    } catch (const LinkError&) {
    } catch (const LinkAuthenticationError&) {
    }
    LINK_FUZZ_CHECK(server.receiveCounter() == 0);
}

// What the computer seals, the phone opens, compressed or not.
void roundTrip(std::span<const uint8_t> payload) {
    SecureChannel server(fixedKeys(), false), client(fixedKeys(), true);
    LINK_FUZZ_CHECK(client.open(server.seal(payload)) == Bytes(payload.begin(), payload.end()));
    auto stream = Lzfse::encode(payload);
    LINK_FUZZ_CHECK(Lzfse::decode(stream, payload.size()) == Bytes(payload.begin(), payload.end()));
}


DIDID_FUZZ_TARGET(link_frames) {
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 6;
    std::span<const uint8_t> rest(data + 1, size - 1);
    switch (mode) {
    case 0: { // a stream of frames
        size_t at = 0;
        while (rest.size() - at >= 4) {
            size_t n = 0;
            try {
                n = linkFrameLength(std::span<const uint8_t, 4>(rest.data() + at, 4), 65536);
            } catch (const LinkError& e) {
                LINK_FUZZ_CHECK(e.kind() == LinkError::Kind::badFrame);
                break;
            }
            at += 4;
            if (rest.size() - at < n) break;
            auto payload = rest.subspan(at, n);
            hello(payload);
            forged(payload);
            at += n;
        }
        break;
    }
    case 1: hello(rest); break;
    case 2: authenticBody(rest); break;
    case 3:
        try {
            auto out = Lzfse::decode(rest, 1 << 20);
            LINK_FUZZ_CHECK(out.size() <= (1u << 20));
        } catch (const LzfseError&) {
        }
        break;
    case 4: envelope(rest); break;
    case 5: roundTrip(rest); break;
    }
    return 0;
}

} // namespace fuzz_link_frames
