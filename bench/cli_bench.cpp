// Commands of valmorka-cli as a shop's script runs them, each a process of its own: a no-op command
// (till show of an empty account) against the floor of starting the program at all (--version), and
// till show of a 10,000-line account and with 100,000 stock cards.
#include "bench_ports.h"
#include "report_month.h"
#include "store/atomic_file.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

using namespace valmorka;

namespace {

const std::string kCli = VALMORKA_CLI;

// Runs the program with its output thrown away; the wall time in milliseconds.
double run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kCli.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, kCli.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(int rounds, const std::vector<std::string>& args) {
    std::vector<double> t;
    for (int i = 0; i < rounds; ++i)
        t.push_back(run(args));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void BM_NoOpCommand(benchmark::State& state) {
    const bench::ScratchDir dir("cli-noop-bench");
    std::filesystem::create_directories(dir.path / "SkladoveKarty");
    double noop = 0, floor = 0;
    for (auto _ : state) {
        floor = median(21, {"--version"});
        noop = median(21, {"--data-dir", dir.path.string(), "till", "show"});
        state.SetIterationTime(noop / 1000);
    }
    state.counters["till_show_empty_ms"] = noop;
    state.counters["floor_version_ms"] = floor;
    state.counters["target_ms"] = 10;
}
BENCHMARK(BM_NoOpCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ShowLongAccount(benchmark::State& state) {
    const bench::ScratchDir dir("cli-show-bench");
    std::filesystem::create_directories(dir.path / "SkladoveKarty");
    std::string text = "[Data]\r\nPolozek=10000\r\n";
    for (int i = 1; i <= 10000; ++i)
        text += "[Data" + std::to_string(i) + "]\r\nKusu=1\r\nEAN=8594001\r\nJmeno=Rohl\xEDk " +
                std::to_string(i) + "\r\nCena=3,5\r\nDPH=1\r\nDateTime=1488378185\r\n";
    replaceFileAtomically(dir.path / "Ucet1.dat", text);
    double show = 0;
    for (auto _ : state) {
        show = median(5, {"--data-dir", dir.path.string(), "till", "show"});
        state.SetIterationTime(show / 1000);
    }
    state.counters["till_show_10000_ms"] = show;
}
BENCHMARK(BM_ShowLongAccount)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// till show with 100,000 stock cards against the same with 15: the start must not list the card
// directory (written only by commits, which record where they stage their files).
void BM_ShowWithManyCards(benchmark::State& state) {
    const bench::ScratchDir many("cli-cards-bench");
    const bench::ScratchDir few("cli-few-cards-bench");
    bench::writeCards(many.path, 100000);
    bench::writeCards(few.path, 15);
    double manyMs = 0, fewMs = 0;
    for (auto _ : state) {
        // Taken in turns, so that what else the machine does weighs on both alike.
        std::vector<double> fewRuns, manyRuns;
        for (int i = 0; i < 31; ++i) {
            fewRuns.push_back(run({"--data-dir", few.path.string(), "till", "show"}));
            manyRuns.push_back(run({"--data-dir", many.path.string(), "till", "show"}));
        }
        std::sort(fewRuns.begin(), fewRuns.end());
        std::sort(manyRuns.begin(), manyRuns.end());
        fewMs = fewRuns[fewRuns.size() / 2];
        manyMs = manyRuns[manyRuns.size() / 2];
        state.SetIterationTime(manyMs / 1000);
    }
    state.counters["till_show_100000_cards_ms"] = manyMs;
    state.counters["floor_15_cards_ms"] = fewMs;
    state.counters["ratio"] = manyMs / fewMs;
    state.counters["target_ratio"] = 1.3;
}
BENCHMARK(BM_ShowWithManyCards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
