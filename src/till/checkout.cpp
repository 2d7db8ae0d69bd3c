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
#include "till/till.h"

namespace valmorka {

Checkout::Checkout(const DataDir& dataDir, Till& till, ReceiptComposer& composer, ReceiptPrinting& printing,
                   ReceiptWindow& window, Mails& mails, Settings& settings, Clock& clock, WaitWindow& wait,
                   Dialogs& dialogs)
    : m_dataDir(dataDir), m_till(till), m_composer(composer), m_printing(printing), m_window(window),
      m_mails(mails), m_settings(settings), m_clock(clock), m_wait(wait), m_dialogs(dialogs) {}

// The cashier must learn at once that no receipt came out; the error still ends the flow (and goes to
// the error log), so nothing after the print runs.
template <typename Print> void Checkout::tellingFailure(const std::string& consequence, Print print) {
    try {
        print();
    } catch (const std::exception& e) {
        m_dialogs.showError("Účtenku se nepodařilo vytisknout.\nChyba: " + std::string(e.what()) +
                            consequence);
        throw;
    }
}

void Checkout::VygenerujButClick() {
    m_composer.VygenerujButClick(m_till.accountFile(), m_till.storno, m_till.total);
}

void Checkout::printComposedReceipt() {
    tellingFailure("\nÚčet zůstává otevřený.", [this] {
        const Config& c = m_settings.values;
        if (!c.TiskUctenky)
            m_window.hide();
        else
            m_printing.TiskButClick();
        if (!c.KopieUctenky || !c.TiskUctenky)
            m_window.hide();
        else
            m_printing.TiskButClick();
    });
}

void Checkout::TiskPosledniUctenkyButClick() {
    m_window.setText(m_window.PosledniUctenka);
    tellingFailure("", [this] { m_printing.TiskButClick(); });
}

void Checkout::closeAccount() {
    UzavritUcetClick(m_dataDir, m_till.accountFile(), m_window.Ucet(), m_clock.now());
    m_till.NacistUcet();
}

void Checkout::ZaplacenoButClick() {
    m_till.storno = false;
    VygenerujButClick();
    m_wait.repaint();
    printComposedReceipt();
    if (m_settings.values.PosilatUctenkyEmailem) m_mails.OdeslatUcetEmailemButClick();
    m_wait.repaint();
    closeAccount();
    if (!m_settings.eetInUse(m_clock.now())) {
        m_settings.takeReceiptNumber();
        m_settings.reloadReceiptNumber();
    }
}

void Checkout::StornoButClick() {
    m_till.storno = true;
    VygenerujButClick();
    m_wait.repaint();
    printComposedReceipt();
    m_wait.repaint();
    for (const AccountLine& line : m_till.readAccountLines())
        m_till.PriSkladnit2(line.EAN, line.Kusu.times(2));
    m_till.accountFile().clear();
    closeAccount();
    m_till.NacistKategorii();
}

} // namespace valmorka
