/*
 * Fills buffers with random bytes from the kernel, through one shared source that keeps no state
 * between calls.
 */
#include "core/util/Random.h"

#include <cerrno>
#include <stdexcept>
#include <sys/random.h>

namespace didid {

namespace {

class OsRandom final : public RandomSource {
public:
    void fill(std::span<uint8_t> out) override {
        size_t done = 0;
        while (done < out.size()) {
            // This may return fewer bytes than asked for, so the loop goes on from `done` until
            // the span is full.
            ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("The system's random generator failed.");
            }
            done += static_cast<size_t>(n);
        }
    }
};

} // namespace

RandomSource& secureRandom() {
    static OsRandom random;
    return random;
}

} // namespace didid
