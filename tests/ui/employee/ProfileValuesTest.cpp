// The plain values of the profile tab: the autonomy levels' texts, the fast-mode reason
// line, which name and title a submitted hero saves, the reports line, the conversation
// rows and what a chooser's new selection grants and revokes.

#include "ui/employee/ProfileValues.h"

#include "ui/model/CompanySnapshot.h"

#include <gtest/gtest.h>


namespace didid {
namespace {

// Each level's text comes back as a short name and a separate description. A remark such as
// "Recommended." belongs to the description, so the name stays bare.
TEST(ProfileValues, AutonomyLevelsSplitTheirLabels) {
    struct Case {
        PermissionProfile level;
        const char* name;
        const char* description;
    };
    for (const auto& c : std::vector<Case>{
             {PermissionProfile::intern, "Intern", "Asks before every action."},
             {PermissionProfile::staff, "Staff", "May edit files, asks for commands."},
             {PermissionProfile::senior, "Senior", "Acts autonomously, risky actions checked. Recommended."},
             {PermissionProfile::trusted, "Trusted", "Never asks (bypass permissions)."},
         }) {
        auto text = profile::autonomyText(c.level);
        EXPECT_EQ(text.name, c.name);
        EXPECT_EQ(text.description, c.description);
    }
}

// Three reasons have a sentence of their own. Any other falls back to a general one with the
// reason in brackets and its underscores turned into spaces: "org_policy_off_today" reads "org
// policy off today". An empty reason leaves the brackets empty.
TEST(ProfileValues, FastBlockedReasons) {
    struct Case {
        const char* reason;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{
             {"extra_usage_disabled", "Fast mode is off: enable extra usage on your Divozo plan"},
             {"model_not_allowed", "Fast mode isn't available for this model on your account"},
             {"pending", "Fast mode is still being enabled for your account"},
             {"org_policy_off_today", "Fast mode is unavailable (org policy off today)"},
             {"", "Fast mode is unavailable ()"},
         })
        EXPECT_EQ(profile::fastBlockedText(c.reason), c.text) << c.reason;
}

// The result is empty when there is nothing to write: both trimmed values equal the stored ones,
// or the trimmed name is blank. A blank name blocks the save even if the title changed, as with
// "Staff Engineer" below. Otherwise both trimmed values are returned, including the one that did
// not change.
TEST(ProfileValues, IdentityToSaveTrimsBlanksAndSkipsWhatChangesNothing) {
    Employee stored;
    stored.name = "Iris Chen";
    stored.title = "Senior Engineer";
    struct Case {
        const char* name;
        const char* title;
        std::optional<profile::Identity> saved;
    };
    for (const auto& c : std::vector<Case>{
             {"Iris Chen", "Senior Engineer", std::nullopt},
             {"  Iris Chen\t", " Senior Engineer ", std::nullopt},
             {"   ", "Staff Engineer", std::nullopt},
             {"", "Senior Engineer", std::nullopt},
             {"  Iris Park ", "Senior Engineer", profile::Identity{"Iris Park", "Senior Engineer"}},
             // Either field submitted saves both; an empty title is saved.
             {"Iris Chen", "", profile::Identity{"Iris Chen", ""}},
             {"Iris Chen", "\tLead ", profile::Identity{"Iris Chen", "Lead"}},
             // Line breaks are not blanks here.
             {"Iris Chen\n", "Senior Engineer", profile::Identity{"Iris Chen\n", "Senior Engineer"}},
         }) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.title);
        EXPECT_EQ(profile::identityToSave(c.name, c.title, stored), c.saved);
    }
}

// One is the only count without the plural s, and zero is put in words instead of a digit.
TEST(ProfileValues, ReportsLineCountsWithoutAnSForOne) {
    EXPECT_EQ(profile::reportsLine(0), "No direct reports");
    EXPECT_EQ(profile::reportsLine(1), "1 direct report");
    EXPECT_EQ(profile::reportsLine(2), "2 direct reports");
    EXPECT_EQ(profile::reportsLine(12), "12 direct reports");
}

TEST(ProfileValues, ConversationRows) {
    // The snapshot holds one project and one task, so the ids "gone" and "t-gone" below match
    // nothing and exercise the fallback labels "Office · General" and "Task".
    CompanySnapshot snap;
    Project p;
    p.id = "p1";
    p.name = "App";
    snap.projects.push_back(p);
    WorkTask t;
    t.id = "t1";
    t.key = "APP-7";
    snap.tasks.push_back(t);

    auto session = [](SessionScope scope, std::optional<std::string> project, std::optional<std::string> task,
                      std::optional<std::string> title, SessionState state, std::string model, int64_t window,
                      int64_t used) {
        SessionRecord s;
        s.scope = scope;
        s.projectId = std::move(project);
        s.taskId = std::move(task);
        s.title = std::move(title);
        s.state = state;
        s.model = std::move(model);
        s.contextWindow = window;
        s.lastContextTokens = used;
        return s;
    };
    struct Case {
        SessionRecord s;
        const char* label;
        const char* prefix;
        int64_t window;
        double usage;
        const char* help;
    };
    const auto active = SessionState::active;
    const auto retired = SessionState::retired;
    // Usage is tokens used divided by the window: 45200 / 200000 = 0.226. A stored window of 0 is
    // replaced by one chosen from the model, 200000 for "x" and 1000000 for "opus". There 1500000
    // used would give 1.5, so usage stops at 1 while the help text still shows the real 1.5M. A
    // chat with no title is called "Side chat", but a title that is present and empty is kept as
    // it is.
    for (const auto& c : std::vector<Case>{
             {session(SessionScope::main, "p1", {}, {}, active, "x", 200000, 45200), "Office \u00b7 App", "", 200000,
              0.226, "45.2k of 200k context used"},
             {session(SessionScope::main, "gone", {}, {}, active, "x", 0, 0), "Office \u00b7 General", "", 200000, 0,
              "0 of 200k context used"},
             {session(SessionScope::main, {}, {}, {}, retired, "opus", 0, 1500000), "Office \u00b7 General",
              "Closed \u00b7 ", 1000000, 1, "1.5M of 1M context used"},
             {session(SessionScope::task, {}, "t1", {}, active, "x", 1000, 999), "Task APP-7", "", 1000, 0.999,
              "999 of 1k context used"},
             {session(SessionScope::task, {}, "t-gone", {}, active, "x", 1000, 0), "Task", "", 1000, 0,
              "0 of 1k context used"},
             {session(SessionScope::chat, {}, {}, "Release notes", retired, "x", 1000, 0), "Release notes",
              "Closed \u00b7 ", 1000, 0, "0 of 1k context used"},
             {session(SessionScope::chat, {}, {}, {}, active, "x", 1000, 0), "Side chat", "", 1000, 0,
              "0 of 1k context used"},
             {session(SessionScope::chat, {}, {}, "", active, "x", 1000, 0), "", "", 1000, 0, "0 of 1k context used"},
         }) {
        SCOPED_TRACE(c.help);
        auto row = profile::conversationRow(c.s, snap);
        EXPECT_EQ(row.label, c.label);
        EXPECT_EQ(row.closedPrefix, c.prefix);
        EXPECT_EQ(row.window, c.window);
        // Usage is a quotient, so it is compared with a small tolerance for rounding.
        EXPECT_DOUBLE_EQ(row.usage, c.usage);
        EXPECT_EQ(row.help, c.help);
    }
}

// What is granted is the new selection minus the old, and what is revoked is the old minus the
// new. Going from a, b to b, c grants c and revokes a, while b is in neither set because it was
// held throughout.
TEST(ProfileValues, GrantChangesAreTheTwoDifferences) {
    using Set = std::set<std::string>;
    struct Case {
        Set before, after, added, removed;
    };
    for (const auto& c : std::vector<Case>{
             {{}, {}, {}, {}},
             {{"a"}, {"a"}, {}, {}},
             {{}, {"a", "b"}, {"a", "b"}, {}},
             {{"a", "b"}, {}, {}, {"a", "b"}},
             {{"a", "b"}, {"b", "c"}, {"c"}, {"a"}},
         }) {
        // The outer parentheses are needed: without them the macro would take the comma inside the
        // braces as the start of another argument.
        EXPECT_EQ(profile::grantChanges(c.before, c.after), (profile::GrantChanges{c.added, c.removed}));
    }
}

} // namespace
} // namespace didid
