// Leaks of system libraries that the interface tests reach through Qt's font handling;
// LeakSanitizer reads this list when the sanitizer build runs the tests.

extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
