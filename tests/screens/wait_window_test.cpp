#include "receipt/tform10.h"
#include "screens/screen_fixture.h"
#include "ui/qt_background_work.h"
#include "ui/qt_guard.h"

#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace valmorka;
using namespace valmorka::test;

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace

TEST(WaitWindow, ShowsCentredAndIsPaintedBeforeTheCallerBlocks) {
    ScreenFixture f;
    f.startUp();
    TForm10* wait = f.screens->form10();
    PaintCounter counter;
    wait->Titulek()->installEventFilter(&counter);
    wait->show("Čekáme na EET...");
    // No event loop has run since: whatever was painted, was painted inside show().
    EXPECT_GT(counter.paints, 0);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->size(), QSize(484, 95));
    EXPECT_TRUE(wait->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(wait->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(wait->geometry().center(), wait->screen()->availableGeometry().center());
    EXPECT_EQ(wait->Titulek()->text(), QString::fromUtf8("Čekáme na EET..."));
    EXPECT_TRUE(wait->Titulek()->font().bold());
    EXPECT_EQ(wait->Titulek()->font().pixelSize(), 32);

    // A longer text stays whole, in smaller type where the font needs it.
    const QString mail = QString::fromUtf8("Probíhá odesílání e-mailu...");
    wait->show(mail.toStdString());
    EXPECT_LE(QFontMetrics(wait->Titulek()->font()).horizontalAdvance(mail), 484);
    wait->close();
    EXPECT_FALSE(wait->isVisible());
}

TEST(BackgroundWork, TheJobRunsOffTheInterfaceThreadWhileOnlyPaintingAndProgressReachTheScreens) {
    ScreenFixture f;
    f.startUp();
    TForm10* wait = f.screens->form10();
    wait->show("Probíhá odesílání e-mailu...");
    QtBackgroundWork work;

    // Two timers that fire at every turn of the event loop: a plain one, which shows that the loop
    // turns, and one through a guarded handler, as every handler that reaches the core is.
    std::atomic<int> turns{0};
    int handlerTicks = 0;
    QTimer plain;
    QTimer handler;
    QObject::connect(&plain, &QTimer::timeout, [&] { ++turns; });
    QObject::connect(&handler, &QTimer::timeout, guarded(&handler, [&] { ++handlerTicks; }));
    plain.start(0);
    handler.start(0);

    const auto ui = std::this_thread::get_id();
    std::thread::id worker;
    QWidget* modalMeanwhile = nullptr;
    QTimer::singleShot(0, [&] { modalMeanwhile = QApplication::activeModalWidget(); });
    std::vector<std::pair<size_t, size_t>> shown;
    std::vector<std::thread::id> viewThreads;
    int handlerTicksDuringJob = -1;
    work.run(
        [&](Progress& progress) {
            worker = std::this_thread::get_id();
            for (size_t i = 1; i <= 1000; ++i)
                progress.report(i, 1000);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (turns < 20 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            handlerTicksDuringJob = handlerTicks;
        },
        [&](size_t done, size_t total) {
            shown.emplace_back(done, total);
            viewThreads.push_back(std::this_thread::get_id());
        });
    EXPECT_NE(worker, ui);
    EXPECT_GE(turns.load(), 20);
    EXPECT_EQ(handlerTicksDuringJob, 0);
    EXPECT_EQ(modalMeanwhile, wait);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), (std::pair<size_t, size_t>{1000, 1000}));
    EXPECT_LT(shown.size(), 1000u); // reports are handed over in bunches, not one event each
    for (const auto& id : viewThreads)
        EXPECT_EQ(id, ui);
    QTRY_VERIFY(handlerTicks > 0); // the handlers run again once the job is done

    EXPECT_THROW(work.run([](Progress&) { throw std::runtime_error("selhalo"); }), std::runtime_error);
    wait->close();
}

TEST(WaitWindow, PaintingItRunsNoHandler) {
    ScreenFixture f;
    f.startUp();
    TForm10* wait = f.screens->form10();
    int handlerTicks = 0;
    QTimer handler;
    QObject::connect(&handler, &QTimer::timeout, guarded(&handler, [&] { ++handlerTicks; }));
    handler.start(0);
    wait->show("Čekáme na EET...");
    wait->repaint();
    EXPECT_EQ(handlerTicks, 0);
    wait->close();
    QTRY_VERIFY(handlerTicks > 0);
}
