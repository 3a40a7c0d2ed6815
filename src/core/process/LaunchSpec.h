#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace didid {

// A complete environment for a child process.
using Environment = std::map<std::string, std::string>;

// A child process to start. No search path is consulted; the environment is complete
// (nothing of ours is added, but the mark of a contained child or, to any other, the
// office's own mark; see ProcessOptions and Subtrees.h).
struct LaunchSpec {
    std::string executable;
    std::vector<std::string> arguments;
    Environment environment;
    std::string cwd;

    bool operator==(const LaunchSpec&) const = default;
};

class SpawnError : public std::runtime_error {
public:
    enum class Kind { pipe, spawn };
    SpawnError(Kind kind, int error, const std::string& executable);
    Kind kind() const { return kind_; }
    int error() const { return error_; }

private:
    Kind kind_;
    int error_;
};

// Writing to a child's standard input after it was closed, or a failing write.
class ProcessIOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// This process's own environment as a map (entries without "=" or with an empty name
// are left out).
Environment processEnvironment();

// Ignore SIGPIPE in this process (once); a write to a closed pipe then fails with EPIPE.
void ignoreSigpipe();

// Bytes decoded as UTF-8 with invalid sequences replaced by U+FFFD.
std::string decodeUtf8Lossy(const std::string& bytes);

} // namespace didid
