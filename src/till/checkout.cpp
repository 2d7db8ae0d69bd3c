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

#include <cstdint>
#include <filesystem>
#include <vector>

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

namespace {

uint64_t sizeOf(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : static_cast<uint64_t>(size);
}

} // namespace

void Checkout::checkClosingCanBeWritten(bool storno) {
    const uint64_t account = sizeOf(m_till.accountFile().path());
    const uint64_t journal = sizeOf(SalesJournal(m_dataDir).path());
    // The receipt is not composed yet: it is taken to be about as long as the account.
    const uint64_t receipt = account + 16 * 1024;
    const std::filesystem::path root = m_dataDir.root();
    std::vector<PlannedWrite> planned{
        {root, receipt + 2 * 4096 + account + receipt + journal}, // last receipt, account, settings, intent
        {archiveFileFor(root, m_clock.now()).parent_path(), account + receipt},
        {SalesJournal(m_dataDir).path().parent_path(), journal + 4096},
    };
    if (storno) planned.push_back({m_dataDir.file("SkladoveKarty"), account});
    try {
        requireRoomToWrite(planned);
    } catch (const std::exception& e) {
        m_dialogs.showError("Účet nelze uzavřít. " + czechDescription(e) + "\nÚčet zůstává otevřený.");
        throw;
    }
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
    checkClosingCanBeWritten(false);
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
    checkClosingCanBeWritten(true);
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
