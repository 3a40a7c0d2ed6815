/*
 * Checks that a pairing link survives being written and read back, which inputs its parser
 * refuses, and how the six-digit code is made, cleaned and shown. Links built by url() go back
 * through fromUrl, while hand-written ones probe single rules around a valid key. The last test
 * covers the URL-safe base64 that carries the key inside those links.
 */
#include "link/LinkCrypto.h"
#include "link/LinkPairing.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

// The name holds a space, an apostrophe, & and #, which could split or end the query if url()
// wrote them unescaped.
LinkPairingPayload sample() {
    return LinkPairingPayload{"srv-1", "Ana's computer & co #1", LinkIdentity().publicKey(), "c2VjcmV0LXNlY3JldA",
                              {"192.168.1.20", "10.0.0.5"}, 47330};
}

TEST(LinkPairingPayload, LinkRoundTripsThroughThePhoneParser) {
    auto p = sample();
    auto url = p.url();
    EXPECT_TRUE(url.starts_with("didid://pair?v=1&id=srv-1&n="));
    // 32 key bytes are 256 bits, and at 6 bits a character that takes 43 characters with no
    // padding.
    auto k = url.substr(url.find("&k=") + 3);
    EXPECT_EQ(k.substr(0, k.find('&')).size(), 43u);
    EXPECT_EQ(LinkPairingPayload::fromUrl(url), p);
    EXPECT_EQ(LinkPairingPayload::fromString("  \n" + url + " \n"), p);

    // An empty name written by url() reads back empty, whereas a link without n gives Mac.
    auto empty = p;
    empty.hosts.clear();
    empty.serverName = "";
    EXPECT_NE(empty.url().find("&h=&p="), std::string::npos);
    EXPECT_EQ(LinkPairingPayload::fromUrl(empty.url()), empty);
}

TEST(LinkPairingPayload, ParserCases) {
    auto key = base64URL(LinkIdentity().publicKey());
    auto base = [&](std::string port) { return "didid://pair?id=s&k=" + key + "&s=x&p=" + port; };
    struct Case {
        std::string url;
        bool parses;
    };
    // Scheme and host are matched by case; id, k and s must be present, and the port must fit in
    // 16 bits.
    const Case cases[] = {
        {base("47330"), true},
        {base("+47330"), true},
        {base("65535"), true},
        {base("0"), true},
        {base("65536"), false},
        {base("-1"), false},
        {base(" 1"), false},
        {base(""), false},
        {"DIDID://pair?id=s&k=" + key + "&s=x&p=1", false},
        {"didid://Pair?id=s&k=" + key + "&s=x&p=1", false},
        {"didid://pair?k=" + key + "&s=x&p=1", false},
        {"didid://pair?id=s&s=x&p=1", false},
        {"didid://pair?id=s&k=" + key + "&p=1", false},
        {"didid://pair?id=s&k=" + key + "=&s=x&p=1", true},       // padded key
        {"didid://pair?id=s&k=" + key.substr(0, 40) + "&s=x&p=1", false}, // 30 bytes
        {"didid://pair?id=s&k=" + key + "AAAA&s=x&p=1", false},     // 35 bytes
        {"not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LinkPairingPayload::fromUrl(c.url).has_value(), c.parses) << c.url;

    auto p = LinkPairingPayload::fromUrl("didid://pair?id=&k=" + key + "&s=a+b&p=1&n=x&n=y&h=a,,b,&id=other");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->serverId, "");        // the first item wins
    EXPECT_EQ(p->secret, "a+b");       // "+" is never a space
    EXPECT_EQ(p->serverName, "x");
    EXPECT_EQ(p->hosts, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(LinkPairingPayload::fromUrl(base("1"))->serverName, "Mac");
    EXPECT_EQ(LinkPairingPayload::fromUrl("didid://pair?id=s&k=" + key + "&s=x&p=1&n")->serverName, "Mac");
}

TEST(LinkPairingCode, MakeNormalizeDisplay) {
    for (int i = 0; i < 200; ++i) {
        auto c = LinkPairingCode::make();
        ASSERT_EQ(c.size(), 6u);
        for (char ch : c) ASSERT_TRUE(ch >= '0' && ch <= '9');
    }
    EXPECT_EQ(LinkPairingCode::normalize("12a3-4 56"), "123456");
    EXPECT_EQ(LinkPairingCode::display("12a3-4 56"), "123 456");
    EXPECT_EQ(LinkPairingCode::display("123-45"), "12345");
    // Numbers of other scripts are kept as they are, so they do not equal ASCII digits.
    EXPECT_EQ(LinkPairingCode::normalize("١٢٣ 456"), "١٢٣456");
    // Grouping counts characters, not bytes: these six take nine bytes in UTF-8, yet the gap falls
    // after the third.
    EXPECT_EQ(LinkPairingCode::display("١٢٣456"), "١٢٣ 456");
}

TEST(LinkPairing, Base64Url) {
    // Repeated 0xFB yields the 6-bit values 62 and 63, the two that standard base64 writes as +
    // and /.
    Bytes key(32, 0xFB);
    auto s = base64URL(key);
    EXPECT_EQ(s.size(), 43u);
    EXPECT_EQ(s.find_first_of("+/="), std::string::npos);
    EXPECT_EQ(dataFromBase64URL(s), key);
    EXPECT_FALSE(dataFromBase64URL("ab cd"));
}

} // namespace
} // namespace didid
