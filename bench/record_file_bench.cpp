// Record-file figures: parsing throughput on a 1 MB file, reading one key from it, and the cost of
// the atomic flushed replace against a plain write + fsync + rename of the same bytes.
#include "store/atomic_file.h"
#include "store/record_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

// The static is initialised on the first call, which also creates the directory; later calls only
// return the path. After main has removed the directory, a further call would not create it again.
fs::path benchDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("valmorka-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// About 1 MB: 5,000 sections of account-like lines, Windows-1250 text.
std::string megabyteFile() {
    std::string s;
    // The size is tested before each section is added, so the text ends with a whole section and
    // slightly over 1,000,000 bytes.
    for (int i = 1; s.size() < 1'000'000; ++i) {
        // A hex escape swallows every hex digit that follows it. \xED ends here because "k" is not
        // one; a letter from a to f in that place would change the byte.
        s += "[Data" + std::to_string(i) +
             "]\r\nKusu=1,5\r\nEAN=8594001234567\r\nJmeno=Rohl\xEDk tukov\xFD\r\n"
             "Cena=3,5\r\nDPH=1\r\nDateTime=1488378185\r\n";
    }
    // This section comes after all the others, which gives BM_ReadLastKeyOfMegabyteFile a key at
    // the very end of the file.
    s += "[Konec]\r\nKlic=Hodnota\r\n";
    return s;
}

// Parsing here means finding every section and key, as listing a whole file does.
void BM_ParseMegabyte(benchmark::State& state) {
    const std::string bytes = megabyteFile();
    for (auto _ : state) {
        const RecordDocument doc = RecordDocument::parse(bytes);
        // Handing over the result keeps the compiler from dropping the work as unused.
        benchmark::DoNotOptimize(doc.sectionNames());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseMegabyte)->Unit(benchmark::kMillisecond);

void BM_ReadLastKeyOfMegabyteFile(benchmark::State& state) {
    const fs::path file = benchDir() / "big.dat";
    replaceFileAtomically(file, megabyteFile());
    const RecordFile f(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.readText("Konec", "Klic", ""));
    // Each iteration counts as the full file size, though only one value is returned, so the
    // throughput compares with that of parsing.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(file)));
}
BENCHMARK(BM_ReadLastKeyOfMegabyteFile)->Unit(benchmark::kMillisecond);

// writeRatio rewrites Skladem in [Global], so that key has to stay in this card.
const std::string kCard =
    "[Global]\r\nJmeno=Rohl\xEDk\r\nCena=3,5\r\nDefaultKusu=1\r\nSazbaDPH=1\r\nPismo=FFFFFF\r\n"
    "Barva=0000FF\r\nSkladem=120\r\nJednotka=ks\r\nPozadovatMnozstvi=0\r\nKategorieVyber=-\r\n";

// The yardstick for the atomic replace. The bytes are flushed before the rename, so that the name
// does not move to data still waiting in the cache. A failed open also ends in the abort, since
// write on descriptor -1 returns -1.
void plainReplace(const fs::path& path, const std::string& bytes) {
    // The temporary file lies beside its target because rename cannot cross file systems.
    const std::string tmp = path.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::fsync(fd);
    ::close(fd);
    ::rename(tmp.c_str(), path.c_str());
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

template <typename F> double micros(F&& op) {
    const auto t0 = std::chrono::steady_clock::now();
    op();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// The two writes alternate, so that drift of the disk affects both alike.
void writeRatio(const char* what, const std::string& content, int rounds) {
    const fs::path ours = benchDir() / "ours.dat";
    const fs::path plain = benchDir() / "plain.dat";
    replaceFileAtomically(ours, content);
    const RecordFile f(ours);
    std::vector<double> oursUs, plainUs;
    for (int i = 0; i < rounds; ++i) {
        // The value changes with every round, so each write stores new content. The time covers
        // everything writeText does, while the plain write below gets its bytes ready made.
        oursUs.push_back(micros([&] { f.writeText("Global", "Skladem", std::to_string(i)); }));
        // Read back outside both timers, so the plain write stores the bytes the round has just
        // produced.
        const std::string after = RecordFile(ours).load().serialize();
        plainUs.push_back(micros([&] { plainReplace(plain, after); }));
    }
    // The printed ratio is a / b: 2.00 would mean that the atomic replace takes twice as long as
    // the plain one.
    const double a = median(oursUs);
    const double b = median(plainUs);
    std::printf("write one key, %s (%zu bytes): atomic replace %.1f us, plain write+fsync+rename %.1f us, "
                "ratio %.2f\n",
                what, fs::file_size(ours), a, b, a / b);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    writeRatio("stock card", kCard, 301);
    // The generated text has no [Global] section, so one is put in front for writeRatio to change.
    writeRatio("1 MB file", "[Global]\r\nSkladem=0\r\n" + megabyteFile(), 51);
    fs::remove_all(benchDir());
    return 0;
}
