#include "app/tform1.h"

#include "app/qt_screens.h"
#include "app/system.h"
#include "store/errors.h"
#include "ui/qt_guard.h"
#include "ui/qt_text.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QTimer>

#include <unistd.h>

namespace valmorka {

TForm1::TForm1(System& system, Screens& screens) : m_system(system), m_screens(screens) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Bralix - Valmorka"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(586, 277);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    auto* name = new QLabel(QStringLiteral("Valmorka"), this);
    name->setObjectName(QStringLiteral("Nazev"));
    QFont big = name->font();
    big.setPixelSize(64);
    big.setBold(true);
    name->setFont(big);
    name->setGeometry(200, 50, 370, 90);

    auto* version = new QLabel(qs(kVersion), this);
    version->setObjectName(QStringLiteral("Verze"));
    QFont vf = version->font();
    vf.setPixelSize(18);
    version->setFont(vf);
    version->setGeometry(205, 140, 200, 28);

    m_contactPicture = new QLabel(QStringLiteral("☎"), this);
    m_contactPicture->setObjectName(QStringLiteral("AdvReflectionImage1"));
    QFont pf = m_contactPicture->font();
    pf.setPixelSize(26);
    m_contactPicture->setFont(pf);
    m_contactPicture->setGeometry(24, 212, 36, 40);
    m_contactPicture->setCursor(Qt::PointingHandCursor);

    m_contact = new QLabel(qs(system.deployment.contactText), this);
    m_contact->setObjectName(QStringLiteral("Kontakt"));
    m_contact->setGeometry(66, 212, 500, 40);
    m_contact->setWordWrap(true);
    m_contact->setCursor(Qt::PointingHandCursor);

    m_backHint = new QLabel(QStringLiteral("Klepnutím se vrátíte k pokladně"), this);
    m_backHint->setObjectName(QStringLiteral("Zpet"));
    QFont hf = m_backHint->font();
    hf.setPixelSize(16);
    m_backHint->setFont(hf);
    m_backHint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_backHint->setGeometry(260, 8, 300, 30);
    m_backHint->hide();

    // 1. The window shape and its opacity.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 586, 277), 20, 20);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    setWindowOpacity(200.0 / 255.0);

    // 2. Errors that escape handlers go to the error log from now on.
    ErrorReporter::install(&system.errorLog);

    // 3. The data directory is the current directory.
    if (::chdir(system.dataDir.root().c_str()) != 0)
        throw InOutError("Nelze přejít do adresáře " + system.dataDir.SystemDir());

    // 4. The EET client is held by the system (System::eet) for the whole run.

    // 5. The timer starts in "START" with 1 ms.
    // The clock's ticker has no object of its own; this one, never started, names the system timer
    // in the error log as its timer always did.
    auto* timerName = new QTimer(this);
    timerName->setObjectName(QStringLiteral("SystemovyTimer"));
    m_timer = system.ports.clock.makeTicker(guarded(timerName, [this] { SystemovyTimerTimer(); }));
    m_timer->setInterval(system.lifecycle.intervalMs());
    m_timer->start();

    // 6. The mail sender's lists start empty.
    system.mail.clearLists();

    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

QString TForm1::SystemDir() const {
    return qs(m_system.dataDir.SystemDir());
}

void TForm1::SystemovyTimerTimer() {
    m_system.lifecycle.tick(m_screens);
}

bool TForm1::isAboutBox() const {
    return Back == QStringLiteral("Form2") && m_system.lifecycle.StavSystemu() == "RUN";
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_backHint->setVisible(isAboutBox());
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    raise();
    activateWindow();
}

// The about box is left however it is closed: by a tap, by Esc, or by the window manager (its close
// button, Alt+F4). Hidden without the till, the program would run on with nothing on the screen.
void TForm1::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (isAboutBox()) FormClick();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isAboutBox()) {
        FormClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::mousePressEvent(QMouseEvent* event) {
    QWidget* child = childAt(event->position().toPoint());
    if (child == m_contact || child == m_contactPicture)
        AdvReflectionImage1Click();
    else
        FormClick();
}

void TForm1::FormClick() {
    hide();
    if (Back == QStringLiteral("Form2")) m_screens.showTillAgain();
}

void TForm1::AdvReflectionImage1Click() {
    m_system.ports.shell.openDocument(m_system.deployment.supportWeb);
}

void TForm1::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The product picture: a till with a receipt, drawn so the program needs no image files.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xCC, 0x00));
    p.drawRoundedRect(QRectF(40, 70, 130, 100), 14, 14);
    p.setBrush(QColor(0x33, 0x00, 0xCC));
    p.drawRoundedRect(QRectF(55, 85, 100, 35), 6, 6);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(85, 30, 40, 45));
    p.setBrush(QColor(0x22, 0x22, 0x22));
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c)
            p.drawRoundedRect(QRectF(58 + c * 24, 128 + r * 19, 18, 13), 3, 3);
    }
}

} // namespace valmorka
