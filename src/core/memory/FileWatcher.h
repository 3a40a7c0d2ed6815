#pragma once

#include "core/runtime/Runtime.h"

#include <asio/posix/stream_descriptor.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace didid {

// Watches a folder and every folder below it (inotify), reporting the paths of files
// created, changed, moved or removed there. Folders made later are watched as they
// appear. The inotify descriptor is read through Asio on `strand` (no thread of its own);
// reports come in batches on that strand.
class FileWatcher {
public:
    using Callback = std::function<void(std::vector<std::string> paths)>;

    FileWatcher(Runtime& runtime, Strand strand, std::filesystem::path root, Callback callback);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // False when the watch cannot be set up (nothing runs then).
    bool start();
    // Returns once no report is being delivered and none will follow. Must not be called
    // on the strand.
    void stop();

    struct State;

private:
    Runtime& runtime_;
    std::shared_ptr<State> state_;
    bool running_ = false; // the owner's view; the state itself lives on the strand
};

} // namespace didid
