#pragma once

#include "store/account_file.h"
#include "store/amount.h"
#include "store/changes.h"
#include "store/colour.h"
#include "store/data_dir.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

class FileCommit;

class Clock;
class Dialogs;
class History;
class Settings;
struct VatSums;

// A goods button of the till's goods page.
struct GoodsButton {
    bool visible = false;
    std::string caption;
    std::string badge;
    std::string hint; // the goods code
    Colour face = 0;
    Colour text = 0;
};

struct CategoryButton {
    bool visible = false;
    std::string caption;
    bool yellow = false; // selected
};

// What a sale at the till came to.
enum class SaleResult { Sold, NotFound, Refused, Cancelled };

// The till screen's state and its operations: the three open accounts, the category and goods
// buttons, the code and quantity fields, direct entry. The screen shows this state and forwards its
// events here; listeners are told after every change.
class Till {
public:
    static constexpr int kCategoryButtons = 10;
    static constexpr int kGoodsButtons = 50;
    static constexpr const char* kDirectCode = "DIRECT";
    // Where the code field's history is kept.
    static constexpr const char* kEanHistorySection = "ValmorkaProdejLastEAN";
    static constexpr const char* kEanHistoryKey = "LastEAN";
    // Where the direct entry's name field keeps its history.
    static constexpr const char* kNameHistorySection = "ValmorkaPrimeZadani";
    static constexpr const char* kNameHistoryKey = "JmenoPolozky";

    Till(const DataDir& dataDir, Settings& settings, VatSums& vat, Dialogs& dialogs, Clock& clock,
         History& history);

    // ---- state shown on the screen ----
    std::string vybranyucet;                   // "1", "2" or "3"; empty until the start-up selects account 1
    bool storno = false;                       // true while a storno receipt is composed
    AccountTotal total;                        // the listed account's total
    std::vector<std::string> UctenkaViditelna; // the account list entries (formatting markup)
    int UctenkaViditelnaIndex = -1;            // the selected entry, -1 none

    std::vector<std::string> Kategorie;        // category names in directory order
    std::vector<std::string> KategorieSoubory; // codes of the selected category
    std::string vybranakat;
    int KatOd = 0;
    int ZboziOd = 0;
    // How many category and goods buttons a page shows: all of them where the screen has room, fewer on
    // a small one, whose buttons would otherwise be too small to hit.
    int categoriesPerPage = kCategoryButtons;
    int goodsPerPage = kGoodsButtons;
    std::array<CategoryButton, kCategoryButtons> katButtons{};
    std::array<GoodsButton, kGoodsButtons> goodsButtons{};
    bool KatLEFTEnabled = false;
    bool KatRIGHTEnabled = true;
    bool ZboziLEFTEnabled = false;
    bool ZboziRIGHTEnabled = true;

    std::string EAN;                 // the code field
    std::string ProdejKusu = "1,00"; // the quantity field
    bool eanFieldRed = false;        // the code field's warning colour

    // The direct entry screen's fields.
    std::string JmenoPolozky = "Přímý prodej";
    std::string CenaPolozky = "0,00";
    std::string PrimeProdejKusu = "1,00";
    int DPHSazbaPolozky = 0; // position of the chosen rate, 0 = slot 1

    // The till's warning when a sale has waited for EET longer than a day; empty otherwise.
    std::string eetWarning;
    // Looks at the queue of sales waiting for EET again (after every listing of the account, at every
    // showing of the till and once a minute).
    void checkEetQueue();
    // How many report and closing mails wait to be sent again ("Neodeslané e-maily: 2 …"); empty when
    // none waits. Looked at as often as the EET queue.
    std::string mailNotice;
    void checkWaitingMails();
    // How many records wait for the central database ("Centrála: 12 záznamů čeká"); empty when none
    // waits or no database is set. `centralStatus` (given by whoever runs the upload) is asked at every
    // tick of the till's clock.
    std::string centralNotice;
    std::function<std::string()> centralStatus;
    void checkCentral();

    // The total label: the account total followed by the currency.
    std::string CelkovaCena() const { return total.label(); }

    // ---- accounts ----
    AccountFile accountFile() const; // Ucet<vybranyucet>.dat
    bool isAccountButtonYellow(int account) const;
    void selectAccount(int account); // Ucet1ButClick … Ucet3ButClick
    void NacistUcet();
    void NacistUctenku(const AccountFile& account);
    void PridatZbozi(const std::string& code, const std::string& name, int32_t vatIndex, Amount quantity,
                     Amount price);
    // Returns a quantity to the card's stock (at once, or as part of `commit`); the not-found message
    // when there is no card.
    bool PriSkladnit2(const std::string& code, Amount quantity, FileCommit* commit = nullptr);
    // Every line's quantity, `times` over, back to its card within `commit`: one change per card,
    // the not-found message for each line without one (emptying, storno). A direct-entry line has no
    // card and returns nothing, silently.
    void returnToStock(const std::vector<AccountLine>& lines, int64_t times, FileCommit& commit);
    void OdebratButListekClick();
    void VyprazdnitUcetButClick();
    // The lines of the selected account with the defaults of removing, emptying and storno.
    std::vector<AccountLine> readAccountLines() const;

    // ---- goods panel ----
    void FormShow(); // the till screen is shown (and after every paging)
    // The page sizes the screen's layout leaves room for; the pages are made again when they change.
    void setPageSizes(int categories, int goods);
    void selectCategory(int button); // Kat1Click … Kat10Click, 1-based
    void NacistKategorii();
    void KatLEFTClick();
    void KatRIGHTClick();
    void ZboziLEFTClick();
    void ZboziRIGHTClick();

    // ---- selling ----
    SaleResult Odskladnit(const std::string& code); // a goods button
    SaleResult Odskladnit2(const std::string& code, Amount quantity);
    SaleResult EANEnter(); // Enter in the code field
    SaleResult PridatDoUctuButClick();
    void setEAN(const std::string& text); // EANChange
    // Direct entry: sells JmenoPolozky at CenaPolozky and remembers the name in its history; false
    // when a figure was refused.
    bool PridatPolozkuClick();
    // The histories of the code field and of the direct entry's name field, newest first.
    std::vector<std::string> codeHistory() const;
    std::vector<std::string> nameHistory() const;

    // The clock label: hour, a blinking separator, minute.
    static std::string clockText(const std::string& previous, int hour, int minute);

    // Told after every change of the state shown.
    Changes changes;
    void changed();

private:
    struct Card;
    std::optional<Card> readCard(const std::string& code) const;
    void notFound(const std::string& code);
    bool refusedByStockRule(const Card& card);
    // Nothing when the cashier cancels the prompt.
    std::optional<Amount> askQuantity(const Card& card);
    // A figure as typed into a field of the till ("Cena", "Množství"); nothing, and a box that names the
    // field, when it does not convert.
    std::optional<Amount> typedFigure(std::string_view field, const std::string& text);
    // Shows why a figure cannot be sold (naming the goods when `code` is given); true when refused.
    bool refusedFigure(const AmountRange& range, Amount value, const std::string& code);
    // Everything a sale's figures must meet, checked before anything is written.
    bool refusedSale(const Card& card, const std::string& code, Amount quantity);
    // The selected account's sale is registered with EET and its checkout not closed: nothing may
    // change the account until it is (the cashier is told).
    bool refusedWhileRegistered();
    // The card's stock lowered and the line appended, as one commit; then the account is listed.
    void sell(const Card& card, const std::string& code, Amount quantity);
    void appendLine(const std::string& code, const std::string& name, int32_t vatIndex, Amount quantity,
                    Amount price, FileCommit* commit);
    void resetQuantityAfterSale();

    const DataDir& m_dataDir;
    Settings& m_settings;
    VatSums& m_vat;
    Dialogs& m_dialogs;
    Clock& m_clock;
    History& m_history;
};

// The account list entry of one line: bold quantity, the name in colour, the unit price, the bold
// line amount and the rate in italics.
std::string accountEntryMarkup(Amount quantity, const std::string& name, Amount price,
                               const std::string& currency, const std::string& rate);

} // namespace valmorka
