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
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        auto c = static_cast<unsigned char>(text[at]);
        // C1 controls are U+0080 to U+009F: 0xC2 0x80 to 0xC2 0x9F in UTF-8.
        if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[at + 1]) >= 0x80) {
            out += ' ';
            ++at;
        } else if ((c < 0x20 && c != '\n') || c == 0x7F) {
            out += ' ';
        } else {
            out += text[at];
        }
    }
    return trimmed(out);
}

std::string name(std::string_view text, std::string_view what) {
    std::string out = label(text, what);
    if (out.empty()) throw OfficeError::invalid("The " + std::string(what) + " can't be empty.");
    return out;
}

std::optional<std::string> name(const std::optional<std::string>& text, std::string_view what) {
    if (!text) return std::nullopt;
    return name(std::string_view(*text), what);
}

void requireBody(const std::optional<std::string>& text, std::string_view what) {
    if (text) requireBody(std::string_view(*text), what);
}

void requireLine(const std::optional<std::string>& text, std::string_view what) {
    if (text) requireLine(std::string_view(*text), what);
}

} // namespace didid::officetext
