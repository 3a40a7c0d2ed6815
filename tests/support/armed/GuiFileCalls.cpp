// The interposed file system calls of the interface test programs (see tests/ui/GuiFileCalls.h).
// Each is declared under a name of its own with the C library's symbol as its assembler name,
// so no system header's declaration (or large-file renaming) is in the way; each looks at its
// path and hands over to the next definition (the C library, or a sanitizer's interceptor).

#include "ui/GuiFileCalls.h"

#include "core/runtime/OffGuiThread.h"
#include "support/TestFolders.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// How many AppEventScope objects are alive on this thread. A count rather than a flag lets scopes
// nest: when an inner one ends, 2 becomes 1 and file calls stay checked until the outer one ends
// too. Being per thread, a scope on one thread leaves the file calls of the others unchecked.
thread_local int appEventDepth = 0;
// Live WatchGuiFileCalls objects in the whole process. It is zero from constant initialisation, so
// file calls made before main(), while other statics are still being built, already find a valid
// value and pass unchecked.
std::atomic<int> watching{0};
// Set while this thread is inside check() or next(). File calls made from there land in the same
// wrappers again, and without this guard they would recurse.
thread_local bool checking = false;

// Only the test's own folders are watched: wherever the program and its build lie, and
// whatever HOME and TMPDIR are, what Qt looks up beside the program or in the system's
// folders is no test's file.
bool watched(const char* path) { return didid::test::inTestFolder(path); }

// Runs ahead of every forwarded call, so it has to be cheap when nothing is watched: the counters
// and the guard are tested first, and the path is looked up only once they all let it through. The
// relaxed load is enough because the count guards no other data.
void check(const char* what, const char* path) {
    if (appEventDepth == 0 || checking || watching.load(std::memory_order_relaxed) == 0 || !watched(path)) return;
    // Raised before the text is built, so that whatever the lines below open or stat goes straight
    // through to the real function.
    checking = true;
    // Kept per thread so the pointer passed on stays valid after this function returns, until the
    // next checked call on the same thread overwrites it. The text reads like "file status
    // /tmp/x/data".
    thread_local std::string text;
    text = std::string(what) + " " + path;
    didid::checkOffGuiThread(text.c_str());
    checking = false;
}

// Finds the definition of `name` that comes after this program's own in the lookup order; an
// ordinary lookup would return the wrapper itself, which would then call itself without end. F
// must match the real signature, as the cast verifies nothing. Each wrapper keeps the result in a
// function-local static, so the lookup happens once per symbol, on its first call, even when
// threads race for it.
template <class F> F next(const char* name) {
    // dlsym may itself open nothing, but a sanitizer's calloc may stat: no check meanwhile.
    const bool was = checking;
    // The earlier value is restored below rather than false: a wrapper's first call can come from
    // inside check(), where the guard must stay up.
    checking = true;
    auto f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    checking = was;
    return f;
}

// O_CREAT and O_TMPFILE (x86-64 and aarch64 Linux): the calls that take a mode.
constexpr int kCreate = 0100;
// Only the bit that O_TMPFILE has beyond O_DIRECTORY, so opening a plain directory does not count
// as taking a mode.
constexpr int kTmpFile = 020000000;
// Decides whether the variadic argument may be read, since reading one the caller did not pass is
// undefined. Flags 0101 (write, create) contain 0100 and give true; flags 0 give false and the
// mode stays 0.
bool takesMode(int flags) { return (flags & kCreate) != 0 || (flags & kTmpFile) == kTmpFile; }

// Never defined: the wrappers only pass these pointers along, so one signature serves both stat
// and stat64 whatever the layout behind them.
struct stat_;
struct statx_;
struct FILE_;
struct DIR_;

} // namespace

// The assembler name sits on a separate declaration because the compiler does not accept it on a
// definition. The mode is always forwarded, as 0 when the flags call for none, and the real
// function then ignores it. The check comes before the real call, so the errno a caller sees after
// a failure is the real call's own.
#define DIDID_OPEN(fn, sym)                                                                                            \
    extern "C" int fn(const char* path, int flags, ...) __asm__(sym);                                                  \
    extern "C" int fn(const char* path, int flags, ...) {                                                              \
        static auto real = next<int (*)(const char*, int, ...)>(sym);                                                  \
        unsigned mode = 0;                                                                                             \
        if (takesMode(flags)) {                                                                                        \
            va_list args;                                                                                              \
            va_start(args, flags);                                                                                     \
            mode = va_arg(args, unsigned);                                                                             \
            va_end(args);                                                                                              \
        }                                                                                                              \
        check("file open", path);                                                                                      \
        return real(path, flags, mode);                                                                                \
    }
// Both names are needed: callers built with large-file support bind to the 64 variant, others to
// the plain one.
DIDID_OPEN(didid_open, "open")
DIDID_OPEN(didid_open64, "open64")

#define DIDID_OPENAT(fn, sym)                                                                                          \
    extern "C" int fn(int dir, const char* path, int flags, ...) __asm__(sym);                                         \
    extern "C" int fn(int dir, const char* path, int flags, ...) {                                                     \
        static auto real = next<int (*)(int, const char*, int, ...)>(sym);                                             \
        unsigned mode = 0;                                                                                             \
        if (takesMode(flags)) {                                                                                        \
            va_list args;                                                                                              \
            va_start(args, flags);                                                                                     \
            mode = va_arg(args, unsigned);                                                                             \
            va_end(args);                                                                                              \
        }                                                                                                              \
        check("file open", path);                                                                                      \
        return real(dir, path, flags, mode);                                                                           \
    }
DIDID_OPENAT(didid_openat, "openat")
DIDID_OPENAT(didid_openat64, "openat64")

#define DIDID_FOPEN(fn, sym)                                                                                           \
    extern "C" FILE_* fn(const char* path, const char* mode) __asm__(sym);                                             \
    extern "C" FILE_* fn(const char* path, const char* mode) {                                                         \
        static auto real = next<FILE_* (*)(const char*, const char*)>(sym);                                            \
        check("file open", path);                                                                                      \
        return real(path, mode);                                                                                       \
    }
DIDID_FOPEN(didid_fopen, "fopen")
DIDID_FOPEN(didid_fopen64, "fopen64")

#define DIDID_STAT(fn, sym)                                                                                            \
    extern "C" int fn(const char* path, stat_* out) __asm__(sym);                                                      \
    extern "C" int fn(const char* path, stat_* out) {                                                                  \
        static auto real = next<int (*)(const char*, stat_*)>(sym);                                                    \
        check("file status", path);                                                                                    \
        return real(path, out);                                                                                        \
    }
DIDID_STAT(didid_stat, "stat")
DIDID_STAT(didid_stat64, "stat64")
DIDID_STAT(didid_lstat, "lstat")
DIDID_STAT(didid_lstat64, "lstat64")

#define DIDID_FSTATAT(fn, sym)                                                                                         \
    extern "C" int fn(int dir, const char* path, stat_* out, int flags) __asm__(sym);                                  \
    extern "C" int fn(int dir, const char* path, stat_* out, int flags) {                                              \
        static auto real = next<int (*)(int, const char*, stat_*, int)>(sym);                                          \
        check("file status", path);                                                                                    \
        return real(dir, path, out, flags);                                                                            \
    }
DIDID_FSTATAT(didid_fstatat, "fstatat")
DIDID_FSTATAT(didid_fstatat64, "fstatat64")

extern "C" int didid_statx(int dir, const char* path, int flags, unsigned mask, statx_* out) __asm__("statx");
// `dir` is only handed on; the check judges `path` as the caller gave it.
extern "C" int didid_statx(int dir, const char* path, int flags, unsigned mask, statx_* out) {
    static auto real = next<int (*)(int, const char*, int, unsigned, statx_*)>("statx");
    check("file status", path);
    return real(dir, path, flags, mask, out);
}

extern "C" int didid_access(const char* path, int mode) __asm__("access");
// Reported as a status call like stat: it opens nothing but still makes the file system look the
// path up.
extern "C" int didid_access(const char* path, int mode) {
    static auto real = next<int (*)(const char*, int)>("access");
    check("file status", path);
    return real(path, mode);
}

extern "C" int didid_faccessat(int dir, const char* path, int mode, int flags) __asm__("faccessat");
extern "C" int didid_faccessat(int dir, const char* path, int mode, int flags) {
    static auto real = next<int (*)(int, const char*, int, int)>("faccessat");
    check("file status", path);
    return real(dir, path, mode, flags);
}

extern "C" DIR_* didid_opendir(const char* path) __asm__("opendir");
// Wrapped separately because the C library opens the directory internally, without passing through
// the open wrappers above.
extern "C" DIR_* didid_opendir(const char* path) {
    static auto real = next<DIR_* (*)(const char*)>("opendir");
    check("folder listing", path);
    return real(path);
}

namespace didid::test {

// Must be destroyed on the thread that created it, as the depth belongs to that thread.
AppEventScope::AppEventScope() { ++appEventDepth; }
AppEventScope::~AppEventScope() { --appEventDepth; }
// Answers for the calling thread only.
bool inAppEvent() { return appEventDepth > 0; }

// May be made on any thread and may overlap with others; checking stops when the last one goes. On
// its own it checks nothing: the calling thread must also be inside an AppEventScope.
WatchGuiFileCalls::WatchGuiFileCalls() { ++watching; }
WatchGuiFileCalls::~WatchGuiFileCalls() { --watching; }

} // namespace didid::test
