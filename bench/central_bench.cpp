// The checkout with the central outbox on (a database set, none reachable: the records only pile up)
// against off, each iteration one of each on the same shop so that the disk's moods fall on both.
// Figure: "ratio" = on / off (target: within 1.2).
#include "app/system.h"
#include "bench_ports.h"
#include "central/central_upload.h"
#include "settings/secret_box.h"
#include "store/atomic_file.h"
#include "store/central_outbox.h"
#include "till/checkout.h"
#include "till/till.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

struct Shop {
    fs::path dir;
    bench::NullDialogs dialogs;
    bench::NullPrinter printer;
    SystemClock clock;
    bench::NullShell shell;
    AesSecretBox secrets;
    bench::NullHistory history;
    WaitWindowProxy wait;
    InlineWork work;
    std::unique_ptr<System> system;

    explicit Shop(const std::string& name, bool outbox)
        : dir(fs::temp_directory_path() / ("valmorka-central-bench-" + name + std::to_string(::getpid()))),
          secrets(dir / "key") {
        fs::create_directories(dir / "SkladoveKarty");
        fs::create_directories(dir / "Kategorie");
        replaceFileAtomically(dir / "SkladoveKarty" / "8594001.dat",
                              "[Global]\r\nJmeno=Rohl\xEDk\r\nCena=3,5\r\nDefaultKusu=1\r\nSazbaDPH=1\r\n"
                              "Skladem=100000\r\nJednotka=ks\r\nPozadovatMnozstvi=0\r\nKategorieVyber=-\r\n");
        system = std::make_unique<System>(
            dir, dir, Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
        system->settings.load(printer);
        system->settings.values.ProdejMinus = true;
        system->settings.values.TiskUctenky = false;
        if (outbox) {
            system->settings.values.CentralniDB = "host=127.0.0.1 port=1 dbname=nikde connect_timeout=1";
            system->settings.values.CentralniIdPokladny = "bench";
        }
        system->till.selectAccount(1);
    }
    ~Shop() { fs::remove_all(dir); }

    // Ten lines sold, then ZAPLACENO; the seconds of the checkout alone.
    double checkout() {
        Till& till = system->till;
        for (int i = 0; i < 10; ++i) {
            till.EAN = "8594001";
            till.ProdejKusu = "1";
            till.EANEnter();
        }
        const auto start = std::chrono::steady_clock::now();
        system->checkout.ZaplacenoButClick();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_CheckoutWithCentralOutbox(benchmark::State& state) {
    Shop off("off", false), on("on", true);
    double offSeconds = 0, onSeconds = 0;
    int64_t n = 0;
    const CentralOutbox centre(DataDir(on.dir), "bench");
    for (auto _ : state) {
        offSeconds += off.checkout();
        onSeconds += on.checkout();
        // What the upload's thread does between its rounds, while the cashier serves the next customer.
        state.PauseTiming();
        centre.outbox().prepareSpares(CentralUpload::kSpares);
        state.ResumeTiming();
        ++n;
    }
    state.counters["off_ms"] = offSeconds / static_cast<double>(n) * 1000;
    state.counters["on_ms"] = onSeconds / static_cast<double>(n) * 1000;
    state.counters["ratio"] = onSeconds / offSeconds;
}
BENCHMARK(BM_CheckoutWithCentralOutbox)->Iterations(300)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
