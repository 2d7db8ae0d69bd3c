/*
 * Keeps the configuration in memory and moves it to and from its file, driven by the table
 * configKeys(): a key's type decides how its value is read, checked and written, and its field
 * function points at the member that holds it. Secrets pass through the SecretBox on the way. load
 * builds a whole new Config before it replaces values, then copies the mail fields and tells the
 * subscribers; save gathers the texts of the fields and writes them in one edit. The receipt
 * number and the print switches also have direct paths to the file, and the EET version is worked
 * out from the deployment's dates.
 */
#include "settings/settings.h"

#include "ports/text_printer.h"
#include "store/errors.h"

#include <algorithm>
#include <limits>

namespace valmorka {

namespace {

constexpr const char* kSection = "Global";

std::optional<int32_t> wholeNumber(const std::string& text) {
    return parseProfileInteger(text);
}

// Parses the text for one key and throws InvalidConfigValue, which carries the key's name, when
// the key cannot hold the number. A list of allowed values, where the key has one, takes the place
// of the range test.
int32_t requireWholeNumber(const ConfigKeyInfo& key, const std::string& text) {
    const auto v = parseProfileInteger(text);
    if (!v || text.starts_with("0x") || text.starts_with("0X"))
        throw InvalidConfigValue(key.name, key.name + ": „" + text + "“ není celé číslo.");
    // An IntegerText key is held to a range only when its maximum lies above its minimum. A
    // printer index is not tested against a range here.
    const bool ranged =
        key.type == ConfigType::Integer || (key.type == ConfigType::IntegerText && key.maximum > key.minimum);
    if (!key.allowed.empty()) {
        if (std::find(key.allowed.begin(), key.allowed.end(), *v) == key.allowed.end()) {
            std::string choices;
            for (const int a : key.allowed)
                choices += (choices.empty() ? "" : ", ") + std::to_string(a);
            throw InvalidConfigValue(key.name,
                                     key.name + ": " + text + " není jedna z hodnot " + choices + ".");
        }
        return *v;
    }
    if (ranged && (*v < key.minimum || *v > key.maximum))
        throw InvalidConfigValue(key.name, key.name + ": " + text + " je mimo povolený rozsah " +
                                               std::to_string(key.minimum) + " až " +
                                               std::to_string(key.maximum) + ".");
    return *v;
}

// A number field's value as stored: one of its choices, or within its range.
int integerValue(const ConfigKeyInfo& key, int stored, int fallback) {
    // With a range of 1 to 80 a stored 200 loads as 80, while with choices 0, 1 and 2 a stored 7
    // gives the fallback. The minimum must not exceed the maximum, or std::clamp is undefined.
    if (key.allowed.empty()) return std::clamp(stored, key.minimum, key.maximum);
    return std::find(key.allowed.begin(), key.allowed.end(), stored) == key.allowed.end() ? fallback : stored;
}

// A key without an accepts function takes any text.
void requireAccepted(const ConfigKeyInfo& key, const std::string& text) {
    if (key.accepts && !key.accepts(text))
        throw InvalidConfigValue(key.name, refusedTextValue(key.name) + " Zadáno: „" + text + "“.");
}

} // namespace

std::string refusedValueText(std::string_view key) {
    // An empty answer means that there is no wording of its own for the key, and one of the fixed
    // texts below is chosen.
    if (const std::string text = refusedTextValue(key); !text.empty())
        return text + " Opravte hodnotu a uložte znovu.";
    if (key == "EETIDJednotky")
        return "Číslo evidenční jednotky (EETIDJednotky) musí být celé číslo od 1 do 999999999. Opravte je a "
               "uložte znovu.";
    return key == "SMTPPort" ? "SMTP port musí být celé číslo od 1 do 65535. Opravte jej a uložte znovu."
                             : "Pořadové číslo účtenky musí být celé číslo od 1 do 2147483646. Opravte je a "
                               "uložte znovu.";
}

// A dot counts only in the last part of the path and with something after it: "/home/a.b/cert"
// becomes "/home/a.b/cert.p12", while "cert.pfx" stays as it is.
std::string certificateFileName(std::string chosen) {
    const size_t slash = chosen.find_last_of('/');
    const size_t dot = chosen.rfind('.');
    const bool hasSuffix =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < chosen.size();
    if (!hasSuffix) chosen += ".p12";
    return chosen;
}

InvalidConfigValue::InvalidConfigValue(std::string key, const std::string& message)
    : ConversionError(message), m_key(std::move(key)) {}

// Starts from the deployment's defaults without reading the file. dataDir and secrets are held by
// reference and must outlive this object; the deployment is copied. values is declared before
// m_deployment, so it is built from the parameter and not from the member.
Settings::Settings(const DataDir& dataDir, const Deployment& deployment, SecretBox& secrets)
    : values(Config::defaults(deployment)), m_dataDir(dataDir), m_deployment(deployment), m_secrets(secrets) {
    copyMailFromFields();
}

RecordFile Settings::file() const {
    return RecordFile(m_dataDir.file("Valmorka.cfg"));
}

void Settings::load(TextPrinter& printer) {
    load(printer.printerNames(), printer.currentPrinterIndex());
}

// The load with an empty list turns every printer index into -1, since none lies within the list.
// The second pass puts the stored numbers back into the fields.
void Settings::loadWithoutPrinters() {
    load({}, -1);
    // Has to follow the load, which sets the flag to true. While it is false, save leaves the
    // printer keys out.
    m_printersKnown = false;
    const RecordDocument doc = file().load();
    for (const auto& key : configKeys()) {
        if (key.type == ConfigType::PrinterIndex)
            *std::get<int*>(key.field(values)) = doc.readInteger(kSection, key.name, -1);
    }
}

// Fills a local Config and replaces values only when every key has been read. An exception on the
// way leaves the old values, but printers and the list of unreadable secrets are already new by
// then.
void Settings::load(const std::vector<std::string>& printerNames, int currentPrinter) {
    m_printersKnown = true;
    printers = printerNames;
    m_unreadableSecrets.clear();
    const RecordDocument doc = file().load();
    // Two copies are needed, because key.field points into the Config it is given: one is written
    // to, the other stays the source of defaults.
    Config fallbacks = defaults();
    Config loaded = fallbacks;
    for (const auto& key : configKeys()) {
        const ConfigFieldRef target = key.field(loaded);
        const ConfigFieldRef fallback = key.field(fallbacks);
        switch (key.type) {
        case ConfigType::Bool:
            *std::get<bool*>(target) = doc.readBool(kSection, key.name, *std::get<bool*>(fallback));
            break;
        case ConfigType::Integer:
            *std::get<int*>(target) =
                integerValue(key, doc.readInteger(kSection, key.name, *std::get<int*>(fallback)),
                             *std::get<int*>(fallback));
            break;
        case ConfigType::IntegerText: {
            // The number is read and turned back into text. The key's range is not applied here;
            // save tests it.
            const int32_t def = wholeNumber(*std::get<std::string*>(fallback)).value_or(0);
            *std::get<std::string*>(target) = std::to_string(doc.readInteger(kSection, key.name, def));
            break;
        }
        case ConfigType::Text:
            *std::get<std::string*>(target) =
                doc.readText(kSection, key.name, *std::get<std::string*>(fallback));
            break;
        case ConfigType::Secret: {
            // A stored value that opens gives its plain text. One that is protected but does not
            // open leaves the field empty and its name is noted. One without the protected form is
            // taken as a plain password, which the next save seals.
            const auto stored = doc.value(kSection, key.name);
            if (!stored) {
                *std::get<std::string*>(target) = *std::get<std::string*>(fallback);
            } else {
                const auto plain = m_secrets.unprotect(*stored);
                // A protected value that does not open is no password to send.
                const bool unreadable = !plain && m_secrets.isProtected(*stored);
                if (unreadable) m_unreadableSecrets.push_back(key.name);
                *std::get<std::string*>(target) = plain ? *plain : unreadable ? std::string() : *stored;
            }
            break;
        }
        case ConfigType::PrinterIndex: {
            // With three printers the valid indexes are 0 to 2; a stored 5 becomes -1, no printer
            // chosen.
            const int index = doc.readInteger(kSection, key.name, currentPrinter);
            *std::get<int*>(target) = (index >= 0 && index < static_cast<int>(printers.size())) ? index : -1;
            break;
        }
        }
    }
    // The two endpoint choices are one exclusive pair: the later one read wins.
    if (loaded.Ostry) loaded.Testovaci = false;
    // The object is filled in place and must not be swapped for another, because the settings
    // screen holds references to its members.
    values = std::move(loaded);
    copyMailFromFields();
    // Told last, so that a subscriber finds both values and mail already new.
    notifyChanged();
}

bool Settings::secretUnreadable(std::string_view key) const {
    return std::find(m_unreadableSecrets.begin(), m_unreadableSecrets.end(), key) !=
           m_unreadableSecrets.end();
}

// A save that fails throws before it gets here, so the mail sender then keeps its earlier account.
void Settings::copyMailFromFields() {
    mail.server = values.SMTPServer;
    mail.userName = values.SMTPUserName;
    mail.password = values.SMTPPassWord;
    mail.passwordUnreadable = secretUnreadable("SMTPPassWord") && values.SMTPPassWord.empty();
    mail.allowPlainLogin = values.SMTPBezSifrovani;
    mail.port = wholeNumber(values.SMTPPort).value_or(25);
    mail.operatorAddress = values.EMail;
}

// The field reference is a variant of pointers: the first star yields the pointer, the second the
// value.
std::string Settings::valueText(const ConfigKeyInfo& key) {
    const ConfigFieldRef ref = key.field(values);
    if (auto* b = std::get_if<bool*>(&ref)) return **b ? "1" : "0";
    if (auto* i = std::get_if<int*>(&ref)) return std::to_string(**i);
    return *std::get<std::string*>(ref);
}

// Gathers all texts before it touches the file. A secret that cannot be sealed throws out of the
// loop and nothing is written. A bad number ends the loop instead: the pairs gathered so far are
// written and the error is thrown afterwards, so the file may then hold new values beside old
// ones.
void Settings::save() {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::optional<InvalidConfigValue> failure;
    for (const auto& key : configKeys()) {
        const ConfigFieldRef ref = key.field(values);
        std::string text;
        switch (key.type) {
        case ConfigType::Bool:
            text = *std::get<bool*>(ref) ? "1" : "0";
            break;
        case ConfigType::Integer:
        case ConfigType::PrinterIndex:
            text = std::to_string(*std::get<int*>(ref));
            break;
        case ConfigType::IntegerText:
            try {
                text = std::to_string(requireWholeNumber(key, *std::get<std::string*>(ref)));
            } catch (const InvalidConfigValue& e) {
                // Kept instead of thrown at once, because the keys before this one still have to
                // be written.
                failure = e;
            }
            break;
        case ConfigType::Text:
            text = *std::get<std::string*>(ref);
            break;
        case ConfigType::Secret:
            text = m_secrets.protect(*std::get<std::string*>(ref));
            break;
        }
        if (failure) break;
        if (key.type == ConfigType::PrinterIndex && !m_printersKnown) continue;
        pairs.emplace_back(key.name, std::move(text));
    }
    // What was saved is what the operator typed: a secret that did not open is now replaced.
    m_unreadableSecrets.clear();
    file().edit([&pairs](RecordDocument& doc) {
        for (const auto& [k, v] : pairs)
            doc.writeText(kSection, k, v);
    });
    if (failure) throw *failure;
    copyMailFromFields();
}

// Looks at text keys only and changes nothing. save does not test text keys against accepts, so a
// caller that wants them tested has to call this first.
void Settings::checkValues() {
    for (const auto& key : configKeys()) {
        if (key.type == ConfigType::Text) requireAccepted(key, *std::get<std::string*>(key.field(values)));
    }
}

// Changes the file but not the field in values, which follows at the next load. Unlike save it
// tests text keys and writes a printer index even when the printers are not known.
void Settings::storeValue(const ConfigKeyInfo& key, const std::string& text) {
    std::string stored = text;
    switch (key.type) {
    case ConfigType::Bool: {
        const auto v = wholeNumber(text);
        if (!v) throw InvalidConfigValue(key.name, key.name + ": „" + text + "“ není celé číslo.");
        // Any whole number is taken: 5 and -1 are both stored as 1.
        stored = *v != 0 ? "1" : "0";
        break;
    }
    case ConfigType::Integer:
    case ConfigType::IntegerText:
    case ConfigType::PrinterIndex:
        stored = std::to_string(requireWholeNumber(key, text));
        break;
    case ConfigType::Text:
        requireAccepted(key, text);
        break;
    case ConfigType::Secret:
        stored = m_secrets.protect(text);
        break;
    }
    file().writeText(kSection, key.name, stored);
}

// With 41 stored, the field shows 41, the file gets 42 and 41 is returned. The field is set before
// the limit is tested, so it follows the file even when the call throws.
int32_t Settings::takeReceiptNumber() {
    const RecordFile f = file();
    const int32_t number = f.readInteger(kSection, "ePor", 1);
    values.ePor = std::to_string(number);
    if (number == std::numeric_limits<int32_t>::max())
        throw OverflowError("Číslo účtenky " + std::to_string(number) + " je největší, které lze uložit.");
    f.writeInteger(kSection, "ePor", static_cast<int64_t>(number) + 1);
    return number;
}

int32_t Settings::takeReceiptNumber(FileCommit& commit) {
    const RecordFile f = file();
    int32_t number = 1;
    // Reading and raising happen on the same document within one edit, and the number comes out
    // through the captured variable. At the limit the exception leaves the edit before the
    // document is changed.
    f.edit(
        [&](RecordDocument& doc) {
            number = doc.readInteger(kSection, "ePor", 1);
            if (number == std::numeric_limits<int32_t>::max())
                throw OverflowError("Číslo účtenky " + std::to_string(number) +
                                    " je největší, které lze uložit.");
            doc.writeInteger(kSection, "ePor", static_cast<int64_t>(number) + 1);
        },
        &commit);
    return number;
}

bool Settings::receiptNumbersExhausted() const {
    return file().readInteger(kSection, "ePor", 1) == std::numeric_limits<int32_t>::max();
}

void Settings::reloadReceiptNumber() {
    values.ePor = std::to_string(file().readInteger(kSection, "ePor", 1));
}

// The field changes first, so it keeps the new state even if the write throws. Subscribers are not
// told.
void Settings::storeKopieUctenky(bool on) {
    values.KopieUctenky = on;
    file().writeBool(kSection, "KopieUctenky", on);
}

void Settings::storeTiskUctenky(bool on) {
    values.TiskUctenky = on;
    file().writeBool(kSection, "TiskUctenky", on);
}

// Reads the file and not the field, so a server typed but not yet saved is not seen here.
std::string Settings::storedSmtpServer() const {
    return file().readText(kSection, "SMTPServer", "localhost");
}

void Settings::fillMailPreset(bool withPassword) {
    values.SMTPServer = m_deployment.smtpRelay;
    values.SMTPUserName = m_deployment.noReplyMail;
    values.SMTPPassWord = withPassword ? m_deployment.mailPresetPassword : std::string();
    values.SMTPPort = "25";
    notifyChanged();
}

// A cut-off of 0 means that there is none. This date is compared in local seconds, while eet2From
// is compared in UTC seconds; the two must not be mixed.
bool Settings::pastEetCutoff(const LocalDateTime& now) const {
    return m_deployment.eetCutoff != 0 && localSeconds(now) >= m_deployment.eetCutoff;
}

bool Settings::eetInUse(const LocalDateTime& now) const {
    return eetVersionAt(now).has_value();
}

std::optional<EetVersion> Settings::eetVersionAt(const LocalDateTime& now) const {
    if (!values.PouzivatEET) return std::nullopt;
    // A deployment that keeps version 3 on (no cut-off, or one still to come) keeps it.
    if (!pastEetCutoff(now)) return EetVersion::V3;
    // Reached only after the cut-off, so a version 4 date that lies before the cut-off has no
    // effect until version 3 has ended.
    if (m_deployment.eet2From != 0 && utcSecondsOfLocal(now) >= m_deployment.eet2From) return EetVersion::V4;
    return std::nullopt;
}

// Does not look at PouzivatEET, so the settings can be filled in before EET is switched on. A
// start date for version 4 is enough, even when it is still ahead.
std::optional<EetVersion> Settings::eetVersionToSetUp(const LocalDateTime& now) const {
    if (!pastEetCutoff(now)) return EetVersion::V3;
    if (m_deployment.eet2From != 0) return EetVersion::V4;
    return std::nullopt;
}

void Settings::notifyChanged() {
    changes.notify();
}

} // namespace valmorka
