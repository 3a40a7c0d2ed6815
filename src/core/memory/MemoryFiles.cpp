#include "core/memory/MemoryMirror.h"
#include "core/record/Enum.h"
#include "core/text/TextUtil.h"
#include "core/util/Base64.h"
#include "core/util/CryptoLib.h"
#include "core/util/Unicode.h"

#include <algorithm>
#include <array>
#include <unicode/uchar.h>

namespace didid {

namespace {

constexpr std::string_view pinMark = " \xF0\x9F\x93\x8C"; // space, U+1F4CC

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string replacedAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    for (size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
        out.append(text.substr(start, at - start));
        out.append(to);
    }
    out.append(text.substr(start));
    return out;
}

// A control character (C0, DEL, C1) at `at`: its length in bytes, 0 when there is none.
size_t controlAt(std::string_view text, size_t at) {
    auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) return 1;
    // C1 controls are U+0080 to U+009F: 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    if (c == 0xC2 && at + 1 < text.size()) {
        auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

// `text` with every control character (a line feed, a tab, a NUL, an escape) as a space, as
// names are kept: such bytes carry nothing a reader sees, and an entry stores none of them.
std::string controlsAsSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (size_t n = controlAt(text, at)) {
            out += ' ';
            at += n;
        } else {
            out += text[at++];
        }
    }
    return out;
}

bool hasControls(std::string_view text) {
    for (size_t at = 0; at < text.size(); ++at)
        if (controlAt(text, at)) return true;
    return false;
}

bool readsAsBullet(std::string_view line) {
    std::string cleaned;
    if (hasControls(line)) {
        cleaned = controlsAsSpaces(line);
        line = cleaned;
    }
    line = trimmedBytes(line, spacesAndTabs);
    return line.starts_with("- ") || line.starts_with("* ");
}

// Intro text (a mission, a project's notes) is free text: a line of it that parsing would
// take as a bullet gets a Markdown escape in front, which reads the same to people.
std::string escapedIntro(std::string_view intro) {
    std::string out;
    out.reserve(intro.size());
    size_t start = 0;
    while (true) {
        size_t end = intro.find('\n', start);
        std::string_view line =
            intro.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (readsAsBullet(line)) {
            size_t lead = 0;
            while (lead < line.size() && isBlank(line[lead])) ++lead;
            out.append(line.substr(0, lead));
            out.push_back('\\');
            out.append(line.substr(lead));
        } else {
            out.append(line);
        }
        if (end == std::string_view::npos) break;
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

bool isTagCharacter(const std::string& grapheme) {
    if (grapheme == "-" || grapheme == "_") return true;
    auto scalars = toScalars(grapheme);
    if (scalars.empty()) return false;
    char32_t first = scalars.front();
    return isLetter(first) || u_isdigit(static_cast<UChar32>(first));
}

// The tag a word stands for, or nothing when it is a body word.
std::optional<std::string> tagOf(std::string_view word) {
    if (word.size() < 2 || word.front() != '#') return std::nullopt;
    for (const auto& g : graphemes(word.substr(1)))
        if (!isTagCharacter(g)) return std::nullopt;
    return lowercased(word.substr(1));
}

std::optional<MemoryKind> headingKind(std::string_view rest) {
    std::string lower = lowercased(rest);
    for (MemoryKind kind : allCases<MemoryKind>()) {
        std::string h = lowercased(heading(kind));
        h.pop_back();
        if (std::string_view(lower).starts_with(h)) return kind;
    }
    return std::nullopt;
}

} // namespace

const std::string_view MemoryMirror::managedComment =
    "<!-- Managed by Didid. Add bullets under a heading (e.g. `- New fact #tag`); keep the [m:\xE2\x80\xA6] "
    "ids "
    "on existing lines. -->";

std::string MemoryMirror::renderLine(const MemoryEntry& entry) {
    std::string line = "- [m:" + entry.shortId() + "] " + controlsAsSpaces(entry.body);
    if (!entry.tags.empty()) {
        // A tag, like the body, never breaks the line: a line feed in it would start a
        // bullet of its own that the next reconcile takes in as a new entry.
        for (const auto& tag : entry.tags) line += " #" + controlsAsSpaces(tag);
    }
    if (entry.pinned) line += pinMark;
    return line;
}

std::string MemoryMirror::renderFile(std::string_view title, const std::optional<std::string>& intro,
                                     const std::vector<MemoryEntry>& entries) {
    std::string out;
    // A line break in a name would start a line that could read back as a bullet.
    out += "# " + replacedAll(title, "\n", " ") + "\n\n";
    out += managedComment;
    out += "\n\n";
    if (intro) out += escapedIntro(*intro) + "\n\n";
    for (MemoryKind kind : allCases<MemoryKind>()) {
        bool any = false;
        for (const auto& e : entries) {
            if (e.kind != kind) continue;
            if (!any) {
                out += "## ";
                out += heading(kind);
                out += "\n";
                any = true;
            }
            out += renderLine(e) + "\n";
        }
        if (any) out += "\n";
    }
    return out;
}

namespace {

// Calls `f(line, number)` for each line of `text` (numbered from 1), without its line feed
// and a carriage return before it.
template <class F> void forEachLine(std::string_view text, F&& f) {
    size_t start = 0;
    size_t number = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view raw =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++number;
        // Lines ending in CR LF read like lines ending in LF.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        f(raw, number);
    }
}

// One line's part in the parse: a heading changes `current`, a bullet with a body is
// returned.
std::optional<MemoryMirror::ParsedBullet> parseLine(std::string_view raw, MemoryKind& current) {
    // A NUL or an escape in a line is read as a space: none reaches an entry.
    std::string cleaned;
    if (hasControls(raw)) {
        cleaned = controlsAsSpaces(raw);
        raw = cleaned;
    }
    std::string_view line = trimmedBytes(raw, spacesAndTabs);
    if (line.empty()) return std::nullopt;
    if (line.starts_with("## ")) {
        if (auto kind = headingKind(line.substr(3))) current = *kind;
        return std::nullopt;
    }
    if (!line.starts_with("- ") && !line.starts_with("* ")) return std::nullopt;

    std::string_view rest = line.substr(2);
    MemoryMirror::ParsedBullet bullet;
    bullet.kind = current;
    if (rest.starts_with("[m:")) {
        size_t close = rest.find(']');
        if (close != std::string_view::npos) {
            bullet.shortId = std::string(rest.substr(3, close - 3));
            rest = trimmedBytes(rest.substr(close + 1), spacesAndTabs);
        }
    }
    std::string words = replacedAll(rest, pinMark, "");
    std::string body;
    size_t at = 0;
    while (at < words.size()) {
        size_t space = words.find(' ', at);
        std::string_view word =
            std::string_view(words).substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? words.size() : space + 1;
        if (word.empty()) continue;
        if (auto tag = tagOf(word)) {
            bullet.tags.push_back(std::move(*tag));
        } else {
            if (!body.empty()) body += ' ';
            body += word;
        }
    }
    bullet.body = trimmedSpacesAndTabs(body);
    if (bullet.body.empty()) return std::nullopt;
    return bullet;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The marker a bullet line starts with, read from its bytes alone.
std::optional<std::string> markerOf(std::string_view raw) {
    std::string cleaned = controlsAsSpaces(raw);
    std::string_view line = trimmedBytes(cleaned, spacesAndTabs);
    if (!line.starts_with("- [m:") && !line.starts_with("* [m:")) return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(5, close - 5));
}

// The longest start of `text` of at most `limit` bytes that ends between characters.
std::string_view cutAtCharacter(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

} // namespace

std::vector<MemoryMirror::ParsedBullet> MemoryMirror::parse(std::string_view text) {
    std::vector<ParsedBullet> bullets;
    MemoryKind current = MemoryKind::fact;
    forEachLine(text, [&](std::string_view raw, size_t) {
        if (auto bullet = parseLine(raw, current)) bullets.push_back(std::move(*bullet));
    });
    return bullets;
}

MemoryMirror::Bounded MemoryMirror::parseBounded(std::string_view bytes) {
    Bounded out;
    MemoryKind current = MemoryKind::fact;
    forEachLine(bytes, [&](std::string_view raw, size_t number) {
        std::string valid;
        if (!isAscii(raw)) {
            valid = sanitizeUtf8(raw);
            if (valid != raw) {
                if (readsAsBullet(raw)) {
                    out.notes.push_back(LineNote{number, LineNote::Why::notUtf8, markerOf(raw)});
                    return;
                }
                // Other text carries no entry; a heading still names its kind.
                parseLine(valid, current);
                return;
            }
        }
        bool cut = raw.size() > lineByteLimit;
        auto bullet = parseLine(cutAtCharacter(raw, lineByteLimit), current);
        if (!bullet) return;
        if (hasMoreCharacters(bullet->body, memoryTextLimit)) {
            bullet->body = trimmedSpacesAndTabs(prefixCharacters(bullet->body, memoryTextLimit));
            cut = true;
        }
        if (cut) out.notes.push_back(LineNote{number, LineNote::Why::cut, bullet->shortId});
        out.bullets.push_back(std::move(*bullet));
        out.lines.push_back(number);
    });
    return out;
}

MemoryMirror::ParsedBullet MemoryMirror::asRendered(const MemoryEntry& entry) {
    std::string line = renderLine(entry);
    std::string section = "## " + std::string(heading(entry.kind)) + "\n" + line + "\n";
    auto parsed = parse(section);
    if (parsed.size() == 1) return parsed.front();
    // The rendered line carries no body (only tags or blanks): nothing reads back.
    ParsedBullet empty;
    empty.shortId = entry.shortId();
    empty.kind = entry.kind;
    return empty;
}

std::string MemoryMirror::hash(std::string_view text) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    cryptoLib().SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return hexEncode(std::span(digest).first(10));
}

} // namespace didid
