// Leak reports the interface tests leave out: fontconfig's own caches, which Qt's text
// rendering fills and the library never frees. Read by LeakSanitizer at start; unused in
// builds without it.

extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
