#pragma once

#include "store/changes.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <string>
#include <vector>

class QComboBox;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;

namespace valmorka {

class Checkout;
class Clock;
class DataDir;
class Mails;
class Settings;
class Shell;
class Till;
class TouchButton;
class TouchKeyboard;

// What the till screen asks of the screens around it: the windows it opens in its place or above it,
// the about box, the update and the end of the program.
class TillNavigation {
public:
    enum class Window {
        Settings,
        Closing,
        StockReport,
        Warehouse,
        QuickChoices,
        DirectEntry,
        Calculator,
        Manual
    };

    virtual ~TillNavigation() = default;
    virtual QWidget* window(Window which) = 0;
    // The start-up screen as the about box, which shows the till again when clicked.
    virtual void showAbout() = 0;
    virtual void checkForUpdate() = 0;
    virtual void startUpdater() = 0;
    // "KONEC" for the system timer.
    virtual void requestEnd() = 0;
};

// The till screen: accounts, category and goods buttons, code entry, checkout and the way to every
// other screen. It shows the core till state and forwards its events.
class TForm2 : public QMainWindow {
    Q_OBJECT
public:
    TForm2(Till& till, Checkout& checkout, Settings& settings, Mails& mails, const DataDir& dataDir,
           Clock& clock, Shell& shell, TillNavigation& navigation);
    ~TForm2() override;

    void Ucet1ButClick();
    void Kat1Click();
    void NacistUcet();
    void NacistKategorii();

    void EANKeyPress(); // Enter in the code field
    void PridatDoUctuButClick();
    void OdebratButListekClick();
    void VyprazdnitUcetButClick();
    void TouchButClick();
    void PrimeZadaniButClick();
    void ZaplacenoButClick();
    void StornoButClick();
    void TiskPosledniUctenkyButClick();
    void AdvSmoothButton1Click();
    void KopieUctenkyClick();
    void TiskUctenkyClick();
    void BudicekTimer();
    void Konec1Click();
    void Oaplikaci1Click();
    void Npovda2Click();
    // The shop's own Manual.pdf beside the program, opened by the system's viewer.
    bool shopManualExists() const;
    void openShopManual();
    void HTMlLabelBralixClick();
    // Hides the till and shows another screen in its place.
    void openScreen(QWidget* screen);

    QTimer* Budicek() const { return m_budicek; }
    // Re-runs the layout rules on the current panel sizes.
    void FormResize();
    // Activates the till's window and puts the keyboard focus into the code field.
    void takeKeyboard();
    // A code the scanner typed into another window: into the code field and sold, as if scanned here.
    void takeScan(const QString& code);
    QWidget* codeField() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildTopPanel();
    void buildCategoryPanel();
    void buildGoodsPanel();
    void buildAccountPanel();
    void refresh();
    void refreshSwitches();
    void offerEarlierCodes();
    TouchButton* button(QWidget* parent, const char* name, const QString& text, const QColor& face,
                        const QColor& text_colour = Qt::white);

    Till& m_till;
    Checkout& m_checkout;
    Settings& m_settings;
    Mails& m_mails;
    const DataDir& m_dataDir;
    Clock& m_clock;
    Shell& m_shell;
    TillNavigation& m_navigation;
    QTimer* m_budicek;

    QWidget* m_central = nullptr;
    QFrame* m_horniPanel = nullptr;
    QFrame* m_celkovaPanel = nullptr;
    QFrame* m_katPanel = nullptr;
    QFrame* m_zboziPanel = nullptr;
    QFrame* m_uctenkaPanel = nullptr;

    std::array<TouchButton*, 6> m_topButtons{};
    std::array<QLabel*, 2> m_switchLabels{};
    QLabel* m_hodinky = nullptr;
    QCheckBox* m_tiskUctenky = nullptr;
    QCheckBox* m_kopieUctenky = nullptr;
    QLabel* m_celkovaCena = nullptr;
    std::array<TouchButton*, 4> m_checkoutButtons{};

    std::array<TouchButton*, 10> m_kat{};
    TouchButton* m_katLeft = nullptr;
    TouchButton* m_katRight = nullptr;
    std::array<TouchButton*, 50> m_zbozi{};
    TouchButton* m_zboziLeft = nullptr;
    TouchButton* m_zboziRight = nullptr;
    QLabel* m_eetWarning = nullptr;
    QLabel* m_mailNotice = nullptr;
    int m_queueCheckedMinute = -1;
    QLabel* m_link = nullptr;

    QFrame* m_eanPanel = nullptr;
    QComboBox* m_ean = nullptr;
    QLineEdit* m_prodejKusu = nullptr;
    TouchButton* m_pridatDoUctu = nullptr;
    TouchButton* m_touchBut = nullptr;
    QListWidget* m_uctenka = nullptr;
    bool m_listAtEnd = true;
    QListWidget* m_napoveda = nullptr; // earlier codes that match the typed one
    std::vector<std::string> m_history;
    TouchKeyboard* m_keyboard = nullptr;
    bool m_keypadChosen = false; // shown or hidden by the cashier, not by the room
    std::array<TouchButton*, 3> m_ucet{};
    TouchButton* m_odebrat = nullptr;
    TouchButton* m_vyprazdnit = nullptr;
    int m_goodsFontPixels = 12;
    Changes::Subscription m_tillShown;
    Changes::Subscription m_switchesShown;
};

} // namespace valmorka
