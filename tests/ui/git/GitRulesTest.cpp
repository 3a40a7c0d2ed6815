// The git page model's plain rules: the sentence for a failed command, the notice texts,
// the branch name a typed one becomes, which paths a commit names, the change signature,
// and the part of the working diff a message draft may send.

#include "git/GitError.h"
#include "support/TempDir.h"
#include "ui/git/GitRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace didid::test {
namespace {

using Kind = StatusEntry::Kind;

// Takes the kind before the old path, the reverse of the fields' order, so a plain change needs
// only its path and only a rename has to give the third argument. The closing false is what the
// signature test reads back as unstaged.
StatusEntry rulesEntry(std::string path, Kind kind = Kind::modified, std::optional<std::string> orig = std::nullopt) {
    return StatusEntry{std::move(path), std::move(orig), kind, false};
}

TEST(GitRulesTest, FailedCommandsBecomeOneSentence) {
    // Sentences that two or more error texts must lead to are kept here once. The match is on the
    // whole sentence, so a changed word or backtick in the rules fails each case that shares it.
    const std::string ssh =
        "The remote didn't accept your SSH key. Run `ssh -T git@github.com` in Terminal to sort it out, then try again.";
    const std::string credentials =
        "Git needs your credentials for the remote. Push once from Terminal so they're saved, then try again.";
    const std::string diverged =
        "Your branch and the remote have both moved on. Merge or rebase them in Terminal, then come back.";
    const std::string identity =
        "Git doesn't know who you are yet. Set your name and email in Terminal with `git config --global user.name "
        "\"Your Name\"` and `git config --global user.email \"you@example.com\"`, then commit again.";
    struct Case {
        int status;
        std::string stderrText;
        std::string sentence;
    };
    // Order of precedence matters here. Status 15 outranks the text: the first case carries the
    // refused-key wording and still gives the time-out sentence. Within status 15, a text naming a
    // folder that could not be read passes unchanged, while the bare "did not answer within 120
    // s." is replaced. The divergent-branches case arrives on a hint line, so known wordings have
    // to be looked for before hints are dropped.
    const std::vector<Case> cases = {
        {15, "Permission denied (publickey)", "Git took too long and was stopped. Check your connection and try again."},
        {15, "git status did not answer within 60 s, so /src/app could not be read.",
         "git status did not answer within 60 s, so /src/app could not be read."},
        {15, "git fetch did not answer within 120 s.", "Git took too long and was stopped. Check your connection and try again."},
        {128, "git@host: Permission denied (publickey).\nfatal: Could not read", ssh},
        {128, "Host key verification failed.", ssh},
        {128, "fatal: could not read Username for 'https://x': terminal prompts disabled", credentials},
        {128, "remote: Authentication failed for 'https://x'", credentials},
        {128, "fatal: Not possible to fast-forward, aborting.", diverged},
        {128, "hint: You have divergent branches and need to specify", diverged},
        {1, "error: Your local changes would be overwritten.\nPlease commit your changes or stash them before you switch",
         "You have changes that would be overwritten. Commit or discard them first."},
        {1, " ! [rejected]        main -> main (fetch first)\nerror: failed to push",
         "The remote has commits you don't have yet. Pull first, then push."},
        // No name or email for the author: what to do, in full.
        {128,
         "Author identity unknown\n\n*** Please tell me who you are.\n\nRun\n\n  git config --global user.email "
         "\"you@example.com\"\n  git config --global user.name \"Your Name\"\n\nto set your account's default "
         "identity.\nOmit --global to set the identity only in this repository.\n\nfatal: no email was given and "
         "auto-detection is disabled\n",
         identity},
        {128, "Committer identity unknown\n\n*** Please tell me who you are.\n", identity},
        {128, "fatal: empty ident name (for <root@box>) not allowed\n", identity},
        // Rejected for another reason: git's own words.
        {1, " ! [rejected] main -> main (non-fast-forward)", " ! [rejected] main -> main (non-fast-forward)"},
        {128, "hint: try this\nfatal: something broke\n", "something broke"},
        // At most three lines, hints and blank ones left out.
        {1, "error: one\n\n   \nhint: skip\nerror: fatal: two\nthree\nfour\n", "one two three"},
        {1, "", "git switch nowhere failed (1): "},
        {1, "hint: only a hint\n  \t\n", "git switch nowhere failed (1): hint: only a hint"},
    };
    for (const auto& c : cases) {
        // The command text given here surfaces only in the last two cases, where stderr is empty
        // or holds nothing but hints. The fallback then builds "git switch nowhere failed (1): "
        // and appends the trimmed stderr, hint included.
        GitError error("switch nowhere", c.status, c.stderrText);
        EXPECT_EQ(GitRules::friendly(error), c.sentence) << c.stderrText;
        // Work that fails in the background can hand over an exception pointer, so that overload
        // has to recognise a GitError inside it and give the same sentence as the direct call.
        EXPECT_EQ(GitRules::friendly(std::make_exception_ptr(error)), c.sentence) << c.stderrText;
    }
    // An exception that is not a GitError keeps its own message word for word; none of the git
    // rules apply to it.
    EXPECT_EQ(GitRules::friendly(std::make_exception_ptr(std::runtime_error("The office isn't running."))),
              "The office isn't running.");
}

// Only a count of exactly 1 takes the singular, so 0 reads "0 commits". Pulling nothing is the
// exception and says "Up to date", while pushing nothing still states its count. A missing branch
// name reads as a detached HEAD.
TEST(GitRulesTest, NoticesCountAndName) {
    EXPECT_EQ(GitRules::commitNotice(1, std::string("main")), "Committed 1 file to main");
    EXPECT_EQ(GitRules::commitNotice(3, std::string("fix/x")), "Committed 3 files to fix/x");
    EXPECT_EQ(GitRules::commitNotice(1, std::nullopt), "Committed 1 file to Detached HEAD");
    EXPECT_EQ(GitRules::pushNotice(0), "Pushed 0 commits");
    EXPECT_EQ(GitRules::pushNotice(1), "Pushed 1 commit");
    EXPECT_EQ(GitRules::publishNotice("feature"), "Published feature");
    EXPECT_EQ(GitRules::pullNotice(0), "Up to date");
    EXPECT_EQ(GitRules::pullNotice(1), "Pulled 1 commit");
    EXPECT_EQ(GitRules::pullNotice(4), "Pulled 4 commits");
    // A single entry is named by the last part of its path, so src/app/main.c shows as main.c. Any
    // other number gives a count, and the empty list must reach that branch without touching a
    // first entry.
    EXPECT_EQ(GitRules::discardNotice({rulesEntry("src/app/main.c")}), "Discarded changes to main.c");
    EXPECT_EQ(GitRules::discardNotice({rulesEntry("a"), rulesEntry("b"), rulesEntry("c")}), "Discarded changes to 3 files");
    EXPECT_EQ(GitRules::discardNotice({}), "Discarded changes to 0 files");
    EXPECT_EQ(GitRules::discardTitle({rulesEntry("docs/notes.md")}), "Discard changes to notes.md?");
    EXPECT_EQ(GitRules::discardTitle({rulesEntry("a"), rulesEntry("b"), rulesEntry("c")}), "Discard changes to 3 files?");
}

TEST(GitRulesTest, TypedBranchNamesAndCommitMessages) {
    // Blanks and tabs at the ends go, and inner spaces become hyphens, but an inner tab stays as
    // typed. A name of blanks alone comes out empty, the same as no name.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"  my new feature \t", "my-new-feature"}, {"fix", "fix"}, {" \t  ", ""}, {"", ""}, {"a\tb", "a\tb"}};
    for (const auto& [typed, clean] : names) EXPECT_EQ(GitRules::cleanBranchName(typed), clean) << typed;
    // An empty body must not leave the blank separator line behind the subject.
    EXPECT_EQ(GitRules::commitMessage("Fix it", ""), "Fix it");
    EXPECT_EQ(GitRules::commitMessage("Fix it", "Because."), "Fix it\n\nBecause.");
}

TEST(GitRulesTest, EveryChangedPathTickedCommitsEverything) {
    RepoStatus status;
    status.entries = {rulesEntry("a"), rulesEntry("b", Kind::untracked), rulesEntry("c", Kind::renamed, "old-c")};
    // No value means the commit names no paths and takes everything. The order of ticking does not
    // matter, and the rename counts as ticked by its new path alone; old-c need not be listed.
    EXPECT_EQ(GitRules::commitPaths({"c", "a", "b"}, status), std::nullopt);
    EXPECT_EQ(GitRules::commitPaths({"a", "c"}, status), (std::vector<std::string>{"a", "c"}));
    // Ticking more than the status lists is not the same as ticking everything: four paths against
    // three entries keeps the explicit list, with the stale path still in it.
    EXPECT_EQ(GitRules::commitPaths({"a", "b", "c", "gone"}, status),
              (std::vector<std::string>{"a", "b", "c", "gone"}));
}

TEST(GitRulesTest, SignatureFollowsEntriesTimesAndHead) {
    TempDir tmp;
    auto root = tmp.path();
    std::filesystem::create_directories(root);
    writeFile(root / "kept.txt", "x\n");
    RepoStatus status;
    status.head = "abc";
    status.entries = {rulesEntry("kept.txt", Kind::modified), rulesEntry("gone.txt", Kind::deleted)};
    // One entry staged and one not, so that both spellings of the flag show up in the signature.
    status.entries[0].staged = true;
    auto first = GitRules::changeSignature(status, root.string());
    // Each entry reads path|kind|staged|time, entries are joined by commas, and the head follows a
    // #. The time of kept.txt varies from run to run, so only the text before it is pinned.
    EXPECT_TRUE(first.starts_with("kept.txt|modified|true|")) << first;
    // No gone.txt exists on disk, so its time is 0 rather than an error, which lets this end be
    // compared exactly.
    EXPECT_TRUE(first.ends_with(",gone.txt|deleted|false|0#abc")) << first;
    EXPECT_EQ(GitRules::changeSignature(status, root.string()), first);

    // Saved again: same status line, another time.
    std::filesystem::last_write_time(root / "kept.txt",
                                     std::filesystem::last_write_time(root / "kept.txt") + std::chrono::seconds(5));
    // Setting the time five seconds ahead, instead of writing the file again, keeps the result
    // independent of the test's speed and the file system's clock resolution.
    EXPECT_NE(GitRules::changeSignature(status, root.string()), first);

    // Only the first 300 entries count.
    RepoStatus many;
    // None of these files exist, so their times stay 0 and only a changed kind can alter the
    // signature. Indexes run from 0 to 300, one past the limit.
    for (int i = 0; i < 301; ++i) many.entries.push_back(rulesEntry("f" + std::to_string(i)));
    auto before = GitRules::changeSignature(many, root.string());
    // Index 300 is the 301st entry and falls outside the limit; index 299 below is the 300th and
    // the last that counts.
    many.entries[300].kind = Kind::deleted;
    EXPECT_EQ(GitRules::changeSignature(many, root.string()), before);
    many.entries[299].kind = Kind::deleted;
    EXPECT_NE(GitRules::changeSignature(many, root.string()), before);
    // With no head set, the # still closes the text and nothing follows it.
    EXPECT_TRUE(before.ends_with("#"));
}

const std::string sectionA = "diff --git a/a.txt b/a.txt\nindex 1..2 100644\n--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-x\n+y\n";
// The name ba.txt ends in a.txt, so a search by substring or suffix would pull this section into a
// draft for a.txt.
const std::string sectionBa =
    "diff --git a/ba.txt b/ba.txt\nindex 1..2 100644\n--- a/ba.txt\n+++ b/ba.txt\n@@ -1 +1 @@\n-secret\n+hidden\n";
// A pure rename has no --- or +++ lines, and the spaces in its names make the header ambiguous to
// split on blanks.
const std::string sectionRename = "diff --git a/old name.txt b/new name.txt\nsimilarity index 100%\n"
                                  "rename from old name.txt\nrename to new name.txt\n";
// Git quotes this name and writes its bytes in octal: \303\251 is 195 and 169, or C3 A9, the UTF-8
// for é. The ticked entry holds the raw bytes, so the two match only once the header is unquoted.
const std::string sectionQuoted = "diff --git \"a/caf\\303\\251.txt\" \"b/caf\\303\\251.txt\"\nnew file mode 100644\n"
                                  "--- /dev/null\n+++ \"b/caf\\303\\251.txt\"\n@@ -0,0 +1 @@\n+hi\n";

TEST(GitRulesTest, DraftSeesOnlyTheTickedFiles) {
    const std::string raw = sectionA + sectionBa + sectionRename + sectionQuoted;
    struct Case {
        std::string name;
        std::vector<StatusEntry> ticked;
        std::string sent;
    };
    // Sections come out in the order of the raw diff, not of the ticks: ba.txt before a.txt still
    // sends sectionA first. The newline ahead of the next header is a separator, so a selection
    // ending before the end of the diff loses its last one, hence size() - 1. The quoted section
    // closes the diff and keeps its newline.
    const std::vector<Case> cases = {
        // A path that is part of another file's header does not bring that file along.
        {"exact name", {rulesEntry("a.txt")}, sectionA.substr(0, sectionA.size() - 1)},
        {"other file", {rulesEntry("ba.txt")}, sectionBa.substr(0, sectionBa.size() - 1)},
        {"two files", {rulesEntry("ba.txt"), rulesEntry("a.txt")}, sectionA + sectionBa.substr(0, sectionBa.size() - 1)},
        {"rename by its new path", {rulesEntry("new name.txt", Kind::renamed, "old name.txt")},
         sectionRename.substr(0, sectionRename.size() - 1)},
        {"quoted name", {rulesEntry("caf\xC3\xA9.txt", Kind::untracked)}, sectionQuoted},
        // Nothing matches: nothing is sent, never the whole diff.
        {"no match", {rulesEntry("txt")}, ""},
        {"nothing ticked", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GitRules::draftDiff(raw, c.ticked), c.sent) << c.name;
    // A ticked file without any diff text gives an empty draft, not an error.
    EXPECT_EQ(GitRules::draftDiff("", {rulesEntry("a.txt")}), "");
}

} // namespace
} // namespace didid::test
