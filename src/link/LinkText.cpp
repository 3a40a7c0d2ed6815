/*
 * Turns raw link, tool and message data into text fit for display. PrettyLinks::markdown() walks a
 * message line by line, skips code, and passes the rest through three regex passes that give URLs
 * short labels. LinkToolPhrase::make() maps a tool name and its JSON input to a readable phrase,
 * with a generic form for unknown tools. compose() appends file paths to a message and split()
 * takes them out again, so their formats must change together. The compiled patterns are the only
 * state kept between calls; style() derives its choice from the id alone.
 */
#include "link/LinkText.h"
#include "core/text/TextUtil.h"

#include "core/util/Unicode.h"
#include "link/LinkCoding.h"
#include "link/LinkUrl.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace didid {

namespace {

std::string firstGraphemes(std::string_view s, size_t n) { return prefixCharacters(s, n); }

// Yields one more piece than there are separators, so joining the pieces with `sep` restores the
// input: "a//b" gives "a", "" and "b", and empty input gives one empty piece. The pieces are
// copies and may outlive `s`.
std::vector<std::string> splitKeepingEmpty(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        auto at = s.find(sep, start);
        out.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

struct Patterns {
    std::unique_ptr<icu::RegexPattern> selfLink, autolink, bare;
};

// Compiled once, on first use; the static's initialisation is thread-safe, and each replaceAll()
// call makes its own matcher from the shared patterns. ICU calls do nothing once `status` holds a
// failure, so one check after the three compiles is enough.
const Patterns& patterns() {
    static Patterns p = [] {
        Patterns out;
        UErrorCode status = U_ZERO_ERROR;
        UParseError pe;
        out.selfLink.reset(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(R"(\[(https?://[^\]\s]+)\]\((https?://[^)\s]+)\))"), pe, status));
        out.autolink.reset(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(R"(<(https?://[^>\s]+)>)"), pe, status));
        // The lookbehind skips URLs that already stand in a Markdown link, an angle bracket or a
        // quoted attribute. It also keeps this pass off the links the two earlier passes have just
        // written, whose URLs follow "(".
        out.bare.reset(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(R"((?<![\w(<\[/="'])https?://[^\s<>()\[\]"']+)"), pe, status));
        if (U_FAILURE(status)) throw std::runtime_error("The link label patterns did not compile.");
        return out;
    }();
    return p;
}

std::string utf8(const icu::UnicodeString& u) {
    std::string s;
    u.toUTF8String(s);
    return s;
}

// "[label](url)" for a URL with a host; nothing otherwise.
std::optional<std::string> labelled(const std::string& u) {
    auto url = LinkUrl::parse(u);
    if (!url || !url->hostName()) return std::nullopt;
    // Square brackets inside the label could end it early in Markdown, so they become round ones.
    // The URL itself is left as it was.
    std::string l = PrettyLinks::label(*url);
    for (auto& c : l) {
        if (c == '[') c = '(';
        else if (c == ']') c = ')';
    }
    return "[" + l + "](" + u + ")";
}

// Rebuilds `input` with every match of `pattern` replaced by `replace(matcher)`.
template <class F> icu::UnicodeString replaceAll(const icu::RegexPattern& pattern, const icu::UnicodeString& input, F replace) {
    // `last` is the end of the previous match, in UTF-16 units; the text between matches is copied
    // unchanged. `replace` returns UTF-8. The matcher refers to `input` without copying it, so the
    // result is built in a separate string.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(input, status));
    icu::UnicodeString out;
    int32_t last = 0;
    while (m->find(status) && U_SUCCESS(status)) {
        int32_t start = m->start(status), end = m->end(status);
        out.append(input, last, start - last);
        out.append(icu::UnicodeString::fromUTF8(replace(*m)));
        last = end;
    }
    out.append(input, last, input.length() - last);
    return out;
}

// The order matters: links whose label is itself a URL go first, then angle-bracket links, then
// bare URLs. Run earlier, the bare pass would see URLs whose surrounding markup had not been dealt
// with. A URL that cannot be labelled is written out plain.
std::string rewrite(const std::string& piece) {
    const auto& p = patterns();
    auto text = icu::UnicodeString::fromUTF8(piece);
    text = replaceAll(*p.selfLink, text, [](icu::RegexMatcher& m) {
        UErrorCode st = U_ZERO_ERROR;
        // Group 2 is the link's target. The old label in group 1 is dropped, even if it names a
        // different URL.
        auto u = utf8(m.group(2, st));
        return labelled(u).value_or(u);
    });
    text = replaceAll(*p.autolink, text, [](icu::RegexMatcher& m) {
        UErrorCode st = U_ZERO_ERROR;
        auto u = utf8(m.group(1, st));
        return labelled(u).value_or(u);
    });
    text = replaceAll(*p.bare, text, [](icu::RegexMatcher& m) {
        UErrorCode st = U_ZERO_ERROR;
        auto u = utf8(m.group(st));
        std::string tail;
        static constexpr std::string_view trailing = ".,;:!?*_~";
        // Punctuation at the end usually belongs to the sentence, so it moves behind the link.
        // Inserting at the front keeps its order: "/a?!" yields the URL part "/a" and the tail
        // "?!".
        while (!u.empty() && trailing.find(u.back()) != std::string_view::npos) {
            tail.insert(tail.begin(), u.back());
            u.pop_back();
        }
        return labelled(u).value_or(u) + tail;
    });
    return utf8(text);
}

} // namespace

namespace PrettyLinks {

// Special hosts are tried first, then the general host-and-path form. Empty path parts are
// dropped, so doubled and trailing slashes do not show.
std::string label(const LinkUrl& url) {
    std::string host = url.hostName() ? lowercased(*url.hostName()) : std::string();
    if (host.starts_with("www.")) host = host.substr(4);
    std::vector<std::string> parts;
    for (auto& part : splitKeepingEmpty(url.decodedPath(), '/'))
        if (!part.empty()) parts.push_back(part);

    if (host == documentsHost && !parts.empty()) {
        if (parts[0] == "document") return "Google Doc";
        if (parts[0] == "spreadsheets") return "Google Sheet";
        if (parts[0] == "presentation") return "Google Slides";
        if (parts[0] == "forms") return "Google Form";
    }
    if (host == driveHost) return "Google Drive";
    // A path of owner/repo/pull/12/files becomes "owner/repo#12", and a commit shows the first 7
    // characters of its hash. Other pages of a repository show just "owner/repo".
    if (host == gitHubHost && parts.size() >= 2) {
        std::string repo = parts[0] + "/" + parts[1];
        if (parts.size() >= 4) {
            if (parts[2] == "pull" || parts[2] == "issues") return repo + "#" + parts[3];
            if (parts[2] == "commit") return repo + "@" + firstGraphemes(parts[3], 7);
        }
        return repo;
    }
    if (parts.empty()) return host.empty() ? url.text : host;
    std::string joined = host;
    for (const auto& part : parts) joined += "/" + part;
    // Over the limit, the middle of the path gives way to an ellipsis and the last part stays. A
    // long last part is cut to 29 characters plus an ellipsis, 30 in all.
    if (!hasMoreCharacters(joined, 40)) return joined;
    std::string last = parts.back();
    if (hasMoreCharacters(last, 30)) last = firstGraphemes(last, 29) + "\u2026";
    return host + "/\u2026/" + last;
}

std::string markdown(std::string_view text) {
    if (text.find("http") == std::string_view::npos) return std::string(text);
    auto lines = splitKeepingEmpty(text, '\n');
    // Both fence markers flip the same flag, and the fence lines themselves are copied unchanged.
    bool inFence = false;
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto& line = lines[i];
        auto trimmed = trimmedBytes(line, spacesAndTabs);
        if (trimmed.starts_with("```") || trimmed.starts_with("~~~")) {
            inFence = !inFence;
        } else if (!inFence && line.find("http") != std::string::npos) {
            // Pieces with an odd index lie between backticks and are code. "a `b` c" splits into
            // "a ", "b" and " c", of which only the first and last are rewritten. The count starts
            // afresh on each line.
            auto pieces = splitKeepingEmpty(line, '`');
            std::string rebuilt;
            for (size_t k = 0; k < pieces.size(); ++k) {
                if (k) rebuilt += '`';
                rebuilt += k % 2 == 0 ? rewrite(pieces[k]) : pieces[k];
            }
            line = rebuilt;
        }
        if (i) out += '\n';
        out += line;
    }
    return out;
}

} // namespace PrettyLinks

// ---------------------------------------------------------------- tool phrases

LinkToolPhrase LinkToolPhrase::make(std::string_view name, std::string_view input,
                                    const std::function<std::optional<std::string>(const std::string&)>& personName) {
    // Parsing does not throw: malformed input, or JSON that is not an object, is treated as an
    // empty object, so every phrase falls back to its general wording.
    Json fields = Json::parse(input, nullptr, false);
    if (fields.is_discarded() || !fields.is_object()) fields = Json::object();
    // A missing key, a value that is not a string and an empty string all count as absent, so
    // callers need only one fallback.
    auto field = [&](const char* key) -> std::optional<std::string> {
        auto it = fields.find(key);
        if (it == fields.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
        return it->get<std::string>();
    };
    // The fixed roles are matched in any letter case before `personName` is asked; that lookup
    // gets the id as written. An id it does not know is shown as it is.
    auto person = [&](const std::optional<std::string>& id) -> std::string {
        if (!id) return "a colleague";
        auto lower = lowercased(*id);
        if (lower == "human" || lower == "ceo") return "you";
        if (lower == "manager") return "their manager";
        if (personName)
            if (auto n = personName(*id)) return *n;
        return *id;
    };
    // Trailing slashes go first, so "/src/app/" gives "app"; the size checks let "/" stay "/".
    auto fileName = [](const std::string& path) {
        std::string p = path;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        auto slash = p.rfind('/');
        return slash == std::string::npos || p.size() == 1 ? p : p.substr(slash + 1);
    };
    auto or_ = [](std::optional<std::string> a, std::string b) { return a ? *a : b; };
    auto phrase = [](std::string text, std::optional<std::string> detail, std::string symbol, bool mono = false,
                     std::optional<std::string> path = std::nullopt) {
        return LinkToolPhrase{std::move(text), std::move(detail), mono, std::move(path), std::move(symbol)};
    };

    // With the 12-character prefix removed, "mcp__didid__recall" and "recall" match the same entry
    // below. `name` keeps the full form for the checks at the end.
    std::string_view shortName = name;
    if (shortName.starts_with("mcp__didid__")) shortName.remove_prefix(12);
    const std::string s(shortName);

    if (s == "send_message") return phrase("Messaged " + person(field("to")), field("subject"), "paperplane");
    if (s == "delegate_task")
        return phrase("Delegated \u201c" + or_(field("title"), or_(field("task_id"), "a task")) + "\u201d to " +
                          person(field("assignee_id")),
                      std::nullopt, "arrow.turn.down.right");
    if (s == "report_done")
        return phrase("Reported " + or_(field("task_id"), "a task") + " done", field("summary"), "checkmark.circle");
    // Any decision other than exactly "approve", a missing one included, reads as requested
    // changes.
    if (s == "review_task")
        return phrase(std::string(field("decision") == std::optional<std::string>("approve") ? "Approved "
                                                                                             : "Requested changes on ") +
                          or_(field("task_id"), "work"),
                      field("feedback"), "eye");
    if (s == "create_task") return phrase("Created task \u201c" + or_(field("title"), "") + "\u201d", std::nullopt, "plus.square");
    // A status takes precedence over a note when both are given.
    if (s == "update_task")
        return phrase("Updated " + or_(field("task_id"), "a task"), field("status") ? field("status") : field("note"),
                      "square.and.pencil");
    if (s == "comment_task") return phrase("Commented on " + or_(field("task_id"), "a task"), field("body"), "text.bubble");
    if (s == "remember") return phrase("Saved to memory", field("text"), "brain");
    if (s == "recall") return phrase("Searched memory", field("query"), "brain");
    if (s == "forget") return phrase("Removed a memory", field("reason"), "brain");
    if (s == "set_status") return phrase("Updated status", field("line"), "text.badge.checkmark");
    if (s == "ask_human") return phrase("Asked you a question", field("question"), "questionmark.bubble");
    if (s == "escalate") return phrase("Escalated", field("subject"), "arrow.up.forward.circle");
    if (s == "request_approval") return phrase("Requested approval", field("action"), "checkmark.seal");
    if (s == "decide_approval") return phrase("Decided an approval", std::nullopt, "checkmark.seal");
    if (s == "hire_request") return phrase("Asked to hire a " + or_(field("title"), "teammate"), std::nullopt, "person.badge.plus");
    if (s == "post_update") return phrase("Posted an update", field("body"), "megaphone");
    if (s == "schedule_followup") return phrase("Scheduled a follow-up", field("note"), "alarm");
    if (s == "read_org_chart") return phrase("Checked the org chart", std::nullopt, "person.3");
    if (s == "whoami") return phrase("Checked their role", std::nullopt, "person.text.rectangle");
    if (s == "read_inbox") return phrase("Read their inbox", std::nullopt, "tray");
    if (s == "list_tasks")
        return phrase(field("scope") == std::optional<std::string>("team") ? "Reviewed the team's tasks"
                                                                          : "Reviewed their tasks",
                      std::nullopt, "list.bullet");
    if (s == "get_task") return phrase("Opened " + or_(field("task_id"), "a task"), std::nullopt, "doc.text");
    if (s == "open_pull_request") return phrase("Opened a pull request", field("title"), "arrow.triangle.pull");
    if (s == "approve")
        return phrase("Asked permission to use " + or_(field("tool_name"), "a tool"), std::nullopt, "lock.shield");
    if (s == "Bash") return phrase(or_(field("description"), "Ran a command"), field("command"), "terminal", true);
    // The phrase shows just the file's name, while the whole path is passed on separately. These
    // file tools are the only ones that set a path.
    auto fileVerb = [&](const char* verb, const char* symbol) {
        auto p = field("file_path");
        return phrase(std::string(verb) + (p ? fileName(*p) : std::string("a file")), std::nullopt, symbol, false, p);
    };
    if (s == "Read") return fileVerb("Read ", "doc.text");
    if (s == "Edit" || s == "MultiEdit") return fileVerb("Edited ", "pencil");
    if (s == "Write") return fileVerb("Wrote ", "square.and.pencil");
    if (s == "Grep") return phrase("Searched the code", field("pattern"), "magnifyingglass", true);
    if (s == "Glob") return phrase("Listed files", field("pattern"), "folder", true);
    if (s == "WebSearch") return phrase("Searched the web", field("query"), "globe");
    // A missing URL, one that does not parse and one without a host all end as "a web page".
    if (s == "WebFetch") {
        std::optional<std::string> host;
        if (auto u = field("url"))
            if (auto parsed = LinkUrl::parse(*u)) host = parsed->hostName();
        return phrase("Read " + or_(host, "a web page"), std::nullopt, "safari");
    }
    if (s == "Task" || s == "Agent") return phrase("Ran a sub-agent", field("description"), "person.2.wave.2");
    if (s == "TodoWrite") return phrase("Updated their plan", std::nullopt, "checklist");
    if (s == "ExitPlanMode") return phrase("Proposed a plan", std::nullopt, "list.bullet.clipboard");

    // Tested on the full name, since the prefix tells browser tools apart from others.
    if (name.starts_with("mcp__didid__browser") || name.starts_with("mcp__browser"))
        return phrase("Used the browser", std::nullopt, "safari");
    std::string text(name);
    for (size_t at; (at = text.find("mcp__")) != std::string::npos;) text.erase(at, 5);
    for (size_t at = 0; (at = text.find("__", at)) != std::string::npos; at += 4) text.replace(at, 2, " \u00b7 ");
    return phrase(text, std::nullopt, "gearshape");
}

// ---------------------------------------------------------------- attachment notes

namespace LinkAttachmentNote {

namespace {
constexpr std::string_view legacyHeader = "Attached files (read them with the Read tool):";
constexpr std::string_view placeholder = "Please take a look at the attached files.";

} // namespace

// Puts each path in backticks after the text, then a blank line and `hint`, which is how split()
// recognises the message. For split() to find a path again, it must start with "/" and contain no
// backtick.
std::string compose(std::string_view text, const std::vector<std::string>& paths) {
    if (paths.empty()) return std::string(text);
    std::string joined;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i) joined += ' ';
        joined += "`" + paths[i] + "`";
    }
    std::string out = text.empty() ? joined : std::string(text) + " " + joined;
    return out + "\n\n" + std::string(hint);
}

// The header form is tried before the hint form. In both, the text comes back trimmed.
Parts split(std::string_view message) {
    if (auto at = message.find(legacyHeader); at != std::string_view::npos) {
        Parts parts;
        parts.text = trimmed(message.substr(0, at));
        // This sentence stands in for an empty message, so it is turned back into no text.
        if (parts.text == placeholder) parts.text.clear();
        // Lines break at LF, CR, VT, FF, U+0085, U+2028 and U+2029.
        std::vector<std::string> lines(1);
        // Works on code points rather than bytes because some of these line breaks take several
        // bytes in UTF-8. A CR LF pair just makes an extra empty line, which is skipped below.
        for (char32_t c : toScalars(message.substr(at + legacyHeader.size()))) {
            if (c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029)
                lines.emplace_back();
            else
                lines.back() += fromScalars({c});
        }
        for (const auto& raw : lines) {
            if (raw.empty()) continue;
            auto line = trimmedBytes(raw, spacesAndTabs);
            // Lines without a leading "- " are ignored. "- `/a/b.txt`" gives "/a/b.txt".
            if (line.starts_with("- ")) parts.paths.emplace_back(trimmedBytes(line.substr(2), "` "));
        }
        return parts;
    }
    if (message.find(hint) != std::string_view::npos) {
        std::string rest(message);
        // Relies on `hint` not being empty, as an empty one would be found forever without
        // anything being erased.
        for (size_t at; (at = rest.find(hint)) != std::string::npos;) rest.erase(at, hint.size());
        Parts parts;
        for (;;) {
            // In "see `/a/b`", open is 4 and close is 9, so the path is the 4 characters from 5,
            // and 6 characters are erased with both backticks. An opening without a closing
            // backtick ends the search and stays in the text.
            auto open = rest.find("`/");
            if (open == std::string::npos) break;
            auto close = rest.find('`', open + 1);
            if (close == std::string::npos) break;
            parts.paths.push_back(rest.substr(open + 1, close - open - 1));
            rest.erase(open, close - open + 1);
        }
        parts.text = trimmed(rest);
        return parts;
    }
    // With neither marker present, the message is returned untrimmed and without paths.
    return Parts{std::string(message), {}};
}

} // namespace LinkAttachmentNote

namespace WorkspaceIcon {

// The same id gets the same style on every run and platform, since bytes are read as unsigned and
// the arithmetic wraps at 64 bits. Bit 32 of the hash chooses between the first two entries, so
// `styles` must hold at least two. Changing the hash would change the style of existing ids.
std::string_view style(std::string_view id) {
    if (id.empty()) return styles[0];
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : id) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return styles[(h >> 32) & 1];
}

} // namespace WorkspaceIcon

} // namespace didid
