/*
 * Compares the effort levels and the model catalogue with literal tables, so an entry that is
 * added, dropped, moved or reworded fails a test. The tests follow one path: a model text, either
 * a full id or a short alias, is looked up in the catalogue, a stored effort text is fitted to the
 * levels that model supports, and the fitted level becomes the text used at launch. Lookups return
 * pointers into one shared list, and the test that edits a catalogue entry works on a copy. The
 * tests can run in any order.
 */
#include "core/record/Codec.h"
#include "core/templates/ModelCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace didid;

namespace {
// Stands for "nothing stored" in the case tables below, and in LaunchEffort also for "no effort
// launched".
const auto none = std::optional<std::string>{};
}

TEST(EffortLevel, CasesInOrderWithTexts) {
    struct Case {
        EffortLevel level;
        std::string_view raw, label, blurb;
    } cases[] = {
        {EffortLevel::low, "low", "Low", "Quick replies and the fewest tokens"},
        {EffortLevel::medium, "medium", "Medium", "Balances speed and depth"},
        {EffortLevel::high, "high", "High", "Thinks things through before acting"},
        {EffortLevel::xhigh, "xhigh", "Extra high", "Deeper reasoning for long, hard tasks"},
        {EffortLevel::max, "max", "Max", "No ceiling on thinking; slowest and costliest"},
    };
    auto all = allCases<EffortLevel>();
    // Stops the test on a size mismatch, because the loop indexes cases with positions taken from
    // all.
    ASSERT_EQ(all.size(), std::size(cases));
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(all[i], c.level);
        EXPECT_EQ(toString(c.level), c.raw);
        EXPECT_EQ(fromString<EffortLevel>(c.raw), c.level);
        EXPECT_EQ(label(c.level), c.label);
        EXPECT_EQ(blurb(c.level), c.blurb);
        // The first level has no predecessor. From the second on, neighbours are compared, which
        // ties the enum's ordering to the table's order, low up to max.
        if (i > 0) {
            EXPECT_LT(all[i - 1], all[i]);
            EXPECT_GT(all[i], all[i - 1]);
            EXPECT_LE(all[i], all[i]);
        }
    }
    // Parsing takes only the raw text: "High" fails on its capital, and "extra high" is close to a
    // label, while the raw form is "xhigh".
    EXPECT_EQ(fromString<EffortLevel>("High"), std::nullopt);
    EXPECT_EQ(fromString<EffortLevel>("extra high"), std::nullopt);
}

TEST(ModelChoice, Catalogue) {
    using E = EffortLevel;
    const std::vector<E> allFive{E::low, E::medium, E::high, E::xhigh, E::max};
    // Order matters here: the whole list is compared at once, and FindTakesExactIdsAndFourAliases
    // expects Opus 5.5 at index 1. Two rows differ in their efforts: Haiku 4.5 supports none, and
    // Sonnet 4.6 goes from high straight to max.
    const std::vector<ModelChoice> expected{
        {"divozo-fable-5-1", "Fable 5.1", "Most capable", 1'000'000, false, true, allFive},
        {"divozo-opus-5-5", "Opus 5.5", "Best for most work", 1'000'000, true, true, allFive},
        {"divozo-sonnet-5-5", "Sonnet 5.5", "Fast and capable", 1'000'000, false, true, allFive},
        {"divozo-haiku-4-5", "Haiku 4.5", "Quickest, cheapest", 200'000, false, true, {}},
        {"divozo-fable-5", "Fable 5", "", 1'000'000, false, false, allFive},
        {"divozo-opus-5", "Opus 5", "", 1'000'000, true, false, allFive},
        {"divozo-opus-4-8", "Opus 4.8", "", 1'000'000, true, false, allFive},
        {"divozo-sonnet-5", "Sonnet 5", "", 1'000'000, false, false, allFive},
        {"divozo-sonnet-4-6", "Sonnet 4.6", "", 1'000'000, false, false, {E::low, E::medium, E::high, E::max}},
    };
    EXPECT_EQ(ModelChoice::all(), expected);
    // An empty list counts as sorted, so a model without effort levels passes.
    for (const auto& m : ModelChoice::all())
        EXPECT_TRUE(std::is_sorted(m.efforts.begin(), m.efforts.end())) << m.id;
}

// An alias leads to one particular model even when the catalogue holds several of that family:
// "opus" gives Opus 5.5, not Opus 5 or 4.8. Case and surrounding spaces are not forgiven, for ids
// or for aliases.
TEST(ModelChoice, FindTakesExactIdsAndFourAliases) {
    struct Case {
        std::string text;
        const char* id; // null: not found
    } cases[] = {
        {"opus", "divozo-opus-5-5"},
        {"sonnet", "divozo-sonnet-5-5"},
        {"haiku", "divozo-haiku-4-5"},
        {"fable", "divozo-fable-5-1"},
        {"divozo-opus-4-8", "divozo-opus-4-8"},
        {"divozo-sonnet-4-6", "divozo-sonnet-4-6"},
        {"Opus", nullptr},
        {" divozo-opus-5-5", nullptr},
        {"divozo-opus-5-5 ", nullptr},
        {"DIVOZO-OPUS-5-5", nullptr},
        {"opus-5-5", nullptr},
        {"", nullptr},
        {"gpt", nullptr},
    };
    for (const auto& c : cases) {
        const auto* found = ModelChoice::find(c.text);
        // Rows that expect no match must leave the loop body here, since the checks below
        // dereference the result.
        if (!c.id) {
            EXPECT_EQ(found, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.text;
        EXPECT_EQ(found->id, c.id);
    }
    EXPECT_EQ(ModelChoice::find("opus")->name, "Opus 5.5");
    // Lookups point into the one catalogue.
    EXPECT_EQ(ModelChoice::find("opus"), &ModelChoice::all()[1]);
}

// Resolves ids and aliases to the catalogue name. A text that finds no model comes back unchanged,
// so "Opus", which is not an alias because of its capital, is shown as it stands.
TEST(ModelChoice, DisplayName) {
    std::pair<std::string, std::string> cases[] = {
        {"divozo-opus-4-8", "Opus 4.8"}, {"haiku", "Haiku 4.5"}, {"gpt", "gpt"}, {"Opus", "Opus"}, {"", ""}};
    for (const auto& [text, name] : cases) EXPECT_EQ(ModelChoice::displayName(text), name) << text;
}

// The stored text is parsed, then lowered to the highest supported level that is not above it. On
// Sonnet 4.6, "xhigh" becomes high, while "max" is supported and stays. Text that doesn't parse, a
// missing value, or a model without levels gives nullopt.
TEST(ModelChoice, EffortFitsTheModel) {
    using E = EffortLevel;
    struct Case {
        std::string model;
        std::optional<std::string> stored;
        std::optional<E> fitted;
    } cases[] = {
        {"divozo-sonnet-4-6", "low", E::low},
        {"divozo-sonnet-4-6", "high", E::high},
        {"divozo-sonnet-4-6", "xhigh", E::high},
        {"divozo-sonnet-4-6", "max", E::max},
        {"divozo-sonnet-4-6", none, std::nullopt},
        {"divozo-opus-5-5", "xhigh", E::xhigh},
        {"divozo-opus-5-5", "turbo", std::nullopt},
        {"divozo-opus-5-5", "High", std::nullopt},
        {"divozo-opus-5-5", "", std::nullopt},
        {"divozo-haiku-4-5", "low", std::nullopt},
        {"divozo-haiku-4-5", "max", std::nullopt},
    };
    // The lookup result is dereferenced directly, so every model in the table has to be an id or
    // alias the catalogue knows.
    for (const auto& c : cases)
        EXPECT_EQ(ModelChoice::find(c.model)->effort(c.stored), c.fitted) << c.model << " " << c.stored.value_or("-");

    // A model whose lowest effort is above the stored one gets none.
    ModelChoice picky{"x", "X", "", 1, false, false, {E::high, E::max}};
    EXPECT_EQ(picky.effort("medium"), std::nullopt);
    // xhigh lies between the two supported levels and goes down to high, never up to max.
    EXPECT_EQ(picky.effort("xhigh"), E::high);
}

// Unlike effort(), this takes the model as text and returns text. A known model has its effort
// fitted, so an unreadable "turbo" is dropped for "opus" but passed on for "divozo-next". "Opus"
// counts as unknown too, which is why its "xhigh" comes through.
TEST(ModelChoice, LaunchEffort) {
    struct Case {
        std::string model;
        std::optional<std::string> stored, launched;
    } cases[] = {
        {"haiku", "high", none},
        {"divozo-haiku-4-5", none, none},
        {"fable", "max", "max"},
        {"divozo-sonnet-4-6", "xhigh", "high"},
        {"opus", "turbo", none},
        {"opus", none, none},
        // Models the catalogue does not know get the stored text untouched.
        {"divozo-next", "max", "max"},
        {"divozo-next", "turbo", "turbo"},
        {"divozo-next", none, none},
        {"Opus", "xhigh", "xhigh"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelChoice::launchEffort(c.model, c.stored), c.launched)
            << c.model << " " << c.stored.value_or("-");
}

TEST(ModelChoice, EqualityAndHashCoverEveryField) {
    const ModelChoice& opus = *ModelChoice::find("opus");
    ModelChoice copy = opus;
    EXPECT_EQ(copy, opus);
    EXPECT_EQ(hashRecord(copy), hashRecord(opus));
    // Removes max from the copy's own list. This one nested change has to show in both the
    // comparison and the hash, while the catalogue entry keeps all five levels.
    copy.efforts.pop_back();
    EXPECT_NE(copy, opus);
    EXPECT_NE(hashRecord(copy), hashRecord(opus));
    // Levels are written to JSON as their raw texts, in list order.
    EXPECT_EQ(toJson(opus)["efforts"], Json::parse(R"(["low","medium","high","xhigh","max"])"));
}
