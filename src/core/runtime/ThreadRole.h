#pragma once

// Which threads may block. The runtime's I/O threads serve every socket, pipe and strand,
// and the GUI thread draws the window: blocking work (a database access) on either stalls
// everything they serve. Blocking work belongs on the runtime's pool or a thread of its own.
// The check is armed in debug and sanitizer builds and in the test programs
// (DIDID_THREAD_CHECKS); a violation calls the handler, which by default prints and aborts.

#include <functional>

namespace didid {

enum class ThreadRole { other, runtimeIo, gui };

// Marks the calling thread; the runtime marks its I/O threads when they start.
void markThreadRole(ThreadRole role);
// The mark of the calling thread, or gui when the GUI probe says so.
ThreadRole currentThreadRole();
// Core knows nothing of the GUI toolkit: the interface tells it which thread is its own.
void setGuiThreadProbe(bool (*probe)());

// Blocking work about to start (`what` names it): on an I/O or the GUI thread, with the
// check armed, calls the handler.
void checkMayBlock(const char* what);

void armThreadChecks(bool armed);
bool threadChecksArmed();

using BlockingViolationHandler = std::function<void(ThreadRole role, const char* what)>;
// Replaces the handler (null: the default, which prints and aborts) and returns the old one.
BlockingViolationHandler setBlockingViolationHandler(BlockingViolationHandler handler);

const char* threadRoleName(ThreadRole role);

} // namespace didid
