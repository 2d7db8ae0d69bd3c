// ESC/POS printing: composing a 100-line receipt and encoding it for the printer (wrapped, code page,
// cut, drawer), and one receipt sent to the virtual printer over loopback TCP (status asked before,
// the job, its confirmation after). Each prints its median.
#include "app/system.h"
#include "bench_ports.h"
#include "receipt/escpos.h"
#include "receipt/escpos_link.h"
#include "receipt/receipt_printing.h"
#include "store/record_file.h"
#include "support/peer_process.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

// Where the composer's write of LastReceipt.txt costs no flush of a disk (the disk's share is in
// receipt_bench): the figure is the composing and the encoding.
fs::path memoryDir() {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    return (fs::is_directory(shm, ec) ? shm : fs::temp_directory_path()) /
           ("valmorka-escpos-bench-" + std::to_string(::getpid()));
}

// A receipt of 100 lines as the composer writes it: header, 42 goods on two lines each, the sums.
struct Receipt {
    fs::path dir = memoryDir();
    bench::NullDialogs dialogs;
    bench::NullPrinter printer;
    SystemClock clock;
    bench::NullShell shell;
    bench::PlainSecrets secrets;
    bench::NullHistory history;
    WaitWindowProxy wait;
    InlineWork work;
    std::unique_ptr<System> system;

    Receipt() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        system = std::make_unique<System>(
            dir, dir, Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
        Config& c = system->settings.values;
        c.PouzivatEET = false;
        c.BezDPH = false;
        c.CharsPerLine = 42;
        RecordFile(dir / "Ucet1.dat").edit([](RecordDocument& doc) {
            doc.writeInteger("Data", "Polozek", 42);
            for (int i = 1; i <= 42; ++i) {
                const std::string s = "Data" + std::to_string(i);
                doc.writeText(s, "Kusu", "2");
                doc.writeText(s, "EAN", std::to_string(8594000000000 + i));
                doc.writeText(s, "Jmeno", "Žluťoučký rohlík tukový číslo " + std::to_string(i));
                doc.writeText(s, "Cena", "13,5");
                doc.writeText(s, "DPH", std::to_string(1 + i % 2));
                doc.writeText(s, "DateTime", "1700000000");
            }
        });
        system->till.selectAccount(1);
    }
    ~Receipt() { fs::remove_all(dir); }
    const std::vector<std::string>& compose() {
        system->checkout.VygenerujButClick();
        return system->receiptWindow.Ucet();
    }
};

Receipt& shop() {
    static Receipt receipt;
    return receipt;
}

// The printer's part alone: wrapping and encoding the composed lines.
void BM_EncodeComposedReceipt(benchmark::State& state) {
    const std::vector<std::string> lines = shop().compose();
    const EscPosOptions options{852, 1, 2};
    for (auto _ : state) {
        std::string bytes = escPosJob(wrapLines(lines, 42), options, true);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["lines"] = static_cast<double>(wrapLines(lines, 42).size());
}
BENCHMARK(BM_EncodeComposedReceipt)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Composing the receipt (LastReceipt.txt in memory) and encoding it.
void BM_ComposeAndEncode(benchmark::State& state) {
    for (auto _ : state) {
        const auto& lines = shop().compose();
        std::string bytes = escPosJob(wrapLines(lines, 42), EscPosOptions{852, 1, 2}, true);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ComposeAndEncode)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Connect, DLE EOT 1 and 4, the job, DLE EOT 1 and 4 after it: the wall time, the virtual printer's
// answers included (it answers before it records the job).
void BM_ReceiptOverLoopback(benchmark::State& state) {
    static test::EscPosPeer printer;
    const std::string bytes = escPosJob(wrapLines(shop().compose(), 42), EscPosOptions{852, 1, 2}, true);
    const EscPosTarget target = parseEscPosTarget(printer.target());
    for (auto _ : state)
        sendEscPos(target, bytes);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReceiptOverLoopback)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
