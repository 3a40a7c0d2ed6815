#pragma once

// Stand-ins for `systemd-run` and `systemctl` in a folder of their own, to put first on a
// child's search path: each call is logged as a line (its process id, then its arguments,
// each after a tab); systemd-run then fails, or becomes the command after "--" as the real
// one does with --scope.

#include "support/TempDir.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace didid::test {

class SystemdStubs {
public:
    // `scopes`: whether systemd-run succeeds.
    SystemdStubs(const std::filesystem::path& folder, bool scopes) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        // Newlines and tabs inside an argument (an agent's prompt) are kept as \036 and \037;
        // the line goes out in one write, so calls at the same time do not mix.
        std::string log = "tab=$(printf '\\t'); line=$$\n"
                          "for a in \"$@\"; do line=\"$line$tab$(printf '%s' \"$a\" | tr '\\n\\t' '\\036\\037')\"; done\n"
                          "printf '%s\\n' \"$line\" >> \"$0.log\"\n";
        script("systemd-run", log + (scopes ? "while [ \"$#\" -gt 0 ] && [ \"$1\" != -- ]; do shift; done\n"
                                              "shift\nexec \"$@\"\n"
                                            : "echo 'Failed to connect to bus: No medium found' >&2\nexit 1\n"));
        script("systemctl", log + "exit 0\n");
    }

    const std::filesystem::path& folder() const { return folder_; }
    // `path` with this folder first.
    std::string searchPath(const std::string& path) const { return folder_.string() + ":" + path; }

    // The calls of `program` so far: process id first, then each argument.
    std::vector<std::vector<std::string>> calls(const std::string& program) const {
        std::vector<std::vector<std::string>> out;
        std::ifstream in(folder_ / (program + ".log"));
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A line still being written is not a call yet.
        text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            size_t from = 0;
            for (;;) {
                size_t tab = line.find('\t', from);
                std::string field = line.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
                std::replace(field.begin(), field.end(), '\036', '\n');
                std::replace(field.begin(), field.end(), '\037', '\t');
                fields.push_back(std::move(field));
                if (tab == std::string::npos) break;
                from = tab + 1;
            }
            out.push_back(std::move(fields));
        }
        return out;
    }

private:
    void script(const std::string& name, const std::string& body) {
        auto file = folder_ / name;
        writeFile(file, "#!/bin/sh\n" + body);
        ::chmod(file.c_str(), 0755);
    }

    std::filesystem::path folder_;
};

} // namespace didid::test
