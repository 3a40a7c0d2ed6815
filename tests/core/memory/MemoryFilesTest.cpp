/*
 * Tests the Markdown form of memory entries in both directions: rendering entries to a file and
 * parsing bullets back from text that people may have edited. Rendering puts entries under
 * headings by kind and marks each with a short id; parsing recovers the id, kind, body and tags.
 * Most tests work on strings alone and guard one rule, that text inside a title, intro, body or
 * tag must not come back as a bullet of its own. The last one runs the whole cycle of render, edit
 * and reconcile against a database.
 */
#include "core/memory/MemoryMirror.h"
#include "support/TestRuntime.h"

#include "core/query/Q.h"
#include "core/query/QueryFixture.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

using Bullet = MemoryMirror::ParsedBullet;

MemoryEntry entry(std::string id, MemoryKind kind, std::string body, std::vector<std::string> tags = {},
                  bool pinned = false) {
    MemoryEntry e;
    e.id = std::move(id);
    e.companyId = "c1";
    e.kind = kind;
    e.body = std::move(body);
    e.tags = std::move(tags);
    e.pinned = pinned;
    return e;
}

// Written out again instead of taken from MemoryMirror, so that a change to the managed text has
// to be made knowingly in two places.
const std::string comment =
    "<!-- Managed by Didid. Add bullets under a heading (e.g. `- New fact #tag`); keep the [m:\u2026] ids on "
    "existing lines. -->";

TEST(MemoryFiles, ManagedCommentIsExact) {
    EXPECT_EQ(MemoryMirror::managedComment, comment);
    // Sizes count bytes, and the ellipsis takes three of them in UTF-8.
    EXPECT_EQ(comment.size() + 2, 122u);
}

TEST(MemoryFiles, RendersWorkspaceFileByteForByte) {
    // The marker shows the tail of a long id: 0000-0000-0a1b2c3d4e is written as m:0a1b2c3d4e,
    // while the ten-character id appears whole. The pin comes last, after the tags.
    std::vector<MemoryEntry> entries{
        entry("0000-0000-0a1b2c3d4e", MemoryKind::fact, "Customers pay yearly", {"billing"}, true),
        entry("9f8e7d6c5b", MemoryKind::decision, "We launch in spring"),
    };
    std::string text = MemoryMirror::renderFile("Example Co \u2014 workspace handbook & memory",
                                                std::string("Mission: Ship good widgets"), entries);
    EXPECT_EQ(text, "# Example Co \u2014 workspace handbook & memory\n\n" + comment +
                        "\n\nMission: Ship good widgets\n\n"
                        "## Facts\n- [m:0a1b2c3d4e] Customers pay yearly #billing \U0001F4CC\n\n"
                        "## Decisions\n- [m:9f8e7d6c5b] We launch in spring\n\n");
}

TEST(MemoryFiles, EmptyFileHasFourLinesAndSectionsKeepGivenOrder) {
    // Title, blank line, comment, blank line: a kind without entries gets no heading.
    EXPECT_EQ(MemoryMirror::renderFile("T", std::nullopt, {}), "# T\n\n" + comment + "\n\n");

    // Section order follows the kinds; order inside a section follows the input.
    std::vector<MemoryEntry> entries{
        entry("p2", MemoryKind::procedure, "second proc"),
        entry("f1", MemoryKind::fact, "a\nb  c"),
        entry("p1", MemoryKind::procedure, "first proc", {"Ops", "q3"}),
    };
    EXPECT_EQ(MemoryMirror::renderFile("T", std::nullopt, entries),
              "# T\n\n" + comment +
                  "\n\n## Facts\n- [m:f1] a b  c\n\n## Procedures\n- [m:p2] second proc\n"
                  "- [m:p1] first proc #Ops #q3\n\n");
}

TEST(MemoryFiles, IntroLinesNeverReadBackAsBullets) {
    // The first two list items get a backslash before the marker. The third has no space after its
    // dash, so it is no bullet and stays as it is. The heading at the end does not change the kind
    // of abc, because the heading of its own section follows the intro.
    std::string intro = "Mission: grow\n- one\n  * two\n-three\n\n## Decisions";
    std::string text = MemoryMirror::renderFile("T", intro, {entry("abc", MemoryKind::lesson, "kept")});
    EXPECT_NE(text.find("\\- one\n  \\* two\n-three\n"), std::string::npos) << text;
    EXPECT_EQ(MemoryMirror::parse(text), (std::vector<Bullet>{{"abc", MemoryKind::lesson, "kept", {}}}));
    // A line break in a title cannot start a bullet either.
    EXPECT_TRUE(MemoryMirror::parse(MemoryMirror::renderFile("Name\n- sneaky", std::nullopt, {})).empty());
}

// A control character in a bullet (a NUL, an escape, a tab, DEL, a C1 control) reads as a
// space, as in a name: no entry stores one, and an entry holding one is written without it.
TEST(MemoryFiles, ControlCharactersInABulletReadAsSpaces) {
    using namespace std::string_literals;
    // Literals holding a NUL need the s suffix, or the string would end there. Some are split
    // after a hex escape because the following b would otherwise be read as another hex digit. In
    // the tag case the NUL turns into a space, which ends the tag at t and leaves ag as a word of
    // the body. The bytes c2 a0 in the last case lie just past the C1 range and must survive.
    struct Case {
        const char* name;
        std::string line;
        std::optional<Bullet> read; // none: no bullet
    } cases[] = {
        {"NUL inside", "- Keep\0this"s, Bullet{std::nullopt, MemoryKind::fact, "Keep this", {}}},
        {"NUL at the end", "- [m:abc] Ends here\0\0"s, Bullet{"abc", MemoryKind::fact, "Ends here", {}}},
        {"escape sequence", "- Red \x1b[31mtext", Bullet{std::nullopt, MemoryKind::fact, "Red [31mtext", {}}},
        {"tab", "- a\tb", Bullet{std::nullopt, MemoryKind::fact, "a b", {}}},
        {"tab after the dash", "-\tItem", Bullet{std::nullopt, MemoryKind::fact, "Item", {}}},
        {"DEL", "- a\x7f"
                "b",
         Bullet{std::nullopt, MemoryKind::fact, "a b", {}}},
        {"C1 control", "- a\xc2\x9b"
                       "b",
         Bullet{std::nullopt, MemoryKind::fact, "a b", {}}},
        {"in a tag", "- Fact #t\0ag"s, Bullet{std::nullopt, MemoryKind::fact, "Fact ag", {"t"}}},
        {"controls only", "- \0\x01\x1b"s, std::nullopt},
        {"no control: unchanged", "- caf\xc3\xa9 \xc2\xa0ok", Bullet{std::nullopt, MemoryKind::fact, "caf\xc3\xa9 \xc2\xa0ok", {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bullet> expected;
        if (c.read) expected.push_back(*c.read);
        EXPECT_EQ(MemoryMirror::parse(c.line + "\n"), expected);
        // The bounded parser has to give the same bullets as the plain one on these short inputs.
        EXPECT_EQ(MemoryMirror::parseBounded(c.line + "\n").bullets, expected);
    }
    // Stored with controls (before they were kept out), an entry renders without them.
    auto stored = entry("abc", MemoryKind::fact, "Has\0a NUL\x1b"s, {"t\0g"s});
    // The escape at the end of the body becomes a space, and the separator before the tag adds
    // another, hence two. Read back, the tag t\0g is the tag t followed by the word g, which joins
    // the body.
    EXPECT_EQ(MemoryMirror::renderLine(stored), "- [m:abc] Has a NUL  #t g");
    // Neither intro line looks like a bullet until its control character becomes a space, so
    // bullet markers have to be recognised with that replacement taken into account.
    std::string text = MemoryMirror::renderFile("T", "-\tnot a bullet\n\x01- nor this"s, {stored});
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(MemoryMirror::parse(text), (std::vector<Bullet>{{"abc", MemoryKind::fact, "Has a NUL g", {"t"}}}));
}

TEST(MemoryFiles, PinnedEntryWithTagsRoundTrips) {
    auto e = entry("0190-aaaa-bbbb-cccc-1234567890ab", MemoryKind::fact, "Deploys go out on Tuesdays",
                   {"ops", "q3"}, true);
    std::string line = MemoryMirror::renderLine(e);
    EXPECT_EQ(line, "- [m:" + e.shortId() + "] Deploys go out on Tuesdays #ops #q3 \U0001F4CC");
    // The line is parsed without a heading, where the kind defaults to fact; this matches because
    // the entry is a fact. The pin is dropped from the body and has no place in the expected
    // bullet.
    EXPECT_EQ(
        MemoryMirror::parse(line),
        (std::vector<Bullet>{{e.shortId(), MemoryKind::fact, "Deploys go out on Tuesdays", {"ops", "q3"}}}));
}

TEST(MemoryFiles, ParsesBulletsHeadingsAndTags) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Bullet> expected;
    };
    // A heading switches the kind when it starts with a known word; Notes, Preferred and the
    // third-level heading leave the previous kind in force. An empty marker yields an empty id,
    // which differs from having no id. Tags are lowercased and taken out of the body, but a word
    // such as #a.b or #tag, with other characters in it remains text. A bullet left with no body
    // is dropped.
    const std::vector<Case> cases{
        {"empty", "", {}},
        {"no bullets", "# Title\n\nJust words\n1. numbered\n", {}},
        {"above first heading is a fact", "- plain", {{std::nullopt, MemoryKind::fact, "plain", {}}}},
        {"headings by prefix, case-insensitive",
         "## Decisions\n- a\n## fact\n- b\n## Lessons learned\n- c\n## PROCEDURE\n- d\n",
         {{std::nullopt, MemoryKind::decision, "a", {}},
          {std::nullopt, MemoryKind::fact, "b", {}},
          {std::nullopt, MemoryKind::lesson, "c", {}},
          {std::nullopt, MemoryKind::procedure, "d", {}}}},
        {"unknown heading keeps kind",
         "## Preferences\n- a\n## Notes\n- b\n## Preferred\n- c\n### Decisions\n- d",
         {{std::nullopt, MemoryKind::preference, "a", {}},
          {std::nullopt, MemoryKind::preference, "b", {}},
          {std::nullopt, MemoryKind::preference, "c", {}},
          {std::nullopt, MemoryKind::preference, "d", {}}}},
        {"asterisk accepted, dash-no-space and plus ignored",
         "* star\n-nospace\n+ plus\n\t - indented\t",
         {{std::nullopt, MemoryKind::fact, "star", {}}, {std::nullopt, MemoryKind::fact, "indented", {}}}},
        {"marker without close", "- [m:abc item", {{std::nullopt, MemoryKind::fact, "[m:abc item", {}}}},
        {"empty marker", "- [m:] x", {{"", MemoryKind::fact, "x", {}}}},
        {"marker then tag only is dropped", "- [m:0a1b2c3d4e]#ops\n- #ops #q3", {}},
        {"normalised form",
         "- [m:k1]   many    spaces  #Urgent #42 body \U0001F4CC in \U0001F4CC",
         {{"k1", MemoryKind::fact, "many spaces body in", {"urgent", "42"}}}},
        {"tag rules",
         "- # #a.b #tag, #Caf\u00e9-2_x",
         {{std::nullopt, MemoryKind::fact, "# #a.b #tag,", {"caf\u00e9-2_x"}}}},
        {"decomposed accent is a letter",
         "- x #Cafe\u0301",
         {{std::nullopt, MemoryKind::fact, "x", {"cafe\u0301"}}}},
        {"CR LF line ends",
         "## Decisions\r\n- a #t\r\n- b\r\n",
         {{std::nullopt, MemoryKind::decision, "a", {"t"}}, {std::nullopt, MemoryKind::decision, "b", {}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(MemoryMirror::parse(c.text), c.expected) << c.name;
}

TEST(MemoryFiles, AsRenderedIsWhatTheFileShows) {
    auto e = entry("abc", MemoryKind::decision, "Two\nlines  and \U0001F4CC", {"Ops"}, true);
    // This is the form to compare with a parsed bullet: the line feed and double space collapse to
    // single spaces, the pin sign goes, and Ops becomes ops. Comparing with the stored entry
    // directly would show differences nobody had typed.
    EXPECT_EQ(MemoryMirror::asRendered(e), (Bullet{"abc", MemoryKind::decision, "Two lines and", {"ops"}}));
    // An entry that renders to nothing readable reads back with an empty body.
    auto tagsOnly = entry("def", MemoryKind::fact, "#onlytag");
    EXPECT_EQ(MemoryMirror::asRendered(tagsOnly).body, "");
}

TEST(MemoryFiles, HashIsTruncatedSha256) {
    // Twenty hex digits are the first ten bytes of the digest.
    EXPECT_EQ(MemoryMirror::hash("abc"), "ba7816bf8f01cfea4141");
    EXPECT_EQ(MemoryMirror::hash(""), "e3b0c44298fc1c149afb");
}

TEST(MemoryFiles, ALineFeedInATagStaysOnTheEntrysLine) {
    // Written raw, the first tag would start a second bullet and the other a new heading.
    auto e = entry("0190aaaa-0000-7000-8000-0a1b2c3d4e5f", MemoryKind::fact, "Body",
                   {"ops\n- Injected fact #evil", "q3\n## Lessons"});
    auto line = MemoryMirror::renderLine(e);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    auto bullets = MemoryMirror::parse(MemoryMirror::renderFile("T", std::nullopt, {e}));
    // Stops the test here on a wrong count, since the lines below index the first bullet.
    ASSERT_EQ(bullets.size(), 1u);
    EXPECT_EQ(bullets[0].shortId, e.shortId());
    EXPECT_EQ(bullets[0], MemoryMirror::asRendered(e));
}

class MemoryFilesMirrorTest : public ::testing::Test, public test::OfficeDb {};

TEST_F(MemoryFilesMirrorTest, ATagWithALineFeedAddsNoEntryOnReconcile) {
    // Once a tag's line feed wrote a bullet of its own, which the next reconcile took in
    // as a new entry written by the CEO.
    ManualClock clock{at(100)};
    Paths paths{dir / "support", dir / "root"};
    MemoryMirror::Options options;
    // The mirror is given a pointer, so the clock is declared before it and outlives it.
    options.clock = &clock;
    MemoryMirror mirror(test::sharedRuntime(), db, paths, options);
    company("acme", 0, 0, false, "");
    memory("0190-tags-000000000001", "acme", MemoryScope::company, std::nullopt, "Agent note", 2, false, 0,
           MemoryKind::fact, {"ops\n- Injected fact"});
    memory("0190-othr-000000000002", "acme", MemoryScope::company, std::nullopt, "Other");
    mirror.render("acme");
    auto file = paths.companyMemoryFile("acme");
    std::string text = test::readFile(file);
    EXPECT_EQ(text.find("\n- Injected"), std::string::npos);
    // From here on the name hides the at that was called for the clock above.
    auto at = text.find("Other");
    ASSERT_NE(at, std::string::npos);
    // Changes just the body and leaves the marker in front of it, so the line still belongs to the
    // existing entry and reconcile has a real edit to take in.
    text.replace(at, 5, "Other edited");
    // Moves time on so that the edit is not reconciled at the same instant as the render.
    clock.advance(std::chrono::seconds(1));
    test::writeFile(file, text);
    mirror.reconcile(file);
    auto live = db->read([&](Connection& c) { return Q::memories(c, "acme", MemoryScope::company, std::nullopt); });
    // Two entries went in and two must remain: a bullet born from the tag would make a third, and
    // the edit must not add a copy of the other entry.
    ASSERT_EQ(live.size(), 2u);
    for (const auto& e : live) EXPECT_EQ(e.body.find("Injected"), std::string::npos) << e.body;
}

} // namespace
} // namespace didid
