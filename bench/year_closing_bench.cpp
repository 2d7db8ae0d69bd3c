// The closing of a year (108,000 archived receipts, 540,000 items, 100,000 cards): "Uzavřít" without
// mail, from the generation to the commit of the ten copies, against its floor in the same run: every
// archived file read once and the ten copies' bytes written once with their flushes. Also the peak
// memory of the closing and what a start costs before and after it (the commit record left behind).
#include "app/system.h"
#include "bench_ports.h"
#include "report_month.h"
#include "reports/closing.h"
#include "store/atomic_file.h"
#include "store/commit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double medianStart(const fs::path& dir) {
    std::vector<double> s;
    for (int i = 0; i < 11; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        (void)recoverDataDir(DataDir(dir));
        s.push_back(seconds(t0));
    }
    std::nth_element(s.begin(), s.begin() + 5, s.end());
    return s[5];
}

// Every archived file read once, then `sizes` bytes written to as many files, each flushed.
double floorOf(const fs::path& dir, const std::vector<uintmax_t>& sizes) {
    const auto t0 = std::chrono::steady_clock::now();
    uint64_t read = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir / "Archiv")) {
        if (e.is_regular_file()) read += readWholeFile(e.path())->size();
    }
    const fs::path out = dir / "floor";
    fs::create_directories(out);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string bytes(sizes[i], static_cast<char>('a' + read % 7));
        const int fd = ::open((out / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::fsync(fd) != 0)
            std::perror("floor");
        ::close(fd);
    }
    const double s = seconds(t0);
    fs::remove_all(out);
    return s;
}

// Runs the jobs inline as the command line does, noting when each begins and ends and when the
// closing's steps (the copies, then the commit) report their progress.
class TimedWork : public InlineWork {
public:
    struct Mark {
        double at;
        size_t done, total;
        double peakMb;
    };
    void run(const Job& job, const ProgressView& view) override {
        marks.push_back({now(), 0, 0, peakMegabytes()});
        InlineWork::run(job, [&](size_t done, size_t total) {
            marks.push_back({now(), done, total, peakMegabytes()});
            if (view) view(done, total);
        });
        marks.push_back({now(), SIZE_MAX, SIZE_MAX, peakMegabytes()});
    }
    double now() const { return seconds(m_start); }
    std::vector<Mark> marks;

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace

int main() {
    const bench::ScratchDir dir("year-closing-bench");
    // The year is made by a child, so that its memory does not count in the closing's peak.
    if (const pid_t child = ::fork(); child == 0) {
        bench::writeYear(dir.path);
        ::_exit(0);
    } else {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    const double startBefore = medianStart(dir.path);

    bench::NullDialogs dialogs;
    bench::NullPrinter printer;
    SystemClock clock;
    bench::NullShell shell;
    bench::PlainSecrets secrets;
    bench::NullHistory history;
    WaitWindowProxy wait;
    TimedWork work;
    System system{dir.path, dir.path, Ports{dialogs, printer, clock, shell, secrets, history, wait, work}};
    Closing closing(
        ReportPorts{system.dataDir, system.settings, dialogs, printer, clock, wait, system.mail, work});
    const auto t0 = std::chrono::steady_clock::now();
    closing.closePeriod(false);
    const double close = seconds(t0);
    const double peak = peakMegabytes();

    std::vector<uintmax_t> sizes;
    uintmax_t copies = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir.path / "Reports")) {
        if (e.is_regular_file() && e.path().parent_path() != dir.path / "Reports") {
            sizes.push_back(e.file_size());
            copies += sizes.back();
        }
    }
    const double floor = floorOf(dir.path, sizes);
    // The commit of ten copies of those sizes by themselves, written aside and flushed first.
    double commitAlone = 0;
    {
        const fs::path aside = dir.path / "Reports" / ".bench.staging";
        fs::create_directories(aside);
        FileCommit commit(system.dataDir, "kopie");
        for (size_t i = 0; i < sizes.size(); ++i) {
            replaceFileAtomically(aside / std::to_string(i), std::string(sizes[i], 'k'));
            commit.moveIn(dir.path / "Reports" / "bench" / (std::to_string(i) + ".csv"),
                          aside / std::to_string(i));
        }
        const auto c0 = std::chrono::steady_clock::now();
        commit.apply();
        commitAlone = seconds(c0);
        fs::remove_all(aside);
        fs::remove_all(dir.path / "Reports" / "bench");
    }
    const double startAfter = medianStart(dir.path);
    std::error_code ec;
    const uintmax_t intent = fs::file_size(intentFile(dir.path), ec);

    std::printf("year closing (%zu copies, %.1f MB): %.2f s; floor (archive read once, copies written "
                "once and flushed) %.2f s: %.2fx (target at most 2.5x)\n",
                sizes.size(), static_cast<double>(copies) / 1e6, close, floor, close / floor);
    std::printf("peak memory through the closing: %.0f MB (target at most 300 MB)\n", peak);
    // The closing's own steps: the generation's job, then the job of the copies and the commit, whose
    // last step is the commit.
    const TimedWork::Mark* copiesBegin = nullptr;
    const TimedWork::Mark* lastCopy = nullptr;
    const TimedWork::Mark* end = nullptr;
    for (size_t i = 0; i < work.marks.size(); ++i) {
        const auto& m = work.marks[i];
        if (m.total == sizes.size() + 1 && !copiesBegin) copiesBegin = &work.marks[i - 1];
        if (copiesBegin && m.total == sizes.size() + 1 && m.done + 1 == m.total) lastCopy = &m;
        if (lastCopy && !end && m.done == SIZE_MAX) end = &m;
    }
    if (copiesBegin && lastCopy && end) {
        const double begin = work.marks.front().at;
        std::printf("  generation %.2f s (peak %.0f MB), ten copies written %.2f s (peak %.0f MB), commit "
                    "%.2f s (peak %.0f MB), the emptied period generated again %.2f s\n",
                    copiesBegin->at - begin, copiesBegin->peakMb, lastCopy->at - copiesBegin->at,
                    lastCopy->peakMb, end->at - lastCopy->at, end->peakMb, close - (end->at - begin));
    }
    std::printf("  a commit of ten copies of those sizes by itself: %.2f s\n", commitAlone);
    std::printf("start (recovery check) before the closing %.2f ms, after it %.2f ms; commit record left "
                "behind: %ju bytes\n",
                startBefore * 1e3, startAfter * 1e3, ec ? uintmax_t{0} : intent);
    return sizes.size() == 10 ? 0 : 1;
}
