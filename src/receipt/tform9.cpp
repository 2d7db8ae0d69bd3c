/*
 * Shows the state of ReceiptWindow as a read-only form. Each change notice runs refresh, which
 * copies text and visibility into the widgets; closing the form goes the other way, through
 * ReceiptWindow::hide.
 */
#include "receipt/tform9.h"

#include "receipt/receipt_window.h"
#include "ui/qt_text.h"
#include "ui/screen_area.h"
#include "ui/touch_button.h"
#include "ui/window_close.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace valmorka {

TForm9::TForm9(ReceiptWindow& window) : m_window(window) {
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Účtenka"));
    setWindowFlags(Qt::Window);
    // It shows what is printed; the keyboard stays with the till, where the next scan goes.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_ucet = new QPlainTextEdit(this);
    m_ucet->setObjectName(QStringLiteral("Ucet"));
    m_ucet->setReadOnly(true);
    m_ucet->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_ucet->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_ucet);
    layout->addWidget(closeButton(*this), 0, Qt::AlignRight);
    closeOnEscape(*this);
    keepOnScreen(*this);
    const QFontMetrics metrics(m_ucet->font());
    resize(metrics.horizontalAdvance(QLatin1Char('0')) * 60 + 40, 600);
    m_shown = m_window.changes.subscribe([this](Changes::Parts) { refresh(); });
    // Takes over what was set before the subscription began.
    refresh();
}

TForm9::~TForm9() = default;

// Without hide the flag would stay true, and the next refresh would open the closed form again.
void TForm9::closeEvent(QCloseEvent* event) {
    event->accept();
    m_window.hide();
}

void TForm9::refresh() {
    const ReceiptWindow& window = m_window;
    QStringList lines;
    for (const auto& line : window.Ucet())
        lines.push_back(qs(line));
    const QString text = lines.join(QLatin1Char('\n'));
    // Setting equal text again would needlessly reset the cursor and scroll position.
    if (m_ucet->toPlainText() != text) m_ucet->setPlainText(text);
    // Stops here when both sides agree, so a text change alone does not touch the form's
    // visibility.
    if (window.visible() == isVisible()) return;
    setVisible(window.visible());
}

} // namespace valmorka
