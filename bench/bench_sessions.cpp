// Run-event ingest through real conversations: the stand-in of the agent tool streams a
// turn of text, tool calls and tool results at full speed, and the conversation decodes,
// stores and publishes every event. With one agent and with four at once, against a bare
// SQLite insert of the same rows into the same schema (indexes and full-text trigger
// included), measured in the same run.
//
// Also: one agent draining a flood of short lines, with and without the phone server,
// against the decoder alone; and the memory one 20 MB output line costs.

#include "BenchSqlite.h"
#include "BenchSupport.h"
#include "agent/office/LiveStream.h"
#include "agent/office/OfficeService.h"
#include "agent/provider/DivozoCodeProvider.h"
#include "agent/provider/StreamJSONDecoder.h"
#include "agent/session/CommitBatcher.h"
#include "agent/session/SessionHub.h"
#include "core/ids/IDGen.h"
#include "core/model/Message.h"
#include "companion/CompanionServer.h"
#include "core/query/Q.h"
#include "core/util/ThreadSafety.h"
#include "core/util/Time.h"
#include "support/BesideExecutable.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using namespace didid;
using Json = nlohmann::json;

namespace {

using bench::checkSqlite;
using bench::ScratchDir;
using bench::seconds;
using bench::smokeRun;

// Rows of one turn besides its opening and closing rows: a text, a tool call and its
// result, again and again.
constexpr int kGroups = 1000;
constexpr int kRowsPerTurn = 3 * kGroups;

std::string textOf(int i) {
    return "Refactoring the parser step " + std::to_string(i) +
           ": moved the tokenizer into its own file and updated the tests that read it.";
}
std::string inputOf(int i) { return R"({"command":"make test TARGET=)" + std::to_string(i) + R"("})"; }
std::string resultOf(int i) {
    return "ok " + std::to_string(i) + ": 42 tests passed, 0 failed, build finished in 3.1 seconds";
}

Json turnScenario() {
    Json steps = Json::array();
    steps.push_back({{"init", Json::object()}});
    for (int i = 0; i < kGroups; ++i) {
        std::string id = "tu" + std::to_string(i);
        steps.push_back({{"text", textOf(i)}});
        steps.push_back({{"out", {{"type", "assistant"},
                                  {"message",
                                   {{"content", Json::array({{{"type", "tool_use"},
                                                              {"id", id},
                                                              {"name", "Bash"},
                                                              {"input", Json::parse(inputOf(i))}}})}}}}}});
        steps.push_back({{"out", {{"type", "user"},
                                  {"message",
                                   {{"content", Json::array({{{"type", "tool_result"},
                                                              {"tool_use_id", id},
                                                              {"content", resultOf(i)}}})}}}}}});
    }
    steps.push_back({{"result", Json::object()}});
    return {{"turn", steps}};
}

// Wakes and status lines go nowhere; the status bookkeeping of each run is the office's own, as
// it is part of what a session costs.
class QuietOffice final : public OfficeCalls {
public:
    QuietOffice(std::shared_ptr<AppDatabase> db, Paths paths, std::shared_ptr<LiveFeed> live)
        : service_(std::make_shared<OfficeService>(std::move(db), std::move(paths), std::move(live))) {}
    void setStatusLine(const std::string&, const std::optional<std::string>&) override {}
    void wake(const std::string&) override {}
    void sendSystemMessages(const std::vector<SystemNote>&) override {}
    void markEmployeeWorking(const std::string& employeeId, Timestamp at) override {
        service_->markEmployeeWorking(employeeId, at);
    }
    void settleEmployeeAfterRun(const std::string& employeeId, const RunSettlement& end, Timestamp at) override {
        service_->settleEmployeeAfterRun(employeeId, end, at);
    }
    void setEmployeeStatus(const std::string& employeeId, EmployeeStatus status,
                           const std::optional<std::string>& reason, Timestamp at) override {
        service_->setEmployeeStatus(employeeId, status, reason, at);
    }

private:
    std::shared_ptr<OfficeService> service_;
};

class MessageComposer final : public WakeComposer {
public:
    std::optional<std::string> focusProject(Connection&, const std::string&) override { return std::nullopt; }
    std::optional<Wake> compose(Connection& c, const std::string& employeeId, const std::string& runId, Timestamp now,
                                const std::optional<std::string>&, const std::optional<std::string>&) override {
        Wake wake;
        for (auto& m : officeUnread(c, employeeId)) {
            wake.text += m.bodyMD + "\n";
            wake.messageIds.push_back(m.id);
            Q::markDelivered(c, m.id, runId, now);
        }
        if (wake.messageIds.empty()) return std::nullopt;
        return wake;
    }
};

// Sessions of the stand-in agent tool, playing the scenario in `dir`, over a quiet office.
std::unique_ptr<SessionHub> standInHub(const std::filesystem::path& dir, std::shared_ptr<AppDatabase> db,
                                       std::shared_ptr<LiveFeed> live, Runtime& rt, bool batched = false,
                                       bool streamedTextAsPlainWork = false) {
    ToolPaths tools(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin",
                    didid::test::besideExecutable(DIDID_STANDIN_RELPATH));
    tools.extraEnv = {{"DIVOZO_SCENARIO", (dir / "scenario.json").string()}};
    SessionEnvironment env;
    env.service = std::make_shared<QuietOffice>(db, Paths(dir / "support", dir / "Didid"), live);
    env.db = std::move(db);
    env.provider = std::make_shared<DivozoCodeProvider>();
    env.tokens = std::make_shared<MemoryTokenRegistry>();
    env.live = std::move(live);
    env.paths = Paths(dir / "support", dir / "Didid");
    env.toolPaths = [tools] { return std::optional(tools); };
    env.mcpPort = [] { return std::optional<int>(); };
    env.settings = [] { return RuntimeSettings(); };
    env.composer = std::make_shared<MessageComposer>();
    env.runtime = &rt;
    env.mcpConfigFolder = dir / "mcp";
    // Rows are gathered for a commit tick, as the office engine has them.
    if (batched) env.batcher = CommitBatcher::make(rt, env.db);
    env.benchStreamedTextAsPlainWork = streamedTextAsPlainWork;
    return std::make_unique<SessionHub>(env);
}

// The same rows through sqlite3 alone, into a file with the office schema, in
// transactions of `batch` rows.
class BareConversation {
public:
    explicit BareConversation(const std::filesystem::path& file) {
        checkSqlite(sqlite3_open(file.c_str(), &db_), db_);
        checkSqlite(sqlite3_exec(
                        db_,
                        "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY; "
                        "PRAGMA foreign_keys = ON;",
                        nullptr, nullptr, nullptr),
                    db_);
        checkSqlite(sqlite3_prepare_v2(
                        db_,
                        "INSERT INTO run_event (runId, employeeId, sessionId, seq, ts, kind, toolName, "
                        "toolUseId, parentToolUseId, text, rawJSON, isError) VALUES (?, ?, ?, ?, ?, ?, ?, "
                        "?, ?, ?, NULL, 0)",
                        -1, &insert_, nullptr),
                    db_);
    }
    ~BareConversation() {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    void ingestTurn(const std::string& runId, const std::string& employeeId, size_t batch) {
        std::string ts = formatDbDate(systemClock().now());
        int64_t seq = 1;
        int inBatch = 0;
        checkSqlite(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db_);
        for (int i = 0; i < kGroups; ++i) {
            std::string id = "tu" + std::to_string(i);
            row(runId, employeeId, ++seq, ts, "assistantText", nullptr, nullptr, textOf(i));
            row(runId, employeeId, ++seq, ts, "toolUse", "Bash", &id, inputOf(i));
            row(runId, employeeId, ++seq, ts, "toolResult", nullptr, &id, resultOf(i));
            inBatch += 3;
            if (size_t(inBatch) >= batch) {
                checkSqlite(sqlite3_exec(db_, "COMMIT; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db_);
                inBatch = 0;
            }
        }
        checkSqlite(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_);
    }

private:
    void row(const std::string& runId, const std::string& employeeId, int64_t seq, const std::string& ts,
             const char* kind, const char* toolName, const std::string* toolUseId, const std::string& text) {
        auto bindText = [&](int i, const std::string& s) {
            sqlite3_bind_text(insert_, i, s.data(), int(s.size()), SQLITE_STATIC);
        };
        bindText(1, runId);
        bindText(2, employeeId);
        sqlite3_bind_text(insert_, 3, "s1", -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert_, 4, seq);
        bindText(5, ts);
        sqlite3_bind_text(insert_, 6, kind, -1, SQLITE_STATIC);
        if (toolName) sqlite3_bind_text(insert_, 7, toolName, -1, SQLITE_STATIC);
        else sqlite3_bind_null(insert_, 7);
        if (toolUseId) bindText(8, *toolUseId);
        else sqlite3_bind_null(insert_, 8);
        sqlite3_bind_null(insert_, 9);
        bindText(10, text);
        checkSqlite(sqlite3_step(insert_), db_);
        sqlite3_reset(insert_);
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

Company seed(AppDatabase& db, int agents, const std::filesystem::path& root, std::vector<Employee>& out) {
    auto company = Company::make({"c1", "Acme"});
    db.write([&](Connection& c) {
        c.insert(company);
        for (int i = 0; i < agents; ++i) {
            Employee::Init init;
            init.id = "e" + std::to_string(i);
            init.companyId = company.id;
            init.name = "Worker " + init.id;
            init.title = "Engineer";
            init.model = "divozo-sonnet-5-5";
            init.workspacePath = (root / init.id).string();
            auto e = Employee::make(init);
            c.insert(e);
            out.push_back(e);
        }
    });
    return company;
}

void addMessage(AppDatabase& db, const Company& company, const Employee& e) {
    Message::Init init;
    init.id = IDGen::make(systemClock().now());
    init.companyId = company.id;
    init.fromKind = ActorKind::employee;
    init.toKind = RecipientKind::employee;
    init.toId = e.id;
    init.act = SpeechAct::request;
    init.subject = "Work";
    init.bodyMD = "Please carry on.";
    auto m = Message::make(init);
    db.write([&](Connection& c) { c.insert(m); });
}

// Rows per second through the conversations, beside the bare insert's.
void BM_ConversationIngestAgainstBareInsert(benchmark::State& state) {
    const int agents = int(state.range(0));
    // range(1) = 1: rows gathered for a commit tick, as the office engine has them.
    const bool batched = state.range(1) == 1;
    ScratchDir dir;
    {
        std::ofstream(dir.path() / "scenario.json") << turnScenario().dump();
    }
    Runtime rt;
    auto db = AppDatabase::onDisk(dir.path() / "didid.sqlite");
    std::vector<Employee> employees;
    auto company = seed(*db, agents, dir.path() / "people", employees);
    std::atomic<int64_t> published{0};
    std::atomic<int64_t> commits{0};
    auto observed = db->observe([&](const TableSet& tables) {
        if (tables.count("run_event")) ++commits;
    });
    auto live = std::make_shared<LiveFeed>();
    live->subscribe([&](const LiveEvent&) { ++published; });

    auto hub = standInHub(dir.path(), db, live, rt, batched);

    // The bare baseline: the same schema, migrated, with the run rows it refers to.
    {
        auto schema = AppDatabase::onDisk(dir.path() / "bare.sqlite");
        std::vector<Employee> ignored;
        seed(*schema, agents, dir.path() / "people", ignored);
    }
    BareConversation bare(dir.path() / "bare.sqlite");

    auto turn = [&] {
        for (auto& e : employees) addMessage(*db, company, e);
        std::vector<std::future<bool>> turns;
        for (auto& e : employees)
            turns.push_back(asio::co_spawn(rt.executor(), hub->session(e.id)->runWake(), asio::use_future));
        for (auto& t : turns)
            if (!t.get()) std::abort();
    };
    turn(); // starts the processes; they stay warm for the timed turns

    commits = 0;
    double ours = 0, theirs = 0;
    int64_t rows = 0;
    int runNo = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        turn();
        auto t1 = std::chrono::steady_clock::now();
        for (auto& e : employees) bare.ingestTurn("bare-run-" + std::to_string(runNo++), e.id, 500);
        auto t2 = std::chrono::steady_clock::now();
        ours += seconds(t1 - t0);
        theirs += seconds(t2 - t1);
        rows += int64_t(agents) * kRowsPerTurn;
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.SetItemsProcessed(rows);
    state.counters["rows_per_s"] = double(rows) / ours;
    state.counters["bare_rows_per_s"] = double(rows) / theirs;
    state.counters["ratio_to_bare"] = theirs / ours;
    state.counters["rows_per_commit"] = commits ? double(rows) / double(commits.load()) : 0;

    asio::co_spawn(rt.executor(), hub->stopAll(), asio::use_future).get();
    hub.reset();
    rt.shutdown();
}
BENCHMARK(BM_ConversationIngestAgainstBareInsert)
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->ArgNames({"agents", "batched"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(smokeRun() ? 0.001 : 2.0);


// ---- one agent flooding short lines

// Lines of one flood turn.
int64_t floodLines() { return smokeRun() ? 2000 : 200000; }

Json partialLine(int64_t) {
    return {{"type", "stream_event"},
            {"parent_tool_use_id", nullptr},
            {"event", {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", "Looking at the build "}}}}}};
}

Json textLine(int64_t) {
    return {{"type", "assistant"},
            {"parent_tool_use_id", nullptr},
            {"message", {{"content", Json::array({{{"type", "text"}, {"text", "Checked the tokenizer; moving on."}}})}}}};
}

// A phone server with nobody paired: the bridge is never asked.
class IdleBridge final : public CompanionBridge {
public:
    asio::awaitable<Subscription> subscribe(std::optional<std::string>, LinkServerInfo info) override {
        co_return Subscription{LinkHome{std::move(info), {}, std::nullopt, {}}, std::nullopt};
    }
    asio::awaitable<LinkReply> handle(LinkCall, std::optional<std::string>) override {
        co_return LinkReply{LinkReply::ok{}};
    }
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A phone server listening on loopback with nobody paired, fed the live stream.
std::shared_ptr<CompanionServer> listeningCompanion(Runtime& rt, const std::filesystem::path& dir,
                                                    std::shared_ptr<LiveFeed> live) {
    CompanionServer::Options options;
    options.directory = dir / "support";
    options.bindAddress = "127.0.0.1";
    options.preferredPort = 0;
    options.liveFeed = std::move(live);
    auto server = CompanionServer::create(rt, std::make_shared<IdleBridge>(), makeSilentAdvertiser(), options);
    server->start();
    return server;
}

// Lines per second the decoder alone takes from the same bytes in 64 KiB chunks: the best
// of three passes, in the thread's processor time, so a busy machine does not count.
double decoderLinesPerSecond(const Json& line) {
    std::string one = line.dump() + "\n";
    std::string all;
    all.reserve(one.size() * size_t(floodLines()));
    for (int64_t i = 0; i < floodLines(); ++i) all += one;
    double best = 0;
    for (int pass = 0; pass < 3; ++pass) {
        StreamJSONDecoder decoder;
        size_t events = 0;
        double t0 = threadSeconds();
        for (size_t at = 0; at < all.size(); at += 65536)
            events += decoder.feed(std::string_view(all).substr(at, 65536)).size();
        double t1 = threadSeconds();
        if (events != size_t(floodLines())) std::abort();
        best = std::max(best, double(floodLines()) / (t1 - t0));
    }
    return best;
}

// One agent whose turn is a flood of short lines written as fast as the pipe takes them:
// streamed text deltas (range(0) = 0) or assistant texts, which are stored (1); with the
// phone server listening and nobody paired (range(1) = 1) or off; in 64 KiB writes
// (range(2) = 0) or one write per line as the agent tool does (1). The interface's live
// stream is subscribed and drained as the application does. Beside it, the decoder alone
// on the same bytes.
void BM_OneAgentFlood(benchmark::State& state) {
    const bool stored = state.range(0) == 1;
    const bool companion = state.range(1) == 1;
    const int64_t block = state.range(2) == 1 ? 0 : 65536;
    const Json line = stored ? textLine(0) : partialLine(0);
    ScratchDir dir;
    {
        Json steps = Json::array();
        steps.push_back({{"init", Json::object()}});
        steps.push_back({{"flood", {{"out", line}, {"count", floodLines()}, {"block", block}}}});
        steps.push_back({{"result", Json::object()}});
        std::ofstream(dir.path() / "scenario.json") << Json{{"turn", steps}}.dump();
    }
    Runtime rt;
    auto db = AppDatabase::onDisk(dir.path() / "didid.sqlite");
    std::vector<Employee> employees;
    auto company = seed(*db, 1, dir.path() / "people", employees);
    auto live = std::make_shared<LiveFeed>();
    std::atomic<int64_t> drained{0};
    auto stream = LiveStream::open(live);
    stream->onReady([&] {
        asio::post(rt.executor(), [&] { drained += int64_t(stream->drain().size()); });
    });

    std::shared_ptr<CompanionServer> server;
    if (companion) {
        CompanionServer::Options options;
        options.directory = dir.path() / "support";
        options.bindAddress = "127.0.0.1";
        options.preferredPort = 0;
        options.liveFeed = live;
        server = CompanionServer::create(rt, std::make_shared<IdleBridge>(), makeSilentAdvertiser(), options);
        server->start();
        if (!server->state().running) std::abort();
    }

    auto hub = standInHub(dir.path(), db, live, rt);

    auto turn = [&] {
        addMessage(*db, company, employees[0]);
        if (!asio::co_spawn(rt.executor(), hub->session(employees[0].id)->runWake(), asio::use_future).get())
            std::abort();
    };

    turn(); // starts the process; it stays warm for the timed turns
    double ours = 0;
    int64_t lines = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        turn();
        auto t1 = std::chrono::steady_clock::now();
        ours += seconds(t1 - t0);
        lines += floodLines();
        state.SetIterationTime(seconds(t1 - t0));
    }
    // On one of the runtime's threads, where the conversations decode.
    const double decoder = asio::post(rt.executor(), std::packaged_task<double()>([&] {
                               return decoderLinesPerSecond(line);
                           })).get();
    state.SetItemsProcessed(lines);
    state.counters["lines_per_s"] = double(lines) / ours;
    state.counters["decoder_lines_per_s"] = decoder;
    state.counters["ratio_to_decoder"] = (double(lines) / ours) / decoder;

    asio::co_spawn(rt.executor(), hub->stopAll(), asio::use_future).get();
    hub.reset();
    if (server) server->stop();
    stream.reset();
    rt.shutdown();
}
BENCHMARK(BM_OneAgentFlood)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"stored", "companion", "perLine"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(smokeRun() ? 1 : 2);


// ---- one big line: memory

int64_t statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One turn whose reply is a single line of 20 MB: an assistant text (range(0) = 1) or one
// streamed delta (0), with the phone server listening (range(1) = 1). Reports the peak
// and the resident size after the agent ended, above the size before the turn.
void BM_BigLineMemory(benchmark::State& state) {
    const bool stored = state.range(0) == 1;
    const bool companion = state.range(1) == 1;
    ScratchDir dir;
    std::string big;
    for (int i = 0; big.size() < (smokeRun() ? (2u << 20) : (20u << 20)); ++i) big += "Step " + std::to_string(i) + ": moved the tokenizer into its own file. ";
    {
        Json steps = Json::array();
        steps.push_back({{"init", Json::object()}});
        if (stored) steps.push_back({{"text", big}});
        else steps.push_back({{"partial", big}});
        steps.push_back({{"result", Json::object()}});
        std::ofstream(dir.path() / "scenario.json") << Json{{"turn", steps}}.dump();
    }
    Runtime rt;
    auto db = AppDatabase::onDisk(dir.path() / "didid.sqlite");
    std::vector<Employee> employees;
    auto company = seed(*db, 1, dir.path() / "people", employees);
    auto live = std::make_shared<LiveFeed>();
    auto stream = LiveStream::open(live);
    stream->onReady([&] { asio::post(rt.executor(), [&] { stream->drain(); }); });
    auto server = companion ? listeningCompanion(rt, dir.path(), live) : nullptr;
    auto hub = standInHub(dir.path(), db, live, rt);

    double peak = 0, after = 0;
    for (auto _ : state) {
        int64_t before = statusKb("VmRSS:");
        resetPeak();
        addMessage(*db, company, employees[0]);
        if (!asio::co_spawn(rt.executor(), hub->session(employees[0].id)->runWake(), asio::use_future).get())
            std::abort();
        asio::co_spawn(rt.executor(), hub->stopAll(), asio::use_future).get();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        peak = double(statusKb("VmHWM:") - before) / 1024;
        after = double(statusKb("VmRSS:") - before) / 1024;
    }
    state.counters["peak_MB"] = peak;
    state.counters["kept_MB"] = after;
    hub.reset();
    if (server) server->stop();
    stream.reset();
    rt.shutdown();
}
BENCHMARK(BM_BigLineMemory)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"stored", "companion"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);


// ---- fast writers: how old a row is when it is stored

// One turn of `groups` groups, twenty a second: the text streamed in deltas of about
// `deltaBytes` bytes in all, then the text, a Bash call and its result (three stored rows).
Json pacedScenario(int groups, size_t deltaBytes) {
    Json steps = Json::array();
    steps.push_back({{"init", Json::object()}});
    const std::string piece = "Reading the parser's tests and the files they touch, one by one. ";
    for (int i = 0; i < groups; ++i) {
        std::string id = "tp" + std::to_string(i);
        std::string delta;
        while (delta.size() < deltaBytes / 4) delta += piece;
        // As the agent tool streams: the deltas a few milliseconds apart, then the rows.
        steps.push_back({{"sleep", 14}, {"partial", delta}});
        for (int d = 0; d < 3; ++d) steps.push_back({{"sleep", 9}, {"partial", delta}});
        steps.push_back({{"sleep", 3}, {"text", textOf(i)}});
        steps.push_back({{"sleep", 3}, {"out", {{"type", "assistant"},
                                  {"message",
                                   {{"content", Json::array({{{"type", "tool_use"},
                                                              {"id", id},
                                                              {"name", "Bash"},
                                                              {"input", Json::parse(inputOf(i))}}})}}}}}});
        steps.push_back({{"sleep", 3}, {"out", {{"type", "user"},
                                  {"message",
                                   {{"content", Json::array({{{"type", "tool_result"},
                                                              {"tool_use_id", id},
                                                              {"content", resultOf(i)}}})}}}}}});
    }
    steps.push_back({{"result", Json::object()}});
    return {{"turn", steps}};
}

// Agents (range(0)) each writing twenty groups a second with about range(1) bytes of
// streamed text per group (2,100: over 40 KB/s; 50,000: 1 MB/s), with the phone server
// listening (range(2) = 1) or off; streamed text alone handed on as plain lane work, as it
// was before it joined the tick (range(3) = 0, "old"), or joining the tick while rows of its
// lane wait (1, "new"), side by side in one run. Each commit notes when it came and the newest row it
// holds; a row's age is from its reading (its time stamp) to that commit. Reports the
// share of rows stored within 0.3 s, the 99th percentile and the longest age, the stored
// rows against the written ones, and the resident memory's growth from the turn's first
// third to its end (level: near zero).
void BM_FastAgentsRowAge(benchmark::State& state) {
    const int agents = int(state.range(0));
    const size_t deltaBytes = size_t(state.range(1));
    const bool companion = state.range(2) == 1;
    const bool joined = state.range(3) == 1;
    const int groups = smokeRun() ? 6 : 240;
    ScratchDir dir;
    {
        std::ofstream(dir.path() / "scenario.json") << pacedScenario(groups, deltaBytes).dump();
    }
    Runtime rt;
    auto db = AppDatabase::onDisk(dir.path() / "didid.sqlite");
    std::vector<Employee> employees;
    auto company = seed(*db, agents, dir.path() / "people", employees);
    struct CommitSeen {
        Timestamp at;
        int64_t newest;
    };
    Mutex seenMutex;
    std::vector<CommitSeen> seen;
    std::atomic<bool> watching{false};
    std::atomic<int64_t> rssThird{0};
    auto observed = db->observe([&](const TableSet& tables) {
        if (!tables.count("run_event") || !watching.load()) return;
        Timestamp at = systemClock().now();
        int64_t newest = db->read([](Connection& c) {
            return c.scalar<int64_t>("SELECT MAX(rowid) FROM run_event").value_or(0);
        });
        MutexLock lock(seenMutex);
        seen.push_back({at, newest});
    });
    auto live = std::make_shared<LiveFeed>();
    auto stream = LiveStream::open(live);
    stream->onReady([&] { asio::post(rt.executor(), [&] { stream->drain(); }); });
    auto server = companion ? listeningCompanion(rt, dir.path(), live) : nullptr;
    auto hub = standInHub(dir.path(), db, live, rt, true, !joined);

    double within = 0, p99 = 0, longest = 0, storedShare = 0, growth = 0;
    for (auto _ : state) {
        int64_t first = db->read([](Connection& c) {
            return c.scalar<int64_t>("SELECT COALESCE(MAX(rowid), 0) FROM run_event").value_or(0);
        });
        {
            MutexLock lock(seenMutex);
            seen.clear();
        }
        watching = true;
        for (auto& e : employees) addMessage(*db, company, e);
        std::vector<std::future<bool>> turns;
        for (auto& e : employees)
            turns.push_back(asio::co_spawn(rt.executor(), hub->session(e.id)->runWake(), asio::use_future));
        std::thread sampler([&] {
            // The resident size a third into the turn (20 groups a second).
            std::this_thread::sleep_for(std::chrono::milliseconds(groups * 50 / 3));
            rssThird = statusKb("VmRSS:");
        });
        for (auto& t : turns)
            if (!t.get()) std::abort();
        sampler.join();
        int64_t rssEnd = statusKb("VmRSS:");
        watching = false;
        struct Row {
            int64_t rowid;
            Timestamp ts;
        };
        auto rows = db->read([&](Connection& c) {
            std::vector<Row> out;
            for (auto& r : c.rows("SELECT rowid AS rid, ts FROM run_event WHERE rowid > ? AND kind IN "
                                  "('assistantText', 'toolUse', 'toolResult') ORDER BY rowid",
                                  dbArgs(first))) {
                auto ts = parseDbDate(std::get<std::string>(*r.find("ts")));
                if (ts) out.push_back({std::get<int64_t>(*r.find("rid")), *ts});
            }
            return out;
        });
        std::vector<double> ages;
        {
            MutexLock lock(seenMutex);
            size_t k = 0;
            for (auto& row : rows) {
                while (k < seen.size() && seen[k].newest < row.rowid) ++k;
                if (k == seen.size()) break;
                ages.push_back(std::chrono::duration<double>(seen[k].at - row.ts).count());
            }
        }
        std::sort(ages.begin(), ages.end());
        size_t fresh = std::count_if(ages.begin(), ages.end(), [](double a) { return a <= 0.3; });
        within = ages.empty() ? 0 : double(fresh) / double(ages.size());
        p99 = ages.empty() ? 0 : ages[std::min(ages.size() - 1, size_t(double(ages.size()) * 0.99))];
        longest = ages.empty() ? 0 : ages.back();
        storedShare = double(rows.size()) / double(3 * groups * agents);
        growth = double(rssEnd - rssThird.load()) / 1024;
    }
    state.counters["within_300ms"] = within;
    state.counters["age_p99_s"] = p99;
    state.counters["age_max_s"] = longest;
    state.counters["stored_of_written"] = storedShare;
    state.counters["rss_growth_MB"] = growth;
    asio::co_spawn(rt.executor(), hub->stopAll(), asio::use_future).get();
    hub.reset();
    if (server) server->stop();
    stream.reset();
    rt.shutdown();
}
BENCHMARK(BM_FastAgentsRowAge)
    ->ArgsProduct({{4}, {2100}, {0, 1}, {0, 1}})
    ->ArgsProduct({{32}, {2100}, {0, 1}, {0, 1}})
    ->ArgsProduct({{1}, {50000}, {0, 1}, {0, 1}})
    ->ArgNames({"agents", "delta_bytes", "companion", "joined"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
