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

#include <benchmark/benchmark.h>

#include <chrono>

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

} // namespace

BENCHMARK_MAIN();
