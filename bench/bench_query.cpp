// Query and memory-mirror speed: a transcript page from a long history, memory search
// over a large workspace, and a render of a large workspace whose memory has not changed.

#include "BenchSupport.h"
#include "core/db/AppDatabase.h"
#include "core/memory/MemoryMirror.h"
#include "core/runtime/Runtime.h"
#include "core/query/Q.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace didid;

namespace {

namespace fs = std::filesystem;

fs::path makeTempDir() {
    // mkdtemp writes the chosen name over the X's in this buffer, so afterwards `pattern` holds
    // the real path.
    std::string pattern = (fs::temp_directory_path() / "didid-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// A database in a temporary directory of its own, with helpers to fill it. `dir` has to be
// declared before `db`, whose initializer uses it. The helpers that take a Connection run inside
// the caller's write, so thousands of rows can share one; company() opens its own and is called
// outside any other.
struct QueryOffice {
    fs::path dir = makeTempDir();
    std::shared_ptr<AppDatabase> db = AppDatabase::onDisk(dir / "didid.sqlite");
    ~QueryOffice() {
        // Lets go of the database before its files are deleted. The error code keeps a failed
        // removal from throwing out of the destructor.
        db.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void company(const std::string& id) {
        Company c;
        c.id = id;
        c.name = "Company " + id;
        c.slug = id;
        c.taskPrefix = "T";
        db->write([&](Connection& conn) { conn.insert(c); });
    }
    void employee(Connection& c, const std::string& id, const std::string& company) {
        Employee e;
        e.id = id;
        e.companyId = company;
        e.name = "Person " + id;
        e.slug = id;
        c.insert(e);
    }
    // `owner` is empty for workspace entries and is stored as NULL. Tags, importance and dates are
    // the same for each entry, so within a scope and owner only the id and body tell entries
    // apart.
    void memory(Connection& c, const std::string& id, const std::string& company, const std::string& scope,
                std::optional<std::string> owner, const std::string& body) {
        c.execute("INSERT INTO memory_entry (id, companyId, scope, ownerId, authorKind, kind, body, tags, "
                  "importance, "
                  "pinned, createdAt, updatedAt) VALUES (?, ?, ?, ?, 'human', 'fact', ?, '[\"ops\"]', 2, 0, "
                  "'2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000')",
                  dbArgs(id, company, scope, owner, body));
    }
};

const char* common[] = {"deploy", "staging", "billing", "customer", "widget", "release", "invoice", "pager"};

// Mostly rare words from a large made-up vocabulary, with a common word now and then.
std::string sentence(size_t seed, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        if (i) out += ' ';
        // The same seed gives the same words. Seed 0 picks 0, 503, 1006 and so on, which reads
        // "deploy w503 w1006". 40 of the 5,000 values map to common words, five for each of the
        // eight. Seeds 5,000 apart give the same sentence.
        size_t pick = (seed * 2654435761u + i * 40503u) % 5000;
        if (pick < 40)
            out += common[pick % std::size(common)];
        else
            out += "w" + std::to_string(pick);
    }
    return out;
}

// One employee with 1,000,000 stored events.
QueryOffice& transcriptOffice() {
    // The benchmark library may call a benchmark function several times while it settles on an
    // iteration count; the static makes the million inserts happen once per process.
    static QueryOffice office = [] {
        QueryOffice o;
        o.company("c1");
        o.db->write([&](Connection& c) {
            o.employee(c, "e1", "c1");
            // The session and the run are stored first, since each event below names them.
            c.execute(
                "INSERT INTO agent_session (id, employeeId, scope, cwd, model, promptHash, state, started, "
                "createdAt, lastActiveAt, cumulativeCostUSD, lastContextTokens) VALUES ('s1', 'e1', 'main', "
                "'/tmp', 'm', 'h', 'active', 1, '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', 0, 0)");
            c.execute(
                "INSERT INTO run (id, companyId, employeeId, sessionId, \"trigger\", wakeText, startedAt, "
                "numTurns, costUSD, tokensIn, tokensOut, cacheRead, cacheWrite, toolCalls, officeWrites) "
                "VALUES ('r1', 'c1', 'e1', 's1', 'message', 'wake', '2026-01-01 00:00:00.000', 0, 0, 0, 0, "
                "0, "
                "0, 0, 0)");
            for (int64_t i = 0, n = bench::smokeRun() ? 10'000 : 1'000'000; i < n; ++i)
                c.execute(
                    "INSERT INTO run_event (runId, employeeId, sessionId, seq, ts, kind, text, isError) "
                    "VALUES ('r1', 'e1', 's1', ?, '2026-01-01 00:00:00.000', 'assistantText', ?, 0)",
                    dbArgs(i, sentence(static_cast<size_t>(i), 8)));
        });
        return o;
    }();
    return office;
}

void BM_TranscriptPage200Of1M(benchmark::State& state) {
    auto& office = transcriptOffice();
    // A cursor well inside the history, so the page is not simply the newest rows. In a smoke run,
    // with 10,000 events, it lies beyond the last one.
    int64_t before = 600'000;
    for (auto _ : state) {
        auto page = office.db->read(
            [&](Connection& c) { return Q::transcript(c, "e1", std::string("s1"), 200, before); });
        benchmark::DoNotOptimize(page);
        // A short or empty page would be quicker to fetch and pass for a good time, so it is
        // reported as an error.
        if (page.size() != 200) state.SkipWithError("short page");
    }
}
BENCHMARK(BM_TranscriptPage200Of1M)->Unit(benchmark::kMicrosecond);

QueryOffice& memoryOffice() {
    static QueryOffice office = [] {
        QueryOffice o;
        o.company("c1");
        o.db->write([&](Connection& c) {
            // Seeds 0 to 9,999 cover the 5,000 distinct sentences twice, so each body is shared by
            // two entries.
            for (int i = 0; i < 10'000; ++i)
                o.memory(c, "m" + std::to_string(i), "c1", "company", std::nullopt,
                         sentence(static_cast<size_t>(i), 12));
        });
        return o;
    }();
    return office;
}

void BM_SearchMemory10k(benchmark::State& state) {
    auto& office = memoryOffice();
    for (auto _ : state) {
        // The query has a capital and punctuation that the stored words lack, so it finds them
        // only if the search sets those aside.
        auto found =
            office.db->read([](Connection& c) { return Q::searchMemory(c, "c1", "Deploy, staging!", 20); });
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SearchMemory10k)->Unit(benchmark::kMicrosecond);

// A 50-person workspace with 20 personal entries each and 100 workspace entries, already
// rendered: a render must find every file unchanged and write nothing.
void BM_RenderUnchanged50People(benchmark::State& state) {
    // The mirror's folders lie inside this office's directory and are removed with it. The runtime
    // and the mirror are declared later, so they are gone before that happens.
    QueryOffice office;
    office.company("c1");
    office.db->write([&](Connection& c) {
        for (int e = 0; e < 50; ++e) {
            std::string id = "e" + std::to_string(e);
            office.employee(c, id, "c1");
            // Seeds are e * 100 + m, so person 3's entry 7 uses 307. They stay below 5,000, which
            // keeps all 1,000 personal bodies different.
            for (int m = 0; m < 20; ++m)
                office.memory(c, id + "-m" + std::to_string(m), "c1", "employee", id,
                              sentence(static_cast<size_t>(e * 100 + m), 10));
        }
        for (int m = 0; m < 100; ++m)
            office.memory(c, "w" + std::to_string(m), "c1", "company", std::nullopt,
                          sentence(static_cast<size_t>(m), 10));
    });
    Runtime runtime;
    MemoryMirror mirror(runtime, office.db, Paths(office.dir / "support", office.dir / "root"));
    // The first render writes the files and is not timed. The count taken after it is the
    // baseline, so `writes` holds only what the timed renders wrote, over all iterations together;
    // 0 means each one found nothing to do.
    mirror.render("c1");
    size_t written = mirror.stats().filesWritten;
    for (auto _ : state) mirror.render("c1");
    state.counters["writes"] = static_cast<double>(mirror.stats().filesWritten - written);
}
BENCHMARK(BM_RenderUnchanged50People)->Unit(benchmark::kMillisecond);

} // namespace
