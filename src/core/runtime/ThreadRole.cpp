/*
 * Decides whether the calling thread may do blocking work and reports it when it may not. The role
 * comes from a thread-local mark or, without one, from the GUI probe. checkMayBlock() objects to
 * both special roles, while checkOffGuiThread() objects to the GUI thread only and yields to an
 * open KnownGuiDiskWorkScope. Both do nothing while the checks are disarmed, and both report
 * through one replaceable handler.
 */
#include "core/runtime/ThreadRole.h"

#include "core/runtime/OffGuiThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace didid {

namespace {

thread_local ThreadRole markedRole = ThreadRole::other;
std::atomic<bool (*)()> guiProbe{nullptr};

#ifdef DIDID_THREAD_CHECKS
std::atomic<bool> checksArmed{true};
#else
std::atomic<bool> checksArmed{false};
#endif

// Made on first use: a test program may install its handler while statics are still made.
struct ViolationHandlerSlot {
    std::mutex mutex;
    BlockingViolationHandler handler;
};
ViolationHandlerSlot& violationHandlerSlot() {
    static ViolationHandlerSlot slot;
    return slot;
}

void defaultBlockingViolation(ThreadRole role, const char* what) {
    std::fprintf(stderr, "didid: blocking work (%s) on the %s thread\n", what, threadRoleName(role));
    std::fflush(stderr);
    std::abort();
}

} // namespace

void markThreadRole(ThreadRole role) { markedRole = role; }

ThreadRole currentThreadRole() {
    // An explicit mark wins, so the probe is not called on marked threads.
    if (markedRole != ThreadRole::other) return markedRole;
    if (auto probe = guiProbe.load(std::memory_order_acquire); probe && probe()) return ThreadRole::gui;
    return ThreadRole::other;
}

// The release store pairs with the acquire load in currentThreadRole(): what the setter wrote
// before this call is visible to the probe.
void setGuiThreadProbe(bool (*probe)()) { guiProbe.store(probe, std::memory_order_release); }

void armThreadChecks(bool armed) { checksArmed.store(armed); }

bool threadChecksArmed() { return checksArmed.load(std::memory_order_relaxed); }

namespace {

void blockingViolation(ThreadRole role, const char* what) {
    BlockingViolationHandler handler;
    {
        auto& slot = violationHandlerSlot();
        std::lock_guard lock(slot.mutex);
        // Copied so that the handler runs without the lock; it may then replace the handler itself
        // without deadlocking.
        handler = slot.handler;
    }
    if (handler) handler(role, what);
    else defaultBlockingViolation(role, what);
}

} // namespace

void checkMayBlock(const char* what) {
    if (!threadChecksArmed()) return;
    ThreadRole role = currentThreadRole();
    if (role != ThreadRole::other) blockingViolation(role, what);
}

namespace {
// A count rather than a flag, so scopes can nest: after 0, 1, 2, closing the inner one leaves 1
// and the exemption holds. It is per thread, so a scope must end on the thread that opened it.
thread_local int knownGuiDiskWork = 0;
} // namespace

KnownGuiDiskWorkScope::KnownGuiDiskWorkScope(KnownGuiDiskWork) { ++knownGuiDiskWork; }
KnownGuiDiskWorkScope::~KnownGuiDiskWorkScope() { --knownGuiDiskWork; }

void checkOffGuiThread(const char* what) {
    if (!threadChecksArmed() || knownGuiDiskWork > 0) return;
    if (currentThreadRole() == ThreadRole::gui) blockingViolation(ThreadRole::gui, what);
}

BlockingViolationHandler setBlockingViolationHandler(BlockingViolationHandler handler) {
    auto& slot = violationHandlerSlot();
    std::lock_guard lock(slot.mutex);
    // The parameter now holds the previous handler, null if the default was in force; passing it
    // back restores that state.
    std::swap(handler, slot.handler);
    return handler;
}

const char* threadRoleName(ThreadRole role) {
    switch (role) {
    case ThreadRole::runtimeIo: return "runtime I/O";
    case ThreadRole::gui: return "GUI";
    case ThreadRole::other: break;
    }
    return "other";
}

} // namespace didid
