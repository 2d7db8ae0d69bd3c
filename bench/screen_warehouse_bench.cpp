// The warehouse screen shown over 10,000 cards and 200 categories, and over 100,000 cards and 1,000
// categories: rebuilding the lists and filling the list widgets, as the shop owner waits for it
// (offscreen). The first opening makes the index of the card names (every card read); the openings
// after it, each after a sale rewrote a few cards, read only those.
#include "app/qt_screens.h"
#include "app/system.h"
#include "bench_ports.h"
#include "report_month.h"
#include "stock/card_files.h"
#include "stock/category_file.h"
#include "stock/stock_card_file.h"
#include "stock/tform5.h"
#include "ui/qt_ports.h"

#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

constexpr double kTargetS = 0.5; // at 100,000 cards

// A shop of `cards` cards (bench::writeCards) in categories of 50 or 100 codes, made once per size.
const fs::path& shop(int cards) {
    static std::map<int, bench::ScratchDir> shops;
    auto it = shops.find(cards);
    if (it == shops.end()) {
        it = shops.try_emplace(cards, "screen-warehouse-bench-" + std::to_string(cards)).first;
        const fs::path& d = it->second.path;
        bench::writeCards(d, cards);
        const int perCategory = cards >= 100000 ? 100 : 50;
        fs::create_directories(d / "Kategorie");
        for (int c = 0; c < cards / perCategory && c < (cards >= 100000 ? 1000 : 200); ++c) {
            std::vector<std::string> codes;
            for (int k = 0; k < perCategory; ++k)
                codes.push_back("859" + std::to_string(4000000 + c * perCategory + k));
            writeCategoryCodes(d / "Kategorie" / ("Kategorie " + std::to_string(c) + ".dat"), codes);
        }
    }
    return it->second.path;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ShowWarehouseScreen(benchmark::State& state) {
    const int cardCount = static_cast<int>(state.range(0));
    const fs::path& dir = shop(cardCount);
    const bench::ScratchDir cache("screen-warehouse-bench-cache");
    ::setenv("XDG_CACHE_HOME", cache.path.c_str(), 1);
    bench::NullDialogs dialogs;
    bench::NullPrinter printer;
    QtClock clock;
    bench::NullShell shell;
    bench::PlainSecrets secrets;
    bench::NullHistory history;
    WaitWindowProxy wait;
    InlineWork work;
    System system(dir, dir, Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
    Screens screens(system);
    TForm5* form = screens.form5();

    auto t0 = std::chrono::steady_clock::now();
    form->show(); // no index yet: every card is read
    const double first = seconds(t0);
    form->hide();

    // What the screen cannot do without: the directory listed.
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(listCards(DataDir(dir)).size());
    const double listing = seconds(t0);

    int sale = 0;
    for (auto _ : state) {
        state.PauseTiming();
        form->hide();
        // A sale of five goods meanwhile.
        for (int i = 0; i < 5; ++i, ++sale)
            StockCardFile(dir / "SkladoveKarty" /
                          ("859" + std::to_string(4000000 + sale * 7 % cardCount) + ".dat"))
                .addToStock(Amount::fromWhole(-1));
        state.ResumeTiming();
        form->show(); // the show handler rebuilds the lists and fills the widgets
    }
    form->hide();
    ::unsetenv("XDG_CACHE_HOME");
    state.counters["cards"] = form->findChild<QListWidget*>(QStringLiteral("Zbozi"))->count();
    state.counters["categories"] = form->findChild<QListWidget*>(QStringLiteral("Kategorie"))->count();
    state.counters["first_s"] = first;
    state.counters["listing_s"] = listing;
    state.counters["target_s"] = kTargetS;
}
BENCHMARK(BM_ShowWarehouseScreen)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
