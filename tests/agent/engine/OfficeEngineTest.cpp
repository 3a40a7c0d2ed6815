#include "agent/engine/EngineFixture.h"
#include "agent/engine/ProcessGroups.h"
#include "core/process/Subtrees.h"
#include "core/model/Notification.h"
#include "support/BlockingChild.h"
#include "support/LoopbackService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <asio/use_future.hpp>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <future>
#include <mutex>
#include <thread>

using namespace didid;
using namespace didid::test;
using namespace std::chrono_literals;

namespace {

// A keyring that answers only when let go, as one waiting on an unlock prompt does.
class WaitingSecretStore final : public SecretStore {
public:
    SecretLookup lookup(std::string_view) override {
        asked_.store(true);
        answer_.wait();
        return SecretLookup::found("ak_stored");
    }
    bool write(std::string_view, std::string_view, bool) override { return false; }
    bool remove(std::string_view) override { return true; }
    bool asked() const { return asked_.load(); }
    void answer() {
        if (!answered_.exchange(true)) unlocked_.set_value();
    }

private:
    std::promise<void> unlocked_;
    std::shared_future<void> answer_ = unlocked_.get_future().share();
    std::atomic<bool> asked_{false}, answered_{false};
};

class Engine : public EngineFixture {
protected:
    Engine() { company("c1"); }
    std::optional<Json> storedSetting(const std::string& key) {
        return db->read([&](Connection& c) { return Q::settingJson(c, key); });
    }
};

} // namespace

TEST_F(Engine, SettingsAreReadOnceAndStoredWhenSet) {
    engine = build();
    EXPECT_EQ(engine->settings(), RuntimeSettings());
    EXPECT_EQ(engine->settings().maxConcurrentAgents, 8);
    EXPECT_FALSE(storedSetting("runtime"));

    engine->updateSettings([](RuntimeSettings& s) { s.maxConcurrentAgents = 3; });
    EXPECT_EQ(engine->settings().maxConcurrentAgents, 3);
    ASSERT_TRUE(storedSetting("runtime"));
    EXPECT_EQ((*storedSetting("runtime"))["maxConcurrentAgents"], 3);
    auto second = build();
    EXPECT_EQ(second->settings().maxConcurrentAgents, 3);
}

// A settings write that fails reaches the caller, and the settings in force stay as stored.
TEST_F(Engine, AFailedSettingsStoreReachesTheCaller) {
    engine = build();
    engine->updateSettings([](RuntimeSettings& s) { s.maxConcurrentAgents = 3; });
    db->write([&](Connection& c) {
        c.execute("CREATE TRIGGER no_new_settings BEFORE INSERT ON setting BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
        c.execute("CREATE TRIGGER no_changed_settings BEFORE UPDATE ON setting BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    });
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"set", [&] {
             auto s = engine->settings();
             s.maxConcurrentAgents = 5;
             engine->setSettings(s);
         }},
        {"update", [&] { engine->updateSettings([](RuntimeSettings& s) { s.maxConcurrentAgents = 6; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(c.change());
        EXPECT_EQ(engine->settings().maxConcurrentAgents, 3);
        EXPECT_EQ((*storedSetting("runtime"))["maxConcurrentAgents"], 3);
    }
}

TEST_F(Engine, UnreadableSettingGivesTheDefaultsAndStaysUntilSet) {
    db->write([&](Connection& c) { Q::setSetting(c, "runtime", std::string("not an object")); });
    engine = build();
    EXPECT_EQ(engine->settings(), RuntimeSettings());
    EXPECT_EQ(*storedSetting("runtime"), Json("not an object"));
}

// The CEO's change takes effect only once stored: a write that fails throws and leaves
// both the settings in force and the stored value as they were.
TEST_F(Engine, ChangedSettingsAreStoredBeforeTakingEffect) {
    engine = build();
    auto after = engine->changeSettings([](RuntimeSettings& s) { s.warmTTLSeconds = 1800; });
    EXPECT_EQ(after.warmTTLSeconds, 1800);
    EXPECT_EQ(engine->settings().warmTTLSeconds, 1800);
    EXPECT_EQ((*storedSetting("runtime"))["warmTTLSeconds"], 1800);

    db->write([&](Connection& c) {
        c.execute("CREATE TRIGGER no_settings BEFORE INSERT ON setting BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    });
    EXPECT_ANY_THROW(engine->changeSettings([](RuntimeSettings& s) { s.maxConcurrentAgents = 2; }));
    EXPECT_EQ(engine->settings().maxConcurrentAgents, 8);
    EXPECT_EQ(engine->settings().warmTTLSeconds, 1800);
    EXPECT_EQ((*storedSetting("runtime"))["maxConcurrentAgents"], 8);
}

// Changes of different fields from several threads keep every field.
TEST_F(Engine, ConcurrentSettingChangesKeepEachOthersFields) {
    engine = build();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int n = 1; n <= 5; ++n)
                engine->changeSettings([&](RuntimeSettings& s) {
                    if (i == 0) s.maxConcurrentAgents = n;
                    if (i == 1) s.maxWarmProcesses = n;
                    if (i == 2) s.stallMinutes = n;
                    if (i == 3) s.maxToolResultChars = 1000 + n;
                });
        });
    for (auto& t : threads) t.join();
    RuntimeSettings expected;
    expected.maxConcurrentAgents = 5;
    expected.maxWarmProcesses = 5;
    expected.stallMinutes = 5;
    expected.maxToolResultChars = 1005;
    EXPECT_EQ(engine->settings(), expected);
    EXPECT_EQ(RuntimeSettings::fromJson(*storedSetting("runtime")), expected);
}

// The chosen executables are stored as one object; none left stores the empty object.
TEST_F(Engine, ToolOverridesAreStoredAsOneObject) {
    engine = build();
    engine->setToolOverrides({{"divozo", "/opt/divozo/bin/divozo"}, {"gh", "/usr/local/bin/gh"}});
    EXPECT_EQ(*storedSetting("toolOverrides"), Json({{"divozo", "/opt/divozo/bin/divozo"}, {"gh", "/usr/local/bin/gh"}}));
    engine->setToolOverrides({});
    EXPECT_EQ(*storedSetting("toolOverrides"), Json::object());
}

TEST_F(Engine, ComposioUserIsMadeOnceAndKept) {
    engine = build();
    auto id = engine->composioUser();
    EXPECT_EQ(id.size(), 42u);
    EXPECT_TRUE(id.starts_with("didid-"));
    EXPECT_EQ(*storedSetting("composioUser"), Json(id));
    EXPECT_EQ(engine->composioUser(), id);
    EXPECT_EQ(build()->composioUser(), id);
}

// An id that cannot be stored is kept for the run (the accounts connected under it stay
// reachable) and the failure is told; an unreadable one is an error, never a new id.
TEST_F(Engine, ComposioUserThatCannotBeStoredIsKeptForTheRunAndReported) {
    engine = build();
    db->write([&](Connection& c) {
        c.execute("CREATE TRIGGER no_settings BEFORE INSERT ON setting BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    });
    auto id = engine->composioUser();
    EXPECT_TRUE(id.starts_with("didid-"));
    EXPECT_EQ(engine->composioUser(), id);
    EXPECT_EQ(engine->composioUser(), id);
    EXPECT_FALSE(storedSetting("composioUser"));
    auto reports = rt.errors().recent();
    ASSERT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const BackgroundError& e) { return e.where == "engine.composioUser"; }),
              1);

    auto other = build();
    db->write([&](Connection& c) { c.execute("DROP TABLE setting"); });
    EXPECT_ANY_THROW(other->composioUser());
}

TEST_F(Engine, LockedStateIsAbsentUntilSet) {
    engine = build();
    EXPECT_FALSE(engine->toolPaths());
    EXPECT_FALSE(engine->mcpPort());
    EXPECT_FALSE(engine->composio());
    EXPECT_TRUE(engine->vault());
    engine->setMcpPort(47321);
    EXPECT_EQ(engine->mcpPort(), std::optional<int>(47321));
    // start(false) leaves the tool paths alone.
    await(engine->start(false));
    EXPECT_FALSE(engine->toolPaths());
    EXPECT_EQ(engine->git().gitPath, "/usr/bin/git");
    EXPECT_FALSE(engine->gh());
}

// When the interface loads the key itself, the engine's start leaves the keyring alone:
// a desktop without one is not reported as a failure at every start.
TEST_F(Engine, StartCanLeaveTheComposioKeyToTheInterface) {
    secrets->put(std::string(Keychain::composioKeyAccount), {"ak_stored", false});
    secrets->failLookups("Cannot autolaunch D-Bus without X11 $DISPLAY");
    loadComposioAtStart = false;
    engine = build();
    await(engine->start(false));
    // The shutdown waits for whatever the start left running.
    await(engine->shutdown());
    EXPECT_EQ(secrets->lookups(), 0);
    EXPECT_FALSE(engine->composio());
    for (auto& e : rt.errors().recent()) EXPECT_NE(e.where, "engine.composio");
}

// The tool-integration client is made from the key in the secret store, with the
// configured addresses; the key is never written to the database.
TEST_F(Engine, ComposioClientComesFromTheSecretStore) {
    LoopbackService service([](const LoopbackService::Request& r) {
        bool good = r.headers.count("x-api-key") && r.headers.at("x-api-key") == "ak_good";
        return good ? LoopbackService::Response{200, R"({"items":[]})"}
                    : LoopbackService::Response{401, R"({"error":{"message":"Invalid API key"}})"};
    });
    composioEndpoints.base = service.url() + "/api/v3.1";
    composioEndpoints.connectURL = service.url() + "/mcp";
    engine = build();

    // Nothing stored: no client, no error.
    EXPECT_FALSE(await(engine->loadComposio()));
    EXPECT_FALSE(engine->composio());

    secrets->put(std::string(Keychain::composioKeyAccount), {"ak_stored", true});
    await(engine->start(false));
    ASSERT_TRUE(eventually([&] { return engine->composio() != nullptr; }));
    EXPECT_EQ(engine->composio()->kind(), ComposioClient::Kind::project);
    EXPECT_EQ(engine->composio()->endpoints().base, composioEndpoints.base);

    // A store that cannot answer keeps the client and says so.
    secrets->failLookups("The keyring is locked");
    EXPECT_TRUE(await(engine->loadComposio()));
    EXPECT_TRUE(eventually([&] {
        for (auto& e : rt.errors().recent())
            if (e.message == "Couldn't read the Composio key from the keyring: The keyring is locked") return true;
        return false;
    }));
    secrets->failLookups(std::nullopt);

    // A key the service refuses is neither stored nor installed.
    auto before = engine->composio();
    EXPECT_THROW(await(engine->setComposioKey("ak_bad")), ComposioError);
    EXPECT_EQ(secrets->item(Keychain::composioKeyAccount)->value, "ak_stored");
    EXPECT_EQ(engine->composio(), before);

    await(engine->setComposioKey("ak_good"));
    EXPECT_EQ(secrets->item(Keychain::composioKeyAccount)->value, "ak_good");
    EXPECT_NE(engine->composio(), before);
    EXPECT_TRUE(await(build()->loadComposio()));

    // A store that refuses the write leaves the old client in place.
    secrets->refuseWrites(true);
    before = engine->composio();
    EXPECT_THROW(await(engine->setComposioKey("ak_good")), OfficeError);
    EXPECT_EQ(engine->composio(), before);
    secrets->refuseWrites(false);

    await(engine->setComposioKey(std::nullopt));
    EXPECT_FALSE(secrets->item(Keychain::composioKeyAccount));
    EXPECT_FALSE(engine->composio());
    EXPECT_FALSE(await(engine->loadComposio()));

    // The key lives only in the secret store.
    std::string dbText;
    for (auto name : {"didid.sqlite", "didid.sqlite-wal"})
        if (std::filesystem::exists(dir / name)) dbText += readFile(dir / name);
    for (auto key : {"ak_stored", "ak_good", "ak_bad"}) EXPECT_EQ(dbText.find(key), std::string::npos) << key;
}

TEST_F(Engine, StartLocatesWithTheStoredOverrides) {
    db->write([&](Connection& c) {
        Q::setSetting(c, "toolOverrides", std::map<std::string, std::string>{{"gh", "/opt/gh"}});
    });
    OfficeEngine::Options options;
    options.vault = std::make_shared<VaultCrypto>(VaultCrypto::Key{});
    std::map<std::string, std::string> seen;
    options.secrets = secrets;
    options.locate = [&](const std::map<std::string, std::string>& overrides) {
        seen = overrides;
        ToolPaths t("/usr/bin:/bin");
        t.gh = overrides.at("gh");
        return t;
    };
    engine = OfficeEngine::make(rt, db, paths, std::make_shared<DivozoCodeProvider>(), options);
    await(engine->start(true));
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"gh", "/opt/gh"}}));
    ASSERT_TRUE(engine->gh());
    EXPECT_EQ(engine->gh()->ghPath, "/opt/gh");
}

// A start takes the tools from the search an earlier start remembered, without waiting
// for the login shell, and searches again behind it.
TEST_F(Engine, StartGoesOnWithTheRememberedSearchAndRefreshesIt) {
    auto root = dir.path() / "tools";
    auto makeExecutable = [](const std::filesystem::path& p, const std::string& script) {
        writeFile(p, script);
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    };
    // Each agent tool says its version and counts the times it was asked.
    for (auto name : {"one", "two"})
        makeExecutable(root / name / "divozo", "#!/bin/sh\necho run >> '" + (root / "asked").string() + "'\necho " +
                                                   name + "\n");
    // The login shell names the tool in the file `answer`; while `gate` exists it first
    // waits for `release` (for at most 10 s).
    makeExecutable(root / "shell", "#!/bin/sh\nd='" + root.string() +
                                        "'\nif [ -f \"$d/gate\" ]; then i=0; while [ ! -f \"$d/release\" ] && [ $i -lt 200 ]; "
                                        "do sleep 0.05; i=$((i+1)); done; fi\n"
                                        "printf '__DIDID_PATH__/usr/bin:/bin\\n__DIDID_divozo__%s\\n' \"$(cat \"$d/answer\")\"\n");
    writeFile(root / "answer", (root / "one" / "divozo").string());
    const char* oldShell = std::getenv("SHELL");
    std::optional<std::string> savedShell = oldShell ? std::optional<std::string>(oldShell) : std::nullopt;
    ::setenv("SHELL", (root / "shell").c_str(), 1);
    auto asked = [&] {
        auto text = std::filesystem::exists(root / "asked") ? readFile(root / "asked") : std::string();
        return std::count(text.begin(), text.end(), '\n');
    };

    // The first start has nothing remembered: it waits for the shell and remembers.
    engine = build(true, true);
    await(engine->start(true));
    ASSERT_TRUE(engine->toolPaths());
    EXPECT_EQ(engine->toolPaths()->divozo, (root / "one" / "divozo").string());
    EXPECT_EQ(engine->toolPaths()->divozoVersion, "one");
    EXPECT_TRUE(std::filesystem::exists(engine->toolSearchFile()));
    await(engine->shutdown());

    // The next start goes on with what was remembered while the shell still waits.
    writeFile(root / "gate", "");
    writeFile(root / "answer", (root / "two" / "divozo").string());
    engine = build(true, true);
    std::mutex m;
    std::condition_variable cv;
    std::optional<ToolPaths> told;
    engine->setOnToolPaths([&](const ToolPaths& t) {
        std::lock_guard l(m);
        told = t;
        cv.notify_all();
    });
    await(engine->start(true));
    EXPECT_FALSE(std::filesystem::exists(root / "release"));
    ASSERT_TRUE(engine->toolPaths());
    EXPECT_EQ(engine->toolPaths()->divozo, (root / "one" / "divozo").string());
    EXPECT_EQ(engine->toolPaths()->divozoVersion, "one");
    EXPECT_EQ(asked(), 1); // the remembered version was not asked again

    // Behind it, the shell's new answer replaces the tools and is told.
    writeFile(root / "release", "");
    {
        std::unique_lock l(m);
        ASSERT_TRUE(cv.wait_for(l, 30s, [&] { return told.has_value(); }));
    }
    EXPECT_EQ(told->divozo, (root / "two" / "divozo").string());
    EXPECT_EQ(told->divozoVersion, "two");
    EXPECT_EQ(engine->toolPaths(), told);
    auto kept = ExecutableLocator::recall(engine->toolSearchFile());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->divozo, (root / "two" / "divozo").string());
    if (savedShell)
        ::setenv("SHELL", savedShell->c_str(), 1);
    else
        ::unsetenv("SHELL");
}

// With the search held back (the window draws first), a start on the remembered search
// leaves the login shell alone until told, then asks it once.
TEST_F(Engine, AHeldBackRefreshWaitsUntilTold) {
    auto root = dir.path() / "tools";
    auto makeExecutable = [](const std::filesystem::path& p, const std::string& script) {
        writeFile(p, script);
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    };
    makeExecutable(root / "divozo", "#!/bin/sh\necho 1\n");
    // The login shell counts its runs in `runs`.
    makeExecutable(root / "shell", "#!/bin/sh\necho run >> '" + (root / "runs").string() +
                                        "'\nprintf '__DIDID_PATH__/usr/bin:/bin\\n__DIDID_divozo__%s\\n' '" +
                                        (root / "divozo").string() + "'\n");
    const char* oldShell = std::getenv("SHELL");
    std::optional<std::string> savedShell = oldShell ? std::optional<std::string>(oldShell) : std::nullopt;
    ::setenv("SHELL", (root / "shell").c_str(), 1);
    auto runs = [&] {
        auto text = std::filesystem::exists(root / "runs") ? readFile(root / "runs") : std::string();
        return std::count(text.begin(), text.end(), '\n');
    };
    auto held = [&] {
        OfficeEngine::Options options;
        options.vault = std::make_shared<VaultCrypto>(VaultCrypto::Key{});
        options.mcpConfigFolder = dir / "mcp";
        options.sessions = fake = fake ? fake : std::make_shared<FakeSessions>(rt, db);
        options.secrets = secrets;
        auto e = OfficeEngine::make(rt, db, paths, std::make_shared<DivozoCodeProvider>(), options);
        e->deferToolRefresh();
        return e;
    };

    // Nothing remembered: the start searches at once, and there is nothing left to do.
    // A search again starts when told or not at all, and shutdown waits for one started:
    // the counts after these are final.
    engine = held();
    await(engine->start(true));
    EXPECT_EQ(runs(), 1);
    engine->startDeferredToolRefresh();
    EXPECT_EQ(engine->toolRefreshesStarted(), 0u);
    await(engine->shutdown());
    EXPECT_EQ(runs(), 1);

    // Remembered: the start does not ask the shell…
    engine = held();
    await(engine->start(true));
    ASSERT_TRUE(engine->toolPaths());
    EXPECT_EQ(engine->toolPaths()->divozo, (root / "divozo").string());
    EXPECT_EQ(engine->toolRefreshesStarted(), 0u);
    EXPECT_EQ(runs(), 1);
    // …until told, and only once however often it is told.
    engine->startDeferredToolRefresh();
    engine->startDeferredToolRefresh();
    EXPECT_EQ(engine->toolRefreshesStarted(), 1u);
    await(engine->shutdown());
    EXPECT_EQ(runs(), 2);
    if (savedShell)
        ::setenv("SHELL", savedShell->c_str(), 1);
    else
        ::unsetenv("SHELL");
}

TEST_F(Engine, WakeHooksReachTheDispatcherOnlyAfterRecovery) {
    engine = build();
    employee("a", "c1", "A");
    message({.to = "a", .fromId = "x"});
    auto hooks = engine->service()->hooks();
    for (int i = 0; i < 3; ++i) hooks.wake("a");
    advance(10s);
    EXPECT_EQ(fake->wakeCount(), 0u);
    await(engine->start(false));
    advance(100ms);
    ASSERT_TRUE(fake->untilWoken(1));
    ASSERT_EQ(fake->wakeCount(), 1u);
    advance(5s);
    EXPECT_EQ(fake->wakeCount(), 1u);
}

TEST_F(Engine, CeoChatBeforeRecoveryWaitsForIt) {
    engine = build();
    employee("a", "c1", "A");
    engine->service()->humanChat("a", "Hello", std::nullopt, std::nullopt);
    advance(10s);
    EXPECT_EQ(fake->wakeCount(), 0u);
    await(engine->start(false));
    advance(1500ms);
    ASSERT_TRUE(fake->untilWoken(1));
    ASSERT_EQ(fake->wakeCount(), 1u);
    EXPECT_EQ(fake->wakes(), std::vector<std::string>{"a"});
}

TEST_F(Engine, NotifyReachesTheInterfaceOnceInstalled) {
    engine = build();
    auto n = AppNotification::make("c1", "message", "T", "B", std::nullopt);
    engine->service()->hooks().notify(n);
    std::vector<AppNotification> got;
    engine->setOnNotify([&](const AppNotification& x) { got.push_back(x); });
    engine->service()->hooks().notify(n);
    EXPECT_EQ(got, std::vector<AppNotification>{n});
}

// A failure of background work reaches the CEO as a stored notification.
TEST_F(Engine, BackgroundFailuresBecomeNotifications) {
    company("c2", "Beta");
    company("old", "Old", true);
    engine = build();
    Mutex m;
    std::vector<AppNotification> got;
    engine->setOnNotify([&](const AppNotification& x) {
        MutexLock lock(m);
        got.push_back(x);
    });
    rt.report("routine", "The routine \"Standup\" couldn't fire: disk full", std::string("c1"));
    auto stored = [&] { return all<AppNotification>("SELECT * FROM notification ORDER BY companyId"); };
    ASSERT_TRUE(eventually([&] { return stored().size() == 1; }));
    auto n = stored()[0];
    EXPECT_EQ(n.companyId, "c1");
    EXPECT_EQ(n.kind, "error");
    EXPECT_EQ(n.title, "A routine couldn't run");
    EXPECT_EQ(n.body, "The routine \"Standup\" couldn't fire: disk full");
    ASSERT_TRUE(eventually([&] {
        MutexLock lock(m);
        return got.size() == 1;
    }));
    // Without a workspace: every live workspace hears of it.
    rt.report("recovery", "stuck");
    ASSERT_TRUE(eventually([&] { return stored().size() == 3; }));
    EXPECT_EQ(stored()[1].companyId, "c1");
    EXPECT_EQ(stored()[2].companyId, "c2");
    EXPECT_EQ(stored()[2].title, "Recovery after a restart ran into a problem");
    // Each notice is told after it is stored: the callback holds this frame's locals.
    ASSERT_TRUE(eventually([&] {
        MutexLock lock(m);
        return got.size() == 3;
    }));
}

// A memory file the mirror cannot take (a pipe an agent left in its place) reaches the
// CEO as a notice of its workspace.
TEST_F(Engine, AMemoryFileTheMirrorSkipsIsToldInItsWorkspace) {
    employee("a", "c1", "A");
    engine = build();
    auto file = paths.personMemoryFile("c1", "a");
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    engine->mirror().render("c1");
    auto notices = [&] {
        return all<AppNotification>("SELECT * FROM notification WHERE title = 'A memory file was skipped'");
    };
    ASSERT_TRUE(eventually([&] { return !notices().empty(); }));
    auto stored = notices();
    EXPECT_EQ(stored[0].companyId, "c1");
    EXPECT_NE(stored[0].body.find("c1/people/a/MEMORY.md is a pipe"), std::string::npos) << stored[0].body;
}

// Entries a save dropped many of at once are kept; the CEO's notice leads to the memory
// page, where they can be forgotten.
TEST_F(Engine, MemoryEntriesTheMirrorKeptAreToldWithTheWayToTheMemoryPage) {
    for (int i = 1; i <= 5; ++i) {
        MemoryEntry m;
        m.id = "0190-kept-00000000000" + std::to_string(i);
        m.companyId = "c1";
        m.scope = MemoryScope::company;
        m.authorKind = ActorKind::human;
        m.body = "Fact " + std::to_string(i);
        m.createdAt = m.updatedAt = next();
        db->write([&](Connection& c) { c.insert(m); });
    }
    engine = build();
    engine->mirror().render("c1");
    auto file = paths.companyMemoryFile("c1");
    test::writeFile(file, "# Handbook\n");
    engine->mirror().reconcile(file);
    auto notices = [&] {
        return all<AppNotification>("SELECT * FROM notification WHERE title = 'Memory entries were kept'");
    };
    ASSERT_TRUE(eventually([&] { return !notices().empty(); }));
    auto stored = notices();
    EXPECT_EQ(stored[0].companyId, "c1");
    EXPECT_EQ(stored[0].deeplink, std::optional<std::string>("didid://memory"));
    EXPECT_NE(stored[0].body.find("c1/COMPANY.md: a save removed the lines of 5 entries at once"), std::string::npos)
        << stored[0].body;
}

// What the mirror tells as information (a file it waits for, a file saved over) reaches
// the CEO under a title that says so, not as a failure in the background.
TEST_F(Engine, MemoryMirrorInformationHasTitlesOfItsOwn) {
    engine = build();
    const struct {
        const char* where;
        const char* title;
    } cases[] = {
        {"memory.held", "A memory file waits for a program"},
        {"memory.savedOver", "A memory file keeps being saved over"},
    };
    for (const auto& c : cases) rt.report(c.where, std::string("Told from ") + c.where, std::string("c1"));
    auto stored = [&] { return all<AppNotification>("SELECT * FROM notification ORDER BY createdAt"); };
    ASSERT_TRUE(eventually([&] { return stored().size() == std::size(cases); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        auto found = all<AppNotification>("SELECT * FROM notification WHERE body = ?",
                                          dbArgs(std::string("Told from ") + c.where));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].title, c.title);
        EXPECT_EQ(found[0].companyId, "c1");
    }
}

// A failure in one employee's work is told in that employee's workspace alone, and once
// while its notice is unread.
TEST_F(Engine, BackgroundFailuresReachTheirOwnWorkspaceOnce) {
    company("c2", "Beta");
    employee("b", "c2", "B");
    engine = build();
    auto notices = [&](const std::string& body) {
        return all<AppNotification>("SELECT * FROM notification WHERE body = ? ORDER BY createdAt", dbArgs(body));
    };
    // Each report is followed by a marker of its own, awaited before going on.
    int markers = 0;
    auto report = [&](const std::string& message) {
        rt.report("session.wake", message, std::nullopt, std::string("b"));
        std::string marker = "marker " + std::to_string(++markers);
        rt.report("session.wake", marker, std::nullopt, std::string("b"));
        EXPECT_TRUE(eventually([&] { return notices(marker).size() == 1; })) << marker;
    };
    for (int i = 0; i < 3; ++i) report("disk full");
    auto stored = notices("disk full");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].companyId, "c2");
    EXPECT_EQ(stored[0].title, "Something went wrong in the background");
    // Read: the next failure is news again.
    db->write([&](Connection& c) { c.execute("UPDATE notification SET readAt = createdAt"); });
    report("disk full");
    EXPECT_EQ(notices("disk full").size(), 2u);
    EXPECT_TRUE(all<AppNotification>("SELECT * FROM notification WHERE companyId = 'c1'").empty());
}

TEST_F(Engine, PauseAndResume) {
    engine = build();
    employee("a", "c1", "A");
    inboxItem("budget", "c1", InboxKind::budget, 1, "a", "Over budget", InboxStatus::open);
    inboxItem("ask", "c1", InboxKind::question, 2, "a", "Q", InboxStatus::open);
    await(engine->pause("a"));
    auto e = get<Employee>("a");
    EXPECT_EQ(e->status, EmployeeStatus::paused);
    EXPECT_EQ(e->statusReason, std::optional<std::string>("Paused by the CEO"));

    await(engine->start(false));
    message({.to = "a", .fromId = "x"});
    await(engine->resume("a"));
    e = get<Employee>("a");
    EXPECT_EQ(e->status, EmployeeStatus::idle);
    EXPECT_FALSE(e->statusReason);
    auto budget = get<InboxItem>("budget");
    EXPECT_EQ(budget->status, InboxStatus::dismissed);
    EXPECT_TRUE(budget->responseDelivered);
    EXPECT_EQ(get<InboxItem>("ask")->status, InboxStatus::open);
    advance(1500ms);
    ASSERT_TRUE(fake->untilWoken(1));
    ASSERT_EQ(fake->wakeCount(), 1u);
}

TEST_F(Engine, ResetRetiresOfficeConversationsButNotChats) {
    engine = build();
    employee("a", "c1", "A");
    auto main = session("a", SessionScope::main);
    auto task = session("a", SessionScope::task, "t1");
    auto chat = session("a", SessionScope::chat);
    await(engine->resetConversation("a"));
    EXPECT_EQ(get<SessionRecord>(main.id)->state, SessionState::retired);
    EXPECT_EQ(get<SessionRecord>(task.id)->state, SessionState::retired);
    EXPECT_EQ(get<SessionRecord>(chat.id)->state, SessionState::active);
}

// A control whose write fails tells whoever awaits it, and changes nothing.
TEST_F(Engine, ControlsWhoseWriteFailsThrowToTheirCaller) {
    engine = build();
    employee("a", "c1", "A");
    change("a", [](Employee& e) { e.status = EmployeeStatus::paused; });
    auto main = session("a", SessionScope::main);
    Routine::Init init;
    init.id = "r1";
    init.companyId = "c1";
    init.employeeId = "a";
    init.name = "Standup";
    init.cron = "0 9 * * *";
    init.timezone = "UTC";
    init.promptTemplate = "Go";
    init.nextRunAt = sched->now() + 1h;
    db->write([&](Connection& c) { c.insert(Routine::make(init)); });

    struct Case {
        std::string name;
        std::string table;
        std::function<asio::awaitable<void>()> control;
    };
    std::vector<Case> cases = {
        {"pause", "employee", [&] { return engine->pause("a"); }},
        {"resume", "employee", [&] { return engine->resume("a"); }},
        {"reset", "agent_session", [&] { return engine->resetConversation("a"); }},
        {"run now", "routine", [&] { return engine->runRoutineNow("r1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->write([&](Connection& conn) {
            conn.exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON " + c.table +
                      " BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
        });
        try {
            await(c.control());
            ADD_FAILURE() << "no failure reached the caller";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("disk on fire"), std::string::npos) << e.what();
        }
        db->write([&](Connection& conn) { conn.exec("DROP TRIGGER refuse"); });
    }
    EXPECT_EQ(get<Employee>("a")->status, EmployeeStatus::paused);
    EXPECT_EQ(get<SessionRecord>(main.id)->state, SessionState::active);
    EXPECT_EQ(get<Routine>("r1")->nextRunAt, std::optional(sched->now() + 1h));
    EXPECT_TRUE(all<Message>("SELECT * FROM message WHERE subject = 'Routine: Standup'").empty());
}

TEST_F(Engine, OfficeSessionIsFoundOrMadeInTheCurrentFolderLayout) {
    engine = build();
    auto a = employee("a", "c1", "A");
    // The stored folder is from before the workspace root moved.
    change("a", [](Employee& e) { e.workspacePath = "/old/root/c1/people/a/workspace"; });
    auto first = await(engine->officeSession("a", std::nullopt));
    EXPECT_EQ(first.cwd, (paths.workspaceRoot / "c1" / "people" / "a" / "workspace").string());
    EXPECT_FALSE(first.projectId);
    EXPECT_EQ(first.scope, SessionScope::main);
    EXPECT_EQ(await(engine->officeSession("a", std::nullopt)).id, first.id);

    project("p", "c1", "P");
    auto withDefault = await(engine->officeSession("a", std::nullopt));
    EXPECT_EQ(withDefault.projectId, std::optional<std::string>("p"));
    EXPECT_NE(withDefault.id, first.id);

    change("a", [](Employee& e) { e.firedAt = fromMillis(1); });
    try {
        await(engine->officeSession("a", std::nullopt));
        FAIL() << "no error";
    } catch (const OfficeError& e) {
        EXPECT_EQ(e.message(), "No active employee a.");
    }
}

// A project of another workspace (a stale or forged id from the phone) opens no session:
// its folder would become the employee's working folder.
TEST_F(Engine, OfficeSessionRefusesAProjectOfAnotherWorkspace) {
    engine = build();
    employee("a", "c1", "A");
    company("c2", "Other");
    project("theirs", "c2", "Theirs");
    for (const std::string id : {"theirs", "missing"}) {
        try {
            await(engine->officeSession("a", id));
            FAIL() << "no error for " << id;
        } catch (const OfficeError& e) {
            EXPECT_EQ(e.message(), "No project " + id + ".");
        }
    }
    EXPECT_TRUE(all<SessionRecord>("SELECT * FROM agent_session").empty());
    project("ours", "c1", "Ours");
    EXPECT_EQ(await(engine->officeSession("a", std::string("ours"))).projectId, std::optional<std::string>("ours"));
}

TEST_F(Engine, LiveSubagentsOfAnEmployeeThatNeverRanCreateNoSession) {
    engine = build();
    employee("a", "c1", "A");
    EXPECT_TRUE(await(engine->liveSubagents("a")).empty());
    EXPECT_FALSE(engine->hub()->existing("a"));
    // stopEmployee for one that never ran makes an empty session and stops nothing.
    engine->service()->hooks().stopEmployee("a");
    ASSERT_TRUE(eventually([&] { return engine->hub()->existing("a") != nullptr; }));
}

TEST_F(Engine, RoutineLoopFiresAtStartAndEveryThirtySeconds) {
    engine = build();
    employee("a", "c1", "A");
    auto make = [&](const std::string& id, Timestamp due) {
        Routine::Init init;
        init.id = id;
        init.companyId = "c1";
        init.employeeId = "a";
        init.name = id;
        init.cron = "0 9 * * *";
        init.timezone = "UTC";
        init.promptTemplate = "Do " + id;
        init.nextRunAt = due;
        auto r = Routine::make(init);
        db->write([&](Connection& c) { c.insert(r); });
    };
    Timestamp now = sched->now();
    make("first", now - 10s);
    make("second", now + 20s);
    await(engine->start(false));
    auto subjects = [&] {
        std::vector<std::string> out;
        for (auto& m : all<Message>("SELECT * FROM message WHERE toId = 'a' ORDER BY createdAt")) out.push_back(m.subject);
        return out;
    };
    ASSERT_TRUE(eventually([&] { return subjects().size() == 1; }));
    EXPECT_EQ(subjects(), std::vector<std::string>{"Routine: first"});
    // The routine's message asks for a wake, which may reach the dispatcher after the
    // message is visible: time moves in small steps until the debounced wake happened.
    ASSERT_TRUE(eventually([&] {
        if (fake->wakeCount() == 1) return true;
        advance(100ms);
        return false;
    }));
    fake->wakeGates.open("a");
    // The next pass comes 30 s after the first.
    advance(33500ms);
    ASSERT_TRUE(eventually([&] { return subjects().size() == 2; }));
    EXPECT_EQ(subjects().back(), "Routine: second");

    // Run now: a disabled routine fires at once.
    db->write([&](Connection& c) { c.execute("UPDATE routine SET enabled = 0 WHERE id = 'first'"); });
    await(engine->runRoutineNow("first"));
    EXPECT_EQ(subjects().size(), 3u);
    EXPECT_TRUE(get<Routine>("first")->enabled);
}

TEST_F(Engine, ShutdownStopsTheOfficeAndCanBeRepeated) {
    engine = build();
    employee("a", "c1", "A");
    await(engine->start(false));
    await(engine->shutdown());
    await(engine->shutdown());
    message({.to = "a", .fromId = "x"});
    engine->service()->hooks().wake("a");
    advance(1min);
    settle();
    EXPECT_EQ(fake->wakeCount(), 0u);
    EXPECT_EQ(await(engine->dispatcher()->pendingIds()), std::set<std::string>{"a"});
}

// Recovery at start: the cut-off run closes as crashed, the leftover agent group is
// stopped, and the employee is woken by the first sweep to resume.
TEST_F(Engine, StartRecoversWhatACrashLeftAndResumes) {
    engine = build();
    employee("a", "c1", "A");
    change("a", [](Employee& e) { e.status = EmployeeStatus::working; });
    auto leftover = BlockingChild::spawn(
        {"/bin/sh", {"-c", "sleep 30; :", "divozo", "--input-format", "stream-json"}, {{"PATH", "/usr/bin:/bin"}}, "/"});
    ManualClock at(sched->now() - 1min);
    auto run = didid::Run::make("c1", "a", "s", RunTrigger::message, "w", at);
    run.pgid = leftover->pgid();
    db->write([&](Connection& c) { c.insert(run); });
    await(engine->start(false));
    auto after = get<didid::Run>(run.id);
    EXPECT_EQ(after->outcome, std::optional(RunOutcome::crashed));
    EXPECT_EQ(leftover->waitForExit(5s), std::optional<int>(128 + SIGTERM));
    EXPECT_EQ(get<Employee>("a")->status, EmployeeStatus::idle);
    // The first sweep finds the resume message.
    ASSERT_TRUE(sched->waitUntil([&] { return stats().sweeps >= 1; }, std::chrono::seconds(10)));
    advance(100ms);
    ASSERT_TRUE(fake->untilWoken(1));
    ASSERT_EQ(fake->wakeCount(), 1u);
    EXPECT_TRUE(all<Message>("SELECT * FROM message WHERE toId = 'a' AND subject = 'Resume after restart' "
                             "AND readAt IS NOT NULL")
                    .size() == 1);
}

// The keyring is read once the office is up, and nothing waits for its answer: a locked
// keyring holds neither crash recovery nor the start.
TEST_F(Engine, ALockedKeyringHoldsNothingOfTheStart) {
    auto keyring = std::make_shared<WaitingSecretStore>();
    secretStore = keyring;
    employee("a", "c1", "A");
    change("a", [](Employee& e) { e.status = EmployeeStatus::working; });
    auto run = didid::Run::make("c1", "a", "s", RunTrigger::message, "w");
    db->write([&](Connection& c) { c.insert(run); });
    engine = build();
    auto started = asio::co_spawn(rt.executor(), engine->start(false), asio::use_future);
    bool finished = started.wait_for(10s) == std::future_status::ready;
    bool recovered = get<didid::Run>(run.id)->outcome == std::optional(RunOutcome::crashed);
    keyring->answer(); // whatever happened, nothing stays blocked
    EXPECT_TRUE(finished);
    EXPECT_TRUE(recovered);
    started.get();
    EXPECT_TRUE(eventually([&] { return engine->composio() != nullptr; }));
    EXPECT_TRUE(keyring->asked());
}

// An earlier instance's run closes whatever its clock said, and an agent it kept warm
// (no run open) is stopped: every recorded group is taken over, killed when it ignores
// SIGTERM.
TEST_F(Engine, StartSettlesWhatAnEarlierInstanceLeftWhateverItsClock) {
    engine = build();
    employee("a", "c1", "A");
    change("a", [](Employee& e) { e.status = EmployeeStatus::working; });
    auto agent = [](const std::string& script = "sleep 30; :") {
        return BlockingChild::spawn({"/bin/sh", {"-c", script, "divozo", "--input-format", "stream-json"},
                                     {{"PATH", "/usr/bin:/bin"}}, "/"});
    };
    auto working = agent();
    auto warm = agent();
    auto stubborn = agent("trap '' TERM; sleep 30; :");
    // Its sleep running, the shell has taken the trap.
    ASSERT_TRUE(eventually([&] { return ProcessGroups::members(stubborn->pgid()).size() == 2; }));
    // The earlier instance's clock ran an hour ahead of this one.
    ManualClock ahead(sched->now() + 1h);
    auto run = didid::Run::make("c1", "a", "s", RunTrigger::message, "w", ahead);
    run.pgid = working->pgid();
    run.instanceId = "earlier";
    db->write([&](Connection& c) {
        c.insert(run);
        Q::recordAgentGroup(c, working->pgid(), "earlier", ahead.now());
        Q::recordAgentGroup(c, warm->pgid(), "earlier", ahead.now());
        Q::recordAgentGroup(c, stubborn->pgid(), "earlier", ahead.now());
    });
    await(engine->start(false));
    auto after = get<didid::Run>(run.id);
    EXPECT_EQ(after->outcome, std::optional(RunOutcome::crashed));
    EXPECT_EQ(working->waitForExit(5s), std::optional<int>(128 + SIGTERM));
    EXPECT_EQ(warm->waitForExit(5s), std::optional<int>(128 + SIGTERM));
    EXPECT_EQ(stubborn->waitForExit(5s), std::optional<int>(128 + SIGKILL));
    EXPECT_EQ(all<Message>("SELECT * FROM message WHERE toId = 'a' AND subject = 'Resume after restart'").size(), 1u);
    EXPECT_EQ(db->read([](Connection& c) { return c.scalar<int64_t>("SELECT COUNT(*) FROM agent_group"); }),
              std::optional<int64_t>(0));
}

// What an earlier instance's agents left that no group names (sessions of their own, the
// children of an agent that had ended) is on its record by id and start time: the start
// ends exactly those, never a process that has one of their ids since, nor one the record
// names that carries no mark of a subtree (anyone can write the record), which is told.
TEST_F(Engine, StartEndsTheProcessesAnEarlierInstanceRecordedAndOnlyThose) {
    engine = build();
    // The earlier run's carry the mark of a subtree.
    const Environment marked = {{"PATH", "/usr/bin:/bin"}, {"DIDID_SUBTREE", "4242.1"}};
    auto leftover = BlockingChild::spawn({"/bin/sh", {"-c", "exec sleep 30"}, marked, "/"});
    auto stranger = BlockingChild::spawn({"/bin/sh", {"-c", "exec sleep 30"}, marked, "/"});
    auto outsider = BlockingChild::spawn({"/bin/sh", {"-c", "exec sleep 30"}, {{"PATH", "/usr/bin:/bin"}}, "/"});
    auto startOf = [](int pid) { return readProcEntry(pid)->startTime; };
    std::string forged = std::to_string(outsider->pid()) + " " + std::to_string(startOf(outsider->pid()));
    // The stranger's id was another process's when the record was written.
    writeFile(paths.appSupport / "agent-processes",
              std::to_string(leftover->pid()) + " " + std::to_string(startOf(leftover->pid())) + "\n" +
                  std::to_string(stranger->pid()) + " " + std::to_string(startOf(stranger->pid()) + 1) + "\n" +
                  forged + "\n");
    await(engine->start(false));
    EXPECT_EQ(leftover->waitForExit(5s), std::optional<int>(128 + SIGKILL));
    EXPECT_EQ(stranger->waitForExit(0ms), std::nullopt);
    EXPECT_EQ(outsider->waitForExit(0ms), std::nullopt) << "a process the record names but no run started was ended";
    auto reports = rt.errors().recent();
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [&](const BackgroundError& e) {
        return e.where == "recovery" && e.message.find(forged) != std::string::npos;
    }));
    ::kill(outsider->pid(), SIGKILL);
    EXPECT_EQ(outsider->waitForExit(5s), std::optional<int>(128 + SIGKILL));
    ::kill(stranger->pid(), SIGKILL);
    EXPECT_EQ(stranger->waitForExit(5s), std::optional<int>(128 + SIGKILL));
}
