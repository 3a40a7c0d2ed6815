#pragma once

#include "git/Git.h"

#include <asio/awaitable.hpp>

#include <string>
#include <vector>

namespace didid {

// Copies the files a repository's preserve patterns name, and that git ignores there,
// from its main checkout into a new worktree, by reflink clone where the file system
// allows it. Every failure is swallowed.
namespace CoWCopier {

asio::awaitable<void> copyPreserved(Git git, std::string from, std::string to, std::vector<std::string> patterns);

// Clones `src` to `dst` (copy-on-write where possible, else a full copy) with its mode
// and times; false when nothing could be written.
bool cloneFile(const std::string& src, const std::string& dst);

} // namespace CoWCopier

} // namespace didid
