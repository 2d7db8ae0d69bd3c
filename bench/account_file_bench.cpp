// Reading a month of archived accounts as the closing reports do: 9,000 files of four lines each, every
// file read once with all its lines.
#include "store/account_file.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

constexpr int kAccounts = 9000;
constexpr int kLines = 4;

// Written once, removed when the program ends.
struct ArchivedMonth {
    // The process id in the name keeps two runs at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("valmorka-bench-archive-" + std::to_string(::getpid()));
    std::vector<fs::path> files;

    ArchivedMonth() {
        fs::create_directories(dir);
        for (int a = 0; a < kAccounts; ++a) {
            std::string text = "[Data]\r\nPolozek=" + std::to_string(kLines) + "\r\n";
            // Sections count from 1 up to the number in Polozek. The EAN repeats every 500
            // accounts: account 0 and account 500 both get 8594000, account 499 gets 859400499.
            for (int i = 1; i <= kLines; ++i)
                text += "[Data" + std::to_string(i) + "]\r\nKusu=1,5\r\nEAN=859400" +
                        std::to_string(a % 500) +
                        "\r\nJmeno=Rohl\xEDk tukov\xFD\r\nCena=3,5\r\nDPH=1\r\nDateTime=1488378185\r\n";
            files.push_back(dir / (std::to_string(a) + ".dat"));
            // Binary mode keeps the \r\n pairs as written. The unnamed stream closes at the end of
            // the statement, so no file stays open.
            std::ofstream(files.back(), std::ios::binary) << text;
        }
    }
    ~ArchivedMonth() {
        // With an error code a failed removal is ignored; an exception leaving the destructor
        // would end the program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const std::vector<fs::path>& archivedMonth() {
    static const ArchivedMonth month;
    return month.files;
}

void BM_ReadMonthOfArchivedAccounts(benchmark::State& state) {
    // The first call writes the 9,000 files, so it has to stay ahead of the timed loop.
    const auto& files = archivedMonth();
    AccountLine defaults;
    defaults.EAN = "NOEAN";
    defaults.Jmeno = "?";
    defaults.Cena = "0";
    defaults.DPH = 1;
    int64_t items = 0;
    for (auto _ : state) {
        Amount total;
        for (const auto& f : files) {
            for (const AccountLine& line : AccountFile(f).lines(defaults)) {
                total += line.Kusu * line.storedPrice(Amount());
                // Counts on across iterations, as SetItemsProcessed wants the sum for the whole
                // run: 9,000 files of 4 lines add 36,000 per iteration.
                ++items;
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["accounts"] = kAccounts;
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_ReadMonthOfArchivedAccounts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
