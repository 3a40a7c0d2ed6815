// The model pill of a first-hires line: its text, the picker's levels and blurb, and what
// picking a model does to the effort and fast flag.

#include "ui/wizard/firsthires/BrainPill.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

// Checks every row through both the free functions and a BrainPillModel, so the pill a person sees
// cannot drift from the text the functions give. A stored effort that is empty or not a known
// level adds nothing to the name, which is why "" and "bogus" both give plain "Opus 5.5".
TEST(BrainPillTest, PillTextAndBlurb) {
    struct Case {
        const char* model;
        const char* effort;
        const char* label;
        const char* blurb;
    };
    const Case cases[] = {
        {"divozo-opus-5-5", "high", "Opus 5.5 \u00B7 High", "Thinks things through before acting"},
        {"divozo-opus-5-5", "xhigh", "Opus 5.5 \u00B7 X-High", "Deeper reasoning for long, hard tasks"},
        {"divozo-opus-5-5", "", "Opus 5.5", "The model's default"},
        {"divozo-opus-5-5", "bogus", "Opus 5.5", "The model's default"},
        // A level the model lacks shows as the nearest lower one it has.
        {"divozo-sonnet-4-6", "xhigh", "Sonnet 4.6 \u00B7 High", "Thinks things through before acting"},
        // No levels at all: the name alone.
        {"divozo-haiku-4-5", "high", "Haiku 4.5", "The model's default"},
        // Outside the catalogue: the stored text as it is.
        {"my-own-model", "high", "my-own-model", "The model's default"},
    };
    for (const auto& c : cases) {
        // One operand has to be a std::string, because two C strings cannot be joined with +.
        SCOPED_TRACE(std::string(c.model) + "/" + c.effort);
        EXPECT_EQ(brain::label(c.model, c.effort), c.label);
        EXPECT_EQ(brain::blurb(c.model, c.effort), c.blurb);
        BrainPillModel pill;
        pill.setModel(c.model);
        pill.setEffort(c.effort);
        // The model answers in QString, so it is turned into UTF-8 bytes to match the literal with
        // its middle dot.
        EXPECT_EQ(pill.label().toStdString(), c.label);
    }
}

// Choosing a model maps one Choice to another without a draft or a pill. The stored effort is
// cleared when the new model has no levels, but it is not rewritten to a level the new model does
// have. So "xhigh" stays stored on Sonnet 4.6, where the pill shows High.
TEST(BrainPillTest, PickingAModelKeepsOrClearsEffortAndFast) {
    struct Case {
        const char* name;
        // Filled in the order model, effort, fast.
        brain::Choice before;
        const char* model;
        brain::Choice after;
    };
    const Case cases[] = {
        {"no levels clears the effort, no fast mode switches it off",
         {"divozo-opus-5-5", "max", true}, "divozo-haiku-4-5", {"divozo-haiku-4-5", "", false}},
        {"a model with levels keeps the stored effort", {"divozo-opus-5-5", "max", false}, "divozo-sonnet-5-5",
         {"divozo-sonnet-5-5", "max", false}},
        {"a fast-capable model leaves fast as it was", {"divozo-opus-5-5", "high", true}, "divozo-opus-4-8",
         {"divozo-opus-4-8", "high", true}},
        {"a fast-capable model does not switch fast back on", {"divozo-haiku-4-5", "", false},
         "divozo-opus-5-5", {"divozo-opus-5-5", "", false}},
        {"stored xhigh stays while the new model resolves it lower", {"divozo-opus-5-5", "xhigh", false},
         "divozo-sonnet-4-6", {"divozo-sonnet-4-6", "xhigh", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(brain::chooseModel(c.before, c.model), c.after);
    }
}

// Flattens the variant maps into label and mark pairs, so that a single comparison covers the
// order, the wording and which level is selected.
std::vector<std::pair<QString, bool>> levels(const BrainPillModel& pill) {
    std::vector<std::pair<QString, bool>> out;
    for (const auto& v : pill.levels()) {
        auto m = v.toMap();
        out.emplace_back(m.value("label").toString(), m.value("selected").toBool());
    }
    return out;
}

// One pill is taken through four models while its effort is set just once, to "xhigh". The later
// expectations rest on that stored value surviving each setModel, so the order of the blocks
// matters.
TEST(BrainPillTest, PickerShowsTheModelsLevelsAndSwitch) {
    BrainPillModel pill;
    pill.setModel("divozo-opus-5-5");
    pill.setEffort("xhigh");
    // Only current models are listed, the stored one marked.
    QStringList ids;
    // Stays empty when no row is marked, which would fail the comparison below.
    QString selected;
    for (const auto& v : pill.models()) {
        auto m = v.toMap();
        ids << m.value("id").toString();
        if (m.value("selected").toBool()) selected = m.value("id").toString();
    }
    EXPECT_EQ(ids, (QStringList{"divozo-fable-5-1", "divozo-opus-5-5", "divozo-sonnet-5-5", "divozo-haiku-4-5"}));
    EXPECT_EQ(selected, "divozo-opus-5-5");
    EXPECT_TRUE(pill.hasThinking());
    EXPECT_TRUE(pill.fastOffered());
    // The picker spells the level "Extra high", while the pill's own label shortens it to
    // "X-High".
    EXPECT_EQ(levels(pill), (std::vector<std::pair<QString, bool>>{
                                {"Low", false}, {"Medium", false}, {"High", false}, {"Extra high", true}, {"Max", false}}));

    // An older catalogue model: no row is marked, yet its own levels are offered.
    pill.setModel("divozo-sonnet-4-6");
    for (const auto& v : pill.models()) EXPECT_FALSE(v.toMap().value("selected").toBool());
    // Sonnet 4.6 has no extra high level, so the stored "xhigh" marks High, the next one down, and
    // not Max.
    EXPECT_EQ(levels(pill), (std::vector<std::pair<QString, bool>>{
                                {"Low", false}, {"Medium", false}, {"High", true}, {"Max", false}}));
    EXPECT_FALSE(pill.fastOffered());

    pill.setModel("divozo-haiku-4-5");
    EXPECT_FALSE(pill.hasThinking());
    EXPECT_TRUE(pill.levels().isEmpty());

    pill.setModel("unknown");
    EXPECT_FALSE(pill.hasThinking());
    EXPECT_FALSE(pill.fastOffered());

    // The symbol follows the fast flag alone: the model here is unknown and offers no fast mode,
    // yet setting the flag still turns "cpu" into "bolt.fill".
    EXPECT_EQ(pill.symbol(), "cpu");
    pill.setFast(true);
    EXPECT_EQ(pill.symbol(), "bolt.fill");
}

} // namespace
} // namespace didid
