#include "ui/design/GrainTile.h"

#include "core/util/ThreadSafety.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdlib>
#include <map>
#include <tuple>

namespace didid {

namespace {

struct Cache {
    Mutex mutex;
    std::map<uint64_t, QImage> grey GUARDED_BY(mutex);
    std::map<std::tuple<uint64_t, int, int>, QImage> overlay GUARDED_BY(mutex);
};

Cache& cache() {
    static Cache* c = new Cache;
    return *c;
}

} // namespace

std::vector<uint8_t> GrainTile::bytes(uint64_t seed, int size) {
    if (size < 0) std::abort(); // a programming error
    size_t count = static_cast<size_t>(size) * static_cast<size_t>(size);
    std::vector<uint8_t> out(count);
    uint64_t state = seed;
    for (size_t i = 0; i < count; ++i) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z = z ^ (z >> 31);
        out[i] = static_cast<uint8_t>(((z & 0xFF) + ((z >> 8) & 0xFF)) / 2);
    }
    return out;
}

QImage GrainTile::image(uint64_t seed) {
    auto& c = cache();
    {
        MutexLock lock(c.mutex);
        auto it = c.grey.find(seed);
        if (it != c.grey.end()) return it->second;
    }
    auto data = bytes(seed, size);
    QImage img(size, size, QImage::Format_Grayscale8);
    if (img.isNull()) return {};
    for (int y = 0; y < size; ++y)
        std::copy_n(data.data() + static_cast<size_t>(y) * size, size, img.scanLine(y));
    MutexLock lock(c.mutex);
    return c.grey.emplace(seed, img).first->second;
}

int GrainTile::baseStep(double base) {
    return static_cast<int>(std::lround(std::clamp(std::isfinite(base) ? base : 0.5, 0.0, 1.0) * 16));
}

int GrainTile::pixelsFor(double ratio) {
    if (!std::isfinite(ratio) || ratio <= 0) ratio = 1;
    return std::clamp(static_cast<int>(std::lround(ratio * span)), 32, 4 * size);
}

QImage GrainTile::overlayImage(uint64_t seed, double base, int pixels) {
    auto& c = cache();
    int step = baseStep(base);
    pixels = std::clamp(pixels, 1, 4 * size);
    auto key = std::make_tuple(seed, step, pixels);
    {
        MutexLock lock(c.mutex);
        auto it = c.overlay.find(key);
        if (it != c.overlay.end()) return it->second;
    }
    QImage grey = image(seed);
    if (grey.isNull()) return {};
    // Drawing white at alpha a moves b by a(1 − b), black moves it by a·b: scale the side
    // that the overlay blend would move less.
    double b = std::clamp(step / 16.0, 0.02, 0.98);
    double whiteScale = b >= 0.5 ? 1.0 : b / (1 - b);
    double blackScale = b >= 0.5 ? (1 - b) / b : 1.0;
    // A grain's colour depends on its grey level alone: worked out once per level, not per
    // grain (the picker's tile is made while the window loads).
    QRgb byLevel[256];
    for (int level = 0; level < 256; ++level) {
        double d = std::abs(level - 127.5) / 127.5; // 0…1
        bool white = level >= 128;
        int alpha = static_cast<int>(std::lround(std::min(1.0, d * (white ? whiteScale : blackScale)) * 255));
        int v = white ? alpha : 0; // premultiplied white, or black
        byLevel[level] = qRgba(v, v, v, alpha);
    }
    // Each pixel takes the grain at its top-left corner, as drawing the large tile scaled does.
    auto nearest = [pixels](int i) { return static_cast<int>(i * int64_t(size) / pixels); };
    QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return {};
    for (int y = 0; y < pixels; ++y) {
        const uchar* src = grey.constScanLine(nearest(y));
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < pixels; ++x) dst[x] = byLevel[src[nearest(x)]];
    }
    MutexLock lock(c.mutex);
    return c.overlay.emplace(key, img).first->second;
}

} // namespace didid
