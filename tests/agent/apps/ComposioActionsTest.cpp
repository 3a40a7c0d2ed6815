/*
 * Checks how actions are found, how their argument schemas are filled in and how an action is run,
 * for both kinds of Composio client. Handlers play the service and in several tests choose their
 * answer by the request, which makes the client take its second search or its separate schema
 * fetch. The number and content of the requests matter as much as the result, since they show
 * which path was taken. The running test then covers how answers and failures become text.
 */
#include "ComposioTestSupport.h"

#include <gtest/gtest.h>

using namespace didid;
using namespace didid::test;

TEST(ComposioActions, ProjectListingAndSecondTry) {
    ComposioFixture f;
    f.service.setHandler([](const LoopbackService::Request& r) {
        // The first listing asks for important actions only; an empty answer to it must cause a
        // second, wider request.
        if (r.query.find("important=true") != std::string::npos) return LoopbackService::Response{200, R"({"items":[]})"};
        return LoopbackService::Response{
            200, R"({"items":[{"slug":"GMAIL_SEND","description":"","human_description":"Send it"},{"name":"x"},
                      {"slug":"GMAIL_LIST","name":"List","description":"Lists","input_parameters":{"b":1,"a":2}}]})"};
    });
    auto found = f.run(f.project().actions("gmail", std::nullopt, std::nullopt, 12));
    auto reqs = f.service.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].query.find("important"), std::string::npos);
    ASSERT_EQ(found.actions.size(), 2u);
    EXPECT_EQ(found.actions[0], (ComposioAction{"GMAIL_SEND", "GMAIL_SEND", "Send it", "{\"type\":\"object\"}"}));
    // Keys come out sorted, so the b, a of the answer is expected as a, b.
    EXPECT_EQ(found.actions[1], (ComposioAction{"GMAIL_LIST", "List", "Lists", "{\"a\":2,\"b\":1}"}));

    // An empty search is not an absent one: no second request.
    f.service.setHandler([](const LoopbackService::Request&) { return LoopbackService::Response{200, R"({"items":[]})"}; });
    auto before = f.service.requests().size();
    f.run(f.project().actions("gmail", std::nullopt, std::string(""), 12));
    EXPECT_EQ(f.service.requests().size(), before + 1);
}

namespace {

// Builds a search answer with a fixed plan and pitfall. Leaving `toolkits` empty means that the
// answer names no app, which the second-search test relies on.
json searchAnswer(std::vector<std::string> primary, json schemas, std::vector<std::string> toolkits = {}) {
    json first{{"primary_tool_slugs", primary}, {"toolkits", toolkits},
               {"recommended_plan_steps", {"step one"}}, {"known_pitfalls", {"careful"}}};
    return {{"data", {{"results", json::array({first})}, {"tool_schemas", schemas}}}};
}

} // namespace

TEST(ComposioActions, ConnectSearchesThenCompletesUpToEightSchemas) {
    ComposioFixture f;
    std::vector<json> calls;
    f.service.setHandler([&](const LoopbackService::Request& r) {
        auto call = ComposioFixture::callOf(r);
        calls.push_back(call);
        std::string tool = call["params"]["name"];
        if (tool == "COMPOSIO_SEARCH_TOOLS") {
            std::vector<std::string> slugs;
            // Makes MY_APP_DO_10 to MY_APP_DO_21, twelve in all. OTHER_DO lacks the app's prefix
            // and has to be filtered out.
            for (int i = 0; i < 12; ++i) slugs.push_back("MY_APP_DO_" + std::to_string(10 + i));
            slugs.push_back("OTHER_DO");
            // No schemas come with the search, so all of them are still to be fetched.
            return ComposioFixture::toolAnswer(searchAnswer(slugs, json::object(), {"my_app"}));
        }
        json schemas = json::object();
        for (auto& s : call["params"]["arguments"]["tool_slugs"])
            schemas[s.get<std::string>()] = {{"description", "d"}, {"input_schema", {{"type", "object"}}}};
        return ComposioFixture::toolAnswer({{"data", {{"tool_schemas", schemas}}}});
    });
    auto found = f.run(f.connect().actions("my-app", std::string("My App"), std::string(" send mail "), 12));
    ASSERT_EQ(calls.size(), 2u);
    // The search text is trimmed and the app's name is added to it.
    EXPECT_EQ(calls[0]["params"]["arguments"]["queries"][0]["use_case"], "send mail in My App");
    EXPECT_EQ(calls[0]["params"]["arguments"]["search_strategy"], "auto");
    // Twelve actions are found but only eight schemas are requested.
    EXPECT_EQ(calls[1]["params"]["arguments"]["tool_slugs"].size(), 8u);
    ASSERT_EQ(found.actions.size(), 12u);
    EXPECT_EQ(found.actions[0].schemaJSON, "{\"type\":\"object\"}");
    // Index 11 lies beyond those eight, so in place of a schema it carries a hint on how to ask
    // for it.
    EXPECT_EQ(found.actions[11].schemaJSON, "(ask apps_find_actions with query \"MY_APP_DO_21\" for its arguments)");
    EXPECT_EQ(found.plan, (std::vector<std::string>{"step one"}));
    EXPECT_EQ(found.pitfalls, (std::vector<std::string>{"careful"}));
}

TEST(ComposioActions, ConnectSecondSearchAndFailedSchemaFetch) {
    ComposioFixture f;
    std::vector<json> calls;
    f.service.setHandler([&](const LoopbackService::Request& r) {
        auto call = ComposioFixture::callOf(r);
        calls.push_back(call);
        std::string tool = call["params"]["name"];
        // The call is recorded before this test, so a size of 1 means the first search. It finds
        // only another app's action, which has to lead to a second search.
        if (tool == "COMPOSIO_SEARCH_TOOLS" && calls.size() == 1)
            return ComposioFixture::toolAnswer(searchAnswer({"SLACK_POST"}, json::object(), {"slack"}));
        // The schema is marked as not full, so a fetch follows, and the 500 below makes that fetch
        // fail.
        if (tool == "COMPOSIO_SEARCH_TOOLS")
            return ComposioFixture::toolAnswer(searchAnswer({"GMAIL_SEND"}, json{{"GMAIL_SEND", {{"hasFullSchema", false}}}}));
        return LoopbackService::Response{500, "{}"};
    });
    auto found = f.run(f.connect().actions("gmail", std::nullopt, std::nullopt, 12));
    ASSERT_EQ(calls.size(), 3u);
    // With no search text a general one is used, and with no app name the slug fills both places.
    EXPECT_EQ(calls[1]["params"]["arguments"]["queries"][0]["use_case"],
              "the most common tasks using the gmail app (gmail)");
    EXPECT_EQ(calls[1]["params"]["arguments"]["search_strategy"], "tool_search");
    // The failed fetch must not cost the action itself, which is still listed.
    ASSERT_EQ(found.actions.size(), 1u);
    EXPECT_EQ(found.actions[0].slug, "GMAIL_SEND");
    // The toolkits did not name the app: no plan.
    EXPECT_TRUE(found.plan.empty());
}

TEST(ComposioActions, ConnectExactSlugFetchesOneSchema) {
    ComposioFixture f;
    bool empty = false;
    f.service.setHandler([&](const LoopbackService::Request& r) {
        auto call = ComposioFixture::callOf(r);
        EXPECT_EQ(call["params"]["name"], "COMPOSIO_GET_TOOL_SCHEMAS");
        if (empty) return ComposioFixture::toolAnswer({{"data", {{"tool_schemas", json::object()}}}});
        return ComposioFixture::toolAnswer(
            {{"data", {{"tool_schemas", {{"GMAIL_SEND_EMAIL", {{"description", "Sends"}, {"input_schema", {{"x", 1}}}}}}}}}});
    });
    // The search text is itself an action's slug, so the schema is fetched directly; the handler's
    // check fails on a call to any other tool.
    auto found = f.run(f.connect().actions("gmail", std::nullopt, std::string("GMAIL_SEND_EMAIL"), 12));
    ASSERT_EQ(found.actions.size(), 1u);
    EXPECT_EQ(found.actions[0], (ComposioAction{"GMAIL_SEND_EMAIL", "GMAIL_SEND_EMAIL", "Sends", "{\"x\":1}"}));
    empty = true;
    // An unknown slug gives an empty list without falling back to a search: two lookups, two
    // requests.
    EXPECT_TRUE(f.run(f.connect().actions("gmail", std::nullopt, std::string("GMAIL_SEND_EMAIL"), 12)).actions.empty());
    EXPECT_EQ(f.service.requests().size(), 2u);
}

TEST(ComposioRun, ProjectAndConnect) {
    ComposioFixture f;
    f.service.setHandler([](const LoopbackService::Request& r) {
        if (r.path.starts_with("/api/v3.1/tools/execute/"))
            return LoopbackService::Response{200, R"({"successful":true,"data":{"b":1,"a":[1]}})"};
        return LoopbackService::Response{404, "{}"};
    });
    auto out = f.run(f.project().run("GMAIL/../X", "u", std::string("acc"), json{{"to", "a"}}));
    EXPECT_EQ(json::parse(out), (json{{"a", {1}}, {"b", 1}}));
    EXPECT_NE(out.find('\n'), std::string::npos);  // indented
    auto req = f.service.requests().back();
    // The slashes in the slug are encoded, so it stays one segment below the execute path.
    EXPECT_EQ(req.path, "/api/v3.1/tools/execute/GMAIL%2F..%2FX");
    EXPECT_EQ(json::parse(req.body), (json{{"user_id", "u"}, {"arguments", {{"to", "a"}}}, {"connected_account_id", "acc"}}));

    // `first` is the first entry of the results. The first case has no `response` and ends in the
    // general failure text despite its flag; a given error is quoted; plain text comes back
    // without quotes; an object is indented by two spaces.
    struct Case {
        json first;
        std::string expect;
    } cases[] = {
        {json{{"successful", true}, {"error", nullptr}}, "error:Composio: The action failed."},
        {json{{"response", {{"successful", true}, {"error", nullptr}, {"data", "plain"}}}}, "plain"},
        {json{{"response", {{"successful", false}, {"error", "quota"}}}}, "error:Composio: quota"},
        {json{{"response", {{"successful", true}, {"data", {{"k", 1}}}}}}, "{\n  \"k\": 1\n}"},
    };
    for (auto& c : cases) {
        f.service.setHandler([&](const LoopbackService::Request&) {
            return ComposioFixture::toolAnswer({{"data", {{"results", json::array({c.first})}}}});
        });
        // Results and exceptions are folded into one string, so a single comparison covers both
        // outcomes.
        std::string got;
        try {
            got = f.run(f.connect().run("GMAIL_SEND", "u", std::nullopt, json::object()));
        } catch (const std::exception& e) {
            got = std::string("error:") + e.what();
        }
        EXPECT_EQ(got, c.expect) << c.first.dump();
    }
    auto call = ComposioFixture::callOf(f.service.requests().back());
    EXPECT_EQ(call["params"]["arguments"]["thought"], "Run GMAIL_SEND for a Didid employee.");
    // With no account given the field is left out altogether, not sent as null.
    EXPECT_FALSE(call["params"]["arguments"]["tools"][0].contains("account"));
}

TEST(ComposioActions, ActionPrefix) {
    // Hyphens become underscores, letters become capitals and an underscore closes the prefix, so
    // an app whose name merely begins the same way doesn't match.
    EXPECT_EQ(ComposioClient::actionPrefix("google-drive"), "GOOGLE_DRIVE_");
    EXPECT_EQ(ComposioClient::actionPrefix("gmail"), "GMAIL_");
}
