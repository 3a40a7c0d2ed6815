#pragma once

// What a project folder says about itself: a git repository and its branch, the agent
// tool's instructions file, and the first real paragraph of its README. The folder is
// the CEO's pick but its files are anybody's (an agent may have written them), so only
// regular files are read, never more than a few KiB of HEAD and 64 KiB of a README; a
// FIFO, a device or a folder in a file's place counts as absent. Reading blocks on the
// disk: call read() off the interface's thread (FolderFactsCache does).

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace didid {

class MainAnchor;
class Runtime;

struct FolderFacts {
    bool isGit = false;
    std::optional<std::string> branch;
    bool hasDivozo = false;
    std::optional<std::string> readme;

    bool operator==(const FolderFacts&) const = default;

    // Never fails: whatever cannot be found or read turns its fact off.
    static FolderFacts read(const std::string& folder);
    // The README's first paragraph that is prose (not a heading, badge, image, HTML, code
    // fence, rule, table or quote), its line feeds made spaces, cut to 240 characters.
    static std::optional<std::string> summary(const std::string& text);
};

// The most of a README that is read; a longer one is summed up from its beginning.
inline constexpr std::size_t kReadmeReadLimit = 64 * 1024;

// At most `limit` bytes of a regular file (symbolic links followed), and whether more
// followed; nothing for anything else or a failed read. Never waits on a FIFO.
struct BoundedRead {
    std::string bytes;
    bool truncated = false;
};
std::optional<BoundedRead> readRegularFile(const std::filesystem::path& path, std::size_t limit);

// A folder's name as a project's: the last component with "-" and "_" as spaces and the
// first letter upper-cased ("my-app_web" → "My app web").
std::string folderDisplayName(const std::filesystem::path& folder);
// The last component exactly as on disk.
std::string folderLastComponent(const std::string& path);
// The path with the home folder written as "~" (only a whole leading component).
std::string abbreviatedHome(const std::string& path, const std::string& home);

// The facts of folders read on the runtime's pool, kept per path; `ready` says on the
// main thread that a path's facts arrived (or changed). Main thread only.
class FolderFactsCache : public QObject {
    Q_OBJECT

public:
    // Reads on `runtime`'s blocking pool; a result arriving after the cache is gone is dropped.
    explicit FolderFactsCache(Runtime& runtime, QObject* parent = nullptr);
    ~FolderFactsCache() override;

    // The facts last read for the path, nothing before the first read ended.
    std::optional<FolderFacts> facts(const std::string& path) const;
    // Reads the path unless it was read or is being read; `fresh` reads it again.
    void request(const std::string& path, bool fresh = false);
    // Runs `then` on the main thread once the path's newest read has ended (at once when
    // it is known and not being read again).
    void whenRead(const std::string& path, std::function<void(const FolderFacts&)> then);

Q_SIGNALS:
    void ready(const QString& path);

private:
    void delivered(const std::string& path, uint64_t serial, FolderFacts facts);

    std::shared_ptr<MainAnchor> anchor_;
    Runtime& runtime_;
    std::map<std::string, FolderFacts> known_;
    // The serial of each path's read in flight.
    std::map<std::string, uint64_t> reading_;
    std::multimap<std::string, std::function<void(const FolderFacts&)>> waiting_;
    uint64_t serial_ = 0;
};

} // namespace didid
