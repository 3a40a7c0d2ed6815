#pragma once

// The GUI thread's half of the blocking check (core/runtime/ThreadRole.h), for the disk,
// keyring and process entry points.

namespace didid {

// Disk, keyring and process work (a file read or save, a folder made, a secret looked up, a
// process started): on the GUI thread, with the check armed, calls the handler. The
// runtime's threads still do such work where they serve the agents' tools and git, which is
// why only the GUI thread is checked here.
void checkOffGuiThread(const char* what);

} // namespace didid
