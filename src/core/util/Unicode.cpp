/*
 * Handles UTF-8 text through ICU: case mapping, composition, and splitting into code points or
 * user-perceived characters. The scalar functions work on the bytes directly, while the others go
 * through a UTF-16 string. Decoding either way replaces malformed bytes with U+FFFD instead of
 * reporting them.
 */
#include "core/util/Unicode.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace didid {

namespace {
icu::UnicodeString fromUtf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
}
std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}
} // namespace

std::string lowercased(std::string_view utf8) {
    icu::UnicodeString u = fromUtf8(utf8);
    // The root locale keeps results independent of the user's settings; Turkish rules would turn
    // "I" into a dotless i.
    u.toLower(icu::Locale::getRoot());
    return toUtf8(u);
}

std::string uppercased(std::string_view utf8) {
    icu::UnicodeString u = fromUtf8(utf8);
    u.toUpper(icu::Locale::getRoot());
    return toUtf8(u);
}

std::string nfc(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    // On an ICU failure the input comes back as it was, malformed bytes included.
    if (U_FAILURE(status)) return std::string(utf8);
    icu::UnicodeString out = n->normalize(fromUtf8(utf8), status);
    if (U_FAILURE(status)) return std::string(utf8);
    return toUtf8(out);
}

std::vector<char32_t> toScalars(std::string_view utf8) {
    std::vector<char32_t> out;
    // Each code point takes at least one byte, so the byte count is enough room.
    out.reserve(utf8.size());
    int32_t i = 0, n = int32_t(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        out.push_back(c < 0 ? char32_t(0xFFFD) : char32_t(c));
    }
    return out;
}

std::string fromScalars(const std::vector<char32_t>& scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t c : scalars) {
        uint8_t buf[4];
        int32_t len = 0;
        UBool err = false;
        U8_APPEND(buf, len, 4, UChar32(c), err);
        // Surrogates and values above U+10FFFF have no UTF-8 form and are written as U+FFFD.
        if (err) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        out.append(reinterpret_cast<char*>(buf), size_t(len));
    }
    return out;
}

// Valid text comes back byte for byte, as only malformed sequences change on the round trip.
std::string sanitizeUtf8(std::string_view bytes) { return fromScalars(toScalars(bytes)); }

std::vector<std::string> graphemes(std::string_view utf8) {
    std::vector<std::string> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString u = fromUtf8(utf8);
    if (U_FAILURE(status)) {
        // Without a break iterator each code point stands alone, so "e" plus a combining accent
        // gives two entries instead of one.
        for (char32_t c : toScalars(utf8)) out.push_back(fromScalars({c}));
        return out;
    }
    it->setText(u);
    int32_t start = it->first();
    // The boundaries are UTF-16 offsets into `u`, not byte offsets into `utf8`. Empty text yields
    // no entries.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(toUtf8(u.tempSubStringBetween(start, end)));
    return out;
}

// Tests for the Unicode letter categories, so digits and combining marks do not count.
bool isLetter(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & U_GC_L_MASK) != 0; }

bool isWhitespace(char32_t c) { return u_isUWhiteSpace(UChar32(c)); }

} // namespace didid
