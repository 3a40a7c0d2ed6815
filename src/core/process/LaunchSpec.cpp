/*
 * Backs process launching with error texts, a map copy of this process's environment and a
 * one-time, process-wide SIGPIPE setting.
 */
#include "core/process/LaunchSpec.h"

#include "core/util/Unicode.h"

#include <csignal>
#include <cstring>
#include <mutex>

extern char** environ;

namespace didid {

SpawnError::SpawnError(Kind kind, int error, const std::string& executable)
    : std::runtime_error(kind == Kind::pipe ? "pipe() failed: " + std::string(std::strerror(error))
                                            : "Could not launch " + executable + ": " + std::strerror(error)),
      kind_(kind), error_(error) {}

Environment processEnvironment() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        // Splits at the first "=", so "A=b=c" gives A the value "b=c". With duplicate names
        // emplace() keeps the first entry.
        env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return env;
}

void ignoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::string decodeUtf8Lossy(const std::string& bytes) { return sanitizeUtf8(bytes); }

} // namespace didid
