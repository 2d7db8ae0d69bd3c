#pragma once

#include "store/changes.h"

#include "ui/small_screen.h"

class QComboBox;
class QLineEdit;

namespace valmorka {

class Settings;
class Till;

// Direct entry: a sale of goods without a stock card.
class TForm4 : public SmallScreen {
    Q_OBJECT
public:
    TForm4(Till& till, const Settings& settings, ShowTill showTill);
    ~TForm4() override;

    void PridatPolozkuClick();
    // Refills the rate chooser with the configured rates, the first chosen.
    void fillRates();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Till& m_till;
    const Settings& m_settings;
    QComboBox* m_jmeno;
    QLineEdit* m_cena;
    QLineEdit* m_kusu;
    QComboBox* m_sazba;
    Changes::Subscription m_ratesShown;
};

} // namespace valmorka
