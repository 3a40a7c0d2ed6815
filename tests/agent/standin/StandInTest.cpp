// The scripted stand-in for the agent tool, driven through the provider's own command
// lines and input lines, the way the conversations will drive the real tool.

#include "agent/process/Utf8Stream.h"
#include "support/BlockingChild.h"
#include "agent/provider/DivozoCodeProvider.h"
#include "agent/provider/McpConfigFile.h"
#include "agent/provider/StreamJSONDecoder.h"

#include "agent/support/LoopbackHttp.h"
#include "agent/support/StandIn.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace didid;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using E = AgentEvent;

namespace {

LaunchRequest request(const test::StandIn& standIn) {
    LaunchRequest r;
    r.executable = test::StandIn::path();
    r.sessionId = "5e5e5e5e-0000-4000-8000-000000000001";
    r.cwd = standIn.dir().path().string();
    r.systemPrompt = "# Working in Didid\n\nYou are Ada.";
    r.model = "divozo-sonnet-5-5";
    r.effort = "high";
    r.permissionMode = "auto";
    r.allowedTools = {"mcp__didid"};
    r.disallowedTools = {"EnterPlanMode"};
    r.addDirs = {"/tmp"};
    r.settingSources = "project,local";
    r.settingsJSON = DivozoCodeProvider::settings(true);
    r.permissionPromptTool = "mcp__didid__approve";
    r.environment = standIn.environment({{"PATH", "/usr/bin:/bin"}, {"DIDID_EMPLOYEE_ID", "emp-1"}});
    return r;
}

// Reads decoded events until `until` holds for one or the output ends.
std::vector<AgentEvent> readUntil(test::BlockingChild& child, AgentEventDecoder& decoder,
                                  const std::function<bool(const AgentEvent&)>& until, std::chrono::seconds limit = 10s) {
    std::vector<AgentEvent> out;
    // The steady clock isn't moved by changes of the system time, so the limit holds.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        bool timedOut = false;
        // Reading in slices of 100 ms brings the loop back to check the deadline even when the
        // child stays silent.
        auto chunk = child.nextStdout(100ms, timedOut);
        // No chunk without a timeout means the output has ended. finish() then gives up what the
        // decoder still holds, such as a last line without its line break.
        if (!chunk && !timedOut) {
            for (auto& e : decoder.finish()) out.push_back(e.event);
            return out;
        }
        if (!chunk) continue;
        for (auto& e : decoder.feed(*chunk)) {
            out.push_back(e.event);
            // Events that come after the match in the same chunk are dropped here, and a later
            // call won't see them. Wait for the last event that matters.
            if (until(e.event)) return out;
        }
    }
    // This marks the test as failed but doesn't stop it. Callers get what was read so far, which
    // may be empty, so check it before using back().
    ADD_FAILURE() << "no matching event in time";
    return out;
}

bool isResult(const AgentEvent& e) { return e.as<E::Result>() != nullptr; }


} // namespace

TEST(StandInTest, HeadlessConversationEndToEnd) {
    // Each user message takes the next entry of "turns", and ${message} stands for its text.
    // "start" runs once, before any message.
    test::StandIn standIn(Json::parse(R"({
        "start": [{"init": {}}],
        "turns": [[{"partial": "Hel"}, {"text": "You said: ${message}"},
                   {"result": {"total_cost_usd": 0.0123, "num_turns": 1}}],
                  [{"text": "On ${message_match:[A-Z]+-[0-9]+}${message_match:none}."}, {"result": {"result": "second"}}]]})"));
    test::TempDir folder;
    auto mcp = McpConfigFile::write(R"({"mcpServers":{"didid":{"type":"http","url":"http://127.0.0.1:9/mcp","headers":{"Authorization":"Bearer secret-token"}}}})",
                                    folder / "mcp");
    auto r = request(standIn);
    r.mcpConfigJSON = mcp->path();
    DivozoCodeProvider provider;
    auto child = test::BlockingChild::spawn(provider.headlessSpec(r));
    // Ties the file to the life of the process. The check after the exit below waits for this
    // removal.
    McpConfigFile::removeWhenExits(test::sharedRuntime(), mcp, child->process());
    auto decoder = provider.makeDecoder();

    child->write(provider.encodeUserMessage("hi / there"));
    auto events = readUntil(*child, *decoder, isResult);
    ASSERT_GE(events.size(), 4u);
    ASSERT_TRUE(events[0].as<E::SessionInit>());
    EXPECT_EQ(events[0].as<E::SessionInit>()->sessionId, r.sessionId);
    EXPECT_EQ(events[0].as<E::SessionInit>()->mcpServers, (std::map<std::string, std::string>{{"didid", "connected"}}));
    EXPECT_EQ(events[0].as<E::SessionInit>()->model, "divozo-sonnet-5-5");
    // Looked up anywhere in the list, since only the first and the last event have a fixed place
    // here.
    EXPECT_NE(std::find(events.begin(), events.end(), AgentEvent(E::PartialText{"Hel"})), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), AgentEvent(E::Text{"You said: hi / there", std::nullopt})), events.end());
    EXPECT_DOUBLE_EQ(events.back().as<E::Result>()->result.totalCostUSD, 0.0123);

    // A message's part the scenario names (a task's key); nothing where it has none.
    child->write(provider.encodeUserMessage("again, on PC-15 and PC-16"));
    events = readUntil(*child, *decoder, isResult);
    // Only the first match is filled in, so PC-15 and not PC-16. The second pattern looks for the
    // word "none", which the message doesn't contain, and leaves nothing before the full stop.
    EXPECT_NE(std::find(events.begin(), events.end(), AgentEvent(E::Text{"On PC-15.", std::nullopt})), events.end());
    EXPECT_EQ(events.back().as<E::Result>()->result.text, "second");

    // End of input ends the process promptly, and its MCP configuration goes with it.
    child->closeStdin();
    EXPECT_EQ(child->waitForExit(5s), 0);
    EXPECT_TRUE(test::untilFolderShows(std::filesystem::path(mcp->path()).parent_path(),
                                       [&] { return !std::filesystem::exists(mcp->path()); }));

    auto start = standIn.start();
    EXPECT_EQ(start["mode"], "headless");
    // The arguments arrive exactly as the provider built them, in number, order and content.
    EXPECT_EQ(start["args"].get<std::vector<std::string>>(), provider.headlessSpec(r).arguments);
    EXPECT_EQ(start["env"]["DIDID_EMPLOYEE_ID"], "emp-1");
    EXPECT_EQ(start["cwd"], r.cwd);
    EXPECT_EQ(start["mcpConfigSource"], "file");
    EXPECT_EQ(start["mcpConfig"]["mcpServers"]["didid"]["headers"]["Authorization"], "Bearer secret-token");
    // The token is nowhere on the command line.
    EXPECT_EQ(start["args"].dump().find("secret-token"), std::string::npos);
    auto stdinLines = standIn.log("stdin");
    ASSERT_EQ(stdinLines.size(), 2u);
    // The log keeps a line without its line break, so it is added again before comparing with the
    // encoded message.
    EXPECT_EQ(stdinLines[0]["line"].get<std::string>() + "\n", provider.encodeUserMessage("hi / there"));
    EXPECT_EQ(standIn.log("stdinClosed").size(), 1u);
}

TEST(StandInTest, AcceptsEveryShapeAndRefusesUnknownFlags) {
    test::StandIn standIn;
    DivozoCodeProvider provider;
    auto r = request(standIn);
    r.mcpConfigJSON = R"({"mcpServers":{}})";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    auto interactive = provider.interactiveSpec(r).arguments;
    // The first four shapes must be accepted. Each of the others breaks one rule: a flag that
    // doesn't exist, a value that is missing or not allowed, or a combination that isn't valid.
    const std::vector<Case> cases = {
        {"version", {"--version"}, 0},
        {"print", {"-p", "prompt", "--output-format", "json", "--json-schema", "{}", "--tools", "", "--no-session-persistence",
                   "--model", "haiku", "--strict-mcp-config"}, 0},
        {"print with effort", {"-p", "prompt", "--output-format", "json", "--json-schema", "{}", "--tools", "",
                               "--no-session-persistence", "--model", "sonnet", "--effort", "medium", "--strict-mcp-config"}, 0},
        {"interactive", interactive, 0},
        {"unknown flag", {"-p", "x", "--frobnicate"}, 1},
        {"missing value", {"--model"}, 1},
        {"bad permission mode", {"-p", "x", "--permission-mode", "yolo"}, 1},
        {"bad mcp config", {"-p", "x", "--mcp-config", "{not json"}, 1},
        {"missing mcp config file", {"-p", "x", "--mcp-config", "/nonexistent/mcp.json"}, 1},
        {"stream-json without verbose", {"-p", "--input-format", "stream-json", "--output-format", "stream-json"}, 1},
        {"resume with session id", {"--resume", "a", "--session-id", "b"}, 1},
    };
    for (const auto& c : cases) {
        auto child = test::BlockingChild::spawn({test::StandIn::path(), c.args, standIn.environment(), "/"});
        // Closing the input at once lets a shape that reads from it see the end and exit, where it
        // would otherwise wait until the time limit.
        child->closeStdin();
        auto status = child->waitForExit(10s);
        EXPECT_EQ(status, c.status) << c.name;
        if (c.status == 1) {
            // A refusal has to explain itself on standard error, so an exit with 1 for some other
            // reason doesn't pass.
            EXPECT_NE(child->drainStderr().find("error: "), std::string::npos) << c.name;
        }
    }
}

TEST(StandInTest, InterruptHonouredOrIgnored) {
    DivozoCodeProvider provider;
    for (bool honour : {true, false}) {
        // Honoured, the turn never ends on its own: a result at all is the cut.
        Json scenario = Json::parse(R"({
            "turn": [{"text": "working"}, {"sleep": 600}, {"result": {"result": "finished"}}],
            "interrupt": {"stopTurn": false, "steps": [{"result": {"subtype": "error_during_execution"}}]}})");
        // 600000 ms is ten minutes, far beyond the ten seconds readUntil allows, so a result can
        // only come from the interrupt. When ignored, 600 ms leaves time to send the interrupt and
        // still lets the turn finish by itself.
        scenario["turn"][1]["sleep"] = honour ? 600000 : 600;
        scenario["interrupt"]["stopTurn"] = honour;
        test::StandIn standIn(scenario);
        auto child = test::BlockingChild::spawn(provider.headlessSpec(request(standIn)));
        auto decoder = provider.makeDecoder();
        child->write(provider.encodeUserMessage("work"));
        // The turn's first line: the stand-in is inside its turn.
        auto events = readUntil(*child, *decoder, [](const AgentEvent& e) { return e.as<E::Text>() != nullptr; });
        ASSERT_TRUE(!events.empty() && events.back().as<E::Text>());
        child->write(provider.encodeInterrupt("int-7"));
        events = readUntil(*child, *decoder, isResult);
        // Answered before the result: the interrupt reached the turn, not the idle loop after it.
        EXPECT_NE(std::find(events.begin(), events.end(), AgentEvent(E::ControlResponse{"int-7"})), events.end());
        ASSERT_TRUE(!events.empty() && isResult(events.back()));
        // The subtype tells which of the two scripted results came: the one from the interrupt's
        // steps or the turn's own.
        EXPECT_EQ(events.back().as<E::Result>()->result.subtype, honour ? "error_during_execution" : "success");
        // Sent after the result, so this also shows that the process survives the interrupt and
        // goes on reading its input.
        child->write(provider.encodeSetPermissionMode("plan", "mode-1"));
        events = readUntil(*child, *decoder, [](const AgentEvent& e) { return e.as<E::PermissionMode>() != nullptr; });
        EXPECT_EQ(events.back(), AgentEvent(E::PermissionMode{"plan"}));
        child->terminate(1s);
    }
}

TEST(StandInTest, SplitOutputStderrAndExitCode) {
    // One line cut inside "€" across two writes, then stderr cut inside "é", then exit 3.
    test::StandIn standIn(Json::parse(R"json({"print": [
        {"raw": "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"1 "},
        {"hex": "e2 82"}, {"sleep": 100}, {"hex": "ac"}, {"raw": "\"}]}}\n"},
        {"errHex": "6361 66c3"}, {"sleep": 100}, {"errHex": "a9 0a"}, {"exit": 3}]})json"));
    auto child = test::BlockingChild::spawn({test::StandIn::path(), {"-p", "x", "--output-format", "json"}, standIn.environment(), "/"});
    child->closeStdin();
    StreamJSONDecoder decoder;
    std::vector<AgentEvent> events;
    size_t chunks = 0;
    while (auto c = child->nextStdout()) {
        ++chunks;
        for (auto& e : decoder.feed(*c)) events.push_back(e.event);
    }
    // Without at least two reads the cut never reached the decoder, and the test would pass
    // without testing it.
    EXPECT_GE(chunks, 2u);
    // The parts make up one line of JSON, so they must give one event and none before the line is
    // complete.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], AgentEvent(E::Text{"1 \xE2\x82\xAC", std::nullopt}));
    Utf8Stream err;
    std::string text;
    size_t errChunks = 0;
    while (auto c = child->nextStderr()) {
        ++errChunks;
        // feed() holds back the bytes of an unfinished character until the next chunk completes
        // it, so the text never contains half of one.
        text += err.feed(*c);
    }
    EXPECT_GE(errChunks, 2u);
    EXPECT_EQ(text + err.finish(), "caf\xC3\xA9\n");
    EXPECT_EQ(child->waitForExit(), 3);
}

TEST(StandInTest, IgnoredSignalsAreRecordedAndKillEndsIt) {
    test::StandIn standIn(Json::parse(R"({"ignoreSignals": ["INT", "TERM"], "start": [{"sleep": 30000}]})"));
    DivozoCodeProvider provider;
    auto child = test::BlockingChild::spawn(provider.headlessSpec(request(standIn)));
    // The stand-in logs its start once its signal handlers are in place.
    test::untilFolderShows(standIn.dir().path(), [&] { return !standIn.log("start").empty(); });
    ASSERT_EQ(standIn.log("start").size(), 1u);
    // With 200 ms of patience per step, terminate goes from INT to TERM and at last to KILL, which
    // no process can ignore.
    child->terminate(200ms);
    // Both signals were heard, in their order, before the kill ended it.
    EXPECT_EQ(child->exitCode(), 128 + SIGKILL);
    auto signals = standIn.log("signal");
    ASSERT_EQ(signals.size(), 2u);
    EXPECT_EQ(signals[0]["signal"], "INT");
    EXPECT_EQ(signals[1]["signal"], "TERM");
}

TEST(StandInTest, OutputAfterTheResult) {
    test::StandIn standIn(Json::parse(R"({"turn": [{"result": {}}, {"sleep": 200}, {"text": "late news"}]})"));
    DivozoCodeProvider provider;
    auto child = test::BlockingChild::spawn(provider.headlessSpec(request(standIn)));
    auto decoder = provider.makeDecoder();
    child->write(provider.encodeUserMessage("go"));
    auto events = readUntil(*child, *decoder, [](const AgentEvent& e) { return e.as<E::Text>() != nullptr; });
    ASSERT_GE(events.size(), 2u);
    // readUntil stops at the text, so that is the last event and the result must be the one just
    // before it. Output after a result is still delivered.
    EXPECT_TRUE(isResult(events[events.size() - 2]));
    child->terminate(1s);
}

TEST(StandInTest, CallsMcpToolsWithItsBearerToken) {
    test::LoopbackHttp server;
    Json configJson = Json::parse(R"({"mcpServers": {"didid": {"type": "http", "headers": {"Authorization": "Bearer tok-123"}}}})");
    // The address is filled in here because it is known only once the server is running.
    configJson["mcpServers"]["didid"]["url"] = server.url();
    std::string config = configJson.dump();
    // Both ways of passing the configuration must lead to the same call: once as JSON on the
    // command line, once as the path of a file.
    for (bool asFile : {false, true}) {
        test::StandIn standIn(Json::parse(R"({"turn": [
            {"mcp": {"tool": "whoami", "arguments": {}, "emit": true}}, {"result": {}}]})"));
        test::TempDir folder;
        auto file = McpConfigFile::write(config, folder / "mcp");
        auto r = request(standIn);
        r.mcpConfigJSON = asFile ? file->path() : config;
        DivozoCodeProvider provider;
        auto child = test::BlockingChild::spawn(provider.headlessSpec(r));
        auto decoder = provider.makeDecoder();
        child->write(provider.encodeUserMessage("who am I?"));
        auto events = readUntil(*child, *decoder, isResult);
        EXPECT_NE(std::find(events.begin(), events.end(), AgentEvent(E::ToolResult{"toolu_2", "hello from tools/call", false})),
                  events.end());
        child->terminate(1s);

        auto calls = standIn.log("mcp");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]["status"], 200);
        EXPECT_EQ(calls[0]["response"]["result"]["content"][0]["text"], "hello from tools/call");
        EXPECT_EQ(standIn.start()["mcpConfigSource"], asFile ? "file" : "inline");
    }
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6u); // initialize, initialized, tools/call; twice
    // The token has to come with every request, the handshake included, and not just with the tool
    // call.
    for (const auto& req : requests) {
        EXPECT_EQ(req.requestLine, "POST /mcp HTTP/1.1");
        EXPECT_EQ(req.headers.at("authorization"), "Bearer tok-123");
    }
    // Each pass sends three requests, so index 0 is the first pass's initialize and index 2 its
    // tools/call.
    auto call = Json::parse(requests[2].body);
    EXPECT_EQ(call["method"], "tools/call");
    EXPECT_EQ(call["params"]["name"], "whoami");
    EXPECT_EQ(Json::parse(requests[0].body)["method"], "initialize");
    // The session id the server handed out has to come back with the later requests, as MCP over
    // HTTP requires.
    EXPECT_EQ(requests[2].headers.at("mcp-session-id"), "sess-1");
}
