/*
 * Turns catalogue entries and stored text into what the model picker shows, and works out its list
 * and highlight. The functions about levels and fast mode look the model up in the catalogue and
 * have their own answer for one it does not hold. The list functions form a chain: visibleModels
 * yields pointers to entries, and the highlight and Return functions search that result by id. No
 * state is kept between calls, so the caller passes the present list, highlight and search state
 * together.
 */
#include "ui/modelpicker/ModelPickerText.h"

#include "core/record/Enum.h"

#include <QString>
#include <QStringList>

#include <unicode/listformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace didid::picker {

namespace {

// Rounds to one decimal and then drops a zero decimal: 200.0 with "k" is printed as "200.0k" and
// becomes "200k", while 1.5 with "M" stays "1.5M".
std::string pickerOneDecimal(double value, const char* unit) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%s", value, unit);
    std::string out = buffer;
    const std::string whole = std::string(".0") + unit;
    // The size test comes first because the unsigned subtraction would wrap for a shorter text.
    // Erasing two characters removes ".0" and leaves the unit.
    if (out.size() >= whole.size() && out.compare(out.size() - whole.size(), whole.size(), whole) == 0)
        out.erase(out.size() - whole.size(), 2);
    return out;
}

QStringList pickerQueryWords(const std::string& query) {
    // Tabs part words too, so that a query of blanks only lists as no query does.
    return QString::fromStdString(query).toLower().replace(QLatin1Char('\t'), QLatin1Char(' ')).split(
        QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// A model outside the catalogue gets every level, so takesLevel refuses none of them for it.
std::vector<EffortLevel> levelsOf(std::string_view model) {
    if (const ModelChoice* entry = ModelChoice::find(model)) return entry->efforts;
    auto all = allCases<EffortLevel>();
    return {all.begin(), all.end()};
}

bool takesLevel(std::string_view model, EffortLevel level) {
    auto levels = levelsOf(model);
    return std::find(levels.begin(), levels.end(), level) != levels.end();
}

bool fastSupported(std::string_view model) {
    const ModelChoice* entry = ModelChoice::find(model);
    return entry && entry->supportsFast;
}

std::optional<EffortLevel> levelInEffect(std::string_view model, const std::optional<std::string>& stored) {
    if (const ModelChoice* entry = ModelChoice::find(model)) return entry->effort(stored);
    if (!stored) return std::nullopt;
    return fromString<EffortLevel>(*stored);
}

std::optional<EffortLevel> choiceLevel(std::string_view model, const std::string& effort) {
    // Empty text is handed to the entry as no stored effort. When the entry gives no level,
    // control falls through to reading the text itself, just as for an unknown model.
    if (const ModelChoice* entry = ModelChoice::find(model))
        if (auto level = entry->effort(effort.empty() ? std::nullopt : std::optional<std::string>(effort)))
            return level;
    return fromString<EffortLevel>(effort);
}

std::string chipLabel(std::string_view model, const std::string& effort) {
    std::string out = ModelChoice::displayName(model);
    if (auto level = choiceLevel(model, effort)) out += " \u00b7 " + std::string(label(*level));
    return out;
}

std::string contextText(int64_t window) {
    std::string figure;
    if (window >= 1'000'000)
        figure = pickerOneDecimal(static_cast<double>(window) / 1e6, "M");
    else if (window >= 1'000)
        figure = pickerOneDecimal(static_cast<double>(window) / 1e3, "k");
    else
        figure = std::to_string(window);
    return figure + " context";
}

std::string tileSubtitle(const ModelChoice& choice) {
    return choice.note.empty() ? contextText(choice.contextWindow) : choice.note;
}

std::string fastRefusal(const std::string& code) {
    if (code == "extra_usage_disabled") return "Fast mode is off: enable extra usage on your Divozo plan";
    if (code == "model_not_allowed") return "Fast mode isn't available for this model on your account";
    if (code == "pending") return "Fast mode is still being enabled for your account";
    // A code with no sentence of its own is still shown: "rate_limited" gives "Fast mode is
    // unavailable (rate limited)".
    std::string words = code;
    std::replace(words.begin(), words.end(), '_', ' ');
    return "Fast mode is unavailable (" + words + ")";
}

std::string orList(const std::vector<std::string>& names, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(icu::Locale(locale.c_str()), ULISTFMT_TYPE_OR, ULISTFMT_WIDTH_WIDE, status));
    if (U_SUCCESS(status) && formatter) {
        std::vector<icu::UnicodeString> items;
        items.reserve(names.size());
        for (const auto& n : names)
            items.push_back(icu::UnicodeString::fromUTF8(n));
        icu::UnicodeString joined;
        formatter->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
        // Creating the formatter and formatting can each fail, so the status is tested after both;
        // either failure leads to the English form below.
        if (U_SUCCESS(status)) {
            std::string out;
            return joined.toUTF8String(out);
        }
    }
    // Without ICU's data: the English form.
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        // Two names give "A or B". With three, the second is preceded by ", " and the last by ",
        // or ", which gives "A, B, or C". A single name gets no separator, and no names give an
        // empty text.
        if (i > 0) out += names.size() == 2 ? " or " : i + 1 == names.size() ? ", or " : ", ";
        out += names[i];
    }
    return out;
}

std::string fastAvailability(const std::string& locale) {
    std::vector<std::string> names;
    for (const auto& m : ModelChoice::all())
        if (m.supportsFast) names.push_back(m.name);
    return "Available on " + orList(names, locale);
}

std::string panelDefaultLine(const std::string& modelName) {
    return "Divozo Code picks the level for " + modelName + ".";
}

// Must treat the same characters as blank as pickerQueryWords does, or the list and the highlight
// would disagree on whether a search is on.
bool searching(const std::string& query) {
    return std::any_of(query.begin(), query.end(), [](char c) { return c != ' ' && c != '\t'; });
}

std::vector<const ModelChoice*> visibleModels(const std::string& query, bool showOlder) {
    const QStringList words = pickerQueryWords(query);
    std::vector<const ModelChoice*> out;
    for (const auto& m : ModelChoice::all()) {
        // The older-model switch counts only without words; a search finds older entries even when
        // they are hidden.
        if (words.isEmpty()) {
            if (m.current || showOlder) out.push_back(&m);
            continue;
        }
        // The fields are joined by spaces and a word holds none, so a match cannot run from one
        // field into the next.
        const QString text = QString::fromStdString(m.name + " " + m.id + " " + m.note).toLower();
        if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return text.contains(w); }))
            out.push_back(&m);
    }
    return out;
}

std::optional<std::string> movedHighlight(const std::vector<const ModelChoice*>& visible,
                                          const std::optional<std::string>& highlight,
                                          const std::optional<std::string>& employeeEntry, int step) {
    if (visible.empty()) return highlight;
    const int n = static_cast<int>(visible.size());
    const std::optional<std::string>& reference = highlight ? highlight : employeeEntry;
    // With no usable reference the walk starts just outside the list: a step of +1 from -1 lands
    // on the first entry, a step of -1 from n on the last. A highlight that is no longer listed
    // starts there too, not at the employee's entry.
    int p = step > 0 ? -1 : n;
    if (reference) {
        auto it = std::find_if(visible.begin(), visible.end(), [&](const ModelChoice* m) { return m->id == *reference; });
        if (it != visible.end()) p = static_cast<int>(it - visible.begin());
    }
    // The remainder of a negative number is negative in C++, so n is added and the remainder taken
    // again: from 0 with step -1 and n 3, -1 becomes 2.
    const int next = (((p + step) % n) + n) % n;
    return visible[static_cast<size_t>(next)]->id;
}

const ModelChoice* returnPick(const std::vector<const ModelChoice*>& visible,
                              const std::optional<std::string>& highlight, bool isSearching) {
    // A highlight that is not among the visible entries is passed over, so Return cannot pick a
    // model the list does not show.
    if (highlight)
        for (const ModelChoice* m : visible)
            if (m->id == *highlight) return m;
    if (isSearching && !visible.empty()) return visible.front();
    return nullptr;
}

std::optional<std::string> highlightForQuery(const std::vector<const ModelChoice*>& visible, bool isSearching) {
    // The former highlight is not asked for: each new query starts again at its first match.
    if (!isSearching || visible.empty()) return std::nullopt;
    return visible.front()->id;
}

} // namespace didid::picker
