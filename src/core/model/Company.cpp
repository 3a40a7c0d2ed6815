/*
 * Builds new workspace records and derives the prefix used for their task keys. make fills a
 * Company from its Init and calls slugified or prefix only where the caller supplied no value.
 * prefix collects two candidates from the name, ASCII letters and word initials, and uses the
 * initials only when at least two words supply one.
 */
#include "core/model/Company.h"

#include "core/ids/IDGen.h"
#include "core/text/TextUtil.h"
#include "core/util/Unicode.h"

namespace didid {

namespace {
bool startsWithLetter(const std::string& character) {
    auto scalars = toScalars(character);
    return !scalars.empty() && isLetter(scalars.front());
}
} // namespace

std::string Company::prefix(std::string_view name) {
    // Characters here are grapheme clusters, so an accented letter written with a
    // combining mark counts as one non-ASCII letter.
    std::string letters;
    size_t letterCount = 0;
    for (const auto& c : graphemes(uppercased(name))) {
        if (c.size() == 1 && static_cast<unsigned char>(c[0]) < 0x80 && startsWithLetter(c) && letterCount < 4) {
            letters += c;
            ++letterCount;
        }
    }

    std::vector<std::string> initials;
    size_t pos = 0;
    while (pos < name.size()) {
        size_t end = name.find(' ', pos);
        if (end == std::string_view::npos) end = name.size();
        if (end > pos) {
            auto first = prefixCharacters(name.substr(pos, end - pos), 1);
            if (!first.empty() && startsWithLetter(first)) initials.push_back(first);
        }
        pos = end + 1;
    }

    // "Acme Robot Works" gives "ARW". "42 Labs" has a single usable initial, since "4" is not a
    // letter, so the result is the collected letters, "LABS".
    if (initials.size() >= 2) {
        std::string joined;
        for (size_t i = 0; i < initials.size() && i < 4; ++i) joined += initials[i];
        return uppercased(joined);
    }
    if (!letters.empty()) return letters;
    return "TASK";
}

Company Company::make(Init init, const Clock& clock) {
    Company c;
    c.id = std::move(init.id);
    // Both fallbacks read init.name, so they have to run before the name is moved out below.
    c.slug = init.slug ? std::move(*init.slug) : slugified(init.name);
    c.taskPrefix = init.taskPrefix ? std::move(*init.taskPrefix) : prefix(init.name);
    c.name = std::move(init.name);
    c.nextTaskNumber = 1;
    c.theme = std::move(init.theme);
    c.mission = std::move(init.mission);
    c.dailyBudgetUSD = init.dailyBudgetUSD;
    c.monthlyBudgetUSD = init.monthlyBudgetUSD;
    c.settings = CompanySettings{};
    c.sort = init.sort;
    c.createdAt = clock.now();
    return c;
}

} // namespace didid
