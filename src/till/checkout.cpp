#include "till/checkout.h"

#include "mail/mails.h"
#include "ports/clock.h"
#include "ports/dialogs.h"
#include "ports/wait_window.h"
#include "receipt/receipt_composer.h"
#include "receipt/receipt_printing.h"
#include "receipt/receipt_window.h"
#include "reports/archive.h"
#include "settings/settings.h"
#include "store/commit.h"
#include "store/errors.h"
#include "till/till.h"

namespace valmorka {

Checkout::Checkout(const DataDir& dataDir, Till& till, ReceiptComposer& composer, ReceiptPrinting& printing,
                   ReceiptWindow& window, Mails& mails, Settings& settings, Clock& clock, WaitWindow& wait,
                   Dialogs& dialogs)
    : m_dataDir(dataDir), m_till(till), m_composer(composer), m_printing(printing), m_window(window),
      m_mails(mails), m_settings(settings), m_clock(clock), m_wait(wait), m_dialogs(dialogs) {}

void Checkout::VygenerujButClick() {
    m_composer.VygenerujButClick(m_till.accountFile(), m_till.storno, m_till.total);
}

void Checkout::printComposedReceipt() {
    const Config& c = m_settings.values;
    if (!c.TiskUctenky)
        m_window.hide();
    else
        m_printing.TiskButClick();
    if (!c.KopieUctenky || !c.TiskUctenky)
        m_window.hide();
    else
        m_printing.TiskButClick();
}

void Checkout::closeAccount(FileCommit& commit) {
    UzavritUcetClick(m_dataDir, m_till.accountFile(), m_window.Ucet(), m_clock.now(), &commit);
    try {
        commit.apply();
    } catch (const std::exception& e) {
        m_dialogs.showError("Účet se nepodařilo uzavřít, nic nebylo změněno.\n" + czechDescription(e) +
                            "\nÚčet zůstává otevřený.");
        throw;
    }
    m_till.NacistUcet();
}

void Checkout::ZaplacenoButClick() {
    // Without EET the number is raised at the closing: a receipt that cannot get the next number is
    // not even composed.
    if (!m_settings.eetInUse(m_clock.now()) && m_settings.receiptNumbersExhausted()) {
        const std::string text = "Pořadové číslo účtenky dosáhlo největší hodnoty 2147483647. Nastavte v "
                                 "Nastavení nižší číslo; účet zůstává otevřený.";
        m_dialogs.showError(text);
        throw OverflowError(text);
    }
    m_till.storno = false;
    VygenerujButClick();
    m_wait.repaint();
    printComposedReceipt();
    if (m_settings.values.PosilatUctenkyEmailem) m_mails.OdeslatUcetEmailemButClick();
    m_wait.repaint();
    FileCommit commit(m_dataDir, "zaplacení účtu " + m_till.vybranyucet);
    const bool raiseNumber = !m_settings.eetInUse(m_clock.now());
    if (raiseNumber) m_settings.takeReceiptNumber(commit);
    closeAccount(commit);
    if (raiseNumber) m_settings.reloadReceiptNumber();
}

void Checkout::StornoButClick() {
    m_till.storno = true;
    VygenerujButClick();
    m_wait.repaint();
    printComposedReceipt();
    m_wait.repaint();
    FileCommit commit(m_dataDir, "storno účtu " + m_till.vybranyucet);
    m_till.returnToStock(m_till.readAccountLines(), 2, commit);
    m_till.accountFile().clear(&commit);
    closeAccount(commit);
    m_till.NacistKategorii();
}

} // namespace valmorka
