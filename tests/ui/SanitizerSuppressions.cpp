// Leaks of system libraries that the interface tests reach: fontconfig through Qt's font
// handling, and Qt's PDF library, which keeps the availability state of each loaded
// document after the document is gone (the previews' documents live on the stack).
// LeakSanitizer reads this list when the sanitizer build runs the tests.

extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:QPdfDocumentPrivate::initiateAsyncLoadWithTotalSizeKnown\n";
}
