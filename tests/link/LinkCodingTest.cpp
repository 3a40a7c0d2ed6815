/*
 * Pins down the JSON form of the link messages: which texts decode, which are refused and why, and
 * the exact text some values encode to. A value with several cases is an object whose one known
 * key names the case, and fields without a name are keyed by position, such as _0 and _1. Most
 * tests run tables of texts or values through the two helpers below, one for the trip out and back
 * and one that turns a decoding result into a string.
 */
#include "link/LinkMessages.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

template <class T> T roundTrip(const T& v) { return LinkCoding::decode<T>(LinkCoding::encode(v)); }

// Gives "decoded" on success and the error's reason otherwise, so one string comparison covers
// both. Only LinkDecodingError is caught; another exception type would escape and fail the test.
template <class T> std::string decodeFailure(std::string_view text) {
    try {
        LinkCoding::decode<T>(text);
    } catch (const LinkDecodingError& e) {
        return e.reason();
    }
    return "decoded";
}

TEST(LinkCoding, EnvelopeExamplesDecodeAndRoundTrip) {
    auto frame = LinkCoding::decode<LinkFrame>(R"({"call":{"id":7,"_1":{"ping":{}}}})");
    auto* call = std::get_if<LinkFrame::call>(&frame.value);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->id, 7);
    EXPECT_TRUE(std::holds_alternative<LinkCall::ping>(call->body.value));
    // Both sides are parsed before comparing, so the order of keys in the encoded text does not
    // matter here.
    EXPECT_EQ(LinkCoding::parse(LinkCoding::encode(frame)), LinkCoding::parse(R"({"call":{"id":7,"_1":{"ping":{}}}})"));

    auto ok = LinkCoding::decode<LinkFrame>(R"({"reply":{"id":7,"_1":{"ok":{}}}})");
    EXPECT_EQ(ok, (LinkFrame{LinkFrame::reply{7, LinkReply{LinkReply::ok{}}}}));
    auto revoked = LinkCoding::decode<LinkFrame>(R"({"push":{"_0":{"revoked":{}}}})");
    EXPECT_EQ(revoked, (LinkFrame{LinkFrame::push{LinkPush{LinkPush::revoked{}}}}));
    EXPECT_EQ(LinkCoding::encode(LinkReply::fail("Open a workspace first.")),
              R"({"failure":{"_0":"Open a workspace first."}})");
}

// Keys that name no known case are ignored, and exactly one known key must remain. So ping with
// "later" decodes (one known), "later" alone fails (none), and ping with unpair fails (two). Case
// names are matched exactly, so "Ping" counts as unknown.
TEST(LinkCoding, EnumerationsWithValuesNeedExactlyOneCaseKey) {
    struct Case {
        const char* json;
        const char* outcome; // "decoded", the reason, or "" for any failure
    };
    // Optional fields may be missing or null, required ones may not: memory decodes with only a
    // limit, but not when empty. The value under a case key must be an object even for a case
    // without fields, so null and true fail for ping.
    const Case calls[] = {
        {R"({"ping":{}})", "decoded"},
        {R"({"ping":{"extra":1}})", "decoded"},
        {R"({"ping":{},"later":{}})", "decoded"},
        {R"({"later":{}})", "Invalid number of keys found, expected one."},
        {R"({})", "Invalid number of keys found, expected one."},
        {R"({"ping":{},"unpair":{}})", "Invalid number of keys found, expected one."},
        {R"({"Ping":{}})", "Invalid number of keys found, expected one."},
        {R"({"ping":null})", ""},
        {R"({"ping":true})", ""},
        {R"({"pause":{"EmployeeId":"e"}})", ""},
        {R"({"subscribe":{}})", "decoded"},
        {R"({"subscribe":{"workspaceId":null}})", "decoded"},
        {R"({"chat":{"employeeId":"e","text":"t"}})", ""},
        {R"({"pair":{"deviceName":"n","deviceModel":"m"}})", ""},
        {R"({"respond":{"itemId":"i","decision":{"approve":{"always":false}}}})", "decoded"},
        {R"({"respond":{"itemId":"i","decision":{"approve":{},"deny":{}}}})", "Invalid number of keys found, expected one."},
        {R"({"memory":{"limit":50}})", "decoded"},
        {R"({"memory":{}})", ""},
        {R"({"attach":{"employeeId":"e","name":"n","data":"not base64!"}})", ""},
    };
    for (const auto& c : calls) {
        auto got = decodeFailure<LinkCall>(c.json);
        // An empty outcome accepts whatever reason is given, so the wording of those errors is not
        // fixed by this test.
        if (std::string(c.outcome).empty())
            EXPECT_NE(got, "decoded") << c.json;
        else
            EXPECT_EQ(got, c.outcome) << c.json;
    }
    EXPECT_EQ(LinkCoding::decode<LinkCall>(R"({"subscribe":{"workspaceId":null}})"),
              (LinkCall{LinkCall::subscribe{}}));
    EXPECT_EQ(decodeFailure<LinkFrame>(R"({"call":{"id":7,"_1":{"ping":{}}},"push":{"_0":{"revoked":{}}}})"),
              "Invalid number of keys found, expected one.");
    EXPECT_EQ(decodeFailure<LinkFrame>(R"({"future":{}})"), "Invalid number of keys found, expected one.");
    // The unknown key is not looked into: its value is a number, not an object, and the frame
    // still decodes.
    EXPECT_EQ(decodeFailure<LinkFrame>(R"({"call":{"id":7,"_1":{"ping":{}}},"future":1})"), "decoded");
    EXPECT_NE(decodeFailure<LinkFrame>(R"({"reply":{"_1":{"ok":{}}}})"), "decoded");
    EXPECT_NE(decodeFailure<LinkFrame>(R"({"push":{}})"), "decoded");
}

TEST(LinkCoding, RepliesAndPushes) {
    const std::pair<const char*, bool> replies[] = {
        {R"({"ok":{}})", true},          {R"({"ok":null})", false},           {R"({"ok":true})", false},
        {R"({"attached":{"path":"a"}})", true}, {R"({"attached":{"_0":"a"}})", false},
        {R"({"pong":{"_0":0}})", true},   {R"({"pong":{"_0":1.25}})", true},
    };
    // The helper's result is turned into a yes or no first, since these tables say only whether a
    // text decodes.
    for (auto [json, ok] : replies) EXPECT_EQ(decodeFailure<LinkReply>(json) == "decoded", ok) << json;
    auto pong = LinkCoding::decode<LinkReply>(R"({"pong":{"_0":1.25}})");
    // 1.25 has an exact binary form, so it can be compared without a tolerance.
    EXPECT_EQ(std::get<LinkReply::pong>(pong.value).value.seconds, 1.25);

    const char* info = R"({"id":"s","name":"n","appVersion":"dev","protocolVersion":1})";
    auto home = LinkCoding::decode<LinkReply>(std::string(R"({"home":{"_0":{"server":)") + info +
                                              R"(,"workspaces":[],"snapshot":null,"live":[]}}})");
    EXPECT_FALSE(std::get<LinkReply::home>(home.value).value.snapshot);
    // The same reply without its snapshot and live fields is refused, while above an explicit null
    // snapshot is read as absent.
    EXPECT_NE(decodeFailure<LinkReply>(std::string(R"({"home":{"_0":{"server":)") + info + R"(,"workspaces":[]}}})"),
              "decoded");

    // The picture travels as base64, so "AAEC" is accepted and "%%%" is not. The second row names
    // two known cases and fails for that reason.
    const std::pair<const char*, bool> pushes[] = {
        {R"({"revoked":{}})", true},
        {R"({"revoked":{},"snapshot":{}})", false},
        {R"({"browserFrame":{"jpeg":"AAEC","employeeId":"e"}})", true},
        {R"({"browserFrame":{"employeeId":"e"}})", false},
        {R"({"browserFrame":{"employeeId":"e","jpeg":"%%%"}})", false},
        {R"({"browsers":{"_0":[]}})", true},
    };
    for (auto [json, ok] : pushes) EXPECT_EQ(decodeFailure<LinkPush>(json) == "decoded", ok) << json;
}

TEST(LinkCoding, EveryCallRoundTrips) {
    LinkTaskDraft draft{"Title", "", std::nullopt, 1, LinkTaskStatus::todo, std::string("p")};
    // Calls with optional fields appear with different ones filled in or left out, so a field lost
    // or mixed up with its neighbour shows up as an unequal result. A new kind of call has to be
    // added here by hand to be covered.
    std::vector<LinkCall> calls = {
        {LinkCall::pair{{std::string("s"), std::nullopt, "Phone", "Model"}}},
        {LinkCall::unpair{}},
        {LinkCall::ping{}},
        {LinkCall::subscribe{std::string("w")}},
        {LinkCall::subscribe{}},
        {LinkCall::transcript{"e", std::string("s"), std::nullopt, 50}},
        {LinkCall::unwatchTranscript{}},
        {LinkCall::sessions{"e", std::string("p")}},
        {LinkCall::chat{"e", "hi", std::nullopt, std::string("p"), true}},
        {LinkCall::newChat{"e", std::nullopt}},
        {LinkCall::archiveChat{"s"}},
        {LinkCall::interrupt{"e", std::string("s")}},
        {LinkCall::pause{"e"}},
        {LinkCall::resume{"e"}},
        {LinkCall::respond{"i", {LinkDecision::approve{std::string("n"), true}}}},
        {LinkCall::respond{"i", {LinkDecision::deny{}}}},
        {LinkCall::respond{"i", {LinkDecision::answer{"yes"}}}},
        {LinkCall::respond{"i", {LinkDecision::dismiss{}}}},
        {LinkCall::reply{"i", "text"}},
        {LinkCall::approveHire{"i"}},
        {LinkCall::markRead{"i"}},
        {LinkCall::resolvedInbox{20}},
        {LinkCall::task{"t"}},
        {LinkCall::createTask{draft}},
        {LinkCall::setTaskStatus{"t", LinkTaskStatus::inReview}},
        {LinkCall::comment{"t", "b"}},
        {LinkCall::runRoutine{"r"}},
        {LinkCall::setRoutineEnabled{"r", false}},
        {LinkCall::memory{std::string("q"), 5}},
        {LinkCall::docs{}},
        {LinkCall::file{"/a", std::string("p")}},
        {LinkCall::watchBrowser{}},
        {LinkCall::attach{"e", "n.txt", Bytes{1, 2, 3}}},
        {LinkCall::models{}},
        {LinkCall::setModel{"e", "m", std::nullopt, true}},
    };
    for (const auto& c : calls) {
        EXPECT_EQ(roundTrip(c), c) << LinkCoding::encode(c);
        // The hash must depend only on the contents, so a decoded copy gives the same value as the
        // original.
        EXPECT_EQ(linkHash(roundTrip(c)), linkHash(c));
    }
    EXPECT_EQ(LinkCoding::encode(LinkCall{LinkCall::watchBrowser{}}), R"({"watchBrowser":{}})");
    // Keys come out in alphabetical order, with decision before itemId, and an absent optional is
    // left out instead of written as null.
    EXPECT_EQ(LinkCoding::encode(LinkCall{LinkCall::respond{"i", {LinkDecision::approve{std::nullopt, false}}}}),
              R"({"respond":{"decision":{"approve":{"always":false}},"itemId":"i"}})");
    // Default values are enough here, because the feature is checked by the kind of call. Calls
    // that need no feature, such as ping, return nothing.
    EXPECT_EQ(LinkCall{LinkCall::file{}}.feature(), "docs");
    EXPECT_EQ(LinkCall{LinkCall::setModel{}}.feature(), "models");
    EXPECT_EQ(LinkCall{LinkCall::watchBrowser{}}.feature(), "browsers");
    EXPECT_EQ(LinkCall{LinkCall::attach{}}.feature(), "attachments");
    EXPECT_FALSE(LinkCall{LinkCall::ping{}}.feature());
    EXPECT_FALSE(LinkCall{LinkCall::chat{}}.feature());
}

TEST(LinkCoding, HellosAndPairRequest) {
    EXPECT_EQ(LinkCoding::encode(LinkPairRequest{std::nullopt, std::nullopt, "n", "m"}),
              R"({"deviceModel":"m","deviceName":"n"})");
    auto req = LinkCoding::decode<LinkPairRequest>(R"({"secret":null,"deviceName":"n","deviceModel":"m"})");
    EXPECT_FALSE(req.secret);
    EXPECT_NE(decodeFailure<ClientHello>(R"({"v":1,"deviceId":"d","staticKey":"AA==","ephemeralKey":"AA=="})"),
              "decoded");
    EXPECT_NE(decodeFailure<ServerHello>(
                  R"({"v":1,"serverId":"s","serverName":"n","staticKey":"","ephemeralKey":"","nonce":""})"),
              "decoded");
    // Bytes are written as padded base64: three bytes fill one group of four characters, while a
    // single byte needs two padding signs.
    EXPECT_EQ(LinkCoding::encode(Bytes{1, 2, 3}), "\"AQID\"");
    EXPECT_EQ(LinkCoding::encode(Bytes{1}), "\"AQ==\"");
    EXPECT_EQ(LinkFeature::all.size(), 4u);
    // The order is part of the expectation, as vectors compare element by element.
    EXPECT_EQ(LinkFeature::allNames(), (std::vector<std::string>{"docs", "browsers", "attachments", "models"}));
}

TEST(LinkCoding, DatesAreSecondsWithTheirFraction) {
    EXPECT_EQ(LinkCoding::encode(LinkDate{1.5}), "1.5");
    EXPECT_EQ(LinkCoding::decode<LinkDate>("1.5").seconds, 1.5);
    // Near 1.7 billion a double still resolves steps well below a microsecond, so the encoder must
    // write enough digits to give back the very same value.
    LinkDate precise{1700000000.123456};
    EXPECT_EQ(roundTrip(precise), precise);
    EXPECT_EQ(LinkDate::fromTimestamp(fromMillis(1500)).seconds, 1.5);
    EXPECT_EQ(LinkDate{2.25}.toTimestamp(), fromMillis(2250));
}

TEST(LinkCoding, NonFiniteNumbersAreRefused) {
    LinkTheme theme = LinkTheme::defaultTheme();
    // JSON has no way to write NaN or infinity, so encoding must throw instead of producing text
    // that a reader would reject.
    theme.grain = std::nan("");
    EXPECT_THROW(LinkCoding::encode(theme), LinkEncodingError);
    theme.grain = INFINITY;
    EXPECT_THROW(LinkCoding::encode(theme), LinkEncodingError);
}

TEST(LinkCoding, InvalidUtf8IsRepairedNotRefused) {
    // The byte FF never occurs in valid UTF-8. It is replaced by U+FFFD, whose bytes are EF BF BD,
    // and the text around it is kept.
    LinkUpdate u{"u", std::nullopt, std::string("bad \xff byte"), {1}};
    auto text = LinkCoding::encode(u);
    EXPECT_EQ(LinkCoding::decode<LinkUpdate>(text).body, "bad \xEF\xBF\xBD byte");
}

TEST(LinkCoding, EscapedSlashesAndAnyKeyOrderAreRead) {
    // The raw string passes the backslashes on to the parser, where \/ is a legal way to write a
    // slash.
    auto doc = LinkCoding::decode<LinkDoc>(
        R"({ "shared" : true, "size": 3, "modified": 0, "relativePath": "a\/b.md", "path": "\/x\/a\/b.md" })");
    EXPECT_EQ(doc.path, "/x/a/b.md");
    EXPECT_EQ(doc.name(), "b.md");
    // Only the "a" of the relative path a/b.md is returned, not the folder /x/a of the full path.
    EXPECT_EQ(doc.folder(), "a");
}

} // namespace
} // namespace didid
