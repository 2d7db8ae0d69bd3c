#pragma once

#include "stock/warehouse.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace valmorka {

class TouchButton;

// The warehouse screen: binds its widgets to a Warehouse and forwards every event to it.
class TForm5 : public QWidget {
    Q_OBJECT
public:
    // `closed` shows the till again once the window has closed.
    TForm5(const DataDir& dataDir, const Settings& settings, Dialogs& dialogs, History& history,
           std::function<void()> closed);

    Warehouse& warehouse() { return m_warehouse; }
    // "Ceník z centrály": set where a central database can be reached; the button shows while one is
    // set in the settings.
    std::function<void()> pullCentralCards;
    // Empties the lists at shutdown.
    void releaseLists();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildCategoriesPage(QWidget* page);
    void buildCardsPage(QWidget* page);
    void connectEvents();
    // Runs an operation of the warehouse and shows its state afterwards, also when it raised.
    void run(const std::function<void()>& operation);
    void showState();
    QPushButton* m_centralBut = nullptr;
    void showEditorColours();
    void showPreview();
    void showCodeHistory();
    void reloadRates();

    std::function<void()> m_closed;
    const Settings& m_settings;
    Warehouse m_warehouse;
    Changes::Parts m_stale = Changes::kAll; // the lists the widgets do not show as they are
    Changes::Subscription m_listsShown;
    Changes::Subscription m_ratesShown;

    QTabWidget* m_pages = nullptr;
    QListWidget* m_Kategorie = nullptr;
    QListWidget* m_ZboziKategorie = nullptr;
    QListWidget* m_ZboziProPridani = nullptr;
    QListWidget* m_Zbozi = nullptr;
    QListWidget* m_KatPomocny = nullptr;
    TouchButton* m_PrejmenovatKategoriiBut = nullptr;
    TouchButton* m_PridatKategoriiBut = nullptr;
    TouchButton* m_SmazatKategoriiBut = nullptr;
    TouchButton* m_UpravitBut = nullptr;
    TouchButton* m_SmazatZboziZKatBut = nullptr;
    TouchButton* m_ZmenaPoziceLeft = nullptr;
    TouchButton* m_ZmenaPoziceRight = nullptr;
    TouchButton* m_PridatZboziDoKatBut = nullptr;
    TouchButton* m_PridatNovyEAN = nullptr;
    TouchButton* m_SmazatEAN = nullptr;
    TouchButton* m_NahledBut = nullptr;
    TouchButton* m_ZaplacenoBut = nullptr;
    QComboBox* m_EAN = nullptr;
    QLineEdit* m_Jmeno = nullptr;
    QLineEdit* m_CenaPolozky = nullptr;
    QLabel* m_Mena = nullptr;
    QComboBox* m_DPHSazbaPolozky = nullptr;
    QLineEdit* m_DefaultKusu = nullptr;
    QLineEdit* m_Skladem = nullptr;
    QPushButton* m_BarvaTlacitka = nullptr;
    QPushButton* m_BarvaTextu = nullptr;
    QCheckBox* m_PozadovatMnozstvi = nullptr;
    QComboBox* m_KategorieVyber = nullptr;
    QComboBox* m_JednotkaProdej = nullptr;
};

} // namespace valmorka
