/*
 * Finds character boundaries in UTF-8 text with ICU and cuts there, so a character of several
 * bytes stays whole. The cutting functions first compare the byte count with n, since a text has
 * no more characters than bytes, and only then walk a Breaks iterator forwards or backwards. When
 * ICU supplies no iterator, the text is treated as having at most n characters and comes back
 * whole.
 */
#include "agent/session/Characters.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace didid {

namespace {

// A character break iterator straight over the UTF-8 bytes: its positions are byte
// offsets, and nothing is copied or converted.
class Breaks {
public:
    // A failed ICU call leaves it_ empty, so ok() has to be asked before it() is used.
    explicit Breaks(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        text_ = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
        if (U_FAILURE(status)) return;
        it_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            it_.reset();
            return;
        }
        it_->setText(text_, status);
        if (U_FAILURE(status)) it_.reset();
    }
    ~Breaks() {
        if (text_) utext_close(text_);
    }
    Breaks(const Breaks&) = delete;
    Breaks& operator=(const Breaks&) = delete;

    bool ok() const { return it_ != nullptr; }
    icu::BreakIterator& it() { return *it_; }

private:
    UText* text_ = nullptr;
    std::unique_ptr<icu::BreakIterator> it_;
};

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Characters of ASCII text: one per byte, except that CR LF is one.
size_t asciiCharacters(std::string_view s) {
    // "a\r\nb" has 4 bytes; the pair at offset 1 takes one off, which gives 3.
    size_t n = s.size();
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '\r' && s[i + 1] == '\n') --n;
    return n;
}

} // namespace

CharacterCut cutAfterCharacters(std::string_view text, size_t n) {
    if (text.size() <= n) return {text.size(), std::nullopt};
    Breaks b(text);
    if (!b.ok()) return {text.size(), std::nullopt};
    auto& it = b.it();
    it.first();
    size_t taken = 0;
    int32_t at = 0;
    while (taken < n) {
        int32_t next = it.next();
        if (next == icu::BreakIterator::DONE) return {text.size(), std::nullopt};
        at = next;
        ++taken;
    }
    // The text has exactly n characters: the rest is reported as nothing, not as 0.
    if (size_t(at) >= text.size()) return {text.size(), std::nullopt};
    std::string_view rest = text.substr(size_t(at));
    // An ASCII remainder is counted from its bytes, without the iterator. For "héy" and n = 2 the
    // cut falls at byte 3 and the rest is 1.
    if (isAscii(rest)) return {size_t(at), asciiCharacters(rest)};
    size_t count = 0;
    while (it.next() != icu::BreakIterator::DONE) ++count;
    return {size_t(at), count};
}

std::string firstCharacters(std::string_view text, size_t n) {
    return std::string(text.substr(0, cutAfterCharacters(text, n).bytes));
}

std::string lastCharacters(std::string_view text, size_t n) {
    if (text.size() <= n) return std::string(text);
    Breaks b(text);
    if (!b.ok()) return std::string(text);
    auto& it = b.it();
    int32_t at = it.last();
    // For "a\r\nb" and n = 2 the positions go 4, 3, 1, so "\r\nb" is returned. DONE means the
    // start was reached before n characters were found.
    for (size_t i = 0; i < n; ++i) {
        int32_t prev = it.previous();
        if (prev == icu::BreakIterator::DONE) return std::string(text);
        at = prev;
    }
    return std::string(text.substr(size_t(at)));
}

} // namespace didid
