#include "agent/process/Shell.h"

#include <filesystem>
#include <future>
#include <thread>
#include <unistd.h>

namespace didid {

namespace Shell {

std::string collect(ChunkStream& stream, std::chrono::steady_clock::time_point deadline) {
    std::string bytes;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) left = std::chrono::milliseconds(0);
        bool timedOut = false;
        auto chunk = stream.next(left, timedOut);
        if (chunk) {
            bytes += *chunk;
            continue;
        }
        break; // end of stream, or the deadline passed
    }
    return decodeUtf8Lossy(bytes);
}

Output collect(ChildProcess& child, std::chrono::milliseconds timeout) {
    Output output;
    auto status = child.waitForExit(timeout);
    if (!status) {
        child.terminate(std::chrono::seconds(1));
        output.status = -1;
    } else {
        output.status = *status;
    }
    // The child is gone (or as stopped as it gets); whatever still holds the pipes gets
    // a short grace, then we stop reading.
    auto deadline = std::chrono::steady_clock::now() + drainGrace;
    output.stdout = collect(child.stdoutStream(), deadline);
    output.stderr = collect(child.stderrStream(), deadline);
    return output;
}

Output run(const std::string& executable, const std::vector<std::string>& arguments,
           const std::optional<std::string>& cwd, const std::optional<std::map<std::string, std::string>>& env,
           const std::optional<std::string>& input, std::chrono::milliseconds timeout) {
    LaunchSpec spec{executable, arguments, env ? *env : processEnvironment(),
                    cwd ? *cwd : std::filesystem::current_path().string()};
    auto child = ChildProcess::spawn(spec);
    auto start = std::chrono::steady_clock::now();

    if (input && !input->empty()) {
        // A child that never reads its input must not hold us in write(): the write runs
        // on its own thread and the time limit covers it.
        auto done = std::make_shared<std::promise<void>>();
        auto written = done->get_future();
        std::thread([child, bytes = *input, done] {
            try {
                child->write(bytes);
            } catch (...) {
                // The child may have exited or closed its input; that is its business.
            }
            child->closeStdin();
            done->set_value();
        }).detach();
        if (written.wait_for(timeout) != std::future_status::ready) child->closeStdin();
    } else {
        child->closeStdin();
    }

    auto used = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    auto left = timeout > used ? timeout - used : std::chrono::milliseconds(0);
    return collect(*child, left);
}

} // namespace Shell
} // namespace didid
