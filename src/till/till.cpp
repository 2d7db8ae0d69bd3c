/*
 * Turns the cashier's actions into changes of the account and stock card files, and keeps the
 * state the screen draws. A sale by code reads the card, passes the refusal checks and then
 * gathers the stock change and the account line in one FileCommit. The listing and total are not
 * adjusted in place: NacistUcet rebuilds them from the account file. The goods panel works alike,
 * FormShow listing the categories and NacistKategorii reading the goods of the selected one, with
 * KatOd and ZboziOd as the offsets of their pages. Subscribers hear of new state through
 * changed().
 */
#include "till/till.h"

#include "mail/mail_outbox.h"
#include "ports/clock.h"
#include "ports/dialogs.h"
#include "ports/history.h"
#include "receipt/eet_pending.h"
#include "receipt/eet_queue.h"
#include "receipt/eet_submission.h"
#include "receipt/vat_sums.h"
#include "settings/settings.h"
#include "stock/card_files.h"
#include "stock/category_file.h"
#include "stock/stock_card_file.h"
#include "store/commit.h"
#include "store/errors.h"
#include "store/text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace valmorka {

namespace {

constexpr const char* kNotEnoughStock =
    "Nedostatek zboží na skladě. Není povolen prodej do mínusu v Nastavení.";

// Quotes pass unchanged, since the callers put the result between tags and not into an attribute.
std::string htmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// What the listing takes for missing keys, and what removing, emptying and storno take.
AccountLine listingDefaults() {
    AccountLine d;
    d.Kusu = Amount::fromWhole(1);
    d.Jmeno = "Neoznačené zboží";
    d.Cena = "0";
    d.DPH = 1;
    return d;
}

// The quantity is left at AccountLine's own default here, whereas the listing counts a missing one
// as a single piece.
AccountLine returnDefaults() {
    AccountLine d;
    d.EAN = "Bez EANu";
    d.Jmeno = "?";
    d.Cena = "0";
    return d;
}

// The till's reading of a card: a missing stock level is none at all.
StockCard tillCardDefaults() {
    StockCard d;
    d.Jmeno = kNamelessCard;
    d.Skladem = Amount();
    return d;
}

} // namespace

// A card as read for one sale. The path is kept with the values so that sell() changes the very
// file they came from, without a second lookup.
struct Till::Card {
    std::filesystem::path file;
    StockCard values;
};

Till::Till(const DataDir& dataDir, Settings& settings, VatSums& vat, Dialogs& dialogs, Clock& clock,
           History& history)
    : m_dataDir(dataDir), m_settings(settings), m_vat(vat), m_dialogs(dialogs), m_clock(clock),
      m_history(history) {}

void Till::changed() {
    changes.notify();
}

// One line of the listing as rich text: quantity, name, the multiplication and its result, then
// the rate. A quantity of 2 at a price of 15,50 shows 31 as the result.
std::string accountEntryMarkup(Amount quantity, const std::string& name, Amount price,
                               const std::string& currency, const std::string& rate) {
    const std::string q = formatAmount(quantity);
    return "<Font face=\"Courier\"><b>" + q + "x</b> <font color=\"#3300CC\">" + htmlEscaped(name) +
           "</font> (" + q + "x " + formatAmount(price) + htmlEscaped(currency) + ")= <b>" +
           formatAmount(quantity * price) + htmlEscaped(currency) + "</b> <i>[" + rate + "]</i></font>";
}

// ---- accounts ----

AccountFile Till::accountFile() const {
    // Opened anew at each call, so a change of vybranyucet takes effect with the next read or
    // write.
    return AccountFile::open(m_dataDir, vybranyucet);
}

bool Till::isAccountButtonYellow(int account) const {
    return vybranyucet == std::to_string(account);
}

void Till::selectAccount(int account) {
    vybranyucet = std::to_string(account);
    NacistUcet();
}

// Warns when the oldest queued sale has waited longer than kEetOverdueSeconds; a wait of exactly
// that length does not count yet. Both moments are turned into UTC seconds before they are
// subtracted. A sale whose moment cannot be read is passed over, and an empty queue clears the
// warning.
void Till::checkEetQueue() {
    std::optional<int64_t> oldest;
    for (const QueuedSale& sale : EetQueue(m_dataDir).list()) {
        const auto moment = utcSecondsOfText(sale.saleMoment());
        if (moment && (!oldest || *moment < *oldest)) oldest = moment;
    }
    const bool overdue = oldest && utcSecondsOfLocal(m_clock.now()) - *oldest > kEetOverdueSeconds;
    eetWarning = overdue ? kEetOverdueTill : "";
}

void Till::checkWaitingMails() {
    mailNotice = MailOutbox::tillNotice(MailOutbox(m_dataDir).count());
}

void Till::checkCentral() {
    centralNotice = centralStatus ? centralStatus() : std::string();
}

void Till::NacistUcet() {
    checkEetQueue();
    checkWaitingMails();
    // The selection is a position in the listing about to be rebuilt, where it could point at
    // another line.
    UctenkaViditelnaIndex = -1;
    try {
        // With another value in vybranyucet the listing and total stay as they were; the notices
        // above are refreshed all the same.
        if (vybranyucet == "1" || vybranyucet == "2" || vybranyucet == "3") NacistUctenku(accountFile());
    } catch (...) {
        // Subscribers are told even on failure, because NacistUctenku has by then emptied the old
        // listing and may have filled part of the new one.
        changed();
        throw;
    }
    changed();
}

// Rebuilds the listing in file order, one entry per line, which OdebratButListekClick relies on
// when it uses the selected position as an index into the file's lines.
void Till::NacistUctenku(const AccountFile& account) {
    const Config& c = m_settings.values;
    UctenkaViditelna.clear();
    total = AccountTotal{Amount(), c.Mena, false};
    if (!account.exists()) {
        m_vat.Celk_trzba = 0;
        return;
    }
    Amount sum;
    for (const AccountLine& line : account.lines(listingDefaults())) {
        const Amount q = line.Kusu;
        const Amount p = TextNaCastku(line.Cena);
        const int32_t v = line.DPH;
        // Lines count rates from 1, so 1 takes DPHSazba[0]. A number outside 1 to 5 leaves the
        // rate blank, but the line still counts in the sum.
        const std::string rate =
            (v >= 1 && v <= 5) ? c.DPHSazba[static_cast<size_t>(v - 1)] + "%" : std::string();
        UctenkaViditelna.push_back(accountEntryMarkup(q, line.Jmeno, p, c.Mena, rate));
        sum += q * p;
    }
    // Set after the loop: if a line's price cannot be read or the sum overflows, the total stays
    // at the zero set above instead of a partial sum.
    total.amount = sum;
    m_vat.Celk_trzba = sum.toDouble();
}

// Adds a line without touching any stock and without a FileCommit, as there is no second file to
// keep in step. It asks for no refusal itself; PridatPolozkuClick makes its checks before calling.
void Till::PridatZbozi(const std::string& code, const std::string& name, int32_t vatIndex, Amount quantity,
                       Amount price) {
    appendLine(code, name, vatIndex, quantity, price, nullptr);
    NacistUcet();
}

// The price is stored as formatted text and the time as seconds in text. A commit passed in makes
// the line part of the caller's set of changes, which the caller then has to apply.
void Till::appendLine(const std::string& code, const std::string& name, int32_t vatIndex, Amount quantity,
                      Amount price, FileCommit* commit) {
    const int32_t now = DatumNaSekundy(m_clock.now());
    accountFile().append(
        AccountLine{quantity, code, name, formatAmount(price), vatIndex, std::to_string(now)}, commit);
}

// Adds the quantity to the card's stock as part of the given commit. A missing card is reported
// and gives false; OdebratButListekClick goes on regardless, so a line can be removed after its
// card is gone.
bool Till::PriSkladnit2(const std::string& code, Amount quantity, FileCommit* commit) {
    const auto file = findCardFile(m_dataDir, code);
    if (!file) {
        notFound(code);
        return false;
    }
    StockCardFile(*file).addToStock(quantity, commit);
    return true;
}

// Gathers the stock changes of many lines, each quantity multiplied by times, into the caller's
// commit without applying it. Lines of 2 and 3 pieces for one card, with times 1, become a single
// addition of 5. The sums are kept by file, so two codes that lead to the same card are added
// together too.
void Till::returnToStock(const std::vector<AccountLine>& lines, int64_t times, FileCommit& commit) {
    // One change per card, however many lines name it; a line without a card is reported on its own.
    std::map<std::filesystem::path, Amount> returns;
    // Remembers failed lookups as well: a missing code is searched for once, yet reported for each
    // line that names it.
    std::unordered_map<std::string, std::optional<std::filesystem::path>> cardOf;
    for (const AccountLine& line : lines) {
        if (line.EAN == kDirectCode) continue; // sold without a card: there is no stock to return
        auto found = cardOf.find(line.EAN);
        if (found == cardOf.end()) found = cardOf.emplace(line.EAN, findCardFile(m_dataDir, line.EAN)).first;
        if (!found->second) {
            notFound(line.EAN);
            continue;
        }
        returns[*found->second] += line.Kusu.times(times);
    }
    for (const auto& [file, quantity] : returns)
        StockCardFile(file).addToStock(quantity, &commit);
}

std::vector<AccountLine> Till::readAccountLines() const {
    return accountFile().lines(returnDefaults());
}

// True when the selected account has a sale kept in EetPendingSales, after telling the cashier
// which button finishes it. Callers ask before they write anything, so a refusal leaves the
// account and the stock as they were.
bool Till::refusedWhileRegistered() {
    const auto kept = EetPendingSales(m_dataDir).find(vybranyucet);
    if (!kept) return false;
    // Its sale exists for EET as it is: a change now would make the receipt differ from it.
    m_dialogs.showError(
        "Účet " + vybranyucet + " je už zaevidován v EET jako " + (kept->storno ? "storno" : "tržba") +
        " (účtenka č. " + kept->request.Data.porad_cis +
        "), jeho uzavření se ale nedokončilo. Účet teď nelze měnit: dokončete jej tlačítkem " +
        (kept->storno ? "STORNO." : "ZAPLACENO, nebo jej stornujte."));
    return true;
}

void Till::OdebratButListekClick() {
    if (refusedWhileRegistered()) return;
    if (UctenkaViditelnaIndex < 0 || UctenkaViditelnaIndex >= static_cast<int>(UctenkaViditelna.size())) {
        m_dialogs.showError("Není vybráno žádné zboží ke zrušení.");
        return;
    }
    const size_t selected = static_cast<size_t>(UctenkaViditelnaIndex);
    const std::vector<AccountLine> lines = readAccountLines();
    FileCommit commit(m_dataDir, "odebrání položky z účtu " + vybranyucet);
    // The lines were read again from the file, so the position is checked once more. If the file
    // has become shorter, no stock is returned and the loop below keeps all its lines.
    if (selected < lines.size() && lines[selected].EAN != kDirectCode)
        PriSkladnit2(lines[selected].EAN, lines[selected].Kusu, &commit);

    std::vector<AccountLine> kept;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Left out by position, not by content, so an identical line elsewhere in the account
        // survives.
        if (i != selected) kept.push_back(lines[i]);
    }
    accountFile().replaceLines(kept, &commit);
    commit.apply();
    NacistUcet();
    NacistKategorii();
}

void Till::VyprazdnitUcetButClick() {
    if (refusedWhileRegistered()) return;
    FileCommit commit(m_dataDir, "vyprázdnění účtu " + vybranyucet);
    returnToStock(readAccountLines(), 1, commit);
    accountFile().clear(&commit);
    commit.apply();
    NacistUcet();
}

// ---- goods panel ----

void Till::FormShow() {
    checkEetQueue();
    Kategorie = listFileBases(categoriesDir(m_dataDir), ".dat");
    for (int k = 0; k < kCategoryButtons; ++k) {
        CategoryButton& b = katButtons[static_cast<size_t>(k)];
        // With 6 categories, 4 to a page and KatOd at 4, buttons 0 and 1 are shown; for button 2
        // the test 6 > 6 fails.
        b.visible = k<categoriesPerPage&& static_cast<int>(Kategorie.size())> KatOd + k;
        if (b.visible) b.caption = Kategorie[static_cast<size_t>(KatOd + k)];
    }
    for (int k = 0; k < categoriesPerPage; ++k) {
        // Selecting the highlighted button again is also what reloads the goods. The highlight
        // belongs to the button, not the category: after paging with the second button yellow, the
        // second category of the new page becomes the selected one.
        if (katButtons[static_cast<size_t>(k)].yellow) {
            selectCategory(k + 1);
            break;
        }
    }
    // Categories made on the warehouse screen while the till runs must become reachable too, so the
    // forward button follows the list both ways.
    KatRIGHTEnabled = static_cast<int>(Kategorie.size()) > KatOd + categoriesPerPage;
    if (static_cast<int>(KategorieSoubory.size()) <= goodsPerPage) ZboziRIGHTEnabled = false;
    if (!m_settings.eetInUse(m_clock.now())) m_settings.reloadReceiptNumber();
    changed();
}

void Till::setPageSizes(int categories, int goods) {
    // Keeps each page within the button arrays, which are indexed up to these sizes, and at 1 or
    // more, since the offsets are divided by them below.
    categories = std::clamp(categories, 1, kCategoryButtons);
    goods = std::clamp(goods, 1, kGoodsButtons);
    if (categories == categoriesPerPage && goods == goodsPerPage) return;
    // The page that holds the first button shown so far stays in sight, and the selected category with
    // it where it is on that page.
    int selected = -1;
    // The selection is noted as a position in the whole list, because the button numbers change
    // their meaning with the page size.
    for (int k = 0; k < kCategoryButtons; ++k) {
        if (katButtons[static_cast<size_t>(k)].yellow) selected = KatOd + k;
        katButtons[static_cast<size_t>(k)].yellow = false;
    }
    categoriesPerPage = categories;
    goodsPerPage = goods;
    // Rounds down to the start of a page of the new size: an offset of 8 with 6 to a page becomes
    // 6, and that page still holds item 8. A selected category at position 9 would then be on
    // button index 3.
    KatOd -= KatOd % categoriesPerPage;
    ZboziOd -= ZboziOd % goodsPerPage;
    if (selected >= KatOd && selected < KatOd + categoriesPerPage)
        katButtons[static_cast<size_t>(selected - KatOd)].yellow = true;
    KatLEFTEnabled = KatOd > 0;
    ZboziLEFTEnabled = ZboziOd > 0;
    FormShow();
    // FormShow reads goods only through a yellow button. When the selected category has fallen off
    // the page there is none, and its goods still have to be laid out for the new size.
    NacistKategorii();
}

// Buttons count from 1: with KatOd at 4, button 2 is category index 5. A button beyond the page or
// the list changes nothing.
void Till::selectCategory(int button) {
    const int index = KatOd + button - 1;
    if (button < 1 || button > categoriesPerPage || index < 0 || index >= static_cast<int>(Kategorie.size()))
        return;
    // Another category starts on its first goods page: kept from a longer one, the offset could leave
    // a short category's page empty until someone pages back.
    if (Kategorie[static_cast<size_t>(index)] != vybranakat) {
        ZboziOd = 0;
        ZboziLEFTEnabled = false;
    }
    // Has to be set before NacistKategorii, which finds the category's file by this name.
    vybranakat = Kategorie[static_cast<size_t>(index)];
    try {
        NacistKategorii();
    } catch (...) {
        // The highlight moves even when the goods fail to load, so that it agrees with vybranakat,
        // which has already changed.
        for (int k = 0; k < kCategoryButtons; ++k)
            katButtons[static_cast<size_t>(k)].yellow = (k == button - 1);
        changed();
        throw;
    }
    for (int k = 0; k < kCategoryButtons; ++k)
        katButtons[static_cast<size_t>(k)].yellow = (k == button - 1);
    changed();
}

// Reads the codes of the selected category and fills the buttons of the current goods page. When
// the category has no file, or it cannot be read, the codes from the last successful read stay in
// use.
void Till::NacistKategorii() {
    if (const auto file = findCategoryFile(m_dataDir, vybranakat)) {
        if (auto codes = readCategoryCodesIfReadable(*file)) KategorieSoubory = std::move(*codes);
    }
    for (GoodsButton& b : goodsButtons)
        b.visible = false;
    const Config& c = m_settings.values;
    // With 10 codes, an offset of 8 and 6 to a page, 2 buttons are filled. An offset past the end
    // gives a negative count and the loop does not run.
    const int shown = std::min(goodsPerPage, static_cast<int>(KategorieSoubory.size()) - ZboziOd);
    // The goods page's reading of a card.
    StockCard defaults;
    defaults.Jmeno = "?";
    defaults.Pismo = rgb(0x00, 0x00, 0x00);
    defaults.Skladem = Amount();
    // Most codes name their file exactly; the others are looked up in one listing of the cards,
    // made once for the page rather than once per button.
    std::optional<CardIndex> cards;
    // Takes defaults by reference, so it sees the colour set for each button in the loop. A code
    // that is not a valid card code, or has no card, yields the defaults, and the button shows a
    // question mark as its name.
    auto readCard = [&](const std::string& code, std::optional<std::string>* colourError) {
        if (!isCardCode(code)) return defaults;
        if (auto card = StockCardFile(cardsDir(m_dataDir) / (code + ".dat")).readShown(defaults, colourError))
            return *card;
        if (!cards) cards = CardIndex::scan(m_dataDir);
        const auto file = cards->find(code);
        return file ? StockCardFile(*file).readShown(defaults, colourError).value_or(defaults) : defaults;
    };
    try {
        for (int k = 0; k < shown; ++k) {
            GoodsButton& b = goodsButtons[static_cast<size_t>(k)];
            const std::string& code = KategorieSoubory[static_cast<size_t>(ZboziOd + k)];
            // Used only where the card gives no colour of its own: blue for the first button of
            // the page, yellow for the others.
            defaults.Barva = k == 0 ? rgb(0x00, 0x00, 0xFF) : rgb(0xFF, 0xFF, 0x00);
            std::optional<std::string> colourError;
            const StockCard card = readCard(code, &colourError);
            b.badge = formatAmount(card.Cena) + c.Mena;
            b.hint = code;
            b.caption = card.Jmeno;
            // Thrown before visible is set: this button and those after it stay hidden, while the
            // ones already filled remain on the screen.
            if (colourError) throw ConversionError(*colourError);
            b.face = card.Barva;
            b.text = card.Pismo;
            b.visible = true;
            if (c.ZobrazitStavSkladu) b.caption += " [" + formatAmount(card.Skladem) + "]";
        }
    } catch (...) {
        changed();
        throw;
    }
    ZboziRIGHTEnabled = static_cast<int>(KategorieSoubory.size()) > ZboziOd + goodsPerPage;
    changed();
}

// Moves on by a page without comparing the offset with the list; KatRIGHTEnabled is what tells
// whether there is a further page.
void Till::KatRIGHTClick() {
    KatOd += categoriesPerPage;
    KatLEFTEnabled = true;
    KatRIGHTEnabled = static_cast<int>(Kategorie.size()) > KatOd + categoriesPerPage;
    FormShow();
}

void Till::KatLEFTClick() {
    KatOd -= categoriesPerPage;
    if (KatOd <= 0) {
        KatOd = 0;
        KatLEFTEnabled = false;
    } else {
        KatLEFTEnabled = true;
    }
    // The page just left lies ahead, but FormShow works the flag out again from the fresh list.
    KatRIGHTEnabled = true;
    FormShow();
}

void Till::ZboziRIGHTClick() {
    ZboziOd += goodsPerPage;
    ZboziLEFTEnabled = true;
    ZboziRIGHTEnabled = static_cast<int>(KategorieSoubory.size()) > ZboziOd + goodsPerPage;
    // The goods are reloaded through the yellow category button. Its category is the same as
    // before, so selectCategory keeps the new ZboziOd instead of going back to the first page.
    FormShow();
}

void Till::ZboziLEFTClick() {
    ZboziOd -= goodsPerPage;
    if (ZboziOd <= 0) {
        ZboziOd = 0;
        ZboziLEFTEnabled = false;
    } else {
        ZboziLEFTEnabled = true;
    }
    ZboziRIGHTEnabled = true;
    FormShow();
}

// ---- selling ----

std::optional<Till::Card> Till::readCard(const std::string& code) const {
    const auto file = findCardFile(m_dataDir, code);
    if (!file) return std::nullopt;
    return Card{*file, StockCardFile(*file).readForSale(tillCardDefaults())};
}

void Till::notFound(const std::string& code) {
    m_dialogs.showPlain("Dané zboží s EAN/PLU " + code + " nenalezeno!");
}

// Looks at the stock before the sale, not at the quantity wanted: a level of 1 passes, a level of
// 0 is refused unless ProdejMinus allows it.
bool Till::refusedByStockRule(const Card& card) {
    if (card.values.Skladem > Amount() || m_settings.values.ProdejMinus) return false;
    m_dialogs.showError(kNotEnoughStock);
    return true;
}

// An empty code leaves out the sentence naming the goods, for figures typed by the cashier rather
// than read from a card.
bool Till::refusedFigure(const AmountRange& range, Amount value, const std::string& code) {
    if (range.contains(value)) return false;
    m_dialogs.showError((code.empty() ? std::string() : "Zboží " + code + " nelze prodat. ") +
                        range.refusal(value));
    return true;
}

// Collects the checks that need both card and quantity, each telling the cashier its own reason.
// The stock rule is not among them and is asked separately.
bool Till::refusedSale(const Card& card, const std::string& code, Amount quantity) {
    if (refusedWhileRegistered()) return true;
    if (refusedFigure(kQuantityRange, quantity, {}) || refusedFigure(kPriceRange, card.values.Cena, code))
        return true;
    // Both results are thrown away; they are computed only to let Amount raise RangeError now,
    // before sell() has begun to prepare any change.
    try {
        (void)(total.amount + quantity * card.values.Cena);
        (void)(card.values.Skladem - quantity);
    } catch (const RangeError&) {
        m_dialogs.showError("Zboží " + code +
                            " nelze prodat: součet účtu by přesáhl částku, kterou lze uložit.");
        return true;
    }
    return false;
}

// Expects the refusal checks to have passed. The stock is lowered by adding the negated quantity,
// and both changes are applied together, so that goods do not leave the stock without a line on
// the account.
void Till::sell(const Card& card, const std::string& code, Amount quantity) {
    FileCommit commit(m_dataDir, "prodej " + code + " na účet " + vybranyucet);
    StockCardFile(card.file).addToStock(-quantity, &commit);
    appendLine(code, card.values.Jmeno, card.values.SazbaDPH, quantity, card.values.Cena, &commit);
    commit.apply();
    NacistUcet();
}

// Empty both when the box is dismissed and when the answer is no number; in the second case
// typedFigure has already shown the error.
std::optional<Amount> Till::askQuantity(const Card& card) {
    const auto answer = m_dialogs.numberBox("Zadejte množství", "Zadejte množství (včetně desetinné čásky):",
                                            formatAmount(card.values.DefaultKusu));
    if (!answer) return std::nullopt;
    return typedFigure(kQuantityRange.field, *answer);
}

std::optional<Amount> Till::typedFigure(std::string_view field, const std::string& text) {
    try {
        return typedAmount(text);
    } catch (const ConversionError& e) {
        m_dialogs.showError(std::string(field) + ": " + e.what() + "\nZboží nebylo přidáno do účtu.");
        return std::nullopt;
    }
}

void Till::resetQuantityAfterSale() {
    if (m_settings.values.PoProdejiVracetMnozstvi) ProdejKusu = "1,00";
}

// Sells from a code alone, taking the quantity from the card or, where the card demands it, from
// the cashier. The goods panel is read again after a sale or a missing card, but not after a
// cancelled or refused one, which leave the stock unchanged.
SaleResult Till::Odskladnit(const std::string& code) {
    SaleResult result = SaleResult::NotFound;
    if (const auto card = readCard(code)) {
        const std::optional<Amount> quantity =
            card->values.PozadovatMnozstvi ? askQuantity(*card) : card->values.DefaultKusu;
        if (!quantity) return SaleResult::Cancelled; // the cashier changed their mind: nothing is sold
        if (refusedByStockRule(*card) || refusedSale(*card, code, *quantity)) return SaleResult::Refused;
        sell(*card, code, *quantity);
        result = SaleResult::Sold;
    } else {
        notFound(code);
    }
    NacistKategorii();
    return result;
}

// Does not apply the stock rule; EANEnter asks it before coming here.
SaleResult Till::Odskladnit2(const std::string& code, Amount quantity) {
    const auto card = readCard(code);
    if (!card) {
        notFound(code);
        return SaleResult::NotFound;
    }
    if (refusedSale(*card, code, quantity)) return SaleResult::Refused;
    sell(*card, code, quantity);
    return SaleResult::Sold;
}

SaleResult Till::EANEnter() {
    const std::string code = EAN;
    // Recorded before the lookup, so codes that turn out to have no card enter the history too.
    if (!code.empty()) m_history.add(kEanHistorySection, kEanHistoryKey, code);
    const auto card = readCard(code);
    if (!card) {
        notFound(code);
        return SaleResult::NotFound;
    }
    if (card->values.PozadovatMnozstvi) {
        const std::optional<Amount> quantity = askQuantity(*card);
        if (!quantity) return SaleResult::Cancelled; // code and quantity stay as they were
        // The answer goes through the quantity field and is parsed from there below, so asked and
        // typed quantities take the same path and a refused one remains visible.
        ProdejKusu = formatAmount(*quantity);
        changed();
    }
    if (refusedByStockRule(*card)) return SaleResult::Refused;
    const std::optional<Amount> quantity = typedFigure(kQuantityRange.field, ProdejKusu);
    if (!quantity) return SaleResult::Refused;
    const SaleResult result = Odskladnit2(code, *quantity);
    if (result == SaleResult::Refused) return result; // code and quantity stay to be mended
    EAN.clear();
    eanFieldRed = false;
    resetQuantityAfterSale();
    changed();
    return result;
}

// Sells the code in the field with the typed quantity. Unlike EANEnter it never asks for a
// quantity and leaves the code in place.
SaleResult Till::PridatDoUctuButClick() {
    const std::optional<Amount> quantity = typedFigure(kQuantityRange.field, ProdejKusu);
    if (!quantity) return SaleResult::Refused;
    const SaleResult result = Odskladnit2(EAN, *quantity);
    resetQuantityAfterSale();
    changed();
    return result;
}

// The text is stored whatever it contains; a forbidden character only turns the field red. With
// EANCheck off the flag is left as it was.
void Till::setEAN(const std::string& text) {
    EAN = text;
    if (m_settings.values.EANCheck) eanFieldRed = !JenPovoleneZnaky(text, kAllowedCodeCharacters);
}

bool Till::PridatPolozkuClick() {
    if (refusedWhileRegistered()) return false;
    const std::optional<Amount> price = typedFigure(kPriceRange.field, CenaPolozky);
    if (!price) return false;
    const std::optional<Amount> quantity = typedFigure(kQuantityRange.field, PrimeProdejKusu);
    if (!quantity) return false;
    if (refusedFigure(kPriceRange, *price, {}) || refusedFigure(kQuantityRange, *quantity, {})) return false;
    // The chooser counts from 0 and account lines from 1: the first rate, index 0, is stored as 1
    // and listed again as DPHSazba[0].
    PridatZbozi(kDirectCode, JmenoPolozky, DPHSazbaPolozky + 1, *quantity, *price);
    if (!JmenoPolozky.empty()) m_history.add(kNameHistorySection, kNameHistoryKey, JmenoPolozky);
    return true;
}

std::vector<std::string> Till::codeHistory() const {
    return m_history.entries(kEanHistorySection, kEanHistoryKey);
}

std::vector<std::string> Till::nameHistory() const {
    return m_history.entries(kNameHistorySection, kNameHistoryKey);
}

// Makes the separator blink by choosing the opposite of the one in the previous text: "12 30" is
// followed by "12:30" and that by "12 30". An empty or short previous text gives a space.
std::string Till::clockText(const std::string& previous, int hour, int minute) {
    const char separator = (previous.size() >= 3 && previous[2] == ' ') ? ':' : ' ';
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d%c%02d", hour, separator, minute);
    return buf;
}

} // namespace valmorka
