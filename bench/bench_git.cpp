// Diff parser throughput on a large generated diff, a porcelain status of a repository
// with 10,000 files through the real git, and the main thread's share of the git page
// model's poll of that repository.
#include "BenchApp.h"
#include "git/DiffParser.h"
#include "ui/git/GitModel.h"
#include "core/runtime/Runtime.h"
#include "git/Git.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <ctime>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace didid;
namespace fs = std::filesystem;

namespace {

// The program's runtime: made at first use, shut down when the program ends.
Runtime& gitRuntime() {
    static Runtime rt;
    return rt;
}

template <class T> T await(asio::awaitable<T> op) {
    return asio::co_spawn(gitRuntime().makeStrand(), std::move(op), asio::use_future).get();
}

// About 12 MB: 400 files, each with 20 hunks of context, removed and added lines.
std::string largeDiff() {
    std::string out;
    for (int f = 0; f < 400; ++f) {
        std::string name = "src/module" + std::to_string(f) + "/file name " + std::to_string(f) + ".cpp";
        out += "diff --git a/" + name + " b/" + name + "\nindex 1234567..89abcde 100644\n";
        out += "--- a/" + name + "\t\n+++ b/" + name + "\t\n";
        for (int h = 0; h < 20; ++h) {
            int start = h * 60 + 1;
            out += "@@ -" + std::to_string(start) + ",40 +" + std::to_string(start) + ",40 @@ void function" +
                   std::to_string(h) + "()\n";
            for (int l = 0; l < 40; ++l) {
                std::string text = "    int value" + std::to_string(l) + " = compute(" + std::to_string(l * h) +
                                   ", \"some text on this line\");\n";
                char kind = l % 10 == 3 ? '-' : (l % 10 == 4 ? '+' : ' ');
                out += kind + text;
            }
        }
    }
    return out;
}

void BM_DiffParse(benchmark::State& state) {
    static const std::string diff = largeDiff();
    for (auto _ : state) {
        auto files = DiffParser::parse(diff);
        benchmark::DoNotOptimize(files);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(diff.size()));
}
BENCHMARK(BM_DiffParse)->Unit(benchmark::kMillisecond);

Git benchGit() {
    Git git;
    git.runtime = &gitRuntime();
    Environment env = processEnvironment();
    env["GIT_CONFIG_GLOBAL"] = "/dev/null";
    env["GIT_CONFIG_NOSYSTEM"] = "1";
    git.environment = env;
    return git;
}

// A committed repository of 10,000 files in 100 folders, with 50 of them changed
// and 20 untracked files; made once and removed at exit.
struct LargeRepo {
    fs::path root;
    LargeRepo() {
        std::string tmpl = (fs::temp_directory_path() / "didid-bench-git-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        root = tmpl;
        Git git = benchGit();
        auto run = [&](std::vector<std::string> args) { await(git.run(std::move(args), root.string())); };
        run({"init", "-q", "-b", "main"});
        run({"config", "user.name", "Bench"});
        run({"config", "user.email", "bench@example.com"});
        for (int d = 0; d < 100; ++d) {
            fs::create_directories(root / ("dir" + std::to_string(d)));
            for (int f = 0; f < 100; ++f)
                std::ofstream(root / ("dir" + std::to_string(d)) / ("file" + std::to_string(f) + ".txt"))
                    << "content " << d << " " << f << "\n";
        }
        run({"add", "-A"});
        run({"commit", "-q", "-m", "ten thousand files"});
        for (int i = 0; i < 50; ++i)
            std::ofstream(root / ("dir" + std::to_string(i)) / "file0.txt") << "changed\n";
        for (int i = 0; i < 20; ++i) std::ofstream(root / ("untracked" + std::to_string(i) + ".txt")) << "new\n";
    }
    ~LargeRepo() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_RepoStatus10kFiles(benchmark::State& state) {
    static LargeRepo repo;
    Git git = benchGit();
    for (auto _ : state) {
        auto status = await(git.repoStatus(repo.root.string()));
        if (status.entries.size() != 70) state.SkipWithError("unexpected status");
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_RepoStatus10kFiles)->Unit(benchmark::kMillisecond);

double mainThreadMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the event loop, asleep between events, until `done` holds (at most 30 s; the
// result posted to the model wakes it).
void waitOnMain(const bool& done) {
    auto start = std::chrono::steady_clock::now();
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The model of the large repository, loaded once.
GitModel& pollModel(LargeRepo& repo) {
    static GitModel* model = [&] {
        bench::guiApp();
        GitServices services;
        services.runtime = &gitRuntime();
        services.git = [] { return benchGit(); };
        auto* m = new GitModel(nullptr, std::move(services), "bench", "bench", repo.root.string(), true);
        bool loaded = false;
        m->load([&loaded] { loaded = true; });
        waitOnMain(loaded);
        return m;
    }();
    return *model;
}

// One poll cycle's time on the main thread (CPU time of that thread, git and file reads
// excluded as they run elsewhere): with nothing changed, and after a file was saved again
// (the working diff is read, parsed and applied).
void gitPoll(benchmark::State& state, bool edit) {
    static LargeRepo repo;
    GitModel& model = pollModel(repo);
    if (model.status().entries.size() != 70) {
        state.SkipWithError("unexpected status");
        return;
    }
    static int n = 0;
    for (auto _ : state) {
        if (edit) std::ofstream(repo.root / "dir1" / "file0.txt") << "changed again " << ++n << "\n";
        bool done = false;
        double before = mainThreadMs();
        model.refresh(false, [&done] { done = true; });
        waitOnMain(done);
        state.SetIterationTime((mainThreadMs() - before) / 1e3);
        if (!done) state.SkipWithError("the poll never ended");
    }
}

void BM_GitPollMainThreadUnchanged(benchmark::State& state) { gitPoll(state, false); }
BENCHMARK(BM_GitPollMainThreadUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GitPollMainThreadAfterEdit(benchmark::State& state) { gitPoll(state, true); }
BENCHMARK(BM_GitPollMainThreadAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
