#include "receipt/tform10.h"
#include "screens/screen_fixture.h"

#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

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

TEST(WaitWindow, WorkRunsOffTheInterfaceThreadWhileNothingElseCanBeUsed) {
    ScreenFixture f;
    f.startUp();
    TForm10* wait = f.screens->form10();
    wait->show("Probíhá odesílání e-mailu...");
    const auto ui = std::this_thread::get_id();
    std::thread::id worker;
    QWidget* modalMeanwhile = nullptr;
    bool uiKeptRunning = false;
    QObject context;
    QTimer::singleShot(20, &context, [&] {
        uiKeptRunning = true;
        modalMeanwhile = QApplication::activeModalWidget();
    });
    wait->runWhileShown([&] {
        worker = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    EXPECT_NE(worker, ui);
    EXPECT_TRUE(uiKeptRunning);
    EXPECT_EQ(modalMeanwhile, wait);

    EXPECT_THROW(wait->runWhileShown([] { throw std::runtime_error("selhalo"); }), std::runtime_error);
    wait->close();

    // Not shown: the work simply runs here.
    wait->runWhileShown([&] { worker = std::this_thread::get_id(); });
    EXPECT_EQ(worker, ui);
}
