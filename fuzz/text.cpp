// Text helpers: the UTF-8 stream (chunked equals whole equals one lossy decoding), slugs,
// path components, database dates (what parses formats back to the same instant),
// case mapping, graphemes, headlines and Base64.

#include "FuzzCheck.h"

#include "agent/process/Utf8Stream.h"
#include "core/ids/IDGen.h"
#include "core/paths/Paths.h"
#include "core/process/LaunchSpec.h"
#include "core/text/Preview.h"
#include "core/util/Base64.h"
#include "core/util/Time.h"
#include "core/util/Unicode.h"

using namespace didid;

namespace fuzz_text {

// Text counts as valid when sanitising has nothing to change in it.
bool validUtf8(const std::string& s) { return sanitizeUtf8(s) == s; }

void utf8Stream(std::string_view bytes) {
    Utf8Stream whole;
    std::string a = whole.feed(bytes) + whole.finish();
    Utf8Stream pieces;
    std::string b;
    fuzz::Steps steps(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        // A UTF-8 sequence takes up to 4 bytes, so steps this small often cut one in two, and the
        // stream must hold the unfinished part until the next feed().
        size_t n = std::min(bytes.size() - at, steps.upTo(5));
        b += pieces.feed(bytes.substr(at, n));
        at += n;
    }
    b += pieces.finish();
    FUZZ_CHECK(a == b);
    FUZZ_CHECK(a == decodeUtf8Lossy(std::string(bytes)));
    FUZZ_CHECK(validUtf8(a));
}

void slug(std::string_view text) {
    std::string s = slugified(text);
    // A slug has at least one character even when the text is empty or has nothing usable in it.
    FUZZ_CHECK(!s.empty() && s.size() <= 48);
    FUZZ_CHECK(s.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos);
    FUZZ_CHECK(s.front() != '-' && s.find("--") == std::string::npos);
    // The cut at 48 may land just after a dash, and that dash is kept.
    if (s.back() == '-') {
        FUZZ_CHECK(s.size() == 48);
        // Slugging is repeatable except here: a 48-character slug with a dash at the end loses
        // that dash the second time, which leaves 47 characters.
        FUZZ_CHECK(slugified(s) == s.substr(0, 47));
    } else {
        FUZZ_CHECK(slugified(s) == s);
    }
}

// Text is either refused with PathComponentError or becomes exactly one path component. Another
// exception type would escape and end the run.
void component(std::string_view text) {
    try {
        auto p = Paths::component(text);
        // "." and ".." are their own filename too, so they need a test of their own.
        FUZZ_CHECK(p.filename() == p && p != "." && p != "..");
        FUZZ_CHECK(p.string().find('/') == std::string::npos);
    } catch (const PathComponentError&) {
    }
}

void dates(std::string_view text) {
    if (auto t = parseDbDate(text)) {
        auto written = formatDbDate(*t);
        // Compares instants and not text, so the input may be spelled differently from what
        // formatDbDate() writes.
        FUZZ_CHECK(parseDbDate(written) == t);
        FUZZ_CHECK(written.size() == 23);
        (void)formatIso8601(*t);
    }
}

void unicode(std::string_view text) {
    auto clean = sanitizeUtf8(text);
    FUZZ_CHECK(validUtf8(clean));
    // Starts from the raw text, so toScalars() must replace broken bytes just as sanitizeUtf8()
    // does.
    FUZZ_CHECK(fromScalars(toScalars(text)) == clean);
    std::string joined;
    // Splitting into graphemes may not drop, repeat or reorder a byte.
    for (const auto& g : graphemes(clean)) joined += g;
    FUZZ_CHECK(joined == clean);
    (void)lowercased(text);
    (void)uppercased(text);
    (void)nfc(text);
    (void)plainMarkdown(text);
    (void)headline(text, text.size() % 90);
}

void base64(std::string_view text) {
    // Each accepted text must be the one spelling of its bytes. "QQ==" is the byte 0x41; "QR=="
    // differs only in unused bits, so it has to be refused.
    if (auto b = base64Decode(text)) FUZZ_CHECK(base64Encode(*b) == text);
    // Only the bytes are compared here, so the URL form may accept more than one spelling.
    if (auto b = base64UrlDecode(text)) FUZZ_CHECK(base64UrlDecode(base64UrlEncode(*b)) == b);
    std::vector<uint8_t> bytes(text.begin(), text.end());
    FUZZ_CHECK(base64Decode(base64Encode(bytes)) == bytes);
}


DIDID_FUZZ_TARGET(text) {
    auto text = fuzz::text(data, size);
    utf8Stream(text);
    slug(text);
    component(text);
    dates(text);
    unicode(text);
    base64(text);
    return 0;
}

} // namespace fuzz_text
