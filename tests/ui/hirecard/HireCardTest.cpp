// What the hire card shows of a hire state, as plain values: the name fallbacks, the band
// colours, the manager and department rows, the optional sections and the name a typed
// department is stored under.

#include "ui/hirecard/HireCard.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

// Checks the hireCard functions that turn a hire state, together with a snapshot, vault items or
// app connections where needed, into the labels, colours and yes-or-no answers of the card. Inputs
// are built in memory, with no office or window, so a result depends on the arguments alone. Each
// test runs a table of cases through the functions, and a new edge case is usually one more row.
TEST(HireCardTest, NameFallbacks) {
    struct Case {
        std::string name, first, hint, avatar;
    };
    // The first word skips leading spaces, while the avatar name keeps the text exactly as typed
    // and falls back to "New hire" only when it is empty. Three spaces therefore have no first
    // word, and the hint says "they", yet the avatar name is still three spaces.
    const Case cases[] = {
        {"", "", "What they read as their brief", "New hire"},
        {"Maya Lindqvist", "Maya", "What Maya read as their brief", "Maya Lindqvist"},
        {"   Maya   Lind", "Maya", "What Maya read as their brief", "   Maya   Lind"},
        {"   ", "", "What they read as their brief", "   "},
        // Only spaces separate words.
        {"\tMaya Lind", "\tMaya", "What \tMaya read as their brief", "\tMaya Lind"},
        {"<b>Ann</b> Lee", "<b>Ann</b>", "What <b>Ann</b> read as their brief", "<b>Ann</b> Lee"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hireCard::firstWord(c.name), c.first) << c.name;
        EXPECT_EQ(hireCard::personaHint(c.name), c.hint) << c.name;
        EXPECT_EQ(hireCard::avatarName(c.name), c.avatar) << c.name;
    }
}

TEST(HireCardTest, TheBandsSecondHueWrapsPastOne) {
    struct Case {
        double hue, second;
    };
    // The second hue is the first plus 0.08, less one when the sum reaches one: 0.95 gives 1.03
    // and so 0.03, and 0.92 lands on 1.0 and so 0.0.
    const Case cases[] = {{0.0, 0.08}, {0.5, 0.58}, {0.92, 0.0}, {0.95, 0.03}, {1.0, 0.08}};
    for (const auto& c : cases) {
        auto [top, bottom] = hireCard::band(c.hue);
        EXPECT_EQ(top, RGB::hsv(c.hue, 0.55, 0.86)) << c.hue;
        auto expected = RGB::hsv(c.second, 0.5, 0.62);
        // The sum and the wrap can leave a tiny rounding difference, so the bottom colour is
        // compared within a tolerance. The top uses the hue as given and has to match exactly.
        EXPECT_NEAR(bottom.r, expected.r, 1e-9) << c.hue;
        EXPECT_NEAR(bottom.g, expected.g, 1e-9) << c.hue;
        EXPECT_NEAR(bottom.b, expected.b, 1e-9) << c.hue;
    }
    EXPECT_EQ(hireCard::checkColor(0.3), RGB::hsv(0.3, 0.6, 0.8));
    EXPECT_EQ(hireCard::departmentDot(0.3), RGB::hsv(0.3, 0.55, 0.85));
}

TEST(HireCardTest, AnIdThatNamesNobodyShowsAsTheCeoOrNoDepartment) {
    CompanySnapshot snap;
    Employee nora;
    nora.id = "e1";
    nora.name = "Nora";
    snap.employees = {nora};
    Department design;
    design.id = "d1";
    design.name = "Design";
    snap.departments = {design};
    struct Case {
        std::optional<std::string> reportsTo, department;
        std::string manager, team;
    };
    // In the last row the ids are set but match nobody in the snapshot, and the labels are the
    // same as with no id at all.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "You", "No department"},
        {"e1", "d1", "Nora", "Design"},
        {"gone", "gone", "You", "No department"},
    };
    for (const auto& c : cases) {
        HireState h;
        h.reportsToId = c.reportsTo;
        h.departmentId = c.department;
        EXPECT_EQ(hireCard::managerLabel(snap, h), c.manager);
        // The lookup returns null exactly when the label falls back, so the pointer and the text
        // can't disagree. This holds as long as nobody in the snapshot is named "You".
        EXPECT_EQ(hireCard::manager(snap, h) != nullptr, c.manager != "You");
        EXPECT_EQ(hireCard::departmentLabel(snap, h), c.team);
        EXPECT_EQ(hireCard::department(snap, h) != nullptr, c.team != "No department");
    }
}

TEST(HireCardTest, OptionalSections) {
    HireState h;
    // A new state has an empty pitch: the editable card shows the row so that it can be filled in,
    // the read-only card leaves it out.
    EXPECT_TRUE(hireCard::showsPitch(true, h));
    EXPECT_FALSE(hireCard::showsPitch(false, h));
    h.pitch = "Ships the newsletter";
    EXPECT_TRUE(hireCard::showsPitch(false, h));

    VaultItem github{.id = "v1", .name = "GitHub"};
    VaultItem notion{.id = "v2", .name = "Notion"};
    VaultItem figma{.id = "v3", .name = "Figma"};
    const std::vector<VaultItem> vault{github, notion, figma};
    struct Case {
        bool vaultHolds, editable;
        std::set<std::string> chosen;
        bool shows;
    };
    // An empty vault hides the section even when a login is chosen. With items in the vault, an
    // editable card shows it with nothing chosen, and a read-only card needs a choice.
    const Case cases[] = {
        {false, true, {}, false}, {false, false, {"v1"}, false}, {true, true, {}, true},
        {true, false, {}, false}, {true, false, {"v1"}, true},
    };
    for (const auto& c : cases) {
        HireState s;
        s.logins = c.chosen;
        EXPECT_EQ(hireCard::showsLogins(c.vaultHolds ? vault : std::vector<VaultItem>{}, c.editable, s), c.shows);
    }
    // The vault's order, and a login no longer in the vault is left out.
    HireState s;
    // v1 and v3 give "GitHub, Figma", while "gone" adds neither a name nor a stray comma.
    s.logins = {"v3", "v1", "gone"};
    EXPECT_EQ(hireCard::loginsLine(vault, s), "GitHub, Figma");
    s.logins = {"gone"};
    EXPECT_EQ(hireCard::loginsLine(vault, s), "");
}

TEST(HireCardTest, AppsShowOnlyWithAWorkingKey) {
    struct Case {
        bool keyOk, editable;
        std::set<std::string> chosen;
        bool shows;
    };
    // The same rule as for logins, with a working key in place of a filled vault.
    const Case cases[] = {
        {false, true, {}, false}, {false, false, {"gmail"}, false}, {true, true, {}, true},
        {true, false, {}, false}, {true, false, {"gmail"}, true},
    };
    for (const auto& c : cases) {
        HireState h;
        h.apps = c.chosen;
        EXPECT_EQ(hireCard::showsApps(c.keyOk, c.editable, h), c.shows);
    }
    AppConnection gmail, notion;
    gmail.id = "gmail";
    gmail.name = "Gmail";
    notion.id = "notion";
    notion.name = "Notion";
    HireState h;
    // No connection in the list has the id "slack", so it is left out of the line.
    h.apps = {"notion", "gmail", "slack"};
    EXPECT_EQ(hireCard::appsLine({gmail, notion}, h), "Gmail, Notion");
    // Chosen apps none of which is active: an empty line under the caption.
    h.apps = {"slack"};
    EXPECT_EQ(hireCard::appsLine({gmail, notion}, h), "");
}

TEST(HireCardTest, ADepartmentIsStoredUnderItsNameTrimmedOfSpacesAndTabs) {
    struct Case {
        std::string typed;
        std::optional<std::string> stored;
    };
    // No value means there is nothing to store. A name with line breaks around it isn't blank, and
    // it keeps them.
    const Case cases[] = {
        {"Design", "Design"},
        {"  Design \t", "Design"},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        // Line breaks are not trimmed.
        {"\nOps\n", "\nOps\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(hireCard::departmentName(c.typed), c.stored) << c.typed;
}

} // namespace
} // namespace didid
