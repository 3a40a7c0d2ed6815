/*
 * Pins the JSON form of the link records and the text derived from them. Records are encoded,
 * parsed or edited as JSON, and decoded again, so that both the spelling on the wire and the
 * tolerance for absent, null or unknown input are fixed. The later tests feed plain values to
 * helpers that produce titles, labels, link text, tool phrases and attachment notes, mostly as
 * tables of input and expected output. Many expected values sit right at a limit, so changing a
 * limit or a fallback should break a row here.
 */
#include "link/LinkMessages.h"
#include "link/LinkText.h"
#include "link/LinkUrl.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

// Only LinkDecodingError counts as a refusal. Another exception type escapes and fails the test,
// so a decoder that leaks a raw JSON error is not mistaken for one that rejects properly.
template <class T> bool decodes(std::string_view json) {
    try {
        LinkCoding::decode<T>(json);
        return true;
    } catch (const LinkDecodingError&) {
        return false;
    }
}

// Leaves contract, dueAt, assigneeId and labels unset, which the test of optionals relies on.
LinkTask task() {
    LinkTask t;
    t.id = "t1";
    t.key = "ACM-1";
    t.title = "Title";
    t.status = LinkTaskStatus::inReview;
    t.priority = 2;
    t.createdAt = {1.5};
    t.updatedAt = {2};
    return t;
}

// Every case travels as its name and reads back as itself.
template <LinkEnum E> void expectEveryCaseRoundTrips() {
    for (E e : allCases<E>()) {
        auto json = LinkCoding::encode(e);
        EXPECT_EQ(json, "\"" + std::string(toString(e)) + "\"");
        EXPECT_EQ(LinkCoding::decode<E>(json), e) << json;
    }
}

TEST(LinkRecords, StringEnumerationsTravelAsTheirNames) {
    expectEveryCaseRoundTrips<LinkStatus>();
    expectEveryCaseRoundTrips<LinkTaskStatus>();
    expectEveryCaseRoundTrips<LinkInboxKind>();
    // The loop above compares with toString, so renaming a case would still pass there. These
    // literals hold the wire spelling itself.
    EXPECT_EQ(LinkCoding::encode(LinkStatus::waitingOnHuman), "\"waitingOnHuman\"");
    EXPECT_EQ(LinkCoding::encode(LinkInboxKind::hireRequest), "\"hireRequest\"");
}

TEST(LinkRecords, StringEnumerationsFallBackOnUnknownText) {
    // Names are matched by case, so "Working" is as unknown as "nap" and both become idle.
    const std::pair<const char*, LinkStatus> statuses[] = {
        {"\"working\"", LinkStatus::working}, {"\"Working\"", LinkStatus::idle}, {"\"nap\"", LinkStatus::idle}};
    for (auto [json, s] : statuses) EXPECT_EQ(LinkCoding::decode<LinkStatus>(json), s) << json;
    EXPECT_EQ(LinkCoding::decode<LinkTaskStatus>("\"Done\""), LinkTaskStatus::todo);
    EXPECT_EQ(LinkCoding::decode<LinkTaskStatus>("\"done\""), LinkTaskStatus::done);
    EXPECT_EQ(LinkCoding::decode<LinkInboxKind>("\"hireRequest\""), LinkInboxKind::hireRequest);
    EXPECT_EQ(LinkCoding::decode<LinkInboxKind>("\"Hire request\""), LinkInboxKind::message);
    // The fallback needs a string to work on; a number or null is an error.
    EXPECT_FALSE(decodes<LinkStatus>("3"));
    EXPECT_FALSE(decodes<LinkStatus>("null"));
    // A missing status fails a record: the fallback covers unknown text only.
    EXPECT_FALSE(decodes<LinkWorkspace::Person>(R"({"name":"a","avatar":{"hue":1,"seed":"s"}})"));

    EXPECT_EQ(label(LinkStatus::waitingOnHuman), "Needs you");
    EXPECT_FALSE(isActive(LinkStatus::waitingOnHuman));
    EXPECT_TRUE(isActive(LinkStatus::queued));
    EXPECT_FALSE(isOpen(LinkTaskStatus::cancelled));
    EXPECT_TRUE(isOpen(LinkTaskStatus::blocked));
    EXPECT_EQ(symbol(LinkTaskStatus::inReview), "eye.circle");
    EXPECT_EQ(linkBoardColumns.size(), 6u);
    // Adds up the true results, so a new kind that needs a decision changes this total.
    int decisions = 0;
    for (auto k : allCases<LinkInboxKind>()) decisions += isDecision(k);
    EXPECT_EQ(decisions, 5);
    EXPECT_EQ(label(LinkInboxKind::breaker), "Circuit breaker");
}

TEST(LinkRecords, OptionalsAreLeftOutAndNullReadsAsAbsent) {
    auto t = task();
    auto json = LinkCoding::parse(LinkCoding::encode(t));
    for (auto key : {"contract", "dueAt", "assigneeId"}) EXPECT_FALSE(json.contains(key)) << key;
    EXPECT_TRUE(json["labels"].is_array());
    // Null and a missing key must give the same record, so the result still equals the task that
    // never had these fields.
    json["contract"] = nullptr;
    json["dueAt"] = nullptr;
    EXPECT_EQ(LinkCodec<LinkTask>::fromJson(json), t);
    json["unknown"] = 5;
    EXPECT_EQ(LinkCodec<LinkTask>::fromJson(json), t);
    // An empty list is not an optional: it is written as [] and its absence fails the decode.
    json.erase("labels");
    EXPECT_FALSE(decodes<LinkTask>(json.dump()));

    LinkRoutine r{"r", "Standup", "standup", "Every day", std::nullopt, true, false};
    auto rj = LinkCoding::parse(LinkCoding::encode(r));
    // Seven fields with one left empty make six keys.
    EXPECT_EQ(rj.size(), 6u);
    EXPECT_TRUE(decodes<LinkRoutine>(R"({"id":"r","name":"n","kind":"k","schedule":"s","enabled":true,"oneShot":false,"lastStatus":null})"));
    EXPECT_FALSE(decodes<LinkRoutine>(R"({"id":"r","name":"n","kind":"k","schedule":"s","oneShot":false})"));
    EXPECT_TRUE(decodes<LinkTaskDraft>(R"({"title":"t","description":"","priority":1,"status":"todo"})"));
    EXPECT_FALSE(decodes<LinkTaskDraft>(R"({"title":"t","description":"","status":"todo"})"));
    EXPECT_FALSE(decodes<LinkInboxItem>(
        R"({"id":"i","number":1,"kind":"question","title":"t","body":"b","deliverables":[],"blocking":false,"priority":1,"status":"open","createdAt":0})"));
    // Keys come out in alphabetical order rather than field order, and a whole number of seconds
    // still carries its ".0".
    EXPECT_EQ(LinkCoding::encode(LinkFile{"/p", "p", {}, {0}}), R"({"data":"","modified":0.0,"name":"p","path":"/p"})");
}

TEST(LinkRecords, EqualityAndHashingFollowTheFields) {
    LinkTheme a = LinkTheme::defaultTheme(), b = a;
    // The two zeros compare equal but differ in their bits, so a hash taken over raw bytes would
    // break the rule that equal values hash alike.
    b.grain = -0.0;
    a.grain = 0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(linkHash(a), linkHash(b));
    LinkBrowser x{"e", "E", "u", "t", false, "a", {1}, {"one", "two"}, false}, y = x;
    std::swap(y.history[0], y.history[1]);
    EXPECT_NE(x, y);
    LinkMemory m1{"m", "company", {}, {}, "fact", "b", false, {1}}, m2 = m1;
    m2.updatedAt = {2};
    EXPECT_NE(m1, m2);
}

TEST(LinkRecords, DecisionsAndLiveEvents) {
    // A decision is an object with one key, the name of the case, holding that case's fields. A
    // value without a field name travels as "_0", and a case without fields still carries an empty
    // object.
    EXPECT_EQ(LinkCoding::encode(LinkDecision{LinkDecision::approve{std::nullopt, false}}), R"({"approve":{"always":false}})");
    EXPECT_EQ(LinkCoding::encode(LinkDecision{LinkDecision::deny{}}), R"({"deny":{}})");
    EXPECT_EQ(LinkCoding::encode(LinkDecision{LinkDecision::dismiss{}}), R"({"dismiss":{}})");
    EXPECT_EQ(LinkCoding::encode(LinkDecision{LinkDecision::answer{"yes"}}), R"({"answer":{"_0":"yes"}})");
    EXPECT_FALSE(decodes<LinkDecision>(R"({"answer":"yes"})"));
    EXPECT_FALSE(decodes<LinkDecision>(R"({"approve":{}})"));
    // A key that names no case is skipped, as long as a valid case stands beside it.
    EXPECT_TRUE(decodes<LinkDecision>(R"({"approve":{"always":true},"other":1})"));

    EXPECT_EQ(LinkCoding::encode(LinkLive{LinkLive::message{}}), R"({"message":{"act":""}})");
    LinkLive sub{LinkLive::subagent{"e", "s", LinkSubagent{"finished", "t", {}, "d", {}, true}}};
    auto j = LinkCoding::parse(LinkCoding::encode(sub));
    // Unnamed values are numbered from zero, so the LinkSubagent, third in the list, is found
    // under "_2".
    EXPECT_EQ(j["subagent"]["_2"]["phase"], "finished");
    EXPECT_EQ(LinkCoding::decode<LinkLive>(j.dump()), sub);
    // Text and tool together are refused, since one event cannot be two cases.
    EXPECT_FALSE(decodes<LinkLive>(R"({"text":{"employeeId":"e","sessionId":"s","delta":"d"},"tool":{}})"));
}

TEST(LinkRecords, DerivedMembers) {
    LinkEmployee e;
    // Leading spaces are skipped before the first word is taken. A name of nothing but spaces has
    // no word and comes back whole.
    const std::pair<const char*, const char*> names[] = {{"Ada Lovelace", "Ada"}, {"  Ada B", "Ada"}, {"   ", "   "}, {"", ""}};
    for (auto [name, first] : names) {
        e.name = name;
        EXPECT_EQ(e.firstName(), first);
    }
    e.kind = "manager";
    EXPECT_TRUE(e.leadsTeam());
    e.kind = "ic";
    EXPECT_FALSE(e.leadsTeam());
    // An unknown kind counts as leading a team, so the test is for "ic" and not for "manager".
    e.kind = "future";
    EXPECT_TRUE(e.leadsTeam());

    EXPECT_EQ(LinkNotification::itemIdFromDeepLink("didid://inbox/abc-1"), "abc-1");
    EXPECT_FALSE(LinkNotification::itemIdFromDeepLink("didid://task/abc"));
    EXPECT_FALSE(LinkNotification::itemIdFromDeepLink(std::nullopt));
    // Without a feature list the server supports nothing, and names are compared by case.
    LinkServerInfo noFeatures{"s", "n", "dev", 1, std::nullopt};
    EXPECT_FALSE(noFeatures.supports("docs"));
    LinkServerInfo all{"s", "n", "dev", 1, LinkFeature::allNames()};
    EXPECT_TRUE(all.supports("browsers"));
    EXPECT_FALSE(all.supports("Docs"));

    auto t = task();
    // Values beyond the usual range still get a label: -1 takes the most urgent one and 7 the
    // lowest.
    const std::pair<int64_t, const char*> prio[] = {{-1, "Urgent"}, {2, "Normal"}, {7, "Low"}};
    for (auto [p, l] : prio) {
        t.priority = p;
        EXPECT_EQ(t.priorityLabel(), l);
    }
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((LinkTheme::Dot{0.3, 0.5}.saturation()), 0.5);

    // With no text to show, the title depends on the scope: "New chat" for chat, "Office" for
    // main. A preview wins over both and is cut to 40 characters with no ellipsis.
    LinkChatSession c{"c", "chat", std::string(""), {}, true, {0}, {0}, std::nullopt};
    EXPECT_EQ(c.displayTitle(), "New chat");
    c.scope = "main";
    EXPECT_EQ(c.displayTitle(), "Office");
    c.preview = std::string(45, 'p');
    EXPECT_EQ(c.displayTitle(), std::string(40, 'p'));

    // Exactly 1500 characters pass untouched. At 1501 the text is cut to 1500 and the ellipsis
    // added after that, so the result is longer than the limit. Thinking text is not held to this
    // limit.
    EXPECT_EQ(LinkRunEvent::cutText("toolResult", std::string(1500, 'x')), std::string(1500, 'x'));
    EXPECT_EQ(LinkRunEvent::cutText("toolResult", std::string(1501, 'x')), std::string(1500, 'x') + "\u2026");
    EXPECT_EQ(LinkRunEvent::cutText("thinking", std::string(8001, 'x')).size(), 8001u);
    EXPECT_EQ(LinkTranscript::clampPageSize(5), 20);
    EXPECT_EQ(LinkTranscript::clampPageSize(1000), 600);
    // 150000 of 200000 is 75 percent. Overfull contexts stop at 100, and a window of zero gives no
    // value instead of a division by zero.
    EXPECT_EQ(LinkTranscript::percentOfContext(150000, 200000), 75);
    EXPECT_EQ(LinkTranscript::percentOfContext(300000, 200000), 100);
    EXPECT_FALSE(LinkTranscript::percentOfContext(5, 0));

    LinkDoc d{"/x/notes/plans/q3.md", "notes/plans/q3.md", 0, {LinkDoc::distantPastSeconds}, false};
    EXPECT_EQ(d.name(), "q3.md");
    // The folder comes from the relative path, so the leading /x never shows, and a file at the
    // top has an empty folder.
    EXPECT_EQ(d.folder(), "notes/plans");
    d.relativePath = "q3.md";
    EXPECT_EQ(d.folder(), "");
    LinkBrowser b;
    // Text that yields no host is shown as it stands.
    b.url = "cheap flights";
    EXPECT_EQ(b.host(), "cheap flights");
    b.url = "https://example.com/a";
    EXPECT_EQ(b.host(), "example.com");

    LinkSnapshot snap;
    // Both employees share an id; the lookup returns the first, and the second has no name to
    // confuse it with.
    snap.employees = {LinkEmployee{}, LinkEmployee{}};
    snap.employees[0].id = "x";
    snap.employees[0].name = "first";
    snap.employees[1].id = "x";
    EXPECT_EQ(snap.employee(std::string("x"))->name, "first");
    EXPECT_FALSE(snap.chiefOfStaff());
}

TEST(LinkRecords, ModelCatalogLookups) {
    LinkModelCatalog cat;
    cat.efforts = LinkModelCatalog::standardEfforts();
    ASSERT_EQ(cat.efforts.size(), 5u);
    EXPECT_EQ(cat.efforts[3].label, "Extra high");
    LinkModel a{"m-a", "Shared", "", false, true, {}}, b{"m-b", "B", "", false, true, {"low", "medium", "high", "max"}};
    cat.models = {a, b};
    LinkEmployee e;
    // The id is tried before the name: m-b wins although "Shared" is the name of m-a. Only when no
    // id matches does the name decide.
    e.model = "m-b";
    e.modelName = "Shared";
    EXPECT_EQ(cat.model(e)->id, "m-b");
    e.model = "zzz";
    EXPECT_EQ(cat.model(e)->id, "m-a");
    e.modelName = "none";
    EXPECT_FALSE(cat.model(e));
    // Model b does not offer xhigh, so the choice steps down to high and not up to max. Model a
    // offers no efforts and gets none, while without a model the whole catalog is searched.
    EXPECT_EQ(cat.effort(std::string("xhigh"), b)->id, "high");
    EXPECT_FALSE(cat.effort(std::string("low"), a));
    EXPECT_EQ(cat.effort(std::string("max"), std::nullopt)->id, "max");
    EXPECT_FALSE(cat.effort(std::string("turbo"), std::nullopt));
}

TEST(PrettyLinks, Rewrites) {
    const std::pair<std::string, std::string> cases[] = {
        {"no links here\r\n  ", "no links here\r\n  "},
        {"see https://github.com/o/r/pull/12.", "see [o/r#12](https://github.com/o/r/pull/12)."},
        {"go to https://example.com.", "go to [example.com](https://example.com)."},
        {"(https://example.com) [x](https://example.com) a=https://e.com /https://e.com",
         "(https://example.com) [x](https://example.com) a=https://e.com /https://e.com"},
        {"*https://example.com*", "*[example.com](https://example.com)*"},
        {"<https://github.com/o/r/issues/3>", "[o/r#3](https://github.com/o/r/issues/3)"},
        {"[https://a.com](https://github.com/o/r)", "[o/r](https://github.com/o/r)"},
        {"`https://e.com` https://e.com", "`https://e.com` [e.com](https://e.com)"},
        {"```\nhttps://e.com\n~~~\nhttps://e.com", "```\nhttps://e.com\n~~~\n[e.com](https://e.com)"},
        {"a ` b https://e.com", "a ` b https://e.com"},
        {"https://github.com/o/r/commit/0123456789abc", "[o/r@0123456](https://github.com/o/r/commit/0123456789abc)"},
        {"https://github.com/o/r/tree/main", "[o/r](https://github.com/o/r/tree/main)"},
        {"https://github.com/o", "[github.com/o](https://github.com/o)"},
        {"https://WWW.Example.com/x", "[example.com/x](https://WWW.Example.com/x)"},
        {"https://docs.google.com/spreadsheets/d/1", "[Google Sheet](https://docs.google.com/spreadsheets/d/1)"},
        {"https://drive.google.com/x", "[Google Drive](https://drive.google.com/x)"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(PrettyLinks::markdown(in), out) << in;

    auto label = [](const std::string& u) { return PrettyLinks::label(*LinkUrl::parse(u)); };
    const std::string host = "abcdefghij.com/"; // 15 characters
    // 15 + 25 makes 40 characters, the longest label shown in full. One more and the middle of the
    // path gives way to an ellipsis.
    EXPECT_EQ(label("https://" + host + std::string(25, 'p')), host + std::string(25, 'p'));
    EXPECT_EQ(label("https://" + host + std::string(26, 'p')), "abcdefghij.com/\u2026/" + std::string(26, 'p'));
    const std::string deep = "https://example.com/aaaaaaaaaa/";
    // The last path part may hold 30 characters; at 31 it becomes 29 and an ellipsis, again 30.
    EXPECT_EQ(label(deep + std::string(30, 'x')), "example.com/\u2026/" + std::string(30, 'x'));
    EXPECT_EQ(label(deep + std::string(31, 'x')), "example.com/\u2026/" + std::string(29, 'x') + "\u2026");
    EXPECT_EQ(label("https://e.com/a%5B1%5D"), "e.com/a[1]");
    // A decoded square bracket could end the link text early, so markdown turns the pair into
    // round ones.
    EXPECT_EQ(PrettyLinks::markdown("https://e.com/a%5B1%5D"), "[e.com/a(1)](https://e.com/a%5B1%5D)");
    EXPECT_EQ(label("mailto:"), "mailto:");
}

TEST(LinkToolPhrase, Table) {
    // Returns nothing for an unknown id, in which case the phrase shows the raw id, as with e9.
    auto names = [](const std::string& id) -> std::optional<std::string> {
        if (id == "e1") return std::string("Ada");
        return std::nullopt;
    };
    struct Case {
        std::string name, input, text;
        std::optional<std::string> detail;
        std::string symbol;
    };
    // The mcp__didid__ prefix is removed first, so a prefixed Bash reads like the plain one; other
    // prefixes appear as "server · tool". Input that is not complete JSON counts as empty, and so
    // does a task_id that is blank or not a string. For update_task the status is preferred to the
    // note.
    const Case cases[] = {
        {"mcp__didid__send_message", "not json", "Messaged a colleague", std::nullopt, "paperplane"},
        {"mcp__didid__send_message", R"({"to":"CEO","subject":"Hi"})", "Messaged you", "Hi", "paperplane"},
        {"mcp__didid__send_message", R"({"to":"Manager"})", "Messaged their manager", std::nullopt, "paperplane"},
        {"mcp__didid__send_message", R"({"to":"e1"})", "Messaged Ada", std::nullopt, "paperplane"},
        {"mcp__didid__send_message", R"({"to":"e9"})", "Messaged e9", std::nullopt, "paperplane"},
        {"mcp__didid__report_done", R"({"task_id":""})", "Reported a task done", std::nullopt, "checkmark.circle"},
        {"mcp__didid__report_done", R"({"task_id":7})", "Reported a task done", std::nullopt, "checkmark.circle"},
        {"mcp__didid__review_task", R"({"decision":"approve","task_id":"T-1"})", "Approved T-1", std::nullopt, "eye"},
        {"mcp__didid__review_task", R"({})", "Requested changes on work", std::nullopt, "eye"},
        {"mcp__didid__update_task", R"({"status":"done","note":"n"})", "Updated a task", "done", "square.and.pencil"},
        {"mcp__didid__update_task", R"({"note":"n"})", "Updated a task", "n", "square.and.pencil"},
        {"mcp__didid__delegate_task", R"({"title":"Fix","assignee_id":"e1"})", "Delegated \u201cFix\u201d to Ada", std::nullopt, "arrow.turn.down.right"},
        {"Bash", R"({"command":"ls"})", "Ran a command", "ls", "terminal"},
        {"mcp__didid__Bash", R"({"command":"ls","description":"List"})", "List", "ls", "terminal"},
        {"Bash", R"({"command":"ls)", "Ran a command", std::nullopt, "terminal"},
        {"WebFetch", R"({"url":"https://Example.com/x"})", "Read Example.com", std::nullopt, "safari"},
        {"WebFetch", R"({"url":"nope"})", "Read a web page", std::nullopt, "safari"},
        {"mcp__didid__browser_navigate", "{}", "Used the browser", std::nullopt, "safari"},
        {"mcp__didid__vault_list", "{}", "didid \u00b7 vault_list", std::nullopt, "gearshape"},
        {"mcp__github__create_issue", "{}", "github \u00b7 create_issue", std::nullopt, "gearshape"},
        {"other__Bash", "{}", "other \u00b7 Bash", std::nullopt, "gearshape"},
    };
    for (const auto& c : cases) {
        auto p = LinkToolPhrase::make(c.name, c.input, names);
        EXPECT_EQ(p.text, c.text) << c.name << " " << c.input;
        EXPECT_EQ(p.detail, c.detail) << c.name << " " << c.input;
        EXPECT_EQ(p.symbol, c.symbol) << c.name;
    }
    // Path and mono have no column in the table and are checked here.
    auto read = LinkToolPhrase::make("Read", R"({"file_path":"/tmp/a/b.txt"})", names);
    EXPECT_EQ(read.text, "Read b.txt");
    EXPECT_EQ(read.path, "/tmp/a/b.txt");
    EXPECT_FALSE(read.detail);
    auto noPath = LinkToolPhrase::make("Read", "{}", names);
    EXPECT_EQ(noPath.text, "Read a file");
    EXPECT_FALSE(noPath.path);
    EXPECT_TRUE(LinkToolPhrase::make("Grep", R"({"pattern":"x"})", names).mono);
}

TEST(LinkAttachmentNote, ComposeAndSplit) {
    using namespace LinkAttachmentNote;
    EXPECT_EQ(hint.size(), 60u); // 58 characters, the dash two bytes more in UTF-8
    EXPECT_EQ(compose("", {}), "");
    EXPECT_EQ(compose("hi", {}), "hi");
    auto one = compose("", {"/a/b.png"});
    EXPECT_EQ(one, "`/a/b.png`\n\n" + std::string(hint));
    EXPECT_EQ(split(one), (Parts{"", {"/a/b.png"}}));
    EXPECT_EQ(split(compose("  look  ", {"/x", "/y z"})), (Parts{"look", {"/x", "/y z"}}));
    // A quoted absolute path in the message itself is taken as an attachment too, leaving two
    // spaces behind, while the relative one stays in the text.
    EXPECT_EQ(split(compose("see `/etc/hosts` and `rel`", {"/x"})), (Parts{"see  and `rel`", {"/etc/hosts", "/x"}}));
    // The list layout takes paths with or without backticks, skips other lines and drops the
    // opening sentence. With the hint layout below, that same sentence is kept as the user's text.
    EXPECT_EQ(split("Please take a look at the attached files.\nAttached files (read them with the Read tool):\n- `/a`\n  - /b  \nnot a path\n"),
              (Parts{"", {"/a", "/b"}}));
    EXPECT_EQ(split("Please take a look at the attached files. `/a`\n\n" + std::string(hint)),
              (Parts{"Please take a look at the attached files.", {"/a"}}));
    // Without the hint nothing is extracted, so ordinary messages may quote paths.
    EXPECT_EQ(split("plain `/a`"), (Parts{"plain `/a`", {}}));
}

TEST(WorkspaceIcon, Style) {
    // Fixed results show that the style depends on the text alone, and that empty text has one
    // too.
    EXPECT_EQ(WorkspaceIcon::style("abc"), "triangles");
    EXPECT_EQ(WorkspaceIcon::style("a"), "loops");
    EXPECT_EQ(WorkspaceIcon::style(""), "loops");
}

} // namespace
} // namespace didid
