// Run-event ingest through the database handle (record encoding, bound insert, the
// full-text trigger, WAL commit) against a bare SQLite insert of the same rows into a
// table without indexes or triggers, both in one transaction per batch.

#include "BenchSqlite.h"
#include "BenchSupport.h"
#include "core/db/AppDatabase.h"
#include "core/db/InsertMany.h"
#include "core/model/RunEvent.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace didid;

namespace {

using bench::checkSqlite;
using bench::ScratchDir;
using bench::seconds;

std::vector<RunEvent> events(size_t count, int64_t& seq) {
    std::vector<RunEvent> list;
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        RunEvent e;
        e.runId = "0190f3c2-7a1b-7c3d-8e4f-000000000001";
        e.employeeId = "0190f3c2-7a1b-7c3d-8e4f-0000000000e1";
        e.sessionId = "0190f3c2-7a1b-7c3d-8e4f-0000000000s1";
        e.seq = seq++;
        e.ts = fromMillis(1'767'225'600'000 + e.seq);
        e.kind = i % 3 == 0 ? RunEventKind::toolUse : RunEventKind::assistantText;
        e.toolName = i % 3 == 0 ? std::optional<std::string>("Bash") : std::nullopt;
        e.text = "Refactoring the parser step " + std::to_string(e.seq) +
                 ": moved the tokenizer into its own file and updated the tests that read it.";
        e.rawJSON = R"({"type":"assistant","message":{"content":[{"type":"text"}]}})";
        list.push_back(std::move(e));
    }
    return list;
}

void seedOwner(AppDatabase& db) {
    db.write([](Connection& c) {
        c.execute("INSERT INTO company (id, name, slug, taskPrefix, theme, settings, createdAt) VALUES ('c', "
                  "'C', 'c', "
                  "'C', '{}', '{}', '2026-01-01 00:00:00.000')");
        c.execute(
            "INSERT INTO employee (id, companyId, name, slug, avatar, title, kind, personaMD, provider, "
            "model, "
            "permissionProfile, approvalRoute, canHire, directLineToCEO, workspacePath, status, "
            "statusChangedAt, "
            "pinned, sort, hiredAt) VALUES ('0190f3c2-7a1b-7c3d-8e4f-0000000000e1', 'c', 'E', 'e', '{}', "
            "'T', "
            "'ic', '', 'p', 'm', 'staff', 'human', 0, 0, '/tmp', 'idle', '2026-01-01 00:00:00.000', 0, 0, "
            "'2026-01-01 00:00:00.000')");
    });
}

// The same rows through sqlite3 alone.
class BareRunEvents {
public:
    // With `plainTable`, a table without indexes or triggers is made; otherwise the file
    // already holds the office schema.
    BareRunEvents(const std::filesystem::path& file, bool plainTable) {
        checkSqlite(sqlite3_open(file.c_str(), &db_), db_);
        // The handle's own settings for its file connections.
        checkSqlite(sqlite3_exec(
                        db_,
                        "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY;",
                        nullptr, nullptr, nullptr),
                    db_);
        if (plainTable)
            checkSqlite(
                sqlite3_exec(
                    db_,
                    "CREATE TABLE run_event (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, runId TEXT NOT "
                    "NULL, "
                    "employeeId TEXT NOT NULL, sessionId TEXT, seq INTEGER NOT NULL, ts DATETIME NOT NULL, "
                    "kind "
                    "TEXT NOT NULL, toolName TEXT, toolUseId TEXT, parentToolUseId TEXT, text TEXT NOT NULL, "
                    "rawJSON TEXT, isError BOOLEAN NOT NULL)",
                    nullptr, nullptr, nullptr),
                db_);
        checkSqlite(sqlite3_prepare_v2(
                        db_,
                        "INSERT INTO run_event (runId, employeeId, sessionId, seq, ts, kind, toolName, "
                        "toolUseId, parentToolUseId, text, rawJSON, isError) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                        "?, ?, ?, ?)",
                        -1, &insert_, nullptr),
                    db_);
    }
    ~BareRunEvents() {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    void ingest(const std::vector<RunEvent>& list) {
        checkSqlite(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db_);
        for (const auto& e : list) {
            auto text = [&](int i, const std::string& s) {
                sqlite3_bind_text(insert_, i, s.data(), int(s.size()), SQLITE_STATIC);
            };
            auto optional = [&](int i, const std::optional<std::string>& s) {
                if (s)
                    text(i, *s);
                else
                    sqlite3_bind_null(insert_, i);
            };
            std::string ts = formatDbDate(e.ts);
            std::string kind(toString(e.kind));
            text(1, e.runId);
            text(2, e.employeeId);
            optional(3, e.sessionId);
            sqlite3_bind_int64(insert_, 4, e.seq);
            text(5, ts);
            text(6, kind);
            optional(7, e.toolName);
            optional(8, e.toolUseId);
            optional(9, e.parentToolUseId);
            text(10, e.text);
            optional(11, e.rawJSON);
            sqlite3_bind_int(insert_, 12, e.isError);
            checkSqlite(sqlite3_step(insert_), db_);
            sqlite3_reset(insert_);
        }
        checkSqlite(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

// Reports the handle's time per batch, the bare time beside it and their ratio.
void BM_RunEventIngestAgainstBareInsert(benchmark::State& state) {
    ScratchDir dir;
    auto db = AppDatabase::onDisk(dir.path() / "didid.sqlite");
    seedOwner(*db);
    BareRunEvents bare(dir.path() / "bare.sqlite", true);
    // The same schema (indexes, full-text trigger) written without the handle, to tell
    // the layer's own cost from the schema's.
    {
        auto schemaOnly = AppDatabase::onDisk(dir.path() / "schema.sqlite");
        seedOwner(*schemaOnly);
    }
    BareRunEvents bareSchema(dir.path() / "schema.sqlite", false);
    size_t batch = size_t(state.range(0));
    int64_t seq = 0;
    double ours = 0, theirs = 0, schema = 0;
    for (auto _ : state) {
        auto list = events(batch, seq);
        auto t0 = std::chrono::steady_clock::now();
        db->write([&](Connection& c) {
            for (auto& e : list)
                e.didInsert(c.insert(e));
        });
        auto t1 = std::chrono::steady_clock::now();
        bare.ingest(list);
        auto t2 = std::chrono::steady_clock::now();
        bareSchema.ingest(list);
        auto t3 = std::chrono::steady_clock::now();
        schema += seconds(t3 - t2);
        ours += seconds(t1 - t0);
        theirs += seconds(t2 - t1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(batch));
    state.counters["bare_ms_per_batch"] = 1000 * theirs / double(state.iterations());
    state.counters["bare_same_schema_ms_per_batch"] = 1000 * schema / double(state.iterations());
    state.counters["ratio_to_bare"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_RunEventIngestAgainstBareInsert)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// One committed write per streamed event, as an agent's output arrives.
void BM_RunEventIngestOneCommitEach(benchmark::State& state) {
    ScratchDir dir;
    auto db = AppDatabase::onDisk(dir.path() / "didid.sqlite");
    seedOwner(*db);
    int64_t seq = 0;
    for (auto _ : state) {
        auto list = events(1, seq);
        db->write([&](Connection& c) { c.insert(list.front()); });
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RunEventIngestOneCommitEach)->Unit(benchmark::kMicrosecond);

// One commit of the office's tick while many agents stream: a few rows of each of 32 runs,
// inserted one statement per row (Arg 0) or gathered into one statement (Arg 1), for a tick
// of 20 ms or 32 ms (the second Arg). With the full-text trigger, a statement per row writes
// an index segment per row; each commit writes the index pages of every run it touched.
void BM_RunEventTickIngest(benchmark::State& state) {
    ScratchDir dir;
    auto db = AppDatabase::onDisk(dir.path() / "didid.sqlite");
    seedOwner(*db);
    bool together = state.range(0) != 0;
    // 32 agents' rows of one tick, at about 59 rows a second each: 20 ms or 32 ms.
    const size_t kRowsPerTick = size_t(state.range(1));
    int64_t seq = 0;
    for (auto _ : state) {
        auto list = events(kRowsPerTick, seq);
        for (size_t i = 0; i < list.size(); ++i) {
            list[i].runId = "0190f3c2-7a1b-7c3d-8e4f-0000000000" + std::to_string(10 + i % 32);
            list[i].sessionId = "0190f3c2-7a1b-7c3d-8e4f-0000000001" + std::to_string(10 + i % 32);
        }
        db->write([&](Connection& c) {
            if (!together) {
                for (auto& e : list) c.insert(e);
                return;
            }
            InsertMany many(c);
            for (auto& e : list) many.add(e);
            many.flush();
        });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRowsPerTick));
    state.SetLabel(together ? "one statement" : "a statement per row");
}
BENCHMARK(BM_RunEventTickIngest)
    ->Args({0, 38})
    ->Args({1, 38})
    ->Args({1, 61})
    ->Unit(benchmark::kMicrosecond);

} // namespace
