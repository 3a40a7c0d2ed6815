#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace didid {

// The seeded film-grain tile: the same seed gives the same grey noise everywhere.
struct GrainTile {
    static constexpr int size = 256;
    static constexpr uint64_t overlaySeed = 0xA5C0FFEE;

    // size × size grey levels, row by row, from a SplitMix64 sequence.
    static std::vector<uint8_t> bytes(uint64_t seed, int size);
    // The greyscale tile of the seed, made once and cached for the process (null on failure).
    static QImage image(uint64_t seed);
    // The tile as white and black with alpha |level − 128| × 2: drawn over a colour it
    // brightens and darkens it like the overlay blend of the grey tile.
    static QImage overlayImage(uint64_t seed);
    // What the grain view draws at a caller's opacity: nothing at 0.001 or less.
    static double drawnOpacity(double opacity) { return opacity <= 0.001 ? 0 : opacity * 4.5; }
};

} // namespace didid
