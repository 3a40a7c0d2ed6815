/*
 * Checks inbox items, the JSON payload they carry and the hire draft that can be nested in that
 * payload. Two builders supply a filled draft and a fresh item, and the tests take these through
 * JSON text and database rows and back. Absent, empty and false values must stay distinct on that
 * path, and wrong types or unknown enum texts must throw DecodingError. The kind and status tests
 * pin down the texts, labels and decision flags that stored rows and other code depend on.
 */
#include "core/model/Inbox.h"
#include "core/record/Codec.h"

#include <gtest/gtest.h>

using namespace didid;

namespace {

// Fills the optional fields so that a round trip exercises them, but leaves departmentId unset,
// which the JSON test uses to check that unset fields are not written.
HireDraft draft() {
    return HireDraft{.title = "Designer",
                     .name = "Ada Byron",
                     .roleTemplateId = "custom",
                     .persona = "You design.",
                     .justification = "We ship UI.",
                     .model = "divozo-opus-5-5",
                     .monthlyBudgetUSD = 120.5,
                     .responsibilities = std::vector<std::string>{"Icons", "Layouts"},
                     .effort = "high",
                     .fastMode = false,
                     .profile = PermissionProfile::senior,
                     .leadsTeam = true,
                     .avatarHue = 0.3};
}

// The defaults give a plain question with an empty payload. A fixed clock makes createdAt
// predictable and lets two items built alike compare equal after decoding.
InboxItem item(InboxKind kind = InboxKind::question, InboxPayload payload = {}) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    return InboxItem::make({.id = "i1",
                            .companyId = "c1",
                            .number = 7,
                            .kind = kind,
                            .fromEmployeeId = "e1",
                            .title = "Which colour?",
                            .bodyMD = "Red or blue?",
                            .payload = std::move(payload),
                            .blocking = true,
                            .priority = 1},
                           clock);
}

} // namespace

TEST(InboxPayload, EmptyPayloadIsAnEmptyObject) {
    InboxPayload empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(toJsonText(empty), "{}");
    EXPECT_EQ(fromJsonText<InboxPayload>("{}"), empty);
    // A key holding null means the same as a missing key, and an unknown key is ignored instead of
    // causing an error.
    EXPECT_EQ(fromJsonText<InboxPayload>(
                  R"({"options":null,"toolName":null,"toolInputJSON":null,"toolUseId":null,"risk":null,)"
                  R"("estCostUSD":null,"hire":null,"recommendation":null,"deliverables":null,"unknown":1})"),
              empty);
}

// The tool input is JSON itself, yet it is carried as a string and not as a nested object, so its
// exact text, spacing and inner escapes come back unchanged.
TEST(InboxPayload, ToolInputStaysOneEscapedString) {
    InboxPayload p{.toolName = "Bash", .toolInputJSON = R"({"command":"ls \"a b\""})", .toolUseId = "tu_1"};
    auto text = toJsonText(p);
    auto j = Json::parse(text);
    ASSERT_TRUE(j["toolInputJSON"].is_string());
    // The raw literal matches backslash-quote pairs, which appear in the output just when the
    // inner quotes were escaped as part of a string.
    EXPECT_NE(text.find(R"(\"command\")"), std::string::npos) << text;
    // Three fields were set, so three keys are written; unset ones are left out, not written as
    // null.
    EXPECT_EQ(j.size(), 3u);
    EXPECT_EQ(fromJsonText<InboxPayload>(text).toolInputJSON, p.toolInputJSON);
    EXPECT_EQ(fromJsonText<InboxPayload>(text), p);
}

TEST(InboxPayload, EmptyListDiffersFromAbsentList) {
    // The list is optional, so "set but empty" and "not set" are two states. Writing the empty
    // list as a missing key would merge them after a round trip.
    InboxPayload withEmpty{.options = std::vector<std::string>{}};
    InboxPayload absent;
    EXPECT_NE(withEmpty, absent);
    EXPECT_EQ(toJsonText(withEmpty), R"({"options":[]})");
    EXPECT_EQ(fromJsonText<InboxPayload>(R"({"options":[]})"), withEmpty);
}

TEST(InboxPayload, WrongTypesFail) {
    // Each text is valid JSON of the wrong shape: a number for text, text for a number, a mixed
    // list, an object where the tool input must be a string, and a list as the whole payload.
    const char* bad[] = {
        R"({"risk":3})",
        R"({"estCostUSD":"12"})",
        R"({"options":["a",1]})",
        R"({"deliverables":"x"})",
        R"({"toolInputJSON":{"command":"ls"}})",
        R"({"hire":"Designer"})",
        R"([])",
    };
    for (auto text : bad) EXPECT_THROW(fromJsonText<InboxPayload>(text), DecodingError) << text;
    auto p = fromJsonText<InboxPayload>(R"({"risk":"high","estCostUSD":12,"recommendation":"Go"})");
    EXPECT_EQ(p.risk, "high");
    // A whole number in the JSON is accepted for the fractional field, so 12 becomes 12.0, while
    // the quoted "12" above is refused.
    EXPECT_EQ(p.estCostUSD, 12.0);
}

TEST(HireDraft, JsonForm) {
    auto d = draft();
    auto j = toJson(d);
    EXPECT_EQ(j["profile"], "senior");
    EXPECT_TRUE(j["fastMode"].is_boolean());
    EXPECT_TRUE(j["leadsTeam"].is_boolean());
    EXPECT_FALSE(j.contains("departmentId"));
    EXPECT_EQ(fromJson<HireDraft>(j), d);

    // With just these three fields set, the JSON holds exactly three keys.
    HireDraft minimal{.title = "T", .persona = "P", .justification = "J"};
    EXPECT_EQ(toJson(minimal), Json::parse(R"({"title":"T","persona":"P","justification":"J"})"));

    // leadsTeam has three states: true, false and not stated. An explicit false must be written
    // out and survive decoding, or it would turn into "not stated".
    auto noLead = minimal;
    noLead.leadsTeam = false;
    EXPECT_NE(noLead, minimal);
    EXPECT_EQ(fromJson<HireDraft>(toJson(noLead)).leadsTeam, false);

    // An unknown profile fails the whole draft instead of being dropped, and so does a known one
    // in the wrong case, as in "Senior" below.
    EXPECT_THROW(fromJsonText<HireDraft>(R"({"title":"T","persona":"P","justification":"J","profile":"boss"})"),
                 DecodingError);
    EXPECT_THROW(fromJsonText<HireDraft>(R"({"title":"T","persona":"P","justification":"J","profile":"Senior"})"),
                 DecodingError);
}

TEST(InboxItem, FreshItemIsOpenAndUnread) {
    auto i = item();
    EXPECT_EQ(i.status, InboxStatus::open);
    EXPECT_FALSE(isResolved(i.status));
    EXPECT_FALSE(i.responseDelivered);
    // A single check over all the optionals: if even one of them were set, the expression would be
    // true.
    EXPECT_FALSE(i.assigneeEmployeeId || i.projectId || i.responseMD || i.respondedAt || i.snoozedUntil || i.readAt);
    EXPECT_EQ(i.createdAt, fromMillis(1'700'000'000'000));
    EXPECT_TRUE(i.payload.isEmpty());
}

TEST(InboxItem, Kinds) {
    // Rows must stand in the order of the enum, because the loop pairs them with allCases by
    // index. A new kind needs a row at the matching place.
    struct Case {
        InboxKind kind;
        const char *text, *label, *symbol;
        bool decision;
    } cases[] = {
        {InboxKind::approval, "approval", "Approval", "checkmark.seal", true},
        {InboxKind::permission, "permission", "Permission", "lock.shield", true},
        {InboxKind::question, "question", "Question", "questionmark.bubble", true},
        {InboxKind::report, "report", "Report", "doc.text", false},
        {InboxKind::hireRequest, "hireRequest", "Hire request", "person.badge.plus", true},
        {InboxKind::escalation, "escalation", "Escalation", "arrow.up.forward.circle", true},
        {InboxKind::budget, "budget", "Budget", "dollarsign.circle", false},
        {InboxKind::breaker, "breaker", "Circuit breaker", "bolt.trianglebadge.exclamationmark", false},
        {InboxKind::loop, "loop", "Message loop", "arrow.triangle.2.circlepath", false},
        {InboxKind::message, "message", "Message", "envelope", false},
    };
    auto all = allCases<InboxKind>();
    // Stops the test on a length mismatch, since the loop below would otherwise read past the end
    // of cases.
    ASSERT_EQ(all.size(), std::size(cases));
    for (size_t n = 0; n < all.size(); ++n) {
        const auto& c = cases[n];
        EXPECT_EQ(all[n], c.kind);
        EXPECT_EQ(toString(c.kind), c.text);
        EXPECT_EQ(label(c.kind), c.label);
        EXPECT_EQ(symbol(c.kind), c.symbol);
        EXPECT_EQ(isDecision(c.kind), c.decision) << c.text;
    }
    // Parsing takes just the exact stored text: other capitals fail, and so does a display label
    // such as "Hire request".
    for (auto bad : {"hirerequest", "HireRequest", "Approval", "Hire request"})
        EXPECT_FALSE(fromString<InboxKind>(bad)) << bad;
}

TEST(InboxItem, Statuses) {
    EXPECT_EQ(fromString<InboxStatus>("open"), InboxStatus::open);
    EXPECT_FALSE(isResolved(InboxStatus::open));
    for (auto text : {"approved", "denied", "answered", "dismissed", "expired"}) {
        auto s = fromString<InboxStatus>(text);
        // Must stop here on failure, because the next line dereferences the optional. Every status
        // in this list counts as resolved, leaving open as the unresolved one.
        ASSERT_TRUE(s) << text;
        EXPECT_TRUE(isResolved(*s)) << text;
    }
    EXPECT_FALSE(fromString<InboxStatus>("closed"));
}

TEST(InboxItem, RowRoundTrip) {
    auto hire = item(InboxKind::hireRequest, InboxPayload{.hire = draft()});
    hire.assigneeEmployeeId = "mgr";
    hire.snoozedUntil = fromMillis(1'700'000'100'000);
    Row row = encodeRow(hire);
    // Null fields keep their column, so the row has 21 entries however many optionals are set.
    EXPECT_EQ(row.size(), 21u);
    EXPECT_EQ(std::get<std::string>(*row.find("kind")), "hireRequest");
    EXPECT_EQ(decodeRow<InboxItem>(row), hire);

    auto plain = item();
    Row plainRow = encodeRow(plain);
    // An empty payload is stored as the text of an empty object, not as null.
    EXPECT_EQ(std::get<std::string>(*plainRow.find("payload")), "{}");
    // Drops the null columns to show that a missing optional column reads like null. Of the 21
    // columns 13 hold a value, so eight are dropped.
    Row sparse;
    for (const auto& [name, value] : plainRow.columns())
        if (!isNull(value)) sparse.set(name, value);
    EXPECT_EQ(sparse.size(), 13u); // the twelve required columns and fromEmployeeId
    EXPECT_EQ(decodeRow<InboxItem>(sparse), plain);

    // Equality takes readAt into account, so marking an item as read makes it differ from its
    // earlier copy.
    auto read = plain;
    read.readAt = fromMillis(1);
    EXPECT_NE(read, plain);
}

TEST(InboxItem, StrictDecoding) {
    Row good = encodeRow(item(InboxKind::hireRequest, InboxPayload{.hire = draft()}));
    struct Case {
        std::string column;
        DbValue value;
    } bad[] = {
        {"kind", std::string("note")},
        {"status", std::string("closed")},
        {"priority", DbValue{}},
        {"responseDelivered", DbValue{}},
        {"payload", std::string("not json")},
        {"payload", std::string("[]")},
        {"payload", std::string(R"({"risk":1})")},
        // The nested draft lacks "justification".
        {"payload", std::string(R"({"hire":{"title":"T","persona":"P"}})")},
    };
    for (const auto& c : bad) {
        Row r = good;
        r.set(c.column, c.value);
        // A plain try block is used in place of EXPECT_THROW because the exception's field is
        // checked too. Even an error deep in the nested draft must be reported under the column's
        // name, "payload".
        try {
            decodeRow<InboxItem>(r);
            // Reached just when decoding did not throw, which would otherwise let the case pass
            // silently.
            ADD_FAILURE() << c.column << " should not decode";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.field(), c.column);
        }
    }
    // The counterpart to the last bad case: once justification is present, the nested draft
    // decodes and its other fields stay absent.
    Row lean = good;
    lean.set("payload", std::string(R"({"hire":{"title":"T","persona":"P","justification":"J"}})"));
    auto i = decodeRow<InboxItem>(lean);
    ASSERT_TRUE(i.payload.hire);
    EXPECT_FALSE(i.payload.hire->name || i.payload.hire->model || i.payload.hire->profile);
}
