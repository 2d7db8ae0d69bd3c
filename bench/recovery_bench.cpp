// Start-up recovery of a checkout that was killed right after its intent reached the disk (none of
// its files changed yet): a 100-line account, a journal of 10,000 lines, 10,000 stock cards. Prints the
// median time of recoverDataDir, the target being at most 50 ms.
#include "app/system.h"
#include "bench_ports.h"
#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/fault_injection.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "till/checkout.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

// The time is fixed at 14 November 2023, so every killed checkout sees the same moment, and its
// date falls in the Archiv/2023/11 directory that main clears between rounds.
class Clock2023 : public Clock {
public:
    LocalDateTime now() override { return SekundyNaDatum(1'700'000'000); }
    std::unique_ptr<Ticker> makeTicker(std::function<void()>) override {
        return std::make_unique<IdleTicker>();
    }
};

// Lays out the data directory from nothing: the journal, the cards and the account. The journal's
// paths are only names, with no files behind them.
void prepare(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir / "Reports");
    fs::create_directories(dir / "SkladoveKarty");
    std::vector<std::string> journal;
    for (int i = 0; i < 10'000; ++i)
        journal.push_back((dir / "Archiv/2023/10/01" / (std::to_string(100000 + i) + ".dat")).string());
    writeListFile(dir / "Reports/NextReport.dat", journal);
    // The codes run from 8594000000 to 8594009999. The account uses the offsets 1 to 100, so each
    // of its lines has a card. The literal is too large for a 32-bit int and takes a wider type,
    // so the sum does not overflow.
    for (int i = 0; i < 10'000; ++i)
        replaceFileAtomically(dir / "SkladoveKarty" / (std::to_string(8594000000 + i) + ".dat"),
                              "[Global]\r\nJmeno=Zboží\r\nCena=3,5\r\nSkladem=100\r\n");
    RecordFile(dir / "Ucet1.dat").edit([](RecordDocument& doc) {
        doc.writeInteger("Data", "Polozek", 100);
        for (int i = 1; i <= 100; ++i) {
            const std::string s = "Data" + std::to_string(i);
            doc.writeText(s, "Kusu", "1");
            doc.writeText(s, "EAN", std::to_string(8594000000 + i));
            doc.writeText(s, "Jmeno", "Rohlík tukový " + std::to_string(i));
            doc.writeText(s, "Cena", "3,5");
            doc.writeText(s, "DPH", "1");
            doc.writeText(s, "DateTime", "1700000000");
        }
    });
}

// Runs in the forked child, where the call set by killAtDataFileCall may end it at any point
// before it returns.
void checkout(const fs::path& dir) {
    bench::NullDialogs dialogs;
    bench::NullPrinter printer;
    Clock2023 clock;
    bench::NullShell shell;
    bench::PlainSecrets secrets;
    bench::NullHistory history;
    WaitWindowProxy wait;
    InlineWork work;
    System system(dir, dir, Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
    system.till.selectAccount(1);
    system.checkout.ZaplacenoButClick();
}

// The data directory's small files as they stand, to put them back before each round.
std::map<fs::path, std::string> smallFiles(const fs::path& dir) {
    std::map<fs::path, std::string> out;
    // A file that does not exist gets no entry, so putting the map back leaves such a file as it
    // is.
    for (const char* f : {"Ucet1.dat", "Reports/NextReport.dat", "Valmorka.cfg", "LastReceipt.txt"}) {
        if (auto bytes = readWholeFile(dir / f)) out[dir / f] = *bytes;
    }
    return out;
}

} // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("valmorka-recovery-bench-" + std::to_string(::getpid()));
    prepare(dir);
    const auto before = smallFiles(dir);

    // Kill a checkout at each call in turn until its intent is on disk and nothing else has changed.
    std::string intent;
    // An early kill leaves no intent, so n grows by one until the first call at which the
    // condition at the end of the loop holds.
    for (int n = 1; intent.empty(); ++n) {
        // The child before may have changed some of these files, and each attempt must start from
        // the same state.
        for (const auto& [file, bytes] : before)
            replaceFileAtomically(file, bytes);
        const pid_t child = ::fork();
        // The kill is armed only in the child, so the parent's own file writes are not affected.
        // _exit leaves without running the parent's exit handlers or flushing its copied output
        // buffers.
        if (child == 0) {
            killAtDataFileCall(n);
            checkout(dir);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A killed child ends by a signal and does not count as exited. A normal exit means that n
        // has passed the checkout's last call, so higher values would find nothing either.
        if (WIFEXITED(status)) {
            std::fprintf(stderr, "the checkout ran to its end without an intent on disk\n");
            return 1;
        }
        const std::string bytes = readWholeFile(intentFile(dir)).value_or("");
        // Both must hold: the intent parses, and the account still has its old bytes. The second
        // condition rules out a checkout that had already begun to change its files.
        if (parseIntentFiles(bytes) && readWholeFile(dir / "Ucet1.dat") == before.at(dir / "Ucet1.dat"))
            intent = bytes;
    }
    // Taken while the directory still stands as the kill left it; the rounds below restore this
    // state, not the one in before.
    const auto interrupted = smallFiles(dir);
    // The staged files the intent names, to put back with it before each round.
    std::map<fs::path, std::string> staged;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file() && isStagedFileName(e.path().filename().string()))
            staged[e.path()] = *readWholeFile(e.path());
    }

    std::vector<double> ms;
    std::string completed;
    // A completed recovery uses up the state it starts from, so each round rebuilds it outside the
    // timer.
    for (int round = 0; round < 51; ++round) {
        for (const auto& [file, bytes] : interrupted)
            replaceFileAtomically(file, bytes);
        // Must come before the staged files are written, since any of them under this directory
        // would be deleted with it; their parent directories are then created again.
        fs::remove_all(dir / "Archiv/2023/11");
        for (const auto& [file, bytes] : staged) {
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        }
        // The intent goes back last, once the files it names are in place.
        replaceFileAtomically(intentFile(dir), intent);
        const auto t0 = std::chrono::steady_clock::now();
        const RecoveryReport report = recoverDataDir(DataDir(dir));
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        completed = report.completed;
    }
    // The part that every start pays, with nothing to complete: the search for temporary files.
    std::vector<double> idle;
    // The last round above has completed its checkout, so these calls find no intent left.
    for (int round = 0; round < 21; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        (void)recoverDataDir(DataDir(dir));
        idle.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // nth_element puts only the middle element in its place, index 10 of 21 here and 25 of 51
    // below, so the prints must use the same index.
    std::nth_element(idle.begin(), idle.begin() + static_cast<long>(idle.size() / 2), idle.end());
    std::nth_element(ms.begin(), ms.begin() + static_cast<long>(ms.size() / 2), ms.end());
    std::printf("start-up check with nothing to complete: median %.2f ms\n", idle[idle.size() / 2]);
    std::printf("start-up recovery of an interrupted checkout (%s; 100-line account, 10,000-line journal, "
                "10,000 cards): median %.2f ms (target at most 50 ms)\n",
                completed.c_str(), ms[ms.size() / 2]);
    fs::remove_all(dir);
    // An empty name means that the last round completed nothing, so its times do not measure a
    // recovery and the program reports failure.
    return completed.empty() ? 1 : 0;
}
