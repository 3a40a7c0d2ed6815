/*
 * Exercises listing apps and categories, connecting accounts and looking them up, with a loopback
 * service standing in for Composio. The fixture offers two kinds of client: the project kind uses
 * REST paths, while the connect kind sends tool calls that callOf unpacks and toolAnswer replies
 * to. A test sets a handler with canned answers, runs a client call to its end, then compares the
 * result and often the recorded requests. The last request has to be read before another call adds
 * to the list. Catalog lookups are tested directly, without the service.
 */
#include "ComposioTestSupport.h"
#include "agent/apps/ComposioCatalog.h"
#include "core/util/Unicode.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <utility>

using namespace didid;
using namespace didid::test;

TEST(ComposioApps, ProjectCatalogPage) {
    ComposioFixture f;
    f.service.setHandler([](const LoopbackService::Request&) {
        // Three items should give two apps, because the one without a slug is dropped. In the
        // first item the category that has only an id is dropped as well.
        json items = json::array({
            json{{"slug", "gmail"}, {"name", "Gmail"}, {"composio_managed_auth_schemes", {"OAUTH2"}},
                 {"meta", {{"description", "Mail"}, {"logo", "https://l/gmail.png"}, {"categories", {{{"name", "Mail"}}, {{"id", 3}}}}}}},
            json{{"name", "No slug"}},
            json{{"slug", "hacker news_x"}, {"no_auth", true}, {"meta", {{"logo", "not a url"}}}},
        });
        return LoopbackService::Response{200, json{{"items", items}, {"next_cursor", "c2"}}.dump()};
    });
    // A search of nothing but spaces counts as no search, which is why the target must not contain
    // `search` below.
    auto page = f.run(f.project().apps(std::string("   "), std::nullopt, std::string("c1"), 25));
    ASSERT_EQ(page.apps.size(), 2u);
    EXPECT_EQ(page.apps[0], (ComposioApp{"gmail", "Gmail", "Mail", "https://l/gmail.png", {"Mail"}, true, false}));
    // With no name given, one is made from the slug by capitalising the words between spaces; the
    // underscore doesn't start a new word.
    EXPECT_EQ(page.apps[1].name, "Hacker News_x");
    // This item lists no managed scheme but has no_auth, and still has to count as connectable.
    EXPECT_TRUE(page.apps[1].connectable);
    EXPECT_TRUE(page.apps[1].noAuth);
    // A logo that isn't a web address is left out, and the app itself is kept.
    EXPECT_FALSE(page.apps[1].logo);
    EXPECT_EQ(page.next, "c2");
    auto target = f.service.requests().back().target;
    EXPECT_EQ(target.find("search"), std::string::npos);
    EXPECT_NE(target.find("cursor=c1"), std::string::npos);
    EXPECT_NE(target.find("sort_by=usage"), std::string::npos);
    EXPECT_NE(target.find("limit=25"), std::string::npos);
}

TEST(ComposioApps, ConnectKindAnswersFromTheCatalogWithoutTheNetwork) {
    ComposioFixture f;
    // No handler is set: the answer has to come from the built-in catalog, and the empty request
    // list proves it.
    auto page = f.run(f.connect().apps(std::string(" finance "), std::nullopt, std::nullopt, 10));
    EXPECT_TRUE(f.service.requests().empty());
    EXPECT_FALSE(page.next);
    auto cats = f.run(f.connect().categories());
    ASSERT_EQ(cats.size(), 7u);
    // Catalog categories use the same text as id and name; checking index 3 also pins their order.
    EXPECT_EQ(cats[3], (ComposioCategory{"Sales & support", "Sales & support"}));
}

TEST(ComposioApps, ProjectCategories) {
    ComposioFixture f;
    f.service.setHandler([](const LoopbackService::Request&) {
        // Either `id` or `slug` can identify a category, but an entry without a name is skipped,
        // so three items give two.
        return LoopbackService::Response{200, R"({"items":[{"id":"a","name":"A"},{"slug":"b","name":"B"},{"id":"c"}]})"};
    });
    auto cats = f.run(f.project().categories());
    EXPECT_EQ(cats, (std::vector<ComposioCategory>{{"a", "A"}, {"b", "B"}}));
}

TEST(ComposioConnect, ProjectReusesAnActiveAccountUnlessAvoided) {
    ComposioFixture f;
    std::vector<std::string> paths;
    f.service.setHandler([&](const LoopbackService::Request& r) {
        // Lists acc1 on both connects, so passing it over the second time has to be the client's
        // doing.
        if (r.path == "/api/v3.1/connected_accounts")
            return LoopbackService::Response{200, R"({"items":[{"id":"acc1"}]})"};
        // The managed config comes first, yet the link request must carry "own": an enabled config
        // of the project's own is preferred.
        if (r.path == "/api/v3.1/auth_configs" && r.method == "GET")
            return LoopbackService::Response{
                200, R"({"items":[{"id":"managed","is_composio_managed":true},{"id":"own","is_composio_managed":false},{"id":"off","status":"disabled","is_composio_managed":false}]})"};
        if (r.path == "/api/v3.1/connected_accounts/link")
            return LoopbackService::Response{200, R"({"connected_account_id":"new1","redirect_url":"https://sign.in/x"})"};
        return LoopbackService::Response{404, "{}"};
    });
    // With nothing to avoid, the listed account is returned as active and there is no sign-in
    // address.
    auto reused = f.run(f.project().connect("gmail", "u1", {}));
    EXPECT_EQ(reused, (ComposioAccount{"acc1", ComposioAccount::Status::active, std::nullopt}));

    auto fresh = f.run(f.project().connect("gmail", "u1", {"acc1"}));
    EXPECT_EQ(fresh, (ComposioAccount{"new1", ComposioAccount::Status::initiated, "https://sign.in/x"}));
    // Linking is the last step of a connect, so the newest request is the one that carries the
    // chosen config.
    auto link = f.service.requests().back();
    EXPECT_EQ(json::parse(link.body), (json{{"auth_config_id", "own"}, {"user_id", "u1"}}));
}

TEST(ComposioConnect, ProjectMakesAManagedAuthConfigOrReportsNotConnectable) {
    ComposioFixture f;
    int createStatus = 200;
    f.service.setHandler([&](const LoopbackService::Request& r) {
        if (r.path == "/api/v3.1/connected_accounts") return LoopbackService::Response{200, R"({"items":[]})"};
        // The only config is disabled and so counts as none, which pushes the client on to
        // creating one.
        if (r.path == "/api/v3.1/auth_configs" && r.method == "GET")
            return LoopbackService::Response{200, R"({"items":[{"id":"off","status":"DISABLED"}]})"};
        // GET has returned above, so this answers the creating request. The status is captured by
        // reference, letting the second half of the test change it without a new handler.
        if (r.path == "/api/v3.1/auth_configs")
            return LoopbackService::Response{createStatus, R"({"auth_config":{"id":"made"}})"};
        // The account id arrives as `id` here and as `connected_account_id` in the test above;
        // both forms must be read.
        if (r.path == "/api/v3.1/connected_accounts/link")
            // A sign-in page that is not a web address is never handed on.
            return LoopbackService::Response{200, R"({"id":"n2","redirect_url":"file:///etc/passwd"})"};
        return LoopbackService::Response{404, "{}"};
    });
    auto acc = f.run(f.project().connect("notion", "u", {}));
    EXPECT_EQ(acc, (ComposioAccount{"n2", ComposioAccount::Status::initiated, std::nullopt}));
    // Index 2 is the creating request, after the lookups of accounts and of auth configs.
    auto reqs = f.service.requests();
    EXPECT_EQ(json::parse(reqs[2].body),
              (json{{"toolkit", {{"slug", "notion"}}}, {"auth_config", {{"type", "use_composio_managed_auth"}}}}));

    // Refusing to create the config must turn into a message that names the app, not a bare status
    // code.
    createStatus = 422;
    try {
        f.run(f.project().connect("notion", "u", {}));
        // Reached only if nothing was thrown; it fails the test and returns.
        FAIL();
    } catch (const ComposioError& e) {
        EXPECT_STREQ(e.what(), "notion can't be connected automatically yet. Connect it from the Composio dashboard.");
    }
}

TEST(ComposioConnect, ConnectKindAddsAndPicksTheInitiatedAccount) {
    ComposioFixture f;
    f.service.setHandler([&](const LoopbackService::Request& r) {
        auto call = ComposioFixture::callOf(r);
        auto action = call["params"]["arguments"]["toolkits"][0]["action"];
        // The client first asks what exists, and "old" is active but on the avoid list, so it has
        // to send a second call with another action.
        if (action == "list")
            return ComposioFixture::toolAnswer(
                {{"data", {{"results", {{"slack", {{"accounts", {{{"id", "old"}, {"status", "ACTIVE"}}}}}}}}}}});
        return ComposioFixture::toolAnswer(
            {{"data",
              {{"results",
                {{"slack",
                  {{"redirect_url", "https://connect/x"},
                   {"accounts", {{{"id", "a1"}, {"status", "active"}}, {{"id", "a2"}, {"status", "INITIATED"}}}}}}}}}}});
    });
    // The second answer holds two accounts, and a2 is taken although a1 comes first, because a2 is
    // the one waiting for sign-in. The address sits beside the account list, not inside an
    // account.
    auto acc = f.run(f.connect().connect("slack", "ignored", {"old"}));
    EXPECT_EQ(acc, (ComposioAccount{"a2", ComposioAccount::Status::initiated, "https://connect/x"}));

    // A result without an entry for the app means that Composio doesn't know it, which must be an
    // error and not an empty account.
    f.service.setHandler([](const LoopbackService::Request&) {
        return ComposioFixture::toolAnswer({{"data", {{"results", json::object()}}}});
    });
    try {
        f.run(f.connect().connect("nope", "", {}));
        FAIL();
    } catch (const ComposioError& e) {
        EXPECT_STREQ(e.what(), "Composio: Composio doesn't know an app called \u201cnope\u201d.");
    }
}

TEST(ComposioAccounts, StatusesAndLookups) {
    EXPECT_EQ(ComposioAccount::statusFrom("ACTIVE"), ComposioAccount::Status::active);
    EXPECT_EQ(ComposioAccount::statusFrom("weird"), ComposioAccount::Status::unknown);
    using S = ComposioAccount::Status;
    // Case is ignored but spaces are not: "Initiated" is recognised while " active" is unknown.
    for (auto [text, status] : std::initializer_list<std::pair<std::string_view, S>>{
             {"initializing", S::initializing}, {"Initiated", S::initiated}, {"active", S::active},
             {"FAILED", S::failed}, {"expired", S::expired}, {"inactive", S::inactive}, {"revoked", S::revoked},
             {"unknown", S::unknown}, {"", S::unknown}, {" active", S::unknown}}) {
        EXPECT_EQ(ComposioAccount::statusFrom(text), status) << text;
        // Checks the way back as well: "FAILED" becomes failed, whose text is "failed". Unknown
        // rows are skipped because inputs such as the empty text can't come back.
        if (status != S::unknown) EXPECT_EQ(toString(status), lowercased(text));
    }
    // A status that can't be read doesn't make an account dead, whereas a revoked one does.
    EXPECT_FALSE((ComposioAccount{"x", ComposioAccount::Status::unknown, {}}).isDead());
    EXPECT_TRUE((ComposioAccount{"x", ComposioAccount::Status::revoked, {}}).isDead());

    ComposioFixture f;
    f.service.setHandler([](const LoopbackService::Request&) {
        return ComposioFixture::toolAnswer(
            {{"data",
              {{"results",
                {{"gmail",
                  {{"accounts",
                    {{{"id", "g1"}, {"status", "active"}},
                     {{"id", "g2"}, {"status", "Active"}, {"is_default", true}},
                     {{"id", "g3"}, {"status", "failed"}}}}}},
                 {"slack", {{"accounts", {{{"id", "s1"}, {"status", "expired"}}}}}}}}}}});
    });
    auto map = f.run(f.connect().activeAccounts({"gmail", "slack"}, ""));
    // The default g2 moves ahead of g1 and the failed g3 is left out. Slack has only an expired
    // account, so it gets no key at all, not an empty list.
    EXPECT_EQ(map, (std::map<std::string, std::vector<std::string>>{{"gmail", {"g2", "g1"}}}));
    // An id missing from the listed accounts is reported as expired and doesn't throw.
    EXPECT_EQ(f.run(f.connect().account("gone", "gmail")).status, ComposioAccount::Status::expired);
    EXPECT_EQ(f.run(f.connect().account("g3", "gmail")).status, ComposioAccount::Status::failed);

    // Earlier calls have already been recorded, so the count is compared before and after: asking
    // about no apps must send nothing.
    auto before = f.service.requests().size();
    EXPECT_TRUE(f.run(f.connect().activeAccounts({}, "")).empty());
    EXPECT_EQ(f.service.requests().size(), before);
}

TEST(ComposioAccounts, ProjectAccountPathsAreOneSegment) {
    ComposioFixture f;
    f.service.setHandler([](const LoopbackService::Request& r) {
        if (r.path == "/api/v3.1/connected_accounts")
            return LoopbackService::Response{
                200, R"({"items":[{"id":"a","toolkit":{"slug":"gmail"}},{"id":"b","toolkit":{"slug":"jira"}},{"id":"c"}]})"};
        return LoopbackService::Response{200, R"({"status":"ACTIVE"})"};
    });
    auto map = f.run(f.project().activeAccounts({"gmail"}, "u"));
    // The answer isn't narrowed to the slugs asked for, so jira stays. Account c names no toolkit
    // and can't be filed under any app.
    EXPECT_EQ(map, (std::map<std::string, std::vector<std::string>>{{"gmail", {"a"}}, {"jira", {"b"}}}));
    auto acc = f.run(f.project().account("../tools/x?y", "gmail"));
    EXPECT_EQ(acc.status, ComposioAccount::Status::active);
    // The slashes and the question mark in the id are percent-encoded, so it stays one path
    // segment and can't start a query.
    EXPECT_EQ(f.service.requests().back().target, "/api/v3.1/connected_accounts/..%2Ftools%2Fx%3Fy");
    f.run(f.project().disconnect("acc 1", "gmail"));
    EXPECT_EQ(f.service.requests().back().method, "DELETE");
    // A space becomes %20 in the path, and the request also asks for access to be revoked on
    // deletion.
    EXPECT_EQ(f.service.requests().back().target, "/api/v3.1/connected_accounts/acc%201?revoke_on_delete=true");
}

TEST(ComposioCatalog, Find) {
    // Keeps the order of the results, so the comparisons below check order as well as membership.
    auto slugsOf = [](const std::vector<ComposioApp>& apps) {
        std::vector<std::string> out;
        for (auto& a : apps) out.push_back(a.slug);
        return out;
    };
    EXPECT_EQ(ComposioCatalog::find(std::nullopt, std::nullopt).size(), 45u);
    EXPECT_EQ(slugsOf(ComposioCatalog::find(std::nullopt, std::string("Finance"))),
              (std::vector<std::string>{"stripe", "quickbooks", "xero"}));
    // A category has to match exactly, including its case.
    EXPECT_TRUE(ComposioCatalog::find(std::nullopt, std::string("finance")).empty());
    // Outlook shows that a search looks at more than the slug, which doesn't contain the word.
    EXPECT_EQ(slugsOf(ComposioCatalog::find(std::string("calendar"), std::nullopt)),
              (std::vector<std::string>{"outlook", "googlecalendar"}));
    EXPECT_EQ(slugsOf(ComposioCatalog::find(std::string("microsoft"), std::nullopt)),
              (std::vector<std::string>{"outlook", "microsoft_teams", "one_drive"}));

    // A search without a match can become an offer to connect by name: "acme tools" gives the slug
    // "acmetools" and the name "Acme Tools". The category asked for neither blocks the offer nor
    // is copied into it.
    auto offer = ComposioCatalog::find(std::string("acme tools"), std::string("Finance"));
    ASSERT_EQ(offer.size(), 1u);
    EXPECT_EQ(offer[0].slug, "acmetools");
    EXPECT_EQ(offer[0].name, "Acme Tools");
    EXPECT_EQ(offer[0].summary, "Not in Didid's list. Try connecting it by name.");
    EXPECT_TRUE(offer[0].connectable);
    EXPECT_TRUE(offer[0].categories.empty());
    // Not every unmatched text becomes an offer; these two give nothing.
    EXPECT_TRUE(ComposioCatalog::find(std::string("a-b"), std::nullopt).empty());
    EXPECT_TRUE(ComposioCatalog::find(std::string("9"), std::nullopt).empty());

    auto gmail = ComposioCatalog::named("gmail");
    ASSERT_TRUE(gmail);
    EXPECT_EQ(gmail->logo, "https://logos.composio.dev/api/gmail");
    // Lookup by name takes the exact slug, so the display name finds nothing.
    EXPECT_FALSE(ComposioCatalog::named("Gmail"));
    int noAuth = 0;
    // Each flag adds 0 or 1, so the sum is the number of apps that need no sign-in.
    for (auto& a : ComposioCatalog::find(std::nullopt, std::nullopt)) noAuth += a.noAuth;
    EXPECT_EQ(noAuth, 1);
}
