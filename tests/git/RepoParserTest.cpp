/*
 * Feeds hand-written git output to RepoParser's functions and compares the structures they return,
 * so no git process or repository takes part. Status text is a run of records that each end in a
 * NUL, commit and branch text ends every field in a NUL and every row in a line feed, and worktree
 * and shortstat text is plain lines. Many inputs mix sound records with damaged ones: a record
 * whose shape or object name is bad is dropped while its neighbours are still read, whereas an
 * unreadable date or count becomes zero. The tests share only constants and pure helpers, so they
 * can run in any order.
 */
#include "git/RepoRecords.h"

#include <gtest/gtest.h>

using namespace didid;
using Kind = StatusEntry::Kind;

namespace {
std::string nul(std::initializer_list<std::string> records) {
    std::string out;
    // The one-character string is needed: adding the literal "\0" would append nothing, because a
    // C string ends at its first NUL, and the records would run together.
    for (const auto& r : records) out += r + std::string(1, '\0');
    return out;
}
} // namespace

// The text "(initial)" stays in head as it came, so a non-empty head does not prove that there is
// a commit; callers have to ask hasCommits().
TEST(RepoParserStatus, HeadersOfAFreshRepository) {
    auto s = RepoParser::status(nul({"# branch.oid (initial)", "# branch.head main"}));
    EXPECT_EQ(s.head, "(initial)");
    EXPECT_EQ(s.branch, "main");
    EXPECT_FALSE(s.hasCommits());
    EXPECT_TRUE(s.entries.empty());
    // Empty output is no error: it gives the same value as a default-constructed status.
    EXPECT_EQ(RepoParser::status(""), RepoStatus{});
}

// A detached head leaves branch without a value, yet the upstream and the counts are still read.
// The behind count loses its sign: "-4" is stored as 4.
TEST(RepoParserStatus, DetachedUpstreamAndCounts) {
    auto s = RepoParser::status(nul({"# branch.oid 1234abcd", "# branch.head (detached)",
                                     "# branch.upstream origin/main", "# branch.ab +0 -4"}));
    EXPECT_FALSE(s.branch);
    EXPECT_EQ(s.head, "1234abcd");
    EXPECT_TRUE(s.hasCommits());
    EXPECT_EQ(s.upstream, "origin/main");
    EXPECT_EQ(s.ahead, 0);
    EXPECT_EQ(s.behind, 4);
    // Any other number of pieces leaves the counts alone.
    EXPECT_EQ(RepoParser::status(nul({"# branch.ab +3 -2", "# branch.ab +1"})).ahead, 3);
    EXPECT_EQ(RepoParser::status(nul({"# branch.ab +x -2"})).ahead, 0);
    EXPECT_EQ(RepoParser::status(nul({"# branch.ab ++3 -2"})).ahead, 3); // "+3" after the first character
}

// A rename takes the NUL record after it as its old path, so these eight strings give five
// entries: "old name.txt" belongs to the rename, the ignored file is left out, and the record with
// too few fields is dropped. The last rename has no record after it and is kept without an old
// path. Only the leading fields are split at spaces, which is why a path may contain them.
TEST(RepoParserStatus, EntriesOfEveryKind) {
    auto s = RepoParser::status(nul({
        "1 .M N... 100644 100644 100644 aaa bbb dir/a file with spaces.txt",
        "2 R. N... 100644 100644 100644 aaa bbb R100 new name.txt", "old name.txt",
        "u UU N... 100644 100644 100644 100644 aaa bbb ccc conflict.txt",
        "? caf\xC3\xA9 b.txt",
        "! ignored.log",
        "1 M. too few fields",
        "2 R. N... 100644 100644 100644 aaa bbb R100 last.txt",
    }));
    // ASSERT ends the test here on a wrong count; with EXPECT the indexing below could read past
    // the end of the vector.
    ASSERT_EQ(s.entries.size(), 5u);
    EXPECT_EQ(s.entries[0], (StatusEntry{"dir/a file with spaces.txt", std::nullopt, Kind::modified, false}));
    EXPECT_EQ(s.entries[1], (StatusEntry{"new name.txt", "old name.txt", Kind::renamed, true}));
    EXPECT_EQ(s.entries[2], (StatusEntry{"conflict.txt", std::nullopt, Kind::conflicted, false}));
    EXPECT_EQ(s.entries[3], (StatusEntry{"caf\xC3\xA9 b.txt", std::nullopt, Kind::untracked, false}));
    EXPECT_EQ(s.entries[4], (StatusEntry{"last.txt", std::nullopt, Kind::renamed, true}));
    EXPECT_TRUE(s.conflicted());
    EXPECT_EQ(letter(s.entries[3].kind), "A");
}

// The first letter is the index and the second the working tree, with a dot for no change. In
// these cases staged is true exactly when the first letter is there and is not a dot. A later
// change replaces an addition, so "AM" is modified and "AD" is deleted, but "RM" stays renamed. A
// copy counts as added, and an empty code falls back to modified and unstaged.
TEST(RepoParserStatus, TwoLetterCodes) {
    struct Case {
        std::string xy;
        Kind kind;
        bool staged;
    };
    for (const auto& c : std::vector<Case>{{".M", Kind::modified, false},   {"M.", Kind::modified, true},
                                           {"MM", Kind::modified, true},    {"A.", Kind::added, true},
                                           {"AM", Kind::modified, true},    {"AD", Kind::deleted, true},
                                           {".D", Kind::deleted, false},    {"D.", Kind::deleted, true},
                                           {"R.", Kind::renamed, true},     {"RM", Kind::renamed, true},
                                           {"C.", Kind::added, true},       {".T", Kind::typeChanged, false},
                                           {"", Kind::modified, false}}) {
        auto e = RepoParser::entry(c.xy, "p", std::nullopt);
        EXPECT_EQ(e.kind, c.kind) << c.xy;
        EXPECT_EQ(e.staged, c.staged) << c.xy;
    }
    std::vector<std::string> letters;
    for (auto k : allCases<Kind>()) letters.emplace_back(letter(k));
    // This fixes the order of allCases as well as the letters. A and M each stand for two kinds,
    // so a letter cannot be turned back into its kind.
    EXPECT_EQ(letters, (std::vector<std::string>{"M", "A", "D", "R", "A", "!", "M"}));
    EXPECT_EQ(fromString<Kind>("typeChanged"), Kind::typeChanged);
    EXPECT_FALSE(fromString<Kind>("copied"));
}

namespace {

// Records as git writes them with RepoParser's formats: every field ends in a NUL, and
// a line feed follows each record.
std::string records(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (const auto& row : rows) {
        for (const auto& field : row) {
            out += field;
            out += '\0';
        }
        out += '\n';
    }
    return out;
}

// Git object names have 40 hexadecimal digits with SHA-1 and 64 with SHA-256; hashD stands for the
// longer form.
const std::string hashA(40, 'a'), hashB(40, 'b'), hashC(40, 'c'), hashD(64, 'd');

} // namespace

// The fields are hash, short hash, author, email, date in seconds, parents separated by spaces,
// and subject. Two parents make a merge, and the unreadable date "soon" becomes time zero without
// costing the commit.
TEST(RepoParserCommits, RecordsAndSkips) {
    std::string out = records({{hashA, "aaaaaaa", "Ann", "ann@x", "1700000000", "", "root"},
                               {hashB, "bbbbbbb", "Bob", "bob@x", "soon", hashA + " " + hashD, "merge: a|b"}});
    auto commits = RepoParser::commits(out);
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].hash, hashA);
    EXPECT_EQ(commits[0].shortHash, "aaaaaaa");
    EXPECT_EQ(commits[0].email, "ann@x");
    EXPECT_EQ(toMillis(commits[0].date), 1700000000000);
    EXPECT_TRUE(commits[0].parents.empty());
    EXPECT_FALSE(commits[0].isMerge());
    EXPECT_EQ(commits[0].subject, "root");
    EXPECT_EQ(toMillis(commits[1].date), 0);
    EXPECT_EQ(commits[1].parents, (std::vector<std::string>{hashA, hashD}));
    EXPECT_TRUE(commits[1].isMerge());
    // The whole text must be a finite number that fits the date, so a leading space or a trailing
    // letter also gives zero. The at(0) would throw if a bad date dropped the commit.
    for (std::string bad : {"nan", "inf", "1e300", " 12", "12x", ""})
        EXPECT_EQ(toMillis(RepoParser::commits(records({{hashA, "a", "a", "e", bad, "", "x"}})).at(0).date), 0) << bad;
    // Fractions of a second survive: 1.5 seconds become 1500 milliseconds.
    EXPECT_EQ(toMillis(RepoParser::commits(records({{hashA, "a", "a", "e", "1.5", "", "x"}})).at(0).date), 1500);
    EXPECT_TRUE(RepoParser::commits("").empty());
}

TEST(RepoParserCommits, ObjectNamesMustBeHexadecimal) {
    // Too short, not hexadecimal, empty: skipped, and the records after them still read.
    auto commits = RepoParser::commits(records({{"aaa", "a", "A", "a@x", "1", "", "short"},
                                                {std::string(40, 'g'), "g", "G", "g@x", "1", "", "not hex"},
                                                {hashA, "a", "A", "a@x", "1", "parent", "bad parent"},
                                                {hashB, "b", "B", "b@x", "1", "", "kept"}}));
    // The third record has a sound hash of its own; its one bad parent is enough to drop it.
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].subject, "kept");
}

// Some literals are split after \x1f because a hexadecimal escape takes in every hex digit that
// follows: "\x1f1" would be one escape, not a separator and a 1.
TEST(RepoParserCommits, SeparatorsInSubjectsAddNoCommit) {
    // Once the log used U+001F and U+001E as separators: a subject holding them made up
    // a commit with any hash, author and subject.
    std::string forged = "x\x1e\n" + hashC + "\x1f" + "c\x1f" + "Mallory\x1fm@x\x1f" "1\x1f\x1f" "forged";
    std::string withBreaks = "a\nb\rc\x1f\x1e";
    auto commits = RepoParser::commits(records({{hashA, "a", "Ann", "ann@x", "1", "", forged},
                                                {hashB, "b", "Bob\x1f", "bob@x", "2", hashA, withBreaks}}));
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].subject, forged);
    EXPECT_EQ(commits[1].author, "Bob\x1f");
    EXPECT_EQ(commits[1].subject, withBreaks);
    EXPECT_EQ(commits[1].parents, (std::vector<std::string>{hashA}));
}

// The third field holds the tracking text. A side it does not name counts as 0, so "behind 5"
// gives 0 and 5, and "gone" sets its own flag with both counts at 0. An empty upstream field
// becomes no value, not an empty string.
TEST(RepoParserBranches, TrackingTexts) {
    std::string out = records({{"main", "origin/main", "ahead 3, behind 2", "1700000000", "*", "tip"},
                               {"gone-one", "origin/gone-one", "gone", "1", " ", "s"},
                               {"behind", "", "behind 5", "x", " ", "s"}});
    auto b = RepoParser::branches(out);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].name, "main");
    EXPECT_EQ(b[0].upstream, "origin/main");
    EXPECT_EQ(b[0].ahead, 3);
    EXPECT_EQ(b[0].behind, 2);
    EXPECT_TRUE(b[0].isCurrent);
    EXPECT_EQ(toMillis(b[0].date), 1700000000000);
    EXPECT_TRUE(b[1].gone);
    EXPECT_EQ(b[1].ahead + b[1].behind, 0);
    EXPECT_FALSE(b[1].isCurrent);
    EXPECT_FALSE(b[2].upstream);
    EXPECT_EQ(b[2].ahead, 0);
    EXPECT_EQ(b[2].behind, 5);
    EXPECT_EQ(toMillis(b[2].date), 0);
}

TEST(RepoParserBranches, SeparatorsInSubjectsHideNoBranch) {
    // A subject holding the old field separator or a line feed once hid its branch from
    // the list (or added one).
    auto b = RepoParser::branches(records({{"feature", "", "", "1", " ", "tip\x1fwith\x1fseparators"},
                                           {"main", "", "", "2", "*", "line\nbreak\nfake\x1f\x1f\x1f" "1\x1f*\x1fx"}}));
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].name, "feature");
    EXPECT_EQ(b[0].subject, "tip\x1fwith\x1fseparators");
    EXPECT_EQ(b[1].name, "main");
    EXPECT_TRUE(b[1].isCurrent);
}

// A blank line ends a block, and a block without a worktree line is dropped. The flag at the end
// of the expected entries is true for the first worktree alone.
TEST(RepoParserWorktrees, Blocks) {
    auto w = RepoParser::worktrees("worktree /repo\nHEAD aaa\nbranch refs/heads/main\n\n"
                                   "worktree /wt/eng-3-x\nHEAD bbb\nbranch refs/heads/didid/ENG-3-x\n\n"
                                   "worktree /wt/detached\nHEAD ccc\ndetached\n\n"
                                   "HEAD ddd\n\n");
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], (WorktreeEntry{"/repo", "aaa", "main", true}));
    EXPECT_EQ(w[1], (WorktreeEntry{"/wt/eng-3-x", "bbb", "didid/ENG-3-x", false}));
    EXPECT_EQ(w[2], (WorktreeEntry{"/wt/detached", "ccc", std::nullopt, false}));
}

// One prefix goes and no more: "refs/heads/refs/heads/y" becomes "refs/heads/y". The second block
// also shows that the last one needs no blank line after it.
TEST(RepoParserWorktrees, OnlyTheLeadingRefsHeadsIsRemoved) {
    auto w = RepoParser::worktrees("worktree /repo\nHEAD aaa\nbranch refs/heads/team/refs/heads/x\n\n"
                                   "worktree /wt\nHEAD bbb\nbranch refs/heads/refs/heads/y\n");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].branch, "team/refs/heads/x");
    EXPECT_EQ(w[1].branch, "refs/heads/y");
}

// The numbers are files, insertions and deletions. Singular and plural wording both count, a
// missing part is 0, and empty text gives all zeros.
TEST(RepoParserShortstat, Summaries) {
    EXPECT_EQ(RepoParser::shortstat(" 3 files changed, 10 insertions(+), 2 deletions(-)\n"), (DiffStat{3, 10, 2}));
    EXPECT_EQ(RepoParser::shortstat(" 1 file changed, 1 insertion(+)\n"), (DiffStat{1, 1, 0}));
    EXPECT_EQ(RepoParser::shortstat(""), (DiffStat{}));
}
