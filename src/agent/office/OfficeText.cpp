#include "agent/office/OfficeText.h"

#include "core/util/Unicode.h"

namespace didid::officetext {

std::string prefix(std::string_view text, size_t count) {
    // Most texts are short enough to need no cut; avoid splitting them.
    if (text.size() <= count) return std::string(text);
    auto clusters = graphemes(text);
    std::string out;
    for (size_t i = 0; i < clusters.size() && i < count; ++i) out += clusters[i];
    return out;
}

size_t length(std::string_view text) { return graphemes(text).size(); }

std::string trim(std::string_view text) {
    auto scalars = toScalars(text);
    size_t begin = 0, end = scalars.size();
    while (begin < end && isWhitespace(scalars[begin])) ++begin;
    while (end > begin && isWhitespace(scalars[end - 1])) --end;
    if (begin == 0 && end == scalars.size()) return std::string(text);
    return fromScalars(std::vector<char32_t>(scalars.begin() + long(begin), scalars.begin() + long(end)));
}

} // namespace didid::officetext
