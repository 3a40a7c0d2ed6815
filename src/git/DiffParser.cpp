/*
 * Reads git's unified diff text in one pass over its lines and builds file, hunk and line records
 * from it. At most one file and one hunk are open at a time: a "diff --git" line closes both, a
 * "@@" line closes the hunk only, and the end of the text closes what is left. Paths start as a
 * reading of the "diff --git" line and are replaced by the clearer "---", "+++" and rename lines
 * when those follow. Lines before the first "diff --git" are ignored.
 */
#include "git/DiffParser.h"

#include "core/process/LaunchSpec.h"
#include "core/util/Saturating.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace didid {

// The new path wins. A deleted file normally has one too, because parse() leaves the path from the
// "diff --git" line in place when "+++" names /dev/null.
std::string FileDiff::id() const {
    if (newPath) return *newPath;
    if (oldPath) return *oldPath;
    return "?";
}

std::string FileDiff::displayPath() const {
    if (change == Change::renamed && oldPath && newPath) return *oldPath + " \u2192 " + *newPath;
    return id();
}

int64_t FileDiff::additions() const {
    int64_t n = 0;
    for (const auto& h : hunks)
        for (const auto& l : h.lines) n += l.kind == DiffLine::Kind::added;
    return n;
}

int64_t FileDiff::deletions() const {
    int64_t n = 0;
    for (const auto& h : hunks)
        for (const auto& l : h.lines) n += l.kind == DiffLine::Kind::removed;
    return n;
}

namespace {


// Nothing is returned for /dev/null, which parse() takes as "no file on this side". Only one
// prefix is cut, so "a/b/x" becomes "b/x".
std::optional<std::string> stripPrefix(std::string_view name) {
    if (name == "/dev/null") return std::nullopt;
    if (name.starts_with("a/") || name.starts_with("b/")) name.remove_prefix(2);
    return std::string(name);
}

struct HeaderPaths {
    std::optional<std::string> oldName, newName;
};

// Splits what follows "diff --git " into its two names, which keep their "a/" and "b/" for
// stripPrefix(). The line has no clear separator when names hold spaces, so the quoted form is
// tried first, then equal names, then the first space.
HeaderPaths headerPaths(std::string_view rest) {
    HeaderPaths out;
    if (rest.starts_with("\"")) {
        // A quoted name ends at the first quote that is not escaped (\" stands for a quote
        // inside the name).
        auto quotedBody = [](std::string_view s) {
            // Starts past the opening quote. A backslash skips two characters and may carry i past
            // the end, hence the min() calls below. For "a/x" in quotes, i stops at 4: the body is
            // the 3 characters a/x and 5 are used.
            size_t i = 1;
            while (i < s.size() && s[i] != '"') i += s[i] == '\\' ? 2 : 1;
            return std::pair{s.substr(1, std::min(i, s.size()) - 1), std::min(i + 1, s.size())};
        };
        auto [first, used] = quotedBody(rest);
        if (!first.empty()) out.oldName = DiffParser::unquote(first);
        auto second = rest.substr(used);
        // The separator before the second name is not part of it.
        second.remove_prefix(std::min(second.find_first_not_of(" \t"), second.size()));
        if (second.starts_with("\"")) second = quotedBody(second).first;
        if (!second.empty()) out.newName = DiffParser::unquote(second);
        return out;
    }
    // An unchanged name, even one holding spaces or " b/": the split where both
    // sides agree.
    for (size_t at = rest.find(" b/"); at != std::string_view::npos; at = rest.find(" b/", at + 1)) {
        auto left = rest.substr(0, at);
        auto right = rest.substr(at + 3);
        // For "a/x b/y b/x b/y" the split at 3 compares "x" with "y b/x b/y" and fails; the one at
        // 7 finds "x b/y" on both sides. The size check comes first because substr(2) throws on a
        // shorter string.
        if (left.size() >= 2 && left.substr(2) == right) {
            out.oldName = std::string(left);
            out.newName = std::string(rest.substr(at + 1));
            return out;
        }
    }
    // Reached when no split gives equal names, as in a rename. A name with spaces is cut wrongly
    // here, but the "rename from" and "rename to" lines then replace both paths.
    auto r = rest;
    while (!r.empty() && r.front() == ' ') r.remove_prefix(1);
    auto space = r.find(' ');
    if (space == std::string_view::npos) {
        out.oldName = std::string(r);
    } else {
        out.oldName = std::string(r.substr(0, space));
        out.newName = std::string(r.substr(space + 1));
    }
    return out;
}

// A name as git prints it on "---", "+++" and "rename" lines: a trailing tab (written
// after names with spaces) dropped and C quotes decoded.
std::string plainName(std::string_view name) {
    if (!name.empty() && name.back() == '\t') name.remove_suffix(1);
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return DiffParser::unquote(name.substr(1, name.size() - 2));
    return std::string(name);
}

// Start line of one range: "-12,5" loses its sign, and the part before the comma gives 12. A
// missing range, a non-number or a value beyond 64 bits gives 1.
int64_t rangeStart(const std::vector<std::string_view>& pieces, size_t index) {
    if (index >= pieces.size()) return 1;
    auto piece = pieces[index].substr(1);
    std::string_view first = "1";
    size_t start = 0;
    while (start <= piece.size()) {
        size_t end = piece.find(',', start);
        if (end == std::string_view::npos) end = piece.size();
        if (end > start) {
            first = piece.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    int64_t v = 0;
    auto [p, ec] = std::from_chars(first.data(), first.data() + first.size(), v);
    if (ec != std::errc() || p != first.data() + first.size()) return 1;
    return v;
}

// "@@ -12,5 +14,7 @@ name" yields {12, 14}: piece 0 is the "@@", and anything after piece 2 is not
// looked at.
std::pair<int64_t, int64_t> parseHunkHeader(std::string_view line) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        if (end > start) pieces.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return {rangeStart(pieces, 1), rangeStart(pieces, 2)};
}

} // namespace

namespace DiffParser {

std::string unquote(std::string_view q) {
    // Bytes are gathered first and decoded together at the end, since one character may span
    // several escapes: \303\251 is the two bytes of "é".
    std::string bytes;
    bytes.reserve(q.size());
    for (size_t i = 0; i < q.size(); ++i) {
        char c = q[i];
        if (c != '\\' || i + 1 >= q.size()) {
            bytes.push_back(c);
            continue;
        }
        char next = q[i + 1];
        if (next >= '0' && next <= '9' && i + 3 < q.size()) {
            auto digits = q.substr(i + 1, 3);
            bool octal = true;
            int value = 0;
            for (char d : digits) {
                if (d < '0' || d > '7') octal = false;
                value = value * 8 + (d - '0');
            }
            // Above 0377 the value does not fit a byte. Such an escape falls to the switch, which
            // consumes only its first digit: \400 becomes "?00".
            if (octal && value <= 0377) {
                bytes.push_back(char(value));
                i += 3;
                continue;
            }
        }
        switch (next) {
        case 'n': bytes.push_back('\n'); break;
        case 't': bytes.push_back('\t'); break;
        case '"': bytes.push_back('"'); break;
        case '\\': bytes.push_back('\\'); break;
        default: bytes.push_back('?'); break;
        }
        ++i;
    }
    return decodeUtf8Lossy(bytes);
}

std::vector<FileDiff> parse(std::string_view text) {
    std::vector<FileDiff> result;
    std::optional<FileDiff> file;
    std::optional<DiffHunk> hunk;
    // The two counts run on across files and are not reset, so hunk ids and line ids are each
    // unique within one result.
    int64_t hunkCount = 0, lineCount = 0, oldLine = 0, newLine = 0;

    auto flushFile = [&] {
        // The hunk must move into its file before the file moves into the result. The reset
        // matters as well: a moved-from optional still holds a value, and the next file's header
        // lines would be taken for hunk content.
        if (hunk && file) file->hunks.push_back(std::move(*hunk));
        hunk.reset();
        if (file) result.push_back(std::move(*file));
        file.reset();
    };

    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        bool last = end == std::string_view::npos;
        std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);

        if (line.starts_with("diff --git ")) {
            flushFile();
            auto names = headerPaths(line.substr(11));
            FileDiff f;
            if (names.oldName) f.oldPath = stripPrefix(*names.oldName);
            if (names.newName) f.newPath = stripPrefix(*names.newName);
            file = std::move(f);
        } else if (file) {
            // Until the first "@@" every line is a header. Inside a hunk "--- x" is the removed
            // line "-- x", so the path branches below require that no hunk is open.
            bool header = !hunk || line.starts_with("@@") || line.starts_with("--- ") || line.starts_with("+++ ");
            bool content = hunk.has_value();
            if (header) {
                content = false;
                if (line.starts_with("new file mode")) {
                    file->change = FileDiff::Change::added;
                } else if (line.starts_with("deleted file mode")) {
                    file->change = FileDiff::Change::deleted;
                } else if (line.starts_with("rename from ")) {
                    file->change = FileDiff::Change::renamed;
                    file->oldPath = plainName(line.substr(12));
                } else if (line.starts_with("rename to ")) {
                    file->newPath = plainName(line.substr(10));
                } else if (line.starts_with("Binary files")) {
                    file->isBinary = true;
                } else if (line.starts_with("--- ") && !hunk) {
                    auto name = stripPrefix(plainName(line.substr(4)));
                    // Only the kind of change is set; the old path read from "diff --git" stays.
                    if (!name)
                        file->change = FileDiff::Change::added;
                    else
                        file->oldPath = std::move(name);
                } else if (line.starts_with("+++ ") && !hunk) {
                    auto name = stripPrefix(plainName(line.substr(4)));
                    if (!name)
                        file->change = FileDiff::Change::deleted;
                    else
                        file->newPath = std::move(name);
                } else if (line.starts_with("@@")) {
                    if (hunk) file->hunks.push_back(std::move(*hunk));
                    ++hunkCount;
                    std::tie(oldLine, newLine) = parseHunkHeader(line);
                    hunk = DiffHunk{hunkCount, std::string(line), {}};
                } else if (hunk) {
                    content = true; // "--- "/"+++ " inside a hunk: a removed or added line
                }
            }
            if (content) {
                ++lineCount;
                char first = line.empty() ? ' ' : line.front();
                // A hunk header may start the numbers anywhere up to the 64-bit limit:
                // they stop there rather than overflow.
                auto step = [](int64_t& n) { return std::exchange(n, saturatingAdd(n, 1)); };
                // Context advances both counters, an added line only the new one, a removed line
                // only the old one. After "@@ -3,2 +3,2 @@", the lines " a", "-b", "+c" get 3/3,
                // old 4 and new 4.
                if (first == '+') {
                    hunk->lines.push_back({lineCount, DiffLine::Kind::added, std::string(line.substr(1)), std::nullopt,
                                           step(newLine)});
                } else if (first == '-') {
                    hunk->lines.push_back({lineCount, DiffLine::Kind::removed, std::string(line.substr(1)),
                                           step(oldLine), std::nullopt});
                } else if (first == '\\') {
                    hunk->lines.push_back(
                        {lineCount, DiffLine::Kind::meta, std::string(line), std::nullopt, std::nullopt});
                } else if (first == ' ') {
                    // Text ending in a line feed leaves one empty piece after it, which must not
                    // become an extra context line. An empty line elsewhere in a hunk counts as
                    // blank context.
                    if (!(line.empty() && last && !hunk->lines.empty())) {
                        hunk->lines.push_back({lineCount, DiffLine::Kind::context,
                                               line.empty() ? std::string() : std::string(line.substr(1)), step(oldLine),
                                               step(newLine)});
                    }
                }
            }
        }
        if (last) break;
        start = end + 1;
    }
    // No "diff --git" line follows the last file, so it is closed here.
    flushFile();
    return result;
}

} // namespace DiffParser

} // namespace didid
