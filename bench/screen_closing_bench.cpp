// The closing screen over a month of sales: from "Vygenerovat" until the three grids are loaded and
// painted, against the generation alone (offscreen).
#include "app/qt_screens.h"
#include "app/system.h"
#include "bench_ports.h"
#include "report_month.h"
#include "reports/closing.h"
#include "reports/closing_reports.h"
#include "reports/report_file.h"
#include "reports/tform12.h"
#include "ui/preview_window.h"
#include "ui/qt_document.h"

#include <QApplication>
#include <QPrinter>
#include <QTabWidget>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace valmorka;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A month of sales in a scratch directory, with the program's parts over ports that show nothing.
struct MonthShop {
    explicit MonthShop(const std::string& name) : dir(name) { bench::writeMonth(dir.path); }

    bench::ScratchDir dir;
    bench::NullDialogs dialogs;
    bench::NullPrinter printer;
    SystemClock clock;
    bench::NullShell shell;
    bench::PlainSecrets secrets;
    bench::NullHistory history;
    WaitWindowProxy wait;
    InlineWork work;
    System system{dir.path, dir.path, Ports{dialogs, printer, clock, shell, secrets, history, wait, work}};
};

void BM_ClosingScreenShowsTheMonth(benchmark::State& state) {
    MonthShop shop("screen-closing-bench");
    System& system = shop.system;
    Screens screens(system);
    TForm12* form = screens.form12();
    form->show();
    auto* pages = form->findChild<QTabWidget*>(QStringLiteral("Stranky"));
    double screen = 0, core = 0;
    int rounds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ClosingSummary summary;
        generateClosingReports(ClosingInputs{system.dataDir, system.settings.values}, summary, nullptr);
        core += seconds(t0);

        t0 = std::chrono::steady_clock::now();
        form->VygenerovatButClick();
        for (int p = 0; p < 3; ++p) {
            pages->setCurrentIndex(p);
            form->repaint();
        }
        const double s = seconds(t0);
        screen += s;
        state.SetIterationTime(s);
        ++rounds;
    }
    state.counters["rows"] =
        form->findChild<QTableView*>(QStringLiteral("PohybZboziGrid"))->model()->rowCount();
    state.counters["generate_s"] = core / rounds;
    state.counters["screen_s"] = screen / rounds;
    state.counters["further_s"] = (screen - core) / rounds;
}
BENCHMARK(BM_ClosingScreenShowsTheMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// "Uzavřít" over the month, without mail: the generation again, the small report printed, the ten
// copies written and committed with the closing record and the end of the journal. One round: a closing
// empties the period.
void BM_CloseMonth(benchmark::State& state) {
    MonthShop shop("screen-close-bench");
    Closing closing(ReportPorts{shop.system.dataDir, shop.system.settings, shop.dialogs, shop.printer,
                                shop.clock, shop.wait, shop.system.mail, shop.work});
    closing.VygenerovatButClick();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        closing.closePeriod(false);
        total = seconds(t0);
        state.SetIterationTime(total);
    }
    state.counters["close_s"] = total;
}
BENCHMARK(BM_CloseMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The print preview of the month's movement: every page laid out, as "Tisk" shows it.
void BM_PreviewMonthMovement(benchmark::State& state) {
    const bench::ScratchDir dir("screen-preview-bench");
    bench::writeMonth(dir.path);
    ClosingSummary summary;
    generateClosingReports(ClosingInputs{DataDir(dir.path), Config{}}, summary, nullptr);
    const Table movement = ReportFile(dir.path, Report::Movement).readTable().value();
    const Document document{"Pohyb Zboží", movement, {}};
    int pages = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        orientFor(printer, document);
        bench::NullDialogs dialogs;
        PreviewWindow window(document, printer, dialogs);
        pages = window.pageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PreviewMonthMovement)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
