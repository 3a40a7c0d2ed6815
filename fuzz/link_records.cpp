// Decoding of the companion link's records and messages from JSON text, and the phone's
// pairing-link parser. Only decoding errors escape; whatever decodes writes back and reads
// back equal.

#include "link/LinkMessages.h"
#include "link/LinkPairing.h"
#include "link/LinkText.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz_link_records {

// The do/while makes the check a single statement, so it can stand under an unbraced if. The abort
// is what the fuzzer records as a crash.
#define LINK_FUZZ_CHECK(condition)                                                                             \
    do {                                                                                                       \
        if (!(condition)) {                                                                                    \
            std::fprintf(stderr, "fuzz property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);        \
            std::abort();                                                                                      \
        }                                                                                                      \
    } while (0)

using namespace didid;

// Decodes, encodes and decodes again, then compares the two values, not the texts: the input may
// differ from the written form in spacing or key order.
template <class T> void check(std::string_view text) {
    T value;
    try {
        value = LinkCoding::decode<T>(text);
    } catch (const LinkDecodingError&) {
        return;
    }
    std::string written;
    try {
        written = LinkCoding::encode(value);
    } catch (const LinkEncodingError&) {
        // A value may decode and yet have no written form; that ends the check without a failure.
        return;
    }
    // Outside any try on purpose: text that the encoder wrote must decode, so an error here
    // escapes and counts as a failure.
    auto back = LinkCoding::decode<T>(written);
    LINK_FUZZ_CHECK(back == value);
    // Equal values must have equal hashes, or hash-based lookups and change checks would treat
    // them as different.
    LINK_FUZZ_CHECK(linkHash(back) == linkHash(value));
}


DIDID_FUZZ_TARGET(link_records) {
    // Without this guard size - 1 would wrap around for an empty input. A single byte is enough
    // and gives an empty text.
    if (size < 1) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The first byte picks the type by its remainder: 'A' is 65, and 65 % 16 = 1 picks LinkCall.
    // Renumbering the cases changes what saved inputs test.
    switch (data[0] % 16) {
    case 0: check<LinkFrame>(text); break;
    case 1: check<LinkCall>(text); break;
    case 2: check<LinkReply>(text); break;
    case 3: check<LinkPush>(text); break;
    case 4: check<LinkSnapshot>(text); break;
    case 5: check<LinkHome>(text); break;
    case 6: check<LinkInboxItem>(text); break;
    case 7: check<LinkTaskDetail>(text); break;
    case 8: check<LinkLive>(text); break;
    case 9: check<LinkTranscript>(text); break;
    case 10: check<ClientHello>(text); break;
    case 11: check<ServerHello>(text); break;
    case 12: check<LinkDecision>(text); break;
    case 13: check<LinkFile>(text); break;
    case 14:
        if (auto p = LinkPairingPayload::fromString(text)) {
            LINK_FUZZ_CHECK(p->publicKey.size() == 32);
            bool hostsRoundTrip = true;
            // One empty host or one with a comma turns the URL comparison off for the whole
            // payload. An empty host list leaves it on.
            for (const auto& h : p->hosts) hostsRoundTrip &= !h.empty() && h.find(',') == std::string::npos;
            if (hostsRoundTrip) LINK_FUZZ_CHECK(LinkPairingPayload::fromUrl(p->url()) == p);
        }
        break;
    case 15: (void)PrettyLinks::markdown(text); break;
    }
    return 0;
}

} // namespace fuzz_link_records
