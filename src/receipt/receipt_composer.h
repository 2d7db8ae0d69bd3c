#pragma once

#include "receipt/eet_registration.h"
#include "settings/config.h"
#include "store/eet_identifiers.h"
#include "store/payment.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

class AccountFile;
class Clock;
class DataDir;
class EetSubmission;
struct EetCodes;
class FileCommit;
class ReceiptWindow;
class Settings;
struct AccountTotal;
struct VatSums;

// OddelujiciZnak repeated OddZnaku times; empty below one.
std::string separatorLine(const Config& config);
std::string repeatText(std::string_view text, int times);

// L and R with as many blanks between them as make the line `width` characters long; joined without
// blanks when they do not fit, nothing is cut.
std::string rightAligned(std::string_view left, std::string_view right, int width);

// The lines under the total that tell how the account was settled: cash received and change, or the
// card; for a storno what was paid back and how. Amounts as the receipt writes money ("52,4Kč").
std::vector<std::string> paymentLines(const Payment& payment, bool storno, const Config& config);

// Turns an account into the receipt text, computing the VAT sums on the way.
class ReceiptComposer {
public:
    ReceiptComposer(const DataDir& dataDir, Settings& settings, VatSums& vat, ReceiptWindow& window,
                    EetSubmission& eet, Clock& clock);

    // Composes the receipt of `account`, whose listed total is `total`, into the receipt window,
    // registering it with EET when EET is in use, and keeps a copy as the last receipt (memory and
    // LastReceipt.txt). A storno receipt negates the sums and gives the total its minus sign. A text
    // that does not convert stops the composition with ConversionError: the window keeps the lines made
    // so far, the last receipt stays.
    void VygenerujButClick(const AccountFile& account, bool storno, AccountTotal& total);
    // The same for account `number` ("1" to "3"; empty for none) with the interface that registers it
    // decided once by the checkout (none: not registered) and, when the till asks for it, the payment.
    // With `commit`, LastReceipt.txt becomes part of it: the file then changes only with the closing
    // of the account.
    void VygenerujButClick(const AccountFile& account, const std::string& number, bool storno,
                           AccountTotal& total, std::optional<EetVersion> eet,
                           const std::optional<Payment>& payment = std::nullopt,
                           FileCommit* commit = nullptr);
    // What the last composition did with its sale at EET, also when it stopped afterwards.
    EetRegistration eetRegistration() const { return m_registration; }
    // The codes the last composition printed (FIK, BKP, PKP, POK); empty when it registered nothing.
    EetCodes eetCodes() const;

private:
    void compose(const AccountFile& account, const std::string& number, bool storno, AccountTotal& total,
                 std::optional<EetVersion> eet, const std::optional<Payment>& payment,
                 std::vector<std::string>& lines);
    void appendItems(const AccountFile& account, std::vector<std::string>& lines);
    void appendEetBlock(bool storno, std::vector<std::string>& lines);
    void appendEet2Block(const AccountFile& account, const std::string& number, bool storno,
                         const AccountTotal& total, std::vector<std::string>& lines);

    const DataDir& m_dataDir;
    Settings& m_settings;
    VatSums& m_vat;
    ReceiptWindow& m_window;
    EetSubmission& m_eet;
    Clock& m_clock;
    EetRegistration m_registration = EetRegistration::None;
};

} // namespace valmorka
