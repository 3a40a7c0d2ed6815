/*
 * Checks approval grants, notifications and update posts: how fresh values are filled in, how
 * grants are matched against tool calls, and how records survive a trip through a database row.
 * The grant tests build grants with a fixed clock and pass them through a small loop that asks
 * checkGrant for a verdict and records when a grant is used up. The row tests encode a valid
 * record, change or drop one column, and expect decoding either to accept the gap or to throw
 * DecodingError. Nothing is shared between tests except the constant time, so they can run in any
 * order.
 */
#include "core/model/Grant.h"
#include "core/model/Notification.h"
#include "core/model/UpdatePost.h"
#include "core/model/Vault.h"
#include "core/record/Codec.h"

#include <gtest/gtest.h>

using namespace didid;

namespace {

// One fixed instant serves both as creation time and as the default time of checking, so the
// expiry tests can place a limit exactly before, on or after it.
const Timestamp kNow = fromMillis(1'700'000'000'000);

// Builds a grant for employee "e1". The hash and the expiry default to absent, so a test passes
// them just when its rule depends on them.
ApprovalGrant grant(GrantScope scope, std::string tool = "Bash", std::optional<std::string> hash = std::nullopt,
                    std::optional<Timestamp> expiresAt = std::nullopt) {
    // Each call makes its own clock at the same instant, so two grants share createdAt and can
    // differ only in what make generates, such as the id.
    ManualClock clock(kNow);
    return ApprovalGrant::make("e1", std::move(tool), std::move(hash), scope, expiresAt, clock);
}

// Goes through grants the way the office service does, spending a `once` grant it uses.
bool allowed(std::vector<ApprovalGrant>& grants, std::string_view employee, std::string_view tool,
             std::string_view input, Timestamp now = kNow) {
    // The input is hashed once up front, since grants hold a digest to compare with and not the
    // input itself.
    auto digest = grantInputDigest(input);
    for (auto& g : grants) {
        // The first grant that covers the call decides. The break under doesNotApply leaves just
        // the switch, so the loop moves on to the next grant.
        switch (checkGrant(g, employee, tool, digest, now)) {
        case GrantVerdict::allows: return true;
        // The verdict reports that the grant is used up, but storing that is the caller's job.
        // Without this assignment a second identical call would be allowed again. It works because
        // g is a reference into the caller's vector.
        case GrantVerdict::allowsOnceAndIsSpent: g.used = true; return true;
        case GrantVerdict::doesNotApply: break;
        }
    }
    return false;
}

} // namespace

TEST(ApprovalGrant, Initialiser) {
    auto a = grant(GrantScope::forever), b = grant(GrantScope::forever);
    EXPECT_FALSE(a.used);
    EXPECT_EQ(a.createdAt, kNow);
    // The id begins with its creation time in milliseconds as 48 bits of hex: 1700000000000 is
    // 018bcfe56800, which the hyphen splits into "018bcfe5-6800".
    EXPECT_EQ(a.id.substr(0, 13), "018bcfe5-6800");
    // Both grants were made in the same millisecond, so the difference must come from the part of
    // the id after the time.
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
}

// The digest is the first 16 hex digits of the SHA-256 of the input text, taken byte for byte, so
// " -a" added to a command gives another digest.
TEST(ApprovalGrant, InputDigest) {
    // SHA-256("{}") = 44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a
    EXPECT_EQ(grantInputDigest("{}"), "44136fa355b3678a");
    EXPECT_EQ(grantInputDigest(""), "e3b0c44298fc1c14");
    EXPECT_NE(grantInputDigest(R"({"command":"ls"})"), grantInputDigest(R"({"command":"ls -a"})"));
}

TEST(ApprovalGrant, OnceCoversOneMatchingCallOnce) {
    std::string input = R"({"command":"ls"})";
    std::vector<ApprovalGrant> grants = {grant(GrantScope::once, "Bash", grantInputDigest(input))};
    // A call with different input is refused and must not use up the grant, or the matching call
    // on the next line would fail.
    EXPECT_FALSE(allowed(grants, "e1", "Bash", R"({"command":"rm -rf /"})"));
    EXPECT_TRUE(allowed(grants, "e1", "Bash", input));
    EXPECT_TRUE(grants[0].used);
    EXPECT_FALSE(allowed(grants, "e1", "Bash", input));

    // A once grant without a digest never allows anything.
    std::vector<ApprovalGrant> noHash = {grant(GrantScope::once)};
    EXPECT_FALSE(allowed(noHash, "e1", "Bash", "{}"));
}

// Forever and session grants carry no digest here, so the input plays no part, and using them
// leaves the used flag alone.
TEST(ApprovalGrant, StandingGrantsCoverAnyInputOfExactlyThatTool) {
    for (auto scope : {GrantScope::forever, GrantScope::session}) {
        std::vector<ApprovalGrant> grants = {grant(scope)};
        EXPECT_TRUE(allowed(grants, "e1", "Bash", "{}"));
        EXPECT_TRUE(allowed(grants, "e1", "Bash", R"({"command":"anything"})"));
        EXPECT_FALSE(grants[0].used);
        // The tool name must match in full and in case: a longer name, a shorter one and a
        // lower-case one are all refused.
        for (auto other : {"bash", "Bash2", "Bas", "Write"}) EXPECT_FALSE(allowed(grants, "e1", other, "{}")) << other;
        // The grant was made for "e1", so the same tool called by another employee is not covered.
        EXPECT_FALSE(allowed(grants, "e2", "Bash", "{}"));
    }
}

TEST(ApprovalGrant, Expiry) {
    std::vector<ApprovalGrant> past = {grant(GrantScope::forever, "Bash", std::nullopt, kNow - std::chrono::seconds(1))};
    EXPECT_FALSE(allowed(past, "e1", "Bash", "{}"));
    // The limit itself still counts as valid: a grant that expires at kNow works at kNow, while
    // one that expired a second earlier does not.
    std::vector<ApprovalGrant> atNow = {grant(GrantScope::forever, "Bash", std::nullopt, kNow)};
    EXPECT_TRUE(allowed(atNow, "e1", "Bash", "{}"));
    std::vector<ApprovalGrant> future = {
        grant(GrantScope::once, "Bash", grantInputDigest("{}"), kNow + std::chrono::hours(1))};
    // Time left on the grant does not loosen the digest check, and this refused call leaves the
    // grant unspent for the next one.
    EXPECT_FALSE(allowed(future, "e1", "Bash", R"({"x":1})"));
    EXPECT_TRUE(allowed(future, "e1", "Bash", "{}"));
}

// A login's grant is keyed by the item's id, through the tool name that vaultLoginToolName builds
// from it, and never by the display name, which can repeat or change.
TEST(ApprovalGrant, VaultGrantsStayWithTheirLogin) {
    ManualClock clock(kNow);
    auto github = VaultItem::make("item-1", "c1", "GitHub", {"github.com"}, Bytes{1, 2, 3}, false, false, clock);
    // "Always" for the GitHub login, granted as the permission item's tool name.
    std::vector<ApprovalGrant> grants = {grant(GrantScope::forever, vaultLoginToolName(github.id))};
    EXPECT_TRUE(allowed(grants, "e1", vaultLoginToolName(github.id), "{}"));

    // Another login that happens to bear the same name inherits nothing, and neither
    // does a new login made after the first was deleted.
    auto sameName = VaultItem::make("item-2", "c1", "GitHub", {"github.com"}, Bytes{4}, false, false, clock);
    EXPECT_FALSE(allowed(grants, "e1", vaultLoginToolName(sameName.id), "{}"));
    // The display phrase names no login and so matches no grant.
    EXPECT_FALSE(allowed(grants, "e1", vaultLoginPhrase("GitHub"), "{}"));

    // A rename keeps the grant with the login it was made for.
    github.name = "GitHub (work)";
    EXPECT_TRUE(allowed(grants, "e1", vaultLoginToolName(github.id), "{}"));

    // The id can be read back out of the tool name stored in the grant. An ordinary tool name, or
    // the bare prefix "vault:" with no id behind it, yields nothing.
    EXPECT_EQ(vaultLoginItemId(grants[0].toolPattern), "item-1");
    EXPECT_FALSE(vaultLoginItemId("Bash"));
    EXPECT_FALSE(vaultLoginItemId("vault:"));
    EXPECT_EQ(vaultLoginPhrase("GitHub"), "the GitHub login from the vault");
}

TEST(ApprovalGrant, RowFormAndStrictDecoding) {
    auto g = grant(GrantScope::once, "Bash", "0123456789abcdef");
    Row row = encodeRow(g);
    EXPECT_EQ(columnNames<ApprovalGrant>(), (std::vector<std::string>{"id", "employeeId", "toolPattern", "inputHash",
                                                                      "scope", "used", "createdAt", "expiresAt"}));
    // The scope is stored as its text form and an absent expiry as null, with the column still
    // present in the row.
    EXPECT_EQ(std::get<std::string>(*row.find("scope")), "once");
    EXPECT_TRUE(isNull(*row.find("expiresAt")));
    EXPECT_EQ(decodeRow<ApprovalGrant>(row), g);
    EXPECT_FALSE(fromString<GrantScope>("Forever"));
    // Each case changes one column of a row known to decode, so a failure can be traced to that
    // column: an unknown scope, or null where a value is required.
    for (auto [column, value] : std::vector<std::pair<std::string, DbValue>>{
             {"scope", std::string("always")}, {"used", DbValue{}}, {"toolPattern", DbValue{}}}) {
        Row r = row;
        r.set(column, value);
        EXPECT_THROW(decodeRow<ApprovalGrant>(r), DecodingError) << column;
    }
}

TEST(AppNotification, FreshNotificationAndRowForm) {
    ManualClock clock(kNow);
    auto n = AppNotification::make("c1", "escalation", "Ada: Escalation", "Stuck", std::nullopt, clock);
    EXPECT_FALSE(n.readAt);
    EXPECT_FALSE(n.postedToSystem);
    EXPECT_EQ(n.createdAt, kNow);
    Row row = encodeRow(n);
    EXPECT_TRUE(isNull(*row.find("deeplink")));
    EXPECT_EQ(std::get<std::string>(*row.find("kind")), "escalation");
    EXPECT_EQ(decodeRow<AppNotification>(row), n);
    // The kind of a notification is free text, unlike a grant's scope, so a value no code knows
    // decodes unchanged instead of throwing.
    Row anyKind = row;
    anyKind.set("kind", std::string("something new"));
    EXPECT_EQ(decodeRow<AppNotification>(anyKind).kind, "something new");
    Row bad = row;
    bad.set("postedToSystem", DbValue{});
    EXPECT_THROW(decodeRow<AppNotification>(bad), DecodingError);
}

TEST(AppNotification, Texts) {
    std::string longBody;
    // In UTF-8 this character takes three bytes, one for the letter and two for the combining
    // accent, so the whole body has 600 bytes.
    for (int i = 0; i < 200; ++i) longBody += "e\u0301"; // one character of two code points
    auto m = messageNotification("Ada", "Deploy", longBody, "i9");
    // The body is compared with itself here, so this line tests just the kind, title and link; the
    // length check below covers the body.
    EXPECT_EQ(m, (NotificationText{"message", "Ada: Deploy", m.body, "didid://inbox/i9"}));
    // The text is cut to 180 visible characters, giving 540 bytes. Counting code points instead
    // would keep 90 characters, or 270 bytes, and could part a letter from its accent.
    EXPECT_EQ(m.body.size(), 180u * 3);
    EXPECT_EQ(messageNotification(std::nullopt, "Hi", "short", "i1").title, "Someone: Hi");
    EXPECT_EQ(messageNotification(std::nullopt, "Hi", "short", "i1").body, "short");

    EXPECT_EQ(reportNotification("Ada", "ACME-12", "Ship it", "t1"),
              (NotificationText{"report", "Ada finished ACME-12", "Ship it", "didid://task/t1"}));
    // The kind field holds the stored text "hireRequest", while the title uses the readable label
    // "Hire request".
    EXPECT_EQ(inboxItemNotification("Ada", InboxKind::hireRequest, "Hire a designer", "i2"),
              (NotificationText{"hireRequest", "Ada: Hire request", "Hire a designer", "didid://inbox/i2"}));
    // Without an employee an inbox notification is titled with the app's name, whereas
    // messageNotification falls back to "Someone".
    EXPECT_EQ(inboxItemNotification(std::nullopt, InboxKind::loop, "Loop", "i3").title, "Didid: Message loop");
}

TEST(UpdatePost, InitialiserAndRowForm) {
    ManualClock clock(kNow);
    auto p = UpdatePost::make("c1", std::nullopt, ActorKind::human, std::nullopt, "Shipped v1!", clock);
    EXPECT_EQ(p.createdAt, kNow);
    EXPECT_EQ(p.id.size(), 36u);
    Row row = encodeRow(p);
    EXPECT_TRUE(isNull(*row.find("departmentId")));
    EXPECT_EQ(decodeRow<UpdatePost>(row), p);
    // Copies every column but one, to tell a missing column from one holding null. A missing
    // optional column decodes as absent.
    Row noAuthor;
    for (const auto& [name, value] : row.columns())
        if (name != "authorId") noAuthor.set(name, value);
    EXPECT_FALSE(decodeRow<UpdatePost>(noAuthor).authorId);
    // The same gap in a required column must throw, not produce an empty body.
    Row noBody;
    for (const auto& [name, value] : row.columns())
        if (name != "bodyMD") noBody.set(name, value);
    EXPECT_THROW(decodeRow<UpdatePost>(noBody), DecodingError);
    Row badAuthor = row;
    badAuthor.set("authorKind", std::string("Employee"));
    EXPECT_THROW(decodeRow<UpdatePost>(badAuthor), DecodingError);
}
