#include "git/GitError.h"

namespace didid {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
} // namespace

std::string trimmed(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

GitError::GitError(std::string command, int status, std::string stderrText)
    : command_(std::move(command)), status_(status), stderr_(std::move(stderrText)) {
    description_ = "git " + command_ + " failed (" + std::to_string(status_) + "): " + trimmed(stderr_);
}

bool GitError::isIndexLock() const {
    if (stderr_.find("index.lock") != std::string::npos) return true;
    return stderr_.find("Unable to create") != std::string::npos && stderr_.find(".lock") != std::string::npos;
}

} // namespace didid
