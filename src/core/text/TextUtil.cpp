#include "core/text/TextUtil.h"

#include <memory>
#include <optional>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace didid {

namespace {

bool isWhiteSpace(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

bool isLineBreak(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpaceNotLineBreak(UChar32 c) { return isWhiteSpace(c) && !isLineBreak(c); }

enum class Hidden { none, control, format };

bool isJoiner(UChar32 c) { return c == 0x200C || c == 0x200D; }

// By category: controls and the line and paragraph separators break a line (a space in
// their place); format characters (direction marks, tags, invisible operators, the
// prepended number signs ...) and whatever else draws nothing (the fillers, the combining
// grapheme joiner, variation selectors) go. The joiners are judged by where they stand.
Hidden hiddenKind(UChar32 c) {
    if (c < 0) return Hidden::none;
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return Hidden::control;
    case U_FORMAT_CHAR: return Hidden::format;
    default: break;
    }
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return Hidden::format;
    return Hidden::none;
}

// The kind of the code point at `at` (`next` is where the following one starts): a joiner
// is kept only between characters that are kept and are no spaces, as inside an emoji
// sequence or a word. `afterVisible`: the last kept one was such a character; updated.
Hidden hiddenAt(const uint8_t* bytes, int32_t length, int32_t at, int32_t& next, bool& afterVisible) {
    UChar32 c;
    next = at;
    U8_NEXT(bytes, next, length, c);
    Hidden kind = hiddenKind(c);
    if (isJoiner(c)) {
        kind = Hidden::format;
        if (afterVisible && next < length) {
            int32_t after = next;
            UChar32 following;
            U8_NEXT(bytes, after, length, following);
            if (!isJoiner(following) && !isWhiteSpace(following) && hiddenKind(following) == Hidden::none)
                kind = Hidden::none;
        }
    }
    if (kind == Hidden::control) afterVisible = false;
    if (kind == Hidden::none) afterVisible = !isWhiteSpace(c);
    return kind;
}

// `text` without the code points `trim` accepts at either end; a broken sequence ends it.
std::string trimmedCodePoints(std::string_view text, bool (*trim)(UChar32)) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t start = 0, end = int32_t(text.size());
    while (start < end) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        if (!trim(c)) break;
        start = next;
    }
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(bytes, start, prev, c);
        if (!trim(c)) break;
        end = prev;
    }
    return std::string(text.substr(size_t(start), size_t(end - start)));
}

// A character break iterator over UTF-8 text in place (no copy of the text); its
// boundaries are byte offsets. One iterator per thread, made once.
class Characters {
public:
    explicit Characters(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        text_ = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
        it_ = iterator();
        if (U_FAILURE(status) || !it_) {
            it_ = nullptr;
            return;
        }
        it_->setText(text_, status);
        if (U_FAILURE(status)) it_ = nullptr;
    }
    ~Characters() {
        if (it_) {
            // Leaves the shared iterator pointing at no text of ours.
            UErrorCode status = U_ZERO_ERROR;
            UText* empty = utext_openUTF8(nullptr, "", 0, &status);
            it_->setText(empty, status);
            utext_close(empty);
        }
        utext_close(text_);
    }
    Characters(const Characters&) = delete;
    Characters& operator=(const Characters&) = delete;

    icu::BreakIterator* get() const { return it_; }

private:
    static icu::BreakIterator* iterator() {
        thread_local std::unique_ptr<icu::BreakIterator> shared = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> it(
                icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status)) it.reset();
            return it;
        }();
        return shared.get();
    }

    UText* text_ = nullptr;
    icu::BreakIterator* it_ = nullptr;
};

// Start of the code point that ends before `end` (without ICU, for the fallback).
size_t previousScalar(std::string_view text, size_t end) {
    size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 && end - at < 4) --at;
    return at;
}

} // namespace

std::string_view trimmedBytes(std::string_view text, std::string_view set) {
    auto begin = text.find_first_not_of(set);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(set) - begin + 1);
}

std::string trimmedSpacesAndTabs(std::string_view text) { return std::string(trimmedBytes(text, spacesAndTabs)); }

std::string trimmedAsciiWhitespace(std::string_view text) { return std::string(trimmedBytes(text, asciiWhitespace)); }

std::string trimmed(std::string_view text) { return trimmedCodePoints(text, isWhiteSpace); }

std::string trimmedKeepingLineBreaks(std::string_view text) { return trimmedCodePoints(text, isWhiteSpaceNotLineBreak); }

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

namespace {

// Bytes of the longest start of at most `maxChars` characters and `maxBytes` bytes.
size_t prefixLength(std::string_view text, size_t maxChars, size_t maxBytes) {
    // A character is at least one byte: a text this short is kept whole.
    if (text.size() <= maxChars && text.size() <= maxBytes) return text.size();
    if (maxChars == 0 || maxBytes == 0) return 0;
    Characters chars(text);
    size_t kept = 0;
    if (auto* it = chars.get()) {
        it->first();
        for (size_t n = 0; n < maxChars; ++n) {
            int32_t next = it->next();
            if (next == icu::BreakIterator::DONE || size_t(next) > maxBytes) break;
            kept = size_t(next);
        }
    } else {
        // No break iterator: code points stand in for characters.
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        int32_t at = 0, end = int32_t(text.size());
        for (size_t n = 0; n < maxChars && at < end; ++n) {
            int32_t next = at;
            UChar32 c;
            U8_NEXT(bytes, next, end, c);
            if (size_t(next) > maxBytes) break;
            at = next;
        }
        kept = size_t(at);
    }
    return kept;
}

} // namespace

std::string prefixCharacters(std::string_view text, size_t maxChars, size_t maxBytes) {
    return std::string(text.substr(0, prefixLength(text, maxChars, maxBytes)));
}

bool hasMoreCharacters(std::string_view text, size_t count) {
    if (count == std::numeric_limits<size_t>::max()) return false;
    return prefixLength(text, count, std::numeric_limits<size_t>::max()) < text.size();
}

size_t characterCount(std::string_view text) {
    Characters chars(text);
    size_t count = 0;
    if (auto* it = chars.get()) {
        it->first();
        while (it->next() != icu::BreakIterator::DONE) ++count;
        return count;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t at = 0, end = int32_t(text.size());
    while (at < end) {
        UChar32 c;
        U8_NEXT(bytes, at, end, c);
        ++count;
    }
    return count;
}

size_t findCharacter(std::string_view text, std::string_view character, size_t from) {
    if (character.empty()) return std::string_view::npos;
    std::optional<Characters> chars;
    for (size_t at = text.find(character, from); at != std::string_view::npos; at = text.find(character, at + 1)) {
        if (!chars) chars.emplace(text);
        auto* it = chars->get();
        // Without a break iterator a code point is a character.
        if (!it) return at;
        if (it->isBoundary(int32_t(at)) && it->isBoundary(int32_t(at + character.size()))) return at;
    }
    return std::string_view::npos;
}

std::string suffixCharacters(std::string_view text, size_t maxChars) {
    if (text.size() <= maxChars) return std::string(text);
    if (maxChars == 0) return {};
    Characters chars(text);
    size_t from = text.size();
    if (auto* it = chars.get()) {
        it->last();
        for (size_t n = 0; n < maxChars; ++n) {
            int32_t prev = it->previous();
            if (prev == icu::BreakIterator::DONE) break;
            from = size_t(prev);
        }
    } else {
        for (size_t n = 0; n < maxChars && from > 0; ++n) from = previousScalar(text, from);
    }
    return std::string(text.substr(from));
}

bool hasHiddenCharacters(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    bool afterVisible = false;
    for (int32_t at = 0, next = 0; at < length; at = next) {
        if (hiddenAt(bytes, length, at, next, afterVisible) != Hidden::none) return true;
    }
    return false;
}

std::string withoutHiddenCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    bool afterVisible = false;
    for (int32_t at = 0, next = 0; at < length; at = next) {
        switch (hiddenAt(bytes, length, at, next, afterVisible)) {
        case Hidden::control: out += ' '; break;
        case Hidden::format: break;
        case Hidden::none: out.append(text.substr(static_cast<size_t>(at), static_cast<size_t>(next - at)));
        }
    }
    return out;
}

} // namespace didid
