#include "agent/apps/HttpClient.h"
#include "support/LoopbackService.h"

#include <gtest/gtest.h>

using namespace didid;
using namespace didid::test;

// libcurl is opened with the first exchange: a whole exchange over it.
TEST(HttpClient, ExchangeOverTheLoadedLibrary) {
    LoopbackService service([](const LoopbackService::Request& r) {
        return LoopbackService::Response{r.method == "POST" ? 201 : 200, r.method + " " + r.body};
    });
    HttpRequest get;
    get.url = service.url() + "/a?b=1";
    get.headers = {{"X-Key", "k1"}};
    auto got = performHttp(get);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "GET ");

    HttpRequest post;
    post.method = "POST";
    post.url = service.url() + "/b";
    post.body = std::string("{\"x\":\0}", 7);
    auto posted = performHttp(post);
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, "POST " + *post.body);

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/a?b=1");
    EXPECT_EQ(requests[0].headers["x-key"], "k1");
}

// A library that is missing, or is not libcurl, is a transport failure naming it; the
// exchange over the real one still works afterwards.
TEST(HttpClient, UnloadableLibraryIsAClearTransportFailure) {
    struct Case {
        std::string library, error;
    };
    const Case cases[] = {
        {"libdidid-no-such-curl.so.4", "Couldn't load libdidid-no-such-curl.so.4: "},
        {"libm.so.6", "libm.so.6 has no function curl_global_init"},
    };
    HttpRequest request;
    request.url = "http://127.0.0.1:1/";
    for (const auto& c : cases) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                performHttp(request, c.library);
                ADD_FAILURE() << c.library << ": no error";
            } catch (const HttpTransportError& e) {
                EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << e.what();
            }
        }
    }
    LoopbackService service([](const LoopbackService::Request&) { return LoopbackService::Response{204, ""}; });
    request.url = service.url();
    EXPECT_EQ(performHttp(request).status, 204);
}

// A body over the cap fails the exchange instead of growing without end; one at the cap
// comes through whole.
TEST(HttpClient, BodyOverTheCapIsATransportFailure) {
    LoopbackService service([](const LoopbackService::Request& r) {
        return LoopbackService::Response{200, std::string(r.path == "/big" ? 200000 : 1000, 'x'), "image/png"};
    });
    HttpRequest small;
    small.url = service.url() + "/small";
    small.maxBody = 1000;
    EXPECT_EQ(performHttp(small).body.size(), 1000u);

    HttpRequest big;
    big.url = service.url() + "/big";
    big.maxBody = 1000;
    try {
        performHttp(big);
        FAIL() << "no failure";
    } catch (const HttpTransportError& e) {
        EXPECT_STREQ(e.what(), "The answer was larger than 1000 bytes.");
    }
}
