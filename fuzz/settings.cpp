// Runtime settings and tool paths as stored JSON, and the login shell's probe output:
// only DecodingError escapes, and what decodes writes back and reads back equal.

#include "FuzzCheck.h"

#include "agent/process/ExecutableLocator.h"
#include "agent/session/RuntimeSettings.h"
#include "core/record/Value.h"

#include <nlohmann/json.hpp>

using namespace didid;

DIDID_FUZZ_TARGET(settings) {
    std::string text(fuzz::text(data, size));
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_discarded()) {
        try {
            auto s = RuntimeSettings::fromJson(j);
            FUZZ_CHECK(RuntimeSettings::fromJson(nlohmann::json::parse(s.toJson().dump())) == s);
            (void)hashValue(s);
        } catch (const DecodingError&) {
        }
        try {
            auto t = ToolPaths::fromJson(j);
            FUZZ_CHECK(ToolPaths::fromJson(nlohmann::json::parse(t.toJson().dump())) == t);
        } catch (const DecodingError&) {
        }
    }
    auto probe = ExecutableLocator::parseProbe(text);
    for (const auto& [name, path] : probe.tools) FUZZ_CHECK(!path.empty() && path.front() == '/');
    (void)ExecutableLocator::mergedPath(text, "/home/u");
    return 0;
}
