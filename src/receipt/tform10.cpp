#include "receipt/tform10.h"

#include "ui/input_guard.h"
#include "ui/qt_guard.h"
#include "ui/qt_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace valmorka {

namespace {
// How long a window system may take to map the window before the caller goes on regardless.
constexpr int kExposeWaitMs = 1000;
constexpr int kMargin = 6;
constexpr int kTextPixels = 32;
} // namespace

TForm10::TForm10() {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("Čekáme na EET..."));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(484, 95);
    setAutoFillBackground(true);
    m_titulek = new QLabel(QStringLiteral("Čekáme na EET..."), this);
    m_titulek->setObjectName(QStringLiteral("Titulek"));
    m_titulek->setAlignment(Qt::AlignCenter);
    QFont font = m_titulek->font();
    font.setPixelSize(kTextPixels);
    font.setBold(true);
    m_titulek->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(m_titulek);
}

void TForm10::show(const std::string& text) {
    // 32-pixel bold, or smaller where this system's font would not fit the text into the window.
    QFont font = m_titulek->font();
    const int room = width() - 2 * kMargin;
    for (int pixels = kTextPixels;; --pixels) {
        font.setPixelSize(pixels);
        if (pixels <= 12 || QFontMetrics(font).horizontalAdvance(qs(text)) <= room) break;
    }
    m_titulek->setFont(font);
    m_titulek->setText(qs(text));
    // What is tapped or typed while it shows is for nothing that comes after it.
    if (!m_busy) InputGuard::beginBusy();
    m_busy = true;
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    QWidget::show();
    raise();
    activateWindow();
    // A window system maps a new window asynchronously; paint only once it can be seen. Meanwhile no
    // handler runs: the caller is in the middle of an operation.
    const CoreGate::Closed closed;
    QElapsedTimer waited;
    waited.start();
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs)
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    repaint();
}

void TForm10::repaint() {
    const CoreGate::Closed closed;
    QWidget::repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QGuiApplication::sync();
}

void TForm10::close() {
    QWidget::close();
    if (m_busy) InputGuard::endBusy();
    m_busy = false;
}

void TForm10::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Without a window frame, a border sets it off from what lies behind.
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::WindowText), 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

} // namespace valmorka
