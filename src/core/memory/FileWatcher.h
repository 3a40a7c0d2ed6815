#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace didid {

// Watches a folder and every folder below it (inotify), reporting the paths of files
// created, changed, moved or removed there. Folders made later are watched as they
// appear. Reports come in batches on the watcher's own thread.
class FileWatcher {
public:
    using Callback = std::function<void(std::vector<std::string> paths)>;

    FileWatcher(std::filesystem::path root, Callback callback);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // False when the watch cannot be set up (nothing runs then).
    bool start();
    // Returns once no report is being delivered and none will follow.
    void stop();

private:
    void run();
    void addTree(const std::filesystem::path& folder, std::vector<std::string>& found);
    void forget(const std::string& folder);

    std::filesystem::path root_;
    Callback callback_;
    int inotify_ = -1;
    int wake_ = -1;
    std::map<int, std::string> folders_; // watch descriptor to folder path (watcher thread only)
    std::thread thread_;
};

} // namespace didid
