/*
 * Binds configuration key names to Config fields, along with their type, range and acceptance
 * check, so that code handling settings can walk one table instead of knowing each field. The
 * table is built on first use and then shared by the lookup by name and by callers of
 * configKeys(). Defaults are the struct's own initialisers overlaid with deployment values. The
 * text checks are attached to table entries, and the refusal messages have to be kept in step with
 * them.
 */
#include "settings/config.h"

#include "store/eet_identifiers.h"
#include "store/errors.h"
#include "store/record_file.h"
#include "store/text.h"

namespace valmorka {

// The password, address and relay fields are overwritten even when the deployment value is empty;
// only the VAT rates are overlaid selectively. One no-reply address fills three fields: the
// contact mail, the SMTP login and the receipt mail address.
Config Config::defaults(const Deployment& d) {
    Config c;
    c.EETCertUserPass = d.certPassword;
    c.UcetHlavickaRadek[3] = d.webAddress;
    c.EMail = d.noReplyMail;
    c.SMTPServer = d.smtpRelay;
    c.SMTPUserName = d.noReplyMail;
    c.SMTPPassWord = d.mailPresetPassword;
    c.AdresaEmailemUctenky = d.noReplyMail;
    // A slot without a deployment value keeps the struct's rate: with only the first set to "12",
    // the result is 12, 21, 0, 0, 0.
    for (size_t i = 0; i < c.DPHSazba.size(); ++i) {
        if (d.vatRates[i]) c.DPHSazba[i] = *d.vatRates[i];
    }
    return c;
}

namespace {

// Serves both as the acceptance check of PocatecniHotovost and as the reader behind openingFloat,
// so what may be stored and what is later counted cannot drift apart.
std::optional<Amount> floatAmount(const std::string& text) {
    if (text.find('-') != std::string::npos) return std::nullopt; // the drawer never starts in debt
    // A ConversionError ends in the same empty result as an amount outside kPriceRange; other
    // exceptions still reach the caller.
    try {
        const Amount a = typedAmount(text);
        if (kPriceRange.contains(a)) return a;
    } catch (const ConversionError&) {
    }
    return std::nullopt;
}

// The order of the add calls is the order of the table, and so of a save. A check set through
// keys.back() belongs to the key added just before it, so a new key must not be inserted between
// the two.
std::vector<ConfigKeyInfo> buildKeys() {
    std::vector<ConfigKeyInfo> keys;
    // The field is given as an accessor taking a Config, not as a fixed pointer, which lets one
    // table serve any Config instance.
    auto add = [&keys](std::string name, ConfigType type, std::function<ConfigFieldRef(Config&)> field,
                       int lo = 0, int hi = 0, std::vector<int> allowed = {}) {
        // The entry is filled by position, so the order must match ConfigKeyInfo. The empty braces
        // leave accepts unset; calling an unset std::function throws, so it has to be tested
        // first.
        keys.push_back({std::move(name), type, std::move(field), lo, hi, {}, std::move(allowed)});
    };
    // Sent to EET as they stand: what its schema does not take would fail at every sale.
    const auto optionalEic = [](const std::string& v) { return v.empty() || isEic(v); };
// The explicit return type turns the member's address into the variant. Nothing at compile time
// ties the member's type to the ConfigType beside it: Bool needs a bool, Integer and PrinterIndex
// an int, the others a string.
#define VALMORKA_FIELD(member) [](Config& c) -> ConfigFieldRef { return &c.member; }
    add("PouzivatEET", ConfigType::Bool, VALMORKA_FIELD(PouzivatEET));
    add("EETCertUser", ConfigType::Text, VALMORKA_FIELD(EETCertUser));
    add("EETCertUserPass", ConfigType::Secret, VALMORKA_FIELD(EETCertUserPass));
    add("EETDic", ConfigType::Text, VALMORKA_FIELD(EETDic));
    add("EETDICPoverujiciho", ConfigType::Text, VALMORKA_FIELD(EETDICPoverujiciho));
    add("EETIDPokladny", ConfigType::Text, VALMORKA_FIELD(EETIDPokladny));
    keys.back().accepts = [](const std::string& v) { return isRegisterId(v); };
    add("EETBeznyRezim", ConfigType::Bool, VALMORKA_FIELD(EETBeznyRezim));
    // The number of the next receipt; the last one that can be stored must stay free for it to follow.
    add("ePor", ConfigType::IntegerText, VALMORKA_FIELD(ePor), 1, 2147483646);
    add("ProdejMinus", ConfigType::Bool, VALMORKA_FIELD(ProdejMinus));
    add("Zaokrouhlovat", ConfigType::Bool, VALMORKA_FIELD(Zaokrouhlovat));
    add("PoProdejiVracetMnozstvi", ConfigType::Bool, VALMORKA_FIELD(PoProdejiVracetMnozstvi));
    add("KopieUctenky", ConfigType::Bool, VALMORKA_FIELD(KopieUctenky));
    add("TiskUctenky", ConfigType::Bool, VALMORKA_FIELD(TiskUctenky));
    // Key names count from 1 and array elements from 0, so UcetHlavickaRadek1 is element 0. The
    // index is captured by value because the accessor outlives the loop.
    for (int i = 0; i < 4; ++i)
        add("UcetHlavickaRadek" + std::to_string(i + 1), ConfigType::Text,
            [i](Config& c) -> ConfigFieldRef { return &c.UcetHlavickaRadek[i]; });
    for (int i = 0; i < 4; ++i)
        add("UcetPatickaRadek" + std::to_string(i + 1), ConfigType::Text,
            [i](Config& c) -> ConfigFieldRef { return &c.UcetPatickaRadek[i]; });
    // Every checkout reads the rate as a whole number of per cent: another text would stop them all.
    for (int i = 0; i < 5; ++i) {
        add("DPHSazba" + std::to_string(i + 1), ConfigType::Text,
            [i](Config& c) -> ConfigFieldRef { return &c.DPHSazba[i]; });
        // Set inside the loop, since keys.back() moves on with each pass and all five rates need
        // the check.
        keys.back().accepts = [](const std::string& v) { return isVatRate(v); };
    }
    add("BezDPH", ConfigType::Bool, VALMORKA_FIELD(BezDPH));
    add("Mena", ConfigType::Text, VALMORKA_FIELD(Mena));
    add("PouzitDPH", ConfigType::Bool, VALMORKA_FIELD(PouzitDPH));
    add("OddelujiciZnak", ConfigType::Text, VALMORKA_FIELD(OddelujiciZnak));
    add("CharsPerLine", ConfigType::Integer, VALMORKA_FIELD(CharsPerLine), 10, 10000);
    // No wider than the widest receipt line: ten million made a 10 MB separator on every receipt.
    add("OddZnaku", ConfigType::Integer, VALMORKA_FIELD(OddZnaku), 1, 10000);
    add("EMail", ConfigType::Text, VALMORKA_FIELD(EMail));
    for (int i = 0; i < 5; ++i)
        add("K" + std::to_string(i + 1), ConfigType::Bool,
            [i](Config& c) -> ConfigFieldRef { return &c.K[i]; });
    for (int i = 0; i < 5; ++i)
        add("UseD" + std::to_string(i + 1), ConfigType::Bool,
            [i](Config& c) -> ConfigFieldRef { return &c.UseD[i]; });
    add("MatematickyOdpocet", ConfigType::Bool, VALMORKA_FIELD(MatematickyOdpocet));
    for (int i = 0; i < 5; ++i)
        add("Koef" + std::to_string(i + 1), ConfigType::Text,
            [i](Config& c) -> ConfigFieldRef { return &c.Koef[i]; });
    add("EETIDProvozovny", ConfigType::Integer, VALMORKA_FIELD(EETIDProvozovny), 1, 1000);
    add("EETEic", ConfigType::Text, VALMORKA_FIELD(EETEic));
    keys.back().accepts = optionalEic;
    add("EETIDJednotky", ConfigType::Integer, VALMORKA_FIELD(EETIDJednotky), 0, 999999999);
    add("EETEicPoverujiciho", ConfigType::Text, VALMORKA_FIELD(EETEicPoverujiciho));
    keys.back().accepts = optionalEic;
    add("EETPovereniVicePopl", ConfigType::Bool, VALMORKA_FIELD(EETPovereniVicePopl));
    add("Testovaci", ConfigType::Bool, VALMORKA_FIELD(Testovaci));
    add("Ostry", ConfigType::Bool, VALMORKA_FIELD(Ostry));
    add("Tiskarna", ConfigType::PrinterIndex, VALMORKA_FIELD(Tiskarna));
    add("VychoziTiskarna", ConfigType::PrinterIndex, VALMORKA_FIELD(VychoziTiskarna));
    add("TiskUctenkyDruh", ConfigType::Integer, VALMORKA_FIELD(TiskUctenkyDruh), 0, 1);
    add("EscPosCil", ConfigType::Text, VALMORKA_FIELD(EscPosCil));
    // The range alone would let through numbers such as 437; the list narrows it to the three
    // values that are handled, and 0 must be in it to remain selectable.
    add("EscPosKodovaStranka", ConfigType::Integer, VALMORKA_FIELD(EscPosKodovaStranka), 0, 1250,
        {852, 1250, 0});
    add("EscPosRez", ConfigType::Integer, VALMORKA_FIELD(EscPosRez), 0, 2);
    // As with the code page, the list excludes values inside the range: 3 lies between 0 and 5 but
    // is not a choice.
    add("EscPosSuplik", ConfigType::Integer, VALMORKA_FIELD(EscPosSuplik), 0, 5, {0, 2, 5});
    add("SMTPServer", ConfigType::Text, VALMORKA_FIELD(SMTPServer));
    add("SMTPUserName", ConfigType::Text, VALMORKA_FIELD(SMTPUserName));
    add("SMTPPassWord", ConfigType::Secret, VALMORKA_FIELD(SMTPPassWord));
    add("SMTPPort", ConfigType::IntegerText, VALMORKA_FIELD(SMTPPort), 1, 65535);
    add("SMTPBezSifrovani", ConfigType::Bool, VALMORKA_FIELD(SMTPBezSifrovani));
    add("EANCheck", ConfigType::Bool, VALMORKA_FIELD(EANCheck));
    add("PosilatUctenkyEmailem", ConfigType::Bool, VALMORKA_FIELD(PosilatUctenkyEmailem));
    add("AdresaEmailemUctenky", ConfigType::Text, VALMORKA_FIELD(AdresaEmailemUctenky));
    add("ZobrazitStavSkladu", ConfigType::Bool, VALMORKA_FIELD(ZobrazitStavSkladu));
    add("ZadavatPrijatouCastku", ConfigType::Bool, VALMORKA_FIELD(ZadavatPrijatouCastku));
    add("PocatecniHotovost", ConfigType::Text, VALMORKA_FIELD(PocatecniHotovost));
    keys.back().accepts = [](const std::string& v) { return floatAmount(v).has_value(); };
    add("CentralniDB", ConfigType::Secret, VALMORKA_FIELD(CentralniDB));
    add("CentralniIdPokladny", ConfigType::Text, VALMORKA_FIELD(CentralniIdPokladny));
#undef VALMORKA_FIELD
    return keys;
}

} // namespace

const std::vector<ConfigKeyInfo>& configKeys() {
    // Initialised once, on the first call, and constant afterwards, so references and pointers
    // into it stay valid while the program runs.
    static const std::vector<ConfigKeyInfo> keys = buildKeys();
    return keys;
}

// The acceptance check of the DPHSazba keys: "21" passes, while "0x15" is refused for its prefix
// even if the parser can read it, and "-100" for its value.
bool isVatRate(std::string_view text) {
    // As the receipt and the reports read it; −100 % would divide by zero.
    const auto v = parseProfileInteger(text);
    // The test of v comes first so that an empty result is never dereferenced.
    return v && !text.starts_with("0x") && !text.starts_with("0X") && *v != -100;
}

// Each key given an accepts check in buildKeys has its message here; a new check needs a new
// branch, or the refusal comes without an explanation. Names are compared with exact case, unlike
// in findConfigKey, so pass the name as the table spells it.
std::string refusedTextValue(std::string_view key) {
    // The prefix has eight letters, so a length of 9 leaves one character for the slot: DPHSazba2
    // yields "2" in the message.
    if (key.starts_with("DPHSazba") && key.size() == 9)
        return "Sazba DPH " + std::string(key.substr(8)) + " (" + std::string(key) +
               ") musí být celé číslo procent, například 21.";
    if (key == "EETIDPokladny")
        return "ID pokladny (EETIDPokladny) smí mít 1 až 20 znaků: písmena bez diakritiky, číslice, mezeru a "
               ". , : ; / # - _";
    if (key == "PocatecniHotovost")
        return "Počáteční hotovost v pokladně (PocatecniHotovost) je částka od 0 do 10000000, například 2000 "
               "nebo 1500,50.";
    if (key == "EETEic")
        return "EIČ poplatníka (EETEic) se píše jako CZ a 8 až 10 číslic bez mezer, například CZ12345678.";
    if (key == "EETEicPoverujiciho")
        return "EIČ pověřujícího poplatníka (EETEicPoverujiciho) se píše jako CZ a 8 až 10 číslic bez mezer, "
               "nebo zůstane prázdné.";
    return {};
}

// Bad text raises no conversion error here: "-50" simply counts as an opening float of zero.
Amount openingFloat(const Config& config) {
    return floatAmount(config.PocatecniHotovost).value_or(Amount());
}

// Returns null for an unknown name, which callers must check. The first match wins, so a key
// differing from an earlier one only in case could never be found.
const ConfigKeyInfo* findConfigKey(std::string_view name) {
    for (const auto& key : configKeys()) {
        if (equalsIgnoreCase(key.name, name)) return &key;
    }
    return nullptr;
}

} // namespace valmorka
