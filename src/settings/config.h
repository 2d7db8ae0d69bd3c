#pragma once

#include "settings/deployment.h"
#include "store/amount.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace valmorka {

// Every key of Valmorka.cfg, section "Global", as the settings screen shows it. Numbers the operator
// types as free text (receipt number, SMTP port) are kept as the typed text and converted on save.
struct Config {
    bool PouzivatEET = true;
    std::string EETCertUser;
    std::string EETCertUserPass;
    std::string EETDic;
    std::string EETDICPoverujiciho;
    std::string EETIDPokladny = "Kasa01";
    bool EETBeznyRezim = true;
    std::string ePor = "1";
    bool ProdejMinus = false;
    bool Zaokrouhlovat = false;
    bool PoProdejiVracetMnozstvi = true;
    bool KopieUctenky = false;
    bool TiskUctenky = false;
    std::array<std::string, 4> UcetHlavickaRadek{"Firma, s.r.o.", "Ulicovitá 123.", "123 45 Městov", ""};
    std::array<std::string, 4> UcetPatickaRadek{"Děkujeme za Vaši návštěvu!", "", "", ""};
    std::array<std::string, 5> DPHSazba{"15", "21", "0", "0", "0"};
    bool BezDPH = true;
    std::string Mena = "Kč";
    bool PouzitDPH = true;
    std::string OddelujiciZnak = "-";
    int CharsPerLine = 45;
    int OddZnaku = 40;
    std::string EMail;
    std::array<bool, 5> K{false, false, false, false, false};
    std::array<bool, 5> UseD{true, true, false, false, false};
    bool MatematickyOdpocet = true;
    std::array<std::string, 5> Koef{"0,1304", "0,1736", "0,0909", "0", "0"};
    int EETIDProvozovny = 11;
    // EET 2.0: the taxpayer's EIČ, the registered unit (0: not filled in), the mandating taxpayer's EIČ,
    // a sale on behalf of several taxpayers.
    std::string EETEic;
    int EETIDJednotky = 0;
    std::string EETEicPoverujiciho;
    bool EETPovereniVicePopl = false;
    bool Testovaci = true;
    bool Ostry = false;
    int Tiskarna = -1;
    int VychoziTiskarna = -1;
    int TiskUctenkyDruh = 0;       // 0 the system printer (text), 1 ESC/POS
    std::string EscPosCil;         // a CUPS queue, a device file or host:port; empty: the current printer
    int EscPosKodovaStranka = 852; // 852, 1250, or 0 for ASCII without diacritics
    int EscPosRez = 1;             // 0 none, 1 full, 2 partial
    int EscPosSuplik = 0;          // the drawer's pin, 2 or 5; 0 none
    std::string SMTPServer;
    std::string SMTPUserName;
    std::string SMTPPassWord;
    std::string SMTPPort = "25";
    // A user name is sent with its password only over an encrypted connection, unless this allows it.
    bool SMTPBezSifrovani = false;
    bool EANCheck = true;
    bool PosilatUctenkyEmailem = false;
    std::string AdresaEmailemUctenky;
    bool ZobrazitStavSkladu = false;
    // ZAPLACENO asks what the customer handed over (cash and change, or card) and the closing counts
    // the cash in the drawer, starting from PocatecniHotovost (money text, "0" by default).
    bool ZadavatPrijatouCastku = false;
    std::string PocatecniHotovost = "0";
    // The central database: a libpq connection string (empty: none, the till works alone), stored
    // protected since it may hold a password; the till's name there (empty: the host name).
    std::string CentralniDB;
    std::string CentralniIdPokladny;

    // The defaults of a missing file or key; the maker's values come from the deployment.
    static Config defaults(const Deployment& deployment);
};

enum class ConfigType {
    Bool,        // "1" / "0"
    Integer,     // a number field with arrows; clamped to its range
    IntegerText, // typed text that the save converts to a whole number
    Text,
    Secret,      // stored protected
    PrinterIndex // position in the installed printer list; -1 none
};

using ConfigFieldRef = std::variant<bool*, int*, std::string*>;

struct ConfigKeyInfo {
    std::string name;
    ConfigType type;
    std::function<ConfigFieldRef(Config&)> field;
    // Integer: clamped on load, refused by a single-key store. IntegerText, when maximum > minimum:
    // refused on save and store.
    int minimum = 0;
    int maximum = 0;
    // Text: whether a value can be stored; a value it refuses stops a save and a single-key store.
    std::function<bool(const std::string&)> accepts;
    // Integer, when not empty: the only values it takes; any other loads the default and is refused by a
    // single-key store.
    std::vector<int> allowed = {};
};

// The opening float as an amount: 0 when the text is not a sum of money in the price range.
Amount openingFloat(const Config& config);

// A VAT rate as every checkout and report reads it: a whole number of per cent.
bool isVatRate(std::string_view text);

// What the operator is told about a value of `key` that cannot be stored; empty for keys that take
// every value.
std::string refusedTextValue(std::string_view key);

// Every key in the order a save writes them.
const std::vector<ConfigKeyInfo>& configKeys();
const ConfigKeyInfo* findConfigKey(std::string_view name); // ignores case

} // namespace valmorka
