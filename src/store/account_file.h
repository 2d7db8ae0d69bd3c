#pragma once

#include "store/amount.h"
#include "store/data_dir.h"
#include "store/payment.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

class FileCommit;
class RecordDocument;

// One line of an account: section "Data<i>". Price and time are kept as the text stored, since the
// readers differ in how they take them (the composer prints the price exactly as stored).
struct AccountLine {
    Amount Kusu;
    std::string EAN;
    std::string Jmeno;
    std::string Cena;
    int32_t DPH = 0;
    std::string DateTime;

    // The price read as a stored decimal; `fallback` when it is not one.
    Amount storedPrice(Amount fallback) const;
    // The time stamp as a whole number; `fallback` when it is not one.
    int32_t timeStamp(int32_t fallback) const;
};

// An open account Ucet<n>.dat, or an archived one: section "Data" with "Polozek", then the sections
// "Data1" … "Data<Polozek>" with Kusu, EAN, Jmeno, Cena, DPH and DateTime in that order. An account
// closed while the till asks for the amount received has a section "Platba" as well: "Zpusob" (Hotove
// or Kartou), "Prijato" and "Vraceno". Each reader passes its own defaults for missing keys; every
// write is one atomic replace of the file.
class AccountFile {
public:
    explicit AccountFile(std::filesystem::path path);
    // Ucet<number>.dat of the data directory.
    static AccountFile open(const DataDir& dataDir, std::string_view number);

    const std::filesystem::path& path() const { return m_path; }
    bool exists() const;

    // Lines 1 … Polozek with one read of the file; a key that is missing takes the value of
    // `defaults`. A quantity that is there but is no amount a sale can have throws ConversionError
    // naming the file and the key; with `figuresAsDefaults` (the archive of past sales, read as it
    // is) it takes the default too, as any key that does not read as its type. A missing file has no
    // lines.
    std::vector<AccountLine> lines(const AccountLine& defaults, bool figuresAsDefaults = false) const;
    // The same, with the payment recorded at the closing (nothing when the account has none, or it
    // does not read), from the one read.
    std::vector<AccountLine> lines(const AccountLine& defaults, bool figuresAsDefaults,
                                   std::optional<Payment>& payment) const;

    // Each change below is one atomic replace of the file, or, with a commit, part of that commit (and
    // made on the content the commit gives the file).

    // Raises Polozek and writes the new line's keys in their order (a leftover section of that number
    // gets its keys replaced).
    void append(const AccountLine& line, FileCommit* commit = nullptr) const;
    // The account holds exactly `lines` afterwards, moved up to Data1 … with every key kept.
    void replaceLines(const std::vector<AccountLine>& lines, FileCommit* commit = nullptr) const;
    // Erases every line section and writes Polozek = 0.
    void clear(FileCommit* commit = nullptr) const;
    // Records how the account was paid (section "Platba").
    void writePayment(const Payment& payment, FileCommit* commit = nullptr) const;
    // Writes an account with no lines in place of a file that has gone (closing into the archive).
    void writeEmpty(FileCommit* commit = nullptr) const;

private:
    std::filesystem::path m_path;
};

// The number of lines of an account: "Polozek" of "Data", but never below 0 and never beyond the
// highest line section "Data<i>" the file holds, so a damaged count cannot make phantom lines (nor
// the next line leave a gap).
int32_t accountLineCount(const RecordDocument& account);

// The total of the listed account as the till shows it: the amount, the currency it was listed in and
// the sign a storno receipt puts before it. The label is made from these, never read back.
struct AccountTotal {
    Amount amount;
    std::string currency;
    bool negated = false;

    std::string label() const; // "7Kč", "-7Kč"
    Amount signedAmount() const;
};

} // namespace valmorka
