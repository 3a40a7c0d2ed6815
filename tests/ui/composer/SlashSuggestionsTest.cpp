// The slash menu's suggestions for a draft (which names, in which order, when none), where
// the agent tool's names come from, and the menu's list model: rows updated in place as
// the draft and the reported lists change.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "ui/app/LiveState.h"
#include "ui/app/WorkspaceDirectory.h"
#include "ui/composer/SlashCommands.h"
#include "ui/composer/SlashMenuModel.h"
#include "ui/model/AppSettings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

using Names = std::vector<std::string>;

const Names kSlashNatives{"plan", "model", "effort", "fast", "new", "stop", "terminal"};

Names slashJoin(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SlashSuggestionsTest, DraftsGiveTheirNamesInOrder) {
    const Names reported{"memory", "compact", "_hidden", "model", "Deploy", "shipit:deploy", "review"};
    struct Case {
        const char* draft;
        Names agent;
        Names expected;
    };
    for (const auto& c : std::vector<Case>{
             // Native names first, then the agent's that are neither native nor hidden.
             {"/", reported, slashJoin(kSlashNatives, {"memory", "compact", "Deploy", "shipit:deploy", "review"})},
             {"/", {}, kSlashNatives},
             {"/", SlashCommands::defaults(), slashJoin(kSlashNatives, SlashCommands::defaults())},
             // Starting with the text before only holding it.
             {"/mo", reported, {"model", "memory"}},
             {"/re", SlashCommands::defaults(), {"review", "security-review", "code-review"}},
             {"/dep", reported, {"Deploy", "shipit:deploy"}},
             {"/DEP", reported, {"Deploy", "shipit:deploy"}},
             {"/e", reported, {"effort", "model", "new", "terminal", "memory", "Deploy", "shipit:deploy", "review"}},
             // One exact match closes the menu, in any case.
             {"/model", reported, {}},
             {"/Model", reported, {}},
             {"/memory", reported, {}},
             // An exact match among others keeps it open.
             {"/plan", {"planner"}, {"plan", "planner"}},
             // White space anywhere, no slash, nothing matching: no menu.
             {"/model ", reported, {}},
             {"/model sonnet", reported, {}},
             {"/\t", reported, {}},
             {"/mo\n", reported, {}},
             {"mo", reported, {}},
             {"", reported, {}},
             {"//", reported, {}},
             {"/_hidden", reported, {}},
         })
        EXPECT_EQ(SlashCommands::suggestions(c.draft, c.agent), c.expected) << c.draft;
}

TEST(SlashSuggestionsTest, TheEmployeesListThenTheLastKnownThenTheDefaults) {
    const std::map<std::string, Names> reported{{"e1", {"deploy"}}, {"e2", {}}};
    const std::optional<Names> lastKnown = Names{"lint"};
    EXPECT_EQ(SlashCommands::agentNames(reported, "e1", lastKnown), Names{"deploy"});
    // An empty reported list is still a list.
    EXPECT_EQ(SlashCommands::agentNames(reported, "e2", lastKnown), Names{});
    EXPECT_EQ(SlashCommands::agentNames(reported, "e3", lastKnown), Names{"lint"});
    EXPECT_EQ(SlashCommands::agentNames(reported, "e3", Names{}), Names{});
    EXPECT_EQ(SlashCommands::agentNames(reported, "e3", std::nullopt), SlashCommands::defaults());
}

class SlashMenuTest : public ::testing::Test {
protected:
    SlashMenuTest()
        : settings(QString::fromStdString((office.paths().appSupport / "settings.ini").string())),
          directory(office.database(), &office.runtime()),
          live(settings, std::make_shared<ManualUiTimers>(), directory) {}

    Names rowNames() const {
        Names out;
        for (const auto& r : static_cast<KeyedListModel<SlashMenuRow>*>(menu.rowsModel())->items())
            out.push_back(r.name);
        return out;
    }

    FakeOffice office;
    AppSettings settings;
    WorkspaceDirectory directory;
    LiveState live;
    SlashMenuModel menu{&live};
};

TEST_F(SlashMenuTest, RowsFollowTheDraftWithoutAReset) {
    auto* rows = menu.rowsModel();
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    menu.setEmployee("e1");
    EXPECT_FALSE(menu.open());
    menu.setDraft("/");
    EXPECT_TRUE(menu.open());
    EXPECT_EQ(rowNames(), slashJoin(kSlashNatives, SlashCommands::defaults()));
    menu.setDraft("/re");
    EXPECT_EQ(rowNames(), (Names{"review", "security-review", "code-review"}));
    EXPECT_EQ(menu.suggestions(), rowNames());
    EXPECT_GT(removed.count(), 0);
    menu.setDraft("/review now");
    EXPECT_FALSE(menu.open());
    EXPECT_EQ(rows->rowCount(), 0);
    EXPECT_EQ(resets.count(), 0);

    // Each row carries its blurb and whether it is the application's own.
    menu.setDraft("/pl");
    const QVariantMap plan = rows->get(0);
    EXPECT_EQ(plan.value("name").toString(), "plan");
    EXPECT_EQ(plan.value("blurb").toString(), "Turn plan mode on or off");
    EXPECT_TRUE(plan.value("isNative").toBool());
    menu.setDraft("/compact");
    // "compact" alone equals the text: no menu. One letter less opens it again.
    EXPECT_FALSE(menu.open());
    menu.setDraft("/compac");
    EXPECT_EQ(rows->get(0).value("blurb").toString(), "Summarize the conversation to free up context");
    EXPECT_FALSE(rows->get(0).value("isNative").toBool());
}

TEST_F(SlashMenuTest, ReportedListsReachAnOpenMenu) {
    menu.setEmployee("e1");
    menu.setDraft("/");
    QSignalSpy changed(&menu, &SlashMenuModel::rowsChanged);
    // Another employee's list becomes the last known one.
    live.handleLive({LiveEvent::Commands{"e2", {"lint", "plan", "_secret"}}});
    EXPECT_EQ(rowNames(), slashJoin(kSlashNatives, {"lint"}));
    EXPECT_EQ(settings.stringList("slashCommands.lastKnown"), (std::optional<Names>{{"lint", "plan", "_secret"}}));
    // The employee's own list wins, even empty.
    live.handleLive({LiveEvent::Commands{"e1", {}}});
    EXPECT_EQ(rowNames(), kSlashNatives);
    EXPECT_GE(changed.count(), 2);
}

TEST_F(SlashMenuTest, TheHighlightStaysOnARow) {
    menu.setDraft("/");
    menu.setSelected(3);
    EXPECT_EQ(menu.highlighted(), "fast");
    // Fewer rows: the highlight is kept on the last one.
    menu.setDraft("/st");
    EXPECT_EQ(menu.suggestions(), (Names{"stop", "fast"}));
    EXPECT_EQ(menu.selected(), 1);
    EXPECT_EQ(menu.highlighted(), "fast");
    menu.setSelected(0);
    EXPECT_EQ(menu.highlighted(), "stop");
    menu.setDraft("/st ");
    EXPECT_EQ(menu.highlighted(), std::nullopt);
    QSignalSpy picked(&menu, &SlashMenuModel::picked);
    menu.pick("review");
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), "review");
}

TEST_F(SlashMenuTest, AReportedNameGivenTwiceShowsOnce) {
    live.handleLive({LiveEvent::Commands{"e1", {"lint", "lint", "deploy"}}});
    menu.setEmployee("e1");
    menu.setDraft("/");
    EXPECT_EQ(rowNames(), slashJoin(kSlashNatives, {"lint", "deploy"}));
}

} // namespace
} // namespace didid::test
