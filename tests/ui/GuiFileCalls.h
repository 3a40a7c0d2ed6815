#pragma once

// The blocking check over the file system calls the GUI thread makes through Qt and the
// standard library (open, stat and their kin, interposed in the interface test programs):
// while a test watches (WatchGuiFileCalls) and the GUI thread dispatches an event (the
// application at work, not the test's own set-up), a call on a path in one of the test's own
// folders (inTestFolder: every test's data folder, project and repository is one) asks the blocking
// check's question, as the project's own file entry points do. Every window test watches
// (WindowTest); what the GUI thread still may do is the one list KnownGuiDiskWork
// (core/runtime/OffGuiThread.h).

namespace didid::test {

// The GUI thread dispatching one event, for as long as it lives (the test application's
// notify makes one).
class AppEventScope {
public:
    AppEventScope();
    ~AppEventScope();
    AppEventScope(const AppEventScope&) = delete;
    AppEventScope& operator=(const AppEventScope&) = delete;
};

// Whether the GUI thread is dispatching an event now.
bool inAppEvent();

// The file check on for as long as it lives (a test's GuiBlockingLog, or the default handler,
// then hears of each call).
class WatchGuiFileCalls {
public:
    WatchGuiFileCalls();
    ~WatchGuiFileCalls();
    WatchGuiFileCalls(const WatchGuiFileCalls&) = delete;
    WatchGuiFileCalls& operator=(const WatchGuiFileCalls&) = delete;
};

} // namespace didid::test
