#pragma once

#include "core/record/Enum.h"
#include "core/record/Fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// The models the role templates and team presets give their seats.
inline constexpr const char* kOpusModel = "divozo-opus-5-5";
inline constexpr const char* kSonnetModel = "divozo-sonnet-5-5";

// Reasoning effort handed to the agent tool. Declared in ascending order, so the
// built-in comparisons of the enumeration order the levels.
enum class EffortLevel { low, medium, high, xhigh, max };

DIDID_ENUM_CASES(EffortLevel, {EffortLevel::low, "low"}, {EffortLevel::medium, "medium"},
                 {EffortLevel::high, "high"}, {EffortLevel::xhigh, "xhigh"}, {EffortLevel::max, "max"});

// toString(level) is the stored text, which is also the level's id.
std::string_view label(EffortLevel level);
std::string_view blurb(EffortLevel level);

// One agent model an employee can run on.
struct ModelChoice {
    std::string id;
    std::string name;
    std::string note;
    int64_t contextWindow = 0;
    bool supportsFast = false;
    bool current = false;
    // Ascending; empty when the model takes no effort setting.
    std::vector<EffortLevel> efforts;

    bool operator==(const ModelChoice&) const = default;

    // The catalogue, in menu order.
    static const std::vector<ModelChoice>& all();
    // The entry for an id or one of the short aliases ("opus", "sonnet", "haiku",
    // "fable"); exact match only. Null for anything else.
    static const ModelChoice* find(std::string_view model);
    // The entry's display name, or `model` itself when it is not in the catalogue.
    static std::string displayName(std::string_view model);
    // The effort to hand the agent tool at launch: the stored one fitted to the model,
    // or the stored text untouched for a model the catalogue does not know.
    static std::optional<std::string> launchEffort(std::string_view model,
                                                   const std::optional<std::string>& stored);

    // The highest level this model supports that is not above the stored one.
    std::optional<EffortLevel> effort(const std::optional<std::string>& stored) const;
};

template <> struct RecordInfo<ModelChoice> {
    static constexpr std::string_view name = "ModelChoice";
    static constexpr std::string_view table = "";
    static constexpr auto fields =
        fieldList(field("id", &ModelChoice::id), field("name", &ModelChoice::name),
                        field("note", &ModelChoice::note), field("contextWindow", &ModelChoice::contextWindow),
                        field("supportsFast", &ModelChoice::supportsFast), field("current", &ModelChoice::current),
                        field("efforts", &ModelChoice::efforts));
};

} // namespace didid
