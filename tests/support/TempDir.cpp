/*
 * Makes and removes the tests' temporary folders, and keeps the list that tells whether a path
 * lies in one of them. A constructor puts its folder on the list and the destructor takes it off
 * before deleting; the lookup just compares text with the entries. One mutex guards the list, as
 * lookups may come from other threads.
 */
#include "support/TempDir.h"
#include "support/TestFolders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace didid::test {

namespace {

// Each living TempDir's folder, with a trailing slash, as made and as resolved.
struct TestFolder {
    const TempDir* owner;
    std::string prefix;
};
std::mutex testFoldersMutex;
std::vector<TestFolder>& testFolders() {
    static std::vector<TestFolder> folders;
    return folders;
}

} // namespace

bool inTestFolder(const char* path) {
    if (!path || path[0] != '/') return false;
    std::lock_guard lock(testFoldersMutex);
    for (const auto& f : testFolders()) {
        // The folder itself, or a path below it.
        const size_t bare = f.prefix.size() - 1;
        // The slash is left out of the comparison and the next character decides: with "/tmp/x1/",
        // bare is 7, so "/tmp/x1" and "/tmp/x1/f" match but "/tmp/x12" does not.
        if (std::strncmp(path, f.prefix.c_str(), bare) == 0 && (path[bare] == '\0' || path[bare] == '/')) return true;
    }
    return false;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "didid-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(pattern);
    std::lock_guard lock(testFoldersMutex);
    testFolders().push_back({this, pattern + '/'});
    // Where the temporary folder is reached through a symbolic link, callers may use either
    // spelling, so both are listed.
    if (path_.string() != pattern) testFolders().push_back({this, path_.string() + '/'});
}

TempDir::~TempDir() {
    {
        // Off the list first, so that the clean-up below does not count as touching a test's file.
        std::lock_guard lock(testFoldersMutex);
        auto& folders = testFolders();
        folders.erase(std::remove_if(folders.begin(), folders.end(), [this](const TestFolder& f) { return f.owner == this; }),
                      folders.end());
    }
    std::error_code ec;
    // Make read-only leftovers removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A folder gets its rights here before the iterator steps into it, and deleting an entry
        // needs write access to its folder.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace didid::test
