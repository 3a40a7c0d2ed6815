#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace didid {

// The seeded film-grain tile: the same seed gives the same grey noise everywhere.
struct GrainTile {
    static constexpr int size = 256;
    // Points one tile spans on screen.
    static constexpr double span = 128;
    static constexpr uint64_t overlaySeed = 0xA5C0FFEE;

    // size × size grey levels, row by row, from a SplitMix64 sequence.
    static std::vector<uint8_t> bytes(uint64_t seed, int size);
    // The greyscale tile of the seed, made once and cached for the process (null on failure).
    static QImage image(uint64_t seed);
    // The tile as white and black grains for drawing over a colour of grey level `base`
    // (0…1), so that it brightens and darkens that colour as the overlay blend of the grey
    // tile would: over a light base a grain moves the colour by 2d(1 − base), over a dark
    // one by 2d·base (d = level/255 − 0.5). Bases are taken in steps of 1/16. `pixels` is the
    // side of the tile made: other than `size`, the tile is resampled to it as the nearest
    // grain drawing it scaled would take (so a screen of pixel ratio 1 draws the same grains
    // from a tile of 128 pixels without scaling it on each draw).
    static QImage overlayImage(uint64_t seed, double base = 0.5, int pixels = size);
    // The tile's side for a screen of `ratio` pixels per point (one pixel per pixel).
    static int pixelsFor(double ratio);
    // Step of a base level used by overlayImage (0…16).
    static int baseStep(double base);
    // What the grain view draws at a caller's opacity: nothing at 0.001 or less.
    static double drawnOpacity(double opacity) { return opacity <= 0.001 ? 0 : opacity * 4.5; }
};

} // namespace didid
