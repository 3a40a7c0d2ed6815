#include "GitTestSupport.h"

#include "git/GitHubCLI.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace didid;
using namespace didid::test;
namespace fs = std::filesystem;

namespace {

// The scripted gh stand-in: copied into the build's support folder, else read from
// the source tree beside this file.
std::string standInFolder() {
    if (const char* dir = std::getenv("DIDID_TEST_SUPPORT_DIR")) {
        auto gh = fs::path(dir) / "gh";
        if (fs::exists(gh / "gh")) return gh.string();
    }
    return (fs::path(__FILE__).parent_path().parent_path() / "support" / "gh").string();
}

struct GitHubFixture : ::testing::Test {
    TempDir tmp;
    fs::path record = tmp / "record";
    fs::path cwd = tmp / "worktree";
    GitHubCLI gh;
    GitHubRepository repository{"github.com", "example", "repo"};

    void SetUp() override {
        fs::create_directories(record);
        fs::create_directories(cwd);
        Environment env = processEnvironment();
        env["GH_STUB_DIR"] = record.string();
        env["PATH"] = standInFolder() + ":" + env["PATH"];
        gh = GitHubCLI{(fs::path(standInFolder()) / "gh").string(), env};
        gh.runtime = &sharedRuntime();
    }

    std::vector<std::string> args() {
        std::vector<std::string> out;
        auto text = readFile(record / "args");
        size_t start = 0;
        for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        return out;
    }
    void answer(int status, const std::string& out, const std::string& err) {
        writeFile(record / "status", std::to_string(status));
        writeFile(record / "stdout", out);
        writeFile(record / "stderr", err);
    }
};

} // namespace

TEST_F(GitHubFixture, CreatePRSendsTheBodyOnStandardInput) {
    const std::string body = "Fixes \"login\"\n\n- caf\xC3\xA9\n- `rm -rf /` stays text\n";
    auto url = await(gh.createPR(cwd.string(), repository, "main", "didid/eng-12-fix-login", "Fix login", body, false));
    EXPECT_EQ(url, "https://github.com/example/repo/pull/7");
    EXPECT_EQ(args(), (std::vector<std::string>{"pr", "create", "--repo", "example/repo", "--base", "main", "--head",
                                                "example:didid/eng-12-fix-login", "--title", "Fix login", "--body-file",
                                                "-"}));
    EXPECT_EQ(readFile(record / "stdin"), body);
    EXPECT_EQ(trimmed(readFile(record / "cwd")), fs::canonical(cwd).string());

    await(gh.createPR(cwd.string(), repository, "main", "b", "t", "", true));
    auto drafted = args();
    ASSERT_EQ(drafted.size(), 13u);
    EXPECT_EQ(drafted.back(), "--draft");
}

TEST_F(GitHubFixture, CreatePRTakesTheLastLineOfTheOutput) {
    answer(0, "Warning: 1 uncommitted change\n  https://github.com/o/r/pull/9 \t\n", "");
    EXPECT_EQ(await(gh.createPR(cwd.string(), repository, "main", "b", "t", "x", false)), "https://github.com/o/r/pull/9");
    answer(0, "", "");
    EXPECT_EQ(await(gh.createPR(cwd.string(), repository, "main", "b", "t", "x", false)), "");
}

TEST_F(GitHubFixture, CreatePRFailureIsAGitError) {
    answer(1, "", "a pull request for branch \"b\" into branch \"main\" already exists\n");
    try {
        await(gh.createPR(cwd.string(), repository, "main", "b", "t", "x", false));
        FAIL();
    } catch (const GitError& e) {
        EXPECT_EQ(e.command(), "gh pr create");
        EXPECT_EQ(e.status(), 1);
        EXPECT_EQ(e.errorDescription(), "git gh pr create failed (1): a pull request for branch \"b\" into branch "
                                        "\"main\" already exists");
    }
}

TEST_F(GitHubFixture, CreatePRThatHangsEndsAtTheTimeLimit) {
    auto slow = tmp / "slow-gh";
    writeFile(slow, "#!/bin/sh\ncat > /dev/null\nsleep 30\n");
    fs::permissions(slow, fs::perms::owner_all);
    TestRuntime rt;
    GitHubCLI hanging{slow.string(), std::nullopt, std::chrono::milliseconds(300)};
    hanging.runtime = &*rt;
    auto pr = asio::co_spawn(rt->makeStrand(), hanging.createPR(cwd.string(), repository, "main", "b", "t", "x", false),
                             asio::use_future);
    ASSERT_TRUE(rt.waitForTimers());
    rt.advance(std::chrono::milliseconds(300));
    try {
        pr.get();
        FAIL();
    } catch (const GitError& e) {
        EXPECT_EQ(e.status(), 15);
    }
}

TEST_F(GitHubFixture, PRStateAndAuthStatus) {
    EXPECT_EQ(await(gh.prState(cwd.string(), "https://github.com/example/repo/pull/7")), "OPEN");
    EXPECT_EQ(args(), (std::vector<std::string>{"pr", "view", "https://github.com/example/repo/pull/7", "--json",
                                                "state", "-q", ".state"}));
    EXPECT_TRUE(await(gh.authStatus()));
    EXPECT_EQ(args(), (std::vector<std::string>{"auth", "status"}));

    answer(1, "", "You are not logged into any GitHub hosts.\n");
    EXPECT_EQ(await(gh.prState(cwd.string(), "u")), std::nullopt);
    EXPECT_FALSE(await(gh.authStatus()));

    GitHubCLI missing{(tmp / "no-gh").string(), std::nullopt};
    missing.runtime = &sharedRuntime();
    EXPECT_FALSE(await(missing.authStatus()));
    EXPECT_EQ(await(missing.prState(cwd.string(), "u")), std::nullopt);
    EXPECT_THROW(await(missing.createPR(cwd.string(), repository, "main", "b", "t", "x", false)), std::exception);
}

// The repository gh is told of comes from the remote's URL alone; a URL that names no
// GitHub repository opens nothing.
TEST(GitHubRepositoryOf, ReadsOwnerAndNameFromEachFormOfURL) {
    struct Case {
        const char* url;
        std::optional<GitHubRepository> repository; // absent: refused
        const char* selector = "";
    };
    const std::vector<Case> cases = {
        {"https://github.com/example/repo.git", GitHubRepository{"github.com", "example", "repo"}, "example/repo"},
        {"https://github.com/example/repo", GitHubRepository{"github.com", "example", "repo"}, "example/repo"},
        {"https://token:x-oauth@GitHub.com/Example/my.repo.git/", GitHubRepository{"github.com", "Example", "my.repo"},
         "Example/my.repo"},
        {"git@github.com:example/repo.git", GitHubRepository{"github.com", "example", "repo"}, "example/repo"},
        {"ssh://git@github.com/example/repo.git", GitHubRepository{"github.com", "example", "repo"}, "example/repo"},
        {"ssh://git@ssh.github.com:443/example/repo.git", GitHubRepository{"github.com", "example", "repo"},
         "example/repo"},
        {"https://git.corp.example:8443/team/app.git", GitHubRepository{"git.corp.example", "team", "app"},
         "git.corp.example/team/app"},
        {"/srv/git/example/repo.git", std::nullopt},
        {"file:///srv/example/repo.git", std::nullopt},
        {"../example/repo", std::nullopt},
        {"https://github.com/example", std::nullopt},
        {"https://github.com/example/repo/extra", std::nullopt},
        {"https://github.com/example/", std::nullopt},
        {"git@github.com:repo.git", std::nullopt},
        {"https://github.com/ex ample/repo", std::nullopt},
        {"https://github.com/example/..", std::nullopt},
        {"https://github.com/example/repo?x=1", std::nullopt},
        {"ext::sh -c touch% /tmp/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.repository) {
            EXPECT_EQ(GitHubCLI::repositoryOf(c.url), *c.repository);
            EXPECT_EQ(GitHubCLI::repositoryOf(c.url).selector(), c.selector);
            continue;
        }
        try {
            (void)GitHubCLI::repositoryOf(c.url);
            ADD_FAILURE() << "read as a GitHub repository";
        } catch (const GitError& e) {
            EXPECT_EQ(e.stderrText(), "The repository's remote isn't the address of a GitHub repository (like "
                                      "https://github.com/owner/name), so no pull request can be opened for it.");
        }
    }
}
