/*
 * Checks the string rules around the browser without opening one: how typed text becomes an
 * address, which addresses may load, how an employee's id becomes a data store id, and how values
 * are quoted into scripts. The tables pair each input with its expected answer.
 */
#include "browser/BrowserAddress.h"
#include "browser/BrowserScripts.h"

#include <gtest/gtest.h>

using namespace didid;

TEST(BrowserAddress, AgentTextBecomesAnAddress) {
    struct Case {
        const char* raw;
        const char* address;
    } cases[] = {
        {"example.com", "https://example.com"},
        {"  example.com/path?x=1\n", "https://example.com/path?x=1"},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/a"},
        {"about:blank", "about:blank"},
        {"data:text/html,hi", "data:text/html,hi"},
        {"best pizza", "https://search.test/?q=best%20pizza"},
        {"localhost:3000", "https://search.test/?q=localhost:3000"},
        {"caf\xc3\xa9 & more", "https://search.test/?q=caf%C3%A9%20&%20more"},
        {"file:///etc/passwd", "file:///etc/passwd"},
    };
    // A scheme the table knows is kept, a dotted name gets https, and the rest becomes a search in
    // percent-encoded UTF-8. resolve() leaves file: alone; refusing it is the job of openable(),
    // tested next.
    for (auto& c : cases) EXPECT_EQ(BrowserAddress::resolve(c.raw, "search.test"), c.address) << c.raw;
}

TEST(BrowserAddress, OnlyWebPagesOpen) {
    struct Case {
        const char* url;
        bool main, sub;
    } cases[] = {
        {"https://example.com/", true, true},  {"HTTP://example.com/", true, true},
        {"data:text/html,x", true, true},      {"about:blank", true, true},
        {"about:srcdoc", false, true},         {"blob:https://example.com/1", false, true},
        {"file:///etc/passwd", false, false},  {"chrome://version", false, false},
        {"view-source:https://a.b", false, false}, {"javascript:alert(1)", false, false},
        {"qrc:/x.qml", false, false},          {"about:config", false, false},
    };
    for (auto& c : cases) {
        // The flag is true for the page itself and false for a frame inside it: about:srcdoc and
        // blob: may load only in a frame.
        EXPECT_EQ(BrowserAddress::openable(c.url, true), c.main) << c.url;
        EXPECT_EQ(BrowserAddress::openable(c.url, false), c.sub) << c.url;
    }
}

TEST(BrowserAddress, DataStoreIdIsTheUuidOrANameBasedOne) {
    EXPECT_EQ(BrowserAddress::dataStoreID("0190A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B"), "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
    auto id = BrowserAddress::dataStoreID("employee-7");
    EXPECT_EQ(id, BrowserAddress::dataStoreID("employee-7"));
    EXPECT_NE(id, BrowserAddress::dataStoreID("employee-8"));
    ASSERT_EQ(id.size(), 36u);
    // In a UUID's text, index 14 holds the version, 5 for a name-based one, and index 19 the
    // variant, whose top bits 10 allow only 8, 9, a or b.
    EXPECT_EQ(id[14], '5');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
}

TEST(BrowserScripts, ValuesEnterAsStringLiterals) {
    EXPECT_EQ(BrowserScripts::js("plain"), "\"plain\"");
    EXPECT_EQ(BrowserScripts::js("a\"b\\c\n</script>"), "\"a\\\"b\\\\c\\n</script>\"");
    // One invalid UTF-8 byte empties the whole literal; the readable part is not kept.
    EXPECT_EQ(BrowserScripts::js(std::string("bad \xff byte")), "\"\"");
    // A password full of quotes never leaves its literal.
    auto script = BrowserScripts::fillLogin("u", "\");alert(1);(\"", std::nullopt, std::nullopt, true, {"a.b"});
    EXPECT_NE(script.find("P=\"\\\");alert(1);(\\\"\""), std::string::npos);
}
