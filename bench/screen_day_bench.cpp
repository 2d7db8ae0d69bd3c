// A till over 100,000 stock cards in 1,000 categories (offscreen): from nothing to the till shown and
// painted, then the memory the program holds after a day of 1,000 scans and 300 checkouts made on the
// till screen.
#include "app/qt_screens.h"
#include "app/system.h"
#include "bench_ports.h"
#include "report_month.h"
#include "store/atomic_file.h"
#include "till/checkout.h"
#include "till/tform2.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace valmorka;

namespace {

// A figure of /proc/self/status in megabytes ("VmRSS:", "VmHWM:").
double statusMb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says at every window that it cannot raise it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    const bench::ScratchDir dir("screen-day-bench");
    // The shop is made by a child, so that its memory does not count in the till's.
    if (const pid_t child = ::fork(); child == 0) {
        bench::writeShop(dir.path);
        replaceFileAtomically(dir.path / "Valmorka.cfg",
                              "[Global]\r\nSMTPServer=smtp.example.cz\r\nProdejMinus=1\r\n");
        ::_exit(0);
    } else {
        int status = 0;
        ::waitpid(child, &status, 0);
    }

    bench::NullDialogs dialogs;
    bench::NullPrinter printer;
    SystemClock clock;
    bench::NullShell shell;
    bench::PlainSecrets secrets;
    bench::NullHistory history;
    WaitWindowProxy wait;
    InlineWork work;
    const Ports ports{dialogs, printer, clock, shell, secrets, history, wait, work};
    // A start to the till laid out and painted at 1024 x 768. The first of the process, in an empty
    // shop, pays what Qt sets up once (fonts, style); then five over the shop, whose median counts; the
    // day runs on a sixth.
    auto start = [&](const std::filesystem::path& data) {
        auto system = std::make_unique<System>(data, data, ports);
        auto screens = std::make_unique<Screens>(*system);
        system->lifecycle.tick(*screens); // the start-up step, as the system timer runs it
        screens->form2()->resize(1024, 768);
        QApplication::processEvents();
        screens->form2()->repaint();
        return std::pair{std::move(system), std::move(screens)};
    };
    auto timed = [&](const std::filesystem::path& data) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto started = start(data);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    double emptyMs = 0;
    {
        const bench::ScratchDir empty("screen-day-bench-empty");
        replaceFileAtomically(empty.path / "Valmorka.cfg", "[Global]\r\nSMTPServer=smtp.example.cz\r\n");
        emptyMs = timed(empty.path);
    }
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i)
        starts.push_back(timed(dir.path));
    std::sort(starts.begin(), starts.end());
    const double startMs = starts[2];
    auto [systemOwner, screensOwner] = start(dir.path);
    System& system = *systemOwner;
    TForm2* till = screensOwner->form2();
    const double startRss = statusMb("VmRSS:");

    // 1,000 scans into the code field and 300 checkouts among them, the goods spread over the cards.
    QLineEdit* code = till->findChild<QComboBox*>(QStringLiteral("EAN"))->lineEdit();
    int checkouts = 0;
    for (int i = 0; i < 1000; ++i) {
        code->setText(QString::fromStdString("859" + std::to_string(4000000 + (i * 97) % 100000)));
        till->EANKeyPress();
        QApplication::processEvents();
        if ((i + 1) * 300 / 1000 != i * 300 / 1000) {
            system.checkout.ZaplacenoButClick();
            ++checkouts;
            QApplication::processEvents();
        }
    }
    till->repaint();
    const double dayRss = statusMb("VmRSS:");

    std::printf("start to the till shown with 100,000 cards and 1,000 categories: median of five %.0f ms "
                "(%.0f-%.0f ms; target at most 150 ms); before them the first start of the process, in an "
                "empty shop: %.0f ms\n",
                startMs, starts.front(), starts.back(), emptyMs);
    std::printf("memory after 1,000 scans and %d checkouts: %.0f MB resident (target at most 80 MB); at the "
                "start %.0f MB, peak %.0f MB\n",
                checkouts, dayRss, startRss, statusMb("VmHWM:"));
    return checkouts == 300 ? 0 : 1;
}
