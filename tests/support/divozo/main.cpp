// Scripted stand-in for the `divozo` agent tool, for tests. It accepts the command lines
// the application builds, reads the stdin lines it writes, prints stream-json events from
// a scenario, can call MCP tools over HTTP, and records what it received to a log.
// See README.md beside this file.

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs one scripted session and ends through finish, which logs the exit code. main records the
// inherited process state, opens the log, loads the scenario and installs the signal handlers
// before it parses and checks the arguments; it then picks interactive, headless or print mode.
// All three modes play scenario steps through runSteps and runStep, and emit fills in placeholders
// just before a line goes to stdout. In headless mode a detached thread queues stdin lines while
// the main thread takes them out, also in the middle of a turn. The queue has a mutex; the turn
// flags and the last message have none, because the main thread alone uses them.
extern char** environ;

using Json = nlohmann::json;

namespace {

// Stays -1 when no log path is given, and log then does nothing. It is set once, before the reader
// thread starts, so both threads can read it without a lock.
int logFd = -1;
Json scenario = Json::object();
std::map<std::string, std::string> options; // flag -> value ("" for switches)
std::vector<std::string> addDirs;
std::optional<std::string> positional;
Json mcpConfig;                            // parsed --mcp-config, or null
// Source of ${message} and ${message_match:...}. Print mode fills it from the prompt argument;
// headless mode replaces it with each user message, including one folded into a running turn.
std::string lastMessage;
// Holds two kinds of key: the server name maps to the session id that server returned, and the
// name with "#ready" appended marks that the handshake has been made.
std::map<std::string, std::string> mcpSessions;
// One counter for all servers. It also names the emitted tool calls, so a tool_use id matches the
// id of the request behind it.
int rpcId = 0;

// Loops because write may accept only part of the bytes. A signal can interrupt it, since the
// handlers are installed without SA_RESTART, so EINTR retries; any other error silently drops the
// remainder.
void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += size_t(n);
    }
}

// Writes entry and newline in one buffer, so entries from the reader thread and the main thread
// normally stay whole lines. The replace handler matters because arguments and stdin may hold
// invalid UTF-8, on which a plain dump would throw.
void log(const Json& entry) {
    if (logFd >= 0) writeAll(logFd, entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
}

// Uses _exit so that no static destructors run: the detached reader thread may still be blocked in
// read or be using the queue and its mutex.
[[noreturn]] void finish(int code) {
    log({{"event", "exit"}, {"code", code}});
    ::_exit(code);
}

// Logs a "rejected" entry, prints the message to stderr and exits with 1. Since it never returns,
// callers can go on as if the check had passed.
[[noreturn]] void reject(const std::string& message) {
    log({{"event", "rejected"}, {"reason", message}});
    writeAll(2, "error: " + message + "\n");
    finish(1);
}

// MARK: signals

std::string signalLines[65];
// Signals that are logged but otherwise survived. Filled before the handler for that signal is
// installed and not changed afterwards.
std::set<int> ignored;

// Logs the signal, then dies of it unless the scenario ignores it. The signal is blocked while its
// handler runs, so the raised one stays pending until the handler returns and then takes the
// default action. The parent therefore sees death by that signal, not a normal exit code.
void onSignal(int sig) {
    if (logFd >= 0 && sig > 0 && sig < 65) writeAll(logFd, signalLines[sig]);
    if (ignored.count(sig)) return;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Needs the scenario to be loaded first, as it reads ignoreSignals. Ignored signals get the
// handler too rather than SIG_IGN, because their arrival must still reach the log.
void installSignals() {
    const std::pair<int, const char*> names[] = {{SIGINT, "INT"}, {SIGTERM, "TERM"}, {SIGHUP, "HUP"}, {SIGQUIT, "QUIT"}};
    std::set<std::string> ignore;
    if (scenario.contains("ignoreSignals"))
        for (const auto& s : scenario["ignoreSignals"]) ignore.insert(s.get<std::string>());
    for (auto [sig, name] : names) {
        // The log line is built here so that the handler has only finished bytes to write and does
        // no JSON work.
        signalLines[sig] = Json({{"event", "signal"}, {"signal", name}}).dump() + "\n";
        if (ignore.count(name)) ignored.insert(sig);
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
}

// MARK: arguments

const std::set<std::string> valueFlags = {
    "--input-format", "--output-format", "--resume",   "--session-id",          "--append-system-prompt",
    "--model",        "--effort",        "--permission-mode", "--mcp-config",   "--allowedTools",
    "--disallowedTools", "--add-dir",    "--setting-sources", "--settings",     "--permission-prompt-tool",
    "--permission-prompts", "--json-schema", "--tools"};
const std::set<std::string> switchFlags = {"-p",          "--print", "--verbose", "--include-partial-messages",
                                           "--strict-mcp-config", "--no-session-persistence", "--version", "-v"};

bool has(const std::string& flag) { return options.count(flag) > 0; }
// A switch is stored with an empty value, so use has to tell a given switch from a missing one;
// opt returns "" for both.
std::string opt(const std::string& flag, const std::string& fallback = "") {
    auto it = options.find(flag);
    return it == options.end() ? fallback : it->second;
}

// A JSON value given inline or as the path of a file holding it.
Json jsonArgument(const std::string& flag, const std::string& value, std::string& source) {
    std::string text = value;
    size_t first = value.find_first_not_of(" \t\r\n");
    // The first character that is not white space decides: '{' or '[' means inline JSON, anything
    // else is taken as a file path. For example, ' {"a":1}' is inline and "conf.json" is opened as
    // a file.
    if (first != std::string::npos && (value[first] == '{' || value[first] == '[')) {
        source = "inline";
    } else {
        std::ifstream in(value, std::ios::binary);
        if (!in) reject("Invalid " + flag + ": cannot read file " + value);
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
        source = "file";
    }
    // With exceptions turned off, bad input comes back as a discarded value, which becomes a
    // normal rejection instead of an uncaught exception.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) reject("Invalid " + flag + ": not valid JSON");
    return j;
}

// Sorts the arguments into options, addDirs and positional, and rejects what it can't place. A
// value flag takes the next argument whatever it looks like: in "--model --verbose", "--verbose"
// is the model and not a switch.
void parseArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (valueFlags.count(a)) {
            if (i + 1 >= argc) reject("option '" + a + "' argument missing");
            std::string v = argv[++i];
            // The one value flag that may be repeated; a second use of another is rejected, while
            // a repeated switch has no further effect.
            if (a == "--add-dir") addDirs.push_back(v);
            else if (options.count(a)) reject("option '" + a + "' given twice");
            else options[a] = v;
        } else if (switchFlags.count(a)) {
            // Aliases are stored under one name, so later code asks only for "-p" and "--version".
            options[a == "--print" ? "-p" : a == "-v" ? "--version" : a] = "";
        } else if (!a.empty() && a[0] == '-') {
            reject("unknown option '" + a + "'");
        } else {
            if (positional) reject("too many arguments. Expected 1 argument but got 2.");
            positional = a;
        }
    }
}

// Checks rules between flags once all of them are known, so their order on the command line
// doesn't matter. Apart from rejecting, it fills mcpConfig and the entry that tells where the
// configuration came from.
void validate() {
    // A flag that wasn't given passes; only a present one has to hold a listed value.
    auto oneOf = [](const std::string& flag, const std::set<std::string>& allowed) {
        if (has(flag) && !allowed.count(opt(flag)))
            reject("option '" + flag + "' argument '" + opt(flag) + "' is invalid.");
    };
    oneOf("--input-format", {"text", "stream-json"});
    oneOf("--output-format", {"text", "json", "stream-json"});
    oneOf("--permission-mode", {"manual", "acceptEdits", "auto", "bypassPermissions", "plan", "default"});
    oneOf("--effort", {"low", "medium", "high", "xhigh", "max"});
    oneOf("--permission-prompts", {"host"});
    if (has("--resume") && has("--session-id")) reject("--session-id cannot be used with --resume");
    bool print = has("-p");
    if (!print) {
        for (const char* f : {"--input-format", "--output-format", "--include-partial-messages", "--json-schema",
                              "--permission-prompt-tool", "--no-session-persistence"})
            if (has(f)) reject(std::string(f) + " only works with --print");
    } else {
        if (opt("--output-format") == "stream-json" && !has("--verbose"))
            reject("When using --print, --output-format=stream-json requires --verbose");
        if (opt("--input-format") == "stream-json" && opt("--output-format") != "stream-json")
            reject("--input-format=stream-json requires output-format=stream-json.");
        if (has("--include-partial-messages") && opt("--output-format") != "stream-json")
            reject("--include-partial-messages requires --print and --output-format=stream-json");
        // A missing --input-format counts as text here. Only stream-json input may come without a
        // prompt argument, since its messages arrive on stdin.
        if (opt("--input-format") != "stream-json" && !positional)
            reject("Input must be provided either through stdin or as a prompt argument when using --print");
    }
    if (has("--permission-prompts") && !has("--permission-prompt-tool"))
        reject("--permission-prompts requires --permission-prompt-tool");
    if (has("--strict-mcp-config") || has("--mcp-config")) {
        // --strict-mcp-config alone means "no servers".
    }
    std::string source;
    if (has("--mcp-config")) {
        mcpConfig = jsonArgument("--mcp-config", opt("--mcp-config"), source);
        if (!mcpConfig.is_object() || !mcpConfig.contains("mcpServers") || !mcpConfig["mcpServers"].is_object())
            reject("Invalid MCP configuration: mcpServers: Expected object");
        // Saved now because the calls below reuse source. The key is in neither flag set, so no
        // command line can set it.
        options["--mcp-config:source"] = source;
    }
    // The parsed value is dropped; the call is made for its rejection of unreadable files and
    // invalid JSON.
    if (has("--settings")) jsonArgument("--settings", opt("--settings"), source);
    if (has("--json-schema")) jsonArgument("--json-schema", opt("--json-schema"), source);
}

// MARK: scenario

std::string sessionId() { return has("--resume") ? opt("--resume") : opt("--session-id", "standin-session"); }

// `${message_match:REGEX}`: the first match of REGEX (which holds no `}`) in the last user
// message, or nothing: a scenario acts on what the message names (a task's key).
std::string withMatches(std::string s) {
    const std::string tag = "${message_match:";
    for (size_t at = s.find(tag); at != std::string::npos; at = s.find(tag, at)) {
        size_t close = s.find('}', at + tag.size());
        if (close == std::string::npos) break;
        std::smatch found;
        std::string value;
        if (std::regex_search(lastMessage, found, std::regex(s.substr(at + tag.size(), close - at - tag.size()))))
            value = found.str();
        s.replace(at, close + 1 - at, value);
        // Steps over the inserted text, so a tag that came in through the match isn't expanded
        // again.
        at += value.size();
    }
    return s;
}

// Returns a copy with placeholders filled in at every depth. Only string values change; object
// keys, numbers, booleans and null pass through. It runs at each emit, so a step sees the last
// message as it stands at that moment.
Json substituted(const Json& j) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        const std::pair<std::string, std::string> vars[] = {{"${session_id}", sessionId()},
                                                             {"${model}", opt("--model")},
                                                             {"${message}", lastMessage},
                                                             {"${permission_mode}", opt("--permission-mode")}};
        // The search resumes after the inserted value. Otherwise a message that itself contains
        // "${message}" would be replaced without end.
        for (const auto& [k, v] : vars)
            for (size_t at = s.find(k); at != std::string::npos; at = s.find(k, at + v.size())) s.replace(at, k.size(), v);
        // Runs after the plain variables, so a pattern may itself contain one of them.
        return withMatches(std::move(s));
    }
    if (j.is_object()) {
        Json out = Json::object();
        for (const auto& [k, v] : j.items()) out[k] = substituted(v);
        return out;
    }
    if (j.is_array()) {
        Json out = Json::array();
        for (const auto& v : j) out.push_back(substituted(v));
        return out;
    }
    return j;
}

// Pairs up hex digits and skips other characters, so bytes may be spaced out: "4a 0A" gives the
// two bytes 0x4a and 0x0a. A single digit left at the end is dropped.
std::string fromHex(const std::string& hex) {
    std::string out;
    int nibble = -1;
    for (char c : hex) {
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                          : -1;
        if (v < 0) continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out += char(nibble * 16 + v);
            nibble = -1;
        }
    }
    return out;
}

// Puts one event on one line: dump without indentation escapes newlines inside strings. Steps that
// need broken or partial output use raw or hex, which bypass this function.
void emit(const Json& object) { writeAll(1, substituted(object).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"); }

Json assistantMessage(const Json& block) {
    // Json::array is spelled out because braces around a single JSON value may copy that value
    // instead of making a one-element list.
    Json content = Json::array({block});
    Json message = {{"content", content}};
    return {{"type", "assistant"}, {"parent_tool_use_id", nullptr}, {"message", message}};
}

// A shallow overlay: a key in extra replaces the whole value in base, nested objects included. If
// extra isn't an object, base comes back unchanged, so a step can write "result": true to get the
// defaults.
Json merged(Json base, const Json& extra) {
    if (extra.is_object())
        for (const auto& [k, v] : extra.items()) base[k] = v;
    return base;
}

// MARK: MCP over HTTP

struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};

// The name must be in lower case, since post stores header names that way. A missing header gives
// an empty string.
std::string header(const HttpReply& reply, const std::string& name) {
    auto it = reply.headers.find(name);
    return it == reply.headers.end() ? "" : it->second;
}

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Makes one blocking request on a fresh connection. It returns nothing for a URL that isn't plain
// http, a host that is neither localhost nor an IPv4 address, a failed connection or a reply
// without a complete header block. An HTTP error status still counts as a reply.
std::optional<HttpReply> post(const std::string& url, const std::map<std::string, std::string>& headers,
                              const std::string& body) {
    if (url.rfind("http://", 0) != 0) return std::nullopt;
    std::string rest = url.substr(7);
    size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t colon = hostPort.rfind(':');
    std::string host = hostPort.substr(0, colon);
    int port = colon == std::string::npos ? 80 : std::atoi(hostPort.c_str() + colon + 1);
    if (host == "localhost") host = "127.0.0.1";
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return std::nullopt;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // "Connection: close" is what lets the read loop below take end of stream as the end of the
    // reply; on a connection kept open it would wait on.
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + hostPort +
                          "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
                          "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [k, v] : headers) request += k + ": " + v + "\r\n";
    request += "\r\n" + body;
    writeAll(fd, request);
    std::string response;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        response.append(buffer, size_t(n));
    }
    ::close(fd);
    size_t headEnd = response.find("\r\n\r\n");
    if (headEnd == std::string::npos) return std::nullopt;
    HttpReply reply;
    std::istringstream head(response.substr(0, headEnd));
    std::string line;
    std::getline(head, line);
    // In "HTTP/1.1 200 OK" the code starts at offset 9, and atoi stops at the space after it. A
    // shorter status line leaves status at 0.
    if (line.size() > 12) reply.status = std::atoi(line.c_str() + 9);
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t c = line.find(':');
        if (c == std::string::npos) continue;
        std::string value = line.substr(c + 1);
        value.erase(0, value.find_first_not_of(' '));
        // If a header occurs more than once, the last one wins.
        reply.headers[lower(line.substr(0, c))] = value;
    }
    std::string raw = response.substr(headEnd + 4);
    // Joins the chunks by their hex sizes. For "5\r\nhello\r\n0\r\n\r\n" the first size line ends
    // at 1, five bytes are copied from 3, and the next size line starts at 1 + 2 + 5 + 2 = 10,
    // where size 0 ends the loop.
    if (lower(header(reply, "transfer-encoding")) == "chunked") {
        size_t at = 0;
        while (at < raw.size()) {
            size_t eol = raw.find("\r\n", at);
            if (eol == std::string::npos) break;
            size_t size = std::strtoul(raw.substr(at, eol - at).c_str(), nullptr, 16);
            if (size == 0) break;
            reply.body += raw.substr(eol + 2, size);
            at = eol + 2 + size + 2;
        }
    } else {
        reply.body = raw;
    }
    return reply;
}

// Accepts a plain JSON body or an event stream. A text that doesn't parse is returned as a JSON
// string, so the log still shows what the server sent.
Json replyJson(const HttpReply& reply) {
    std::string text = reply.body;
    if (lower(header(reply, "content-type")).find("text/event-stream") != std::string::npos) {
        // The last event's data lines.
        std::string data;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("data:", 0) == 0) {
                std::string d = line.substr(5);
                if (!d.empty() && d[0] == ' ') d.erase(0, 1);
                // Replaces rather than appends, so notifications sent ahead of the answer are
                // passed over.
                data = d;
            }
        }
        text = data;
    }
    Json j = Json::parse(text, nullptr, false);
    return j.is_discarded() ? Json(text) : j;
}

// Sends one request to a server from the MCP configuration and logs the outcome. An unknown server
// or a missing answer is logged as an error and the scenario goes on.
void mcpStep(const Json& step) {
    std::string server = step.value("server", "didid");
    Json entry;
    if (mcpConfig.is_object() && mcpConfig["mcpServers"].contains(server)) entry = mcpConfig["mcpServers"][server];
    if (!entry.is_object()) {
        log({{"event", "mcp"}, {"server", server}, {"error", "no such server in the MCP configuration"}});
        return;
    }
    std::string url = entry.value("url", "");
    std::map<std::string, std::string> headers;
    if (entry.contains("headers") && entry["headers"].is_object())
        for (const auto& [k, v] : entry["headers"].items())
            if (v.is_string()) headers[k] = v.get<std::string>();

    // Sends one JSON-RPC message. Null params are left out, and a notification gets no id and
    // doesn't advance the counter. A session id found in any reply is kept and sent with the later
    // calls to that server.
    auto call = [&](const std::string& method, const Json& params, bool notification) -> std::optional<HttpReply> {
        Json rpc = {{"jsonrpc", "2.0"}, {"method", method}};
        if (!params.is_null()) rpc["params"] = params;
        if (!notification) rpc["id"] = ++rpcId;
        auto h = headers;
        if (mcpSessions.count(server)) h["Mcp-Session-Id"] = mcpSessions[server];
        auto reply = post(url, h, rpc.dump());
        if (reply && reply->headers.count("mcp-session-id")) mcpSessions[server] = reply->headers["mcp-session-id"];
        return reply;
    };
    // Done once per server, before its first request, unless the step sets handshake to false. For
    // the first server used, initialize takes id 1 and the tool call id 2, so an emitted call is
    // named "toolu_2".
    if (step.value("handshake", true) && !mcpSessions.count(server + "#ready")) {
        call("initialize",
             {{"protocolVersion", "2025-06-18"},
              {"capabilities", Json::object()},
              {"clientInfo", {{"name", "divozo-standin"}, {"version", "1.0.0"}}}},
             false);
        call("notifications/initialized", nullptr, true);
        mcpSessions[server + "#ready"] = "1";
    }
    std::string method = step.value("method", "tools/call");
    Json params = step.contains("params") ? step["params"]
                                          : Json{{"name", step.value("tool", "")},
                                                 {"arguments", step.value("arguments", Json::object())}};
    auto reply = call(method, substituted(params), false);
    // Logs the params as the scenario wrote them, placeholders included; the request itself
    // carried the substituted copy.
    Json entryLog = {{"event", "mcp"}, {"server", server}, {"method", method}, {"params", params}};
    if (!reply) {
        entryLog["error"] = "no HTTP answer";
        log(entryLog);
        return;
    }
    entryLog["status"] = reply->status;
    entryLog["response"] = replyJson(*reply);
    log(entryLog);
    // Shows the call on stdout as a tool_use block followed by its tool_result. Both carry the
    // same id, which is how a reader of the stream pairs them.
    if (step.value("emit", false) && method == "tools/call") {
        std::string id = "toolu_" + std::to_string(rpcId);
        Json use = {{"type", "tool_use"}, {"id", id}, {"name", "mcp__" + server + "__" + params.value("name", "")},
                    {"input", params.value("arguments", Json::object())}};
        emit(assistantMessage(use));
        std::string text;
        const Json& r = entryLog["response"];
        if (r.is_object() && r.contains("result") && r["result"].contains("content"))
            for (const auto& c : r["result"]["content"])
                if (c.is_object() && c.value("type", "") == "text") text += c.value("text", "");
        // A call counts as failed in two ways: a JSON-RPC error in place of a result, or a result
        // whose own isError is true.
        bool isError = r.is_object() && (r.contains("error") || (r.contains("result") && r["result"].value("isError", false)));
        Json result = {{"type", "tool_result"}, {"tool_use_id", id}, {"content", text}, {"is_error", isError}};
        Json content = Json::array({result});
        emit({{"type", "user"}, {"message", {{"content", content}}}});
    }
}

// MARK: stdin

std::mutex queueMutex;
// Wakes headless, which waits for a line or for the end of input.
std::condition_variable queueCv;
std::deque<std::string> lines;
// Guarded by queueMutex like lines. Input is over only when this is set and the queue is empty.
bool stdinEnded = false;

// Runs on its own thread so that input is taken and logged while the main thread sleeps, spins or
// writes.
void readStdin() {
    std::string pending;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, size_t(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            // Logged before it is queued, so the log shows a line as received even if the turn
            // never gets to it.
            log({{"event", "stdin"}, {"line", line}});
            std::lock_guard lock(queueMutex);
            lines.push_back(line);
            queueCv.notify_all();
        }
    }
    if (!pending.empty()) log({{"event", "stdin"}, {"line", pending}});
    log({{"event", "stdinClosed"}});
    std::lock_guard lock(queueMutex);
    // A last line without a newline still counts. It is queued under the same lock that sets
    // stdinEnded, so the main thread can't see the end and miss the line.
    if (!pending.empty()) lines.push_back(pending);
    stdinEnded = true;
    queueCv.notify_all();
}

// True from the arrival of a user message until its result is out or its steps run out. While it
// is true, runSteps and sleepFor look at stdin.
bool inTurn = false;
// Set by an interrupt; it cuts sleepFor short and makes runSteps return. headless clears it before
// and after each turn.
bool turnAborted = false;

// Ends the process after the optional delay, which lets a test see a tool that is slow to exit
// once its stdin is closed.
void handleEof() {
    Json eof = scenario.value("eof", Json::object());
    int linger = eof.value("lingerMs", 0);
    if (linger > 0) std::this_thread::sleep_for(std::chrono::milliseconds(linger));
    finish(eof.value("exitCode", 0));
}

// Answers with the request's own id so that the sender can match them. It is called both between
// turns and within one, and the scenario can withhold the answers to interrupt and
// set_permission_mode.
void controlRequest(const Json& message) {
    std::string id = message.value("request_id", "");
    Json request = message.value("request", Json::object());
    std::string subtype = request.value("subtype", "");
    if (subtype == "interrupt") {
        Json rule = scenario.value("interrupt", Json::object());
        if (rule.value("respond", true))
            emit({{"type", "control_response"}, {"response", {{"subtype", "success"}, {"request_id", id}}}});
        // Outside a turn there is nothing to stop, so an interrupt is then only answered. Within
        // one, the scenario's interrupt steps are written at once; only their "out" and "result"
        // keys are used here.
        if (inTurn && rule.value("stopTurn", true)) {
            turnAborted = true;
            Json steps = rule.value("steps", Json::array());
            for (const auto& s : steps) {
                if (s.contains("out")) emit(s["out"]);
                if (s.contains("result"))
                    emit(merged({{"type", "result"}, {"subtype", "error_during_execution"}, {"is_error", false}, {"num_turns", 1},
                                 {"total_cost_usd", 0}, {"session_id", sessionId()}, {"duration_ms", 1}, {"result", ""}},
                                s["result"]));
            }
        }
    } else if (subtype == "set_permission_mode") {
        Json rule = scenario.value("permissionMode", Json::object());
        if (rule.value("respond", true)) {
            emit({{"type", "control_response"}, {"response", {{"subtype", "success"}, {"request_id", id}}}});
            emit({{"type", "system"}, {"subtype", "status"}, {"permissionMode", request.value("mode", "")}});
        }
    } else {
        emit({{"type", "control_response"},
              {"response", {{"subtype", "error"}, {"request_id", id}, {"error", "Unsupported control request"}}}});
    }
}

// Handles stdin lines that arrived while a turn runs: control requests at once, user
// messages folded into the running turn (unless the scenario queues them).
void pollDuringTurn() {
    std::vector<std::string> taken;
    bool ended;
    {
        std::lock_guard lock(queueMutex);
        // Taken before the lines are removed, so when lines are still waiting, the end of input is
        // acted on at a later poll, after they were handled. Queued user messages keep this false,
        // so they still get their own turns.
        ended = stdinEnded && lines.empty();
        std::deque<std::string> keep;
        for (auto& l : lines) {
            Json m = Json::parse(l, nullptr, false);
            bool user = m.is_object() && m.value("type", "") == "user";
            // Kept messages go back to the queue in their order, and headless starts a turn for
            // each.
            if (user && scenario.value("queueUserDuringTurn", false)) keep.push_back(l);
            else taken.push_back(l);
        }
        lines.swap(keep);
    }
    // Handled after the lock is released, so the reader thread can go on queueing while replies
    // are written to stdout.
    for (auto& l : taken) {
        Json m = Json::parse(l, nullptr, false);
        if (!m.is_object()) continue;
        if (m.value("type", "") == "control_request") controlRequest(m);
        // A folded message is the last one the turn was given.
        if (m.value("type", "") == "user") {
            Json message = m.value("message", Json::object());
            if (message.value("content", Json("")).is_string()) lastMessage = message["content"].get<std::string>();
        }
    }
    // End of input ends the process in mid-turn by default. With finishTurn the remaining steps
    // run first, and headless then finds the input at its end.
    if (ended && !scenario.value("eof", Json::object()).value("finishTurn", false)) handleEof();
}

void runSteps(const Json& steps);

// Works (spins) until this thread has had `ms` of CPU time: an agent's own work, which takes
// longer on busy cores.
void spinFor(double ms) {
    auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    double until = cpu() + ms;
    // volatile keeps the compiler from removing a loop whose result is not used.
    volatile unsigned sink = 0;
    while (cpu() < until)
        for (int i = 0; i < 1000; ++i) sink = sink + unsigned(i);
}

// Sleeps in slices of at most 10 ms so that messages and interrupts are dealt with during a long
// sleep. Outside a turn it doesn't poll, and lines wait in the queue.
void sleepFor(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until && !turnAborted) {
        if (inTurn) pollDuringTurn();
        // The extra millisecond makes up for the cast, which rounds down: with 0.4 ms left the
        // slice would be 0 and the loop would run hot, while now it is 1 ms.
        std::this_thread::sleep_for(std::min(std::chrono::milliseconds(10),
                                             std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 until - std::chrono::steady_clock::now() + std::chrono::milliseconds(1))));
    }
}

// Reports every configured server as connected without contacting it. The step can override any
// field through extra.
Json initEvent(const Json& extra) {
    Json servers = Json::array();
    if (mcpConfig.is_object())
        for (const auto& [name, v] : mcpConfig["mcpServers"].items()) {
            (void)v;
            servers.push_back({{"name", name}, {"status", "connected"}});
        }
    return merged({{"type", "system"},
                   {"subtype", "init"},
                   {"session_id", sessionId()},
                   {"model", opt("--model")},
                   {"cwd", ""},
                   {"tools", {"Bash", "Read", "Edit", "Write"}},
                   {"mcp_servers", servers},
                   {"permissionMode", opt("--permission-mode", "default")},
                   {"slash_commands", {"compact", "review"}}},
                  extra);
}

// The same line `count` times, written in blocks of about `block` bytes (64 KiB unless
// given; 0 writes each line on its own, as the real tool does): for throughput
// measurements.
void flood(const Json& spec) {
    // Placeholders are filled in once, before the loop, so that measurements cover writing and not
    // JSON work.
    const std::string line = substituted(spec.value("out", Json::object())).dump(-1, ' ', false,
                                                                             Json::error_handler_t::replace) + "\n";
    const int64_t count = spec.value("count", int64_t(0));
    const size_t blockSize = spec.value("block", size_t(65536));
    std::string block;
    block.reserve(blockSize + line.size());
    for (int64_t i = 0; i < count; ++i) {
        block += line;
        // With a 100-byte line and the default block size, a write goes out after 656 lines, at
        // 65600 bytes. A block size of 0 makes this true after each line.
        if (block.size() >= blockSize) {
            writeAll(1, block);
            block.clear();
        }
    }
    writeAll(1, block);
}

// A step may combine several keys. They act in the order of the checks below, not in the order
// written in the scenario: the sleep comes before any output, and exit comes last, after
// everything else was sent.
void runStep(const Json& step) {
    if (step.contains("sleep")) sleepFor(step["sleep"].get<int>());
    if (step.contains("spin")) spinFor(step["spin"].get<double>());
    if (step.contains("flood")) flood(step["flood"]);
    if (step.contains("out")) emit(step["out"]);
    if (step.contains("raw")) writeAll(1, step["raw"].get<std::string>());
    if (step.contains("hex")) writeAll(1, fromHex(step["hex"].get<std::string>()));
    if (step.contains("err")) writeAll(2, step["err"].get<std::string>());
    if (step.contains("errHex")) writeAll(2, fromHex(step["errHex"].get<std::string>()));
    if (step.contains("init")) emit(initEvent(step["init"]));
    if (step.contains("partial"))
        emit({{"type", "stream_event"},
              {"parent_tool_use_id", nullptr},
              {"event", {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", step["partial"]}}}}}});
    if (step.contains("text"))
        emit(assistantMessage({{"type", "text"}, {"text", step["text"]}}));
    if (step.contains("result"))
        emit(merged({{"type", "result"},
                     {"subtype", "success"},
                     {"is_error", false},
                     {"num_turns", 1},
                     {"total_cost_usd", 0},
                     {"usage", {{"input_tokens", 0}, {"output_tokens", 0}}},
                     {"session_id", sessionId()},
                     {"duration_ms", 1},
                     {"result", ""}},
                    step["result"]));
    // The turn is over once its result is out: a message arriving now starts the next
    // turn, as with the real tool, instead of being folded into this one.
    if (step.contains("result")) inTurn = false;
    if (step.contains("mcp")) mcpStep(step["mcp"]);
    if (step.contains("exit")) finish(step["exit"].get<int>());
}

// Polls after each step within a turn, so even a turn without sleeps reacts to an interrupt before
// its next step.
void runSteps(const Json& steps) {
    if (!steps.is_array()) return;
    for (const auto& s : steps) {
        if (turnAborted) return;
        runStep(s);
        if (inTurn) pollDuringTurn();
    }
}

// Turns past the end of the "turns" list use "turn". With two entries, indexes 0 and 1 come from
// the list and index 2 onwards gets "turn", or no steps if that is missing too.
Json turnSteps(size_t index) {
    if (scenario.contains("turns") && index < scenario["turns"].size()) return scenario["turns"][index];
    return scenario.value("turn", Json::array());
}

// Plays the start steps, then handles queued lines one at a time until the input ends. Lines that
// arrive during the start steps wait, because no turn is running yet.
void headless() {
    std::thread(readStdin).detach();
    runSteps(scenario.value("start", Json::array()));
    size_t turn = 0;
    for (;;) {
        std::string line;
        {
            std::unique_lock lock(queueMutex);
            queueCv.wait(lock, [] { return !lines.empty() || stdinEnded; });
            // The wait ends with an empty queue only at the end of input, so lines received before
            // that are all handled first.
            if (lines.empty()) break;
            line = lines.front();
            lines.pop_front();
        }
        Json m = Json::parse(line, nullptr, false);
        if (!m.is_object()) {
            writeAll(2, "Error parsing streaming input line: " + line + "\n");
            continue;
        }
        std::string type = m.value("type", "");
        if (type == "user") {
            Json message = m.value("message", Json::object());
            lastMessage = message.value("content", Json("")).is_string() ? message["content"].get<std::string>() : "";
            inTurn = true;
            turnAborted = false;
            // The index advances only for a message that starts a turn; one folded into a running
            // turn doesn't use up an entry.
            runSteps(turnSteps(turn++));
            inTurn = false;
            turnAborted = false;
        } else if (type == "control_request") {
            controlRequest(m);
        }
    }
    handleEof();
}

// Reads stdin itself, without the reader thread, and echoes each line until "/exit" or the end of
// input. Both ways end with exit code 0.
void interactive() {
    runSteps(scenario.value("start", Json::array()));
    writeAll(1, "Divozo Code (stand-in) - session " + sessionId() + "\n> ");
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, size_t(n));
        size_t nl;
        // A terminal may send '\r' for Enter. "hi\r\n" splits into "hi" and an empty line, which
        // is skipped below.
        while ((nl = pending.find_first_of("\r\n")) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.empty()) continue;
            log({{"event", "stdin"}, {"line", line}});
            if (line == "/exit") finish(0);
            writeAll(1, "You said: " + line + "\n> ");
        }
    }
    log({{"event", "stdinClosed"}});
    finish(0);
}

// Doesn't read stdin: inTurn stays false, so the steps run without polling. An exit step ends the
// run before the scenario's exitCode is used.
void printMode() {
    lastMessage = positional.value_or("");
    if (scenario.contains("print")) {
        runSteps(scenario["print"]);
    } else {
        emit({{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", "ok"}, {"session_id", sessionId()}});
    }
    finish(scenario.value("exitCode", 0));
}

// Without a path the scenario stays an empty object and each lookup falls back to its default. A
// file that can't be used ends the process with 70, apart from the 1 used for rejected arguments.
void loadScenario() {
    const char* path = std::getenv("DIVOZO_SCENARIO");
    if (!path || !*path) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        writeAll(2, std::string("stand-in: cannot read scenario ") + path + "\n");
        ::_exit(70);
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    Json j = Json::parse(text, nullptr, false);
    // A file of several step lines doesn't parse as one document, but a single line does. A
    // top-level "out" or "sleep" shows that the object is a step and not a scenario.
    if (!j.is_discarded() && j.is_object() && !j.contains("out") && !j.contains("sleep")) {
        scenario = j;
        return;
    }
    // JSON lines: each line a step, used as the print run and as every turn.
    Json steps = Json::array();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Json step = Json::parse(line, nullptr, false);
        if (step.is_discarded()) {
            writeAll(2, "stand-in: bad scenario line: " + line + "\n");
            ::_exit(70);
        }
        steps.push_back(step);
    }
    scenario = {{"print", steps}, {"turn", steps}};
}

// What the process was started with, before it changes anything: the ignored and the
// blocked signals (as /proc prints their masks) and the open descriptors.
Json inherited() {
    Json out = {{"sigIgn", ""}, {"sigBlk", ""}, {"fds", Json::array()}};
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            // The label is 7 characters long, so the search for the value starts right after it.
            if (line.rfind("SigIgn:", 0) == 0) out["sigIgn"] = line.substr(line.find_first_not_of(" \t", 7));
            if (line.rfind("SigBlk:", 0) == 0) out["sigBlk"] = line.substr(line.find_first_not_of(" \t", 7));
        }
    }
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        int own = ::dirfd(dir);
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            int fd = std::atoi(e->d_name);
            // Leaves out the descriptor that the listing itself opened. The status file was closed
            // at the end of its block, so it isn't listed either.
            if (fd != own) out["fds"].push_back(fd);
        }
        ::closedir(dir);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    Json startedWith = inherited();
    if (const char* logPath = std::getenv("DIVOZO_LOG"); logPath && *logPath)
        logFd = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Comes before installSignals, which reads the scenario, and before parseArguments, so that a
    // rejection is already logged.
    loadScenario();
    installSignals();

    Json args = Json::array();
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    Json env = Json::object();
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    char cwd[4096] = {0};
    if (!::getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    // Built before the arguments are parsed but logged after validation, when mode and MCP
    // configuration are known. A rejected command line therefore leaves "rejected" and "exit"
    // entries and no "start".
    Json start = {{"event", "start"}, {"pid", ::getpid()}, {"argv0", argv[0]}, {"args", args}, {"env", env}, {"cwd", cwd},
                  {"inherited", startedWith}};

    parseArguments(argc, argv);
    // Answered ahead of validate, so the version prints even with flags that don't go together.
    // Unknown flags were already rejected by parseArguments.
    if (has("--version")) {
        log(start);
        writeAll(1, scenario.value("version", std::string(" 2.0.0 (Divozo Code)\n")));
        finish(0);
    }
    validate();
    if (!mcpConfig.is_null()) {
        start["mcpConfig"] = mcpConfig;
        start["mcpConfigSource"] = opt("--mcp-config:source");
    }
    start["mode"] = !has("-p") ? "interactive" : opt("--input-format") == "stream-json" ? "headless" : "print";
    log(start);

    // None of the three modes returns; each ends in finish.
    if (!has("-p")) interactive();
    if (opt("--input-format") == "stream-json") headless();
    printMode();
}
