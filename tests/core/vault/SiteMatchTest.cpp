#include "core/vault/SiteMatch.h"

#include <gtest/gtest.h>

using namespace didid;
using Strings = std::vector<std::string>;

TEST(VaultSites, Normalize) {
    struct Case {
        const char* typed;
        // Text without a usable host gives nullopt, so blank input can't turn into a host that is
        // then compared.
        std::optional<std::string> host;
    } cases[] = {
        {"  WWW.GitHub.com/login?next=/ ", "github.com"},
        {"http://localhost:8080/app", "localhost"},
        {"https://user:pw@Mail.Example.co.uk:443/#x", "mail.example.co.uk"},
        {"192.168.1.10", "192.168.1.10"},
        {"github.com\r", "github.com"},
        {"intranet", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"https://", std::nullopt},
        {"exa mple.com", std::nullopt},
        {"https://bad host.com", std::nullopt},
        {"ftp://files.example.com", "files.example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(VaultSites::normalize(c.typed), c.host);
    }
}

TEST(VaultSites, ParseSplitsAndDropsRepeats) {
    EXPECT_EQ(VaultSites::parse("github.com, gitlab.com\nwww.github.com"),
              (Strings{"github.com", "gitlab.com"}));
    // A piece that is no host is skipped without failing the others, and the carriage return is
    // trimmed from the last one.
    EXPECT_EQ(VaultSites::parse("intranet,,  example.org\r\n"), (Strings{"example.org"}));
    EXPECT_EQ(VaultSites::parse("a.com\tb.com"), Strings{}); // a tab does not split; the piece is no host
    EXPECT_EQ(VaultSites::parse(""), Strings{});
}

TEST(VaultSites, Within) {
    EXPECT_TRUE(VaultSites::within("github.com", "github.com"));
    EXPECT_TRUE(VaultSites::within("gist.github.com", "github.com"));
    // A plain suffix comparison would accept this one; the suffix must start right after a dot.
    EXPECT_FALSE(VaultSites::within("evilgithub.com", "github.com"));
    // The relation runs one way: a site saved for a subdomain does not cover its parent.
    EXPECT_FALSE(VaultSites::within("github.com", "gist.github.com"));
}

TEST(VaultSites, SignInHosts) {
    EXPECT_EQ(VaultSites::signInHosts({"gmail.com"}), Strings{"accounts.google.com"});
    // The main domain already covers its own sign-in host.
    EXPECT_EQ(VaultSites::signInHosts({"google.com"}), Strings{});
    // A subdomain is enough to select the domain's sign-in hosts. The comparison also fixes their
    // order.
    EXPECT_EQ(VaultSites::signInHosts({"eu.outlook.com"}),
              (Strings{"login.live.com", "login.microsoftonline.com"}));
    // Only hosts not yet covered by the list are returned, and accounts.google.com is already in
    // it.
    EXPECT_EQ(VaultSites::signInHosts({"gmail.com", "accounts.google.com"}), Strings{});
    EXPECT_EQ(VaultSites::signInHosts({"gmail.com", "youtube.com"}), Strings{"accounts.google.com"});
    // live.com covers login.live.com as a subdomain, so just the other host of the pair is left.
    EXPECT_EQ(VaultSites::signInHosts({"live.com"}), Strings{"login.microsoftonline.com"});
    EXPECT_EQ(VaultSites::signInHosts({"x.com"}), Strings{"twitter.com"});
    EXPECT_EQ(VaultSites::signInHosts({}), Strings{});
    EXPECT_EQ(VaultSites::signInHosts({"example.com"}), Strings{});
}

TEST(VaultSites, Matches) {
    EXPECT_TRUE(VaultSites::matches("www.app.github.com", {"github.com"}));
    EXPECT_TRUE(VaultSites::matches("GitHub.com", {"github.com"}));
    // Neither host lies within the other; they match because accounts.google.com is a sign-in host
    // of gmail.com.
    EXPECT_TRUE(VaultSites::matches("accounts.google.com", {"gmail.com"}));
    EXPECT_FALSE(VaultSites::matches("accounts.google.com", {"example.com"}));
    EXPECT_FALSE(VaultSites::matches("notgithub.com", {"github.com"}));
    EXPECT_FALSE(VaultSites::matches(std::nullopt, {"github.com"}));
    EXPECT_FALSE(VaultSites::matches("", {"github.com"}));
    EXPECT_FALSE(VaultSites::matches("github.com", {}));
}

TEST(VaultSites, Secure) {
    struct Case {
        std::optional<std::string> url;
        bool secure;
    } cases[] = {
        {"https://example.com/login", true},
        {"https://10.0.0.1:8443", true},
        {"http://localhost:3000/x", true},
        {"http://localhost", true},
        {"http://127.0.0.1:8080", true},
        {"http://example.com", false},
        {"http://[::1]:8080/", false},
        {"http://127.0.0.2", false},
        {"ftp://localhost", false},
        {"file:///etc/passwd", false},
        {"localhost:3000", false},
        {"example.com", false},
        {std::nullopt, false},
        {"HTTPS://example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("<none>"));
        EXPECT_EQ(VaultSites::secure(c.url), c.secure);
    }
}

TEST(VaultSitesFaults, WwwIsRemovedBeforeTheDotRuleIsChecked) {
    // "www.com" once became the site "com", matching every .com host, and "www." an empty
    // site that matched far more: a password offered on unrelated sites.
    struct Case {
        const char* typed;
        std::optional<std::string> host;
    } cases[] = {
        {"www.com", std::nullopt},        {"www.", std::nullopt},        {"https://www./x", std::nullopt},
        {"www.localhost", "localhost"},   {".com", std::nullopt},        {"example.com.", std::nullopt},
        {"a..b", std::nullopt},           {"www.example.com", "example.com"}, {"www.www.example.com", "www.example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(VaultSites::normalize(c.typed), c.host);
    }
    EXPECT_TRUE(VaultSites::parse("www.com, www., com").empty());
    // Sites stored before the check are not taken as matching everything.
    EXPECT_FALSE(VaultSites::matches(std::string("evil.com"), Strings{"com"}));
    EXPECT_FALSE(VaultSites::matches(std::string("evil.com"), Strings{""}));
    EXPECT_FALSE(VaultSites::matches(std::string("www."), Strings{""}));
    EXPECT_FALSE(VaultSites::matches(std::string("www."), Strings{"example.com"}));
    EXPECT_TRUE(VaultSites::matches(std::string("www.example.com"), Strings{"example.com"}));
}
