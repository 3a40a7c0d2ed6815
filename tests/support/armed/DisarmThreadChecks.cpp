#include "core/runtime/ThreadRole.h"

namespace {

// A test program that cannot run armed yet (see its target) runs without the blocking
// checks, also in a build that arms them in the libraries.
[[maybe_unused]] const bool dididThreadChecksDisarmed = [] {
    didid::armThreadChecks(false);
    return true;
}();

} // namespace
