#pragma once

// The open LZFSE stream format: a sequence of blocks ("bvx-" raw, "bvxn" LZVN, "bvx1" and
// "bvx2" LZFSE) closed by "bvx$".

#include "core/record/Value.h"

#include <cstddef>
#include <span>
#include <stdexcept>

namespace didid {

class LzfseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Lzfse {

enum class BlockKind { automatic, raw, lzvn, v1, v2 };

// Compresses into one stream. `automatic` takes LZVN below 4096 bytes and LZFSE v2 above,
// falling back to a raw block when a compressed one would not be smaller.
Bytes encode(std::span<const uint8_t> input, BlockKind kind = BlockKind::automatic);

// Decodes a whole stream; throws LzfseError for anything malformed, a stream that does not
// end with "bvx$", trailing bytes, or output that would pass `maxOutput`.
Bytes decode(std::span<const uint8_t> stream, size_t maxOutput);

} // namespace Lzfse

} // namespace didid
