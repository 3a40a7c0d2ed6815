/*
 * Answers a request for a folder's files from a cache, from a load already under way, or by
 * starting one. A load asks git first and walks the folder only when git gives no list; both
 * routes meet in finish, which stores the listing and calls everyone waiting. The cache and the
 * waiting lists are touched on the interface thread alone, so they carry no lock.
 */
#include "ui/services/ProjectFileIndex.h"

#include "core/runtime/Runtime.h"
#include "core/runtime/ThreadRole.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/bridge/MainThread.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace didid {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 8> kIndexSkippedFolders = {
    "node_modules", "build", "DerivedData", "Pods", "dist", "target", "vendor", "__pycache__"};

// git's part of a listing; nothing when the folder is no work tree or git failed in any
// way (then the folder is walked). The coroutine's frame owns the Git value it runs.
asio::awaitable<std::optional<std::vector<std::string>>> indexGitListing(Git git, std::string root) {
    try {
        if (!co_await git.isRepo(root)) co_return std::nullopt;
        co_return co_await git.listFiles(root, ProjectFileIndex::kGitTimeoutSeconds);
    } catch (...) {
        // The folder is walked instead.
        co_return std::nullopt;
    }
}

} // namespace

ProjectFileIndex::ProjectFileIndex(Runtime& runtime, Clock clock, QObject* parent)
    : QObject(parent), runtime_(runtime), clock_(std::move(clock)), anchor_(MainAnchor::make(this)) {
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

ProjectFileIndex::~ProjectFileIndex() { anchor_->clear(); }

void ProjectFileIndex::files(const std::string& root, Git git, std::function<void(Listing)> done) {
    // An entry 59 seconds old is served and one of exactly 60 is not. On a hit done runs before
    // files returns.
    if (auto it = cache_.find(root); it != cache_.end() && clock_() - it->second.at < kFresh) {
        done(it->second.files);
        return;
    }
    if (auto it = loading_.find(root); it != loading_.end()) {
        it->second.push_back(std::move(done));
        return;
    }
    // Registered before the job starts, so the next call for this root joins it instead of
    // starting another.
    loading_[root].push_back(std::move(done));
    ++loadsStarted_;
    if (!git.runtime) git.runtime = &runtime_;
    // Reads: the quit cancels them.
    startJob<std::optional<std::vector<std::string>>>(
        anchor_, runtime_, JobKind::read, indexGitListing(std::move(git), root),
        [this, root](std::optional<std::optional<std::vector<std::string>>> listed, std::exception_ptr) {
            // The outer optional is empty when the job itself failed, the inner one when git gave
            // no list; either way the walk takes over.
            if (listed && *listed) return finish(root, fromGit(std::move(**listed)));
            startJob<std::vector<std::string>>(
                anchor_, runtime_, JobKind::read, [root] { return walk(root); },
                [this, root](std::optional<std::vector<std::string>> walked, std::exception_ptr) {
                    finish(root, walked ? std::move(*walked) : std::vector<std::string>{});
                });
        });
}

void ProjectFileIndex::finish(const std::string& root, std::vector<std::string> files) {
    // The waiting list is taken out and the cache filled before any callback runs, so a callback
    // that asks for the same root again is served from the cache.
    auto waiting = std::move(loading_[root]);
    loading_.erase(root);
    auto listing = std::make_shared<const std::vector<std::string>>(std::move(files));
    cache_[root] = Entry{clock_(), listing};
    for (auto& done : waiting) done(listing);
}

std::vector<std::string> ProjectFileIndex::fromGit(std::vector<std::string> records, size_t cap) {
    // unique drops only neighbours, hence the sort first: b, a, b with a cap of 1 gives a.
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    if (records.size() > cap) records.resize(cap);
    return records;
}

std::vector<std::string> ProjectFileIndex::walk(const std::string& root, size_t cap) {
    checkMayBlock("project file walk");
    std::vector<std::string> out;
    std::error_code ec;
    // Folder symlinks are not followed (the iterator's default), so a link loop ends.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return out;
    const std::string prefix = root;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        std::string name = path.filename().native();
        std::error_code typeError;
        // This looks at the link itself, so a symlink to a folder is no directory here and is
        // listed like a file.
        bool isDir = it->symlink_status(typeError).type() == fs::file_type::directory;
        if (name.starts_with(".")) {
            if (isDir) it.disable_recursion_pending();
            continue;
        }
        if (isDir) {
            if (std::find(kIndexSkippedFolders.begin(), kIndexSkippedFolders.end(), name) != kIndexSkippedFolders.end())
                it.disable_recursion_pending();
            continue;
        }
        std::string_view relative = path.native();
        // With root /p, /p/src/a.cpp becomes /src/a.cpp and then src/a.cpp; a root given as /p/
        // ends the same.
        if (relative.starts_with(prefix)) relative.remove_prefix(prefix.size());
        while (relative.starts_with("/")) relative.remove_prefix(1);
        out.emplace_back(relative);
        // The cap cuts in the order met, before the sort, so what a huge folder keeps depends on
        // the iterator, unlike fromGit.
        if (out.size() >= cap) break;
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace didid
