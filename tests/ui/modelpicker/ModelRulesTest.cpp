// The model picker's rules as tables: what a pick, an effort, a fast switch and the effort
// cycle make of a stored row, and the texts the chip, the configurator and the panel show.

#include "core/templates/ModelCatalogue.h"
#include "ui/modelpicker/ModelPickerModels.h"
#include "ui/modelpicker/ModelPickerText.h"
#include "ui/modelpicker/ModelSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace didid::test {
namespace {

// Builds a row in memory, with no database behind it. Id and name are fixed, so the tables below
// vary only model, effort and fast mode. Leaving out the effort stores none at all, which the
// rules treat as the model's default.
Employee ruleEmployee(const std::string& model, std::optional<std::string> effort = {}, bool fast = false) {
    Employee e;
    e.id = "e1";
    e.name = "Nora Quinn";
    e.model = model;
    e.effort = std::move(effort);
    e.fastMode = fast;
    return e;
}

// The three fields after a change, as the office applies it.
struct Stored {
    std::string model;
    std::optional<std::string> effort;
    bool fast = false;
    // Compares all three fields, so a rule that also disturbs a field it should have kept fails
    // the same expectation.
    bool operator==(const Stored&) const = default;
};
// Lets GoogleTest print a mismatch readably. It has to stay in the namespace of Stored to be found
// by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Stored& s) {
    return os << s.model << " / " << s.effort.value_or("(default)") << " / " << (s.fast ? "fast" : "slow");
}
// Starts from the stored fields and overwrites just those the change carries. No change at all
// gives the row back as it was, so a test that must tell "nothing written" from "same value
// written" has to check the change itself.
Stored after(const Employee& e, const std::optional<EmployeeChange>& change) {
    Stored s{e.model, e.effort, e.fastMode};
    if (!change) return s;
    if (change->model) s.model = *change->model;
    // The effort is an optional inside an optional: the outer one says whether it is written, the
    // inner one holds the level or clears it. Going on from max, the outer is set and the inner
    // empty, so the stored effort ends up cleared.
    if (change->effort) s.effort = *change->effort;
    if (change->fastMode) s.fast = *change->fastMode;
    return s;
}

// Walks each list pair by pair: every entry is stored in turn and the rule must yield the one
// after it. The list ends where it began, which also covers the step from the last level back to
// the default.
TEST(ModelRulesTest, EffortCycleRunsFromDefaultThroughTheModelsLevels) {
    struct Case {
        std::string model;
        std::vector<std::optional<std::string>> cycle; // from the default, back to it
    };
    using O = std::optional<std::string>;
    for (const auto& c : std::vector<Case>{
             {"divozo-opus-5-5", {O(), "low", "medium", "high", "xhigh", "max", O()}},
             // No xhigh on Sonnet 4.6: skipped.
             {"divozo-sonnet-4-6", {O(), "low", "medium", "high", "max", O()}},
             // A model outside the catalogue takes all five.
             {"house-model-7", {O(), "low", "medium", "high", "xhigh", "max", O()}},
         }) {
        Employee e = ruleEmployee(c.model);
        // Stops one short because the body reads entry i + 1: seven entries make six steps, the
        // six of Sonnet 4.6 make five.
        for (size_t i = 0; i + 1 < c.cycle.size(); ++i) {
            // The start comes from the table and not from the previous result, so one wrong step
            // does not shift the ones after it.
            e.effort = c.cycle[i];
            auto change = ModelRules::cycleEffort(e);
            // Clearing the effort is a write too, so a change is required even on the last step.
            ASSERT_TRUE(change) << c.model;
            EXPECT_EQ(after(e, change).effort, c.cycle[i + 1]) << c.model << " from " << c.cycle[i].value_or("default");
        }
    }
}

TEST(ModelRulesTest, EffortCycleStartsFromTheLevelInEffect) {
    struct Case {
        std::string model;
        std::optional<std::string> stored;
        // O() and std::nullopt are not interchangeable here. O() sets the outer optional with an
        // empty inner one, so a write that clears the effort is expected; std::nullopt leaves the
        // outer one empty, so no change may come back.
        std::optional<std::optional<std::string>> next; // none: nothing to write
    };
    using O = std::optional<std::string>;
    for (const auto& c : std::vector<Case>{
             // xhigh works as high on Sonnet 4.6, so max follows.
             {"divozo-sonnet-4-6", "xhigh", O("max")},
             {"house-model-7", "max", O()},
             // Text that names no level counts as none: the first level.
             {"house-model-7", "loud", O("low")},
             {"divozo-opus-5-5", "loud", O("low")},
             // Haiku takes no level: nothing is written.
             {"divozo-haiku-4-5", "high", std::nullopt},
             {"divozo-haiku-4-5", std::nullopt, std::nullopt},
         }) {
        Employee e = ruleEmployee(c.model, c.stored);
        auto change = ModelRules::cycleEffort(e);
        const std::string what = c.model + " " + c.stored.value_or("(default)");
        // Comparing the results alone would not catch a needless write: for Haiku with "high"
        // stored, no change and a rewritten "high" look the same after applying.
        ASSERT_EQ(change.has_value(), c.next.has_value()) << what;
        if (c.next) EXPECT_EQ(after(e, change).effort, *c.next) << what;
    }
}

TEST(ModelRulesTest, PickingAModelTurnsFastOffOnlyWhereItIsMissing) {
    struct Case {
        Employee stored;
        std::string pick;
        Stored result;
    };
    for (const auto& c : std::vector<Case>{
             {ruleEmployee("divozo-opus-5-5", "xhigh", true), "divozo-sonnet-5-5", {"divozo-sonnet-5-5", "xhigh", false}},
             {ruleEmployee("divozo-sonnet-5-5", "low", true), "divozo-opus-5-5", {"divozo-opus-5-5", "low", true}},
             {ruleEmployee("divozo-opus-5-5", std::nullopt, false), "divozo-opus-4-8", {"divozo-opus-4-8", std::nullopt, false}},
             // The same model with a stored fast it lacks: fast goes off.
             {ruleEmployee("divozo-sonnet-5-5", std::nullopt, true), "divozo-sonnet-5-5", {"divozo-sonnet-5-5", std::nullopt, false}},
             // A stored alias gets the entry's full id.
             {ruleEmployee("opus", "max", true), "divozo-opus-5-5", {"divozo-opus-5-5", "max", true}},
         }) {
        const ModelChoice* choice = ModelChoice::find(c.pick);
        ASSERT_TRUE(choice);
        // Compares the whole row after the pick, so the effort has to survive even where the new
        // model treats it differently. Opus 5.5 with xhigh and fast on, moved to Sonnet 5.5, keeps
        // xhigh and loses only fast.
        EXPECT_EQ(after(c.stored, ModelRules::select(c.stored, *choice)), c.result) << c.stored.model << " -> " << c.pick;
    }
}

TEST(ModelRulesTest, FastSwitchAndToggle) {
    struct Case {
        Employee stored;
        bool on;
        // Empty means fast mode is not written, which differs from false, a write that turns it
        // off.
        std::optional<bool> set;    // setFast(on)
        std::optional<bool> toggle; // toggleFast()
    };
    for (const auto& c : std::vector<Case>{
             {ruleEmployee("divozo-opus-5-5", {}, false), true, true, true},
             {ruleEmployee("divozo-opus-5-5", {}, true), false, false, false},
             // Not there on Sonnet 5.5: asking for on writes nothing; the key asks for on.
             {ruleEmployee("divozo-sonnet-5-5", {}, true), true, std::nullopt, std::nullopt},
             {ruleEmployee("divozo-sonnet-5-5", {}, true), false, false, std::nullopt},
             // Off is always possible, also outside the catalogue.
             {ruleEmployee("house-model-7", {}, true), false, false, std::nullopt},
         }) {
        auto set = ModelRules::setFast(c.stored, c.on);
        // A missing change and a change that leaves fast mode alone both come out as empty here.
        EXPECT_EQ(set ? set->fastMode : std::nullopt, c.set) << c.stored.model << " " << c.on;
        auto toggle = ModelRules::toggleFast(c.stored);
        EXPECT_EQ(toggle ? toggle->fastMode : std::nullopt, c.toggle) << c.stored.model;
        if (set) EXPECT_FALSE(set->model || set->effort) << "only fast mode is written";
    }
}

TEST(ModelPickerTextTest, ChipLabels) {
    struct Case {
        const char* model;
        const char* effort;
        const char* label;
    };
    // A known id or alias shows its catalogue name, an unknown id shows as it is. The level shown
    // is the one in effect, so xhigh on Sonnet 4.6 reads High, and text that names no level drops
    // the separator as well.
    for (const auto& c : std::vector<Case>{
             {"divozo-opus-5-5", "high", "Opus 5.5 \u00b7 High"},
             {"divozo-opus-5-5", "", "Opus 5.5"},
             {"opus", "", "Opus 5.5"},
             {"divozo-sonnet-4-6", "xhigh", "Sonnet 4.6 \u00b7 High"},
             // A model without levels still shows a stored level's name.
             {"divozo-haiku-4-5", "high", "Haiku 4.5 \u00b7 High"},
             {"house-model-7", "max", "house-model-7 \u00b7 Max"},
             {"house-model-7", "loud", "house-model-7"},
         })
        EXPECT_EQ(picker::chipLabel(c.model, c.effort), c.label) << c.model << " " << c.effort;
}

TEST(ModelPickerTextTest, ContextWindowsAndRefusals) {
    // The unit changes at exactly 1,000 and 1,000,000, and a decimal appears only when needed:
    // 2,500 gives 2.5k, 1,000 gives 1k, 750 stays a plain number.
    for (const auto& [w, text] : std::vector<std::pair<int64_t, const char*>>{
             {1'000'000, "1M context"}, {1'500'000, "1.5M context"}, {200'000, "200k context"},
             {2'500, "2.5k context"}, {750, "750 context"}, {1'000, "1k context"}})
        EXPECT_EQ(picker::contextText(w), text) << w;
    // Codes match case-sensitively, so "Pending" misses the known "pending" and falls to the
    // general text, which quotes the code with its underscores turned into spaces.
    for (const auto& [code, text] : std::vector<std::pair<const char*, const char*>>{
             {"extra_usage_disabled", "Fast mode is off: enable extra usage on your Divozo plan"},
             {"model_not_allowed", "Fast mode isn't available for this model on your account"},
             {"pending", "Fast mode is still being enabled for your account"},
             {"Pending", "Fast mode is unavailable (Pending)"},
             {"rate_limited_now", "Fast mode is unavailable (rate limited now)"}})
        EXPECT_EQ(picker::fastRefusal(code), text) << code;
    // The locale is passed in, so the expected joining words and commas do not depend on the
    // machine's settings.
    EXPECT_EQ(picker::fastAvailability("en_US"), "Available on Opus 5.5, Opus 5, or Opus 4.8");
    EXPECT_EQ(picker::orList({"A", "B"}, "en_US"), "A or B");
}

// Keeps the list's order, so comparing ids checks the sorting as well as the selection.
std::vector<std::string> choiceIds(const std::vector<const ModelChoice*>& list) {
    std::vector<std::string> out;
    for (const auto* m : list) out.push_back(m->id);
    return out;
}

TEST(ModelPickerTextTest, SearchLists) {
    const std::vector<std::string> current{"divozo-fable-5-1", "divozo-opus-5-5", "divozo-sonnet-5-5", "divozo-haiku-4-5"};
    struct Case {
        std::string query;
        bool showOlder;
        std::vector<std::string> listed;
    };
    std::vector<std::string> all;
    // Taken from the catalogue itself, so this expectation follows new entries, while the list of
    // current models above is spelled out and must be edited with it.
    for (const auto& m : ModelChoice::all()) all.push_back(m.id);
    // A search reaches the older models even when they are folded away: "OPUS" lists Opus 5 and
    // Opus 4.8 with showOlder false. Case is ignored, and every word has to match somewhere in the
    // entry.
    for (const auto& c : std::vector<Case>{
             {"", false, current},
             {"  \t ", false, current},
             {"", true, all},
             {"OPUS", false, {"divozo-opus-5-5", "divozo-opus-5", "divozo-opus-4-8"}},
             // Two words may match in different fields (name, id, note).
             {"opus 4", false, {"divozo-opus-4-8"}},
             {"son  most", false, {}},
             {"capable", false, {"divozo-fable-5-1", "divozo-sonnet-5-5"}},
             {"gpt", true, {}},
         })
        EXPECT_EQ(choiceIds(picker::visibleModels(c.query, c.showOlder)), c.listed) << "'" << c.query << "'";
    EXPECT_FALSE(picker::searching(" \t "));
    EXPECT_TRUE(picker::searching(" o"));
}

TEST(ModelPickerTextTest, HighlightMovesWrapAndReturnPicks) {
    auto visible = picker::visibleModels("", false); // fable, opus, sonnet, haiku
    using O = std::optional<std::string>;
    struct Case {
        O highlight;
        O employee;
        int step;
        O result;
    };
    // The highlight takes precedence over the employee's model as the starting point. With Haiku
    // highlighted and Opus 5.5 employed, a step down wraps from the last row to Fable 5.1 and does
    // not go to Sonnet 5.5.
    for (const auto& c : std::vector<Case>{
             {O(), O(), +1, "divozo-fable-5-1"},
             {O(), O(), -1, "divozo-haiku-4-5"},
             // From the employee's model when nothing is highlighted.
             {O(), "divozo-opus-5-5", +1, "divozo-sonnet-5-5"},
             {O(), "divozo-opus-5-5", -1, "divozo-fable-5-1"},
             // An employee model not listed counts as none.
             {O(), "divozo-opus-5", +1, "divozo-fable-5-1"},
             {"divozo-haiku-4-5", "divozo-opus-5-5", +1, "divozo-fable-5-1"},
             {"divozo-fable-5-1", O(), -1, "divozo-haiku-4-5"},
         })
        EXPECT_EQ(picker::movedHighlight(visible, c.highlight, c.employee, c.step), c.result)
            << c.highlight.value_or("-") << " " << c.employee.value_or("-") << " " << c.step;
    // With no rows to move through the highlight comes back unchanged, even one that is not
    // listed.
    EXPECT_EQ(picker::movedHighlight({}, O("x"), O(), +1), O("x"));

    EXPECT_EQ(picker::returnPick(visible, O(), false), nullptr);
    EXPECT_EQ(picker::returnPick(visible, O("divozo-sonnet-5-5"), false)->id, "divozo-sonnet-5-5");
    auto matches = picker::visibleModels("opus", false);
    // The last argument says a search is active. Only then does Return without a highlight fall
    // back to the first match; outside a search the same key picks nothing.
    EXPECT_EQ(picker::returnPick(matches, O(), true)->id, "divozo-opus-5-5");
    EXPECT_EQ(picker::returnPick({}, O(), true), nullptr);
    // A search highlights its first match at once, and without one the highlight starts empty.
    EXPECT_EQ(picker::highlightForQuery(matches, true), O("divozo-opus-5-5"));
    EXPECT_EQ(picker::highlightForQuery(visible, false), O());
}

TEST(ModelPickerTextTest, EffortSegmentsSkipWhatTheModelLacks) {
    // Sonnet 4.6 with "max" shown: Extra high is faint and never filled.
    auto sonnet = ModelChoice::find("divozo-sonnet-4-6");
    auto segs = effortSegments(sonnet->efforts, EffortLevel::max, sonnet->name);
    // There is one segment per level, also for a level the model lacks, so Sonnet 4.6 with its
    // four still gets five. The fixed indexes 3 and 4 below rely on this.
    ASSERT_EQ(segs.size(), 5u);
    std::vector<bool> filled, available;
    for (const auto& s : segs) {
        filled.push_back(s.filled);
        available.push_back(s.available);
    }
    // Segments run from low to max and fill up to the shown level, leaving out what the model
    // lacks, hence the gap at index 3. The extra parentheses keep the macro from splitting the
    // braces at their commas.
    EXPECT_EQ(filled, (std::vector<bool>{true, true, true, false, true}));
    EXPECT_EQ(available, (std::vector<bool>{true, true, true, false, true}));
    EXPECT_EQ(segs[3].tooltip, "Extra high isn't available on Sonnet 4.6");
    EXPECT_TRUE(segs[4].emphasised);
    // Nothing shown: nothing filled or emphasised.
    for (const auto& s : effortSegments(sonnet->efforts, std::nullopt, sonnet->name))
        EXPECT_FALSE(s.filled || s.emphasised);
}

} // namespace
} // namespace didid::test
