#pragma once

#include "store/eet_identifiers.h"
#include "store/payment.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

class Clock;
class DataDir;
class Dialogs;
class FileCommit;
class Mails;
class ReceiptComposer;
class ReceiptPrinting;
class ReceiptWindow;
class Settings;
class Till;
struct AccountLine;
class WaitWindow;

// The two buttons that end the life of the selected account.
class Checkout {
public:
    Checkout(const DataDir& dataDir, Till& till, ReceiptComposer& composer, ReceiptPrinting& printing,
             ReceiptWindow& window, Mails& mails, Settings& settings, Clock& clock, WaitWindow& wait,
             Dialogs& dialogs);

    // "ZAPLACENO": composes the receipt of the selected account (with EET when it is in use), prints it
    // once or twice as the switches say, closes the account into the archive and raises the receipt
    // number when EET is not used, then mails the receipt when every receipt is to be mailed. The
    // closing (archived account and receipt text, journal line, empty account, next receipt number,
    // LastReceipt.txt) is one commit, staged on disk before the receipt is printed and put in place
    // after it: a receipt that came out is never left without its sale, whatever stops the program
    // meanwhile (the next start completes the closing and tells the cashier). An error ends the flow
    // where it happens and the account keeps its lines; a print that fails before anything came out
    // withdraws the staged closing. One exception: a receipt that does not print after its sale was
    // registered with EET (FIK or queue), or whose copy does not print, does not keep the account
    // open, since paying again would register or print the same sale twice; the account is closed,
    // then the cashier is told and the print's error is passed on. When the closing cannot be staged
    // the cashier is told, nothing is printed and the account stays open. Without EET a receipt number
    // that cannot be raised stops the flow before anything is composed.
    //
    // With ZadavatPrijatouCastku on the sale is settled as `choice` says (none: cash, exactly): the
    // receipt shows the cash received and the change, or the card, and the archived account records it;
    // cash that does not cover the amount to pay is refused before anything happens. With it off a
    // choice is refused and nothing is recorded, as before the setting existed.
    void ZaplacenoButClick(const std::optional<PaymentChoice>& choice = std::nullopt);

    // "STORNO": a storno receipt of the selected account, printed as above and not mailed; every line's
    // quantity goes back to stock twice, and the account is closed with no lines, in one commit with
    // the returns (and, without EET, the next receipt number, as after a paid receipt), staged before
    // the print as above. With ZadavatPrijatouCastku on the amount is paid back as `refund` says (none:
    // cash), shown on the receipt and recorded.
    void StornoButClick(std::optional<PaymentMethod> refund = std::nullopt);

    // Composes the receipt of the selected account as the till's storno flag says.
    void VygenerujButClick();
    // The same with the interface that registers it decided already and the payment, where the till
    // asks for it, on the receipt; with `commit`, the last receipt file is written within it.
    void VygenerujButClick(std::optional<EetVersion> eet,
                           const std::optional<Payment>& payment = std::nullopt,
                           FileCommit* commit = nullptr);

    // "Tisk posl. účtenky": the last receipt into the receipt window and printed; nothing is composed,
    // registered or archived. A failed print is shown and passed on.
    void TiskPosledniUctenkyButClick();

    // What the till asks before the two buttons act ("Ne" is the answer Enter gives): an empty account
    // is paid only when the cashier wants an empty receipt, and a storno says what it will return.
    bool confirmPayment();
    bool confirmStorno();
    // Whether ZAPLACENO asks how the customer pays first (ZadavatPrijatouCastku).
    bool asksForPayment() const;
    // The payment screen for the selected account; nothing when the cashier cancels it.
    std::optional<PaymentChoice> askPayment();

private:
    // A print that failed after the sale was registered: the cashier's message and the error, kept
    // until the account is closed.
    struct Unprinted {
        std::string message;
        std::exception_ptr error;
    };

    // Prints the composed receipt: once with TiskUctenky, once more with KopieUctenky as well, while
    // the closing `commit` is staged. A print that fails before anything came out, of a sale that is
    // not registered with EET, withdraws the closing (the last receipt becomes `lastReceipt` again),
    // is shown and passed on, so the account stays open; any other failure is returned for after the
    // closing.
    std::optional<Unprinted> printComposedReceipt(bool storno, const std::optional<Payment>& payment,
                                                  FileCommit& commit,
                                                  const std::vector<std::string>& lastReceipt);
    // The payment the closing records, from the selected account's amount to pay; nothing with the
    // setting off. A choice that cannot be taken is told and refused.
    std::optional<Payment> settle(bool storno, const std::optional<PaymentChoice>& choice);
    [[noreturn]] void tellUnprinted(const Unprinted& unprinted);
    // Without EET the number is raised at the closing: a receipt that cannot get the next number is
    // not even composed. The cashier is told.
    void requireNextReceiptNumber();
    // What can be known before anything is composed or written: the directories the closing writes
    // can be written and have room for it. The cashier is told when not, and the account stays open.
    void checkClosingCanBeWritten(bool storno);
    // Adds the closing of the selected account to `commit` and stages it; the cashier is told when it
    // cannot be staged.
    void stageClosing(FileCommit& commit, bool storno, const std::vector<AccountLine>& lines,
                      const std::optional<Payment>& payment);
    // The closed account as the central database keeps it, within the closing's commit, when one is
    // set.
    std::vector<AccountLine> centreLines() const;
    void recordForCentre(FileCommit& commit, bool storno, const std::vector<AccountLine>& lines,
                         const std::optional<Payment>& payment);
    // Puts the staged closing in place and shows the empty account; the cashier is told when it is
    // left for the next start.
    void finishClosing(FileCommit& commit);

    const DataDir& m_dataDir;
    Till& m_till;
    ReceiptComposer& m_composer;
    ReceiptPrinting& m_printing;
    ReceiptWindow& m_window;
    Mails& m_mails;
    Settings& m_settings;
    Clock& m_clock;
    WaitWindow& m_wait;
    Dialogs& m_dialogs;
};

} // namespace valmorka
