/*
 * Makes a short plain title out of Markdown text. The text is scanned for line breaks, each line
 * is stripped of its marks, and the first one with something left is used. That line is then split
 * into grapheme clusters and cut at a sentence end or, failing that, at a space within the limit.
 * Scanning and trimming work on UTF-8 bytes, while lengths and cuts count characters.
 */
#include "core/text/Preview.h"

#include "core/text/TextUtil.h"
#include "core/util/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace didid {

namespace {

// Spaces and tabs: the Unicode space separators and the tab; never line breaks.
bool isSpaceOrTab(UChar32 c) { return c == 0x09 || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

// U8_NEXT and U8_PREV give a negative value for malformed UTF-8, which is no space, so trimming
// stops there and broken bytes stay.
std::string_view previewTrimmed(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    int32_t start = 0, end = int32_t(s.size());
    while (start < end) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        if (!isSpaceOrTab(c)) break;
        start = next;
    }
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(bytes, start, prev, c);
        if (!isSpaceOrTab(c)) break;
        end = prev;
    }
    return s.substr(size_t(start), size_t(end - start));
}

// One pass from left to right: "***a" without "**" is "*a". `mark` must not be empty, or `from`
// would never advance.
std::string removingAll(std::string text, std::string_view mark) {
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, from)) {
        out.append(text, from, at - from);
        from = at + mark.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// Length in bytes of the line break starting at `at`, or 0 when there is none.
size_t lineBreakLength(std::string_view s, size_t at) {
    // `at` must lie inside `s`. Stepping bytewise is fine, as 0xC2 and 0xE2 never occur inside a
    // UTF-8 character.
    switch (static_cast<unsigned char>(s[at])) {
    case '\n':
    case '\v':
    case '\f': return 1;
    case '\r': return at + 1 < s.size() && s[at + 1] == '\n' ? 2 : 1;
    case 0xC2: // U+0085
        return at + 1 < s.size() && static_cast<unsigned char>(s[at + 1]) == 0x85 ? 2 : 0;
    case 0xE2: // U+2028, U+2029
        if (at + 2 < s.size() && static_cast<unsigned char>(s[at + 1]) == 0x80 &&
            (static_cast<unsigned char>(s[at + 2]) == 0xA8 || static_cast<unsigned char>(s[at + 2]) == 0xA9))
            return 3;
        return 0;
    default: return 0;
    }
}

} // namespace

std::string firstPlainLine(std::string_view text) {
    size_t start = 0;
    for (size_t at = 0; at <= text.size();) {
        // The end of the text counts as a break of length 1, so a last line without a newline is
        // handled too; `at` then passes the size and the loop ends.
        size_t breakLength = at < text.size() ? lineBreakLength(text, at) : 1;
        if (breakLength == 0) {
            ++at;
            continue;
        }
        if (at > start) {
            std::string plain = plainMarkdown(text.substr(start, at - start));
            // A line of marks alone, such as "**", is skipped and the search goes on.
            if (!plain.empty()) return plain;
        }
        at += breakLength;
        start = at;
    }
    return {};
}

namespace {

std::string joined(const std::vector<std::string>& characters, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += characters[i];
    return out;
}

} // namespace

std::string plainMarkdown(std::string_view line) {
    std::string_view s = previewTrimmed(line);
    while (!s.empty() && (s.front() == '#' || s.front() == '>')) s = previewTrimmed(s.substr(1));
    // Comes after the heading and quote loop: "> - **Hi**" becomes "- **Hi**", then "**Hi**", and
    // finally "Hi".
    if (s.size() >= 2 && (s[0] == '-' || s[0] == '*' || s[0] == '+') && s[1] == ' ') s.remove_prefix(2);
    std::string text = removingAll(std::string(s), "**");
    text = removingAll(std::move(text), "__");
    text = removingAll(std::move(text), "`");
    // Removing marks can bare spaces at the ends, as in "` a `", so the text is trimmed again.
    return std::string(previewTrimmed(text));
}

std::string headline(std::string_view text, size_t max) {
    const std::string line = firstPlainLine(text);
    // Only a window of the line is split into characters: a sentence mark or a cut that lies
    // beyond it always ends in the length cut, whatever follows.
    const size_t window = std::max<size_t>(max, 12) + 2;
    const std::string head = prefixCharacters(line, window);
    // The head is a byte prefix of the line, so comparing sizes tells whether anything was left
    // out.
    bool longer = head.size() < line.size();
    std::vector<std::string> characters = graphemes(head);
    size_t length = characters.size();

    // Sentence cut: a "?" or "!" wins; only without either does the first ". " count.
    std::optional<size_t> end;
    for (size_t i = 0; i < length && !end; ++i)
        if (characters[i] == "?" || characters[i] == "!") end = i;
    // A "?" or "!" past the window still outranks an earlier ". ", so the period search is skipped
    // and the length cut applies.
    bool markBeyond = !end && longer &&
                      (findCharacter(line, "?", head.size()) != std::string::npos ||
                       findCharacter(line, "!", head.size()) != std::string::npos);
    if (!end && !markBeyond)
        for (size_t i = 0; i + 1 < length && !end; ++i)
            if (characters[i] == "." && characters[i + 1] == " ") end = i;
    // A mark at index 12 or later ends the title, without an ellipsis if it fits. In "Build is
    // done. Next" the period has index 13, so 14 characters stay. An earlier mark, as in "Hi! How
    // are you?", is ignored and no later one is tried.
    if (end && *end >= 12) {
        length = *end + 1;
        longer = false;
    }

    if (!longer && length <= max) return joined(characters, length);
    length = max;
    // Looks back for a space and drops it with what follows: "Hello brave world" with max 8 gives
    // "Hello…". Without a space the cut falls at exactly `max`. The ellipsis is not counted.
    for (size_t i = max; i > 0; --i)
        if (characters[i - 1] == " ") {
            length = i - 1;
            break;
        }
    return joined(characters, length) + "\u2026";
}

} // namespace didid
