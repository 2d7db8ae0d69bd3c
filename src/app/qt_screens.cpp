#include "app/qt_screens.h"

#include "central/central_db.h"
#include "stock/card_csv.h"

#include "app/system.h"
#include "app/tform1.h"
#include "receipt/receipt_printing.h"
#include "receipt/tform10.h"
#include "receipt/tform9.h"
#include "reports/tform12.h"
#include "reports/tform13.h"
#include "settings/tform6.h"
#include "stock/tform5.h"
#include "till/tform2.h"
#include "till/tform3.h"
#include "till/tform4.h"
#include "till/tform7.h"
#include "ui/input_guard.h"
#include "ui/manual_window.h"
#include "ui/qt_guard.h"
#include "ui/screen_area.h"
#include "update/update_check.h"

#include <QApplication>
#include <QTimer>

namespace valmorka {

Screens::Screens(System& system) : m_system(system) {
    m_form1 = std::make_unique<TForm1>(system, *this);
    m_form2 = std::make_unique<TForm2>(system.till, system.checkout, system.settings, system.mails,
                                       system.dataDir, system.ports.clock, system.ports.shell, *this);
    const auto tillAgain = [this] { showTillAgain(); };
    m_form3 = std::make_unique<TForm3>(system.quickChoices, tillAgain);
    m_form4 = std::make_unique<TForm4>(system.till, system.settings, tillAgain);
    // Goods changed on the warehouse screen show on the till's goods page.
    m_form5 = std::make_unique<TForm5>(system.dataDir, system.settings, system.ports.dialogs,
                                       system.ports.history, [this] {
                                           showTillAgain();
                                           m_form2->NacistKategorii();
                                       });
    m_form5->pullCentralCards = [&system] {
        Dialogs& dialogs = system.ports.dialogs;
        const WaitWindowShown wait(system.ports.wait, "Načítáme ceník z centrály...");
        try {
            const ImportReport report =
                pullCentralCards(system.dataDir, system.settings.values.CentralniDB, system.ports.work);
            dialogs.showInformation("Ceník z centrály je načten.\n" + importReportText(report));
        } catch (const CentralError& e) {
            dialogs.showError(std::string("Ceník z centrály se nepodařilo načíst.\n") + e.what());
        }
    };
    m_form6 = std::make_unique<TForm6>(system.settings, system.mails, system.mail, system.receiptPrinting,
                                       system.ports.dialogs, system.ports.shell, system.ports.clock,
                                       system.printer, tillAgain);
    m_form7 = std::make_unique<TForm7>(tillAgain);
    m_form9 = std::make_unique<TForm9>(system.receiptWindow);
    m_form10 = std::make_unique<TForm10>();
    const ReportPorts reports{system.dataDir,     system.settings,   system.ports.dialogs, system.printer,
                              system.ports.clock, system.ports.wait, system.mail,          system.ports.work};
    m_form12 = std::make_unique<TForm12>(reports, tillAgain);
    m_form13 = std::make_unique<TForm13>(reports, tillAgain);
    m_manual = std::make_unique<ManualWindow>(
        ManualWindow::ShopManual{[this] { return m_form2->shopManualExists(); },
                                 [this] { m_form2->openShopManual(); }},
        tillAgain);
    // A scan typed into another window than the till's or the warehouse's code field is sold at the till;
    // the about box, which covers the middle of the till, makes way for it.
    m_input = std::make_unique<InputGuard>();
    m_input->setTill(m_form2.get(), m_form2->codeField(), [this](const QString& code) {
        guarded(m_form2.get(), [this, code] {
            if (m_form1->isAboutBox() && m_form1->isVisible()) m_form1->FormClick();
            m_form2->takeScan(code);
        })();
    });
    m_input->keepScansIn(m_form5.get());
    // The till screen is shown once every screen exists, so its show handler can rely on them. Without
    // a window manager nobody maximises it: it is given the whole screen before it is shown.
    fillScreen(*m_form2);
    m_form2->showMaximized();
}

Screens::~Screens() {
    m_input.reset(); // before the windows it watches
}

void Screens::showTillAgain() {
    m_form2->show();
    m_form2->takeKeyboard();
    // The window system tells of the closed window's end in its own time and may leave the keyboard
    // with nobody meanwhile; the till takes it then.
    QTimer::singleShot(0, m_form2.get(), [this, shown = InputGuard::windowsShown()] {
        const QWidget* active = QApplication::activeWindow();
        if ((!active || !active->isVisible()) && shown == InputGuard::windowsShown()) m_form2->takeKeyboard();
    });
}

void Screens::printTestPage() {
    m_system.receiptPrinting.printTestPage();
}

void Screens::setTimerInterval(int milliseconds) {
    m_form1->SystemovyTimer()->setInterval(milliseconds);
}

void Screens::showStartupScreen() {
    m_form1->show();
}

void Screens::hideStartupScreen() {
    m_form1->hide();
    // The start-up screen was the active window; the scanner's first code must reach the till.
    if (m_form2->isVisible()) m_form2->takeKeyboard();
}

void Screens::closeStartupScreen() {
    m_form1->SystemovyTimer()->stop();
    m_form1->close();
    QApplication::quit();
}

void Screens::showTill() {
    showTillAgain();
}

void Screens::selectFirstAccount() {
    m_form2->Ucet1ButClick();
}

void Screens::selectFirstCategory() {
    m_form2->Kat1Click();
}

void Screens::endProgram() {
    m_form2->Konec1Click();
}

void Screens::startUpdater() {
    m_system.update.AktualizaceUpDate1Click([this] { endProgram(); });
}

// Also "Zkontrolovat aktualizace" of the till's menu. The download waits up to 40 s for a server that
// does not answer, so it runs in the background; a failed one ends in the error log under the system
// timer, which started it in the foreground before.
void Screens::checkForUpdate() {
    m_system.update.checkInBackground(
        m_system.ports.work, [this] { endProgram(); },
        [this](const std::exception& e) {
            ErrorReporter::report(m_form1->findChild<QObject*>(QStringLiteral("SystemovyTimer")), e);
        });
}

void Screens::showSettings() {
    m_form2->hide();
    m_form6->show();
}

void Screens::showSettingsEmailPage() {
    m_form6->showEmailPage();
}

QWidget* Screens::window(Window which) {
    switch (which) {
    case Window::Settings:
        return m_form6.get();
    case Window::Closing:
        return m_form12.get();
    case Window::StockReport:
        return m_form13.get();
    case Window::Warehouse:
        return m_form5.get();
    case Window::QuickChoices:
        return m_form3.get();
    case Window::DirectEntry:
        return m_form4.get();
    case Window::Calculator:
        return m_form7.get();
    case Window::Manual:
        return m_manual.get();
    }
    return nullptr;
}

void Screens::showAbout() {
    m_form1->Back = QStringLiteral("Form2");
    m_form1->show();
}

void Screens::requestEnd() {
    m_system.lifecycle.requestEnd();
}

void Screens::releaseScreenLists() {
    m_form5->releaseLists();
}

} // namespace valmorka
