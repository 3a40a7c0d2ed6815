// The Agents, Notifications and Advanced panes' models over the application's model (a real
// engine and database): runtime limits changed field by field through the engine and
// stored, a failed store told and not shown as done, the notification switches deciding
// what the app model delivers, and the Advanced pane's facts and actions.

#include "ui/FakeDesktop.h"
#include "ui/UiTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "core/query/Q.h"
#include "ui/settings/AgentsSettings.h"
#include "ui/settings/AppSettingsPanes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>

namespace didid::test {
namespace {

// Checks the settings panes at two levels: functions that turn stored numbers into choices, steps
// and captions are fed tables of values, and the pane models are driven over a ModelHarness. A
// change made through AgentsSettingsModel is written in the background, so those tests settle the
// pane first and then compare the engine's settings with the stored ones. The notification tests
// work on the harness's AppSettings instead, with RecordingPosts or FakeDesktop taking the
// desktop's place so that what reached it can be looked at.
QStringList choiceLabels(const std::vector<SettingsChoice>& choices) {
    QStringList out;
    for (const auto& c : choices) out << c.label;
    return out;
}

TEST(SettingsAgentsValues, ChoicesStepsAndTheToolOutputNumber) {
    const QStringList fixed{"1 minute", "5 minutes", "15 minutes", "30 minutes"};
    struct Idle {
        int64_t seconds;
        QStringList labels;
        int index;
    };
    // A stored time outside the four fixed ones gets an entry of its own at the end: 300 seconds
    // is the fixed "5 minutes" at index 1, 600 adds "10 minutes" at index 4. Labels count whole
    // minutes, so 90 seconds also reads "1 minute"; the index is found by the seconds and is 4,
    // not 0.
    for (const auto& c : std::vector<Idle>{{300, fixed, 1},
                                           {600, fixed + QStringList{"10 minutes"}, 4},
                                           {90, fixed + QStringList{"1 minute"}, 4},
                                           {120, fixed + QStringList{"2 minutes"}, 4}}) {
        auto choices = idleChoices(c.seconds);
        EXPECT_EQ(choiceLabels(choices), c.labels) << c.seconds;
        EXPECT_EQ(choiceIndex(choices, qint64(c.seconds)), c.index) << c.seconds;
    }
    // stallChoices takes no stored value and so adds no entry for an odd one: 7 is on no line of
    // the list and the index is -1.
    EXPECT_EQ(choiceIndex(stallChoices(), qint64(7)), -1);
    // A null string is matched like any other value and found at index 2, not answered with -1.
    EXPECT_EQ(choiceIndex(settingSourceChoices(), QString()), 2);

    struct Step {
        int64_t value, step, low, high;
        std::optional<int64_t> next;
    };
    // A step that leaves the value where it is gives nothing: 24 + 1 is held at 24. A value
    // outside the range is brought back into it: 30 - 1 is 29, still above 24, so the step gives
    // 24.
    for (const auto& c : std::vector<Step>{{24, 1, 1, 24, std::nullopt},
                                           {0, -1, 0, 32, std::nullopt},
                                           {8, 1, 1, 24, 9},
                                           {30, -1, 1, 24, 24}})
        EXPECT_EQ(steppedValue(c.value, c.step, c.low, c.high), c.next) << c.value << " " << c.step;

    // The locale is fixed so that the comma in "64,000" groups digits whatever the machine's own
    // locale is.
    QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Typed {
        const char* text;
        std::optional<int64_t> value;
    };
    // Reading the text is apart from limiting it: "500" is a valid number here although less than
    // what is stored at least.
    for (const auto& c : std::vector<Typed>{{"64,000", 64000}, {"500", 500}, {" 1001 ", 1001}, {"lots", std::nullopt},
                                            {"12.5", std::nullopt}, {"", std::nullopt}})
        EXPECT_EQ(toolOutputValue(QString::fromUtf8(c.text), english), c.value) << c.text;
    // The least stored is 1000: 500 is raised to it, while 1000 and 1001 pass unchanged.
    EXPECT_EQ(storedToolOutput(500), 1000);
    EXPECT_EQ(storedToolOutput(1000), 1000);
    EXPECT_EQ(storedToolOutput(1001), 1001);
}

// GoogleTest makes a new fixture for each test, so each begins with its own started harness and no
// settings left by another test.
class SettingsAgentsPane : public ::testing::Test {
protected:
    ModelHarness h;
    void SetUp() override { h.start(); }
    // Reads the setting's JSON from the database and not from the pane or the engine, so a change
    // that reached only memory is noticed. Without a stored row the answer is nullopt, so a test
    // dereferences it only once a change has been stored.
    std::optional<RuntimeSettings> stored() {
        auto json = h.read([](Connection& c) { return Q::settingJson(c, RuntimeSettings::settingKey); });
        if (!json) return std::nullopt;
        return RuntimeSettings::fromJson(*json);
    }
    // Waits until the pane's write has ended. Comparing earlier would race with it, and a further
    // change made while the pane is busy would be dropped.
    void settle(AgentsSettingsModel& pane) { ASSERT_TRUE(waitUntil([&] { return !pane.busy(); })); }
};

// Changes one field after another on the same pane and looks at earlier ones again later: each
// change has to build on the settings in force, or it would put the fields before it back.
TEST_F(SettingsAgentsPane, EachControlChangesItsFieldInTheEngineAndTheStore) {
    AgentsSettingsModel pane(&h.model());
    // With nothing changed yet the indexes are those of the defaults, and there is nothing to
    // restore.
    EXPECT_FALSE(pane.canRestore());
    EXPECT_EQ(pane.idleIndex(), 1);
    EXPECT_EQ(pane.stallIndex(), 2);
    EXPECT_EQ(pane.sourceIndex(), 0);

    // Index 3 is "30 minutes", stored in seconds: 30 * 60 = 1800.
    pane.chooseIdle(3);
    settle(pane);
    EXPECT_EQ(h->engine()->settings().warmTTLSeconds, 1800);
    EXPECT_EQ(stored()->warmTTLSeconds, 1800);
    EXPECT_EQ(pane.idleIndex(), 3);
    EXPECT_TRUE(pane.canRestore());

    // The answer tells whether the text was a number, not which number is stored: "500" is
    // accepted and becomes 1000, "plenty" is refused.
    EXPECT_TRUE(pane.commitToolOutput(QStringLiteral("500")));
    settle(pane);
    EXPECT_EQ(h->engine()->settings().maxToolResultChars, 1000);
    EXPECT_EQ(stored()->maxToolResultChars, 1000);
    EXPECT_FALSE(pane.commitToolOutput(QStringLiteral("plenty")));

    pane.chooseSources(2);
    settle(pane);
    EXPECT_EQ(stored()->settingSources, "");
    pane.setAutoResume(false);
    settle(pane);
    // One step up from the default of 8 gives 9.
    pane.stepConcurrent(1);
    settle(pane);
    EXPECT_EQ(h->engine()->settings().maxConcurrentAgents, 9);
    // The earlier fields stayed as they were changed.
    EXPECT_EQ(stored()->warmTTLSeconds, 1800);
    EXPECT_FALSE(stored()->autoResumeAfterCrash);

    // Restoring leaves a stored row that equals the defaults, so stored() still has a value
    // afterwards.
    pane.restoreDefaults();
    settle(pane);
    EXPECT_EQ(h->engine()->settings(), RuntimeSettings());
    EXPECT_EQ(*stored(), RuntimeSettings());
    EXPECT_FALSE(pane.canRestore());
}

TEST_F(SettingsAgentsPane, AStepperAtItsEndAndAClickWhileWritingDoNothing) {
    RuntimeSettings ends;
    ends.maxConcurrentAgents = 24;
    ends.maxWarmProcesses = 0;
    // The engine is set directly, on the runtime's pool, before the pane is made, so the pane
    // begins with both steppers at an end: 24 is the upper one, 0 the lower.
    onPool(h->runtime(), [&] { h->engine()->setSettings(ends); });
    AgentsSettingsModel pane(&h.model());
    // Taken after the ends were set, so the comparison shows only what the two steps did.
    auto before = stored();
    // Neither step has anywhere to go, so no write begins; busy() can be checked at once, without
    // waiting.
    pane.stepConcurrent(1);
    pane.stepWarmProcesses(-1);
    EXPECT_FALSE(pane.busy());
    EXPECT_EQ(stored(), before);

    // The first step makes the pane busy and the second arrives during its write and is dropped:
    // 24 becomes 23, not 22. A settle between the two would let both through.
    pane.stepConcurrent(-1);
    EXPECT_TRUE(pane.busy());
    pane.stepConcurrent(-1);
    settle(pane);
    EXPECT_EQ(h->engine()->settings().maxConcurrentAgents, 23);
}

// A store that fails is told, and the pane and the engine keep the settings in force.
TEST_F(SettingsAgentsPane, AFailedStoreIsToldAndChangesNothing) {
    AgentsSettingsModel pane(&h.model());
    // The trigger makes SQLite abort inserts into the setting table, so the failure comes out of a
    // real database write.
    h.write([](Connection& c) {
        c.execute("CREATE TRIGGER no_runtime BEFORE INSERT ON setting BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    });
    // Index 2, which is 8 minutes, was in force before this choice and has to be in force after
    // it; the failure shows only as one toast.
    pane.chooseStall(0);
    settle(pane);
    EXPECT_EQ(pane.stallIndex(), 2);
    EXPECT_EQ(h->engine()->settings().stallMinutes, 8);
    ASSERT_EQ(h->notices().toasts().size(), 1u);
    EXPECT_EQ(h->notices().toasts()[0].title, "Couldn't do that");
}

// Keeps what the model hands to the desktop, in order. A badge call without a count is kept as a
// nullopt entry, so it can be told from no call at all.
class RecordingPosts : public SystemNotifier {
public:
    void post(const AppNotification& n, bool, bool sound) override { posts.push_back({n.kind, sound}); }
    void setBadge(std::optional<int64_t> count) override { badges.push_back(count); }
    std::vector<std::pair<std::string, bool>> posts;
    std::vector<std::optional<int64_t>> badges;
};

// The switches decide what reaches the CEO; approvals always notify.
TEST(SettingsNotifications, TheSwitchesDecideWhatTheModelDelivers) {
    // The first three flags are the switches' settings, the last three what is expected of them.
    // withSound counts only where something is posted.
    struct Case {
        const char* name;
        bool system, sound, reports;
        const char* kind;
        bool toast, posted, withSound;
    };
    // Apart from the first, each row turns one switch off. The system switch holds back the post
    // but not the toast, the sound switch only the sound, and the reports switch both toast and
    // post for the kinds "report" and "message".
    const std::vector<Case> cases = {
        {"all on", true, true, true, "report", true, true, true},
        {"no system notifications", false, true, true, "approval", true, false, false},
        {"silent", true, false, true, "question", true, true, false},
        {"no reports: a report", true, true, false, "report", false, false, false},
        {"no reports: a brief", true, true, false, "message", false, false, false},
        {"no reports: an approval", true, true, false, "approval", true, true, true},
    };
    for (const auto& c : cases) {
        auto notifier = std::make_shared<RecordingPosts>();
        ModelHarness h{{.presets =
                            [&](AppSettings& s) {
                                s.set("notify.system", c.system);
                                s.set("notify.sound", c.sound);
                                s.set("notify.reports", c.reports);
                            },
                        .notifier = notifier}};
        // The model is told that the application is not the active one, so these are deliveries
        // made in the background.
        h->setIsActive([] { return false; });
        h->deliver(AppNotification::make("c1", c.kind, "Title", "Body", std::nullopt));
        EXPECT_EQ(h->notices().toasts().size(), c.toast ? 1u : 0u) << c.name;
        // An assertion and not an expectation, because the next line reads the first post.
        ASSERT_EQ(notifier->posts.size(), c.posted ? 1u : 0u) << c.name;
        if (c.posted) EXPECT_EQ(notifier->posts[0].second, c.withSound) << c.name;
        // The badge counts the open inbox in the background whatever the switches say.
        EXPECT_EQ(notifier->badges, std::vector<std::optional<int64_t>>{std::nullopt}) << c.name;
    }
}

TEST(SettingsNotifications, TheSwitchesReadOnUntilSetAndStoreOnlyTheirOwnKey) {
    FakeDesktop desktop;
    ModelHarness h;
    NotificationsSettingsModel pane(&h.model());
    EXPECT_TRUE(pane.system() && pane.sound() && pane.reports());
    pane.setSound(false);
    EXPECT_FALSE(pane.sound());
    // The fallback is true, so false can only come from the stored key.
    EXPECT_EQ(h.settings().boolean("notify.sound", true), false);
    // The other two are read without a fallback: they have to be absent, and a fallback of true
    // would hide a stored true.
    EXPECT_FALSE(h.settings().integer("notify.system"));
    EXPECT_FALSE(h.settings().string("notify.reports"));

    EXPECT_TRUE(pane.canOpenDesktopSettings());
    pane.openDesktopSettings();
    EXPECT_EQ(desktop.notificationSettingsOpened, 1);
    desktop.hasNotificationSettings = false;
    // A new model is made after the desktop changed, so the check does not depend on when a pane
    // asks for it.
    EXPECT_FALSE(NotificationsSettingsModel(&h.model()).canOpenDesktopSettings());
}

TEST(SettingsAdvanced, CaptionsVersionAndActions) {
    // A known port decides the caption; without one the second argument chooses between "Not
    // running." and "Starting…".
    EXPECT_EQ(mcpCaption(47321, false), QStringLiteral("Listening on 127.0.0.1:47321."));
    EXPECT_EQ(mcpCaption(std::nullopt, true), QStringLiteral("Not running."));
    EXPECT_EQ(mcpCaption(std::nullopt, false), QStringLiteral("Starting\u2026"));
    EXPECT_EQ(versionText(QString()), QStringLiteral("dev"));
    EXPECT_EQ(versionText(QStringLiteral("0.1.0")), QStringLiteral("0.1.0"));

    FakeDesktop desktop;
    ModelHarness h{{.mcpServer = true}};
    h.start();
    AdvancedSettingsModel pane(&h.model());
    // The port is dereferenced below, so the test ends here if the server has none.
    ASSERT_TRUE(h->mcpPort());
    EXPECT_TRUE(pane.hasPort());
    // Other text goes in first, so finding the address proves that copyAddress wrote it.
    desktop.clipboard = QStringLiteral("something else");
    pane.copyAddress();
    EXPECT_EQ(desktop.clipboard, QStringLiteral("http://127.0.0.1:%1").arg(*h->mcpPort()));

    // The data folder moved with the data directory; a missing file shows its folder.
    QString data = QString::fromStdString((h.dir().path() / "data").string());
    EXPECT_TRUE(pane.dataPath().startsWith(data)) << pane.dataPath().toStdString();
    EXPECT_TRUE(pane.databasePath().endsWith(QStringLiteral("/didid.sqlite")));
    pane.revealData();
    ASSERT_TRUE(waitUntil([&] { return !desktop.revealed.empty(); }));
    ASSERT_EQ(desktop.revealed.size(), 1u);
    EXPECT_EQ(desktop.revealed[0], pane.dataPath());
    // With the file gone there is nothing to point at in the folder, so the request has to arrive
    // in opened and not in revealed.
    ASSERT_TRUE(QFile::remove(pane.databasePath()));
    pane.revealDatabase();
    ASSERT_TRUE(waitUntil([&] { return !desktop.opened.empty(); }));
    ASSERT_EQ(desktop.opened.size(), 1u);
    // Canonical paths are compared because the same folder can be spelled in more than one way,
    // for example with a slash at its end.
    EXPECT_EQ(QDir(desktop.opened[0]).canonicalPath(), QDir(pane.dataPath()).canonicalPath());

    // The tour raises the flag in the running model only. The flag is lowered first so that
    // startTour must be what raises it, and the stored value has to be the one read before.
    auto onboarded = h.settings().string("onboarded");
    h->setNeedsOnboarding(false);
    pane.startTour();
    EXPECT_TRUE(h->needsOnboarding());
    EXPECT_EQ(h.settings().string("onboarded"), onboarded);
}

} // namespace
} // namespace didid::test
