/*
 * Turns the text git prints for status, log, branch, worktree and diff summaries into plain
 * records. Each parser first cuts the output into pieces at NULs, blank lines or commas, then
 * reads fields by position or by prefix. Input that does not fit is passed over or read as zero
 * instead of raising an error. Nothing is shared between calls, so the parsers can be used in any
 * order.
 */
#include "git/RepoRecords.h"

#include "core/text/TextUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace didid {

// Untracked files share "A" with added ones and type changes share "M" with modified ones, so the
// letter cannot be turned back into a kind.
std::string_view letter(StatusEntry::Kind kind) {
    switch (kind) {
    case StatusEntry::Kind::modified: return "M";
    case StatusEntry::Kind::added: return "A";
    case StatusEntry::Kind::deleted: return "D";
    case StatusEntry::Kind::renamed: return "R";
    case StatusEntry::Kind::untracked: return "A";
    case StatusEntry::Kind::conflicted: return "!";
    case StatusEntry::Kind::typeChanged: return "M";
    }
    // Reached only by a value outside the enumeration.
    return "M";
}

// Only the "u " records in RepoParser::status produce this kind; entry() never does.
bool RepoStatus::conflicted() const {
    return std::any_of(entries.begin(), entries.end(),
                       [](const StatusEntry& e) { return e.kind == StatusEntry::Kind::conflicted; });
}

namespace {


// Non-empty pieces between occurrences of `c`.
std::vector<std::string_view> splitDropping(std::string_view s, char c) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(c, start);
        if (end == std::string_view::npos) end = s.size();
        if (end > start) out.push_back(s.substr(start, end - start));
        // At the end of the text this steps past size(), which ends the loop even when the last
        // piece was empty.
        start = end + 1;
    }
    return out;
}

// Every piece between occurrences of `sep`, empty ones included.
std::vector<std::string_view> cut(std::string_view s, std::string_view sep) {
    // `sep` must not be empty: find would then match at `start` forever. Empty text gives one
    // empty piece, not none.
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        if (end == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, end - start));
        start = end + sep.size();
    }
}

// At most `fields` pieces cut at single spaces from the left; the last is the remainder.
std::vector<std::string_view> cutFields(std::string_view s, size_t fields) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // Stops one short of `fields` so that the remainder keeps its spaces: "a b c d" cut into 3
    // gives "a", "b" and "c d". With too few spaces fewer pieces come back, which is why callers
    // check the size.
    while (out.size() + 1 < fields) {
        size_t end = s.find(' ', start);
        if (end == std::string_view::npos) break;
        out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    out.push_back(s.substr(start));
    return out;
}

// Reads the whole text or gives 0: "+12" is 12, while "12x", "+-3" and a number too large for 64
// bits are 0. from_chars takes a minus but no plus, so the plus is removed first.
int64_t parseInteger(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return 0; // one sign only
    }
    if (s.empty() || s.front() == '+') return 0;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return 0;
    return v;
}

Timestamp parseSeconds(std::string_view s) {
    double v = 0;
    if (s.empty()) return Timestamp{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return Timestamp{};
    // Also unreadable: "nan", "inf" and times no clock can hold.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e15) return Timestamp{};
    // The limit above keeps the product within 64 bits: 9.0e15 seconds is 9.0e18 milliseconds,
    // just under the maximum of about 9.22e18. Fractions survive to the millisecond, so 1.5
    // becomes 1500.
    return Timestamp{std::chrono::milliseconds{int64_t(v * 1000.0)}};
}

// True for empty text as well, so callers that need digits must check for that themselves.
bool isHex(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

// A full object name: 40 hexadecimal digits (SHA-1) or 64 (SHA-256).
bool isObjectName(std::string_view s) { return (s.size() == 40 || s.size() == 64) && isHex(s); }

// Stops at the first character that is not a digit: "3, behind 2" gives 3. No digits, or too many
// for 64 bits, gives 0.
int64_t leadingNumber(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    return n == 0 ? 0 : parseInteger(s.substr(0, n));
}

// The count after "word " in a tracking text such as "ahead 3, behind 2".
int64_t trackingCount(std::string_view text, std::string_view word) {
    std::string key = std::string(word) + " ";
    auto at = text.find(key);
    if (at == std::string_view::npos) return 0;
    return leadingNumber(text.substr(at + key.size()));
}

} // namespace

namespace RepoParser {

// `xy` holds the index state, then the work tree state, with '.' for unchanged. The work tree's
// letter decides when there is one: "MD" is deleted, "A." is added and "AM" is modified but still
// staged.
StatusEntry entry(std::string_view xy, std::string path, std::optional<std::string> orig) {
    char x = xy.size() > 0 ? xy[0] : '.';
    char y = xy.size() > 1 ? xy[1] : '.';
    char deciding = y != '.' ? y : x;
    StatusEntry e;
    e.path = std::move(path);
    e.origPath = std::move(orig);
    switch (deciding) {
    case 'A':
    case 'C': e.kind = StatusEntry::Kind::added; break;
    case 'D': e.kind = StatusEntry::Kind::deleted; break;
    case 'R': e.kind = StatusEntry::Kind::renamed; break;
    case 'T': e.kind = StatusEntry::Kind::typeChanged; break;
    default: e.kind = StatusEntry::Kind::modified; break;
    }
    // A rename outranks the other column: "RM" was set to modified by its second letter and
    // becomes renamed here.
    if (x == 'R' || y == 'R') e.kind = StatusEntry::Kind::renamed;
    e.staged = x != '.';
    return e;
}

RepoStatus status(std::string_view output) {
    RepoStatus st;
    // Dropping empty pieces removes the one after the final NUL.
    auto records = splitDropping(output, '\0');
    for (size_t i = 0; i < records.size(); ++i) {
        std::string_view r = records[i];
        if (r.starts_with("# branch.oid ")) {
            st.head = std::string(r.substr(13));
        } else if (r.starts_with("# branch.head ")) {
            auto rest = r.substr(14);
            if (rest == "(detached)")
                st.branch.reset();
            else
                st.branch = std::string(rest);
        } else if (r.starts_with("# branch.upstream ")) {
            st.upstream = std::string(r.substr(18));
        } else if (r.starts_with("# branch.ab ")) {
            auto pieces = splitDropping(r.substr(12), ' ');
            if (pieces.size() == 2) {
                // The first character is the sign, so "+2 -1" gives ahead 2 and behind 1. Pieces
                // are never empty here, which keeps substr(1) in range.
                st.ahead = parseInteger(pieces[0].substr(1));
                st.behind = parseInteger(pieces[1].substr(1));
            }
        } else if (r.starts_with("1 ")) {
            // The path is the ninth and last field, so spaces in it survive.
            auto f = cutFields(r, 9);
            if (f.size() == 9) st.entries.push_back(entry(f[1], std::string(f[8]), std::nullopt));
        } else if (r.starts_with("2 ")) {
            // One field more than a "1 " record, which moves the path to index 9.
            auto f = cutFields(r, 10);
            if (f.size() == 10) {
                std::optional<std::string> orig;
                // With NUL-ended records the old path is a record of its own, right after this
                // one.
                if (i + 1 < records.size()) orig = std::string(records[i + 1]);
                st.entries.push_back(entry(f[1], std::string(f[9]), std::move(orig)));
                // Skips the old path; otherwise a file whose name starts with "? " would be read
                // as another entry.
                ++i;
            }
        } else if (r.starts_with("u ")) {
            auto f = cutFields(r, 11);
            if (f.size() == 11)
                st.entries.push_back({std::string(f[10]), std::nullopt, StatusEntry::Kind::conflicted, false});
        } else if (r.starts_with("? ")) {
            st.entries.push_back({std::string(r.substr(2)), std::nullopt, StatusEntry::Kind::untracked, false});
        }
    }
    return st;
}

std::vector<CommitInfo> commits(std::string_view output) {
    // Seven NUL-ended fields a commit, and git's line feed after each commit before the
    // next one's first field. Subjects and names cannot hold a NUL, so the field count
    // keeps every commit in step; a group that does not read as a commit is passed over
    // one field at a time until one does.
    std::vector<CommitInfo> out;
    // The length is given because a plain "\0" literal would convert to an empty view. Empty
    // fields must be kept, since a commit without parents or subject still fills all seven places.
    auto f = cut(output, std::string_view("\0", 1));
    for (size_t i = 0; i + 7 <= f.size();) {
        // From the second commit on, the first field starts with the line feed that followed the
        // previous commit.
        auto hash = trimmedBytes(f[i], asciiLineBreaks);
        auto parents = splitDropping(f[i + 5], ' ');
        // A root commit has no parents, and all_of accepts the empty list. The short hash needs
        // its own test for emptiness because isHex passes empty text.
        bool valid = isObjectName(hash) && isHex(f[i + 1]) && !f[i + 1].empty() &&
                     std::all_of(parents.begin(), parents.end(), isObjectName);
        if (!valid) {
            ++i;
            continue;
        }
        CommitInfo c;
        c.hash = std::string(hash);
        c.shortHash = std::string(f[i + 1]);
        c.author = std::string(f[i + 2]);
        c.email = std::string(f[i + 3]);
        c.date = parseSeconds(f[i + 4]);
        for (auto p : parents) c.parents.emplace_back(p);
        c.subject = std::string(f[i + 6]);
        out.push_back(std::move(c));
        i += 7;
    }
    return out;
}

std::vector<BranchInfo> branches(std::string_view output) {
    // Six NUL-ended fields a branch, and git's line feed after each branch; see commits().
    std::vector<BranchInfo> out;
    auto f = cut(output, std::string_view("\0", 1));
    for (size_t i = 0; i + 6 <= f.size();) {
        auto name = trimmedBytes(f[i], asciiLineBreaks);
        // The current-branch marker, exactly "*" or a space, is what shows that the six fields are
        // in step.
        if (name.empty() || (f[i + 4] != "*" && f[i + 4] != " ")) {
            ++i;
            continue;
        }
        BranchInfo b;
        b.name = std::string(name);
        if (!f[i + 1].empty()) b.upstream = std::string(f[i + 1]);
        b.gone = f[i + 2] == "gone";
        // "ahead 3, behind 2" gives 3 and 2; a side the text does not mention, or "gone", gives 0.
        b.ahead = trackingCount(f[i + 2], "ahead");
        b.behind = trackingCount(f[i + 2], "behind");
        b.date = parseSeconds(f[i + 3]);
        b.isCurrent = f[i + 4] == "*";
        b.subject = std::string(f[i + 5]);
        out.push_back(std::move(b));
        i += 6;
    }
    return out;
}

std::vector<WorktreeEntry> worktrees(std::string_view output) {
    std::vector<WorktreeEntry> out;
    // A blank line ends each worktree's block, so the text after the last one is an empty block,
    // which the path check below drops.
    auto blocks = cut(output, "\n\n");
    for (size_t n = 0; n < blocks.size(); ++n) {
        std::optional<std::string> path, head, branch;
        for (auto line : splitDropping(blocks[n], '\n')) {
            if (line.starts_with("worktree ")) {
                path = std::string(line.substr(9));
            } else if (line.starts_with("HEAD ")) {
                head = std::string(line.substr(5));
            } else if (line.starts_with("branch ")) {
                // Only the leading "refs/heads/": a branch may itself be named
                // "x/refs/heads/y".
                auto b = line.substr(7);
                if (b.starts_with("refs/heads/")) b.remove_prefix(11);
                branch = std::string(b);
            }
        }
        if (!path) continue;
        // git lists the main worktree first, hence the test on the block's position. Without a
        // "branch " line, as with a detached HEAD, the branch stays unset.
        out.push_back({std::move(*path), std::move(head), std::move(branch), n == 0});
    }
    return out;
}

// "3 files changed, 10 insertions(+), 2 deletions(-)" gives 3, 10 and 2. Searching for the
// singular word matches "1 file changed" too, and a part git leaves out keeps its default.
DiffStat shortstat(std::string_view output) {
    DiffStat s;
    for (auto piece : splitDropping(output, ',')) {
        auto p = trimmedBytes(piece, asciiWhitespace);
        int64_t number = leadingNumber(p);
        if (p.find("file") != std::string_view::npos)
            s.files = number;
        else if (p.find("insertion") != std::string_view::npos)
            s.insertions = number;
        else if (p.find("deletion") != std::string_view::npos)
            s.deletions = number;
    }
    return s;
}

} // namespace RepoParser

} // namespace didid
