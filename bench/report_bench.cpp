// The closing reports over a month of sales: generation against reading the same files, and the
// exports of the 45,000-row movement report.
#include "bench_ports.h"
#include "report_month.h"
#include "reports/archive.h"
#include "reports/closing_reports.h"
#include "reports/report_file.h"
#include "reports/table_export.h"
#include "stock/card_files.h"
#include "stock/stock_card_file.h"
#include "store/account_file.h"
#include "store/atomic_file.h"

#include <cstring>
#include <ctime>
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

const bench::ScratchDir& month() {
    static const bench::ScratchDir dir = [] {
        bench::ScratchDir d("report-bench");
        bench::writeMonth(d.path);
        return d;
    }();
    return dir;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What generation must read at least: the journal, every archived account and every card, parsed.
size_t readAndParse(const DataDir& dataDir) {
    size_t seen = 0;
    for (const auto& line : SalesJournal(dataDir).lines())
        seen += AccountFile(line).lines(AccountLine{}).size();
    for (const auto& card : listCards(dataDir))
        seen += StockCardFile(card.path).read(StockCard{}).Jmeno.size() > 0;
    return seen;
}

void BM_GenerateMonth(benchmark::State& state) {
    const DataDir dataDir(month().path);
    const ClosingInputs inputs{dataDir, Config{}};
    double read = 0, generate = 0;
    int rounds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readAndParse(dataDir));
        read += seconds(t0);
        t0 = std::chrono::steady_clock::now();
        ClosingSummary summary;
        generateClosingReports(inputs, summary, nullptr);
        const double g = seconds(t0);
        generate += g;
        state.SetIterationTime(g);
        ++rounds;
        state.counters["items"] = static_cast<double>(summary.items);
    }
    state.counters["read_s"] = read / rounds;
    state.counters["generate_s"] = generate / rounds;
    state.counters["ratio"] = generate / read;
}
BENCHMARK(BM_GenerateMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportMovement(benchmark::State& state) {
    const DataDir dataDir(month().path);
    if (!fs::exists(dataDir.file("Grid2.csv"))) {
        ClosingSummary summary;
        generateClosingReports(ClosingInputs{dataDir, Config{}}, summary, nullptr);
    }
    const Table movement = ReportFile(dataDir.root(), Report::Movement).readTable().value();
    const auto format = static_cast<ExportFormat>(state.range(0));
    const fs::path out = month().path / "export.out";
    for (auto _ : state)
        writeExport(out, movement, format);
    state.counters["rows"] = static_cast<double>(movement.rows.size());
    state.counters["MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
}
BENCHMARK(BM_ExportMovement)
    ->Arg(static_cast<int>(ExportFormat::Xls))
    ->Arg(static_cast<int>(ExportFormat::Rtf))
    ->Arg(static_cast<int>(ExportFormat::Csv))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Resident memory (VmRSS) and its peak (VmHWM) in kB; the peak starts again from here after resetPeak.
long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key)) return std::stol(line.substr(std::strlen(key) + 1));
    return 0;
}
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A year's movement report (540,000 rows) as the closing exports it to XLS, against writing the same
// number of bytes into a file in the same way (staged, flushed, renamed), and the memory the export
// takes beyond the table.
void BM_ExportYearMovementXls(benchmark::State& state) {
    const bench::ScratchDir dir("report-bench-year-xls");
    std::vector<std::string> lines;
    lines.reserve(540000);
    for (int item = 0; item < 540000; ++item) {
        const int code = item % 2000;
        const long long time = 1488355200LL + item / 5 * 280;
        char when[32];
        const std::time_t t = static_cast<std::time_t>(time);
        std::tm tm{};
        gmtime_r(&t, &tm);
        std::strftime(when, sizeof when, "%d.%m.%Y %H:%M:%S", &tm);
        const int quantity = 1 + item % 3;
        const std::string price = std::to_string(10 + code % 90) + (item % 7 ? ",50" : ",90");
        lines.push_back(
            reportLine({"", "859" + std::to_string(4000000 + code), "Zboží č. " + std::to_string(code), when,
                        std::to_string(quantity) + ",00", price, price, code % 2 ? "21%" : "15%"}));
    }
    ReportFile(dir.path, Report::Movement).write(lines);
    lines = {};
    const Table movement = ReportFile(dir.path, Report::Movement).readTable().value();
    const fs::path out = dir.path / "pohyb.xls";
    // Both flush to a disk that other work shares: each round's export is set against the floor written
    // right after it, and the median of the rounds' ratios is the figure.
    std::vector<double> xls, floor, ratios, unflushed;
    long peakKb = 0;
    for (auto _ : state) {
        ::malloc_trim(0); // what was freed before counts no more as resident
        const long before = statusKb("VmRSS:");
        resetPeak();
        auto t0 = std::chrono::steady_clock::now();
        writeExport(out, movement, ExportFormat::Xls);
        const double x = seconds(t0);
        peakKb = std::max(peakKb, statusKb("VmHWM:") - before);
        const std::string same(fs::file_size(out), 'x');
        t0 = std::chrono::steady_clock::now();
        replaceFileAtomically(dir.path / "stejne.bin", same);
        floor.push_back(seconds(t0));
        xls.push_back(x);
        t0 = std::chrono::steady_clock::now();
        std::ofstream(dir.path / "stejne-bez-flush.bin", std::ios::binary | std::ios::trunc) << same;
        unflushed.push_back(seconds(t0));
        ratios.push_back(x / floor.back());
        state.SetIterationTime(x);
    }
    state.counters["rows"] = static_cast<double>(movement.rows.size());
    state.counters["MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["xls_s"] = median(xls);
    state.counters["floor_s"] = median(floor);
    state.counters["ratio"] = median(ratios);
    state.counters["unflushed_s"] = median(unflushed); // the same bytes into the page cache alone
    state.counters["target_ratio"] = 3;
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024;
    state.counters["table_MB"] = static_cast<double>(statusKb("VmRSS:")) / 1024;
}
BENCHMARK(BM_ExportYearMovementXls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
