#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace valmorka {

class Screens;
class System;

// Direct entry: a sale of goods without a stock card.
class TForm4 : public QWidget {
    Q_OBJECT
public:
    TForm4(System& system, Screens& screens);
    ~TForm4() override;

    void PridatPolozkuClick();
    // Refills the rate chooser with the configured rates, the first chosen.
    void fillRates();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    System& m_system;
    Screens& m_screens;
    QComboBox* m_jmeno;
    QLineEdit* m_cena;
    QLineEdit* m_kusu;
    QComboBox* m_sazba;
    int m_settingsListener = 0;
};

} // namespace valmorka
