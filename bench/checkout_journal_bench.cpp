// A checkout of a 5-line account with a sales journal of 100,000 lines against the same with 100 lines
// (the floor): the journal is appended to in place, so the time and the bytes read per checkout must
// not grow with it.
#include "app/system.h"
#include "bench_ports.h"
#include "store/atomic_file.h"
#include "store/list_file.h"
#include "till/checkout.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

// What the process has read so far, by any read call.
uint64_t bytesRead() {
    // The file holds pairs such as "rchar: 1234", read as a word and a number until the right key
    // turns up. If it can't be opened the loop never runs and the result is 0, which makes the
    // byte figures 0 as well.
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// Medians over the rounds of one journal size, per checkout.
struct Figures {
    double ms = 0;
    double bytes = 0;
};

// Builds a shop of its own for the given journal length, times 41 checkouts in it and returns
// their medians.
Figures checkouts(int journalLines) {
    const bench::ScratchDir dir("checkout-journal-bench-" + std::to_string(journalLines));
    fs::create_directories(dir.path / "SkladoveKarty");
    fs::create_directories(dir.path / "Reports");
    std::vector<std::string> journal;
    // Only the paths go into the journal; the archived files they name aren't created. Starting at
    // 100000 keeps each number at six digits, so the lines are equally long.
    for (int i = 0; i < journalLines; ++i)
        journal.push_back((dir.path / "Archiv/2023/10/01" / (std::to_string(100000 + i) + ".dat")).string());
    writeListFile(dir.path / "Reports/NextReport.dat", journal);
    std::string account = "[Data]\r\nPolozek=5\r\n";
    for (int i = 1; i <= 5; ++i)
        account += "[Data" + std::to_string(i) + "]\r\nKusu=1\r\nEAN=859400" + std::to_string(i) +
                   "\r\nJmeno=Rohl\xEDk\r\nCena=3,5\r\nDPH=1\r\nDateTime=1700000000\r\n";

    // The ports are declared before the System that uses them, so they are destroyed after it.
    bench::NullDialogs dialogs;
    bench::NullPrinter printer;
    SystemClock clock;
    bench::NullShell shell;
    bench::PlainSecrets secrets;
    bench::NullHistory history;
    WaitWindowProxy wait;
    InlineWork work;
    System system(dir.path, dir.path, Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
    std::vector<double> ms;
    std::vector<double> read;
    for (int round = 0; round < 41; ++round) {
        // Each round starts from the same five lines, written and selected before the clock
        // starts.
        replaceFileAtomically(dir.path / "Ucet1.dat", account);
        system.till.selectAccount(1);
        // Read before the start time and again after the elapsed time is stored, so reading the
        // counter isn't timed.
        const uint64_t r0 = bytesRead();
        const auto t0 = std::chrono::steady_clock::now();
        system.checkout.ZaplacenoButClick();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        read.push_back(static_cast<double>(bytesRead() - r0));
    }
    const auto median = [](std::vector<double>& v) {
        // Reorders the caller's vector, which is fine as its order no longer matters. Of 41 values
        // index 20 is the true middle.
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    // Each checkout must have added one line: 100 at the start and 41 rounds give 141. A mismatch
    // is reported on stderr, but the figures are still returned.
    const size_t lines = readListFile(dir.path / "Reports/NextReport.dat")->size();
    if (lines != static_cast<size_t>(journalLines) + ms.size())
        std::fprintf(stderr, "the journal has %zu lines, not %zu\n", lines, journalLines + ms.size());
    return {median(ms), median(read)};
}

} // namespace

int main() {
    const Figures small = checkouts(100);
    const Figures large = checkouts(100'000);
    std::printf("checkout with a 100,000-line journal: median %.2f ms, %.0f bytes read; floor (100-line "
                "journal) %.2f ms, %.0f bytes read: %+.2f ms (target: no growth with the journal; checkout "
                "at most 20 ms)\n",
                large.ms, large.bytes, small.ms, small.bytes, large.ms - small.ms);
    // The targets are only printed; missing them doesn't change the exit status.
    return 0;
}
