#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <span>

namespace didid {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void fill(std::span<uint8_t> out) = 0;
};

// The operating system's cryptographically secure generator; safe from any thread.
RandomSource& secureRandom();

// Deterministic bytes for tests.
class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(uint64_t seed) : engine_(seed) {}
    void fill(std::span<uint8_t> out) override {
        std::lock_guard lock(mutex_);
        for (auto& b : out) b = static_cast<uint8_t>(engine_() & 0xFF);
    }

private:
    std::mutex mutex_;
    std::mt19937_64 engine_;
};

} // namespace didid
