/*
 * Checks how secrets are stored, first in memory and then in a real Secret Service, and how the
 * vault takes its key from there. The real tests start a throwaway session bus with a keyring
 * daemon and point DBUS_SESSION_BUS_ADDRESS at it for the length of a suite; when that can't start
 * they are skipped. The rule running through the failure tests is that a keyring that is locked,
 * unreachable or not loadable gives a failed look-up, distinct from "not found", and makes the
 * vault throw a locked error.
 */
#include "core/vault/Keychain.h"

#include "core/util/Base64.h"
#include "core/vault/VaultCrypto.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace didid;
namespace fs = std::filesystem;
using Status = SecretLookup::Status;

namespace {

// Looks in fixed folders and not in PATH, and gives the full path because execve does no search of
// its own.
std::optional<std::string> findProgram(const char* name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        auto p = fs::path(dir) / name;
        if (access(p.c_str(), X_OK) == 0) return p.string();
    }
    return std::nullopt;
}

// Sets an environment variable for a while and puts the old value back.
class EnvOverride {
public:
    EnvOverride(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv. A
        // variable that was not set stays nullopt, so that the destructor unsets it instead of
        // leaving it empty.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvOverride() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the callers here pass
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// A private session bus with gnome-keyring's secret service on it, its login keyring
// created and unlocked with an empty password (one empty line on stdin), in temporary
// HOME and XDG folders. The whole process group is stopped and reaped at the end.
class PrivateKeyring {
public:
    // Does not throw when the daemon can't be started: it leaves a skip reason for the fixture. If
    // a program is not installed, pid_ is still -1 and the destructor has nothing to stop.
    PrivateKeyring() {
        for (const char* p : {"dbus-run-session", "gnome-keyring-daemon", "dbus-send"})
            if (!findProgram(p)) {
                skipReason_ = std::string(p) + " is not installed";
                return;
            }
        for (const char* d : {"home", "run", "data", "config", "cache"})
            fs::create_directories(dir_ / d);
        // The XDG rules require the runtime folder to be accessible to its owner alone.
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        // The script tries up to 200 times with 0.05 s between, about 10 s plus the calls
        // themselves, within the 15 s allowed below. It writes the bus address to a temporary name
        // and renames it, so a reader never finds a half-written ready file. The final wait
        // matters: dbus-run-session ends its bus as soon as the script exits.
        auto script = dir_ / "session.sh";
        // The bus is asked whether the name is owned before the service is called: a call
        // to an unowned name would start a second, locked daemon.
        test::writeFile(script, R"(
printf '\n' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$LOG" 2>&1 &
pid=$!
i=0
while [ $i -lt 200 ]; do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' &&
     dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
       org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q collection/login; then
    printf '%s' "$DBUS_SESSION_BUS_ADDRESS" > "$READY.tmp" && mv "$READY.tmp" "$READY"
    break
  fi
  i=$((i+1)); sleep 0.05
done
wait $pid
)");

        // Orphans of the group come back to us, so nothing is left for init to reap.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        auto env = [&](const char* k, const fs::path& v) { return std::string(k) + "=" + v.string(); };
        // This is the child's whole environment. Nothing is inherited, so neither the user's own
        // keyring folders nor a display reach the daemon.
        std::vector<std::string> envs = {"PATH=/usr/bin:/bin",
                                         env("HOME", dir_ / "home"),
                                         env("XDG_RUNTIME_DIR", dir_ / "run"),
                                         env("XDG_DATA_HOME", dir_ / "data"),
                                         env("XDG_CONFIG_HOME", dir_ / "config"),
                                         env("XDG_CACHE_HOME", dir_ / "cache"),
                                         env("LOG", dir_ / "keyring.log"),
                                         env("READY", dir_ / "ready")};
        auto sessionLog = (dir_ / "session.log").string();
        auto program = *findProgram("dbus-run-session");
        pid_ = fork();
        if (pid_ == 0) {
            // A group of its own lets the destructor signal the shell, the bus and the daemon
            // together without hitting the test process.
            setpgid(0, 0);
            int fd = open(sessionLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            int null = open("/dev/null", O_RDONLY);
            if (null >= 0) dup2(null, 0);
            std::vector<char*> argv = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--"),
                                       const_cast<char*>("/bin/sh"), const_cast<char*>(script.c_str()),
                                       nullptr};
            std::vector<char*> envp;
            for (auto& e : envs)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(program.c_str(), argv.data(), envp.data());
            // Reached only if execve fails. _exit keeps the forked copy from running the test
            // process's exit handlers or flushing its buffers a second time.
            _exit(127);
        }
        if (pid_ < 0) {
            skipReason_ = "fork failed";
            return;
        }
        // Set from the parent too, so the group exists from here on whichever process runs first.
        // A failure because the child has already done it does no harm.
        setpgid(pid_, pid_);

        // Looked at again whenever the folder changes (the ready file moved in) or the
        // session ends.
        int changes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // The watch starts before the loop first looks for the file, so a rename that falls
        // between the look and the poll still wakes it.
        if (changes >= 0) inotify_add_watch(changes, dir_.path().c_str(), IN_MOVED_TO | IN_CREATE | IN_CLOSE_WRITE);
        // A pidfd becomes readable when its process ends, which lets one poll wait for both the
        // file and an early exit.
        int ended = int(syscall(SYS_pidfd_open, pid_, 0));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        bool ready = false;
        for (;;) {
            if (fs::exists(dir_ / "ready")) {
                address_ = test::readFile(dir_ / "ready");
                ready = true;
                break;
            }
            int status = 0;
            // The session ended before it was ready. pid_ is kept, so the destructor still stops
            // members of the group that outlived it.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                break;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            // poll ignores negative descriptors, so one that could not be opened needs no special
            // case. The extra millisecond in the wait makes up for the fraction dropped when the
            // time left was cut to whole milliseconds.
            pollfd fds[2] = {{changes, POLLIN, 0}, {ended, POLLIN, 0}};
            // Without either descriptor (an old kernel) this looks every 20 ms.
            int waitMs = changes >= 0 && ended >= 0 ? int(left.count()) + 1 : 20;
            // A signal only interrupts the wait, and the loop then checks everything again.
            if (poll(fds, 2, waitMs) < 0 && errno != EINTR) break;
            alignas(inotify_event) char events[4096];
            // Empties the queue, as unread events would make the next poll return at once. Their
            // contents don't matter, since the loop looks for the file itself; the descriptor is
            // non-blocking, so the last read fails instead of waiting.
            while (changes >= 0 && read(changes, events, sizeof events) > 0) {
            }
        }
        if (changes >= 0) close(changes);
        if (ended >= 0) close(ended);
        if (!ready) skipReason_ = "the secret service did not start: " + logs();
    }

    // The negative pid addresses the whole group. SIGTERM gets 3 s to work and SIGKILL follows for
    // what is left; if the group is already empty, the second round returns at once. The subreaper
    // role is given up last, because orphans must keep coming to this process until they are
    // reaped.
    ~PrivateKeyring() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            reapGroup(std::chrono::seconds(3));
            kill(-pid_, SIGKILL);
            reapGroup(std::chrono::seconds(5));
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    const std::optional<std::string>& skipReason() const { return skipReason_; }
    const std::string& address() const { return address_; }
    const fs::path& dir() const { return dir_.path(); }

    // Can be called at any stage, since log files that don't exist yet are left out.
    std::string logs() const {
        std::string out;
        for (const char* f : {"session.log", "keyring.log"})
            if (fs::exists(dir_ / f)) out += std::string(f) + ": " + test::readFile(dir_ / f) + " ";
        return out;
    }

private:
    // Reaps the children in the group one after another until none is left or the time is up. It
    // sleeps only when members are still running, so several that have ended are collected without
    // delay.
    void reapGroup(std::chrono::seconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t r = waitpid(-pid_, &status, WNOHANG);
            if (r < 0 && errno == ECHILD) return; // every member is gone and reaped
            if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Destroyed after the destructor's body has run, so the folder is removed once the processes
    // using it have been stopped.
    test::TempDir dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string address_;
    std::optional<std::string> skipReason_;
};

} // namespace

// Only a name starting with "com.didid." is kept, and the final dot counts: "com.didider.x" shares
// the letters before it but falls back to the default, as does having no name.
TEST(Keychain, ServiceName) {
    EXPECT_EQ(Keychain::serviceName("com.didid.desktop"), "com.didid.desktop");
    EXPECT_EQ(Keychain::serviceName("com.didid."), "com.didid.");
    EXPECT_EQ(Keychain::serviceName("com.didid"), "com.didid.app");
    EXPECT_EQ(Keychain::serviceName("com.didider.x"), "com.didid.app");
    EXPECT_EQ(Keychain::serviceName("org.other.app"), "com.didid.app");
    EXPECT_EQ(Keychain::serviceName(std::nullopt), "com.didid.app");
    EXPECT_EQ(Keychain::service(), "com.didid.app");
}

TEST(Keychain, MemoryStoreUpdatesElseAdds) {
    MemorySecretStore store;
    EXPECT_EQ(store.lookup("a").status, Status::notFound);
    EXPECT_TRUE(store.write("a", "one", true));
    EXPECT_TRUE(store.write("a", "two", false));
    EXPECT_EQ(store.item("a")->value, "two");
    // The second write passed false, yet the flag from the first one stays: an update replaces the
    // value only.
    EXPECT_TRUE(store.item("a")->deviceOnly);
    store.put("bin", {std::string("\xff\xfe", 2), false});
    EXPECT_EQ(store.lookup("bin").status, Status::found);
    // The item is there, but read gives text and these bytes are not valid UTF-8. With a failed
    // look-up read also gives nullopt, so a caller that must tell the cases apart needs lookup.
    EXPECT_EQ(store.read("bin"), std::nullopt);
    store.failLookups("down");
    EXPECT_EQ(store.lookup("a").status, Status::failed);
    EXPECT_EQ(store.read("a"), std::nullopt);
}

// The real Secret Service. One daemon serves the whole suite.
class SecretServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keyring_ = new PrivateKeyring();
        // The address is overridden only when the daemon runs; otherwise it is empty and SetUp
        // skips each test.
        if (!keyring_->skipReason()) bus_ = new EnvOverride("DBUS_SESSION_BUS_ADDRESS", keyring_->address());
    }
    static void TearDownTestSuite() {
        // The variable gets its old value back before the daemon behind the address is stopped.
        delete bus_;
        bus_ = nullptr;
        delete keyring_;
        keyring_ = nullptr;
    }
    void SetUp() override {
        if (keyring_->skipReason()) GTEST_SKIP() << *keyring_->skipReason();
    }

    // The derived fixture shares these two pointers. That works because googletest runs suites one
    // after another and sets up and tears down around each, so every suite starts its own daemon
    // after the previous one is gone.
    static inline PrivateKeyring* keyring_ = nullptr;
    static inline EnvOverride* bus_ = nullptr;
};

TEST_F(SecretServiceTest, WriteReadUpdateDelete) {
    LibsecretStore store("com.didid.test.rw");
    EXPECT_EQ(store.lookup("composio-api-key").status, Status::notFound);
    EXPECT_EQ(store.read("composio-api-key"), std::nullopt);

    ASSERT_TRUE(store.write("composio-api-key", "ak_first", false)) << keyring_->logs();
    EXPECT_EQ(store.read("composio-api-key"), "ak_first");
    ASSERT_TRUE(store.write("composio-api-key", "ak_second", true));
    EXPECT_EQ(store.read("composio-api-key"), "ak_second");

    // Other services and accounts are separate.
    EXPECT_EQ(LibsecretStore("com.didid.other").lookup("composio-api-key").status, Status::notFound);
    EXPECT_EQ(store.lookup("vault-key").status, Status::notFound);

    store.remove("composio-api-key");
    EXPECT_EQ(store.lookup("composio-api-key").status, Status::notFound);
    store.remove("composio-api-key"); // missing: silent
    store.remove("never-written");
}

TEST_F(SecretServiceTest, NonUtf8ValueReadsAsNone) {
    LibsecretStore store("com.didid.test.bytes");
    // The explicit length keeps the zero byte in the string. All three bytes must come back from
    // lookup, so the value can't be handled as a C string on the way.
    ASSERT_TRUE(store.write("x", std::string("\xff\xfe\x00", 3), true));
    auto found = store.lookup("x");
    EXPECT_EQ(found.status, Status::found);
    EXPECT_EQ(found.value, std::string("\xff\xfe\x00", 3));
    EXPECT_EQ(store.read("x"), std::nullopt);
    store.remove("x");
}

TEST_F(SecretServiceTest, VaultKeyLivesInTheKeyring) {
    LibsecretStore store("com.didid.test.vault");
    const VaultSecret secret{"ada", "pw", std::nullopt, ""};
    Bytes blob;
    {
        // The first seal finds no key in the store, so it makes one and writes it there. The scope
        // then ends this object, and the later one can only get the key from the keyring.
        VaultCrypto crypto(store);
        blob = crypto.seal(secret);
    }
    auto stored = store.read("vault-key");
    ASSERT_TRUE(stored);
    // A key of 32 bytes in Base64 takes 11 groups of four characters, which is 44 with padding.
    EXPECT_EQ(stored->size(), 44u);
    VaultCrypto again(store);
    EXPECT_EQ(again.open(blob), secret);
    store.remove("vault-key");
}

// No secret service reachable: an error, never "not found".
TEST(SecretServiceUnavailable, ReportsFailureNotAbsence) {
    test::TempDir tmp;
    // The path lies in a fresh, empty folder, so no bus can be listening there.
    EnvOverride bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (tmp / "no-bus").string());
    LibsecretStore store("com.didid.test.none");
    auto found = store.lookup("vault-key");
    EXPECT_EQ(found.status, Status::failed);
    EXPECT_FALSE(found.error.empty());
    EXPECT_FALSE(store.write("vault-key", "x", true));
    store.remove("vault-key");

    VaultCrypto crypto(store);
    try {
        // Sealing must stop here and not make a new key: a failed look-up doesn't show that no key
        // exists, and blobs sealed under an existing key could not be opened with another.
        crypto.seal({"u", "p", std::nullopt, ""});
        ADD_FAILURE() << "sealed";
    } catch (const VaultError& e) {
        EXPECT_EQ(e.kind(), VaultError::Kind::locked);
    }
}

// The keyring library cannot be loaded: look-ups fail naming it (never "not found"),
// writes are refused, removals are silent, and the vault reports a locked keyring.
TEST(SecretServiceUnavailable, MissingLibraryIsNamedInTheFailure) {
    LibsecretStore store("com.didid.test.nolib", "libdidid-no-such-secret.so.0");
    // The second round checks that a repeated look-up gives the same full message after the first
    // failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto found = store.lookup("vault-key");
        EXPECT_EQ(found.status, Status::failed);
        EXPECT_EQ(found.error.rfind("Couldn't load libdidid-no-such-secret.so.0: ", 0), 0u) << found.error;
    }
    EXPECT_FALSE(store.write("vault-key", "x", true));
    store.remove("vault-key");
    // This library does load, so the failure comes from the search for functions and names the one
    // not found.
    EXPECT_EQ(LibsecretStore("com.didid.test.nolib", "libm.so.6").lookup("a").error,
              "libm.so.6 has no function g_free");

    VaultCrypto crypto(store);
    try {
        crypto.seal({"u", "p", std::nullopt, ""});
        ADD_FAILURE() << "sealed";
    } catch (const VaultError& e) {
        EXPECT_EQ(e.kind(), VaultError::Kind::locked);
    }
}

// Locking is for good (no prompt can unlock it here): the locking test has a daemon of its
// own, so the suite's keeps its keyring unlocked whichever order the tests run in.
class LockedSecretServiceTest : public SecretServiceTest {};

TEST_F(LockedSecretServiceTest, LockedKeyringIsAnErrorNotAbsence) {
    LibsecretStore store("com.didid.test.locked");
    // The stored key is 32 bytes of value 4, the same key that seals the blob below. The blob
    // would therefore open with the keyring unlocked, and only the lock can explain the failure at
    // the end.
    auto key = base64Encode(std::vector<uint8_t>(32, 4));
    ASSERT_TRUE(store.write("vault-key", key, true));
    auto blob = VaultCrypto(VaultCrypto::Key{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                             4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4})
                    .seal({"u", "p", std::nullopt, ""});

    // The command inherits the overridden bus address, so it locks the private keyring and not the
    // user's.
    int rc = std::system(
        "dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
        "org.freedesktop.Secret.Service.Lock "
        "array:objpath:/org/freedesktop/secrets/collection/login >/dev/null 2>&1");
    ASSERT_EQ(rc, 0) << "couldn't lock the keyring";

    // No one can unlock it here (there is no display for the prompt), as when the CEO
    // declines the unlock prompt.
    auto found = store.lookup("vault-key");
    EXPECT_EQ(found.status, Status::failed) << found.error;
    // An item that was never written also reports a failure, since a locked keyring can't show
    // that it is absent.
    EXPECT_EQ(store.lookup("never-written").status, Status::failed);
    EXPECT_FALSE(store.write("vault-key", "replacement", true));

    VaultCrypto crypto(store);
    // Sealing and opening both need the key, so both must report the lock. std::function gives the
    // two lambdas one common type for the list.
    for (auto action : {std::function<void()>([&] {
                            crypto.seal({"u", "p", std::nullopt, ""});
                        }),
                        std::function<void()>([&] { crypto.open(blob); })}) {
        try {
            action();
            ADD_FAILURE() << "vault worked while locked";
        } catch (const VaultError& e) {
            EXPECT_EQ(e.kind(), VaultError::Kind::locked);
        }
    }
}
