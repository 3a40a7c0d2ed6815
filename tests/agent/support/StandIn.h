#pragma once

#include "support/BesideExecutable.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace didid::test {

// The scripted stand-in for the agent tool, with its scenario and log in a temp folder.
class StandIn {
public:
    explicit StandIn(const nlohmann::json& scenario = nlohmann::json::object()) { setScenario(scenario); }

    static std::string path() { return besideExecutable(DIDID_STANDIN_RELPATH); }

    void setScenario(const nlohmann::json& scenario) { writeFile(scenarioPath(), scenario.dump()); }
    std::filesystem::path scenarioPath() const { return dir_ / "scenario.json"; }
    std::filesystem::path logPath() const { return dir_ / "log.jsonl"; }
    const TempDir& dir() const { return dir_; }

    // The variables that point the stand-in at this scenario and log, on top of `base`.
    std::map<std::string, std::string> environment(std::map<std::string, std::string> base = {}) const {
        base["DIVOZO_SCENARIO"] = scenarioPath().string();
        base["DIVOZO_LOG"] = logPath().string();
        return base;
    }

    std::vector<nlohmann::json> log() const {
        std::vector<nlohmann::json> entries;
        std::ifstream in(logPath());
        std::string line;
        // A line the stand-in is still writing (long lines are written in pieces) is not
        // there yet; every complete line ends with a line feed.
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t start = 0;
        for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1) {
            line = all.substr(start, nl - start);
            if (!line.empty()) entries.push_back(nlohmann::json::parse(line));
        }
        return entries;
    }
    std::vector<nlohmann::json> log(const std::string& event) const {
        std::vector<nlohmann::json> out;
        for (auto& e : log())
            if (e.value("event", "") == event) out.push_back(e);
        return out;
    }
    nlohmann::json start() const {
        auto s = log("start");
        return s.empty() ? nlohmann::json() : s.front();
    }

private:
    TempDir dir_;
};

} // namespace didid::test
