#include "git/RepoRecords.h"

#include <gtest/gtest.h>

using namespace didid;
using Kind = StatusEntry::Kind;

namespace {
std::string nul(std::initializer_list<std::string> records) {
    std::string out;
    for (const auto& r : records) out += r + std::string(1, '\0');
    return out;
}
} // namespace

TEST(RepoParserStatus, HeadersOfAFreshRepository) {
    auto s = RepoParser::status(nul({"# branch.oid (initial)", "# branch.head main"}));
    EXPECT_EQ(s.head, "(initial)");
    EXPECT_EQ(s.branch, "main");
    EXPECT_FALSE(s.hasCommits());
    EXPECT_TRUE(s.entries.empty());
    EXPECT_EQ(RepoParser::status(""), RepoStatus{});
}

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
    ASSERT_EQ(s.entries.size(), 5u);
    EXPECT_EQ(s.entries[0], (StatusEntry{"dir/a file with spaces.txt", std::nullopt, Kind::modified, false}));
    EXPECT_EQ(s.entries[1], (StatusEntry{"new name.txt", "old name.txt", Kind::renamed, true}));
    EXPECT_EQ(s.entries[2], (StatusEntry{"conflict.txt", std::nullopt, Kind::conflicted, false}));
    EXPECT_EQ(s.entries[3], (StatusEntry{"caf\xC3\xA9 b.txt", std::nullopt, Kind::untracked, false}));
    EXPECT_EQ(s.entries[4], (StatusEntry{"last.txt", std::nullopt, Kind::renamed, true}));
    EXPECT_TRUE(s.conflicted());
    EXPECT_EQ(letter(s.entries[3].kind), "A");
}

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
    EXPECT_EQ(letters, (std::vector<std::string>{"M", "A", "D", "R", "A", "!", "M"}));
    EXPECT_EQ(fromString<Kind>("typeChanged"), Kind::typeChanged);
    EXPECT_FALSE(fromString<Kind>("copied"));
}

TEST(RepoParserCommits, RecordsAndSkips) {
    const std::string f = "\x1f", r = "\x1e";
    std::string out = "aaa" + f + "a" + f + "Ann" + f + "ann@x" + f + "1700000000" + f + "" + f + "root" + r + "\n" +
                      "bbb" + f + "b" + f + "Bob" + f + "bob@x" + f + "soon" + f + "p1 p2" + f + "merge: a|b" + r +
                      "\n" + "ccc" + f + "c" + f + "six" + f + "fields" + f + "1" + f + "x" + r + "\n" + f + "c" + f +
                      "no" + f + "hash" + f + "1" + f + "" + f + "s" + r + "\n";
    auto commits = RepoParser::commits(out);
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].hash, "aaa");
    EXPECT_EQ(commits[0].shortHash, "a");
    EXPECT_EQ(commits[0].email, "ann@x");
    EXPECT_EQ(toMillis(commits[0].date), 1700000000000);
    EXPECT_TRUE(commits[0].parents.empty());
    EXPECT_FALSE(commits[0].isMerge());
    EXPECT_EQ(commits[0].subject, "root");
    EXPECT_EQ(toMillis(commits[1].date), 0);
    for (std::string bad : {"nan", "inf", "1e300", " 12", "12x", ""})
        EXPECT_EQ(toMillis(RepoParser::commits("h" + f + "s" + f + "a" + f + "e" + f + bad + f + f + "x" + r)
                               .at(0)
                               .date),
                  0)
            << bad;
    EXPECT_EQ(toMillis(RepoParser::commits("h" + f + "s" + f + "a" + f + "e" + f + "1.5" + f + f + "x" + r)
                           .at(0)
                           .date),
              1500);
    EXPECT_EQ(commits[1].parents, (std::vector<std::string>{"p1", "p2"}));
    EXPECT_TRUE(commits[1].isMerge());
    EXPECT_TRUE(RepoParser::commits("").empty());
}

TEST(RepoParserBranches, TrackingTexts) {
    const std::string f = "\x1f";
    std::string out = "main" + f + "origin/main" + f + "ahead 3, behind 2" + f + "1700000000" + f + "*" + f + "tip\n" +
                      "gone-one" + f + "origin/gone-one" + f + "gone" + f + "1" + f + " " + f + "s\n" + "behind" + f +
                      "" + f + "behind 5" + f + "x" + f + " " + f + "s\n" + "five" + f + "a" + f + "b" + f + "c" + f +
                      "d\n\n";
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

TEST(RepoParserShortstat, Summaries) {
    EXPECT_EQ(RepoParser::shortstat(" 3 files changed, 10 insertions(+), 2 deletions(-)\n"), (DiffStat{3, 10, 2}));
    EXPECT_EQ(RepoParser::shortstat(" 1 file changed, 1 insertion(+)\n"), (DiffStat{1, 1, 0}));
    EXPECT_EQ(RepoParser::shortstat(""), (DiffStat{}));
}
