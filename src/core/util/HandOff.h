#pragma once

// Work handed to another thread through a queue ThreadSanitizer cannot see (Qt's event queue
// and thread pool lock with futexes, Qt not being built with it): `release` where the work is
// handed over and `acquire` where it starts order what the first thread did before it for the
// sanitizer, as the queue does. Nothing in other builds.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DIDID_HANDOFF_ANNOTATED 1
#endif
#endif

#ifdef DIDID_HANDOFF_ANNOTATED
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace didid::handoff {

inline void release([[maybe_unused]] const void* at) {
#ifdef DIDID_HANDOFF_ANNOTATED
    __tsan_release(const_cast<void*>(at));
#endif
}

inline void acquire([[maybe_unused]] const void* at) {
#ifdef DIDID_HANDOFF_ANNOTATED
    __tsan_acquire(const_cast<void*>(at));
#endif
}

} // namespace didid::handoff
