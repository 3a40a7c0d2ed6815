// ThreadSanitizer starts a thread of its own when the program starts its first thread. The
// tests that look for threads a runtime left behind must find that one there already,
// whichever test a shuffled shard runs first.

#include <thread>

namespace {

[[maybe_unused]] const bool sanitizerThreadStarted = [] {
    std::thread([] {}).join();
    return true;
}();

} // namespace
