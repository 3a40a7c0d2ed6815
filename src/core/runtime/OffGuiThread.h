#pragma once

// The GUI thread's half of the blocking check (core/runtime/ThreadRole.h), for the disk,
// keyring and process entry points.

namespace didid {

// Disk, keyring and process work (a file read or save, a folder made, a secret looked up, a
// process started): on the GUI thread, with the check armed, calls the handler. The
// runtime's threads still do such work where they serve the agents' tools and git, which is
// why only the GUI thread is checked here.
void checkOffGuiThread(const char* what);

// The GUI thread's disk work that has not moved off it yet: the one list of it, each with
// its reason in docs/architecture.md. Within a scope of one, checkOffGuiThread lets it pass
// (a database access is still caught).
enum class KnownGuiDiskWork {
    // The toolkit's own chooser opening at a folder, which it looks at as it opens.
    chooserFolder,
    // The screenshot run's pictures and summary, written as each is taken: a developer's
    // run whose window stands still while it photographs.
    screenshotOutput,
};

class KnownGuiDiskWorkScope {
public:
    explicit KnownGuiDiskWorkScope(KnownGuiDiskWork work);
    ~KnownGuiDiskWorkScope();
    KnownGuiDiskWorkScope(const KnownGuiDiskWorkScope&) = delete;
    KnownGuiDiskWorkScope& operator=(const KnownGuiDiskWorkScope&) = delete;
};

} // namespace didid
