// A scan into an account of N lines on the till screen (offscreen): from Enter in the code field until
// the list is laid out and painted, against the core's own part (the card and account written, the
// account listed) measured in the same run.
#include "app/qt_screens.h"
#include "app/system.h"
#include "bench_ports.h"
#include "store/atomic_file.h"
#include "till/tform2.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace valmorka;

namespace {

// Each round starts twice from the same freshly written account and sells the same code, once
// through the till object alone and once through the form's own handler, followed by layout and
// painting. The difference between the two sums is what the screen adds. TillShop builds the whole
// program over a scratch directory and runs the start-up step, so the form must be fetched only
// after its constructor has finished. Its account() has to run before each half, because a sale
// changes the account it is measured on.
double ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

struct TillShop {
    bench::ScratchDir dir{"screen-till-bench"};
    bench::NullDialogs dialogs;
    bench::NullPrinter printer;
    SystemClock clock;
    bench::NullShell shell;
    bench::PlainSecrets secrets;
    bench::NullHistory history;
    WaitWindowProxy wait;
    InlineWork work;
    // Declared after the ports and before the screens: members are destroyed in reverse, so the
    // screens go first, then the system they refer to, then the ports.
    std::unique_ptr<System> system;
    std::unique_ptr<Screens> screens;

    TillShop() {
        std::filesystem::create_directories(dir.path / "SkladoveKarty");
        std::filesystem::create_directories(dir.path / "Kategorie");
        replaceFileAtomically(dir.path / "Valmorka.cfg",
                              "[Global]\r\nSMTPServer=smtp.example.cz\r\nProdejMinus=1\r\n");
        // The escape \xED ends before k because k is no hexadecimal digit; a following letter from
        // a to f would be swallowed into it. The byte is í in Windows-1250.
        replaceFileAtomically(dir.path / "SkladoveKarty" / "8594001.dat",
                              "[Global]\r\nJmeno=Rohl\xEDk\r\nCena=3,5\r\nDefaultKusu=1\r\nSazbaDPH=1\r\n"
                              "Skladem=100000000\r\nJednotka=ks\r\nPozadovatMnozstvi=0\r\n");
        system = std::make_unique<System>(
            dir.path, dir.path, Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
        screens = std::make_unique<Screens>(*system);
        system->lifecycle.tick(*screens);
        screens->form2()->resize(1024, 768);
        QApplication::processEvents();
    }
    // An account of `lines` lines, each of another price so that no two entries are alike.
    void account(int lines) {
        // account(2) writes Polozek=2 and the sections [Data1] and [Data2], with names ending in 1
        // and 2. The number varies the name, while Cena stays 3,5 throughout.
        std::string text = "[Data]\r\nPolozek=" + std::to_string(lines) + "\r\n";
        for (int i = 1; i <= lines; ++i)
            text += "[Data" + std::to_string(i) + "]\r\nKusu=1\r\nEAN=8594001\r\nJmeno=Rohl\xEDk " +
                    std::to_string(i) + "\r\nCena=3,5\r\nDPH=1\r\nDateTime=1488378185\r\n";
        replaceFileAtomically(dir.path / "Ucet1.dat", text);
        system->till.NacistUcet();
        // The loaded list is laid out and painted here, so that this work is not left over for the
        // timed scan.
        settle();
    }
    void settle() {
        QApplication::processEvents();
        // repaint() paints at once, where update() would only queue it; the events before it let
        // pending layout finish first.
        screens->form2()->repaint();
    }
};

void BM_ScanIntoAccountOnScreen(benchmark::State& state) {
    TillShop shop;
    TForm2* form = shop.screens->form2();
    QLineEdit* ean = form->findChild<QComboBox*>(QStringLiteral("EAN"))->lineEdit();
    const int lines = static_cast<int>(state.range(0));
    double screen = 0, core = 0;
    int rounds = 0;
    for (auto _ : state) {
        // The core alone.
        state.PauseTiming();
        shop.account(lines);
        shop.system->till.setEAN("8594001");
        auto t0 = std::chrono::steady_clock::now();
        shop.system->till.EANEnter();
        core += ms(t0);
        // The same scan from the code field to the painted list.
        shop.account(lines);
        ean->setText(QStringLiteral("8594001"));
        state.ResumeTiming();
        t0 = std::chrono::steady_clock::now();
        form->EANKeyPress();
        shop.settle();
        const double s = ms(t0);
        // The library takes seconds: a scan of 12 ms is passed as 0.012. Only this manual time is
        // reported as the benchmark's own.
        state.SetIterationTime(s / 1000);
        screen += s;
        ++rounds;
    }
    state.counters["rows"] = form->findChild<QListWidget*>(QStringLiteral("UctenkaViditelna"))->count();
    state.counters["screen_ms"] = screen / rounds;
    state.counters["core_ms"] = core / rounds;
    // With 400 ms on screen and 150 ms in the core over 10 rounds, this gives 25 ms a scan.
    state.counters["further_ms"] = (screen - core) / rounds;
    // Zero means that no target applies at this size: 10,000 lines have only the further target,
    // 100 lines only the whole-screen one.
    state.counters["target_further_ms"] = lines >= 10000 ? 30 : 0;
    state.counters["target_screen_ms"] = lines <= 100 ? 10 : 0;
}
BENCHMARK(BM_ScanIntoAccountOnScreen)
    ->Arg(100)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin when it is made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
