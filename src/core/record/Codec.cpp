/*
 * Holds the parts of the codecs that need no template: text repair, type names for messages, and
 * the parsing of JSON columns. Text is scanned first and goes through sanitizeUtf8 only if the
 * scan fails, so valid text comes back unchanged.
 */
#include "core/record/Codec.h"

#include "core/util/Unicode.h"

namespace didid::detail {

namespace {

// Whether the bytes are UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        // These limits apply to the second byte alone; later bytes may be 80 to BF. E0 80 80 is
        // refused because 80 is below A0 (overlong), and F4 90 because it would pass U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // Must precede the reads below, which would otherwise run past a sequence cut off at the
        // end.
        if (i + len > n) return false;
        auto second = static_cast<unsigned char>(s[i + 1]);
        if (second < lo || second > hi) return false;
        for (size_t k = 2; k < len; ++k) {
            auto b = static_cast<unsigned char>(s[i + k]);
            if (b < 0x80 || b > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

} // namespace

std::string validText(const std::string& text) {
    if (isUtf8(text)) return text;
    return sanitizeUtf8(text);
}

const char* dbTypeName(const DbValue& v) {
    // The numbers are positions in the DbValue variant and must follow its order.
    switch (v.index()) {
    case 0: return "NULL";
    case 1: return "integer";
    case 2: return "real";
    case 3: return "text";
    default: return "blob";
    }
}

const char* jsonTypeName(const Json& j) { return j.type_name(); }

void failType(const char* expected, const DbValue& v) {
    throw CodecFailure{std::string("expected ") + expected + ", found " + dbTypeName(v)};
}

void failType(const char* expected, const Json& j) {
    throw CodecFailure{std::string("expected ") + expected + ", found " + jsonTypeName(j)};
}

Json parseJsonText(const DbValue& v) {
    auto* s = std::get_if<std::string>(&v);
    if (!s) failType("JSON text", v);
    // With `false` the parser returns a discarded value instead of throwing, so bad text surfaces
    // as a CodecFailure.
    Json j = Json::parse(*s, nullptr, false);
    if (j.is_discarded()) throw CodecFailure{"not JSON text"};
    return j;
}

} // namespace didid::detail
