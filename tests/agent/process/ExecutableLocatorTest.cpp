#include "agent/process/ExecutableLocator.h"

#include "agent/support/StandIn.h"
#include "core/process/Subtrees.h"
#include "core/record/Value.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace didid;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

void makeExecutable(const fs::path& path, const std::string& script) {
    test::writeFile(path, script);
    fs::permissions(path, fs::perms::owner_all);
}

std::string fallbacks(const std::string& home) {
    return "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:" + home + "/.local/bin:" + home + "/.divozo/local:" + home +
           "/.npm-global/bin:" + home + "/.bun/bin";
}

// A world for locate(): a fake login shell printing `probe`, and a home folder.
struct World {
    test::TempDir dir;
    ExecutableLocator::Context context;

    // "@DIR@" in the probe output stands for this world's folder.
    explicit World(std::string probeOutput, int status = 0) {
        for (size_t at; (at = probeOutput.find("@DIR@")) != std::string::npos;)
            probeOutput.replace(at, 5, dir.path().string());
        auto shell = dir / "fakeshell";
        makeExecutable(shell, "#!/bin/sh\n[ \"$1\" = -l ] && [ \"$2\" = -c ] || exit 9\n"
                                  "while IFS= read -r l; do printf '%s\\n' \"$l\"; done <<'EOF'\n" + probeOutput +
                                  "\nEOF\nexit " + std::to_string(status) + "\n");
        fs::create_directories(dir / "home");
        context.environment = {{"SHELL", shell.string()}, {"PATH", "/own/bin"}, {"HOME", (dir / "home").string()}};
        context.home = (dir / "home").string();
        context.cwd = dir.path().string();
        context.probeTimeout = 5s;
        context.versionTimeout = 5s;
    }
};

ToolPaths locate(std::map<std::string, std::string> overrides, ExecutableLocator::Context context) {
    auto& rt = test::sharedRuntime();
    return test::await(rt, locate(rt, std::move(overrides), std::move(context)));
}

} // namespace

TEST(ExecutableLocatorTest, ParsesProbeAmongNoise) {
    auto r = ExecutableLocator::parseProbe(
        "Welcome!\n__DIDID_PATH__/a:/b\n\n__DIDID_divozo__/x/divozo\n__DIDID_git__\n__DIDID_gh__gh: aliased\nbye\n"
        "__DIDID_PATH__/c\n");
    EXPECT_EQ(r.path, "/c");
    EXPECT_EQ(r.tools, (std::map<std::string, std::string>{{"divozo", "/x/divozo"}}));
    EXPECT_EQ(ExecutableLocator::parseProbe("__DIDID_PATH__\n").path, "");
    EXPECT_FALSE(ExecutableLocator::parseProbe("noise only\n").path);
}

TEST(ExecutableLocatorTest, MergesFallbackFolders) {
    EXPECT_EQ(ExecutableLocator::mergedPath("/a:/b", "/h"), "/a:/b:" + fallbacks("/h"));
    EXPECT_EQ(ExecutableLocator::mergedPath("", "/h"), fallbacks("/h"));
    EXPECT_EQ(ExecutableLocator::mergedPath("/usr/bin::/usr/bin:/usr/bin/", "/h"),
              "/usr/bin:/usr/bin:/usr/bin/:/opt/homebrew/bin:/usr/local/bin:/bin:/h/.local/bin:/h/.divozo/local:/h/"
              ".npm-global/bin:/h/.bun/bin");
}

TEST(ExecutableLocatorTest, LocatesThroughTheLoginShell) {
    World w("banner line\n__DIDID_PATH__@DIR@/a:@DIR@/b\n__DIDID_divozo__/x/divozo\n__DIDID_git__\n__DIDID_gh__gh: aliased\nmore");
    std::string a = (w.dir / "a").string(), b = (w.dir / "b").string();
    // git and gh have no usable probe line: they come from the folders, in path order.
    makeExecutable(w.dir / "b/git", "#!/bin/sh\n");
    makeExecutable(w.dir / "a/gh", "#!/bin/sh\n");
    makeExecutable(w.dir / "b/gh", "#!/bin/sh\n");
    auto tools = locate({}, w.context);
    EXPECT_EQ(tools.path, a + ":" + b + ":" + fallbacks(w.context.home));
    EXPECT_EQ(tools.divozo, "/x/divozo");
    EXPECT_EQ(tools.git, b + "/git");
    EXPECT_EQ(tools.gh, a + "/gh");
    EXPECT_FALSE(tools.divozoVersion); // /x/divozo cannot start
    EXPECT_TRUE(tools.extraEnv.empty());
}

TEST(ExecutableLocatorTest, FailedProbeCountsWhenItPrinted) {
    World printed("__DIDID_PATH__/p", 1);
    EXPECT_EQ(locate({}, printed.context).path.substr(0, 3), "/p:");
    World silent("", 1);
    EXPECT_EQ(locate({}, silent.context).path, "/own/bin:" + fallbacks(silent.context.home));
}

TEST(ExecutableLocatorTest, ShellFallbackAndOverrides) {
    World w("");
    w.context.environment["SHELL"] = "/nonexistent/zsh"; // falls back to /bin/sh, whose probe works
    w.context.environment["PATH"] = "/usr/bin:/bin";
    auto override = w.dir / "mygit";
    makeExecutable(override, "#!/bin/sh\n");
    auto tools = locate({{"git", override.string()}, {"gh", "/not/executable"}, {"other", "/x"}},
                                           w.context);
    // The real shell's search path (its profile may rewrite it) plus the fallbacks.
    EXPECT_NE(tools.path.find("/usr/bin"), std::string::npos);
    EXPECT_NE(tools.path.find(w.context.home + "/.bun/bin"), std::string::npos);
    EXPECT_EQ(tools.git, override.string());
    EXPECT_FALSE(tools.divozo);
    EXPECT_FALSE(tools.divozoVersion);
}

TEST(ExecutableLocatorTest, PinnedDivozoWinsAndItsVersionIsTrimmed) {
    test::StandIn standIn(nlohmann::json{{"version", " \t9.8.7 (Divozo Code)\n"}});
    World w("__DIDID_PATH__/a\n__DIDID_divozo__/x/divozo");
    w.context.environment = standIn.environment(w.context.environment);
    w.context.environment["DIDID_DIVOZO_PATH"] = test::StandIn::path();
    auto overridden = w.dir / "other-divozo";
    makeExecutable(overridden, "#!/bin/sh\necho other\n");
    auto tools = locate({{"divozo", overridden.string()}}, w.context);
    EXPECT_EQ(tools.divozo, test::StandIn::path());
    EXPECT_EQ(tools.divozoVersion, "9.8.7 (Divozo Code)");
    // The version query got the tool environment.
    auto start = standIn.start();
    EXPECT_EQ(start["args"], nlohmann::json::array({"--version"}));
    EXPECT_EQ(start["env"]["PATH"], tools.path);

    // A pinned path that is missing is passed over for the override.
    w.context.environment["DIDID_DIVOZO_PATH"] = "/missing/divozo";
    tools = locate({{"divozo", overridden.string()}}, w.context);
    EXPECT_EQ(tools.divozo, overridden.string());
    EXPECT_EQ(tools.divozoVersion, "other");
}

TEST(ToolPathsTest, Environment) {
    ToolPaths t("/a:/b");
    t.extraEnv = {{"X", "extra"}, {"Y", "extra"}};
    auto env = t.environment({{"HOME", "/h"}, {"DIVOZOCODE", "1"}, {"DIVOZO_CODE_ENTRYPOINT", "cli"}, {"PATH", "/old"}},
                             {{"Y", "call"}});
    EXPECT_EQ(env, (std::map<std::string, std::string>{
                       {"HOME", "/h"}, {"PATH", "/a:/b"}, {"TERM", "xterm-256color"}, {"X", "extra"}, {"Y", "call"}}));
    EXPECT_EQ(t.environment({{"TERM", "dumb"}}, {})["TERM"], "dumb");
    EXPECT_EQ(t.environment({}, {{"DIVOZOCODE", "again"}})["DIVOZOCODE"], "again");
}

TEST(ToolPathsTest, Json) {
    ToolPaths full("/p", "/d", "/g", "/h", "1.0");
    full.extraEnv = {{"K", "V"}};
    EXPECT_EQ(ToolPaths::fromJson(full.toJson()), full);
    ToolPaths bare("/p");
    EXPECT_EQ(bare.toJson(), nlohmann::json::parse(R"({"path":"/p","extraEnv":{}})"));
    EXPECT_EQ(ToolPaths::fromJson(nlohmann::json::parse(R"({"path":"/p","extraEnv":{}})")), bare);
    EXPECT_THROW(ToolPaths::fromJson(nlohmann::json::parse(R"({"path":"/p"})")), DecodingError);
    EXPECT_THROW(ToolPaths::fromJson(nlohmann::json::parse(R"({"extraEnv":{}})")), DecodingError);
}

namespace {

ToolPaths locateRemembered(std::map<std::string, std::string> overrides, ExecutableLocator::Remembered kept,
                           ExecutableLocator::Context context) {
    auto& rt = test::sharedRuntime();
    return test::await(rt, ExecutableLocator::locateRemembered(rt, std::move(overrides), std::move(kept),
                                                               std::move(context)));
}

ExecutableLocator::Search search(std::map<std::string, std::string> overrides, ExecutableLocator::Context context) {
    auto& rt = test::sharedRuntime();
    return test::await(rt, ExecutableLocator::search(rt, std::move(overrides), std::move(context)));
}

// An agent tool that says `version` and counts how often it was asked in `counter`.
void makeCountingDivozo(const fs::path& path, const fs::path& counter, const std::string& version) {
    makeExecutable(path, "#!/bin/sh\necho run >> '" + counter.string() + "'\necho " + version + "\n");
}

long countLines(const fs::path& file) {
    if (!fs::exists(file)) return 0;
    auto text = test::readFile(file);
    return std::count(text.begin(), text.end(), '\n');
}

} // namespace

TEST(ExecutableLocatorTest, ARememberedSearchGivesTheSameToolsWithoutTheShell) {
    World w("__DIDID_PATH__@DIR@/a\n__DIDID_divozo__@DIR@/d/divozo\n__DIDID_gh__@DIR@/a/gh");
    makeCountingDivozo(w.dir / "d/divozo", w.dir / "asked", "1.2.3");
    makeExecutable(w.dir / "a/gh", "#!/bin/sh\n");
    makeExecutable(w.dir / "a/git", "#!/bin/sh\n");
    auto found = search({}, w.context);
    EXPECT_EQ(found.tools, locate({}, w.context));
    EXPECT_EQ(found.remembered.probe.path, (w.dir / "a").string());
    EXPECT_EQ(found.remembered.divozo, (w.dir / "d/divozo").string());
    EXPECT_EQ(found.remembered.divozoVersion, "1.2.3");
    long askedBefore = countLines(w.dir / "asked");

    // The shell is gone: the remembered search still gives every tool, and the version of
    // the same agent tool is not asked again.
    w.context.environment["SHELL"] = (w.dir / "no-shell").string();
    w.context.environment["PATH"] = "/nowhere";
    EXPECT_EQ(locateRemembered({}, found.remembered, w.context), found.tools);
    EXPECT_EQ(countLines(w.dir / "asked"), askedBefore);

    // Through a file, as between starts.
    auto file = w.dir / "support" / "tool-search.json";
    fs::create_directories(file.parent_path());
    ExecutableLocator::remember(file, found.remembered);
    EXPECT_EQ(ExecutableLocator::recall(file), found.remembered);
}

TEST(ExecutableLocatorTest, ARememberedSearchHonoursTodaysOverridesAndGoneTools) {
    World w("__DIDID_PATH__@DIR@/a\n__DIDID_divozo__@DIR@/d/divozo\n__DIDID_git__@DIR@/gone/git");
    makeCountingDivozo(w.dir / "d/divozo", w.dir / "asked", "1.0");
    makeExecutable(w.dir / "gone/git", "#!/bin/sh\n");
    makeExecutable(w.dir / "a/git", "#!/bin/sh\n");
    auto kept = search({}, w.context).remembered;
    fs::remove(w.dir / "gone/git");

    // Another agent tool chosen since: its version is asked. The remembered git is gone:
    // the search path has one.
    auto other = w.dir / "other/divozo";
    makeCountingDivozo(other, w.dir / "asked-other", "2.0");
    auto tools = locateRemembered({{"divozo", other.string()}}, kept, w.context);
    EXPECT_EQ(tools.divozo, other.string());
    EXPECT_EQ(tools.divozoVersion, "2.0");
    EXPECT_EQ(countLines(w.dir / "asked-other"), 1);
    EXPECT_EQ(tools.git, (w.dir / "a/git").string());
    EXPECT_EQ(tools.path, (w.dir / "a").string() + ":" + fallbacks(w.context.home));

    // A pinned agent tool wins over the remembered one.
    w.context.environment["DIDID_DIVOZO_PATH"] = other.string();
    EXPECT_EQ(locateRemembered({}, kept, w.context).divozo, other.string());
}

// A run that must not start a real agent takes only the pinned tool: the one the login
// shell, the search path, an override or the last search found is never used.
TEST(ExecutableLocatorTest, PinnedOnlyTakesNoAgentToolFoundOnTheMachine) {
    World w("__DIDID_PATH__@DIR@/a\n__DIDID_divozo__@DIR@/d/divozo");
    makeCountingDivozo(w.dir / "d/divozo", w.dir / "asked", "1.0");
    makeCountingDivozo(w.dir / "a/divozo", w.dir / "asked", "1.1");
    makeCountingDivozo(w.dir / "o/divozo", w.dir / "asked", "1.2");
    makeExecutable(w.dir / "a/git", "#!/bin/sh\n");
    auto kept = search({}, w.context).remembered;
    ASSERT_TRUE(kept.divozo);
    long askedBefore = countLines(w.dir / "asked");
    w.context.pinnedAgentOnly = true;
    const std::map<std::string, std::string> overrides = {{"divozo", (w.dir / "o/divozo").string()}};
    for (const auto& tools : {locate(overrides, w.context), search(overrides, w.context).tools,
                              locateRemembered(overrides, kept, w.context)}) {
        EXPECT_FALSE(tools.divozo);
        EXPECT_FALSE(tools.divozoVersion);
        // The other tools are found as always.
        EXPECT_EQ(tools.git, (w.dir / "a/git").string());
    }
    EXPECT_EQ(countLines(w.dir / "asked"), askedBefore);

    auto pinned = w.dir / "pinned/divozo";
    makeCountingDivozo(pinned, w.dir / "asked-pinned", "9.0");
    w.context.environment["DIDID_DIVOZO_PATH"] = pinned.string();
    for (const auto& tools : {locate(overrides, w.context), locateRemembered(overrides, kept, w.context)}) {
        EXPECT_EQ(tools.divozo, pinned.string());
        EXPECT_EQ(tools.divozoVersion, "9.0");
    }
}

TEST(ExecutableLocatorTest, NothingUsableIsRememberedFromAMissingOrBrokenFile) {
    test::TempDir dir;
    EXPECT_FALSE(ExecutableLocator::recall(dir / "missing.json"));
    for (auto text : {"not json", "[]", R"({"path":"/a"})", R"({"tools":{"git":1}})", R"({"tools":{},"path":3})"}) {
        test::writeFile(dir / "broken.json", text);
        EXPECT_FALSE(ExecutableLocator::recall(dir / "broken.json")) << text;
    }
    // A probe that found nothing is remembered as such.
    ExecutableLocator::Remembered empty;
    ExecutableLocator::remember(dir / "empty.json", empty);
    EXPECT_EQ(ExecutableLocator::recall(dir / "empty.json"), empty);
}

// The version probe is the agent tool too: what it starts, in a session of its own
// included, runs at the agents' nice value and ends with it.
TEST(ExecutableLocatorTest, TheVersionProbesChildrenRunBelowUsAndEndWithIt) {
    // As the application does at its start, for this test only.
    struct Adopting {
        Adopting() { EXPECT_TRUE(adoptOrphans(true)); }
        ~Adopting() { adoptOrphans(false); }
    } adopting;
    World w("");
    auto child = (w.dir / "child").string();
    ASSERT_EQ(::mkfifo((child + ".ready").c_str(), 0600), 0);
    auto divozo = w.dir / "divozo";
    makeExecutable(divozo, "#!/bin/sh\n[ \"$1\" = --version ] || exit 3\n"
                           "setsid sh -c 'nice > \"$0.nice\"; echo $$ > \"$0.pid\"; echo > \"$0.ready\"; exec sleep 1000' '" +
                               child + "' </dev/null >/dev/null 2>&1 &\n"
                               "read ready < '" + child + ".ready'\necho 1.2.3\n");
    w.context.environment["DIDID_DIVOZO_PATH"] = divozo.string();
    errno = 0;
    int base = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    int by = std::max(1, std::min(7, 19 - base));
    w.context.agentNiceness = by;
    auto tools = locate({}, w.context);
    EXPECT_EQ(tools.divozoVersion, "1.2.3");
    EXPECT_EQ(std::stoi(test::readFile(child + ".nice")), base + by);
    int pid = std::stoi(test::readFile(child + ".pid"));
    bool gone = test::waitForProcessEnd(pid);
    if (!gone) ::kill(pid, SIGKILL);
    EXPECT_TRUE(gone) << "the probe's child outlived it";
    // Adopted by this process at its parent's end: reaped here, not left to a later sweep,
    // so the test after this one finds no child of ours.
    if (gone) ::waitpid(pid, nullptr, 0);
}
