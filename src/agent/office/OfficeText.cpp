/*
 * Cleans and measures the text that callers hand in. The require functions only check length and
 * throw, leaving the text alone, while label and title return a changed copy with hidden
 * characters dropped and the ends trimmed. name and pullRequestTitle build on those two and also
 * refuse an empty result. Beside the limit on characters, label and title keep one on code points,
 * since a single visible character can carry many combining marks.
 */
#include "agent/office/OfficeText.h"

#include "agent/office/OfficeTypes.h"
#include "core/text/TextUtil.h"

#include "core/util/Unicode.h"

namespace didid::officetext {

std::string prefix(std::string_view text, size_t count) { return prefixCharacters(text, count); }

bool longerThan(std::string_view text, size_t count) { return hasMoreCharacters(text, count); }

void requireBody(std::string_view text, std::string_view what) {
    if (hasMoreCharacters(text, bodyLimit))
        throw OfficeError::invalid("Keep the " + std::string(what) + " under " + std::to_string(bodyLimit) +
                                   " characters; put longer material in a file and refer to it.");
}

void requireLine(std::string_view text, std::string_view what) {
    if (hasMoreCharacters(text, lineLimit))
        throw OfficeError::invalid("Keep the " + std::string(what) + " under " + std::to_string(lineLimit) +
                                   " characters.");
}

std::string label(std::string_view text, std::string_view what) {
    std::string visible = withoutHiddenCharacters(text);
    std::string single;
    single.reserve(visible.size());
    // Drops a space that follows a space, so two spaces between words become one; other characters
    // pass unchanged.
    for (char c : visible)
        if (c != ' ' || single.empty() || single.back() != ' ') single += c;
    std::string out = trimmed(single);
    if (hasMoreCharacters(out, nameLimit))
        throw OfficeError::invalid("Keep the " + std::string(what) + " within " + std::to_string(nameLimit) +
                                   " characters.");
    if (toScalars(out).size() > nameCodePointLimit)
        throw OfficeError::invalid("Keep the " + std::string(what) + " within " + std::to_string(nameLimit) +
                                   " characters, with fewer marks on each.");
    return out;
}

std::string title(std::string_view text) {
    // Line by line, so a line break stays; each line loses what names lose.
    std::string out;
    out.reserve(text.size());
    // The test is <= so that text ending in a line break still yields its empty last line. For a,
    // line break, b the starts are 0, 2 and then 4, past the size of 3, which ends the loop.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (start > 0) out += '\n';
        out += withoutHiddenCharacters(text.substr(start, end - start));
        start = end + 1;
    }
    out = trimmed(out);
    size_t codePoints = 0;
    // Counts the bytes that aren't UTF-8 continuation bytes (10xxxxxx), one per code point: é is
    // C3 A9 and counts as 1.
    for (char c : out) codePoints += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (codePoints > lineCodePointLimit)
        throw OfficeError::invalid("Keep the title under " + std::to_string(lineLimit) +
                                   " characters, with fewer marks on each.");
    return out;
}

std::string pullRequestTitle(std::string_view text) {
    requireLine(text, "title");
    std::string out = title(text);
    if (out.empty()) throw OfficeError::invalid("The title can't be empty.");
    return out;
}

std::string name(std::string_view text, std::string_view what) {
    std::string out = label(text, what);
    if (out.empty()) throw OfficeError::invalid("The " + std::string(what) + " can't be empty.");
    return out;
}

std::optional<std::string> name(const std::optional<std::string>& text, std::string_view what) {
    if (!text) return std::nullopt;
    // The explicit view picks the other overload; a plain std::string would convert to either
    // parameter type, and the call would be ambiguous.
    return name(std::string_view(*text), what);
}

void requireBody(const std::optional<std::string>& text, std::string_view what) {
    if (text) requireBody(std::string_view(*text), what);
}

void requireLine(const std::optional<std::string>& text, std::string_view what) {
    if (text) requireLine(std::string_view(*text), what);
}

} // namespace didid::officetext
