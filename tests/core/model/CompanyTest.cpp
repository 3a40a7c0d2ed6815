/*
 * Checks how a company gets its derived values, such as slug and task prefix, and how its theme
 * colours are built, stored and read back. Building and decoding follow different rules: building
 * clamps and trims values, while decoding keeps numbers and list lengths as stored but refuses
 * missing keys, wrong JSON types and unknown mode names. Settings and theme each sit in one row
 * column as JSON text, so a fault inside them is reported under that column's name.
 */
#include "core/model/Company.h"
#include "core/record/Codec.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace didid;

// The cases fit one rule: two or more words that start with a letter give their initials, at most
// four; otherwise the first four ASCII letters of the whole name are used, and TASK when there are
// none. In "1st Street" one word starts with a digit, so the letters of both words give STST. A
// non-ASCII initial counts, so two Cyrillic words give two letters, but one Cyrillic word falls
// through to TASK.
TEST(Company, Prefix) {
    std::pair<std::string, std::string> cases[] = {
        {"Acme Robotics", "AR"},
        {"acme robotics", "AR"},
        {"Blue Sky Data Works Inc", "BSDW"},
        {"Acme", "ACME"},
        {"x", "X"},
        {"Acme 42", "ACME"},
        {"1st Street", "STST"},
        {"Caf\u00e9", "CAF"},
        {"Cafe\u0301", "CAF"},
        {"\u00dcber Cool", "\u00dcC"},
        {"a-b c", "AC"},
        {"   Acme    robotics  ", "AR"},
        {"42", "TASK"},
        {"", "TASK"},
        // Tabs stay inside words; only spaces split.
        {"Acme\tRobotics", "ACME"},
        {"stra\u00dfe", "STRA"},
        {"\u00df x", "SSX"},
        {"\u041c\u0438\u0440 \u0422\u0440\u0443\u0434", "\u041c\u0422"},
        {"\u041c\u0438\u0440", "TASK"},
    };
    for (const auto& [name, prefix] : cases) EXPECT_EQ(Company::prefix(name), prefix) << name;
}

TEST(Company, InitialiserDefaults) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto c = Company::make(
        {.id = "c1", .name = "Acme Robotics", .theme = SpaceTheme::defaultTheme(), .mission = "Robots.", .sort = 2},
        clock);
    EXPECT_EQ(c.slug, "acme-robotics");
    EXPECT_EQ(c.taskPrefix, "AR");
    EXPECT_EQ(c.nextTaskNumber, 1);
    EXPECT_EQ(c.settings, CompanySettings{});
    EXPECT_FALSE(c.chiefOfStaffId || c.archivedAt || c.dailyBudgetUSD || c.monthlyBudgetUSD);
    EXPECT_EQ(c.createdAt, fromMillis(1'700'000'000'000));

    // A slug or prefix passed in is kept, not derived again from the name.
    auto given = Company::make({.id = "c2", .name = "Acme", .slug = "acme-2", .taskPrefix = "AC"}, clock);
    EXPECT_EQ(given.slug, "acme-2");
    EXPECT_EQ(given.taskPrefix, "AC");
}

TEST(Company, RowRoundTripAndStrictNestedJson) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto c = Company::make({.id = "c1", .name = "Acme", .theme = SpaceTheme::defaultTheme(), .monthlyBudgetUSD = 50},
                           clock);
    c.chiefOfStaffId = "e1";
    c.settings.hopCap = 9;
    Row row = encodeRow(c);
    EXPECT_EQ(row.size(), 14u);
    EXPECT_EQ(Json::parse(std::get<std::string>(*row.find("settings"))),
              Json::parse(R"({"hopCap":9,"maxConcurrentAgents":4,"warmTTLSeconds":300,"maxWarmProcesses":8,
                  "messagesPerRun":20,"tasksPerRun":15,"delegationsPerRun":8,"autoResumeAfterCrash":true,
                  "settingSources":"project,local"})"));
    EXPECT_EQ(Json::parse(std::get<std::string>(*row.find("theme")))["mode"], "auto");
    EXPECT_EQ(decodeRow<Company>(row), c);
    EXPECT_EQ(fromJson<Company>(toJson(c)), c);

    // Each damaged text is still valid JSON with something wrong inside: a key gone, a number
    // where a boolean belongs, or a mode outside the known names, which are matched by case.
    Json settings = toJson(CompanySettings{});
    settings.erase("hopCap");
    Json wrongType = toJson(CompanySettings{});
    wrongType["autoResumeAfterCrash"] = 1;
    Json sepia = toJson(SpaceTheme::defaultTheme());
    sepia["mode"] = "sepia";
    Json noGrain = toJson(SpaceTheme::defaultTheme());
    noGrain.erase("grain");
    struct Case {
        std::string column;
        std::string text;
    } cases[] = {{"settings", settings.dump()}, {"settings", wrongType.dump()}, {"theme", sepia.dump()},
                 {"theme", noGrain.dump()},     {"theme", R"({"mode":"Auto","colors":[],"grain":0,"intensity":0})"}};
    for (const auto& k : cases) {
        Row r = row;
        r.set(k.column, k.text);
        try {
            decodeRow<Company>(r);
            ADD_FAILURE() << k.text;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.field(), k.column);
        }
    }
}

TEST(ThemeColor, ConstructorsClampDecodingDoesNot) {
    EXPECT_EQ(ThemeColor::fromXY(1.5, -0.2), (ThemeColor{1, 0}));
    EXPECT_EQ(ThemeColor::fromXY(0.3, 0.7), (ThemeColor{0.3, 0.7}));
    // Saturation 0.96 maps to y = 0 and 0.04 to y = 1, so y falls as saturation rises. A
    // saturation of 0 lies past that end and is clamped to y = 1, which reads back as 0.04, not 0.
    EXPECT_NEAR(ThemeColor::fromHueSaturation(0.5, 0.96).y, 0, 1e-12);
    EXPECT_NEAR(ThemeColor::fromHueSaturation(0.5, 0.04).y, 1, 1e-12);
    auto grey = ThemeColor::fromHueSaturation(0.5, 0);
    EXPECT_EQ(grey.y, 1);
    EXPECT_NEAR(grey.saturation(), 0.04, 1e-12);
    EXPECT_EQ(ThemeColor::fromHueSaturation(-1, 0.5).hue(), 0);
    EXPECT_EQ(fromJsonText<ThemeColor>(R"({"x":1.5,"y":-2})"), (ThemeColor{1.5, -2}));
}

TEST(SpaceTheme, ConstructorKeepsThreeColoursDecodingKeepsAll) {
    std::vector<ThemeColor> five;
    for (int i = 0; i < 5; ++i) five.push_back(ThemeColor::fromXY(i / 10.0, 0.5));
    auto t = SpaceTheme::make(ThemeMode::light, five, 0.2, 0.3);
    EXPECT_EQ(t.colors, std::vector<ThemeColor>(five.begin(), five.begin() + 3));
    EXPECT_EQ(SpaceTheme::make(ThemeMode::light, {five[4]}, 0.2, 0.3).colors.size(), 1u);

    // A fourth colour is added in the JSON, past the constructor's limit of three, and must
    // survive decoding.
    Json four = toJson(t);
    four["colors"].push_back(toJson(five[3]));
    EXPECT_EQ(fromJson<SpaceTheme>(four).colors.size(), 4u);

    const auto& d = SpaceTheme::defaultTheme();
    EXPECT_EQ(d.mode, ThemeMode::automatic);
    ASSERT_EQ(d.colors.size(), 1u);
    EXPECT_EQ(d.colors[0].x, 0.8);
    EXPECT_NEAR(d.colors[0].y, 0.5543, 5e-5);
    EXPECT_EQ(d.grain, 0.5);
    EXPECT_EQ(d.intensity, 0.55);
    // The same address twice: the default is one shared object, not a fresh copy per call.
    EXPECT_EQ(&d, &SpaceTheme::defaultTheme());

    EXPECT_EQ(allCases<ThemeMode>().size(), 3u);
    EXPECT_EQ(toString(ThemeMode::automatic), "auto");
    EXPECT_EQ(fromString<ThemeMode>("auto"), ThemeMode::automatic);
    EXPECT_FALSE(fromString<ThemeMode>("automatic"));
}

TEST(SpaceTheme, Presets) {
    // Hue and the rounded height of each preset point, as listed for the theme designer.
    const double expected[][2] = {
        {0.08, 0.9783}, {0.93, 0.6304}, {0.83, 0.6957}, {0, 0.3696},    {0.06, 0.3261}, {0.13, 0.3696},
        {0.38, 0.4783}, {0.56, 0.5543}, {0.64, 0.8043}, {0.75, 0.2283}, {0.68, 0.1739}, {0.5, 0.2283},
        {0.45, 0.2826}, {0.3, 0.2826},  {0.1, 0.1196},  {0.02, 0.1739}, {0.95, 0.2826}, {0.88, 0.3370},
        {0.07, 0.6630}, {0.11, 0.7391}, {0.2, 0.8043},  {0.33, 0.8261}, {0.52, 0.8478}, {0.6, 0.9130},
        {0.72, 0.8804}, {0, 1.0000},    {0.6, 1.0000}};
    const auto& presets = SpaceTheme::presets();
    ASSERT_EQ(presets.size(), 27u);
    // x is compared exactly, but y only within 0.00005, because the table holds heights rounded to
    // four places.
    for (size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].x, expected[i][0]) << i;
        EXPECT_NEAR(presets[i].y, expected[i][1], 5e-5) << i;
    }
}
