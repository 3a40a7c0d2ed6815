/*
 * Checks how a launch request becomes the arguments of a headless or an interactive run, how
 * messages are written to the child's standard input, and how the MCP configuration file is
 * created and removed. The argument tests compare whole lists, so order and repetition count as
 * much as content. Both kinds of run share a middle block of options; the tests add what differs
 * at the front and the back. The file tests work on a real temporary folder and, for the last one,
 * a real child process.
 */
#include "agent/provider/DivozoCodeProvider.h"
#include "support/BlockingChild.h"
#include "agent/provider/McpConfigFile.h"

#include "agent/support/StandIn.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

using namespace didid;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

namespace {

// The headless argument lists below begin with these. An interactive run must not carry them,
// which OptionalArguments checks through "-p".
const Args base = {"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
                   "--include-partial-messages"};

// Sets most of the optional fields at once. Effort and the two tool lists stay unset, so their
// flags must be missing from the expected command lines.
LaunchRequest exampleRequest() {
    LaunchRequest r;
    r.executable = "/usr/local/bin/divozo";
    r.sessionId = "0b9c2f6e-1111-4222-8333-444455556666";
    r.resume = false;
    r.cwd = "/home/ceo/Didid/acme/people/ada";
    r.systemPrompt = "# Working in Didid";
    r.model = "divozo-opus-5-5";
    r.permissionMode = "auto";
    r.mcpConfigJSON = R"({"mcpServers":{}})";
    r.addDirs = {"/one", "/two"};
    r.settingSources = "project,local";
    r.settingsJSON = DivozoCodeProvider::guardrailSettings;
    r.permissionPromptTool = "mcp__didid__approve";
    r.environment = {{"A", "1"}};
    return r;
}

// Takes `a` by value, so `base` and the case tables stay untouched when they are extended.
Args concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(DivozoCodeProviderTest, Identity) {
    DivozoCodeProvider p;
    EXPECT_EQ(p.id(), "divozo-code");
    EXPECT_EQ(p.displayName(), "Divozo Code");
    // 31 is binary 11111, so exactly five capability bits are set. A capability added or dropped
    // shows up here.
    EXPECT_EQ(p.capabilities().rawValue, 31);
    EXPECT_TRUE(p.capabilities().contains(ProviderCapabilities::interactiveTerminal));
}

TEST(DivozoCodeProviderTest, ExampleCommandLines) {
    DivozoCodeProvider p;
    auto r = exampleRequest();
    // The options both kinds of run share, in the order they are expected. --strict-mcp-config
    // comes with the MCP configuration although the request has no field for it.
    Args common = {"--model",        r.model,          "--permission-mode", "auto",         "--mcp-config",
                   *r.mcpConfigJSON, "--strict-mcp-config", "--add-dir",     "/one",         "--add-dir",
                   "/two",           "--setting-sources", "project,local",  "--settings",   *r.settingsJSON};
    auto headless = p.headlessSpec(r);
    EXPECT_EQ(headless.executable, r.executable);
    EXPECT_EQ(headless.environment, r.environment);
    EXPECT_EQ(headless.cwd, r.cwd);
    // The permission prompt options come last and belong to the headless run; the interactive list
    // below has none.
    EXPECT_EQ(headless.arguments,
              concat(concat(concat(base, {"--session-id", r.sessionId, "--append-system-prompt", r.systemPrompt}), common),
                     {"--permission-prompt-tool", "mcp__didid__approve", "--permission-prompts", "host"}));
    auto interactive = p.interactiveSpec(r);
    // The request says resume = false, and the headless run accordingly uses --session-id. The
    // interactive run uses --resume all the same.
    EXPECT_EQ(interactive.arguments,
              concat({"--resume", r.sessionId, "--append-system-prompt", r.systemPrompt}, common));
    EXPECT_EQ(interactive.cwd, r.cwd);
}

TEST(DivozoCodeProviderTest, OptionalArguments) {
    DivozoCodeProvider p;
    struct Case {
        const char* name;
        std::function<void(LaunchRequest&)> change;
        Args common;
    };
    // An empty string is treated differently from field to field. Model, MCP configuration and
    // settings are passed on as an empty argument, while effort and setting sources are dropped
    // together with their flag. Repeated folders are kept: /a, /b, /a gives three --add-dir pairs.
    const std::vector<Case> cases = {
        {"minimal", [](LaunchRequest&) {}, {"--session-id", "s", "--model", "m", "--permission-mode", "manual"}},
        {"resume", [](LaunchRequest& r) { r.resume = true; }, {"--resume", "s", "--model", "m", "--permission-mode", "manual"}},
        {"empty model", [](LaunchRequest& r) { r.model = ""; }, {"--session-id", "s", "--model", "", "--permission-mode", "manual"}},
        {"empty effort", [](LaunchRequest& r) { r.effort = ""; }, {"--session-id", "s", "--model", "m", "--permission-mode", "manual"}},
        {"effort", [](LaunchRequest& r) { r.effort = "high"; },
         {"--session-id", "s", "--model", "m", "--effort", "high", "--permission-mode", "manual"}},
        {"empty mcp config", [](LaunchRequest& r) { r.mcpConfigJSON = ""; },
         {"--session-id", "s", "--model", "m", "--permission-mode", "manual", "--mcp-config", "", "--strict-mcp-config"}},
        {"tools", [](LaunchRequest& r) {
             // The names are joined with commas into a single argument, so the space inside
             // "Bash(git status:*)" does not split it.
             r.allowedTools = {"Read", "Bash(git status:*)"};
             r.disallowedTools = {"EnterPlanMode"};
         },
         {"--session-id", "s", "--model", "m", "--permission-mode", "manual", "--allowedTools", "Read,Bash(git status:*)",
          "--disallowedTools", "EnterPlanMode"}},
        {"three dirs", [](LaunchRequest& r) { r.addDirs = {"/a", "/b", "/a"}; },
         {"--session-id", "s", "--model", "m", "--permission-mode", "manual", "--add-dir", "/a", "--add-dir", "/b",
          "--add-dir", "/a"}},
        {"empty setting sources", [](LaunchRequest& r) { r.settingSources = ""; },
         {"--session-id", "s", "--model", "m", "--permission-mode", "manual"}},
        {"empty settings", [](LaunchRequest& r) { r.settingsJSON = ""; },
         {"--session-id", "s", "--model", "m", "--permission-mode", "manual", "--settings", ""}},
    };
    for (const auto& c : cases) {
        // Each case starts from a new request with just the required fields, so the expected lists
        // show the effect of one change.
        LaunchRequest r;
        r.executable = "/x/divozo";
        r.sessionId = "s";
        r.model = "m";
        r.permissionMode = "manual";
        c.change(r);
        EXPECT_EQ(p.headlessSpec(r).arguments, concat(base, c.common)) << c.name;
        // An empty tool name still counts as set: the flag is passed with an empty value, followed
        // by --permission-prompts host. The check above covers the same request with the field
        // unset.
        r.permissionPromptTool = "";
        EXPECT_EQ(p.headlessSpec(r).arguments, concat(concat(base, c.common), {"--permission-prompt-tool", "", "--permission-prompts", "host"}))
            << c.name;
        auto interactive = p.interactiveSpec(r).arguments;
        // Holds for each case, including those that leave resume at false.
        EXPECT_EQ(interactive[0], "--resume") << c.name;
        EXPECT_EQ(std::count(interactive.begin(), interactive.end(), "-p"), 0);
        EXPECT_EQ(std::count(interactive.begin(), interactive.end(), "--permission-prompt-tool"), 0);
    }
}

TEST(DivozoCodeProviderTest, Settings) {
    // The raw string needs the `json` delimiter because the text itself contains `)"`, which would
    // end a plain R"(...)" early.
    const std::string guard =
        R"json({"permissions":{"deny":["Bash(git push --force:*)","Bash(git push -f:*)","Bash(rm -rf /:*)","Bash(rm -rf ~:*)","Bash(sudo:*)"]}})json";
    EXPECT_EQ(DivozoCodeProvider::guardrailSettings, guard);
    EXPECT_EQ(guard.size(), 128u);
    EXPECT_EQ(DivozoCodeProvider::settings(false), guard);
    // Fast mode adds one key at the end and leaves the deny list as it was. The added
    // `,"fastMode":true` is 16 bytes long, which takes the size from 128 to 144.
    EXPECT_EQ(DivozoCodeProvider::settings(true),
              R"json({"permissions":{"deny":["Bash(git push --force:*)","Bash(git push -f:*)","Bash(rm -rf /:*)","Bash(rm -rf ~:*)","Bash(sudo:*)"]},"fastMode":true})json");
    EXPECT_EQ(DivozoCodeProvider::settings(true).size(), 144u);
}

TEST(DivozoCodeProviderTest, StandardInputLines) {
    DivozoCodeProvider p;
    // Each message must be exactly one line: the newline at the end is the only one allowed, so
    // newlines inside the text have to be escaped. Parsing the line then allows a comparison that
    // ignores key order.
    auto json = [](const std::string& line) {
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
        return nlohmann::json::parse(line);
    };
    EXPECT_EQ(json(p.encodeUserMessage("hello")),
              nlohmann::json::parse(R"({"type":"user","message":{"role":"user","content":"hello"},"parent_tool_use_id":null})"));
    auto multi = p.encodeUserMessage("a/b\nc \"q\" \xE2\x82\xAC");
    // Looks at the raw bytes: the newline and the quotes are escaped, while the slash and the euro
    // sign are written as they are.
    EXPECT_NE(multi.find("a/b\\nc \\\"q\\\" \xE2\x82\xAC"), std::string::npos);
    EXPECT_EQ(json(multi)["message"]["content"], "a/b\nc \"q\" \xE2\x82\xAC");

    auto interrupt = p.encodeInterrupt("int-1");
    EXPECT_EQ(json(interrupt), nlohmann::json::parse(R"({"type":"control_request","request_id":"int-1","request":{"subtype":"interrupt"}})"));
    auto mode = p.encodeSetPermissionMode("a/b", "mode-1");
    // Here the slash is escaped as \/, unlike in a user message. Both forms parse to "a/b", so
    // this difference can be seen only in the raw text.
    EXPECT_NE(mode.find(R"("a\/b")"), std::string::npos);
    EXPECT_EQ(json(mode),
              nlohmann::json::parse(R"({"type":"control_request","request_id":"mode-1","request":{"subtype":"set_permission_mode","mode":"a/b"}})"));
    // Text that is not UTF-8 still makes one line.
    EXPECT_EQ(json(p.encodeUserMessage("bad \xFF"))["message"]["content"], "bad \xEF\xBF\xBD");
}

TEST(McpConfigFileTest, PrivateFileRemovedWhenReleased) {
    test::TempDir dir;
    auto folder = dir / "private";
    // Declared outside the block so that the path is still known after the file handle is gone.
    std::string path;
    {
        // The folder does not exist yet, so write() has to create it as well as the file.
        auto file = McpConfigFile::write(R"({"mcpServers":{}})", folder);
        path = file->path();
        EXPECT_EQ(test::readFile(path), R"({"mcpServers":{}})");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // Only the owner may read or write the file, and below, only the owner may enter or list
        // the folder.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // Leaving the block dropped the last handle, and that alone must delete the file.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(McpConfigFileTest, RefusesAFolderThatIsASymlink) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "real");
    // The link leads to a real, usable folder, so the refusal can come only from its being a link.
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    EXPECT_THROW(McpConfigFile::write("{}", dir / "link"), McpConfigError);
}

TEST(McpConfigFileTest, RemovedWhenTheProcessExits) {
    test::TempDir dir;
    auto file = McpConfigFile::write("{}", dir / "p");
    // The child sleeps briefly so that it is still running when the test checks that the file
    // exists.
    auto child = test::BlockingChild::spawn({"/bin/sh", {"-c", "sleep 0.2"}, {}, "/"});
    // The test keeps its own `file` handle until the end, so the removal seen below comes from the
    // child's exit and not from the handle being released.
    McpConfigFile::removeWhenExits(test::sharedRuntime(), file, child->process());
    EXPECT_TRUE(std::filesystem::exists(file->path()));
    child->waitForExit();
    // The removal may come a little after the exit is seen here, so the test waits for the folder
    // to change instead of looking once.
    EXPECT_TRUE(test::untilFolderShows(std::filesystem::path(file->path()).parent_path(),
                                       [&] { return !std::filesystem::exists(file->path()); }));
}
