// How long the interface thread stops (offscreen): the longest gap between the turns of its event loop
// while the start-up step meets an update server that never answers, and through a year's closing on
// the closing screen, against the 100 ms it may stop.
#include "app/qt_screens.h"
#include "app/system.h"
#include "bench_ports.h"
#include "report_month.h"
#include "reports/closing.h"
#include "reports/tform12.h"
#include "ui/qt_background_work.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

using namespace valmorka;

namespace {

constexpr double kTargetMs = 100;

// The longest time between two turns of the interface thread's event loop since it was made.
class StallMeter {
public:
    StallMeter() {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
        m_timer.start(1);
    }
    void turn() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    double longestMs() const { return static_cast<double>(m_longest) / 1e6; }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Turns the event loop for `ms` milliseconds.
void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A loopback port whose connections the system completes and nobody ever reads or answers.
struct SilentServer {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    SilentServer() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), n);
        ::listen(fd, 16);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~SilentServer() { close(); }
};

void BM_StartupWithSilentUpdateServer(benchmark::State& state) {
    double longest = 0;
    for (auto _ : state) {
        const bench::ScratchDir dir("screen-startup-bench");
        SilentServer server;
        std::ofstream(dir.path / "Nasazeni.cfg")
            << "[Global]\r\nUpdateURL=http://127.0.0.1:" << server.port << "/UpDate.dat\r\n";
        std::ofstream(dir.path / "Valmorka.cfg") << "[Global]\r\nSMTPServer=smtp.example.cz\r\n";
        bench::NullDialogs dialogs;
        bench::NullPrinter printer;
        SystemClock clock;
        bench::NullShell shell;
        bench::PlainSecrets secrets;
        bench::NullHistory history;
        WaitWindowProxy wait;
        QtBackgroundWork work;
        System system(dir.path, dir.path,
                      Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
        Screens screens(system);
        StallMeter meter;
        spin(50);
        system.lifecycle.tick(screens); // the start-up step, as the system timer runs it
        spin(1000);                     // the check waits on the server meanwhile
        const bool stillChecking = system.update.checking();
        longest = meter.longestMs();
        server.close(); // the connection is refused from now on and the check ends
        while (system.update.checking())
            spin(10);
        state.SetIterationTime(longest / 1000);
        state.counters["checking_after_1s"] = stillChecking;
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["target_ms"] = kTargetMs;
}
BENCHMARK(BM_StartupWithSilentUpdateServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// "Uzavřít" over a year (108,000 receipts, 540,000 items, 100,000 cards) on the closing screen, without
// mail: generation, the small report, the nine exports and the commit, the generation of the empty
// period after it.
void BM_CloseYearOnScreen(benchmark::State& state) {
    const bench::ScratchDir dir("screen-close-year-bench");
    bench::writeYear(dir.path);
    bench::NullDialogs dialogs;
    bench::NullPrinter printer;
    SystemClock clock;
    bench::NullShell shell;
    bench::PlainSecrets secrets;
    bench::NullHistory history;
    WaitWindowProxy wait;
    QtBackgroundWork work;
    System system(dir.path, dir.path, Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
    Screens screens(system);
    TForm12* form = screens.form12();
    form->show();
    spin(50);
    double longest = 0, total = 0;
    for (auto _ : state) {
        StallMeter meter;
        spin(20);
        const auto t0 = std::chrono::steady_clock::now();
        try {
            form->closing().closePeriod(false);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        meter.turn();
        total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        longest = meter.longestMs();
        state.SetIterationTime(longest / 1000);
    }
    state.counters["close_s"] = total;
    state.counters["longest_stall_ms"] = longest;
    state.counters["target_ms"] = kTargetMs;
}
BENCHMARK(BM_CloseYearOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
