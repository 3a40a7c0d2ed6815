#pragma once

#include "git/Git.h"
#include "support/TempDir.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <filesystem>
#include <string>

namespace didid::test {

// Runs one coroutine to its end on a private event loop and hands back its outcome.
template <class T> T await(asio::awaitable<T> op) {
    asio::io_context context;
    auto future = asio::co_spawn(context, std::move(op), asio::use_future);
    context.run();
    return future.get();
}

// A git that ignores the machine's global and system settings.
inline Git testGit() {
    Git git;
    git.gitPath = "/usr/bin/git";
    Environment env = processEnvironment();
    env["GIT_CONFIG_GLOBAL"] = "/dev/null";
    env["GIT_CONFIG_NOSYSTEM"] = "1";
    env.erase("GIT_DIR");
    env.erase("GIT_WORK_TREE");
    git.environment = env;
    return git;
}

// Runs git for a test's set-up; a failure fails loudly.
template <class... A> std::string gitIn(const std::filesystem::path& dir, A&&... args) {
    return await(testGit().run(gitArgs(std::forward<A>(args)...), dir.string(), std::nullopt, 0));
}

// A repository on branch main with one commit of README.md, user settings of its own.
inline std::filesystem::path makeRepo(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    gitIn(dir, "init", "-q", "-b", "main");
    gitIn(dir, "config", "user.name", "Test Person");
    gitIn(dir, "config", "user.email", "test@example.com");
    writeFile(dir / "README.md", "hello\n");
    gitIn(dir, "add", "README.md");
    gitIn(dir, "commit", "-q", "-m", "first");
    return dir;
}

// A bare repository at `bare`, set as `repo`'s origin, with main pushed and fetched.
inline void addOrigin(const std::filesystem::path& repo, const std::filesystem::path& bare) {
    gitIn(repo.parent_path(), "init", "-q", "--bare", "-b", "main", bare.string());
    gitIn(repo, "remote", "add", "origin", bare.string());
    gitIn(repo, "push", "-q", "-u", "origin", "main");
    gitIn(repo, "remote", "set-head", "origin", "main");
}

} // namespace didid::test
