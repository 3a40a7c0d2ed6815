#include "core/util/Random.h"
#include "link/Lzfse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace didid {
namespace {

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

void putLE32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Inputs of several shapes: text, runs, noise, mixtures, sizes around block limits.
std::vector<Bytes> samples() {
    std::vector<Bytes> out;
    out.push_back(bytesOf("a"));
    out.push_back(bytesOf("abcabcabcabcabcabcabcabcabcabc"));
    out.push_back(Bytes(1025, 'x'));
    std::string json;
    for (int i = 0; i < 400; ++i)
        json += R"({"id":")" + std::to_string(i * 7919) + R"(","title":"Task number )" + std::to_string(i) +
                R"(","status":"inProgress","labels":["a","b"]},)";
    out.push_back(bytesOf(json));
    SeededRandom rng(42);
    Bytes noise(5000);
    rng.fill(noise);
    out.push_back(noise);
    Bytes mixed;
    for (int i = 0; i < 60; ++i) {
        Bytes chunk(997);
        rng.fill(chunk);
        mixed.insert(mixed.end(), chunk.begin(), chunk.end());
        mixed.insert(mixed.end(), chunk.begin(), chunk.begin() + 500);
        mixed.insert(mixed.end(), 3000, uint8_t(i));
    }
    out.push_back(mixed);                    // several LZFSE blocks, long matches
    out.push_back(Bytes(300'000, 'q'));      // matches far longer than one triple
    Bytes lowEntropy(120'000);               // many literals: splits on the literal budget
    for (size_t i = 0; i < lowEntropy.size(); ++i) lowEntropy[i] = uint8_t("ab"[(i * 2654435761u >> 7) & 1]);
    out.push_back(lowEntropy);
    return out;
}

TEST(Lzfse, EveryBlockKindRoundTrips) {
    using K = Lzfse::BlockKind;
    for (const auto& input : samples()) {
        for (K kind : {K::automatic, K::raw, K::lzvn, K::v1, K::v2}) {
            if (kind == K::lzvn && input.size() > 70'000) continue; // LZVN serves small inputs
            auto stream = Lzfse::encode(input, kind);
            auto back = Lzfse::decode(stream, input.size());
            ASSERT_EQ(back, input) << "kind " << int(kind) << ", size " << input.size();
        }
    }
}

TEST(Lzfse, AutomaticStreamsAreSmallerForRedundantInput) {
    auto s = samples();
    EXPECT_LT(Lzfse::encode(s[2]).size(), 100u);
    EXPECT_LT(Lzfse::encode(s[3]).size(), s[3].size() / 4);
    EXPECT_EQ(Lzfse::encode(s[4]).size(), s[4].size() + 12); // noise: one raw block
}

TEST(Lzfse, HandBuiltRawAndEndStreams) {
    Bytes stream = bytesOf("bvx-");
    putLE32(stream, 5);
    auto hello = bytesOf("hello");
    stream.insert(stream.end(), hello.begin(), hello.end());
    auto second = bytesOf("bvx-");
    stream.insert(stream.end(), second.begin(), second.end());
    putLE32(stream, 1);
    stream.push_back('!');
    auto end = bytesOf("bvx$");
    stream.insert(stream.end(), end.begin(), end.end());
    EXPECT_EQ(Lzfse::decode(stream, 100), bytesOf("hello!"));
    EXPECT_TRUE(Lzfse::decode(bytesOf("bvx$"), 0).empty());
}

TEST(Lzfse, HandBuiltLzvnStream) {
    // "abcd" as small literals, a small-distance match (L=0, M=8, D=4), two literals and a
    // previous-distance match of 3, then the end instruction.
    Bytes payload = {0xE4, 'a', 'b', 'c', 'd', // 1110LLLL
                     0x28, 0x04,               // LLMMMDDD: L 0, M 5+3, D 4
                     0x86, 'x', 'y',           // LLMMM110: L 2, M 0+3, previous distance
                     0x06, 0, 0, 0, 0, 0, 0, 0};
    std::string expected = "abcd" "abcdabcd" "xy" "cdx";
    Bytes stream = bytesOf("bvxn");
    putLE32(stream, uint32_t(expected.size()));
    putLE32(stream, uint32_t(payload.size()));
    stream.insert(stream.end(), payload.begin(), payload.end());
    auto end = bytesOf("bvx$");
    stream.insert(stream.end(), end.begin(), end.end());
    EXPECT_EQ(Lzfse::decode(stream, 100), bytesOf(expected));
}

// A v1 block whose four tables each give one symbol all their states, so no bits are read:
// four literals "xxxx", then one triple L 4, M 8, D 1.
Bytes singleSymbolV1() {
    Bytes b = bytesOf("bvx1");
    putLE32(b, 12); // raw bytes
    putLE32(b, 0);  // payload bytes
    putLE32(b, 4);  // literals
    putLE32(b, 1);  // matches
    putLE32(b, 0);  // literal payload
    putLE32(b, 0);  // lmd payload
    putLE32(b, 0);  // literal bits
    for (int i = 0; i < 4; ++i) b.push_back(0), b.push_back(0);
    putLE32(b, 0); // lmd bits
    for (int i = 0; i < 3; ++i) b.push_back(0), b.push_back(0);
    std::vector<uint16_t> freq(360, 0);
    freq[4] = 64;             // L symbol 4 → 4
    freq[20 + 8] = 64;        // M symbol 8 → 8
    freq[40 + 1] = 256;       // D symbol 1 → 1
    freq[104 + 'x'] = 1024;   // literal 'x'
    for (auto f : freq) b.push_back(uint8_t(f)), b.push_back(uint8_t(f >> 8));
    b.push_back(0), b.push_back(0); // the header's size is 772, its fields end at 770
    EXPECT_EQ(b.size(), 772u);
    auto end = bytesOf("bvx$");
    b.insert(b.end(), end.begin(), end.end());
    return b;
}

TEST(Lzfse, HandBuiltV1AndV2Blocks) {
    auto v1 = singleSymbolV1();
    EXPECT_EQ(Lzfse::decode(v1, 100), Bytes(12, 'x'));

    // The same block with the packed v2 header.
    Bytes v2 = bytesOf("bvx2");
    putLE32(v2, 12);
    auto put64 = [&](uint64_t v) {
        putLE32(v2, uint32_t(v));
        putLE32(v2, uint32_t(v >> 32));
    };
    put64(uint64_t(4) | uint64_t(0) << 20 | uint64_t(1) << 40 | uint64_t(7) << 60); // literal bits 0 stored as 7
    put64(uint64_t(0) << 40 | uint64_t(7) << 60);
    // Frequencies: 360 values, mostly 0 (2 bits "00"); 64 and 256 and 1024 use 14 bits.
    std::vector<uint16_t> freq(360, 0);
    freq[4] = 64;
    freq[28] = 64;
    freq[41] = 256;
    freq[104 + 'x'] = 1024;
    Bytes table;
    uint64_t acc = 0;
    int n = 0;
    for (auto f : freq) {
        uint32_t code = f == 0 ? 0 : 15 + ((uint32_t(f) - 24) << 4);
        int bits = f == 0 ? 2 : 14;
        acc |= uint64_t(code) << n;
        n += bits;
        while (n >= 8) table.push_back(uint8_t(acc)), acc >>= 8, n -= 8;
    }
    if (n) table.push_back(uint8_t(acc));
    put64(uint64_t(32 + table.size()));
    v2.insert(v2.end(), table.begin(), table.end());
    auto end = bytesOf("bvx$");
    v2.insert(v2.end(), end.begin(), end.end());
    EXPECT_EQ(Lzfse::decode(v2, 100), Bytes(12, 'x'));
}

Bytes fixture(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "lzfse";
    if (const char* support = std::getenv("DIDID_TEST_SUPPORT_DIR")) dir = std::filesystem::path(support) / "lzfse";
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + (dir / name).string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Streams written by hand from the format's definition (lzfse/make_streams.py), as a peer's
// encoder would write them: every block kind, alone and one after another in one stream.
TEST(Lzfse, ForeignStreamsOfEveryBlockKindDecode) {
    const Bytes expected = fixture("expected.txt");
    const std::pair<const char*, const char*> cases[] = {{"raw.lzfse", "bvx-"}, {"lzvn.lzfse", "bvxn"},
                                                         {"v1.lzfse", "bvx1"},  {"v2.lzfse", "bvx2"},
                                                         {"mixed.lzfse", "bvx-"}};
    for (const auto& [name, magic] : cases) {
        Bytes stream = fixture(name);
        ASSERT_GE(stream.size(), 4u) << name;
        EXPECT_EQ(std::string(stream.begin(), stream.begin() + 4), magic) << name;
        try {
            EXPECT_EQ(Lzfse::decode(stream, expected.size()), expected) << name;
        } catch (const LzfseError& e) {
            ADD_FAILURE() << name << ": " << e.what();
        }
    }
}

TEST(Lzfse, V1HeadersAre772Bytes) {
    // Our own v1 block carries the header the format defines, which a peer's decoder reads.
    const Bytes input(5000, 'z');
    Bytes stream = Lzfse::encode(input, Lzfse::BlockKind::v1);
    ASSERT_GE(stream.size(), 772u + 4);
    const uint32_t literalPayload = uint32_t(stream[20]) | uint32_t(stream[21]) << 8 | uint32_t(stream[22]) << 16 |
                                    uint32_t(stream[23]) << 24;
    const uint32_t lmdPayload = uint32_t(stream[24]) | uint32_t(stream[25]) << 8 | uint32_t(stream[26]) << 16 |
                                uint32_t(stream[27]) << 24;
    EXPECT_EQ(stream.size(), 772u + literalPayload + lmdPayload + 4);
}

TEST(Lzfse, MalformedStreamsAreRefused) {
    auto good = Lzfse::encode(samples()[3], Lzfse::BlockKind::v2);
    std::vector<Bytes> bad = {
        {},
        bytesOf("bvx"),
        bytesOf("bvx?"),
        Bytes(good.begin(), good.end() - 4),               // no end marker
        Bytes(good.begin(), good.begin() + 40),            // truncated block
    };
    Bytes trailing = good;
    trailing.push_back(0);
    bad.push_back(trailing);
    Bytes rawTooLong = bytesOf("bvx-");
    putLE32(rawTooLong, 0xFFFFFFF0u);
    bad.push_back(rawTooLong);
    Bytes lzvnUndefined = bytesOf("bvxn");
    putLE32(lzvnUndefined, 1);
    putLE32(lzvnUndefined, 1);
    lzvnUndefined.push_back(0x1E);
    auto end = bytesOf("bvx$");
    lzvnUndefined.insert(lzvnUndefined.end(), end.begin(), end.end());
    bad.push_back(lzvnUndefined);
    Bytes lzvnFarMatch = bytesOf("bvxn");
    putLE32(lzvnFarMatch, 4);
    Bytes p = {0x00, 0x09, 0x06, 0, 0, 0, 0, 0, 0, 0}; // match at distance 9 in empty output
    putLE32(lzvnFarMatch, uint32_t(p.size()));
    lzvnFarMatch.insert(lzvnFarMatch.end(), p.begin(), p.end());
    lzvnFarMatch.insert(lzvnFarMatch.end(), end.begin(), end.end());
    bad.push_back(lzvnFarMatch);
    for (const auto& b : bad) EXPECT_THROW(Lzfse::decode(b, 1 << 20), LzfseError) << b.size();

    // Flipping bytes anywhere never crashes: it decodes to something or is refused.
    SeededRandom rng(7);
    for (int i = 0; i < 300; ++i) {
        Bytes m = good;
        uint8_t r[3];
        rng.fill(r);
        m[(size_t(r[0]) << 8 | r[1]) % m.size()] ^= uint8_t(r[2] | 1);
        try {
            Lzfse::decode(m, 1 << 20);
        } catch (const LzfseError&) {
        }
    }
}

TEST(Lzfse, OutputIsCappedBeforeItIsMade) {
    Bytes bomb = Lzfse::encode(Bytes(2'000'000, 0), Lzfse::BlockKind::v2);
    EXPECT_LT(bomb.size(), 20'000u);
    EXPECT_THROW(Lzfse::decode(bomb, 1'999'999), LzfseError);
    EXPECT_EQ(Lzfse::decode(bomb, 2'000'000).size(), 2'000'000u);
    // A block header claiming more than the cap fails before any output.
    Bytes claim = bytesOf("bvx1");
    putLE32(claim, 0xFFFFFFFFu);
    claim.resize(772, 0);
    auto end = bytesOf("bvx$");
    claim.insert(claim.end(), end.begin(), end.end());
    EXPECT_THROW(Lzfse::decode(claim, 1 << 20), LzfseError);
}

} // namespace
} // namespace didid
