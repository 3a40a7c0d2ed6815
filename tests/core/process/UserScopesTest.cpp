/*
 * Starts real child processes against stubbed systemd-run and systemctl programs and reads back
 * the calls the stubs recorded. A test first awaits the probe for a search path and then spawns
 * with that same path: the spawn acts on the probe's answer, so the order matters, and the probe's
 * own call is the first one recorded. The scope's unit name is read from a launch call and looked
 * for among the kills asked of systemctl.
 */
#include "core/process/Process.h"
#include "core/process/Subtrees.h"
#include "core/process/UserScopes.h"

#include "support/SystemdStubs.h"
#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <fstream>
#include <future>
#include <gtest/gtest.h>

using namespace didid;
using namespace std::chrono_literals;

namespace {

const std::string kSystemPath = "/usr/bin:/bin";
// The probe runs `true` in a scope without a unit name or weight, which tells its call apart from
// a launch.
const std::vector<std::string> kProbeCall = {"--user", "--scope", "--quiet", "--", "true"};

// Element 0 of a recorded call is the process id, not an argument, so it is dropped. The call must
// hold at least that element.
std::vector<std::string> argumentsOf(const std::vector<std::string>& call) {
    return std::vector<std::string>(call.begin() + 1, call.end());
}

// The SIGKILL asked for `unit`, among `calls` of systemctl.
bool killAsked(const std::vector<std::vector<std::string>>& calls, const std::string& unit) {
    const std::vector<std::string> expected = {"--user", "kill", "--signal=SIGKILL", "--", unit};
    return std::any_of(calls.begin(), calls.end(), [&](const auto& c) { return argumentsOf(c) == expected; });
}

class UserScopesTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::TestRuntime rt;

    // Shutdown comes first, so what the check finds is what outlived the runtime.
    void TearDown() override {
        rt->shutdown();
        EXPECT_EQ(test::childProcesses(), std::vector<int>{}) << "a child process was left behind";
    }

    bool probe(const std::string& path) {
        return test::await(*rt, UserScopes::of(*rt).probe(*rt, Environment{{"PATH", path}}));
    }
};

} // namespace

// A scope weighs its agent against the window as its nice value would beside the
// application's: the kernel's 1.25 a step, systemd's 100 at 0.
TEST_F(UserScopesTest, TheScopesWeightFollowsTheAgentsNiceValue) {
    struct Case {
        std::optional<int> niceness;
        int weight;
    };
    // A step divides by 1.25: 1 gives 100 / 1.25 = 80, and 10 gives 100 / 9.31 = 10.7, rounded to
    // 11. A negative value stays at 100 instead of rising to 305, and 40 stops at 1, where the
    // plain sum would round to 0.
    for (const Case& c : {Case{std::nullopt, kAgentCpuWeight}, Case{0, 100}, Case{1, 80}, Case{10, 11}, Case{19, 1},
                          Case{-5, 100}, Case{40, 1}}) {
        SCOPED_TRACE(c.niceness ? std::to_string(*c.niceness) : std::string("none"));
        EXPECT_EQ(cpuWeightForNiceness(c.niceness), c.weight);
        auto spec = UserScopes::wrapped(LaunchSpec{"/bin/true", {}, {}, {}}, "/usr/bin/systemd-run", "u.scope",
                                        cpuWeightForNiceness(c.niceness));
        EXPECT_NE(std::find(spec.arguments.begin(), spec.arguments.end(), "CPUWeight=" + std::to_string(c.weight)),
                  spec.arguments.end());
    }
}

TEST_F(UserScopesTest, AContainedChildRunsInAScopeOfItsOwnOnlyWhereTheUserManagerAnswers) {
    struct Case {
        const char* name;
        bool stubs;
        bool scopes;
        bool contained;
        // True in the one case where the manager answers and the child is contained; either alone
        // is not enough.
        bool wrapped;
    } cases[] = {
        {"a user manager answers", true, true, true, true},
        {"no user manager", true, false, true, false},
        {"no systemd-run on the path", false, false, true, false},
        {"a child that is not contained", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SystemdStubs stubs(dir / c.name, c.scopes);
        std::string path = c.stubs ? stubs.searchPath(kSystemPath) : kSystemPath;
        EXPECT_EQ(probe(path), c.scopes);

        LaunchSpec spec{"/bin/sh", {"-c", "echo $$"}, {{"PATH", path}}, "/"};
        auto out = std::make_shared<std::string>();
        Process::Options options;
        options.contained = c.contained;
        options.onStdout = [out](std::string_view chunk) { out->append(chunk); };
        auto child = Process::spawn(*rt, spec, std::move(options));
        EXPECT_EQ(test::await(*rt, child->finished()), (ExitStatus{0, false}));
        // Whatever runs it, the child is the process the runner started.
        EXPECT_EQ(*out, std::to_string(child->pid()) + "\n");

        auto runs = stubs.calls("systemd-run");
        // One call for the probe and one more for a wrapped launch; without the stubs on the path,
        // none. The check is fatal because runs[0] and runs[1] are read next.
        ASSERT_EQ(runs.size(), c.stubs ? (c.wrapped ? 2u : 1u) : 0u);
        if (c.stubs) EXPECT_EQ(argumentsOf(runs[0]), kProbeCall);
        if (!c.wrapped) continue;
        const auto& launch = runs[1];
        // The recorded id is the child's, so the scope's program turned into the shell in place
        // and no process stands between.
        EXPECT_EQ(launch[0], std::to_string(child->pid()));
        // The id and eleven arguments; that puts the unit at index 5.
        ASSERT_EQ(launch.size(), 12u);
        std::string unit = launch[5].substr(std::string("--unit=").size());
        EXPECT_TRUE(unit.starts_with("didid-agent-") && unit.ends_with(".scope")) << unit;
        EXPECT_EQ(argumentsOf(launch),
                  (std::vector<std::string>{"--user", "--scope", "--quiet", "--collect", "--unit=" + unit, "-p",
                                            "CPUWeight=" + std::to_string(kAgentCpuWeight), "--", "/bin/sh", "-c",
                                            "echo $$"}));
        // Its end ends the scope.
        EXPECT_TRUE(test::untilFolderShows(stubs.folder(), [&] { return killAsked(stubs.calls("systemctl"), unit); }));
    }
}

TEST_F(UserScopesTest, TheUserManagerIsAskedOnceForManyStarts) {
    test::SystemdStubs stubs(dir / "stubs", true);
    std::string path = stubs.searchPath(kSystemPath);
    std::vector<std::future<bool>> answers;
    // All three start on strands of their own before one is awaited, so they overlap or find the
    // answer ready; neither may ask again.
    for (int i = 0; i < 3; ++i)
        answers.push_back(asio::co_spawn(rt->makeStrand(),
                                         UserScopes::of(*rt).probe(*rt, Environment{{"PATH", path}}),
                                         asio::use_future));
    for (auto& a : answers) EXPECT_TRUE(a.get());
    EXPECT_TRUE(probe(path));
    EXPECT_EQ(stubs.calls("systemd-run").size(), 1u);
}

TEST_F(UserScopesTest, TheRecordNamesTheScopeAndTheNextStartEndsItAndNoOtherUnit) {
    test::SystemdStubs stubs(dir / "stubs", true);
    std::string path = stubs.searchPath(kSystemPath);
    ASSERT_TRUE(probe(path));
    SubtreeWatch::of(*rt).recordTo(dir / "agent-processes");
    Process::Options options;
    options.contained = true;
    // `exec` puts cat in the shell's place, leaving one process with the known id that waits on
    // its input until killed.
    auto child = Process::spawn(*rt, LaunchSpec{"/bin/sh", {"-c", "exec cat >/dev/null"}, {{"PATH", path}}, "/"},
                                std::move(options));
    std::vector<std::vector<std::string>> runs;
    ASSERT_TRUE(test::untilFolderShows(stubs.folder(), [&] { return (runs = stubs.calls("systemd-run")).size() == 2; }));
    std::string unit = runs[1].at(5).substr(std::string("--unit=").size());
    // Reads the file afresh on each call; a file not there yet gives an empty text, and the wait
    // goes on.
    auto recorded = [&] {
        std::ifstream in(dir / "agent-processes");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text;
    };
    // The newlines on both sides make the name match as a whole line.
    ASSERT_TRUE(test::untilFolderShows(dir.path(), [&] { return recorded().find("\nscope " + unit + "\n") != std::string::npos; }))
        << recorded();

    // What a crash leaves: this record, with lines no run of ours wrote; the last names a
    // unit as ours would be named, of a run that nothing in the record shows was ours.
    std::string foreign[] = {"other.scope", "didid-agent-1;x.scope", "didid-agent-.scope", "session-2.scope",
                             "didid-agent-1-1-0123456789ab.scope"};
    std::string earlier = recorded();
    for (const auto& u : foreign) earlier += "scope " + u + "\n";
    test::writeFile(dir / "earlier", earlier);
    // Two are refused for their prefix, one for its `;` and one for having nothing between prefix
    // and suffix. The fifth is well formed and is listed, though nothing is ended for it below.
    EXPECT_EQ(recordedScopes(dir / "earlier"), (std::vector<std::string>{unit, foreign[4]}));

    test::SystemdStubs next(dir / "next", true);
    auto ended = endRecordedSubtrees(dir / "earlier", next.searchPath(kSystemPath));
    EXPECT_EQ(ended.ended, std::vector<int>{child->pid()});
    // All five added lines are skipped: four for their names, the fifth for want of proof that its
    // run was ours.
    EXPECT_EQ(ended.skippedCount, std::size(foreign));
    auto kills = next.calls("systemctl");
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_TRUE(killAsked(kills, unit));
    EXPECT_EQ(test::await(*rt, child->finished()), (ExitStatus{SIGKILL, true}));
}

TEST_F(UserScopesTest, AChildStartsWithoutItsScopeWhenSystemdRunCannotStart) {
    test::SystemdStubs stubs(dir / "stubs", true);
    std::string path = stubs.searchPath(kSystemPath);
    // The answer must be yes before the program is spoiled, or the spawn would not try a scope at
    // all.
    ASSERT_TRUE(probe(path));
    // Since the question: a program that no longer starts.
    test::writeFile(stubs.folder() / "systemd-run", "#!/nonexistent/interpreter\n");
    auto out = std::make_shared<std::string>();
    Process::Options options;
    options.contained = true;
    options.onStdout = [out](std::string_view chunk) { out->append(chunk); };
    auto child = Process::spawn(*rt, LaunchSpec{"/bin/sh", {"-c", "echo ran"}, {{"PATH", path}}, "/"}, std::move(options));
    EXPECT_EQ(test::await(*rt, child->finished()), (ExitStatus{0, false}));
    EXPECT_EQ(*out, "ran\n");
}

TEST_F(UserScopesTest, TheQuitsLastActEndsEveryScopeWithItsChild) {
    test::SystemdStubs stubs(dir / "stubs", true);
    std::string path = stubs.searchPath(kSystemPath);
    ASSERT_TRUE(probe(path));
    std::vector<std::shared_ptr<Process>> children;
    for (int i = 0; i < 2; ++i) {
        Process::Options options;
        options.contained = true;
        children.push_back(Process::spawn(
            *rt, LaunchSpec{"/bin/sh", {"-c", "exec cat >/dev/null"}, {{"PATH", path}}, "/"}, std::move(options)));
    }
    std::vector<std::vector<std::string>> runs;
    // One probe and two launches. Killing earlier could leave a unit name out of `runs`.
    ASSERT_TRUE(test::untilFolderShows(stubs.folder(), [&] { return (runs = stubs.calls("systemd-run")).size() == 3; }));
    killChildGroups(*rt);
    for (auto& child : children) EXPECT_EQ(test::await(*rt, child->finished()), (ExitStatus{SIGKILL, true}));
    // Starts after the probe, whose element 5 is `true`: cutting `--unit=` off that would throw.
    for (size_t i = 1; i < runs.size(); ++i) {
        std::string unit = runs[i].at(5).substr(std::string("--unit=").size());
        EXPECT_TRUE(test::untilFolderShows(stubs.folder(), [&] { return killAsked(stubs.calls("systemctl"), unit); }))
            << unit;
    }
}
