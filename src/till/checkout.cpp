#include "till/checkout.h"

#include "mail/mails.h"
#include "ports/clock.h"
#include "ports/dialogs.h"
#include "ports/wait_window.h"
#include "receipt/eet_pending.h"
#include "receipt/eet_submission.h"
#include "receipt/receipt_composer.h"
#include "receipt/receipt_printing.h"
#include "receipt/receipt_window.h"
#include "reports/archive.h"
#include "reports/closing_reports.h"
#include "settings/central_settings.h"
#include "settings/settings.h"
#include "store/account_file.h"
#include "store/atomic_file.h"
#include "store/central_outbox.h"
#include "store/commit.h"
#include "store/errors.h"
#include "store/text.h"
#include "till/till.h"

#include "receipt/vat.h"
#include <cstdint>
#include <filesystem>
#include <vector>

namespace valmorka {

Checkout::Checkout(const DataDir& dataDir, Till& till, ReceiptComposer& composer, ReceiptPrinting& printing,
                   ReceiptWindow& window, Mails& mails, Settings& settings, Clock& clock, WaitWindow& wait,
                   Dialogs& dialogs)
    : m_dataDir(dataDir), m_till(till), m_composer(composer), m_printing(printing), m_window(window),
      m_mails(mails), m_settings(settings), m_clock(clock), m_wait(wait), m_dialogs(dialogs) {}

namespace {

const char* const kNotPrinted = "Účtenku se nepodařilo vytisknout.\nChyba: ";
const char* const kCopyNotPrinted = "Kopii účtenky se nepodařilo vytisknout.\nChyba: ";

// After the closing of a registered sale whose receipt did not print: what became of it, and how the
// cashier gets the receipt.
std::string closedUnprinted(EetRegistration registration, bool storno) {
    std::string text = "\n";
    if (registration == EetRegistration::Confirmed)
        text += storno ? "Storno je zaevidováno v EET" : "Tržba je zaevidována v EET";
    else
        text += storno ? "Storno čeká ve frontě EET na odeslání" : "Tržba čeká ve frontě EET na odeslání";
    return text + " a účet je uzavřen. Až bude tiskárna připravena, vytiskněte účtenku tlačítkem „Tisk "
                  "posl. účtenky“.";
}

} // namespace

void Checkout::VygenerujButClick() {
    VygenerujButClick(m_settings.eetVersionAt(m_clock.now()));
}

void Checkout::VygenerujButClick(std::optional<EetVersion> eet, const std::optional<Payment>& payment,
                                 FileCommit* commit) {
    m_composer.VygenerujButClick(m_till.accountFile(), m_till.vybranyucet, m_till.storno, m_till.total, eet,
                                 payment, commit);
}
bool Checkout::asksForPayment() const {
    return m_settings.values.ZadavatPrijatouCastku;
}

std::optional<PaymentChoice> Checkout::askPayment() {
    return m_dialogs.paymentBox(PaymentRequest{amountToPay(m_till.total.amount, m_settings.values),
                                               m_settings.values.Mena, m_till.total.amount});
}

std::optional<Payment> Checkout::settle(bool storno, const std::optional<PaymentChoice>& choice) {
    try {
        if (!asksForPayment()) {
            if (choice)
                throw PaymentRefused("Zadávání přijaté částky je vypnuté (ZadavatPrijatouCastku); účet se "
                                     "platí bez něj. Účet zůstává otevřený.");
            return std::nullopt;
        }
        const Amount toPay = amountToPay(m_till.total.amount, m_settings.values);
        const PaymentChoice chosen = choice.value_or(PaymentChoice{});
        return storno ? refundPayment(toPay, chosen.method) : salePayment(toPay, chosen);
    } catch (const PaymentRefused& e) {
        m_dialogs.showError(e.what());
        throw;
    }
}

// The cashier must learn at once that no receipt came out, and the error still goes to the error log.
// A sale that is not registered with EET and of which nothing was printed can be paid again cleanly:
// its staged closing is withdrawn and the error ends the flow with the account open. A registered one
// has spent its receipt number and exists for the service, and a receipt whose copy failed is out:
// paying again would register or print the same sale twice, so the account is closed first.
std::optional<Checkout::Unprinted>
Checkout::printComposedReceipt(bool storno, const std::optional<Payment>& payment, FileCommit& commit,
                               const std::vector<std::string>& lastReceipt) {
    // Where the till knows how it was paid, the drawer opens for cash only: for a card there is nothing
    // to put in, for a storno paid back in cash there is something to take out.
    PrintedReceipt kind = storno ? PrintedReceipt::Storno : PrintedReceipt::Paid;
    if (payment && payment->method == PaymentMethod::Card && !storno) kind = PrintedReceipt::PaidByCard;
    if (payment && payment->method == PaymentMethod::Cash && storno) kind = PrintedReceipt::StornoInCash;
    bool copy = false; // past the receipt itself: a failure now is its copy's
    try {
        const Config& c = m_settings.values;
        if (!c.TiskUctenky)
            m_window.hide();
        else
            m_printing.TiskButClick(kind);
        copy = true;
        if (!c.KopieUctenky || !c.TiskUctenky)
            m_window.hide();
        else
            m_printing.TiskButClick(PrintedReceipt::Copy);
    } catch (const std::exception& e) {
        const std::string failed = (copy ? kCopyNotPrinted : kNotPrinted) + czechDescription(e);
        const EetRegistration registration = m_composer.eetRegistration();
        if (registration != EetRegistration::None)
            return Unprinted{failed + closedUnprinted(registration, storno), std::current_exception()};
        if (copy)
            return Unprinted{failed +
                                 "\nÚčtenka je vytištěna a účet je uzavřen. Kopii vytiskněte tlačítkem „Tisk "
                                 "posl. účtenky“.",
                             std::current_exception()};
        try {
            commit.withdraw();
        } catch (const std::exception&) {
            // The closing stays on disk and would be completed by the next start: it is made now.
            return Unprinted{failed + "\nÚčet se nepodařilo ponechat otevřený, je uzavřen a účtenka č. " +
                                 m_settings.values.ePor +
                                 " zaznamenána. Až bude tiskárna připravena, vytiskněte ji tlačítkem „Tisk "
                                 "posl. účtenky“.",
                             std::current_exception()};
        }
        m_window.PosledniUctenka = lastReceipt;
        m_dialogs.showError(failed + "\nÚčet zůstává otevřený.");
        throw;
    }
    return std::nullopt;
}

void Checkout::tellUnprinted(const Unprinted& unprinted) {
    m_dialogs.showError(unprinted.message);
    std::rethrow_exception(unprinted.error);
}

void Checkout::TiskPosledniUctenkyButClick() {
    m_window.setText(m_window.PosledniUctenka);
    try {
        m_printing.TiskButClick(PrintedReceipt::Reprint);
    } catch (const std::exception& e) {
        m_dialogs.showError(kNotPrinted + czechDescription(e));
        throw;
    }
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
    // The receipt is not composed yet: it is taken to be about as long as the account.
    const uint64_t receipt = account + 16 * 1024;
    const std::filesystem::path root = m_dataDir.root();
    std::vector<PlannedWrite> planned{
        {root, receipt + 2 * 4096 + account + 4096}, // last receipt, account, settings, intent
        {archiveFileFor(root, m_clock.now()).parent_path(), account + receipt},
        // The journal gains a line in place; the commit record names the files and holds that line.
        {SalesJournal(m_dataDir).path().parent_path(), 4096},
    };
    if (storno) planned.push_back({m_dataDir.file("SkladoveKarty"), account});
    try {
        requireNoUnfinishedCommit(m_dataDir);
        // What the closing reads and extends must be what it seems, before a receipt is printed.
        requireReadableFile(m_till.accountFile().path());
        requireReadableFile(SalesJournal(m_dataDir).path());
        requireRoomToWrite(planned);
    } catch (const std::exception& e) {
        m_dialogs.showError("Účet nelze uzavřít. " + czechDescription(e) + "\nÚčet zůstává otevřený.");
        throw;
    }
}

void Checkout::recordForCentre(FileCommit& commit, bool storno, const std::vector<AccountLine>& lines,
                               const std::optional<Payment>& payment) {
    const Config& c = m_settings.values;
    const auto centre = centralOutbox(c, m_dataDir);
    if (!centre) return;
    CentralSale sale;
    sale.receipt = c.ePor;
    sale.account = m_till.vybranyucet;
    sale.storno = storno;
    sale.moment = m_clock.now();
    sale.currency = c.Mena;
    if (payment && payment->method == PaymentMethod::Card) sale.payment = "card";
    // A storno gives the goods back: its lines count against the day's sales.
    const Amount sign = Amount::fromWhole(storno ? -1 : 1);
    for (const AccountLine& line : lines) {
        CentralSaleItem item;
        item.code = line.EAN;
        item.name = line.Jmeno;
        item.quantity = line.Kusu * sign;
        item.unitPrice = line.storedPrice(Amount()); // as the closing reports read it
        item.amount = item.quantity * item.unitPrice;
        item.vatSlot = line.DPH;
        if (line.DPH >= 1 && line.DPH <= 5) {
            item.vatRate = c.DPHSazba[static_cast<size_t>(line.DPH - 1)];
            item.vat = unitVat(c, line.DPH, item.unitPrice) * item.quantity;
        }
        sale.total += item.amount;
        sale.items.push_back(std::move(item));
    }
    const EetRegistration registration = m_composer.eetRegistration();
    if (registration != EetRegistration::None) {
        const EetCodes codes = m_composer.eetCodes();
        sale.eet.version = codes.POK.empty() && !codes.BKP.empty() ? "3" : "4";
        if (const auto version = m_settings.eetVersionAt(sale.moment))
            sale.eet.version = *version == EetVersion::V4 ? "4" : "3";
        sale.eet.status = registration == EetRegistration::Confirmed ? "confirmed" : "queued";
        sale.eet.fik = codes.FIK;
        sale.eet.bkp = codes.BKP;
        sale.eet.pkp = codes.PKP;
        sale.eet.pok = codes.POK;
        CentralEetResult result;
        result.version = sale.eet.version;
        result.receipt = sale.receipt;
        result.saleMoment = isoMoment(sale.moment);
        result.total = decimalText(sale.total);
        result.status = sale.eet.status;
        result.fik = codes.FIK;
        result.bkp = codes.BKP;
        result.pkp = codes.PKP;
        result.pok = codes.POK;
        result.moment = sale.moment;
        centre->addEetResult(result, commit);
    }
    centre->addSale(sale, commit);
}

void Checkout::stageClosing(FileCommit& commit, bool storno, const std::vector<AccountLine>& lines,
                            const std::optional<Payment>& payment) {
    recordForCentre(commit, storno, lines, payment);
    UzavritUcetClick(m_dataDir, m_till.accountFile(), m_window.Ucet(), m_clock.now(), commit);
    // The account's registered sale is done with once the account is closed, and only then.
    EetPendingSales(m_dataDir).remove(m_till.vybranyucet, commit);
    commit.setNotice(std::string("Při minulém běhu programu byla zaznamenána ") +
                     (storno ? "storno účtenka" : "účtenka") + " č. " + m_settings.values.ePor + " (účet " +
                     m_till.vybranyucet +
                     ") a účet byl uzavřen. Pokud se účtenka nevytiskla, vytiskněte ji tlačítkem „Tisk posl. "
                     "účtenky“.");
    try {
        commit.stage();
    } catch (const std::exception& e) {
        m_dialogs.showError("Účet se nepodařilo uzavřít, nic nebylo změněno ani vytištěno.\n" +
                            czechDescription(e) + "\nÚčet zůstává otevřený.");
        throw;
    }
}

void Checkout::finishClosing(FileCommit& commit) {
    try {
        commit.apply();
    } catch (const std::exception& e) {
        // The closing is on disk and counts as made: paying again would book the sale twice.
        m_dialogs.showError("Uzavření účtu je uloženo, zápis se ale nepodařilo dokončit.\n" +
                            std::string(e.what()) + "\nÚčet znovu neuzavírejte.");
        throw;
    }
    m_till.NacistUcet();
}

std::vector<AccountLine> Checkout::centreLines() const {
    if (trimBlanks(m_settings.values.CentralniDB).empty()) return {};
    return m_till.readAccountLines();
}

void Checkout::requireNextReceiptNumber() {
    if (!m_settings.receiptNumbersExhausted()) return;
    const std::string text = "Pořadové číslo účtenky dosáhlo největší hodnoty 2147483647. Nastavte v "
                             "Nastavení nižší číslo; účet zůstává otevřený.";
    m_dialogs.showError(text);
    throw OverflowError(text);
}

void Checkout::ZaplacenoButClick(const std::optional<PaymentChoice>& choice) {
    const std::optional<Payment> payment = settle(false, choice);
    // Which interface registers the sale, if any, is decided once: a checkout that spans a switch is
    // registered under one interface or none.
    const std::optional<EetVersion> eet = m_settings.eetVersionAt(m_clock.now());
    // Without EET the number is raised at the closing: a receipt that cannot get the next number is
    // not even composed.
    if (!eet) requireNextReceiptNumber();
    checkClosingCanBeWritten(false);
    m_till.storno = false;
    const std::vector<std::string> lastReceipt = m_window.PosledniUctenka;
    FileCommit commit(m_dataDir, "zaplacení účtu " + m_till.vybranyucet);
    const std::vector<AccountLine> lines = centreLines();
    VygenerujButClick(eet, payment, &commit);
    m_wait.repaint();
    if (payment) m_till.accountFile().writePayment(*payment, &commit);
    if (!eet) m_settings.takeReceiptNumber(commit);
    stageClosing(commit, false, lines, payment);
    const std::optional<Unprinted> unprinted = printComposedReceipt(false, payment, commit, lastReceipt);
    finishClosing(commit);
    if (!eet) m_settings.reloadReceiptNumber();
    m_wait.repaint();
    // The receipt mailed is the one recorded. The mail runs on while the cashier serves the next
    // customer; the sale no longer waits for it.
    if (m_settings.values.PosilatUctenkyEmailem) m_mails.mailReceiptInBackground();
    if (unprinted) tellUnprinted(*unprinted);
}

void Checkout::StornoButClick(std::optional<PaymentMethod> refund) {
    const std::optional<Payment> payment = settle(
        true, refund ? std::optional<PaymentChoice>(PaymentChoice{*refund, std::nullopt}) : std::nullopt);
    const std::optional<EetVersion> eet = m_settings.eetVersionAt(m_clock.now());
    // A storno is a receipt of its own: it takes a number as a paid one does.
    if (!eet) requireNextReceiptNumber();
    checkClosingCanBeWritten(true);
    m_till.storno = true;
    const std::vector<std::string> lastReceipt = m_window.PosledniUctenka;
    FileCommit commit(m_dataDir, "storno účtu " + m_till.vybranyucet);
    VygenerujButClick(eet, payment, &commit);
    m_wait.repaint();
    const std::vector<AccountLine> lines = m_till.readAccountLines();
    m_till.returnToStock(lines, 2, commit);
    m_till.accountFile().clear(&commit);
    if (payment) m_till.accountFile().writePayment(*payment, &commit);
    if (!eet) m_settings.takeReceiptNumber(commit);
    stageClosing(commit, true, lines, payment);
    const std::optional<Unprinted> unprinted = printComposedReceipt(true, payment, commit, lastReceipt);
    finishClosing(commit);
    if (!eet) m_settings.reloadReceiptNumber();
    m_till.NacistKategorii();
    if (unprinted) tellUnprinted(*unprinted);
}

bool Checkout::confirmPayment() {
    if (!m_till.readAccountLines().empty()) return true;
    return m_dialogs.confirmDefaultNo("Účet je prázdný. Vytisknout prázdnou účtenku?");
}

bool Checkout::confirmStorno() {
    const size_t lines = m_till.readAccountLines().size();
    const char* items = lines == 1 ? " položka, " : (lines >= 2 && lines <= 4) ? " položky, " : " položek, ";
    // Where the till records payments the cashier learns how the storno pays back.
    const std::string back =
        asksForPayment() ? " Částka " + formatMoney(amountToPay(m_till.total.amount, m_settings.values)) +
                               " " + m_till.total.currency + " se vrátí hotově."
                         : "";
    return m_dialogs.confirmDefaultNo("Stornovat účet " + m_till.vybranyucet + ": " + std::to_string(lines) +
                                      items + formatMoney(m_till.total.amount) + " " + m_till.total.currency +
                                      "?" + back);
}

} // namespace valmorka
