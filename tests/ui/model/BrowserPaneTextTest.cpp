// The live browser view's texts and marks, from an address, a title and a name.

#include "ui/model/BrowserPaneText.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

namespace bp = browserpane;

TEST(BrowserPaneText, SubtitleAndAddressFollowTheAddress) {
    struct Case {
        const char* title;
        const char* url;
        const char* subtitle;
        // Either the host and the path are filled, or the third value holds the whole text for an
        // address with no web host.
        bp::Address address;
    };
    const Case cases[] = {
        {"", "", "Nothing open yet", {"", "", "about:blank"}},
        {"", "about:blank", "Nothing open yet", {"", "", "about:blank"}},
        {"Docs", "about:blank", "Docs", {"", "", "about:blank"}},
        {"Pricing", "https://www.example.com/plans?tier=pro", "Pricing", {"example.com", "/plans?tier=pro", ""}},
        {"", "https://www.example.com/plans?tier=pro", "example.com", {"example.com", "/plans?tier=pro", ""}},
        {"", "https://example.com/", "example.com", {"example.com", "", ""}},
        {"", "https://example.com", "example.com", {"example.com", "", ""}},
        {"", "https://example.com/?q=1", "example.com", {"example.com", "/?q=1", ""}},
        {"", "data:text/html,hi", "data:text/html,hi", {"", "", "data:text/html,hi"}},
        {"", "not an address", "not an address", {"", "", "not an address"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(bp::subtitle(c.title, c.url), QString(c.subtitle));
        EXPECT_EQ(bp::address(c.url), c.address);
    }
}

TEST(BrowserPaneText, OnlyWebAddressesLeaveForTheCeosBrowser) {
    struct Case {
        const char* url;
        bool opens;
        const char* symbol;
    };
    // The scheme is compared whole and without regard to case. The lock stands for https alone;
    // the globe covers plain http and also addresses that don't open outside, so the symbol
    // doesn't tell whether one opens.
    const Case cases[] = {
        {"http://example.com/a", true, "globe"},
        {"https://example.com/a", true, "lock.fill"},
        {"HTTPS://example.com/a", true, "lock.fill"},
        // Schemes that merely begin with "http" are no web addresses.
        {"httpx://example.com/a", false, "globe"},
        {"http-evil:payload", false, "globe"},
        {"https+x://example.com", false, "globe"},
        {"data:text/html,hi", false, "globe"},
        {"javascript:alert(1)", false, "globe"},
        {"file:///etc/passwd", false, "globe"},
        {"", false, "globe"},
        {"about:blank", false, "globe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(bp::opensOutside(c.url), c.opens);
        EXPECT_EQ(bp::schemeSymbol(c.url), QString(c.symbol));
    }
}

TEST(BrowserPaneText, NamesAndControlTexts) {
    EXPECT_EQ(bp::firstName("Iris Chen"), "Iris");
    // Leading and repeated spaces are skipped, so the first name isn't an empty piece before them.
    EXPECT_EQ(bp::firstName("  Iris   Chen "), "Iris");
    EXPECT_EQ(bp::firstName("Cher"), "Cher");
    // With no word to take, the name comes back unchanged instead of empty.
    EXPECT_EQ(bp::firstName("   "), "   ");
    EXPECT_EQ(bp::title("Iris"), QString::fromUtf8("Iris\u2019s browser"));
    EXPECT_EQ(bp::statusLine(false, "Iris", "Clicked Sign in"), "Clicked Sign in");
    // While the user has control, the last action is passed in but not shown.
    EXPECT_EQ(bp::statusLine(true, "Iris", "Clicked Sign in"),
              QString::fromUtf8("You\u2019re in control \u2014 Iris waits until you hand it back"));
    EXPECT_EQ(bp::controlLabel(false), "Take control");
    EXPECT_EQ(bp::controlLabel(true), "Hand back");
    EXPECT_EQ(bp::controlHelp(false, "Iris"), "Use the page yourself; Iris waits until you hand it back");
    EXPECT_EQ(bp::controlHelp(true, "Iris"), "Let Iris continue");
    // The button and the window title use the whole name.
    EXPECT_EQ(bp::buttonHelp("Iris Chen", false, false), QString::fromUtf8("Watch Iris Chen\u2019s browser live"));
    // The two flags choose the wording: neither offers to watch, the first alone offers to hide,
    // and both together offer to bring the browser forward.
    EXPECT_EQ(bp::buttonHelp("Iris Chen", true, false), QString::fromUtf8("Hide Iris Chen\u2019s browser"));
    EXPECT_EQ(bp::buttonHelp("Iris Chen", true, true), QString::fromUtf8("Bring Iris Chen\u2019s browser forward"));
    EXPECT_EQ(bp::windowTitle("Iris Chen"), QString::fromUtf8("Iris Chen\u2019s browser"));
}

TEST(BrowserPaneText, LiveForTwentySecondsOrWhileLoading) {
    struct Case {
        bool loading;
        // Milliseconds since the last activity.
        qint64 ago;
        bool live;
    };
    // The limit itself is outside: 19,900 is live and 20,000 is not. Loading overrides age, so a
    // page still loading after 60,000 stays live.
    const Case cases[] = {{false, 0, true},       {false, 19'900, true}, {false, 20'000, false},
                          {false, 60'000, false}, {true, 60'000, true}};
    // Now is fixed at 100,000 and the age is taken off it, so an age of 19,900 passes 80,100 as
    // the earlier time.
    for (const auto& c : cases) EXPECT_EQ(bp::isLive(c.loading, 100'000 - c.ago, 100'000), c.live) << c.ago;
}

} // namespace
} // namespace didid::test
