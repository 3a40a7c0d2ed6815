/*
 * Derives two display texts without touching shared state: a status phrase picked by tool name and
 * filled from the tool's JSON input, and a tool result cut to a character limit. Bad input never
 * fails the phrase; missing fields fall back to a generic or empty ending. The cut relies on
 * counting characters as a reader sees them, not bytes.
 */
#include "agent/session/TranscriptText.h"

#include "core/text/TextUtil.h"

#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace didid {

namespace {

// Characters of text that starts at a character boundary. ASCII text is counted without
// the break iterator: one character per byte, except that CR LF is one.
size_t countCharacters(std::string_view text) {
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        size_t n = text.size();
        // "a\r\nb" has 4 bytes and one CR LF pair, so it counts as 3.
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '\r' && text[i + 1] == '\n') --n;
        return n;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Only a successful iteration raises this, so the code point fallback below starts from 0.
    size_t n = 0;
    if (U_SUCCESS(status)) {
        it->setText(ut, status);
        if (U_SUCCESS(status)) {
            it->first();
            while (it->next() != icu::BreakIterator::DONE) ++n;
        }
    }
    utext_close(ut);
    // Without a break iterator, code points stand in for characters.
    if (U_FAILURE(status))
        for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

std::optional<std::string> statusLine(const std::string& tool, const std::string& input) {
    // The last argument turns exceptions off: malformed text yields a discarded value, which the
    // next line replaces with an empty object.
    auto j = nlohmann::json::parse(input, nullptr, false);
    if (j.is_discarded() || !j.is_object()) j = nlohmann::json::object();
    auto str = [&](const char* key) -> std::optional<std::string> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto lastComponent = [&](const char* key) {
        // "/a/b/" loses its trailing slash and gives "b"; "/" alone stays "/", and a missing key
        // gives an empty string.
        std::string p = str(key).value_or("");
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        if (p == "/") return p;
        size_t slash = p.rfind('/');
        return slash == std::string::npos ? p : p.substr(slash + 1);
    };
    if (tool == "Bash") {
        // The description wins over the raw command, and "a command" stands in when the input has
        // neither.
        auto d = str("description");
        if (!d) d = str("command");
        return "Running " + prefixCharacters(d.value_or("a command"), 60);
    }
    if (tool == "Edit" || tool == "MultiEdit") return "Editing " + lastComponent("file_path");
    if (tool == "Write") return "Writing " + lastComponent("file_path");
    if (tool == "Read") return "Reading " + lastComponent("file_path");
    if (tool == "Grep" || tool == "Glob") return std::string("Searching the code");
    if (tool == "WebSearch") return "Searching the web: " + prefixCharacters(str("query").value_or(""), 50);
    if (tool == "WebFetch") {
        std::string host;
        if (auto url = str("url")) {
            size_t scheme = url->find("://");
            if (scheme != std::string::npos && scheme > 0) {
                // Cut in this order: the authority ends at the first '/', '?' or '#', then any
                // user part goes, then the port. "user@host:8080/a" thus becomes "host".
                std::string rest = url->substr(scheme + 3);
                rest = rest.substr(0, rest.find_first_of("/?#"));
                if (size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
                if (!rest.empty() && rest.front() == '[') {
                    // A bracketed IPv6 host holds colons itself, so it is cut at the bracket
                    // instead of at the first colon.
                    size_t close = rest.find(']');
                    host = close == std::string::npos ? "" : rest.substr(1, close - 1);
                } else {
                    host = rest.substr(0, rest.find(':'));
                }
            }
        }
        return "Reading " + (host.empty() ? std::string("a web page") : host);
    }
    if (tool == "Task" || tool == "Agent")
        return "Running sub-agents: " + prefixCharacters(str("description").value_or(""), 50);
    if (tool == "TodoWrite") return std::string("Planning");
    return std::nullopt;
}

// A negative limit means no limit. With limit 3, "abcdef" keeps "abc" and reports 3 truncated
// characters.
std::string boundedToolResult(const std::string& content, int64_t limit) {
    // A character takes at least one byte: within the limit in bytes means within it in
    // characters, and nothing needs counting.
    if (limit < 0 || content.size() <= size_t(limit)) return content;
    // Only the kept part and the rest's count are looked at character by character.
    std::string kept = prefixCharacters(content, size_t(limit));
    size_t cut = countCharacters(std::string_view(content).substr(kept.size()));
    // Multi-byte text can exceed the limit in bytes only: two 2-byte letters under limit 2 get
    // this far, yet nothing is cut.
    if (cut == 0) return content;
    return kept + "\n…[truncated " + std::to_string(cut) + " chars]";
}

} // namespace didid
