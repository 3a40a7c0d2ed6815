// The slash-command catalogue: its tables and blurbs, what "/model" and "/effort"
// arguments name, front-matter descriptions, and the scan of the agent tool's folders
// under a temporary home folder.

#include "support/TempDir.h"
#include "ui/UiTestSupport.h"

#include "ui/composer/SkillScan.h"
#include "ui/composer/SlashCommands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Checks the slash-command catalogue from both ends: the fixed tables and argument lookups, which
// need no files, and the skill descriptions read from folders. This helper writes the front matter
// that the folder tests put into skill and command files under temporary folders. A scan run off
// the GUI thread then fills a SkillDescriptions cache, and the tests ask that cache for names. The
// cache keeps what it has read, so the order of writing files and scanning matters: a file added
// after its folder was scanned is seen only by a new cache.
std::string skillFile(const std::string& description) {
    return "---\nname: x\ndescription: " + description + "\n---\n\nBody.\n";
}

TEST(SlashCatalogueTest, TablesHoldTheirRowsInOrder) {
    std::vector<std::string> native;
    for (const auto& e : SlashCommands::native())
        native.emplace_back(e.name);
    EXPECT_EQ(native, (std::vector<std::string>{"plan", "model", "effort", "fast", "new", "stop", "terminal"}));

    const std::vector<std::string> builtInNames{
        "compact", "context", "clear", "init", "review", "security-review", "simplify", "code-review", "debug",
        "verify", "cost", "usage", "insights", "recap", "goal", "loop", "schedule", "batch", "deep-research",
        "design", "dataviz", "divozo-api", "advisor", "ultrareview", "autocompact", "list-agents", "import", "run",
        "fewer-permission-prompts", "update-config", "extra-usage", "usage-credits", "pr-comments", "release-notes",
        "memory", "rename", "reload-skills", "agents", "mcp", "config", "output-style", "skill-doctor",
        "team-onboarding", "design-sync", "design-consent", "design-revoke", "heapdump", "auto-mode-setup",
        "run-skill-generator", "workflow-authoring", "plugin-authoring", "use-railway"};
    std::vector<std::string> names;
    for (const auto& e : SlashCommands::builtInTable()) {
        names.emplace_back(e.name);
        // The limit counts bytes, not letters, so an accented letter in a blurb uses up more than
        // one of the 48.
        EXPECT_LE(e.blurb.size(), 48u) << e.name;
        EXPECT_FALSE(e.blurb.empty()) << e.name;
        EXPECT_NE(e.blurb.back(), '.') << e.name;
        // The cast matters for bytes above 127: where char is signed they would reach isupper as
        // negative numbers, which it does not accept.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(e.blurb.front()))) << e.name;
    }
    EXPECT_EQ(names, builtInNames);
    // The defaults are the first ten rows, "compact" to "verify", so moving or inserting a row
    // near the top of the table also changes the defaults.
    EXPECT_EQ(SlashCommands::defaults(), std::vector<std::string>(builtInNames.begin(), builtInNames.begin() + 10));
}

TEST(SlashCatalogueTest, BlurbsComeFromTheNativeTableThenBuiltInsThenSkills) {
    SkillDescriptions skills;
    TempDir home;
    // The skills named plan and compact share their names with table rows, so their descriptions
    // must lose to the table's blurbs.
    writeFile(home / ".divozo/skills/plan/SKILL.md", skillFile("A skill called plan"));
    writeFile(home / ".divozo/skills/Plan/SKILL.md", skillFile("A skill called Plan"));
    writeFile(home / ".divozo/skills/compact/SKILL.md", skillFile("A skill called compact"));
    writeFile(home / ".divozo/skills/deploy/SKILL.md", skillFile("Ship the build"));
    offGuiThread([&] { skills.scan(home.path(), std::nullopt); });
    struct Case {
        const char* name;
        std::optional<std::string> blurb;
    };
    // Names are matched with their case. "plan" gets the native blurb, while "Plan" misses both
    // tables and falls through to the skill. "Compact" gets nothing, because the table and the
    // skill folder both spell it in lower case.
    for (const auto& c : std::vector<Case>{
             {"plan", "Turn plan mode on or off"},
             {"terminal", "Open their Divozo Code session in a terminal"},
             {"compact", "Summarize the conversation to free up context"},
             {"reload-skills", "Pick up skills added since they started"},
             {"Plan", "A skill called Plan"},
             {"Compact", std::nullopt},
             {"deploy", "Ship the build"},
             {"nothing", std::nullopt},
         })
        EXPECT_EQ(SlashCommands::blurb(c.name, skills), c.blurb) << c.name;
}

TEST(SlashCatalogueTest, ModelArgumentsResolve) {
    struct Case {
        const char* text;
        const char* id; // null: nothing
    };
    // Case and outer spaces do not count: " fable 5\t" names divozo-fable-5, while plain "fable"
    // gives divozo-fable-5-1. A fragment may fit several ids: "5-5" is held by both
    // divozo-sonnet-5-5 and divozo-opus-5-5, and the opus model is the one returned. Blank text
    // names no model, although an empty string is part of every name.
    for (const auto& c : std::vector<Case>{
             {"sonnet", "divozo-sonnet-5-5"},
             {"SONNET", "divozo-sonnet-5-5"},
             {"fable", "divozo-fable-5-1"},
             {"divozo-opus-4-8", "divozo-opus-4-8"},
             // A name equal to the text beats a current model whose name holds it.
             {"Fable 5", "divozo-fable-5"},
             {" fable 5\t", "divozo-fable-5"},
             {"opus 5", "divozo-opus-5"},
             // A fragment of exactly one id.
             {"4-6", "divozo-sonnet-4-6"},
             {"haiku-4", "divozo-haiku-4-5"},
             // Several hold it: the first current one.
             {"5-5", "divozo-opus-5-5"},
             {"Sonnet 4", "divozo-sonnet-4-6"},
             {"gpt", nullptr},
             {"", nullptr},
             {"   ", nullptr},
         }) {
        const ModelChoice* found = SlashCommands::model(c.text);
        if (!c.id) {
            EXPECT_EQ(found, nullptr) << c.text;
            continue;
        }
        // This has to stop the test, since the next line reads through the pointer.
        ASSERT_NE(found, nullptr) << c.text;
        EXPECT_EQ(found->id, c.id) << c.text;
    }
}

TEST(SlashCatalogueTest, EffortArgumentsResolveByTheirLetters) {
    struct Case {
        const char* text;
        std::optional<EffortLevel> level;
    };
    // Spaces, hyphens and other marks are ignored along with case, so "Extra high" and
    // "extra-high" both come down to "extrahigh" and mean xhigh. What is left must be a whole
    // level name: "extra" alone gives nothing.
    for (const auto& c : std::vector<Case>{
             {"high", EffortLevel::high},
             {"High", EffortLevel::high},
             {"  low ", EffortLevel::low},
             {"xhigh", EffortLevel::xhigh},
             {"XHigh", EffortLevel::xhigh},
             {"Extra high", EffortLevel::xhigh},
             {"extra-high", EffortLevel::xhigh},
             {"EXTRA HIGH", EffortLevel::xhigh},
             {"max", EffortLevel::max},
             {"medium!", EffortLevel::medium},
             {"ultra", std::nullopt},
             {"extra", std::nullopt},
             {"", std::nullopt},
         })
        EXPECT_EQ(SlashCommands::effort(c.text), c.level) << c.text;
}

TEST(SlashCatalogueTest, FrontMatterGivesTheFirstSentenceOfTheDescription) {
    const std::string long200(200, 'a');
    // 120 letters each written with a combining accent: 110 of them, not 110 code units.
    std::string accented;
    // Each round adds three bytes that form one visible letter, 360 bytes in all. The expected cut
    // keeps 110 letters, which is 330 bytes; a limit of 110 UTF-16 units would keep only 55
    // letters.
    for (int i = 0; i < 120; ++i)
        accented += "e\xCC\x81";
    std::string accented110;
    for (int i = 0; i < 110; ++i)
        accented110 += "e\xCC\x81";
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> description;
    };
    // A full stop ends the sentence, and is dropped, only when more text follows: "Deploys the
    // app. Then it waits." loses it and "Deploys the app." keeps it. The key must be in lower case
    // and start its line, and the front matter must open on the very first line. After a block
    // mark or an empty value the text comes from the next line. In the last row, byte E9 announces
    // two more bytes but a line break follows, so the text is not valid UTF-8 and gives no
    // description.
    for (const auto& c : std::vector<Case>{
             {"plain", "---\ndescription: Deploys the app\n---\n", "Deploys the app"},
             {"two sentences", "---\ndescription: Deploys the app. Then it waits.\n---\n", "Deploys the app"},
             {"full stop at the end", "---\ndescription: Deploys the app.\n---\n", "Deploys the app."},
             {"folded block", "---\ndescription: >\n  Runs the linter on changed files.\n---\n",
              "Runs the linter on changed files."},
             {"literal block", "---\ndescription: |-\n   Tidy up\n---\n", "Tidy up"},
             {"block then empty line", "---\ndescription: |\n\n---\n", std::nullopt},
             {"empty value takes the next line", "---\ndescription:\nnext line\n---\n", "next line"},
             {"double quotes", "---\ndescription: \"Quoted words\"\n---\n", "Quoted words"},
             {"single quotes", "---\ndescription: 'Quoted words'\n---\n", "Quoted words"},
             {"nested key", "---\nmeta:\n  description: nested\n---\n", std::nullopt},
             {"nested then own", "---\nmeta:\n  description: nested\ndescription: own\n---\n", "own"},
             {"capitalised key", "---\nDescription: no\n---\n", std::nullopt},
             {"no space after colon", "---\ndescription:tight\n---\n", "tight"},
             {"after the front matter", "---\nname: x\n---\ndescription: later\n", std::nullopt},
             {"empty line first", "\n---\ndescription: x\n---\n", std::nullopt},
             {"no front matter", "description: x\n", std::nullopt},
             {"never closed", "---\nname: x\n", std::nullopt},
             {"only the opening", "---", std::nullopt},
             {"only quotes", "---\ndescription: \"\"\n---\n", std::nullopt},
             {"long", "---\ndescription: " + long200 + "\n---\n", long200.substr(0, 110)},
             {"combining accents", "---\ndescription: " + accented + "\n---\n", accented110},
             {"not UTF-8", "---\ndescription: caf\xE9\n---\n", std::nullopt},
         })
        EXPECT_EQ(SkillDescriptions::frontMatterDescriptionOf(c.text), c.description) << c.what;
}

// GoogleTest builds this fixture anew for each test, so no cache or folder carries over between
// tests. Repeated scans within one test share the same cache.
class SkillScanTest : public ::testing::Test {
protected:
    // Without a project, only the home folder is scanned.
    void scan(const std::optional<fs::path>& project) {
        offGuiThread([&] { skills.scan(home.path(), project); });
    }
    SkillDescriptions skills;
    TempDir home;
    TempDir projects;
};

TEST_F(SkillScanTest, TheFirstDescriptionFoundStays) {
    const fs::path user = home / ".divozo";
    const fs::path project = projects / "app";
    writeFile(user / "skills/deploy/SKILL.md", skillFile("From the user"));
    writeFile(user / "commands/standup.md", skillFile("Daily standup notes"));
    // Only .md files count as commands, so this one must appear neither as "notes" nor as
    // "notes.txt".
    writeFile(user / "commands/notes.txt", skillFile("Not a command"));
    writeFile(project / ".divozo/skills/deploy/SKILL.md", skillFile("From the project"));
    writeFile(project / ".divozo/skills/lint/SKILL.md", skillFile("Lint skill"));
    // A command replaces a skill of the same name from the same folder.
    writeFile(project / ".divozo/commands/lint.md", skillFile("Lint command"));
    // A skill without a description leaves no entry, just like the folder below that has no
    // SKILL.md at all.
    writeFile(project / ".divozo/skills/empty/SKILL.md", "no front matter\n");
    fs::create_directories(project / ".divozo/skills/bare");
    // The user's folders take precedence over the project's, so "deploy" keeps the user's text
    // although the project has one too.
    scan(project);
    struct Case {
        const char* name;
        std::optional<std::string> description;
    };
    for (const auto& c : std::vector<Case>{
             {"deploy", "From the user"},
             {"standup", "Daily standup notes"},
             {"notes", std::nullopt},
             {"notes.txt", std::nullopt},
             {"lint", "Lint command"},
             {"empty", std::nullopt},
             {"bare", std::nullopt},
         })
        EXPECT_EQ(skills.description(c.name), c.description) << c.name;

    // Another project with the same name is read on a later scan; the user's stays.
    writeFile(projects / "web/.divozo/skills/deploy/SKILL.md", skillFile("From the web project"));
    writeFile(projects / "web/.divozo/skills/serve/SKILL.md", skillFile("Serve it"));
    scan(projects / "web");
    EXPECT_EQ(skills.description("deploy"), "From the user");
    EXPECT_EQ(skills.description("serve"), "Serve it");
}

TEST_F(SkillScanTest, AFolderIsReadOncePerRun) {
    writeFile(home / ".divozo/skills/deploy/SKILL.md", skillFile("Deploy"));
    scan(std::nullopt);
    writeFile(home / ".divozo/skills/later/SKILL.md", skillFile("Added while running"));
    // The home folder was already read by the first scan, so this one passes over it and the new
    // skill stays unknown.
    scan(std::nullopt);
    EXPECT_EQ(skills.description("deploy"), "Deploy");
    EXPECT_EQ(skills.description("later"), std::nullopt);
    // A fresh run (a new cache) reads it.
    SkillDescriptions nextRun;
    offGuiThread([&] { nextRun.scan(home.path(), std::nullopt); });
    EXPECT_EQ(nextRun.description("later"), "Added while running");
}

TEST_F(SkillScanTest, PluginSkillsGoByTheirBareNameAndThePluginsName) {
    const fs::path cache = home / ".divozo/plugins/cache";
    // The second level under the cache gives the prefix: market/shipit/1.2.0 yields
    // "shipit:deploy". The market and version levels do not appear in the name.
    writeFile(cache / "market/shipit/1.2.0/skills/deploy/SKILL.md", skillFile("Ship with shipit"));
    writeFile(cache / "market/shipit/1.2.0/commands/rollback.md", skillFile("Roll back a release"));
    writeFile(cache / "market/other/0.1/skills/deploy/SKILL.md", skillFile("Another deploy"));
    // Roots are three levels down, no deeper and no shallower.
    writeFile(cache / "market/shipit/skills/shallow/SKILL.md", skillFile("Too shallow"));
    writeFile(cache / "market/shipit/1.2.0/deeper/skills/deep/SKILL.md", skillFile("Too deep"));
    scan(std::nullopt);
    EXPECT_EQ(skills.description("shipit:deploy"), "Ship with shipit");
    EXPECT_EQ(skills.description("other:deploy"), "Another deploy");
    // Both plugins offer "deploy" and the bare name can hold only one. Either is accepted here;
    // the prefixed names still tell them apart.
    EXPECT_TRUE(skills.description("deploy") == "Ship with shipit" || skills.description("deploy") == "Another deploy");
    EXPECT_EQ(skills.description("shipit:rollback"), "Roll back a release");
    EXPECT_EQ(skills.description("rollback"), "Roll back a release");
    EXPECT_EQ(skills.description("shallow"), std::nullopt);
    EXPECT_EQ(skills.description("deep"), std::nullopt);
}

TEST_F(SkillScanTest, LinkedFoldersAreNotFollowed) {
    TempDir elsewhere;
    writeFile(elsewhere / "linked/SKILL.md", skillFile("Behind a link"));
    // Seen through the link made below, this file sits at cache/market/plugin/1.0/skills/far, the
    // right depth for a plugin root. It is therefore missing from the result because of the link,
    // not because of its depth.
    writeFile(elsewhere / "plugin/1.0/skills/far/SKILL.md", skillFile("Plugin behind a link"));
    writeFile(home / ".divozo/skills/real/SKILL.md", skillFile("A real folder"));
    fs::create_symlink(elsewhere / "linked", home / ".divozo/skills/linked");
    // Creating a link does not create its parent folders, so they have to exist first.
    fs::create_directories(home / ".divozo/plugins/cache/market");
    fs::create_symlink(elsewhere / "plugin", home / ".divozo/plugins/cache/market/plugin");
    // A folder that links to itself would have no end.
    fs::create_directory_symlink(home / ".divozo/plugins/cache", home / ".divozo/plugins/cache/loop");
    scan(std::nullopt);
    EXPECT_EQ(skills.description("real"), "A real folder");
    EXPECT_EQ(skills.description("linked"), std::nullopt);
    EXPECT_EQ(skills.description("far"), std::nullopt);
}

TEST_F(SkillScanTest, MissingFoldersAreEmpty) {
    scan(projects / "nowhere");
    EXPECT_EQ(skills.description("deploy"), std::nullopt);
    writeFile(home / ".divozo/skills", "a file where a folder should be");
    writeFile(home / ".divozo/plugins/cache", "a file too");
    // A new cache is needed because the first scan has already gone through this home folder, and
    // a folder is read once per cache.
    SkillDescriptions other;
    EXPECT_NO_THROW(offGuiThread([&] { other.scan(home.path(), std::nullopt); }));
}

TEST_F(SkillScanTest, AStartedScanReadsTheHomeFolderOffTheGuiThread) {
    writeFile(home / ".divozo/skills/deploy/SKILL.md", skillFile("Deploy from home"));
    writeFile(projects / "app/.divozo/skills/lint/SKILL.md", skillFile("Lint from the project"));
    const char* before = std::getenv("HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. After that, the
    // pointer only tells whether HOME was set at all, which an empty copy could not show.
    std::string saved = before ? before : "";
    // HOME belongs to the whole process, so the checks up to its restoration are EXPECTs: a
    // failing ASSERT would return early and leave later tests with this temporary folder.
    setenv("HOME", home.path().c_str(), 1);
    // The log exists before the scan starts, so blocking work done on the GUI thread while
    // starting it is noticed too.
    GuiBlockingLog blocking;
    Runtime runtime;
    (void)startSkillScan(runtime, projects / "app", {}, skills);
    // The two names are waited for separately, so the test does not depend on whether the project
    // or the home folder is read first.
    EXPECT_TRUE(waitUntil([&] { return skills.description("lint").has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return skills.description("deploy").has_value(); }));
    // The runtime is shut down before HOME changes back, so that no background work reads the
    // environment while it is being modified.
    runtime.shutdown();
    if (before)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_EQ(skills.description("deploy"), "Deploy from home");
    EXPECT_TRUE(blocking.seen().empty());
}

} // namespace
} // namespace didid::test
