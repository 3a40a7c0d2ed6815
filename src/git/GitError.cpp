/*
 * Builds the sentence for a failed command and recognises lock failures from its error text.
 */
#include "git/GitError.h"

namespace didid {

GitError::GitError(std::string command, int status, std::string stderrText)
    : command_(std::move(command)), status_(status), stderr_(std::move(stderrText)) {
    // Reads the members, because the parameters have already been moved from.
    description_ = "git " + command_ + " failed (" + std::to_string(status_) + "): " + trimmed(stderr_);
}

bool GitError::isIndexLock() const {
    if (stderr_.find("index.lock") != std::string::npos) return true;
    return stderr_.find("Unable to create") != std::string::npos && stderr_.find(".lock") != std::string::npos;
}

} // namespace didid
