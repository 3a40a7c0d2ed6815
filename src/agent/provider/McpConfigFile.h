#pragma once

#include "core/process/Process.h"

#include <filesystem>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>

namespace didid {

class McpConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An agent process's MCP configuration carries its bearer token, so it never goes on the
// command line (where every local user can read it): it is written to a file only this
// user can read, in a private folder, and `--mcp-config` gets the file's path. The file
// is removed when the holder is released, or when the process it was made for exits.
class McpConfigFile {
public:
    // Writes `json` to a new file in `folder`. The folder is created with mode 0700 when
    // missing; one owned by someone else, or a symbolic link, is refused. Throws
    // McpConfigError.
    static std::shared_ptr<McpConfigFile> write(const std::string& json,
                                                const std::filesystem::path& folder = defaultFolder());
    // $XDG_RUNTIME_DIR/didid when the session has a runtime folder, else a folder of this
    // user's own in the temporary folder.
    static std::filesystem::path defaultFolder();
    // The configuration that points the agent tool at the office's loopback MCP server
    // with `token`, written like write() (into `folder`, or the default folder).
    static std::shared_ptr<McpConfigFile> writeOffice(int port, const std::string& token,
                                                      const std::optional<std::filesystem::path>& folder);

    ~McpConfigFile();
    McpConfigFile(const McpConfigFile&) = delete;
    McpConfigFile& operator=(const McpConfigFile&) = delete;

    const std::string& path() const { return path_; }
    void remove();
    // Removes the file once `child` has exited (waited for on the child's strand).
    static void removeWhenExits(Runtime& runtime, const std::shared_ptr<McpConfigFile>& file,
                                std::shared_ptr<Process> child);

private:
    explicit McpConfigFile(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

} // namespace didid
