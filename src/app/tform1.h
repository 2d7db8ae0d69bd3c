#pragma once

#include "ports/clock.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace valmorka {

class Screens;
class System;

// The start-up screen: the program's main window (closing it ends the program), the about box, and
// the owner of the system timer.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(System& system, Screens& screens);

    QString Back; // "Form2" while shown as the about box from the till screen
    bool isAboutBox() const;
    Ticker* SystemovyTimer() const { return m_timer.get(); }
    QString SystemDir() const;

    void FormClick();
    void AdvReflectionImage1Click();
    void SystemovyTimerTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    System& m_system;
    Screens& m_screens;
    std::unique_ptr<Ticker> m_timer;
    QLabel* m_contact;
    QLabel* m_contactPicture;
    QLabel* m_backHint; // shown while the screen stands in for the about box
};

} // namespace valmorka
