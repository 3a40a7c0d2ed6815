// The settings store: what it is told is read back at once, saved on a thread of its own
// (never on the GUI thread as it handles an event), and in the file once synced or gone.

#include "ui/GuiFileCalls.h"
#include "ui/UiTestSupport.h"
#include "ui/model/AppSettings.h"

#include "support/TempDir.h"

#include <QMetaObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace didid::test {
namespace {

// Runs `work` as an event of the GUI thread, then waits for the events it posted.
void asAnAppEvent(const std::function<void()>& work) {
    bool ran = false;
    QMetaObject::invokeMethod(&qtApp(), [&] { work(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&qtApp(), [&] { ran = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return ran; }));
    // What the work posted came before the mark; what that posted, before this one.
    bool after = false;
    QMetaObject::invokeMethod(&qtApp(), [&] { after = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return after; }));
}

void change(AppSettings& s) {
    s.set("onboarded", true);
    s.setString("theme", "dusk");
    s.setStringList("recent", {"a", "b"});
    s.setStringList("none", {});
    s.set("window/width", 1200);
    s.set("window/height", 800);
    s.set("gone", 1);
    s.remove("gone");
    s.remove("window");
    s.set("window/x", 40);
}

void expectChanged(const AppSettings& s) {
    EXPECT_TRUE(s.boolean("onboarded"));
    EXPECT_EQ(s.string("theme"), "dusk");
    EXPECT_EQ(s.stringList("recent"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.stringList("none"), std::vector<std::string>{});
    EXPECT_FALSE(s.integer("gone"));
    // A group removed goes with every key below it.
    EXPECT_FALSE(s.integer("window/width"));
    EXPECT_FALSE(s.integer("window/height"));
    EXPECT_EQ(s.integer("window/x"), 40);
}

TEST(AppSettingsStore, ChangesReadBackAtOnceAndReachTheFileOffTheGuiThreadBeforeTheStoreGoes) {
    struct Case {
        const char* name;
        bool synced;
    };
    for (const auto& c : {Case{"synced", true}, Case{"dropped", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = QString::fromStdString((dir.path() / "settings.ini").string());
        {
            auto settings = std::make_unique<AppSettings>(file);
            GuiBlockingLog blocking;
            WatchGuiFileCalls watch;
            asAnAppEvent([&] {
                change(*settings);
                expectChanged(*settings);
            });
            EXPECT_EQ(blocking.seen(), std::vector<std::string>{});
            if (c.synced) {
                settings->sync();
                expectChanged(AppSettings(file));
            }
        }
        expectChanged(AppSettings(file));
    }
}

} // namespace
} // namespace didid::test
