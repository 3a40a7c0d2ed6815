/*
 * Pushes raw HTTP bytes through the parser and checks that the outcome depends on the bytes alone,
 * not on how reads split them. The parser reports a status and how much it consumed: it stops at
 * the head when a body is to follow, and again when the request is complete. The caller offers the
 * unconsumed rest again and collects a finished request with `take`. The other tests cover
 * ambiguous framing, `Expect` and the phase between feeds.
 */
#include "mcp/http/RequestParser.h"

#include <gtest/gtest.h>

using namespace didid;
using S = RequestParser::Status;

namespace {

// Feeds `bytes` in pieces of `step` and collects the requests, and the heads reported
// before a body.
std::vector<HTTPRequest> parseAll(const std::string& bytes, size_t step, S* last = nullptr,
                                  std::vector<HTTPRequest>* heads = nullptr) {
    RequestParser parser;
    std::vector<HTTPRequest> out;
    std::string pending;
    size_t at = 0;
    S status = S::needMore;
    // Both conditions matter: the last piece may hold several requests, so input can be exhausted
    // while bytes are still pending.
    while (at < bytes.size() || !pending.empty()) {
        // A new piece is cut only when the previous one is used up. After a stop at a head, the
        // leftover body bytes are fed again first, which keeps them in order.
        if (pending.empty()) {
            pending = bytes.substr(at, step);
            at += pending.size();
        }
        auto r = parser.feed(pending);
        // Every `needMore` has to consume something, or this loop would never end.
        pending.erase(0, r.consumed);
        status = r.status;
        if (r.status == S::request) out.push_back(parser.take());
        else if (r.status == S::head) {
            EXPECT_EQ(parser.phase(), RequestParser::Phase::body);
            if (heads) heads->push_back(parser.head());
        } else if (r.status != S::needMore) break;
    }
    if (last) *last = status;
    return out;
}

} // namespace

TEST(RequestParser, SameRequestsWhateverTheReadBoundaries) {
    // Three requests back to back with different framing: a length, chunks, and no body at all.
    const std::string bytes =
        "POST /mcp?a=1 HTTP/1.1\r\nHost: 127.0.0.1:4000\r\nAuthorization: Bearer  tok en \r\n"
        "Content-Length: 11\r\n\r\nhello world"
        "POST /two HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n"
        "GET /three HTTP/1.0\r\n\r\n";
    auto whole = parseAll(bytes, bytes.size());
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0].path, "/mcp?a=1");
    // Only the space after the colon is dropped; the double space inside and the trailing one
    // belong to the value. Names match in any case.
    EXPECT_EQ(whole[0].header("authorization"), "Bearer  tok en ");
    EXPECT_EQ(whole[0].body, "hello world");
    EXPECT_EQ(whole[1].body, "abcd");
    EXPECT_EQ(whole[2].method, "GET");
    EXPECT_EQ(whole[2].versionMinor, 0);
    // Step 1 puts a boundary between every two bytes, even inside CRLF and chunk sizes, while 1000
    // exceeds the whole input.
    for (size_t step : {1u, 2u, 3u, 7u, 64u, 1000u}) {
        SCOPED_TRACE(step);
        std::vector<HTTPRequest> heads;
        auto pieces = parseAll(bytes, step, nullptr, &heads);
        // The two with a body stop once after their head, which is complete by then.
        ASSERT_EQ(heads.size(), 2u);
        EXPECT_EQ(heads[0].path, "/mcp?a=1");
        EXPECT_EQ(heads[0].headers, whole[0].headers);
        // Holds even at step 1000, where the body bytes were already in the buffer when the head
        // was reported.
        EXPECT_EQ(heads[0].body, "");
        EXPECT_EQ(heads[1].path, "/two");
        ASSERT_EQ(pieces.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(pieces[i].method, whole[i].method);
            EXPECT_EQ(pieces[i].path, whole[i].path);
            EXPECT_EQ(pieces[i].headers, whole[i].headers);
            EXPECT_EQ(pieces[i].body, whole[i].body);
        }
    }
}

TEST(RequestParser, FoldedHeaderLineIsRefusedWhateverTheReadBoundaries) {
    // The third line starts with a space, the old form for continuing the `Host` value. Reading it
    // either as a continuation or as a header of its own would be a guess about framing.
    const std::string bytes = "GET / HTTP/1.1\r\nHost: a\r\n Transfer-Encoding: chunked\r\n\r\n";
    for (size_t step : {size_t(1), size_t(5), bytes.size()}) {
        S last;
        auto got = parseAll(bytes, step, &last);
        EXPECT_TRUE(got.empty());
        EXPECT_EQ(last, S::malformed);
    }
}

TEST(RequestParser, AnEmptyTransferEncodingIsNoSecondFramingThatSlipsThrough) {
    // The empty header comes after a length, before one, and alone. In the first case a length of
    // 4 takes `0\r\n\r` and leaves `\n` over, while a chunked reading ends after all five bytes,
    // so two readers could disagree on where the next request starts.
    const std::string cases[] = {
        "POST /mcp HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\nTransfer-Encoding: \r\n\r\n0\r\n\r\n",
        "POST /mcp HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: \r\nContent-Length: 4\r\n\r\nabcd",
        "POST /mcp HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: \r\n\r\n",
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes);
        S last;
        EXPECT_TRUE(parseAll(bytes, bytes.size(), &last).empty());
        EXPECT_EQ(last, S::malformed);
    }
}

TEST(RequestParser, ExpectContinueOnlyWhileTheBodyIsOutstanding) {
    RequestParser parser;
    // The mixed case of the value is deliberate: it is matched without regard to case.
    std::string head = "POST / HTTP/1.1\r\nHost: a\r\nExpect: 100-Continue\r\nContent-Length: 2\r\n\r\n";
    EXPECT_EQ(parser.feed(head).status, S::head);
    EXPECT_TRUE(parser.expectsContinue());
    auto r = parser.feed("ok");
    EXPECT_EQ(r.status, S::request);
    EXPECT_FALSE(parser.expectsContinue());

    // An HTTP/1.0 client doesn't know the interim 100 reply, so its `Expect` is ignored.
    RequestParser old;
    EXPECT_EQ(old.feed("POST / HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n").status, S::head);
    EXPECT_FALSE(old.expectsContinue());
}

TEST(RequestParser, PhaseFollowsTheRequestBeingRead) {
    using P = RequestParser::Phase;
    RequestParser parser;
    EXPECT_EQ(parser.phase(), P::between);
    EXPECT_EQ(parser.feed("POST / HTTP/1.1\r\nHo").status, S::needMore);
    EXPECT_EQ(parser.phase(), P::head);
    std::string rest = "st: a\r\nContent-Length: 3\r\n\r\nab";
    auto r = parser.feed(rest);
    EXPECT_EQ(r.status, S::head);
    // The parser stops right after the blank line, so the two body bytes "ab" remain for the
    // caller to offer again.
    EXPECT_EQ(r.consumed, rest.size() - 2);
    EXPECT_EQ(parser.phase(), P::body);
    EXPECT_EQ(parser.head().header("host"), "a");
    EXPECT_EQ(parser.feed("ab").status, S::needMore);
    // The "c" completes the three-byte body, and the parser stops there although another request
    // follows in the same buffer.
    EXPECT_EQ(parser.feed("cGET / HTTP/1.1\r\n\r\n").status, S::request);
    EXPECT_EQ(parser.take().body, "abc");
    EXPECT_EQ(parser.phase(), P::between);
    // A request without a body never stops at its head.
    EXPECT_EQ(parser.feed("GET / HTTP/1.1\r\n\r\n").status, S::request);
    EXPECT_EQ(parser.phase(), P::between);
}
