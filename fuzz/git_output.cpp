// git's machine-readable output: status, log, branches, worktrees and the change count.
// Any text reads without a failure; and a log or branch list written the way git writes
// it reads back exactly, whatever the subjects and names hold (no separator in them can
// add, hide or shift a record).

#include "FuzzCheck.h"

#include "git/RepoRecords.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace didid;

namespace fuzz_git_output {

// Accepts hex digits of either case at 40 characters (SHA-1) or 64 (SHA-256), so an empty or
// abbreviated hash fails on its length alone.
bool isObjectName(const std::string& s) {
    return (s.size() == 40 || s.size() == 64) &&
           s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// NUL ends each field in the text that the log and branch round trips build, so a NUL inside a
// value would split it in two. Putting a space in its place keeps the length. Newlines stay, on
// purpose for the checks: a subject may hold one.
std::string noNul(std::string s) {
    for (auto& c : s)
        if (c == '\0') c = ' ';
    return s;
}

// What git allows in a ref name, roughly: no control characters, spaces or separators.
std::string refName(FuzzedDataProvider& in) {
    std::string s;
    // The cast keeps bytes from 0x80 up. Where char is signed they would compare as negative and
    // be dropped.
    for (char c : in.ConsumeRandomLengthString(30))
        if (static_cast<unsigned char>(c) > 0x20 && c != 0x7F) s += c;
    return s.empty() ? "main" : s;
}

std::string hash(FuzzedDataProvider& in) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string h;
    // The range stops at 15 to leave out the array's closing NUL. Once the input runs out the
    // provider returns the minimum, so the rest of the hash is filled with '0' and it still has 40
    // digits.
    for (int i = 0; i < 40; ++i) h += hex[in.ConsumeIntegralInRange<int>(0, 15)];
    return h;
}

void anyText(std::string_view text) {
    auto st = RepoParser::status(text);
    (void)st.conflicted();
    // Malformed text may give no commits at all; what is checked is that each commit given has
    // full object names.
    for (const auto& c : RepoParser::commits(text)) {
        FUZZ_CHECK(isObjectName(c.hash));
        for (const auto& p : c.parents) FUZZ_CHECK(isObjectName(p));
    }
    for (const auto& b : RepoParser::branches(text)) FUZZ_CHECK(!b.name.empty());
    (void)RepoParser::worktrees(text);
    (void)RepoParser::shortstat(text);
}

void logRoundTrip(FuzzedDataProvider& in) {
    std::vector<CommitInfo> commits(in.ConsumeIntegralInRange<size_t>(0, 4));
    std::string out;
    auto field = [&](const std::string& s) {
        out += s;
        out += '\0';
    };
    for (auto& c : commits) {
        c.hash = hash(in);
        c.shortHash = c.hash.substr(0, 7);
        c.author = noNul(in.ConsumeRandomLengthString(20));
        c.email = noNul(in.ConsumeRandomLengthString(20));
        int64_t seconds = in.ConsumeIntegralInRange<int64_t>(0, 4'000'000'000);
        // The text carries seconds and the record milliseconds. Drawing whole seconds loses
        // nothing on the way: 5 is written as "5" and expected as 5000 ms.
        c.date = fromMillis(seconds * 1000);
        c.parents.resize(in.ConsumeIntegralInRange<size_t>(0, 3));
        for (auto& p : c.parents) p = hash(in);
        c.subject = noNul(in.ConsumeRandomLengthString(60));
        std::string parents;
        // A commit without parents still writes its empty field, otherwise the subject would move
        // into the place of the parents.
        for (size_t i = 0; i < c.parents.size(); ++i) parents += (i ? " " : "") + c.parents[i];
        field(c.hash);
        field(c.shortHash);
        field(c.author);
        field(c.email);
        field(std::to_string(seconds));
        field(parents);
        field(c.subject);
        // A record is seven NUL-ended fields and then a newline, so a newline before the seventh
        // NUL belongs to a value.
        out += '\n';
    }
    FUZZ_CHECK(RepoParser::commits(out) == commits);
}

void branchRoundTrip(FuzzedDataProvider& in) {
    std::vector<BranchInfo> branches(in.ConsumeIntegralInRange<size_t>(0, 4));
    std::string out;
    auto field = [&](const std::string& s) {
        out += s;
        out += '\0';
    };
    for (auto& b : branches) {
        b.name = refName(in);
        // An unset upstream is written as an empty field and has to read back as unset, not as an
        // empty string.
        if (in.ConsumeBool()) b.upstream = "origin/" + refName(in);
        b.ahead = in.ConsumeIntegralInRange<int64_t>(0, 1000);
        b.behind = in.ConsumeIntegralInRange<int64_t>(0, 1000);
        std::string track;
        if (b.ahead) track = "ahead " + std::to_string(b.ahead);
        // Ahead 3 and behind 2 give "ahead 3, behind 2"; behind 2 alone gives "behind 2" without
        // the comma; two zeros leave the field empty.
        if (b.behind) track += (track.empty() ? "" : ", ") + std::string("behind ") + std::to_string(b.behind);
        int64_t seconds = in.ConsumeIntegralInRange<int64_t>(0, 4'000'000'000);
        b.date = fromMillis(seconds * 1000);
        b.isCurrent = in.ConsumeBool();
        b.subject = noNul(in.ConsumeRandomLengthString(60));
        field(b.name);
        field(b.upstream.value_or(""));
        field(track);
        field(std::to_string(seconds));
        field(b.isCurrent ? "*" : " ");
        field(b.subject);
        out += '\n';
    }
    FUZZ_CHECK(RepoParser::branches(out) == branches);
}

void worktreeRoundTrip(FuzzedDataProvider& in) {
    std::vector<WorktreeEntry> trees(in.ConsumeIntegralInRange<size_t>(0, 3));
    std::string out;
    for (size_t i = 0; i < trees.size(); ++i) {
        auto& t = trees[i];
        t.path = "/";
        // This format goes line by line, so a newline would cut the path short. Spaces are kept,
        // and the leading slash means the path is not empty.
        for (char c : in.ConsumeRandomLengthString(40))
            if (c != '\n' && c != '\0') t.path += c;
        t.head = hash(in);
        if (in.ConsumeBool()) t.branch = refName(in);
        // Nothing in the text marks the main worktree; the reader has to take it from the
        // position, first in the list.
        t.isMain = i == 0;
        out += "worktree " + t.path + "\nHEAD " + *t.head + "\n";
        out += t.branch ? "branch refs/heads/" + *t.branch + "\n" : "detached\n";
        out += "\n";
    }
    FUZZ_CHECK(RepoParser::worktrees(out) == trees);
}


DIDID_FUZZ_TARGET(git_output) {
    // The same bytes are used twice: whole as raw text here, then as the source of choices for one
    // round trip.
    anyText(fuzz::text(data, size));
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: logRoundTrip(in); break;
    case 1: branchRoundTrip(in); break;
    default: worktreeRoundTrip(in); break;
    }
    return 0;
}

} // namespace fuzz_git_output
