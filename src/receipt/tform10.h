#pragma once

#include "app/wait_window.h"

#include <QWidget>

class QLabel;

namespace valmorka {

class Screens;
class System;

// The waiting window: a caller-set text while the program blocks on EET, mail or printing.
class TForm10 : public QWidget, public WaitWindow {
    Q_OBJECT
public:
    TForm10(System& system, Screens& screens);

    QLabel* Titulek() const { return m_titulek; }

    void show(const std::string& text) override;
    void repaint() override;
    void close() override;

private:
    System& m_system;
    Screens& m_screens;
    QLabel* m_titulek;
};

} // namespace valmorka
