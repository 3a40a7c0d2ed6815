#include "core/runtime/ThreadRole.h"

namespace {

// Every test program runs with the blocking checks on, whatever the build type.
[[maybe_unused]] const bool dididThreadChecksArmed = [] {
    didid::armThreadChecks(true);
    return true;
}();

} // namespace
