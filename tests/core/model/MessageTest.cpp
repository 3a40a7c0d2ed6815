/*
 * Checks messages between employees and other recipients: what make fills in, what each speech act
 * implies, and how a message is stored. A builder gives a complete message with a fixed id and
 * time, and each test varies the act, the thread or single row columns. The speech act sets
 * requiresReply when a message is made, but from then on the stored value counts, and decoding
 * must not derive it again.
 */
#include "core/model/Message.h"
#include "core/record/Codec.h"

#include <gtest/gtest.h>

using namespace didid;

namespace {

// The act and the thread are parameters because make derives other values from them.
Message sampleMessage(SpeechAct act = SpeechAct::request, std::optional<std::string> threadId = std::nullopt) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    return Message::make({.id = "m2",
                          .companyId = "c1",
                          .threadId = std::move(threadId),
                          .fromKind = ActorKind::employee,
                          .fromId = "e1",
                          .toKind = RecipientKind::employee,
                          .toId = "e2",
                          .act = act,
                          .subject = "Deploy",
                          .bodyMD = "Please deploy.",
                          .hops = 0},
                         clock);
}

} // namespace

// A message without a thread starts one under its own id, so "m2" lands in thread "m2". A given
// thread id is kept, as a reply in thread "m1" needs.
TEST(Message, ThreadIdDefaultsToOwnId) {
    EXPECT_EQ(sampleMessage().threadId, "m2");
    EXPECT_EQ(sampleMessage(SpeechAct::request, "m1").threadId, "m1");
}

TEST(Message, FreshMessageIsUndeliveredUnreadUnanswered) {
    auto m = sampleMessage();
    EXPECT_FALSE(m.repliedAt || m.deliveredRunId || m.readAt || m.projectId || m.sessionId || m.inReplyToId);
    EXPECT_EQ(m.createdAt, fromMillis(1'700'000'000'000));
}

TEST(Message, SpeechActs) {
    // Rows follow the order of the enum, since the loop matches them to allCases by index. Needing
    // a reply and waking are separate traits: done wakes but asks for no reply.
    struct Case {
        SpeechAct act;
        const char* text;
        bool requiresReply, wakes;
    } cases[] = {{SpeechAct::request, "request", true, true},
                 {SpeechAct::inform, "inform", false, false},
                 {SpeechAct::query, "query", true, true},
                 {SpeechAct::propose, "propose", true, true},
                 {SpeechAct::done, "done", false, true}};
    auto all = allCases<SpeechAct>();
    // Ends the test if an act was added without a row here, before the loop can read beyond the
    // table.
    ASSERT_EQ(all.size(), std::size(cases));
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(all[i], c.act);
        EXPECT_EQ(toString(c.act), c.text);
        EXPECT_EQ(requiresReply(c.act), c.requiresReply) << c.text;
        EXPECT_EQ(wakes(c.act), c.wakes) << c.text;
        // Confirms that make takes the flag from the act, in line with the free function tested
        // above.
        EXPECT_EQ(sampleMessage(c.act).requiresReply, c.requiresReply) << c.text;
    }
    EXPECT_FALSE(fromString<SpeechAct>("Request"));
    EXPECT_FALSE(fromString<SpeechAct>("answer"));
    EXPECT_FALSE(fromString<RecipientKind>("ceo"));
}

TEST(Message, RowRoundTrip) {
    auto m = sampleMessage();
    m.readAt = fromMillis(1'700'000'000'500);
    m.deliveredRunId = "r1";
    m.sessionId = "s1";
    Row row = encodeRow(m);
    EXPECT_EQ(row.size(), 20u);
    EXPECT_EQ(std::get<std::string>(*row.find("act")), "request");
    // The flag is held in the row as an integer, 1 for true, not as a boolean type.
    EXPECT_EQ(std::get<int64_t>(*row.find("requiresReply")), 1);
    EXPECT_TRUE(isNull(*row.find("repliedAt")));
    EXPECT_EQ(decodeRow<Message>(row), m);

    // A message to a department or to everyone may have no toId. It must decode without one and
    // encode back to the very same columns, with the null kept.
    for (auto kind : {"department", "broadcast"}) {
        Row r = row;
        r.set("toKind", std::string(kind));
        r.set("toId", DbValue{});
        auto d = decodeRow<Message>(r);
        EXPECT_EQ(toString(d.toKind), kind);
        EXPECT_EQ(encodeRow(d).columns(), r.columns());
    }
}

TEST(Message, DecodingKeepsStoredValuesAndIsStrict) {
    // An inform message gets requiresReply false from make, so setting 1 below can show which of
    // the two decoding uses.
    auto m = sampleMessage(SpeechAct::inform);
    Row row = encodeRow(m);
    // The stored value wins over what the act would give.
    row.set("requiresReply", int64_t(1));
    EXPECT_TRUE(decodeRow<Message>(row).requiresReply);

    // Covers unknown enum texts, nulls in required columns and a time that cannot be parsed. A
    // null threadId throws too: falling back to the message's own id happens in make, not in
    // decoding.
    struct Case {
        std::string column;
        DbValue value;
    } bad[] = {{"act", std::string("Request")}, {"toKind", std::string("team")},
               {"fromKind", std::string("ceo")}, {"hops", DbValue{}},
               {"threadId", DbValue{}},         {"requiresReply", DbValue{}},
               {"createdAt", std::string("now")}};
    for (const auto& c : bad) {
        Row r = row;
        r.set(c.column, c.value);
        EXPECT_THROW(decodeRow<Message>(r), DecodingError) << c.column;
    }
    // Columns for delivery, reading, replies and context may be missing from a row, and the
    // message then decodes with those fields absent.
    Row sparse;
    for (const auto& [name, value] : row.columns())
        if (name != "repliedAt" && name != "deliveredRunId" && name != "readAt" && name != "projectId" &&
            name != "sessionId")
            sparse.set(name, value);
    auto d = decodeRow<Message>(sparse);
    EXPECT_FALSE(d.repliedAt || d.deliveredRunId || d.readAt || d.projectId || d.sessionId);
}
