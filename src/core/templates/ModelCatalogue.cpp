/*
 * Holds the fixed table of agent models and answers questions about it. Lookups go through find(),
 * which first turns a short alias into a full id; displayName() and launchEffort() build on it and
 * fall back to the caller's own text for an unknown model. effort() then fits a stored level to
 * what an entry supports.
 */
#include "core/templates/ModelCatalogue.h"

#include <algorithm>
#include <array>

namespace didid {

std::string_view label(EffortLevel level) {
    switch (level) {
    case EffortLevel::low: return "Low";
    case EffortLevel::medium: return "Medium";
    case EffortLevel::high: return "High";
    case EffortLevel::xhigh: return "Extra high";
    case EffortLevel::max: return "Max";
    }
    // Reached only by a value outside the enumeration, which gives an empty text.
    return {};
}

std::string_view blurb(EffortLevel level) {
    switch (level) {
    case EffortLevel::low: return "Quick replies and the fewest tokens";
    case EffortLevel::medium: return "Balances speed and depth";
    case EffortLevel::high: return "Thinks things through before acting";
    case EffortLevel::xhigh: return "Deeper reasoning for long, hard tasks";
    case EffortLevel::max: return "No ceiling on thinking; slowest and costliest";
    }
    return {};
}

const std::vector<ModelChoice>& ModelChoice::all() {
    // Built once, on the first call, and never changed, so pointers from find() stay valid for the
    // rest of the run.
    static const std::vector<ModelChoice> catalogue = [] {
        const auto allFive = [] {
            auto cases = allCases<EffortLevel>();
            return std::vector<EffortLevel>(cases.begin(), cases.end());
        }();
        constexpr int64_t million = 1'000'000;
        // Rows fill the fields by position. The two flags are supportsFast, then current, and
        // swapping them would still compile. The four current rows are the ones the aliases in
        // find() point to, so a new current model usually means a change there too.
        return std::vector<ModelChoice>{
            {"divozo-fable-5-1", "Fable 5.1", "Most capable", million, false, true, allFive},
            {"divozo-opus-5-5", "Opus 5.5", "Best for most work", million, true, true, allFive},
            {"divozo-sonnet-5-5", "Sonnet 5.5", "Fast and capable", million, false, true, allFive},
            {"divozo-haiku-4-5", "Haiku 4.5", "Quickest, cheapest", 200'000, false, true, {}},
            {"divozo-fable-5", "Fable 5", "", million, false, false, allFive},
            {"divozo-opus-5", "Opus 5", "", million, true, false, allFive},
            {"divozo-opus-4-8", "Opus 4.8", "", million, true, false, allFive},
            {"divozo-sonnet-5", "Sonnet 5", "", million, false, false, allFive},
            {"divozo-sonnet-4-6", "Sonnet 4.6", "", million, false, false,
             {EffortLevel::low, EffortLevel::medium, EffortLevel::high, EffortLevel::max}},
        };
    }();
    return catalogue;
}

const ModelChoice* ModelChoice::find(std::string_view model) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> aliases{{
        {"opus", "divozo-opus-5-5"},
        {"sonnet", "divozo-sonnet-5-5"},
        {"haiku", "divozo-haiku-4-5"},
        {"fable", "divozo-fable-5-1"},
    }};
    // An alias is replaced once and then looked up like any id; a target without a row in the
    // table would give null.
    for (const auto& [alias, target] : aliases)
        if (model == alias) {
            model = target;
            break;
        }
    const auto& models = all();
    auto it = std::find_if(models.begin(), models.end(), [&](const ModelChoice& m) { return m.id == model; });
    return it == models.end() ? nullptr : &*it;
}

std::string ModelChoice::displayName(std::string_view model) {
    if (const auto* entry = find(model)) return entry->name;
    return std::string(model);
}

std::optional<EffortLevel> ModelChoice::effort(const std::optional<std::string>& stored) const {
    if (!stored) return std::nullopt;
    auto wanted = fromString<EffortLevel>(*stored);
    if (!wanted) return std::nullopt;
    // Walks from the highest level down, which relies on `efforts` being ascending. For the last
    // row, which lacks xhigh, a stored "xhigh" skips max and gives high. An empty list gives no
    // level at all.
    for (auto it = efforts.rbegin(); it != efforts.rend(); ++it)
        if (*it <= *wanted) return *it;
    return std::nullopt;
}

std::optional<std::string> ModelChoice::launchEffort(std::string_view model,
                                                     const std::optional<std::string>& stored) {
    const auto* entry = find(model);
    // An unknown model keeps the stored text even if it names no known level; a known model drops
    // such text and launches without an effort.
    if (!entry) return stored;
    if (auto level = entry->effort(stored)) return std::string(toString(*level));
    return std::nullopt;
}

} // namespace didid
