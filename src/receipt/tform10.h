#pragma once

#include "ports/wait_window.h"

#include <QWidget>

class QLabel;

namespace valmorka {

// The waiting window: a caller-set text while the program waits for EET, mail or printing. While it
// shows, nothing else on the screens can be used.
class TForm10 : public QWidget, public WaitWindow {
    Q_OBJECT
public:
    TForm10();

    QLabel* Titulek() const { return m_titulek; }

    // Shows the text centred on the screen and returns only once it is painted.
    void show(const std::string& text) override;
    void repaint() override;
    void close() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_titulek;
    bool m_busy = false;
};

} // namespace valmorka
