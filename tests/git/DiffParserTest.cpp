/*
 * Feeds literal git patch text to DiffParser::parse, and bare escaped names to
 * DiffParser::unquote, and compares the results with values worked out by hand. The larger fixture
 * strings together six file sections, so one parse shows both how each kind of section is read and
 * how ids run on from one section to the next. The smaller tests each build a short patch around
 * one rule: line number fallbacks, name splitting, escapes, sections without hunks and the 64-bit
 * limit. All input is in memory, so no repository or git process is needed.
 */
#include "git/DiffParser.h"

#include <gtest/gtest.h>

#include <limits>

using namespace didid;
using Change = FileDiff::Change;
using LK = DiffLine::Kind;

namespace {

// What git 2.39 prints for these changes (names with spaces get a tab after the
// ---/+++ name; non-ASCII names are C-quoted).
const std::string fixture =
    "diff --git a/new.txt b/new.txt\n"
    "new file mode 100644\n"
    "index 0000000..3b18e51\n"
    "--- /dev/null\n"
    "+++ b/new.txt\n"
    "@@ -0,0 +1,3 @@\n"
    "+one\n"
    "+two\n"
    "+three\n"
    "diff --git a/gone.txt b/gone.txt\n"
    "deleted file mode 100644\n"
    "index 3b18e51..0000000\n"
    "--- a/gone.txt\n"
    "+++ /dev/null\n"
    "@@ -1,2 +0,0 @@\n"
    "-a\n"
    "-b\n"
    "diff --git a/old name.txt b/new name.txt\n"
    "similarity index 100%\n"
    "rename from old name.txt\n"
    "rename to new name.txt\n"
    "diff --git a/logo.png b/logo.png\n"
    "index 1111111..2222222 100644\n"
    "Binary files a/logo.png and b/logo.png differ\n"
    "diff --git a/a b.txt b/a b.txt\n"
    "index 1111111..2222222 100644\n"
    "--- a/a b.txt\t\n"
    "+++ b/a b.txt\t\n"
    "@@ -1,3 +1,3 @@ heading\n"
    " keep\n"
    "--- removed text\n"
    "+++ added text\n"
    "\n"
    "\\ No newline at end of file\n"
    "diff --git \"a/caf\\303\\251 b.txt\" \"b/caf\\303\\251 b.txt\"\n"
    "index 1111111..2222222 100644\n"
    "--- \"a/caf\\303\\251 b.txt\"\n"
    "+++ \"b/caf\\303\\251 b.txt\"\n"
    "@@ -5 +5 @@\n"
    "-x\n"
    "+y\n";

} // namespace

TEST(DiffParser, FixtureOfEveryKind) {
    auto files = DiffParser::parse(fixture);
    // Stops the test here if a section was missed or split in two, since files[0] to files[5] are
    // indexed unchecked below.
    ASSERT_EQ(files.size(), 6u);

    const auto& added = files[0];
    EXPECT_EQ(added.change, Change::added);
    // The old side of the patch is /dev/null, yet both paths must hold the real name. The deleted
    // file below expects the same from its new side.
    EXPECT_EQ(added.oldPath, "new.txt");
    EXPECT_EQ(added.newPath, "new.txt");
    EXPECT_EQ(added.additions(), 3);
    ASSERT_EQ(added.hunks.size(), 1u);
    EXPECT_EQ(added.hunks[0].id, 1);
    EXPECT_EQ(added.hunks[0].header, "@@ -0,0 +1,3 @@");
    std::vector<int64_t> numbers;
    for (const auto& l : added.hunks[0].lines) numbers.push_back(*l.newNumber);
    EXPECT_EQ(numbers, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(added.hunks[0].lines[0].id, 1);

    const auto& deleted = files[1];
    EXPECT_EQ(deleted.change, Change::deleted);
    EXPECT_EQ(deleted.oldPath, "gone.txt");
    EXPECT_EQ(deleted.newPath, "gone.txt");
    EXPECT_EQ(deleted.deletions(), 2);
    EXPECT_EQ(deleted.hunks[0].id, 2);
    EXPECT_EQ(deleted.hunks[0].lines[0].id, 4); // ids keep rising across files

    const auto& renamed = files[2];
    EXPECT_EQ(renamed.change, Change::renamed);
    EXPECT_TRUE(renamed.hunks.empty());
    EXPECT_EQ(renamed.displayPath(), "old name.txt \u2192 new name.txt");
    // The id is the new name alone, while the display path of a rename shows both names.
    EXPECT_EQ(renamed.id(), "new name.txt");

    EXPECT_TRUE(files[3].isBinary);
    EXPECT_TRUE(files[3].hunks.empty());
    EXPECT_EQ(files[3].change, Change::modified);

    const auto& spaced = files[4];
    // The tab that ends the ---/+++ names in the fixture must not become part of the path.
    EXPECT_EQ(spaced.oldPath, "a b.txt");
    EXPECT_EQ(spaced.newPath, "a b.txt");
    ASSERT_EQ(spaced.hunks.size(), 1u);
    const auto& lines = spaced.hunks[0].lines;
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].kind, LK::context);
    EXPECT_EQ(lines[0].oldNumber, 1);
    // Inside a hunk only the first character is the marker: "--- removed text" is a removed line
    // with the text "-- removed text", not the header of another file. The "+++" line after it
    // works the same way.
    EXPECT_EQ(lines[1].kind, LK::removed);
    EXPECT_EQ(lines[1].text, "-- removed text");
    EXPECT_EQ(lines[1].oldNumber, 2);
    EXPECT_EQ(lines[2].kind, LK::added);
    EXPECT_EQ(lines[2].text, "++ added text");
    EXPECT_EQ(lines[2].newNumber, 2);
    EXPECT_EQ(lines[3].kind, LK::context); // empty line in the middle of a hunk
    EXPECT_EQ(lines[3].text, "");
    EXPECT_EQ(lines[3].oldNumber, 3);
    EXPECT_EQ(lines[4].kind, LK::meta);
    EXPECT_EQ(lines[4].text, "\\ No newline at end of file");
    // The marker line belongs to neither side, so it carries no number.
    EXPECT_FALSE(lines[4].oldNumber || lines[4].newNumber);

    const auto& accented = files[5];
    EXPECT_EQ(accented.oldPath, "caf\xC3\xA9 b.txt");
    EXPECT_EQ(accented.newPath, "caf\xC3\xA9 b.txt");
    // "@@ -5 +5 @@" leaves out the counts, and both sides still start at 5.
    EXPECT_EQ(accented.hunks[0].lines[0].oldNumber, 5);
    EXPECT_EQ(accented.hunks[0].lines[1].newNumber, 5);
    // The final line feed adds no empty context line.
    EXPECT_EQ(accented.hunks[0].lines.size(), 2u);
}

// The fixture holds four hunks, so numbering carried over from the first call would give the
// second call's first hunk id 5 instead of 1.
TEST(DiffParser, IdsStartAgainInEachCall) {
    auto a = DiffParser::parse(fixture);
    auto b = DiffParser::parse(fixture);
    EXPECT_EQ(a, b);
}

TEST(DiffParser, TextWithoutGitHeadersGivesNothing) {
    EXPECT_TRUE(DiffParser::parse("").empty());
    // The hunk itself is well formed, but without a "diff --git" line there is no file to attach
    // it to.
    EXPECT_TRUE(DiffParser::parse("--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n").empty());
}

TEST(DiffParser, HunkHeaderNumbers) {
    struct Case {
        std::string header;
        int64_t oldStart, newStart;
    };
    // A start that cannot be read, or is missing as in the bare "@@", falls back to 1, and the
    // heading after the second "@@" has no effect on the numbers.
    for (const auto& c : std::vector<Case>{{"@@ -7 +9 @@", 7, 9}, {"@@ -3,2 +4,5 @@ fn()", 3, 4},
                                           {"@@ -x +y @@", 1, 1}, {"@@", 1, 1}}) {
        // The body is one context line because that kind carries both an old and a new number, so
        // a single line shows both starts.
        auto files = DiffParser::parse("diff --git a/f b/f\n" + c.header + "\n ctx\n");
        ASSERT_EQ(files.size(), 1u);
        const auto& l = files[0].hunks.at(0).lines.at(0);
        EXPECT_EQ(l.oldNumber, c.oldStart) << c.header;
        EXPECT_EQ(l.newNumber, c.newStart) << c.header;
    }
}

// With no ---/+++ or rename lines in the input, the names can come only from the "diff --git"
// line.
TEST(DiffParser, HeaderNames) {
    struct Case {
        std::string line;
        // Optional because a header with a single name, "lonely", still yields a file but has no
        // new path.
        std::optional<std::string> oldPath, newPath;
    };
    // In the first case the name itself contains " b/", so cutting at the first " b/" would give
    // "x" and "y.txt b/x b/y.txt". The right cut is the one that leaves the same name on both
    // sides.
    for (const auto& c : std::vector<Case>{
             {"diff --git a/x b/y.txt b/x b/y.txt", "x b/y.txt", "x b/y.txt"},
             {"diff --git a/old b/new", "old", "new"},
             {"diff --git \"a/tab\\there\" \"b/tab\\there\"", "tab\there", "tab\there"},
             {"diff --git \"a/odd\\q\" b/plain", "odd?", "plain"},
             {"diff --git \"a/say \\\"hi\\\"\" \"b/say \\\"hi\\\"\"", "say \"hi\"", "say \"hi\""},
             {"diff --git lonely", "lonely", std::nullopt},
         }) {
        auto files = DiffParser::parse(c.line + "\n");
        ASSERT_EQ(files.size(), 1u) << c.line;
        EXPECT_EQ(files[0].oldPath, c.oldPath) << c.line;
        EXPECT_EQ(files[0].newPath, c.newPath) << c.line;
    }
}

// The argument is the text between the quotes, without the quotes themselves.
TEST(DiffParser, Unquote) {
    EXPECT_EQ(DiffParser::unquote("caf\\303\\251"), "caf\xC3\xA9");
    EXPECT_EQ(DiffParser::unquote("a\\nb\\\"c\\\\"), "a\nb\"c\\");
    // An unknown escape turns into one question mark that replaces both the backslash and its
    // letter, while a backslash with nothing after it is kept.
    EXPECT_EQ(DiffParser::unquote("x\\zy"), "x?y");
    EXPECT_EQ(DiffParser::unquote("end\\"), "end\\");
    EXPECT_EQ(DiffParser::unquote("\\377"), "\xEF\xBF\xBD"); // a lone byte is not UTF-8
}

// Only the old name is quoted here, so each side has to be decoded on its own. Names on the rename
// lines also come without the a/ and b/ prefixes.
TEST(DiffParser, QuotedRenameNamesAreDecoded) {
    auto files = DiffParser::parse("diff --git \"a/\\303\\251.txt\" b/e.txt\nsimilarity index 100%\n"
                                   "rename from \"\\303\\251.txt\"\nrename to e.txt\n");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].oldPath, "\xC3\xA9.txt");
    EXPECT_EQ(files[0].newPath, "e.txt");
    EXPECT_EQ(files[0].change, Change::renamed);
}

TEST(DiffParser, ModeChangeAloneHasNoHunks) {
    auto files = DiffParser::parse("diff --git a/run.sh b/run.sh\nold mode 100644\nnew mode 100755\n");
    ASSERT_EQ(files.size(), 1u);
    // The section still yields a file, reported as modified, though it has neither ---/+++ lines
    // nor a hunk.
    EXPECT_EQ(files[0].change, Change::modified);
    EXPECT_TRUE(files[0].hunks.empty());
}

TEST(DiffParserFaults, LineNumbersStopAtTheLimitInsteadOfOverflowing) {
    // A hunk starting near the 64-bit limit once overflowed the line counters.
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    // The old side starts one below the limit and the new side right at it. The context line takes
    // max - 1 and max, the removed line then takes max, and both added lines repeat max because
    // the counter can go no further.
    auto files = DiffParser::parse("diff --git a/f b/f\n--- a/f\n+++ b/f\n"
                                   "@@ -9223372036854775806 +9223372036854775807 @@\n ctx\n-old\n+new\n+more\n");
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files[0].hunks.size(), 1u);
    const auto& lines = files[0].hunks[0].lines;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].oldNumber, max - 1);
    EXPECT_EQ(lines[0].newNumber, max);
    EXPECT_EQ(lines[1].oldNumber, max);
    EXPECT_EQ(lines[2].newNumber, max);
    EXPECT_EQ(lines[3].newNumber, max);
    // A start past the limit is no number and counts from 1.
    auto past = DiffParser::parse("diff --git a/f b/f\n@@ -99999999999999999999 +1 @@\n-x\n");
    // Twenty nines do not fit in 64 bits, so this start is treated like the unreadable "-x" in
    // HunkHeaderNumbers rather than held at the limit.
    EXPECT_EQ(past.at(0).hunks.at(0).lines.at(0).oldNumber, 1);
}
