// Leaks of system libraries that the interface tests reach: fontconfig through Qt's font
// handling, Qt's PDF library, which keeps the availability state of each loaded document
// after the document is gone (the previews' documents live on the stack). And what a thread
// still ending as the program exits holds only through its own thread data: GLib's slice
// cache of the thread (2032 bytes) and the C library's record of its thread-local
// destructors (32 bytes each), found unreachable now and then in a loaded parallel run.
// Qt starts its threads detached, and QThread::wait returns as a thread's run ends, before
// the thread's data is torn down: an event loop's thread stopped as the program ends (a
// network manager's, the QML loader's) may still be tearing it down as the check runs.
// LeakSanitizer reads this list when the sanitizer build runs the tests.

extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:__cxa_thread_atexit_impl\n"
           "leak:QPdfDocumentPrivate::initiateAsyncLoadWithTotalSizeKnown\n";
}
