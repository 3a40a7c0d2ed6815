/*
 * Keeps an agent's MCP configuration in a freshly named file and deletes it when it is no longer
 * needed. write() makes or checks the folder, creates the file and hands out a shared holder;
 * writeOffice() only builds the JSON and goes through write(). Deletion is reached from two sides,
 * the holder's destructor and the task that waits for the child, and both end in remove().
 */
#include "agent/provider/McpConfigFile.h"

#include "core/files/DurableSave.h"
#include "core/ids/IDGen.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didid {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw McpConfigError("Could not write the MCP configuration: " + what + ": " + std::strerror(error));
}

void ensurePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail(folder.string(), errno);
    struct stat st {};
    // lstat does not follow links, so a symbolic link fails the S_ISDIR test instead of being
    // judged by its target.
    if (::lstat(folder.c_str(), &st) != 0) fail(folder.string(), errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw McpConfigError("Could not write the MCP configuration: " + folder.string() +
                             " is not a private folder of this user.");
    // Any group or other bit narrows the mode: 0755 & 077 is 055, so such a folder becomes 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) fail(folder.string(), errno);
}

} // namespace

std::filesystem::path McpConfigFile::defaultFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return std::filesystem::path(runtime) / "didid";
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return tmp / ("didid-" + std::to_string(::geteuid()));
}

std::shared_ptr<McpConfigFile> McpConfigFile::write(const std::string& json, const std::filesystem::path& folder) {
    ensurePrivateFolder(folder);
    auto path = folder / ("mcp-" + IDGen::uuid() + ".json");
    // The McpConfigError thrown by fail() is not a filesystem_error, so it passes the handler
    // below unchanged.
    try {
        // Readable by this user only; the name is fresh, so an existing file is never replaced.
        if (!DurableSave::createNew(path, json, 0600)) fail(path.string(), EEXIST);
    } catch (const std::filesystem::filesystem_error& e) {
        fail(path.string(), e.code().value());
    }
    return std::shared_ptr<McpConfigFile>(new McpConfigFile(path.string()));
}

std::shared_ptr<McpConfigFile> McpConfigFile::writeOffice(int port, const std::string& token,
                                                          const std::optional<std::filesystem::path>& folder) {
    nlohmann::json config = {{"mcpServers",
                              {{"didid",
                                {{"type", "http"},
                                 {"url", "http://127.0.0.1:" + std::to_string(port) + "/mcp"},
                                 {"headers", {{"Authorization", "Bearer " + token}}}}}}}};
    return write(config.dump(), folder ? *folder : defaultFolder());
}

McpConfigFile::~McpConfigFile() { remove(); }

void McpConfigFile::remove() {
    // The path is kept, so this may run again from the destructor after the child's exit; that
    // unlink finds nothing and its result is ignored.
    if (!path_.empty()) ::unlink(path_.c_str());
}

namespace {
// Both pointers are taken by value, so the coroutine owns them while it waits: the file stays
// until the child exits, even if other holders let go.
asio::awaitable<void> removeAfterExit(std::shared_ptr<McpConfigFile> file, std::shared_ptr<Process> child) {
    co_await child->wait();
    file->remove();
}
} // namespace

void McpConfigFile::removeWhenExits(Runtime& runtime, const std::shared_ptr<McpConfigFile>& file,
                                    std::shared_ptr<Process> child) {
    // Fetched before the call because `child` is moved from there, and the order in which
    // arguments are evaluated is not fixed.
    auto strand = child->strand();
    runtime.spawn(strand, removeAfterExit(file, std::move(child)), "mcp.config");
}

} // namespace didid
