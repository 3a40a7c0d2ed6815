/*
 * Checks how settings pass between JSON, the struct and the database row that stores them.
 * Decoding is lenient about absent, null and unknown keys but throws on a value of the wrong type.
 * Loading from the database turns such a failure into plain defaults, so its callers see no
 * exception.
 */
#include "agent/session/RuntimeSettings.h"
#include "core/db/AppDatabase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace didid {
namespace {

RuntimeSettings decoded(const std::string& text) { return RuntimeSettings::fromJson(nlohmann::json::parse(text)); }

TEST(RuntimeSettingsTest, DecodesMissingAndNullKeysAsDefaults) {
    struct Case {
        std::string text;
        RuntimeSettings expected;
    };
    RuntimeSettings three;
    three.maxConcurrentAgents = 3;
    // A null key keeps its default without stopping the keys after it: here only the 60 is taken
    // over.
    RuntimeSettings nullFirst;
    nullFirst.warmTTLSeconds = 60;
    RuntimeSettings extra;
    extra.settingSources = "user";
    const Case cases[] = {
        {"{}", RuntimeSettings()},
        {R"({"maxConcurrentAgents":3})", three},
        {R"({"maxConcurrentAgents":null,"warmTTLSeconds":60})", nullFirst},
        {R"({"somethingElse":[1,2],"settingSources":"user"})", extra},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.text), c.expected) << c.text;
}

TEST(RuntimeSettingsTest, WrongTypeRejectsTheWholeValue) {
    // The library's own conversion to an integer would cut 1.5 to 1 without complaint, so decoding
    // has to check the number's type itself.
    for (const char* text : {R"({"maxConcurrentAgents":"3","warmTTLSeconds":60})", R"({"warmTTLSeconds":1.5})",
                             R"({"warmTTLSeconds":1e300})", R"({"autoResumeAfterCrash":1})", R"({"settingSources":7})"})
        EXPECT_THROW(decoded(text), std::exception) << text;
}

TEST(RuntimeSettingsTest, RoundTripsEveryFieldAndComparesSettingSources) {
    // The numbers all differ, so two of them swapped in one direction only would break the
    // equality below.
    RuntimeSettings s{1, 2, 3, false, "local", 1000, 9};
    auto j = s.toJson();
    EXPECT_EQ(j.size(), 7u);
    EXPECT_EQ(RuntimeSettings::fromJson(j), s);
    RuntimeSettings other = s;
    other.settingSources = "project";
    EXPECT_NE(other, s);
    EXPECT_EQ(std::hash<RuntimeSettings>{}(s), std::hash<RuntimeSettings>{}(RuntimeSettings::fromJson(j)));
}

TEST(RuntimeSettingsTest, StoredValueFallsBackToDefaultsWhenMissingOrBad) {
    auto db = AppDatabase::inMemory();
    EXPECT_EQ(RuntimeSettings::load(*db), RuntimeSettings());
    RuntimeSettings s;
    s.warmTTLSeconds = 42;
    RuntimeSettings::store(*db, s);
    EXPECT_EQ(RuntimeSettings::load(*db), s);
    for (const char* bad : {"not json", R"({"maxConcurrentAgents":"3","warmTTLSeconds":60})"}) {
        // UPDATE touches only an existing row, so this depends on the store above having created
        // it.
        db->write([&](Connection& c) {
            c.execute("UPDATE setting SET value = ? WHERE key = 'runtime'", dbArgs(std::string(bad)));
        });
        EXPECT_EQ(RuntimeSettings::load(*db), RuntimeSettings()) << bad;
    }
}

} // namespace
} // namespace didid
