// Till figures: one sale by code into an account that already holds N lines (stock card write,
// account write, listing of the account), and rebuilding a goods page of 50 buttons from their cards.
#include "app/system.h"
#include "bench_ports.h"
#include "settings/secret_box.h"
#include "store/atomic_file.h"
#include "till/till.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

// Both benchmarks drive the till object directly, with no form or event loop, over card, account
// and category files written just for them. Bench wires the system to silent ports and a directory
// of its own. The files have to be in place before the till call that is timed, and writing them
// stays outside the measurement: the sale pauses the clock for it, the goods page does it before
// its loop.
struct Bench {
    fs::path dir = fs::temp_directory_path() / ("valmorka-till-bench-" + std::to_string(::getpid()));
    bench::NullDialogs dialogs;
    bench::NullPrinter printer;
    SystemClock clock;
    bench::NullShell shell;
    // Initialised from dir, so dir has to stay declared above it.
    AesSecretBox secrets{dir / "key"};
    bench::NullHistory history;
    WaitWindowProxy wait;
    InlineWork work;
    std::unique_ptr<System> system;

    Bench() {
        fs::create_directories(dir / "SkladoveKarty");
        fs::create_directories(dir / "Kategorie");
        system =
            std::make_unique<System>(dir, dir, Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
        system->settings.load(printer);
        // Set after load(), which could otherwise overwrite it; the value is changed in memory
        // only.
        system->settings.values.ProdejMinus = true;
    }
    // The directory name depends only on the process id, so two Bench objects must not live at
    // once. Removing it gives the next run an empty start.
    ~Bench() { fs::remove_all(dir); }

    void card(const std::string& code) {
        replaceFileAtomically(
            dir / "SkladoveKarty" / (code + ".dat"),
            "[Global]\r\nJmeno=Rohl\xEDk\r\nCena=3,5\r\nDefaultKusu=1\r\nSazbaDPH=1\r\nPismo=FFFFFF\r\n"
            "Barva=0000FF\r\nSkladem=100000\r\nJednotka=ks\r\nPozadovatMnozstvi=0\r\nKategorieVyber=-\r\n");
    }
    void account(int lines) {
        std::string text = "[Data]\r\nPolozek=" + std::to_string(lines) + "\r\n";
        // The sections are numbered from 1 up to the count in Polozek and are otherwise identical.
        for (int i = 1; i <= lines; ++i)
            text += "[Data" + std::to_string(i) +
                    "]\r\nKusu=1\r\nEAN=8594001\r\nJmeno=Rohl\xEDk\r\nCena=3,5\r\nDPH=1\r\n"
                    "DateTime=1488378185\r\n";
        replaceFileAtomically(dir / "Ucet1.dat", text);
    }
};

void BM_SaleByCode(benchmark::State& state) {
    Bench b;
    b.card("8594001");
    Till& till = b.system->till;
    // Account 1 goes with Ucet1.dat, the file that account() writes.
    till.selectAccount(1);
    for (auto _ : state) {
        state.PauseTiming();
        // The account is put back to N lines before every sale; otherwise it would grow with the
        // iterations and the figure would depend on their number.
        b.account(static_cast<int>(state.range(0)));
        till.EAN = "8594001";
        till.ProdejKusu = "1";
        state.ResumeTiming();
        till.EANEnter();
    }
    state.counters["lines_after"] = static_cast<double>(till.UctenkaViditelna.size());
}
// Each size is run nine times and only the aggregates are printed, which evens out the noise of
// the disk writes.
BENCHMARK(BM_SaleByCode)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_GoodsPage(benchmark::State& state) {
    Bench b;
    std::string list;
    for (int i = 0; i < 50; ++i) {
        // The codes run from 8594001000 to 8594001049, and the category lists them in that order.
        b.card("859400" + std::to_string(1000 + i));
        list += "859400" + std::to_string(1000 + i) + "\r\n";
    }
    replaceFileAtomically(b.dir / "Kategorie" / "Pecivo.dat", list);
    Till& till = b.system->till;
    // The cards and the category file are already on disk when the till is shown and the category
    // chosen; only the reloading below is timed.
    till.FormShow();
    till.selectCategory(1);
    for (auto _ : state)
        till.NacistKategorii();
    // Counts the buttons really in use, so that a page with fewer than 50 goods shows up beside
    // its time.
    state.counters["buttons"] = static_cast<double>(std::count_if(
        till.goodsButtons.begin(), till.goodsButtons.end(), [](const GoodsButton& g) { return g.visible; }));
}
BENCHMARK(BM_GoodsPage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
