#pragma once

#include "store/changes.h"

#include <QWidget>

class QPlainTextEdit;

namespace valmorka {

class ReceiptWindow;

// The receipt window: shows the receipt text being composed or printed in a fixed-pitch font.
class TForm9 : public QWidget {
    Q_OBJECT
public:
    explicit TForm9(ReceiptWindow& window);
    ~TForm9() override;

    QPlainTextEdit* Ucet() const { return m_ucet; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    ReceiptWindow& m_window;
    QPlainTextEdit* m_ucet;
    Changes::Subscription m_shown;
};

} // namespace valmorka
