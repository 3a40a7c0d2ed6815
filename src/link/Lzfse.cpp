/*
 * Compresses bytes into an LZFSE stream and expands such streams again. A stream is a run of
 * blocks, each starting with a four-byte magic, closed by an end marker. Lzfse::decode walks the
 * blocks and sends each to a raw copy, decodeLzvn or decodeFseBlock, all appending to one bounded
 * Output, so a match can reach into earlier blocks. Lzfse::encode finds greedy matches with
 * MatchFinder and writes them through LzvnWriter or writeFseBlock. The entropy coder writes its
 * symbols last to first, because the decoder reads the bits backwards from the end; tables, bit
 * order and header fields must therefore change on both sides together.
 */
#include "link/Lzfse.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace didid {

namespace {

// The values are read by load32 with the low byte first, so 0x62, "b", is the first byte in the
// stream.
constexpr uint32_t kEndOfStream = 0x24787662; // "bvx$"
constexpr uint32_t kRawBlock = 0x2d787662;    // "bvx-"
constexpr uint32_t kV1Block = 0x31787662;     // "bvx1"
constexpr uint32_t kV2Block = 0x32787662;     // "bvx2"
constexpr uint32_t kLzvnBlock = 0x6e787662;   // "bvxn"

constexpr int kLSymbols = 20, kMSymbols = 20, kDSymbols = 64, kLiteralSymbols = 256;
// The state counts must stay powers of two, because the table builders derive bit counts from
// their leading zeros.
constexpr int kLStates = 64, kMStates = 64, kDStates = 256, kLiteralStates = 1024;
constexpr uint32_t kMatchesPerBlock = 10000, kLiteralsPerBlock = 40000;
// Each limit is the last base plus its largest extra value: 60 + 255 = 315, 312 + 2047 = 2359 and
// 229372 + 32767 = 262139. Longer runs and matches are split in fseBlocks.
constexpr int32_t kMaxL = 315, kMaxM = 2359, kMaxD = 262139;
// The v1 header's fields end at byte 770; the format pads the header to 772 bytes.
constexpr size_t kV1HeaderSize = 772, kV2FixedSize = 32;
constexpr size_t kLzvnThreshold = 4096;
constexpr int kFreqCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;

// A value is coded as a symbol plus extra bits: value = base + extra. The ranges must join without
// gaps: symbol 16 has 2 extra bits and covers 16..19, so the next base is 20.
constexpr uint8_t kLExtraBits[kLSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr int32_t kLBase[kLSymbols] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr uint8_t kMExtraBits[kMSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr int32_t kMBase[kMSymbols] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312};
constexpr uint8_t kDExtraBits[kDSymbols] = {0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,
                                            4,  4,  4,  4,  5,  5,  5,  5,  6,  6,  6,  6,  7,  7,  7,  7,
                                            8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 11, 11, 11, 11,
                                            12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};
// Symbol 0, distance 0, is not a real distance; it tells the decoder to reuse the previous one.
constexpr int32_t kDBase[kDSymbols] = {
    0,     1,     2,     3,     4,     6,     8,     10,    12,    16,    20,     24,     28,     36,     44,     52,
    60,    76,    92,    108,   124,   156,   188,   220,   252,   316,   380,    444,    508,    636,    764,    892,
    1020,  1276,  1532,  1788,  2044,  2556,  3068,  3580,  4092,  5116,  6140,   7164,   8188,   10236,  12284,  14332,
    16380, 20476, 24572, 28668, 32764, 40956, 49148, 57340, 65532, 81916, 98300, 114684, 131068, 163836, 196604, 229372};

[[noreturn]] void fail(const char* why) { throw LzfseError(std::string("Malformed LZFSE stream: ") + why); }

// Assembling from single bytes makes the result independent of the machine's byte order and of the
// pointer's alignment.
uint32_t load32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t load16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint64_t load64(const uint8_t* p) { return uint64_t(load32(p)) | uint64_t(load32(p + 4)) << 32; }
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put64(Bytes& b, uint64_t v) {
    put32(b, uint32_t(v));
    put32(b, uint32_t(v >> 32));
}

// The builtin is undefined for 0, so the table builders skip symbols whose frequency is 0 before
// calling it.
int clz32(uint32_t v) { return __builtin_clz(v); }

// ---------------------------------------------------------------- output with bounds

class Output {
public:
    // Keeps a reference to the caller's buffer, which has to outlive this object. The size never
    // passes max_, since each block is announced to reserveBlock first and then held to its own
    // limit; this keeps the subtractions below from wrapping.
    Output(Bytes& out, size_t max) : out_(out), max_(max) {}
    size_t size() const { return out_.size(); }
    // Checks the budget and allocates nothing, so a header that declares a huge size does not by
    // itself claim memory.
    void reserveBlock(size_t n) {
        if (n > max_ - out_.size()) fail("output larger than allowed");
    }
    // `limit` is an absolute output size, the end of the current block, and not a byte count.
    void append(std::span<const uint8_t> bytes, size_t limit) {
        if (bytes.size() > limit - out_.size()) fail("block output overruns its size");
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    void copyMatch(int64_t distance, int64_t length, size_t limit) {
        // The early return comes before the distance check because a literal-only step has length
        // 0 and its distance means nothing.
        if (length == 0) return;
        // The distance is measured against the whole output so far, not just the current block.
        if (distance <= 0 || uint64_t(distance) > out_.size()) fail("match distance out of range");
        if (uint64_t(length) > limit - out_.size()) fail("block output overruns its size");
        size_t from = out_.size() - size_t(distance);
        // The copy must go byte by byte, since source and target overlap when the distance is
        // shorter than the length: distance 1 and length 5 repeat the last byte five times.
        for (int64_t i = 0; i < length; ++i) out_.push_back(out_[from + size_t(i)]);
    }

private:
    Bytes& out_;
    size_t max_;
};

// ---------------------------------------------------------------- FSE decoding

// Bits written forwards are read backwards, most recently written first.
class BackwardBits {
public:
    // `finalBits` is 0 when the last byte is full, otherwise minus the number of unused top bits
    // in it. With -3 eight bytes are loaded and 61 bits count. A payload shorter than the load
    // makes it take in bytes that lie before the payload, which is why `lowest` is the start of
    // the stream.
    BackwardBits(const uint8_t* lowest, const uint8_t* end, int32_t finalBits) : lowest_(lowest), p_(end) {
        if (finalBits != 0) {
            if (end - lowest < 8 || finalBits < -8 || finalBits > 0) fail("bit stream");
            p_ = end - 8;
            accum_ = load64(p_);
            nbits_ = finalBits + 64;
        } else {
            // Seven bytes rather than eight keep nbits_ below 64, as the shift in the padding
            // check requires.
            if (end - lowest < 7) fail("bit stream");
            p_ = end - 7;
            accum_ = 0;
            for (int i = 6; i >= 0; --i) accum_ = (accum_ << 8) | p_[i];
            nbits_ = 56;
        }
        // The bits above nbits_ are the padding of the last byte and must be zero; the range test
        // comes first so that the shift is defined.
        if (nbits_ < 56 || nbits_ >= 64 || (accum_ >> nbits_) != 0) fail("bit stream padding");
    }

    // Takes the top n bits of the accumulator, refilling at its low end with the byte below p_.
    // That reverses ForwardBits::push: the value pushed last comes out first.
    uint64_t pull(int n) {
        if (n == 0) return 0;
        while (nbits_ < n) {
            if (p_ == lowest_) fail("bit stream exhausted");
            accum_ = (accum_ << 8) | *--p_;
            nbits_ += 8;
        }
        nbits_ -= n;
        uint64_t result = accum_ >> nbits_;
        // Clears the bits just returned. Zero remaining bits need their own case, as a shift by 64
        // is undefined.
        accum_ &= nbits_ == 0 ? 0 : (~uint64_t(0) >> (64 - nbits_));
        return result;
    }

private:
    const uint8_t* lowest_;
    const uint8_t* p_;
    uint64_t accum_ = 0;
    int nbits_ = 0;
};

// One decoder state: emit `symbol`, pull `bits` bits and add them to `delta` for the next state.
// An entry that no symbol claims stays invalid, and decodeSymbol rejects it.
struct SymbolEntry {
    bool valid = false;
    uint8_t bits = 0;
    uint8_t symbol = 0;
    int32_t delta = 0;
};

// Like SymbolEntry, but with the extra bits of the value folded into the same pull: totalBits =
// state bits + valueBits.
struct ValueEntry {
    bool valid = false;
    uint8_t totalBits = 0;
    uint8_t valueBits = 0;
    int32_t delta = 0;
    int32_t base = 0;
};

// The sum may fall short of nstates, leaving invalid entries, but must not exceed it, because the
// table builders write one entry per unit of frequency into nstates slots.
void checkFrequencies(const uint16_t* freq, int nsymbols, int nstates) {
    uint32_t sum = 0;
    for (int i = 0; i < nsymbols; ++i) sum += freq[i];
    if (sum > uint32_t(nstates)) fail("frequency table");
}

// Gives each symbol f consecutive states whose successor ranges together cover every state once.
// With 1024 states and f = 5, k = 8 and j0 = 3: the first three entries pull 8 bits from deltas
// 256, 512 and 768, the last two pull 7 bits from 0 and 128. Expects frequencies that passed
// checkFrequencies.
std::vector<SymbolEntry> symbolTable(const uint16_t* freq, int nsymbols, int nstates) {
    std::vector<SymbolEntry> t(static_cast<size_t>(nstates));
    int nclz = clz32(uint32_t(nstates));
    size_t at = 0;
    for (int i = 0; i < nsymbols; ++i) {
        int f = freq[i];
        if (f == 0) continue;
        int k = clz32(uint32_t(f)) - nclz;
        int j0 = ((2 * nstates) >> k) - f;
        for (int j = 0; j < f; ++j, ++at) {
            SymbolEntry e;
            e.valid = true;
            e.symbol = uint8_t(i);
            if (j < j0) {
                e.bits = uint8_t(k);
                e.delta = ((f + j) << k) - nstates;
            } else {
                e.bits = uint8_t(k - 1);
                e.delta = (j - j0) << (k - 1);
            }
            t[at] = e;
        }
    }
    return t;
}

// Follows the same split as symbolTable and adds the extra bits. For the L table with 64 states,
// symbol 16 (base 16, 2 extra bits) and f = 5, the first entry has k = 4, totalBits 6 and delta
// 16.
std::vector<ValueEntry> valueTable(const uint16_t* freq, int nsymbols, int nstates, const uint8_t* extraBits,
                                   const int32_t* base) {
    std::vector<ValueEntry> t(static_cast<size_t>(nstates));
    int nclz = clz32(uint32_t(nstates));
    size_t at = 0;
    for (int i = 0; i < nsymbols; ++i) {
        int f = freq[i];
        if (f == 0) continue;
        int k = clz32(uint32_t(f)) - nclz;
        int j0 = ((2 * nstates) >> k) - f;
        for (int j = 0; j < f; ++j, ++at) {
            ValueEntry e;
            e.valid = true;
            e.valueBits = extraBits[i];
            e.base = base[i];
            if (j < j0) {
                e.totalBits = uint8_t(k + extraBits[i]);
                e.delta = ((f + j) << k) - nstates;
            } else {
                e.totalBits = uint8_t(k - 1 + extraBits[i]);
                e.delta = (j - j0) << (k - 1);
            }
            t[at] = e;
        }
    }
    return t;
}

uint8_t decodeSymbol(uint32_t& state, const std::vector<SymbolEntry>& t, BackwardBits& in) {
    // The entry is checked on each step, because a table that was not completely filled can send
    // the state to an unclaimed slot.
    if (state >= t.size() || !t[state].valid) fail("decoder state");
    const auto& e = t[state];
    state = uint32_t(e.delta + int32_t(in.pull(e.bits)));
    return e.symbol;
}

int32_t decodeValue(uint32_t& state, const std::vector<ValueEntry>& t, BackwardBits& in) {
    if (state >= t.size() || !t[state].valid) fail("decoder state");
    const auto& e = t[state];
    // One pull holds the state bits on top and the value bits below. Pulling 110110 with valueBits
    // 2, delta 16 and base 16 gives state 16 + 13 = 29 and value 16 + 2 = 18.
    uint64_t bits = in.pull(e.totalBits);
    state = uint32_t(e.delta + int32_t(bits >> e.valueBits));
    return e.base + int32_t(bits & ((uint64_t(1) << e.valueBits) - 1));
}

// The common form of both header versions, so decodeFseBlock needs no knowledge of which one was
// read. The encoder fills the same struct before writing either version.
struct BlockHeader {
    uint32_t rawBytes = 0;
    uint32_t literals = 0;
    uint32_t matches = 0;
    uint32_t literalPayload = 0;
    uint32_t lmdPayload = 0;
    int32_t literalBits = 0;
    std::array<uint16_t, 4> literalState{};
    int32_t lmdBits = 0;
    uint16_t lState = 0, mState = 0, dState = 0;
    std::array<uint16_t, kFreqCount> freq{}; // l, m, d, literal
    // The four tables lie end to end in `freq`, starting at 0, 20, 40 and 104; writeFseBlock
    // normalizes into the same offsets.
    const uint16_t* lFreq() const { return freq.data(); }
    const uint16_t* mFreq() const { return freq.data() + kLSymbols; }
    const uint16_t* dFreq() const { return freq.data() + kLSymbols + kMSymbols; }
    const uint16_t* literalFreq() const { return freq.data() + kLSymbols + kMSymbols + kDSymbols; }
};

// Does no length check; the caller must have kV1HeaderSize bytes at `p`. The total payload size at
// offset 8 is skipped, as decode adds up the two separate sizes instead.
BlockHeader readV1(const uint8_t* p) {
    BlockHeader h;
    h.rawBytes = load32(p + 4);
    h.literals = load32(p + 12);
    h.matches = load32(p + 16);
    h.literalPayload = load32(p + 20);
    h.lmdPayload = load32(p + 24);
    h.literalBits = int32_t(load32(p + 28));
    for (int i = 0; i < 4; ++i) h.literalState[size_t(i)] = load16(p + 32 + 2 * i);
    h.lmdBits = int32_t(load32(p + 40));
    h.lState = load16(p + 44);
    h.mState = load16(p + 46);
    h.dState = load16(p + 48);
    for (int i = 0; i < kFreqCount; ++i) h.freq[size_t(i)] = load16(p + 50 + 2 * i);
    return h;
}

// `bits` must stay below 64 for the shift to be defined; the widest field read here has 32.
uint64_t field(uint64_t v, int offset, int bits) { return (v >> offset) & ((uint64_t(1) << bits) - 1); }

// Decodes one frequency from a variable-length code whose low five bits tell its length. For 39,
// binary 00100111, the index is 7, the length 8 and the value 8 + 2 = 10. The -1 entries belong to
// the 8-bit and 14-bit codes, which return before the value table is used. freqCode is the
// inverse.
int freqValue(uint32_t bits, int& nbits) {
    static constexpr int8_t nbitsTable[32] = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
                                              2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
    static constexpr int8_t valueTable[32] = {0, 2, 1, 4, 0, 3, 1, -1, 0, 2, 1, 5, 0, 3, 1, -1,
                                              0, 2, 1, 6, 0, 3, 1, -1, 0, 2, 1, 7, 0, 3, 1, -1};
    uint32_t b = bits & 31;
    nbits = nbitsTable[b];
    if (nbits == 8) return 8 + int((bits >> 4) & 0xF);
    if (nbits == 14) return 24 + int((bits >> 4) & 0x3FF);
    return valueTable[b];
}

// The packed v2 header; `size` receives the header's length.
BlockHeader readV2(const uint8_t* p, size_t available, size_t& size) {
    if (available < kV2FixedSize) fail("truncated header");
    BlockHeader h;
    h.rawBytes = load32(p + 4);
    uint64_t v0 = load64(p + 8), v1 = load64(p + 16), v2 = load64(p + 24);
    h.literals = uint32_t(field(v0, 0, 20));
    h.literalPayload = uint32_t(field(v0, 20, 20));
    h.matches = uint32_t(field(v0, 40, 20));
    // The three stored bits carry a bias of 7, so 0..7 stands for -7..0, the range
    // ForwardBits::finish returns.
    h.literalBits = int32_t(field(v0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i) h.literalState[size_t(i)] = uint16_t(field(v1, 10 * i, 10));
    h.lmdPayload = uint32_t(field(v1, 40, 20));
    h.lmdBits = int32_t(field(v1, 60, 3)) - 7;
    size = size_t(field(v2, 0, 32));
    h.lState = uint16_t(field(v2, 32, 10));
    h.mState = uint16_t(field(v2, 42, 10));
    h.dState = uint16_t(field(v2, 52, 10));
    // Past this check `end` lies within the available bytes, and decode can subtract the header
    // size from the remaining bytes without wrapping.
    if (size < kV2FixedSize || size > available) fail("header size");
    const uint8_t* src = p + kV2FixedSize;
    const uint8_t* end = p + size;
    // With all frequencies zero no state is valid, so such a block decodes only if it has neither
    // literals nor matches.
    if (src == end) return h; // frequency tables left out: all zero
    uint32_t accum = 0;
    int accumBits = 0;
    for (int i = 0; i < kFreqCount; ++i) {
        // Tops the accumulator up to at least 25 bits while input lasts, more than the longest
        // code of 14.
        while (src < end && accumBits + 8 <= 32) {
            accum |= uint32_t(*src++) << accumBits;
            accumBits += 8;
        }
        int nbits = 0;
        h.freq[size_t(i)] = uint16_t(freqValue(accum, nbits));
        // Past the end of the input the accumulator reads as zeros, so a code that claims more
        // bits than are left is caught here.
        if (nbits > accumBits) fail("frequency tables");
        accum >>= nbits;
        accumBits -= nbits;
    }
    // The tables must use up the header: fewer than 8 padding bits may remain, and no whole byte.
    if (accumBits >= 8 || src != end) fail("frequency tables");
    return h;
}

// Runs before any table is built. The count limits bound the literal buffer, the state limits keep
// the first lookups in range, and the frequency sums keep the table builders inside their arrays.
void checkHeader(const BlockHeader& h) {
    if (h.literals > kLiteralsPerBlock || h.matches > kMatchesPerBlock) fail("block counts");
    for (auto s : h.literalState)
        if (s >= kLiteralStates) fail("literal state");
    if (h.lState >= kLStates || h.mState >= kMStates || h.dState >= kDStates) fail("match state");
    checkFrequencies(h.lFreq(), kLSymbols, kLStates);
    checkFrequencies(h.mFreq(), kMSymbols, kMStates);
    checkFrequencies(h.dFreq(), kDSymbols, kDStates);
    checkFrequencies(h.literalFreq(), kLiteralSymbols, kLiteralStates);
}

// Decodes one LZFSE block whose payload starts at `payload`; `lowest` bounds backward reads.
void decodeFseBlock(const BlockHeader& h, const uint8_t* lowest, const uint8_t* payload, Output& out) {
    checkHeader(h);
    out.reserveBlock(h.rawBytes);
    // Fixed before anything is appended, so that it marks where the output must stand after this
    // block.
    const size_t limit = out.size() + h.rawBytes;

    // Literals: four interleaved states, decoded in groups of four.
    auto literalTable = symbolTable(h.literalFreq(), kLiteralSymbols, kLiteralStates);
    // The literals are coded in groups of four, one per state, so 10 literals are decoded as 12.
    const uint32_t nLiterals = (h.literals + 3) & ~uint32_t(3);
    std::vector<uint8_t> literals(nLiterals);
    {
        // The literal stream is read from its end towards its start, so the reader gets the end of
        // the payload.
        BackwardBits in(lowest, payload + h.literalPayload, h.literalBits);
        std::array<uint32_t, 4> state = {h.literalState[0], h.literalState[1], h.literalState[2], h.literalState[3]};
        for (uint32_t i = 0; i < nLiterals; i += 4)
            for (size_t j = 0; j < 4; ++j) literals[i + j] = decodeSymbol(state[j], literalTable, in);
    }

    auto lTable = valueTable(h.lFreq(), kLSymbols, kLStates, kLExtraBits, kLBase);
    auto mTable = valueTable(h.mFreq(), kMSymbols, kMStates, kMExtraBits, kMBase);
    auto dTable = valueTable(h.dFreq(), kDSymbols, kDStates, kDExtraBits, kDBase);
    // The second stream, with the L, M and D values, begins right after the literal payload and
    // has its own bit count.
    const uint8_t* lmd = payload + h.literalPayload;
    BackwardBits in(lowest, lmd + h.lmdPayload, h.lmdBits);
    uint32_t l = h.lState, m = h.mState, d = h.dState;
    // With -1 copyMatch rejects a match that asks for the previous distance before one has been
    // set.
    int64_t distance = -1;
    size_t usedLiterals = 0;
    for (uint32_t i = 0; i < h.matches; ++i) {
        // The order L, M, D is the reverse of the order in which writeFseBlock pushes them.
        int32_t L = decodeValue(l, lTable, in);
        int32_t M = decodeValue(m, mTable, in);
        int32_t newD = decodeValue(d, dTable, in);
        if (newD != 0) distance = newD;
        // usedLiterals never exceeds h.literals, so the difference cannot wrap. The comparison
        // uses the declared count, not the one rounded up to four.
        if (size_t(L) > h.literals - usedLiterals) fail("literal count");
        // The literals go out before the match is copied, since the match may refer to them.
        out.append(std::span<const uint8_t>(literals.data() + usedLiterals, size_t(L)), limit);
        usedLiterals += size_t(L);
        out.copyMatch(distance, M, limit);
    }
    if (out.size() != limit) fail("block size");
}

// ---------------------------------------------------------------- LZVN decoding

void decodeLzvn(std::span<const uint8_t> src, size_t rawBytes, Output& out) {
    // Each turn of the loop below handles one instruction: an opcode with its length and distance
    // bytes, then its literals, if it has any. `i` moves past the operand bytes before the
    // literals are read and stays at or below src.size(), which `need` relies on for its
    // subtraction.
    out.reserveBlock(rawBytes);
    const size_t limit = out.size() + rawBytes;
    size_t i = 0;
    // A distance of 0 is refused by copyMatch, so an instruction that repeats the distance before
    // any match fails.
    int64_t previous = 0;
    auto need = [&](size_t n) {
        if (src.size() - i < n) fail("truncated LZVN instruction");
    };
    auto literals = [&](size_t n) {
        need(n);
        out.append(src.subspan(i, n), limit);
        i += n;
    };
    // The distance is remembered after each match, as later opcodes can refer to it without
    // spelling it out.
    auto match = [&](int64_t distance, int64_t length) {
        out.copyMatch(distance, length, limit);
        previous = distance;
    };
    for (;;) {
        need(1);
        const uint8_t op = src[i];
        // 0x06, 0x0E and 0x16 also fit the pattern of the undefined opcodes tested further down,
        // so they have to be recognised first.
        if (op == 0x06) { // end of stream, 8 bytes
            need(8);
            i += 8;
            break;
        }
        if (op == 0x0E || op == 0x16) { // nop
            ++i;
            continue;
        }
        if ((op < 0x40 && (op & 7) == 6) || (op >= 0xD0 && op < 0xE0)) fail("undefined LZVN instruction");
        if (op >= 0xF0) { // match with the previous distance
            int64_t M = op & 0x0F;
            // A zero low nibble means that the length is in the next byte, offset by 16: 0xF0 0x05
            // is a match of 21 bytes, while 0xF5 is one of 5.
            if (M == 0) {
                need(2);
                M = int64_t(src[i + 1]) + 16;
                i += 2;
            } else {
                ++i;
            }
            match(previous, M);
            continue;
        }
        if (op >= 0xE0) { // literals only
            size_t L = op & 0x0F;
            if (L == 0) {
                need(2);
                L = size_t(src[i + 1]) + 16;
                i += 2;
            } else {
                ++i;
            }
            literals(L);
            continue;
        }
        // The opcode is 101LLMMM, followed by 14 distance bits and the 2 low length bits. 0xA9
        // 0x42 0x1F gives L = 1, w = 8002, M = (4 | 2) + 3 = 9 and D = 2000. This test must
        // precede the general form, which would read the opcode as L = 2.
        if (op >= 0xA0 && op < 0xC0) { // medium distance
            need(3);
            size_t L = (op >> 3) & 3;
            uint16_t w = load16(&src[i + 1]);
            int64_t M = int64_t(((op & 7) << 2) | (w & 3)) + 3;
            int64_t D = w >> 2;
            i += 3;
            literals(L);
            match(D, M);
            continue;
        }
        // The remaining opcodes are LLMMMDDD, with 0..3 literals and a match of at least 3 bytes.
        // DDD holds the top distance bits, except that 6 and 7 select the previous and the 16-bit
        // distance.
        size_t L = op >> 6;
        int64_t M = int64_t((op >> 3) & 7) + 3;
        int64_t D = 0;
        switch (op & 7) {
        case 6: // previous distance
            D = previous;
            i += 1;
            break;
        case 7: // large distance
            need(3);
            D = load16(&src[i + 1]);
            i += 3;
            break;
        default: // small distance
            need(2);
            // DDD is at most 5 here, so this form reaches distances up to 5 * 256 + 255 = 1535.
            D = int64_t(op & 7) << 8 | src[i + 1];
            i += 2;
            break;
        }
        literals(L);
        match(D, M);
    }
    // The end instruction must be the last thing in the payload, and the output must match the
    // declared size exactly.
    if (i != src.size() || out.size() != limit) fail("LZVN block size");
}

// ---------------------------------------------------------------- encoding: matches

struct Triple {
    // One step of the FSE encoder: L literals, then M bytes copied from D bytes back.
    int32_t L;
    int32_t M;
    int32_t D; // actual distance; 0 for a literal-only triple
};

// Greedy matches over [start, end) of `in`, matches reaching no further back than
// `start` and `maxDistance`.
class MatchFinder {
public:
    // head_ keeps, for each hash, the latest position seen, with -1 for none. There is no chain of
    // older positions: one candidate is tried per call. The span is not copied, so the input has
    // to outlive the finder.
    explicit MatchFinder(std::span<const uint8_t> in) : in_(in), head_(size_t(1) << kHashBits, -1) {}

    // The longest match (length, distance) at `pos`, or length 0.
    std::pair<int32_t, int32_t> find(size_t pos, size_t start, size_t end, int32_t maxDistance, int32_t maxLength) {
        // The hash reads four bytes, so the last three positions before `end` cannot start a
        // match.
        if (pos + 4 > end) return {0, 0};
        uint32_t h = hash(pos);
        int64_t cand = head_[h];
        // `pos` is recorded even when no match results, so callers insert from pos + 1 onwards.
        head_[h] = int64_t(pos);
        // An empty slot, -1, is below any `start` and is refused by the same test.
        if (cand < int64_t(start) || int64_t(pos) - cand > maxDistance) return {0, 0};
        size_t c = size_t(cand);
        int32_t len = 0;
        while (pos + size_t(len) < end && len < maxLength && in_[c + size_t(len)] == in_[pos + size_t(len)]) ++len;
        // Different bytes can share a hash, so the real common length decides, and fewer than 4
        // equal bytes count as no match.
        if (len < 4) return {0, 0};
        return {len, int32_t(pos - c)};
    }
    void insert(size_t pos, size_t end) {
        if (pos + 4 <= end) head_[hash(pos)] = int64_t(pos);
    }

private:
    static constexpr int kHashBits = 15;
    uint32_t hash(size_t pos) const {
        uint32_t v = uint32_t(in_[pos]) | uint32_t(in_[pos + 1]) << 8 | uint32_t(in_[pos + 2]) << 16 |
                     uint32_t(in_[pos + 3]) << 24;
        // Keeps the top 15 bits of the product, which is exactly the index range of head_.
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    std::span<const uint8_t> in_;
    std::vector<int64_t> head_;
};

// ---------------------------------------------------------------- encoding: LZVN

class LzvnWriter {
public:
    explicit LzvnWriter(Bytes& out) : out_(out) {}

    void literals(const uint8_t* p, size_t L) {
        // Runs over 15 use the two-byte form, which holds 16..271. A run of 300 becomes 271 (0xE0
        // 0xFF) and 29 (0xE0 0x0D), and x - 16 cannot go negative since L is at least 16 here.
        while (L > 15) {
            size_t x = std::min<size_t>(L, 271);
            out_.push_back(0xE0);
            out_.push_back(uint8_t(x - 16));
            out_.insert(out_.end(), p, p + x);
            p += x;
            L -= x;
        }
        if (L > 0) {
            out_.push_back(uint8_t(0xE0 + L));
            out_.insert(out_.end(), p, p + L);
        }
    }

    // L literals at p, then a match of M >= 3 bytes at distance D (1..65535).
    void emit(const uint8_t* p, size_t L, size_t M, size_t D) {
        while (L > 15) {
            size_t x = std::min<size_t>(L, 271);
            out_.push_back(0xE0);
            out_.push_back(uint8_t(x - 16));
            out_.insert(out_.end(), p, p + x);
            p += x;
            L -= x;
        }
        // A match opcode has two bits for its literal count, so 4 to 15 literals need an
        // instruction of their own.
        if (L > 3) {
            out_.push_back(uint8_t(0xE0 + L));
            out_.insert(out_.end(), p, p + L);
            p += L;
            L = 0;
        }
        // The longest first piece shrinks with L because larger length fields collide with other
        // opcodes: for L = 2 they would start at 0xA0, the medium form, and for L = 3 at 0xD0,
        // which is undefined. What remains of M is written afterwards as repeats.
        size_t x = std::min(M, 10 - 2 * L);
        M -= x;
        // The field stores the length minus 3, so M below 3 would wrap here.
        x -= 3;
        // previous_ starts at 0, which no valid distance equals, so the first match spells its
        // distance out.
        if (D == previous_) {
            // Without literals the form ending in 6 would be an undefined opcode, so the 0xF form
            // is used, which holds the plain length 3..10.
            if (L == 0) out_.push_back(uint8_t(0xF0 + x + 3));
            else out_.push_back(uint8_t((L << 6) | (x << 3) | 6));
        } else if (D < 2048 - 2 * 256) {
            // Below 1536, D >> 8 is at most 5 and cannot be mistaken for the markers 6 and 7.
            out_.push_back(uint8_t((D >> 8) | (L << 6) | (x << 3)));
            out_.push_back(uint8_t(D & 0xFF));
        } else if (D >= (1 << 14) || M == 0 || x + 3 + M > 34) {
            // Takes three bytes, as the medium form does, so it is chosen when medium cannot hold
            // the distance or the whole length, or when no length is left over for medium to
            // absorb.
            out_.push_back(uint8_t((L << 6) | (x << 3) | 7));
            out_.push_back(uint8_t(D & 0xFF));
            out_.push_back(uint8_t(D >> 8));
        } else {
            // The whole match fits this instruction: x is already reduced by 3, and the sum is at
            // most 31, the range of the five length bits.
            x += M;
            M = 0;
            out_.push_back(uint8_t(0xA0 | (x >> 2) | (L << 3)));
            uint16_t w = uint16_t((D << 2) | (x & 3));
            out_.push_back(uint8_t(w & 0xFF));
            out_.push_back(uint8_t(w >> 8));
        }
        out_.insert(out_.end(), p, p + L);
        // Must be set before the repeats that follow, which rely on the decoder having stored the
        // same distance.
        previous_ = D;
        // A repeat copies with the distance just used, so it continues the match where the first
        // piece stopped.
        while (M > 15) {
            size_t y = std::min<size_t>(M, 271);
            out_.push_back(0xF0);
            out_.push_back(uint8_t(y - 16));
            M -= y;
        }
        if (M > 0) out_.push_back(uint8_t(0xF0 + M));
    }

    void end() {
        // The decoder demands all eight bytes of the end instruction, so the seven zeros are part
        // of it.
        out_.push_back(0x06);
        out_.insert(out_.end(), 7, 0);
    }

private:
    Bytes& out_;
    size_t previous_ = 0;
};

// Bytes from litStart to pos are literals waiting for the next match; emit writes them together
// with it. A match sets both to its end, and whatever waits at the end of the input goes out
// through LzvnWriter::literals.
Bytes lzvnPayload(std::span<const uint8_t> in) {
    Bytes out;
    LzvnWriter w(out);
    MatchFinder finder(in);
    size_t pos = 0, litStart = 0;
    while (pos < in.size()) {
        // The distance limit is what the 16-bit field of the large form can hold.
        auto [len, dist] = finder.find(pos, 0, in.size(), 0xFFFF, 1 << 20);
        if (len == 0) {
            ++pos;
            continue;
        }
        w.emit(in.data() + litStart, pos - litStart, size_t(len), size_t(dist));
        // The positions inside a match are recorded too, so that later matches can start in the
        // middle of this one.
        for (size_t k = pos + 1; k < pos + size_t(len); ++k) finder.insert(k, in.size());
        pos += size_t(len);
        litStart = pos;
    }
    w.literals(in.data() + litStart, in.size() - litStart);
    w.end();
    return out;
}

// ---------------------------------------------------------------- encoding: FSE

class ForwardBits {
public:
    explicit ForwardBits(Bytes& out) : out_(out) {}
    // Places new bits above those still waiting and writes full bytes, low byte first. Up to 7
    // bits may wait, so n must stay at or below 57.
    void push(int n, uint64_t bits) {
        if (n == 0) return;
        accum_ |= (bits & ((uint64_t(1) << n) - 1)) << nbits_;
        nbits_ += n;
        while (nbits_ >= 8) {
            out_.push_back(uint8_t(accum_));
            accum_ >>= 8;
            nbits_ -= 8;
        }
    }
    // Writes the last partial byte; returns the (non-positive) bit count a decoder starts from.
    int32_t finish() {
        if (nbits_ == 0) return 0;
        out_.push_back(uint8_t(accum_));
        // With 3 bits left in the last byte this returns -5, and BackwardBits starts with 64 - 5 =
        // 59 bits.
        int32_t r = nbits_ - 8;
        accum_ = 0;
        nbits_ = 0;
        return r;
    }

private:
    Bytes& out_;
    uint64_t accum_ = 0;
    int nbits_ = 0;
};

// How one symbol moves the encoder state: from s0 upwards k bits are written and delta0 applies,
// below it k - 1 bits and delta1.
struct EncoderEntry {
    int32_t s0 = 0, k = 0, delta0 = 0, delta1 = 0;
};

// Builds the inverse of the decoder tables, giving symbols their states in the same order. With 64
// states and f = 5, k = 4 and s0 = 16: states 16..63 write 4 bits and land on offset + 0..2,
// states 0..15 write 3 bits and land on offset + 3..4.
std::vector<EncoderEntry> encoderTable(const uint16_t* freq, int nsymbols, int nstates) {
    std::vector<EncoderEntry> t(static_cast<size_t>(nsymbols));
    int offset = 0;
    int nclz = clz32(uint32_t(nstates));
    for (int i = 0; i < nsymbols; ++i) {
        int f = freq[i];
        if (f == 0) continue;
        int k = clz32(uint32_t(f)) - nclz;
        t[size_t(i)].s0 = (f << k) - nstates;
        t[size_t(i)].k = k;
        t[size_t(i)].delta0 = offset - f + (nstates >> k);
        // k is 0 when one symbol owns all states; s0 is then 0, delta1 goes unused, and the test
        // avoids a shift by -1.
        t[size_t(i)].delta1 = k > 0 ? offset - f + (nstates >> (k - 1)) : 0;
        offset += f;
    }
    return t;
}

// Writes the low bits of the state, the very bits the decoder adds to `delta` to get back to it.
// The symbol needs a frequency of at least 1, which normalize ensures for those that were counted.
void encodeSymbol(uint32_t& state, const std::vector<EncoderEntry>& t, ForwardBits& out, int symbol) {
    const auto& e = t[size_t(symbol)];
    int s = int(state);
    bool hi = s >= e.s0;
    int nbits = hi ? e.k : e.k - 1;
    int delta = hi ? e.delta0 : e.delta1;
    out.push(nbits, uint64_t(s) & ((uint64_t(1) << nbits) - 1));
    state = uint32_t(delta + (s >> nbits));
}

// Normalises counts to frequencies summing to `nstates`, every used symbol at least 1.
void normalize(const std::vector<uint32_t>& counts, int nstates, uint16_t* freq) {
    uint64_t total = 0;
    for (auto c : counts) total += c;
    int sum = 0;
    size_t largest = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        freq[i] = 0;
        if (!counts[i]) continue;
        // Rounds down but keeps used symbols at 1, so the sum can miss nstates either way. Counts
        // 1, 1, 1 with 64 states give 21 each, 63 in all, and the missing 1 goes to the first
        // symbol.
        freq[i] = uint16_t(std::max<uint64_t>(1, uint64_t(counts[i]) * uint64_t(nstates) / total));
        sum += freq[i];
        if (counts[i] > counts[largest]) largest = i;
    }
    if (total == 0) return;
    if (sum < nstates) freq[largest] = uint16_t(freq[largest] + (nstates - sum));
    // Takes the excess from the largest frequency, leaving it at least 1. This ends because no
    // alphabet here has more symbols than states, so while the sum is too high some frequency is
    // above 1.
    while (sum > nstates) {
        size_t big = 0;
        for (size_t i = 0; i < counts.size(); ++i)
            if (freq[i] > freq[big]) big = i;
        int take = std::min(sum - nstates, freq[big] - 1);
        freq[big] = uint16_t(freq[big] - take);
        sum -= take;
    }
}

// Finds the last base not above `v`, so the bases must ascend. A literal count of 25 gives symbol
// 17 with base 20, and the caller stores the extra value 5.
int valueSymbol(int32_t v, const int32_t* base, int nsymbols) {
    int s = 0;
    for (int i = 0; i < nsymbols; ++i)
        if (base[i] <= v) s = i;
    return s;
}

// Each return sets `nbits` and then yields the code after the comma. A frequency of 6 becomes 3 +
// 8 * 2 = 19 in 5 bits, which freqValue maps back to 6.
uint32_t freqCode(int value, int& nbits) {
    if (value == 0) return nbits = 2, 0;
    if (value == 1) return nbits = 2, 2;
    if (value == 2) return nbits = 3, 1;
    if (value == 3) return nbits = 3, 5;
    if (value <= 7) return nbits = 5, uint32_t(3 + 8 * (value - 4));
    if (value <= 23) return nbits = 8, uint32_t(7 + ((value - 8) << 4));
    return nbits = 14, uint32_t(15 + ((value - 24) << 4));
}

// One LZFSE block (v1 or v2) from its literals and triples; appended to `out`.
void writeFseBlock(Bytes& out, uint32_t rawBytes, std::vector<uint8_t> literals, const std::vector<Triple>& triples,
                   bool v2) {
    BlockHeader h;
    h.rawBytes = rawBytes;
    h.literals = uint32_t(literals.size());
    while (literals.size() % 4) literals.push_back(0);
    // The header carries the padded count. The zero bytes added above are decoded but belong to no
    // triple, so they do not reach the output.
    h.literals = uint32_t(literals.size());
    h.matches = uint32_t(triples.size());

    // Symbols and extra values.
    struct Coded {
        int sym;
        uint32_t extra;
    };
    std::vector<Coded> ls, ms, ds;
    std::vector<uint32_t> lCount(kLSymbols), mCount(kMSymbols), dCount(kDSymbols), litCount(kLiteralSymbols);
    // No real distance equals -1, so the first triple codes its distance in full.
    int32_t previousD = -1;
    for (const auto& t : triples) {
        int32_t D = t.D;
        // A literal-only triple repeats the previous distance, which codes as 0 and leaves the
        // decoder's distance as it was. At the start of a block there is none to repeat, so 1
        // stands in, and both sides then hold 1.
        if (t.M == 0 && D == 0) D = previousD > 0 ? previousD : 1;
        int32_t coded = D == previousD ? 0 : D;
        previousD = D;
        int l = valueSymbol(t.L, kLBase, kLSymbols), m = valueSymbol(t.M, kMBase, kMSymbols),
            d = valueSymbol(coded, kDBase, kDSymbols);
        ls.push_back({l, uint32_t(t.L - kLBase[l])});
        ms.push_back({m, uint32_t(t.M - kMBase[m])});
        ds.push_back({d, uint32_t(coded - kDBase[d])});
        ++lCount[size_t(l)];
        ++mCount[size_t(m)];
        ++dCount[size_t(d)];
    }
    for (auto b : literals) ++litCount[b];
    // The symbols are counted in full before any is coded, because the encoder tables depend on
    // the final frequencies.
    normalize(lCount, kLStates, h.freq.data());
    normalize(mCount, kMStates, h.freq.data() + kLSymbols);
    normalize(dCount, kDStates, h.freq.data() + kLSymbols + kMSymbols);
    normalize(litCount, kLiteralStates, h.freq.data() + kLSymbols + kMSymbols + kDSymbols);

    Bytes payload;
    {
        auto table = encoderTable(h.literalFreq(), kLiteralSymbols, kLiteralStates);
        ForwardBits bits(payload);
        std::array<uint32_t, 4> state{};
        // Works from the last group to the first and from state 3 to state 0, so that the backward
        // reader meets the literals in their natural order.
        for (size_t i = literals.size(); i > 0;) {
            i -= 4;
            for (int j = 3; j >= 0; --j) encodeSymbol(state[size_t(j)], table, bits, literals[i + size_t(j)]);
        }
        h.literalBits = bits.finish();
        // The states the encoder ends in are the ones the decoder starts from.
        for (size_t j = 0; j < 4; ++j) h.literalState[j] = uint16_t(state[j]);
        h.literalPayload = uint32_t(payload.size());
    }
    {
        auto lt = encoderTable(h.lFreq(), kLSymbols, kLStates);
        auto mt = encoderTable(h.mFreq(), kMSymbols, kMStates);
        auto dt = encoderTable(h.dFreq(), kDSymbols, kDStates);
        // Starts on a fresh byte of the same buffer, since the first stream was closed by finish.
        ForwardBits bits(payload);
        uint32_t l = 0, m = 0, d = 0;
        for (size_t i = triples.size(); i-- > 0;) {
            // The extra bits go in before the state bits, which puts the state bits on top when
            // decodeValue pulls both at once.
            bits.push(kDExtraBits[ds[i].sym], ds[i].extra);
            encodeSymbol(d, dt, bits, ds[i].sym);
            bits.push(kMExtraBits[ms[i].sym], ms[i].extra);
            encodeSymbol(m, mt, bits, ms[i].sym);
            bits.push(kLExtraBits[ls[i].sym], ls[i].extra);
            encodeSymbol(l, lt, bits, ls[i].sym);
        }
        h.lmdBits = bits.finish();
        h.lState = uint16_t(l);
        h.mState = uint16_t(m);
        h.dState = uint16_t(d);
        // `payload` holds both streams by now, so the size of the first is subtracted.
        h.lmdPayload = uint32_t(payload.size() - h.literalPayload);
    }

    if (!v2) {
        put32(out, kV1Block);
        put32(out, h.rawBytes);
        put32(out, h.literalPayload + h.lmdPayload);
        put32(out, h.literals);
        put32(out, h.matches);
        put32(out, h.literalPayload);
        put32(out, h.lmdPayload);
        put32(out, uint32_t(h.literalBits));
        for (auto s : h.literalState) put16(out, s);
        put32(out, uint32_t(h.lmdBits));
        put16(out, h.lState);
        put16(out, h.mState);
        put16(out, h.dState);
        for (auto f : h.freq) put16(out, f);
        // Two bytes of padding take the header from 770 to the 772 bytes that decode steps over.
        put16(out, 0);
    } else {
        Bytes freqBytes;
        uint64_t accum = 0;
        int nbits = 0;
        for (auto f : h.freq) {
            int n = 0;
            uint32_t code = freqCode(f, n);
            accum |= uint64_t(code) << nbits;
            nbits += n;
            while (nbits >= 8) {
                freqBytes.push_back(uint8_t(accum));
                accum >>= 8;
                nbits -= 8;
            }
        }
        // Pads the last byte with fewer than 8 zero bits, the most that readV2 tolerates.
        if (nbits > 0) freqBytes.push_back(uint8_t(accum));
        // The packing must mirror readV2 field by field. The block limits keep both counts within
        // their 20 bits, and adding 7 makes the bit counts non-negative.
        uint64_t v0 = uint64_t(h.literals) | uint64_t(h.literalPayload) << 20 | uint64_t(h.matches) << 40 |
                      uint64_t(h.literalBits + 7) << 60;
        uint64_t v1 = uint64_t(h.literalState[0]) | uint64_t(h.literalState[1]) << 10 |
                      uint64_t(h.literalState[2]) << 20 | uint64_t(h.literalState[3]) << 30 |
                      uint64_t(h.lmdPayload) << 40 | uint64_t(h.lmdBits + 7) << 60;
        // The low 32 bits hold the length of the whole header, which is how the decoder finds the
        // payload behind the variable-length tables.
        uint64_t v2w = uint64_t(kV2FixedSize + freqBytes.size()) | uint64_t(h.lState) << 32 |
                       uint64_t(h.mState) << 42 | uint64_t(h.dState) << 52;
        put32(out, kV2Block);
        put32(out, h.rawBytes);
        put64(out, v0);
        put64(out, v1);
        put64(out, v2w);
        out.insert(out.end(), freqBytes.begin(), freqBytes.end());
    }
    out.insert(out.end(), payload.begin(), payload.end());
}

// Cuts the input into blocks that respect the literal and match limits of checkHeader. One finder
// serves all blocks, but passing `start` to it keeps matches from reaching back before the current
// block.
void fseBlocks(Bytes& out, std::span<const uint8_t> in, bool v2) {
    MatchFinder finder(in);
    size_t pos = 0;
    while (pos < in.size()) {
        const size_t start = pos;
        std::vector<uint8_t> literals;
        std::vector<Triple> triples;
        size_t litStart = pos;
        auto flushLiterals = [&](size_t upTo, int32_t M, int32_t D) {
            size_t P = upTo - litStart;
            literals.insert(literals.end(), in.begin() + ptrdiff_t(litStart), in.begin() + ptrdiff_t(upTo));
            // A run beyond 315 literals is spread over triples without a match: 700 becomes 315,
            // 315 and a last 70 that goes with the match.
            while (P > size_t(kMaxL)) {
                triples.push_back({kMaxL, 0, 0});
                P -= size_t(kMaxL);
            }
            // Long matches are cut the same way at one distance; the waiting literals go with the
            // first piece, and at least one byte is left for the final triple.
            while (M > kMaxM) {
                triples.push_back({int32_t(P), kMaxM, D});
                P = 0;
                M -= kMaxM;
            }
            if (P > 0 || M > 0) triples.push_back({int32_t(P), M, M > 0 ? D : 0});
        };
        // Room left for one more step's worth of literals and triples.
        while (pos < in.size() && literals.size() + (pos - litStart) + 2 * size_t(kMaxL) < kLiteralsPerBlock - 8 &&
               triples.size() + (pos - litStart) / size_t(kMaxL) + 16 < kMatchesPerBlock) {
            // The length cap means a match adds at most 8 triples, within the 16 that the loop
            // condition keeps free. The literal margin there also leaves room for padding to a
            // multiple of four.
            auto [len, dist] = finder.find(pos, start, in.size(), kMaxD, 8 * kMaxM);
            if (len == 0) {
                ++pos;
                continue;
            }
            flushLiterals(pos, len, dist);
            for (size_t k = pos + 1; k < pos + size_t(len); ++k) finder.insert(k, in.size());
            pos += size_t(len);
            litStart = pos;
        }
        // Literals after the last match become triples with M = 0; nothing is added when none are
        // waiting.
        flushLiterals(pos, 0, 0);
        writeFseBlock(out, uint32_t(pos - start), std::move(literals), triples, v2);
    }
}

// Stores the bytes unchanged behind an 8-byte header: the magic and the length.
void rawBlock(Bytes& out, std::span<const uint8_t> in) {
    put32(out, kRawBlock);
    put32(out, uint32_t(in.size()));
    out.insert(out.end(), in.begin(), in.end());
}

} // namespace

namespace Lzfse {

Bytes encode(std::span<const uint8_t> input, BlockKind kind) {
    // The block headers store lengths in 32 bits.
    if (input.size() > 0xFFFFFFFFu) throw LzfseError("Input too large for one LZFSE stream.");
    Bytes out;
    // Empty input produces no block, so the stream is just the four-byte end marker.
    if (!input.empty()) {
        auto lzvn = [&] {
            auto payload = lzvnPayload(input);
            put32(out, kLzvnBlock);
            put32(out, uint32_t(input.size()));
            put32(out, uint32_t(payload.size()));
            out.insert(out.end(), payload.begin(), payload.end());
        };
        switch (kind) {
        case BlockKind::raw: rawBlock(out, input); break;
        case BlockKind::lzvn: lzvn(); break;
        case BlockKind::v1: fseBlocks(out, input, false); break;
        case BlockKind::v2: fseBlocks(out, input, true); break;
        case BlockKind::automatic:
            if (input.size() < kLzvnThreshold) lzvn();
            else fseBlocks(out, input, true);
            // A raw block costs 8 bytes on top of the input, so a result that is no smaller is
            // dropped. Clearing is possible because `out` holds nothing but this attempt.
            if (out.size() >= input.size() + 8) {
                out.clear();
                rawBlock(out, input);
            }
            break;
        }
    }
    put32(out, kEndOfStream);
    return out;
}

// `maxOutput` limits the total over all blocks. `pos` moves past a block once its declared size
// has been compared with what remains, so it stays within the stream. Each failure throws, and no
// partial result is returned.
Bytes decode(std::span<const uint8_t> stream, size_t maxOutput) {
    Bytes result;
    Output out(result, maxOutput);
    const uint8_t* base = stream.data();
    size_t pos = 0;
    auto remaining = [&] { return stream.size() - pos; };
    for (;;) {
        if (remaining() < 4) fail("truncated stream");
        const uint32_t magic = load32(base + pos);
        if (magic == kEndOfStream) {
            pos += 4;
            // The marker must end the input exactly.
            if (pos != stream.size()) fail("bytes after the end of the stream");
            return result;
        }
        if (magic == kRawBlock) {
            if (remaining() < 8) fail("truncated header");
            uint32_t n = load32(base + pos + 4);
            pos += 8;
            if (n > remaining()) fail("truncated block");
            // This must come before the append, whose limit is derived from `n` itself and so
            // cannot enforce the overall maximum.
            out.reserveBlock(n);
            out.append(stream.subspan(pos, n), out.size() + n);
            pos += n;
        } else if (magic == kLzvnBlock) {
            if (remaining() < 12) fail("truncated header");
            uint32_t raw = load32(base + pos + 4), payload = load32(base + pos + 8);
            pos += 12;
            if (payload > remaining()) fail("truncated block");
            decodeLzvn(stream.subspan(pos, payload), raw, out);
            pos += payload;
        } else if (magic == kV1Block || magic == kV2Block) {
            BlockHeader h;
            size_t headerSize = kV1HeaderSize;
            if (magic == kV1Block) {
                if (remaining() < kV1HeaderSize) fail("truncated header");
                h = readV1(base + pos);
            } else {
                h = readV2(base + pos, remaining(), headerSize);
            }
            // Widened before adding, since two 32-bit sizes can exceed 32 bits.
            size_t payload = size_t(h.literalPayload) + h.lmdPayload;
            // Both header readers run after a check that the header fits, so the subtraction
            // cannot wrap.
            if (payload > remaining() - headerSize) fail("truncated block");
            decodeFseBlock(h, base, base + pos + headerSize, out);
            pos += headerSize + payload;
        } else {
            fail("unknown block");
        }
    }
}

} // namespace Lzfse

} // namespace didid
