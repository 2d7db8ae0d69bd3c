// Stock figures: importing a price list of 10,000 cards against the physical floor of writing the
// same 10,000 card files with one flushed write each, and rebuilding the warehouse lists for 10,000
// cards and 200 categories.
//   STOCK_BENCH_CARDS   number of cards (default 10000)
//   STOCK_BENCH_ROUNDS  import/floor rounds, alternating (default 1)
#include "bench_ports.h"
#include "ports/dialogs.h"
#include "ports/history.h"
#include "settings/secret_box.h"
#include "settings/settings.h"
#include "stock/card_csv.h"
#include "stock/category_file.h"
#include "stock/warehouse.h"
#include "store/atomic_file.h"
#include "store/encoding.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

// The registered list benchmark runs first, then the import is timed against bare flushed writes.
// Within a round the import must come first, because the files it leaves are read back and become
// the floor's input. The list benchmark works on a shop that is made through the same import once
// and then kept for the process. All directories lie under one temporary parent named by the
// process id, which main removes at the very end.
int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    // An unset or empty variable gives the fallback; text that does not begin with a number
    // becomes 0.
    return v && *v ? std::atoi(v) : fallback;
}

// Read once before main, so that the price list and the shop agree on the number of cards.
const int kCards = envInt("STOCK_BENCH_CARDS", 10000);

fs::path freshDir(const std::string& name) {
    const fs::path d =
        fs::temp_directory_path() / ("valmorka-stock-bench-" + std::to_string(::getpid())) / name;
    // Whatever an earlier call left under the same name is deleted, so a directory still in use
    // must not be asked for again.
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::string code(int i) {
    // The codes count up with 13 digits: code(7) is 8594000000007.
    return "859" + std::to_string(4000000000 + i);
}

// A supplier's price list: Czech names, decimal commas, twenty categories.
std::string priceList(int cards) {
    std::string csv = std::string(kCardCsvHeader) + "\r\n";
    for (int i = 0; i < cards; ++i) {
        // Row 123 has the price 26,5 (123 % 97 = 26), the stock 123 and the category Kategorie 3.
        csv += code(i) + ";Rohlík tukový " + std::to_string(i) + ";" + std::to_string(i % 97) + ",5;1;1;" +
               std::to_string(i % 500) + ";ks;FFFFFF;0000FF;0;Kategorie " + std::to_string(i % 20) + "\r\n";
    }
    // The text is put together in UTF-8 and converted once, as a whole.
    return utf8ToCp1250(csv);
}

// Only the time is returned, so an operation hands its results out through its captures.
template <typename F> double seconds(F&& op) {
    const auto t0 = std::chrono::steady_clock::now();
    op();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One flushed write per card file: what a crash-safe store of separate files cannot go below.
void writeFloor(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, bytes] : files) {
        const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A short write counts as a failure too, since a floor measured over incomplete files
        // would be too low.
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        ::fsync(fd);
        ::close(fd);
    }
}

void importFigures() {
    const std::string csv = priceList(kCards);
    std::vector<double> importS, floorS;
    size_t imported = 0;
    for (int round = 0; round < envInt("STOCK_BENCH_ROUNDS", 1); ++round) {
        // An empty directory each round makes every import create its cards instead of meeting
        // those of the round before.
        const fs::path data = freshDir("import");
        importS.push_back(seconds([&] {
            const ImportReport r = importCards(DataDir(data), csv);
            // A rejected row would make the import look faster than it is, so the run stops.
            if (!r.problems.empty()) std::abort();
            imported = r.created;
        }));
        // The floor writes exactly the bytes the import left in the card files.
        std::vector<std::pair<std::string, std::string>> files;
        // Reading the files back lies outside both timed parts.
        for (const auto& e : fs::directory_iterator(data / "SkladoveKarty"))
            files.emplace_back(e.path().filename().string(), *readWholeFile(e.path()));
        const fs::path floorDir = freshDir("floor");
        floorS.push_back(seconds([&] { writeFloor(floorDir, files); }));
    }
    std::sort(importS.begin(), importS.end());
    std::sort(floorS.begin(), floorS.end());
    // The middle of the sorted times: the only one for a single round, the third of four for an
    // even number.
    const double a = importS[importS.size() / 2];
    const double b = floorS[floorS.size() / 2];
    // An import of 10,000 cards in 4 s over a floor of 2 s prints 2500 cards/s and a ratio of
    // 2.00.
    std::printf(
        "import of %zu cards: %.2f s (%.0f cards/s); %d card files with one flushed write each: %.2f s; "
        "ratio %.2f (target at most 3)\n",
        imported, a, static_cast<double>(imported) / a, kCards, b, a / b);
}

// 10,000 cards and 200 categories of 50 goods each, as the import leaves them.
const fs::path& shopWithCategories() {
    // The library may call the benchmark several times while it looks for an iteration count; the
    // static keeps the shop from being made again.
    static const fs::path data = [] {
        const fs::path d = freshDir("shop");
        std::string csv = std::string(kCardCsvHeader) + "\r\n";
        for (int i = 0; i < kCards; ++i)
            csv += code(i) + ";Zboží " + std::to_string(i) + ";1;1;1;1;ks;;;0;-\r\n";
        importCards(DataDir(d), csv);
        for (int c = 0; c < 200; ++c) {
            std::vector<std::string> codes;
            // With 10,000 cards the 200 times 50 places hold each card once. With 1,000 cards the
            // remainder wraps round and each card stands in ten categories.
            for (int k = 0; k < 50; ++k)
                codes.push_back(code((c * 50 + k) % kCards));
            writeCategoryCodes(d / "Kategorie" / ("Kategorie " + std::to_string(c) + ".dat"), codes);
        }
        return d;
    }();
    return data;
}

void BM_RebuildWarehouseLists(benchmark::State& state) {
    // The shop is made here, before the loop, and so stays out of the measured time.
    const DataDir dataDir(shopWithCategories());
    const Deployment deployment;
    bench::PlainSecrets secrets;
    Settings settings(dataDir, deployment, secrets);
    bench::NullDialogs dialogs;
    bench::NullHistory history;
    Warehouse warehouse(dataDir, settings, dialogs, history);
    for (auto _ : state) {
        // The same Warehouse serves all iterations, so its first rebuild is averaged with the
        // repeated ones.
        warehouse.rebuildLists();
        benchmark::DoNotOptimize(warehouse.Zbozi.data());
    }
    state.counters["cards"] = static_cast<double>(warehouse.Zbozi.size());
    state.counters["categories"] = static_cast<double>(warehouse.Kategorie.size());
}
BENCHMARK(BM_RebuildWarehouseLists)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs whatever benchmark filter was given, as it is not a registered benchmark.
    importFigures();
    // This path must match the parent built in freshDir, or the directories stay behind.
    fs::remove_all(fs::temp_directory_path() / ("valmorka-stock-bench-" + std::to_string(::getpid())));
    return 0;
}
