// The warehouse screen shown over 10,000 cards and 200 categories: rebuilding the lists and filling
// the list widgets, as the shop owner waits for it (offscreen).
#include "app/qt_screens.h"
#include "app/system.h"
#include "bench_ports.h"
#include "stock/card_csv.h"
#include "stock/category_file.h"
#include "stock/tform5.h"
#include "ui/qt_ports.h"

#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

std::string code(int i) {
    return "859" + std::to_string(4000000000 + i);
}

fs::path makeShop() {
    const fs::path d = fs::temp_directory_path() / ("valmorka-screen-bench-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    std::string csv = std::string(kCardCsvHeader) + "\r\n";
    for (int i = 0; i < 10000; ++i)
        csv += code(i) + ";Zboží " + std::to_string(i) + ";1;1;1;1;ks;;;0;-\r\n";
    importCards(DataDir(d), csv);
    for (int c = 0; c < 200; ++c) {
        std::vector<std::string> codes;
        for (int k = 0; k < 50; ++k)
            codes.push_back(code(c * 50 + k));
        writeCategoryCodes(d / "Kategorie" / ("Kategorie " + std::to_string(c) + ".dat"), codes);
    }
    return d;
}

void BM_ShowWarehouseScreen(benchmark::State& state) {
    static const fs::path shop = makeShop();
    bench::NullDialogs dialogs;
    bench::NullPrinter printer;
    QtClock clock;
    bench::NullShell shell;
    bench::PlainSecrets secrets;
    bench::NullHistory history;
    WaitWindowProxy wait;
    InlineWork work;
    System system(shop, shop, Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
    Screens screens(system);
    TForm5* form = screens.form5();
    for (auto _ : state) {
        form->show(); // the show handler rebuilds the lists and fills the widgets
        state.PauseTiming();
        form->hide();
        state.ResumeTiming();
    }
    state.counters["cards"] = form->findChild<QListWidget*>(QStringLiteral("Zbozi"))->count();
    state.counters["categories"] = form->findChild<QListWidget*>(QStringLiteral("Kategorie"))->count();
}
BENCHMARK(BM_ShowWarehouseScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(fs::temp_directory_path() / ("valmorka-screen-bench-" + std::to_string(::getpid())));
    return 0;
}
