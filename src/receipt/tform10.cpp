#include "receipt/tform10.h"

#include "app/qt_screens.h"
#include "app/system.h"
#include "ui/qt_text.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace valmorka {

TForm10::TForm10(System& system, Screens& screens) : m_system(system), m_screens(screens) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("Čekáme na EET..."));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(484, 95);
    m_titulek = new QLabel(QStringLiteral("Čekáme na EET..."), this);
    m_titulek->setObjectName(QStringLiteral("Titulek"));
    m_titulek->setAlignment(Qt::AlignCenter);
    QFont font = m_titulek->font();
    font.setPixelSize(32);
    font.setBold(true);
    m_titulek->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_titulek);
}

void TForm10::show(const std::string& text) {
    m_titulek->setText(qs(text));
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    QWidget::show();
    raise();
    repaint();
}

void TForm10::repaint() {
    QWidget::repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm10::close() { QWidget::close(); }

} // namespace valmorka
