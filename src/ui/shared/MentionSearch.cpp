/*
 * Ranks people and files for a typed query, and rewrites message text on its way out and on its
 * way to the screen. The searches lower-case both sides, collect hits and cut them to the limit.
 * MentionNote::compose swaps file mentions for absolute paths and appends note lines, and
 * MentionNote::display drops those same lines and bolds names, so both depend on the same two note
 * constants. No state is kept between calls.
 */
#include "ui/shared/MentionSearch.h"

#include "core/text/TextUtil.h"

#include <QString>

#include <algorithm>
#include <tuple>

namespace didid {

namespace {

// The cast matters where char is signed: the bytes of a multi-byte character would be negative
// there and pass as ASCII.
bool mentionIsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Lower-cased into `out` (reused across calls, so ranking thousands of paths allocates
// little); Unicode-aware only where the text is not ASCII.
void mentionLowerInto(std::string_view s, std::string& out) {
    if (mentionIsAscii(s)) {
        out.assign(s);
        for (auto& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return;
    }
    out = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}

std::string mentionLower(std::string_view s) {
    std::string out;
    mentionLowerInto(s, out);
    return out;
}

// Counts characters rather than bytes, so that accented names are not ranked as longer than they
// look. For ASCII the two are equal and the scan is enough.
size_t mentionLength(std::string_view s) { return mentionIsAscii(s) ? s.size() : characterCount(s); }

// The byte length of the UTF-8 sequence starting with `lead` (1 for a stray byte).
size_t mentionSequenceLength(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

void replaceEvery(std::string& text, std::string_view what, std::string_view with) {
    // An empty pattern matches everywhere without moving `from` forward, so the loop below would
    // not end.
    if (what.empty()) return;
    std::string out;
    size_t from = 0;
    // The search runs over the untouched input and resumes behind the last match, so inserted text
    // is not searched again.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        out.append(with);
        from = at + what.size();
    }
    // A match sets `from` to at least 1, so 0 means nothing was found and the text can stay as it
    // is.
    if (from == 0) return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

} // namespace

// ---- MentionCandidate

std::string MentionCandidate::id() const {
    if (auto p = std::get_if<Person>(&value)) return "p:" + p->employee.id;
    if (auto f = std::get_if<File>(&value)) return "f:" + f->absolute;
    return "d:" + std::get<Doc>(value).absolute;
}

std::string_view MentionCandidate::section() const {
    if (std::holds_alternative<Person>(value)) return "People";
    if (std::holds_alternative<File>(value)) return "Files";
    return "Docs";
}

const std::string& MentionCandidate::token() const {
    if (auto p = std::get_if<Person>(&value)) return p->employee.name;
    if (auto f = std::get_if<File>(&value)) return f->relative;
    return std::get<Doc>(value).name;
}

std::string MentionCandidate::absolutePath() const {
    if (auto f = std::get_if<File>(&value)) return f->absolute;
    if (auto d = std::get_if<Doc>(&value)) return d->absolute;
    return {};
}

// ---- MentionSearch

std::vector<Employee> MentionSearch::people(const std::vector<Employee>& employees, std::string_view query,
                                            size_t limit) {
    std::vector<Employee> out;
    auto q = mentionLower(query);
    for (const auto& e : employees) {
        // Tested before adding, so a limit of 0 gives an empty list.
        if (out.size() >= limit) break;
        if (q.empty()) {
            out.push_back(e);
            continue;
        }
        auto name = mentionLower(e.name);
        bool hit = name.starts_with(q) || mentionLower(e.title).find(q) != std::string::npos;
        // Tries the words between spaces. For "ann lee" and the query "le", "ann" (0 to 3) fails
        // and "lee" (4 to 7) hits. Two spaces in a row give an empty word, which is skipped. A
        // query that itself holds a space cannot match here, only at the start of the name or in
        // the title.
        for (size_t start = 0; !hit && start < name.size();) {
            size_t end = name.find(' ', start);
            if (end == std::string::npos) end = name.size();
            if (end > start && std::string_view(name).substr(start, end - start).starts_with(q)) hit = true;
            start = end + 1;
        }
        if (hit) out.push_back(e);
    }
    return out;
}

bool MentionSearch::isSubsequence(std::string_view needle, std::string_view haystack) {
    // The position only moves forward, and taking the earliest match for a character leaves the
    // most room for the rest. "mc" is found in "src/main.cpp": "m" at 4, then "c" at 9, since the
    // "c" at 2 is already behind.
    size_t h = 0;
    for (size_t n = 0; n < needle.size();) {
        size_t len = mentionSequenceLength(static_cast<unsigned char>(needle[n]));
        auto character = needle.substr(n, len);
        // Whole characters only: a match starts at a character boundary of the haystack.
        for (;;) {
            // A sequence cut off at the end can push h past the size, hence >= and not ==.
            if (h >= haystack.size()) return false;
            size_t hlen = mentionSequenceLength(static_cast<unsigned char>(haystack[h]));
            bool equal = haystack.substr(h, hlen) == character;
            h += hlen;
            if (equal) break;
        }
        n += len;
    }
    return true;
}

std::vector<std::string> MentionSearch::files(const std::vector<std::string>& paths, std::string_view query,
                                              size_t limit) {
    auto q = mentionLower(query);
    if (q.empty()) {
        std::vector<std::pair<size_t, size_t>> order; // (length, input index): stable by construction
        order.reserve(paths.size());
        for (size_t i = 0; i < paths.size(); ++i) order.emplace_back(mentionLength(paths[i]), i);
        // Capped by the number of entries, because partial_sort needs its middle iterator inside
        // the range.
        size_t n = std::min(limit, order.size());
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end());
        std::vector<std::string> out;
        for (size_t i = 0; i < n; ++i) out.push_back(paths[order[i].second]);
        return out;
    }
    // One hit: the lower score is better, `name` and `path` are lengths in characters, and `index`
    // points back into the input so that the path is returned in its own case.
    struct Match {
        int score;
        size_t name;
        size_t path;
        size_t index;
    };
    std::vector<Match> matches;
    std::string lower;
    for (size_t i = 0; i < paths.size(); ++i) {
        // `name` is a view into `lower`, which the next round overwrites, so a match stores
        // lengths and the index but no text.
        mentionLowerInto(paths[i], lower);
        size_t slash = lower.rfind('/');
        std::string_view name = slash == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(slash + 1);
        // The tests run from best to worst and the first that holds decides. For the query "main",
        // "src/main.cpp" scores 0, "src/domain.h" 1, "main/util.h" 2 and "mathinfo.txt" 3. A path
        // that fails all four is left out.
        int score;
        if (name.starts_with(q))
            score = 0;
        else if (name.find(q) != std::string_view::npos)
            score = 1;
        else if (lower.find(q) != std::string::npos)
            score = 2;
        else if (isSubsequence(q, lower))
            score = 3;
        else
            continue;
        matches.push_back({score, mentionLength(name), mentionLength(paths[i]), i});
    }
    // The index comes last so that equal paths still have a fixed order: partial_sort is not
    // stable.
    auto before = [&](const Match& a, const Match& b) {
        return std::tie(a.score, a.name, a.path, paths[a.index], a.index) <
               std::tie(b.score, b.name, b.path, paths[b.index], b.index);
    };
    size_t n = std::min(limit, matches.size());
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(n), matches.end(), before);
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) out.push_back(paths[matches[i].index]);
    return out;
}

// ---- MentionNote

std::string MentionNote::compose(std::string_view text, const std::vector<Employee>& people,
                                 const std::map<std::string, std::string>& files) {
    std::string out(text);
    std::vector<const std::pair<const std::string, std::string>*> byLength;
    for (const auto& entry : files) byLength.push_back(&entry);
    // Longest first, because one key can begin another. With "src/a.c" and "src/a.cpp", replacing
    // the shorter one first would break "@src/a.cpp" and leave "pp" behind its path.
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](auto* a, auto* b) { return mentionLength(a->first) > mentionLength(b->first); });
    bool wrotePath = false;
    for (auto* entry : byLength) {
        auto mention = "@" + entry->first;
        if (out.find(mention) == std::string::npos) continue;
        replaceEvery(out, mention, "`" + entry->second + "`");
        wrotePath = true;
    }
    // Mentions of people stay in the text as typed. They are only gathered for the note, which
    // reads like "(People mentioned: Ann Lee, Engineer, id 7)", with "; " between people.
    std::string named;
    for (const auto& e : people) {
        if (out.find("@" + e.name) == std::string::npos) continue;
        if (!named.empty()) named += "; ";
        named += e.name + ", " + e.title + ", id " + e.id;
    }
    std::vector<std::string> notes;
    if (wrotePath) notes.emplace_back(pathsNote);
    if (!named.empty()) notes.push_back(std::string(peoplePrefix) + named + ")");
    // Without mentions the text goes out unchanged, with no blank line added.
    if (notes.empty()) return out;
    out += "\n\n";
    for (size_t i = 0; i < notes.size(); ++i) {
        if (i) out += "\n";
        out += notes[i];
    }
    return out;
}

std::string MentionNote::display(std::string_view text, const std::vector<Employee>& people) {
    std::string kept;
    bool first = true;
    // With <= the empty line after a final line break gets its turn too, and an empty text takes
    // one round.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        // The paths note is fixed and compared whole, while the people note varies after its
        // prefix. Such a line is dropped wherever it stands, so a change to compose's wording must
        // still match here.
        if (line != pathsNote && !line.starts_with(peoplePrefix)) {
            if (!first) kept += "\n";
            kept += line;
            first = false;
        }
        start = end + 1;
    }
    kept = trimmed(kept);

    // Longest names first; one pass over the text, so a name that begins another's is
    // not bolded again inside the longer mention.
    std::vector<const Employee*> byLength;
    // An empty name would match after every "@".
    for (const auto& e : people)
        if (!e.name.empty()) byLength.push_back(&e);
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](auto* a, auto* b) { return mentionLength(a->name) > mentionLength(b->name); });
    std::string out;
    size_t from = 0;
    for (size_t at = kept.find('@'); at != std::string::npos; at = kept.find('@', at)) {
        auto rest = std::string_view(kept).substr(at + 1);
        const Employee* hit = nullptr;
        for (auto* e : byLength)
            if (rest.starts_with(e->name)) {
                hit = e;
                break;
            }
        if (!hit) {
            // No name follows this "@". Stepping over it keeps find from returning it again, and
            // it is copied later with the text around it.
            ++at;
            continue;
        }
        out.append(kept, from, at - from);
        out += "**@" + hit->name + "**";
        // Continues behind the whole name, and `from` marks where uncopied text begins. With "Ann"
        // and "Ann Lee" both known, "Hi @Ann Lee!" becomes "Hi **@Ann Lee**!".
        at += 1 + hit->name.size();
        from = at;
    }
    out.append(kept, from, std::string::npos);
    return out;
}

} // namespace didid
