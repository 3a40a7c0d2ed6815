// Tool calls in words: one table of names and inputs against the whole phrase, with a small
// workspace of one known employee and two connected apps.

#include "ui/model/ToolPhrase.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Checks how a tool call, given as a name and a JSON text, is turned into words. Three tables feed
// one parameterized test, which makes the phrase using a fixed employee lookup and a fixed list of
// apps and compares all its fields with the expected phrase. Two small builders write the expected
// values, one for phrases without a file and one for those with a verb and perhaps a path. The
// plain tests at the end cover long input, the file chip and the verb for reading a file.
struct PhraseCase {
    std::string name;
    std::string input;
    ToolPhrase expected;
};
// GoogleTest finds this overload by the argument's type and uses it to show the parameter, so a
// failure names the tool and its input.
void PrintTo(const PhraseCase& c, std::ostream* os) { *os << c.name << " " << c.input; }

// The id "google-drive" and the name "Google Drive" differ in more than case, which lets the
// tables try both spellings. Drive's connection is marked failed, yet the phrases still expect its
// name.
std::vector<AppConnection> phraseApps() {
    AppConnection gmail;
    gmail.id = "gmail";
    gmail.name = "Gmail";
    AppConnection drive;
    drive.id = "google-drive";
    drive.name = "Google Drive";
    drive.status = AppConnection::Status::failed;
    return {gmail, drive};
}

// The lookup knows one id and returns nothing for others, which is how "emp-unknown" comes to be
// shown as it was written.
ToolPhrase::Names phraseNames(const std::vector<AppConnection>& apps) {
    return {[](const std::string& id) -> std::optional<std::string> {
                if (id == "emp-sam") return "Sam Lee";
                return std::nullopt;
            },
            apps};
}

// The last two fields are the verb and the path; leaving both empty makes this a phrase without a
// file chip.
ToolPhrase plainPhrase(std::string text, std::optional<std::string> detail = std::nullopt, bool mono = false) {
    return {std::move(text), std::move(detail), mono, std::nullopt, std::nullopt};
}
// The path may be missing while the verb stays: a Read whose input can't be understood still
// expects the verb "Read".
ToolPhrase filePhrase(std::string text, std::string verb, std::optional<std::string> path) {
    return {std::move(text), std::nullopt, false, std::move(verb), std::move(path)};
}

// Adds nothing to the base; it gives the three tables below one shared test body.
class ToolPhraseTable : public ::testing::TestWithParam<PhraseCase> {};

// The tool's name and the case's place, as test names allow.
std::string phraseCaseName(const ::testing::TestParamInfo<PhraseCase>& info) {
    // Tool names repeat within a table, and GoogleTest needs each test name to be unique, so the
    // place is added: the first Office row becomes "send_message_0".
    std::string n = info.param.name + "_" + std::to_string(info.index);
    // GoogleTest takes letters, digits and underscores in these names. The cast matters because
    // isalnum is undefined for a negative char.
    for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

TEST_P(ToolPhraseTable, Phrases) {
    auto apps = phraseApps();
    const auto& c = GetParam();
    // The whole phrase is compared, so a right text with the wrong detail, mono flag, verb or path
    // still fails.
    EXPECT_EQ(ToolPhrase::make(c.name, c.input, phraseNames(apps)), c.expected) << c.name << " " << c.input;
}

// The recipients "HUMAN" and "Ceo" both become "you", so those words match in any case, while the
// scope "Team" is not taken for "team". A task id that is a number or an empty string counts as
// missing and gives "Opened a task". When an update has both a status and a note, the status
// becomes the detail. A tool without a phrase of its own is shown by its name less "mcp__", as in
// "didid__create_department".
INSTANTIATE_TEST_SUITE_P(
    Office, ToolPhraseTable,
    ::testing::Values(
        PhraseCase{"send_message", R"({"to":"HUMAN","subject":"Hi"})", plainPhrase("Messaged you", "Hi")},
        PhraseCase{"mcp__didid__send_message", R"({"to":"Ceo"})", plainPhrase("Messaged you")},
        PhraseCase{"send_message", R"({"to":"Manager"})", plainPhrase("Messaged their manager")},
        PhraseCase{"send_message", R"({"to":"emp-sam"})", plainPhrase("Messaged Sam Lee")},
        PhraseCase{"send_message", R"({"to":"emp-unknown"})", plainPhrase("Messaged emp-unknown")},
        PhraseCase{"send_message", R"({"subject":""})", plainPhrase("Messaged a colleague")},
        PhraseCase{"delegate_task", R"({"task_id":"OPS-2","assignee_id":"emp-sam"})",
                   plainPhrase("Delegated \u201cOPS-2\u201d to Sam Lee")},
        PhraseCase{"delegate_task", "{}", plainPhrase("Delegated \u201ca task\u201d to a colleague")},
        PhraseCase{"report_done", R"({"task_id":"OPS-5","summary":"Rotated"})", plainPhrase("Reported OPS-5 done", "Rotated")},
        PhraseCase{"review_task", R"({"decision":"APPROVE","task_id":"OPS-5"})", plainPhrase("Requested changes on OPS-5")},
        PhraseCase{"review_task", R"({"decision":"approve","feedback":"Nice"})", plainPhrase("Approved work", "Nice")},
        PhraseCase{"create_task", "{}", plainPhrase("Created task \u201c\u201d")},
        PhraseCase{"update_task", R"({"task_id":"A-1","note":"n"})", plainPhrase("Updated A-1", "n")},
        PhraseCase{"update_task", R"({"status":"done","note":"n"})", plainPhrase("Updated a task", "done")},
        PhraseCase{"list_tasks", R"({"scope":"Team"})", plainPhrase("Reviewed their tasks")},
        PhraseCase{"list_tasks", R"({"scope":"team"})", plainPhrase("Reviewed the team's tasks")},
        PhraseCase{"get_task", R"({"task_id":42})", plainPhrase("Opened a task")},
        PhraseCase{"get_task", R"({"task_id":""})", plainPhrase("Opened a task")},
        PhraseCase{"hire_request", "{}", plainPhrase("Asked to hire a teammate")},
        PhraseCase{"approve", R"({"tool_name":"Bash"})", plainPhrase("Asked permission to use Bash")},
        PhraseCase{"mcp__didid__create_department", "{}", plainPhrase("didid__create_department")}),
    phraseCaseName);

// An app given as "GMAIL" or "google drive" is found whatever its case, and one that isn't
// connected has its words capitalized: "notion pages" becomes "Notion Pages". An action starts
// with its app. GOOGLE_DRIVE_UPLOAD_FILE matches the connected google-drive in full, leaving
// "Upload file", whereas SLACK_POST_MESSAGE matches no connected app, so its first word names the
// app and the rest is the detail. An action that is just the app's name leaves no detail.
INSTANTIATE_TEST_SUITE_P(
    VaultBrowserApps, ToolPhraseTable,
    ::testing::Values(
        PhraseCase{"vault_list", "{}", plainPhrase("Checked their logins")},
        PhraseCase{"mcp__didid__browser_login", R"({"login":"GitHub"})", plainPhrase("Signed in with GitHub from the vault")},
        PhraseCase{"browser_login", "{}", plainPhrase("Signed in with a login from the vault")},
        PhraseCase{"browser_fill_code", "{}", plainPhrase("Entered a  verification code from the vault")},
        PhraseCase{"browser_click", "{}", plainPhrase("browser_click")},
        PhraseCase{"apps_find_actions", R"({"query":"send"})", plainPhrase("Looked at what an app can do", "send")},
        PhraseCase{"apps_find_actions", R"({"app":"GMAIL"})", plainPhrase("Looked at what Gmail can do")},
        PhraseCase{"apps_find_actions", R"({"app":"google drive"})", plainPhrase("Looked at what Google Drive can do")},
        PhraseCase{"apps_find_actions", R"({"app":"notion pages"})", plainPhrase("Looked at what Notion Pages can do")},
        PhraseCase{"apps_run", R"({"action":"GMAIL_SEND_EMAIL"})", plainPhrase("Used Gmail", "Send email")},
        PhraseCase{"apps_run", R"({"action":"GOOGLE_DRIVE_UPLOAD_FILE"})", plainPhrase("Used Google Drive", "Upload file")},
        PhraseCase{"apps_run", R"({"action":"SLACK_POST_MESSAGE"})", plainPhrase("Used Slack", "Post message")},
        PhraseCase{"apps_run", R"({"action":"github"})", plainPhrase("Used Github")},
        PhraseCase{"apps_run", R"({"action":"gmail"})", plainPhrase("Used Gmail")},
        PhraseCase{"apps_run", "{}", plainPhrase("Used an app")}),
    phraseCaseName);

// Built-in names match by exact case, so "bash" is shown as it is. Input that isn't JSON, or is an
// array, counts as having no fields. The extension comes from the last part of the path, so the
// folder "dir.tiff" doesn't make "notes" an image, and "/out/" is shown as "out" while the path
// keeps its slash. A web address without a scheme gives no host to show. In "mmcp__cp__x" the
// "mcp__" after the first m is taken out, and the "mcp__" that the remains then form is left.
INSTANTIATE_TEST_SUITE_P(
    BuiltIn, ToolPhraseTable,
    ::testing::Values(
        PhraseCase{"Bash", R"({"command":"ls -la","description":"Listed the folder"})",
                   plainPhrase("Listed the folder", "ls -la", true)},
        PhraseCase{"Bash", R"({"command":"make"})", plainPhrase("Ran a command", "make", true)},
        PhraseCase{"bash", R"({"command":"make"})", plainPhrase("bash")},
        PhraseCase{"Read", "not json", filePhrase("Read a file", "Read", std::nullopt)},
        PhraseCase{"Read", R"(["/a.png"])", filePhrase("Read a file", "Read", std::nullopt)},
        PhraseCase{"Read", R"({"file_path":"/docs/Shot.PNG"})", filePhrase("Read Shot.PNG", "Read image", "/docs/Shot.PNG")},
        PhraseCase{"Read", R"({"file_path":"/docs/Report.pdf"})",
                   filePhrase("Read Report.pdf", "Read PDF", "/docs/Report.pdf")},
        PhraseCase{"Read", R"({"file_path":"/src/Makefile"})", filePhrase("Read Makefile", "Read", "/src/Makefile")},
        PhraseCase{"Read", R"({"file_path":"/a.b/dir.tiff/notes"})", filePhrase("Read notes", "Read", "/a.b/dir.tiff/notes")},
        PhraseCase{"Edit", R"({"file_path":"/docs/Report.md"})", filePhrase("Edited Report.md", "Edited", "/docs/Report.md")},
        PhraseCase{"MultiEdit", "{}", filePhrase("Edited a file", "Edited", std::nullopt)},
        PhraseCase{"Write", R"({"file_path":"/out/"})", filePhrase("Wrote out", "Wrote", "/out/")},
        PhraseCase{"Grep", R"({"pattern":"TODO"})", plainPhrase("Searched the code", "TODO", true)},
        PhraseCase{"Glob", "{}", plainPhrase("Listed files", std::nullopt, true)},
        PhraseCase{"WebSearch", R"({"query":"weather"})", plainPhrase("Searched the web", "weather")},
        PhraseCase{"WebFetch", R"({"url":"https://docs.example.com/a?b=1"})", plainPhrase("Read docs.example.com")},
        PhraseCase{"WebFetch", R"({"url":"not a url"})", plainPhrase("Read a web page")},
        PhraseCase{"WebFetch", R"({"url":"example.com/page"})", plainPhrase("Read a web page")},
        PhraseCase{"Task", R"({"description":"Survey"})", plainPhrase("Ran a sub-agent", "Survey")},
        PhraseCase{"TodoWrite", "{}", plainPhrase("Updated their plan")},
        PhraseCase{"ExitPlanMode", R"({"plan":"x"})", plainPhrase("ExitPlanMode")},
        PhraseCase{"LS", "{}", plainPhrase("LS")},
        PhraseCase{"mcp__github__create_issue", "{}", plainPhrase("github__create_issue")},
        PhraseCase{"mmcp__cp__x", "{}", plainPhrase("mcp__x")}),
    phraseCaseName);

TEST(ToolPhrase, LongTextsAreCarriedWhole) {
    // The command is made of plain letters, so it can be put between the JSON quotes without
    // escaping.
    std::string longCommand(5000, 'x');
    // An empty set of names is enough here, as the phrase for a command mentions no colleague or
    // app.
    auto p = ToolPhrase::make("Bash", R"({"command":")" + longCommand + R"("})", {});
    EXPECT_EQ(p.detail, longCommand);
}

// Covers a verb with a path, a verb without one, and neither; the chip is expected in the first
// case alone.
TEST(ToolPhrase, FileChipNeedsVerbAndPath) {
    EXPECT_TRUE(ToolPhrase::make("Edit", R"({"file_path":"/a/b.md"})", {}).hasFileChip());
    EXPECT_FALSE(ToolPhrase::make("Read", "{}", {}).hasFileChip());
    EXPECT_FALSE(ToolPhrase::make("Bash", "{}", {}).hasFileChip());
}

TEST(ToolPhrase, ReadVerbByExtension) {
    struct VerbCase {
        // No value stands for a call that gave no path, which still reads as plain "Read".
        std::optional<std::string> path;
        std::string verb;
    };
    // Case is ignored, so ".JPEG" is an image, and the last extension decides: "a.tar.pdf" is a
    // PDF.
    for (const auto& c : std::vector<VerbCase>{{std::nullopt, "Read"},
                                               {"/x/a.JPEG", "Read image"},
                                               {"/x/a.heic", "Read image"},
                                               {"/x/a.webp", "Read image"},
                                               {"/x/a.gif", "Read image"},
                                               {"/x/a.tar.pdf", "Read PDF"},
                                               {"/x/a.txt", "Read"},
                                               {"/x/noext", "Read"}})
        EXPECT_EQ(ToolPhrase::readVerb(c.path), c.verb) << c.path.value_or("(none)");
}

} // namespace
} // namespace didid::test
