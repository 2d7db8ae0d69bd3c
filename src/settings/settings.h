#pragma once

#include "settings/config.h"
#include "settings/deployment.h"
#include "settings/mail_account.h"
#include "settings/secret_box.h"
#include "store/changes.h"
#include "store/data_dir.h"
#include "store/date_time.h"
#include "store/eet_identifiers.h"
#include "store/errors.h"
#include "store/record_file.h"

#include <functional>
#include <string>
#include <vector>

namespace valmorka {

class FileCommit;
class TextPrinter;

// A typed value that a save cannot store; `key` names its configuration key.
class InvalidConfigValue : public ConversionError {
public:
    InvalidConfigValue(std::string key, const std::string& message);
    const std::string& key() const { return m_key; }

private:
    std::string m_key;
};

// What the operator is told when a save stopped at `key` (InvalidConfigValue::key()): the receipt
// number's text for every key but the SMTP port.
std::string refusedValueText(std::string_view key);

// The certificate file as chosen, with ".p12" added when its name has no suffix.
std::string certificateFileName(std::string chosen);

// The configuration in force. `values` is what the settings screen shows: other parts read it at the
// moment of use, so a value the operator types is in force at once, before it is saved. `mail` holds
// the mail sender's copies, which change only on load and save.
class Settings {
public:
    Settings(const DataDir& dataDir, const Deployment& deployment, SecretBox& secrets);

    Config values;
    MailAccount mail;
    // The installed printers as the last load found them.
    std::vector<std::string> printers;

    RecordFile file() const;
    Config defaults() const { return Config::defaults(m_deployment); }
    const Deployment& deployment() const { return m_deployment; }

    // Fills every field from Valmorka.cfg; a missing file or key or an unreadable value gives the
    // default. The printer lists are read first; `currentPrinter` is the index of the current printer.
    void load(const std::vector<std::string>& printerNames, int currentPrinter);
    void load(TextPrinter& printer);
    // The same without asking the printer system, for what prints nothing: no printer is known, a
    // printer's index stays as stored, and a save leaves it as it is.
    void loadWithoutPrinters();
    // Writes every key in table order in one replace. A receipt number that is not a whole number, or
    // an SMTP port that is not one from 1 to 65535, stops the save at that key with InvalidConfigValue;
    // the keys before it are written.
    void save();
    // The values a save would store that something sending them could not use (the EET identifiers):
    // InvalidConfigValue for the first. The settings screen asks before it saves.
    void checkValues();

    // The stored value of a secret key is protected but cannot be opened (its key is gone or broken): the
    // field is empty and nothing must use it. Known since the last load.
    bool secretUnreadable(std::string_view key) const;
    // What the shop is told then.
    static constexpr const char* kUnreadableSecret =
        "Uložené heslo nelze dešifrovat; zadejte je v nastavení znovu.";

    // The value in force as the file would store it (secrets in plain text: callers must not show them).
    std::string valueText(const ConfigKeyInfo& key);
    // Stores one key as a save would. Throws ConversionError for a value the key cannot take.
    void storeValue(const ConfigKeyInfo& key, const std::string& text);

    // Receipt number: reads "ePor" (default 1) into the field and writes the next number back.
    // Returns the number read. OverflowError past 2147483647.
    int32_t takeReceiptNumber();
    // The same raise as part of a commit (the closing of an account), the field left as it is.
    int32_t takeReceiptNumber(FileCommit& commit);
    // The stored "ePor" is the last number that can be stored: no receipt can follow it.
    bool receiptNumbersExhausted() const;
    // Puts the stored "ePor" into the field.
    void reloadReceiptNumber();
    // The till's print switches, stored at once.
    void storeKopieUctenky(bool on);
    void storeTiskUctenky(bool on);
    // "SMTPServer" as stored, with its own default "localhost".
    std::string storedSmtpServer() const;

    // The mail preset: the maker's relay, no-reply mailbox and port 25, with or without the preset
    // password (empty field). Only the fields change; nothing is saved.
    void fillMailPreset(bool withPassword);

    // From the cut-off (a deployment setting) EET is no longer offered.
    bool pastEetCutoff(const LocalDateTime& now) const;
    // The one test of whether a receipt is registered with EET.
    bool eetInUse(const LocalDateTime& now) const;
    // The interface that registers a sale made at `now`: version 3 before the cut-off, 4.1 from
    // EET2Od once version 3 has ended, none between them or when EET is not used. A checkout asks
    // once.
    std::optional<EetVersion> eetVersionAt(const LocalDateTime& now) const;
    // The interface the settings are filled in for: the one in use, else 4.1 when it is still to come;
    // none when EET can no longer be used.
    std::optional<EetVersion> eetVersionToSetUp(const LocalDateTime& now) const;

    // Told after every load and every change of the fields made by the program.
    Changes changes;
    void notifyChanged();

private:
    bool m_printersKnown = true;
    void copyMailFromFields();
    const DataDir& m_dataDir;
    Deployment m_deployment;
    SecretBox& m_secrets;
    std::vector<std::string> m_unreadableSecrets;
};

} // namespace valmorka
