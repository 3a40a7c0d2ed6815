#pragma once

#include "core/process/LaunchSpec.h"

namespace didid {

// A program started directly (no shell) in a new pseudo-terminal of the given size, with
// the start every child gets (default signals, an empty signal mask, only the terminal as
// descriptors 0–2), in its own session and process group.
struct PtyChild {
    int pid = -1;
    // The terminal's controlling side and a pidfd for the exit, both close-on-exec; -1
    // when the start failed.
    int master = -1;
    int pidfd = -1;
    // errno of a failed start, else 0.
    int error = 0;
    bool started() const { return pid > 0; }
};

// A program that cannot be run exits 127 in the child, as a shell's would.
PtyChild spawnInPty(const LaunchSpec& spec, unsigned short rows, unsigned short columns);

} // namespace didid
