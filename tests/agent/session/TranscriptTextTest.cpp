// Texts derived from agent events: status-line phrases and bounded tool results.

#include "agent/session/Conversation.h"
#include "agent/session/TranscriptText.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// The input column is the tool's raw JSON as a string, and nullopt means the call has no phrase at
// all, which differs from a phrase that ends in nothing, such as "Editing ".
TEST(StatusLineTest, PhrasesForToolCalls) {
    struct Case {
        std::string tool, input;
        std::optional<std::string> phrase;
    };
    // For Bash a description wins over the command whenever the key is there, even empty, hence
    // the bare "Running ". Input that isn't JSON falls back to a general phrase, and 70 letters
    // are cut to 60.
    const Case cases[] = {
        {"Bash", R"({"command":"make test","description":"Run the tests"})", "Running Run the tests"},
        {"Bash", R"({"command":"make test"})", "Running make test"},
        {"Bash", R"({"description":"","command":"x"})", "Running "},
        {"Bash", "not json", "Running a command"},
        {"Bash", R"({"command":")" + std::string(70, 'a') + R"("})", "Running " + std::string(60, 'a')},
        {"Read", R"({"file_path":"/a/b/notes.md"})", "Reading notes.md"},
        {"Edit", R"({"file_path":"/a/b/dir/"})", "Editing dir"},
        {"Edit", "{}", "Editing "},
        {"Write", R"({"file_path":"x.txt"})", "Writing x.txt"},
        {"Grep", "{}", "Searching the code"},
        {"WebSearch", R"({"query":"weather"})", "Searching the web: weather"},
        {"WebFetch", R"({"url":"https://example.org:8080/path?q=1"})", "Reading example.org"},
        {"WebFetch", R"({"url":"not a url"})", "Reading a web page"},
        {"Task", R"({"description":"split the work"})", "Running sub-agents: split the work"},
        {"TodoWrite", "{}", "Planning"},
        {"mcp__didid__send_message", "{}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(statusLine(c.tool, c.input), c.phrase) << c.tool << " " << c.input;
}

TEST(ToolResultTest, KeepsUpToTheLimitInCharactersAndSaysHowManyWereCut) {
    struct Case {
        std::string content;
        int64_t limit;
        std::string stored;
    };
    const std::string e = "\u00e9";          // one character, two bytes
    const std::string flag = "\U0001F1EB\U0001F1F7"; // one character, eight bytes
    // Both the limit and the reported count are in characters as a reader sees them. "hello world"
    // at 5 loses the space and "world", so 6; "ab\r\ncd" at 2 loses the line break, c and d, so 3.
    // A negative limit turns cutting off, while 0 keeps nothing and still adds the marker unless
    // the content was empty.
    const Case cases[] = {
        {"hello", 5, "hello"},
        {"hello world", 5, "hello\n…[truncated 6 chars]"},
        {"h" + e + "llo", 5, "h" + e + "llo"},                       // six bytes, five characters
        {"h" + e + "llo world", 5, "h" + e + "llo\n…[truncated 6 chars]"},
        {flag + flag + "ab", 2, flag + flag + "\n…[truncated 2 chars]"},
        {"ab\r\ncd", 2, "ab\n…[truncated 3 chars]"},               // CR LF is one character
        {"ab" + e + e, 3, "ab" + e + "\n…[truncated 1 chars]"},
        {"abc", 0, "\n…[truncated 3 chars]"},
        {"abc", -1, "abc"},
        {"", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(boundedToolResult(c.content, c.limit), c.stored) << c.content;
    // Exactly the limit, in the default size.
    std::string big(64000, 'x');
    // 64000 characters fill the limit exactly and stay unchanged; ten more are cut and counted as
    // 10.
    EXPECT_EQ(boundedToolResult(big, 64000), big);
    EXPECT_EQ(boundedToolResult(big + "0123456789", 64000), big + "\n…[truncated 10 chars]");
}

} // namespace
} // namespace didid::test
