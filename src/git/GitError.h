#pragma once

#include "core/text/TextUtil.h"

#include <stdexcept>
#include <string>

namespace didid {

// A git or gh command that ended with a non-zero status. The message is the sentence
// shown to the CEO.
class GitError : public std::exception {
public:
    GitError(std::string command, int status, std::string stderrText);

    const std::string& command() const { return command_; }
    int status() const { return status_; }
    // Standard error exactly as captured.
    const std::string& stderrText() const { return stderr_; }

    std::string errorDescription() const { return description_; }
    bool isIndexLock() const;
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string command_;
    int status_;
    std::string stderr_;
    std::string description_;
};

} // namespace didid
