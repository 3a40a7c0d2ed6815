#pragma once

// Clang's thread-safety analysis (-Wthread-safety): fields say which lock guards them,
// and the compiler checks every access. Other compilers see nothing.

#include <mutex>

#if defined(__clang__)
#define DIDID_TSA(x) __attribute__((x))
#else
#define DIDID_TSA(x)
#endif

#define CAPABILITY(x) DIDID_TSA(capability(x))
#define SCOPED_CAPABILITY DIDID_TSA(scoped_lockable)
#define GUARDED_BY(x) DIDID_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) DIDID_TSA(pt_guarded_by(x))
#define REQUIRES(...) DIDID_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) DIDID_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) DIDID_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) DIDID_TSA(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) DIDID_TSA(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) DIDID_TSA(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS DIDID_TSA(no_thread_safety_analysis)

namespace didid {

// std::mutex with the annotations libstdc++ lacks.
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { m_.lock(); }
    void unlock() RELEASE() { m_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return m_.try_lock(); }
    // For condition variables, which need the standard type.
    std::mutex& native() { return m_; }

private:
    std::mutex m_;
};

class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& m) ACQUIRE(m) : m_(m) { m_.lock(); }
    ~MutexLock() RELEASE() { m_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_;
};

// A lock usable with std::condition_variable; the analysis treats it as holding `m`.
class SCOPED_CAPABILITY UniqueLock {
public:
    explicit UniqueLock(Mutex& m) ACQUIRE(m) : lock_(m.native()) {}
    ~UniqueLock() RELEASE() = default;
    std::unique_lock<std::mutex>& native() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

} // namespace didid
