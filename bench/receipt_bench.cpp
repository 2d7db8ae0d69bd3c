// "ZAPLACENO" of a 5-line and a 100-line account with a sales journal of 10,000 lines: composing,
// printing to a capture, closing into the archive, listing the empty account, the receipt number.
// Prints the median of each.
#include "app/system.h"
#include "bench_ports.h"
#include "settings/secret_box.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "till/checkout.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

// Each print replaces the lines of the job before, so only the last receipt stays in memory and
// the printing part of a figure is the copying of its lines.
class CapturePrinter : public TextPrinter {
public:
    std::vector<std::string> lines;
    std::vector<std::string> printerNames() override { return {"Kasa"}; }
    int currentPrinterIndex() override { return 0; }
    void makeSystemDefault(const std::string&) override {}
    void print(const PrintJob& job) override { lines = job.lines; }
    void printRaw(const std::string&, const std::string&) override {}
};

// One closing a second, as at a busy till.
class SteppingClock : public Clock {
public:
    // now() does not advance this by itself: the benchmark loop adds to it, so the time stands
    // still within a checkout.
    int64_t seconds = 1'700'000'000; // 2023-11-14, after the EET cut-off
    LocalDateTime now() override { return SekundyNaDatum(seconds); }
    std::unique_ptr<Ticker> makeTicker(std::function<void()>) override {
        return std::make_unique<IdleTicker>();
    }
};

void writeAccount(const fs::path& file, int lines) {
    RecordFile(file).edit([lines](RecordDocument& doc) {
        doc.writeInteger("Data", "Polozek", lines);
        for (int i = 1; i <= lines; ++i) {
            const std::string s = "Data" + std::to_string(i);
            doc.writeText(s, "Kusu", i % 3 ? "1" : "1,5");
            doc.writeText(s, "EAN", "85940000" + std::to_string(10000 + i));
            doc.writeText(s, "Jmeno", "Rohlík tukový " + std::to_string(i));
            doc.writeText(s, "Cena", "3,5");
            doc.writeText(s, "DPH", std::to_string(1 + i % 3));
            doc.writeText(s, "DateTime", "1700000000");
        }
    });
}

// Works on a copy, because nth_element reorders it. The vector must not be empty, and for an even
// count the upper of the two middle values is returned.
double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double checkoutMedianMs(int accountLines, int rounds) {
    const fs::path dir = fs::temp_directory_path() / ("valmorka-receipt-bench-" + std::to_string(::getpid()));
    // Both calls from main use the same directory name, so each one starts by clearing it.
    fs::remove_all(dir);
    fs::create_directories(dir / "Reports");
    std::vector<std::string> journal;
    // The journal only names these paths; no archived accounts are written behind them.
    for (int i = 0; i < 10'000; ++i)
        journal.push_back(
            (dir / "Archiv" / "2023" / "10" / "01" / (std::to_string(100000 + i) + ".dat")).string());
    writeListFile(dir / "Reports" / "NextReport.dat", journal);

    bench::NullDialogs dialogs;
    CapturePrinter printer;
    SteppingClock clock;
    bench::NullShell shell;
    bench::PlainSecrets secrets;
    bench::NullHistory history;
    WaitWindowProxy wait;
    InlineWork work;
    // The ports are declared before the system and so are destroyed after it.
    System system(dir, dir, Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
    Config& c = system.settings.values;
    c.BezDPH = false;
    c.PouzitDPH = true;
    c.Zaokrouhlovat = true;
    c.TiskUctenky = true;
    // Must match the Ucet1.dat that the loop writes.
    system.till.vybranyucet = "1";

    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        // A checkout empties the account, so every round writes and loads it afresh. This happens
        // before the timer starts and stays out of the figure.
        writeAccount(dir / "Ucet1.dat", accountLines);
        system.till.NacistUcet();
        clock.seconds += 1;
        const auto t0 = std::chrono::steady_clock::now();
        system.checkout.ZaplacenoButClick();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    fs::remove_all(dir);
    return median(ms);
}

} // namespace

int main() {
    // With the odd count of 101 rounds the median is a measured value, the one at sorted index 50.
    for (const int lines : {5, 100}) {
        const double m = checkoutMedianMs(lines, 101);
        std::printf("ZAPLACENO (compose, print to a capture, archive), %d-line account, 10,000-line journal: "
                    "median %.2f ms\n",
                    lines, m);
    }
    return 0;
}
