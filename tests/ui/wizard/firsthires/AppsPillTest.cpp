// The apps pill of a first-hires line: logos, count and tooltip from the active connections,
// and the chooser's toggle, which leaves ids of inactive apps in the set.

#include "ui/wizard/firsthires/AppsPill.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

// The apps the face can draw from. The cases choose ids both from this list and outside it.
const std::vector<AppsPillApp> kActive = {
    {"a1", "Asana", "https://logo/a"}, {"g1", "Gmail", ""}, {"l1", "Linear", ""},
    {"n1", "Notion", ""},              {"s1", "Slack", ""},
};

std::vector<std::string> logoIds(const AppsPillFace& face) {
    std::vector<std::string> out;
    for (const auto& app : face.logos) out.push_back(app.id);
    return out;
}

TEST(AppsPillTest, FaceFollowsTheActiveConnections) {
    struct Case {
        const char* name;
        std::set<std::string> selection;
        std::vector<std::string> logos;
        const char* more;
        const char* tooltip;
    };
    // At most three logos are shown, and the rest become a count: five chosen give three logos and
    // "+2", while the tooltip still names all five. If no chosen id is active, the face is the
    // same as for an empty selection.
    const Case cases[] = {
        {"nothing chosen", {}, {}, "", "Give them apps, like Gmail or Slack"},
        {"three chosen, no count", {"s1", "a1", "g1"}, {"a1", "g1", "s1"}, "", "Asana, Gmail, Slack"},
        {"five chosen", {"a1", "g1", "l1", "n1", "s1"}, {"a1", "g1", "l1"}, "+2",
         "Asana, Gmail, Linear, Notion, Slack"},
        {"ids of inactive apps are not shown or counted", {"gone", "n1", "pending"}, {"n1"}, "", "Notion"},
        {"only inactive ids", {"gone"}, {}, "", "Give them apps, like Gmail or Slack"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto face = appsPillFace(kActive, c.selection);
        EXPECT_EQ(logoIds(face), c.logos);
        EXPECT_EQ(face.more, c.more);
        EXPECT_EQ(face.tooltip, c.tooltip);
    }
}

// Toggling removes an id that is in the set and adds one that isn't, leaving the others alone, so
// an inactive app's choice is not lost.
TEST(AppsPillTest, ToggleKeepsStaleIds) {
    EXPECT_EQ(appsToggled({"gone", "g1"}, "g1"), (std::set<std::string>{"gone"}));
    EXPECT_EQ(appsToggled({"gone"}, "s1"), (std::set<std::string>{"gone", "s1"}));

    AppsPillModel pill;
    pill.setActive({QVariantMap{{"id", "g1"}, {"name", "Gmail"}}, QVariantMap{{"id", "s1"}, {"name", "Slack"}}});
    pill.setSelection({"gone", "s1"});
    // The new selection is returned in sorted order and the pill itself is unchanged: the tooltip
    // below still names Slack alone.
    EXPECT_EQ(pill.toggled("g1"), (QStringList{"g1", "gone", "s1"}));
    EXPECT_EQ(pill.tooltip(), "Slack");
    // There is one chip for each active app, chosen or not, and none for "gone".
    ASSERT_EQ(pill.chips().size(), 2);
    EXPECT_FALSE(pill.chips()[0].toMap().value("chosen").toBool());
    EXPECT_TRUE(pill.chips()[1].toMap().value("chosen").toBool());
}

} // namespace
} // namespace didid
