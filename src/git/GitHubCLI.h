#pragma once

#include "git/CommandRunner.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace didid {

// The GitHub repository a remote's URL names.
struct GitHubRepository {
    std::string host; // lowercased, without user or port
    std::string owner;
    std::string name; // without ".git"
    // What gh's --repo takes: "owner/name", after "host/" when that is not github.com.
    std::string selector() const;
    bool operator==(const GitHubRepository&) const = default;
};

// Drives the GitHub command-line tool; sign-in and hosts are its own.
struct GitHubCLI {
    std::string ghPath;
    std::optional<Environment> environment;
    // Time limit of `gh pr create`, which reaches the network.
    std::chrono::milliseconds networkTimeout{std::chrono::seconds(120)};
    // Required: where the processes run.
    Runtime* runtime = nullptr;

    // The repository of a remote URL in the https, ssh, git or scp-like ("git@host:owner/name")
    // form; throws GitError for any other (a folder, a URL without owner and name).
    static GitHubRepository repositoryOf(const std::string& url);
    // Opens a pull request in `repository` from its branch `head`; the body goes to standard
    // input. gh is told both, so the worktree's remotes (which agents write) choose neither.
    // Returns its address.
    asio::awaitable<std::string> createPR(std::string cwd, GitHubRepository repository, std::string base,
                                          std::string head, std::string title, std::string body, bool draft) const;
    asio::awaitable<std::optional<std::string>> prState(std::string cwd, std::string url) const;
    asio::awaitable<bool> authStatus() const;
};

} // namespace didid
