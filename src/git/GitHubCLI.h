#pragma once

#include "git/CommandRunner.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace didid {

// Drives the GitHub command-line tool; sign-in and hosts are its own.
struct GitHubCLI {
    std::string ghPath;
    std::optional<Environment> environment;
    // Time limit of `gh pr create`, which reaches the network.
    std::chrono::milliseconds networkTimeout{std::chrono::seconds(120)};
    // Required: where the processes run.
    Runtime* runtime = nullptr;

    // Opens a pull request; the body goes to standard input. Returns its address.
    asio::awaitable<std::string> createPR(std::string cwd, std::string base, std::string head, std::string title,
                                          std::string body, bool draft) const;
    asio::awaitable<std::optional<std::string>> prState(std::string cwd, std::string url) const;
    asio::awaitable<bool> authStatus() const;
};

} // namespace didid
