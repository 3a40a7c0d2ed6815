#include "agent/process/Utf8Stream.h"

#include "core/process/LaunchSpec.h"

namespace didid {

namespace {

// Length of the sequence a lead byte announces; 0 for a byte that cannot start one.
size_t sequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// Where the unfinished tail begins: the start of a final sequence whose remaining bytes
// may still arrive, or the end when there is none.
size_t completePrefix(std::string_view s) {
    size_t n = s.size();
    // A sequence is at most four bytes long, so only the last three can be unfinished.
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        unsigned char b = static_cast<unsigned char>(s[n - back]);
        if ((b & 0xC0) == 0x80) continue; // continuation byte: look further back
        size_t len = sequenceLength(b);
        if (len > back) {
            // Keep it back only when the bytes so far can still be a valid start.
            unsigned char second = back >= 2 ? static_cast<unsigned char>(s[n - back + 1]) : 0x80;
            bool ok = true;
            if (back >= 2) {
                if (b == 0xE0 && second < 0xA0) ok = false;
                if (b == 0xED && second > 0x9F) ok = false;
                if (b == 0xF0 && second < 0x90) ok = false;
                if (b == 0xF4 && second > 0x8F) ok = false;
            }
            return ok ? n - back : n;
        }
        return n;
    }
    return n;
}

} // namespace

std::string Utf8Stream::feed(std::string_view bytes) {
    pending_.append(bytes);
    size_t cut = completePrefix(pending_);
    std::string text = decodeUtf8Lossy(pending_.substr(0, cut));
    pending_.erase(0, cut);
    return text;
}

std::string Utf8Stream::finish() {
    std::string text = decodeUtf8Lossy(pending_);
    pending_.clear();
    return text;
}

} // namespace didid
