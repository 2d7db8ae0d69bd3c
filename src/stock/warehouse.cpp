/*
 * Keeps the stock screen's state in public lists and one card editor, and turns clicks and edits
 * into reads and writes of card and category files. A click stores an index, the code at that
 * position goes into the editor through EANChange, and NactiKartu fills the other fields from the
 * card's file; UlozKartu takes the way back. Names and codes sit in separate lists matched by
 * position, so they have to change together. Creating, saving or deleting a card or category ends
 * in rebuildLists, which drops the selections, while edits within a category reload just that
 * category.
 */
#include "stock/warehouse.h"

#include "ports/dialogs.h"
#include "ports/history.h"
#include "settings/settings.h"
#include "stock/card_files.h"
#include "stock/category_file.h"
#include "stock/stock_card.h"
#include "stock/stock_card_file.h"
#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/errors.h"
#include "store/text.h"

#include <algorithm>
#include <exception>
#include <tuple>

namespace valmorka {

const char* const kUnusableCodeMessage =
    "Zadaný kód nelze použít jako jméno skladové karty!\n"
    "Kód nesmí obsahovat znaky \\ / : * ? \" < > | ani řídicí znaky a nesmí být tvořen jen tečkami "
    "ani příliš dlouhý.";

namespace {

constexpr Colour kWhite = rgb(0xFF, 0xFF, 0xFF);
constexpr Colour kRed = rgb(0xFF, 0x00, 0x00);

// A stock level below zero is what selling into the minus leaves on a card, so the stock field keeps a
// leading minus (a hyphen or the typographic minus) where the price and quantity fields drop it as
// every typed number does; saving a card unchanged then never turns its shortage into stock.
Amount stockFieldAmount(std::string_view text) {
    // Leading blanks are skipped so that a minus after them still counts: " -2,50" is read as 2.50
    // and returned as -2.50. Text of blanks alone has no sign, and typedAmount decides what
    // becomes of it.
    const size_t first = text.find_first_not_of(" \t");
    const std::string_view rest = first == std::string_view::npos ? std::string_view() : text.substr(first);
    const bool negative = rest.starts_with("-") || rest.starts_with("\u2212");
    // The minus is no digit, so the whole text converts to the magnitude and an error quotes it as typed.
    const Amount magnitude = typedAmount(text);
    return negative ? -magnitude : magnitude;
}

constexpr const char* kCategoryNamePrefill = "Jméno kategorie";

bool validIndex(int index, size_t size) {
    // The sign is tested before the cast, so -1, the value for no selection, is refused for a list
    // of any size.
    return index >= 0 && static_cast<size_t>(index) < size;
}

std::vector<std::string> namesOf(const std::vector<NamedFile>& files) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& f : files)
        names.push_back(f.name);
    return names;
}

} // namespace

Warehouse::Warehouse(const DataDir& dataDir, const Settings& settings, Dialogs& dialogs, History& history)
    : m_dataDir(dataDir), m_settings(settings), m_dialogs(dialogs), m_history(history) {
    // Just the rates are loaded here; the lists stay empty until FormShow or another call reaches
    // rebuildLists.
    reloadRates();
}

std::string Warehouse::previewBadge() const {
    return editor.CenaPolozky + m_settings.values.Mena;
}

std::vector<std::string> Warehouse::codeHistory() const {
    return m_history.entries(kCodeHistorySection, kCodeHistoryKey);
}

// ---- window ----

void Warehouse::FormShow() {
    rebuildLists();
    MenaLabel = m_settings.values.Mena;
}

// Reads the names of categories and cards from disk again and clears every selection. The editor
// is left alone, so the code and fields on screen survive a rebuild.
void Warehouse::rebuildLists() {
    Kategorie = namesOf(listCategories(m_dataDir));
    // This already notifies kPresetChoices, at a moment when Zbozi and the selections are still
    // the old ones. The notice at the end of the method covers the rest.
    fillPresetChoices(Kategorie);

    Zbozi.clear();
    ZboziSoubory.clear();
    std::vector<NamedCard> cards = listCardNames(m_dataDir, kNamelessCard);
    Zbozi.reserve(cards.size());
    ZboziSoubory.reserve(cards.size());
    for (auto& card : cards) {
        // Code and name of one card are appended in the same pass, which gives them the same
        // position in both lists.
        ZboziSoubory.push_back(std::move(card.code));
        Zbozi.push_back(std::move(card.name));
    }
    // The copy keeps the order of Zbozi, which is why ZboziProPridaniIndex can be used directly as
    // a position in ZboziSoubory.
    ZboziProPridani = Zbozi;
    ZboziKategorie.clear();
    ZboziKategorieSoubory.clear();

    // An old position could now mean another entry. With KategorieIndex at -1 selectedCategory
    // returns nothing, so the buttons that change a category do nothing until one is clicked
    // again.
    KategorieIndex = -1;
    ZboziKategorieIndex = -1;
    ZboziIndex = -1;
    ZboziProPridaniIndex = -1;
    ZmenaPoziceLeftEnabled = false;
    ZmenaPoziceRightEnabled = false;
    changes.notify(kLists | kCategoryGoods);
}

void Warehouse::releaseLists() {
    for (auto* list : {&ZboziSoubory, &Zbozi, &ZboziProPridani, &ZboziKategorieSoubory, &ZboziKategorie}) {
        // clear() alone keeps the allocated memory; shrink_to_fit asks for it to be given back.
        list->clear();
        list->shrink_to_fit();
    }
    ZboziIndex = ZboziProPridaniIndex = ZboziKategorieIndex = -1;
    changes.notify(kLists | kCategoryGoods);
}

void Warehouse::reloadRates() {
    DPHSazbaItems = m_settings.values.DPHSazba;
}

// ---- cards ----

bool Warehouse::refuseUnusableCode(const std::string& code) {
    // True means refused and already reported. Callers test for an empty code first, so an empty
    // field ends the operation without an error box.
    if (isCardCode(code)) return false;
    m_dialogs.showError(kUnusableCodeMessage);
    return true;
}

void Warehouse::rememberCode(const std::string& code) {
    if (!code.empty()) m_history.add(kCodeHistorySection, kCodeHistoryKey, code);
}

// Fills the editor from the card's file but does not set editor.EAN; callers do that beforehand
// through EANChange. For a missing card it offers to create one, and createCard then calls back
// here, this time finding the file.
void Warehouse::NactiKartu(const std::string& code) {
    if (code.empty() || refuseUnusableCode(code)) return;
    // Refilled before the card's own category is set below, so that a category added on disk since
    // the last refill is among the choices.
    NactiKategorieButClick();
    const auto file = findCardFile(m_dataDir, code);
    if (!file) {
        if (m_dialogs.confirm("Zboží nebylo nalezeno!\nPřejete si založit novou skladovou kartu?"))
            createCard(code);
        return;
    }
    std::optional<std::string> colourError;
    const StockCard card = StockCardFile(*file).read(StockCard{}, &colourError);
    editor.Jmeno = card.Jmeno;
    editor.CenaPolozky = formatMoney(card.Cena);
    editor.DefaultKusu = formatMoney(card.DefaultKusu);
    // The card counts rates from 1 and the list from 0: rate 3 becomes position 2 and is saved as
    // 3 again. A rate outside 1 to 5, such as 0 or 7, becomes -1, none chosen, and a save then
    // stores 0.
    editor.DPHSazbaPolozky = card.SazbaDPH >= 1 && card.SazbaDPH <= 5 ? card.SazbaDPH - 1 : -1;
    editor.BarvaTextu = card.Pismo;
    editor.BarvaTlacitka = card.Barva;
    editor.Skladem = formatMoney(card.Skladem);
    editor.JednotkaProdej = card.Jednotka;
    editor.PozadovatMnozstvi = card.PozadovatMnozstvi;
    // Goes through the handler rather than assigning the field, so that KatPomocny is read for the
    // same category.
    KategorieVyberChange(card.KategorieVyber);
    // The card is shown whole (an unreadable colour as the default one), so that a later save never
    // writes values of the previously shown card into this one; the error still reaches the log.
    if (colourError) throw ConversionError(*colourError);
}

void Warehouse::createCard(const std::string& code) {
    if (code.empty() || refuseUnusableCode(code)) return;
    if (findCardFile(m_dataDir, code)) {
        m_dialogs.showError("Skladová karta již existuje!");
        return;
    }
    // The result is dereferenced untested, relying on refuseUnusableCode having let the code
    // through.
    const auto file = cardFileFor(m_dataDir, code);
    ensureDirectoryFor(*file);
    StockCardFile(*file).create(code);
    // The lists are rebuilt first so that the new card is in them by the time it is loaded into
    // the editor.
    rebuildLists();
    NactiKartu(code);
}

// Works in three steps: convert the texts, check the ranges, then write through one commit. The
// first two fail differently: text that does not convert is reported and the exception goes on to
// the caller, while a figure out of range is reported and the method returns normally.
void Warehouse::UlozKartu(const std::string& code) {
    if (code.empty() || refuseUnusableCode(code)) return;
    // Every figure is converted and checked before anything is written: a card is saved whole or not
    // at all, and the operator is told which field stopped it.
    const auto convert = [this](std::string_view field, const std::string& text, auto reader) {
        try {
            return reader(text);
        } catch (const ConversionError& e) {
            m_dialogs.showError(std::string(field) + ": " + e.what() + "\nSkladová karta nebyla uložena.");
            throw;
        }
    };
    // Starts from StockCard's defaults, not from the file on disk. A field added to StockCard must
    // therefore also travel through CardEditor, as JednotkaProdej does, or a save hands its
    // default to the writer.
    StockCard card;
    // What the shop typed or pasted carries no printer or terminal commands.
    card.Jmeno = withoutControls(editor.Jmeno);
    card.Cena = convert(kPriceRange.field, editor.CenaPolozky, typedAmount);
    card.DefaultKusu = convert(kQuantityRange.field, editor.DefaultKusu, typedAmount);
    card.SazbaDPH = editor.DPHSazbaPolozky >= 0 ? editor.DPHSazbaPolozky + 1 : 0;
    card.Pismo = editor.BarvaTextu;
    card.Barva = editor.BarvaTlacitka;
    card.Skladem = convert(kStockRange.field, editor.Skladem, stockFieldAmount);
    card.Jednotka = withoutControls(editor.JednotkaProdej);
    card.PozadovatMnozstvi = editor.PozadovatMnozstvi;
    card.KategorieVyber = withoutControls(editor.KategorieVyber);
    // A figure the till could not sell or sum is refused whole, before anything is written.
    for (const auto& [range, value] :
         {std::pair{&kPriceRange, card.Cena}, std::pair{&kQuantityRange, card.DefaultKusu},
          std::pair{&kStockRange, card.Skladem}}) {
        // The loop ends at the first figure out of range, so one save shows at most one of these
        // messages.
        if (!range->contains(value)) {
            m_dialogs.showError(range->refusal(value));
            return;
        }
    }
    const auto file = cardFileFor(m_dataDir, code);
    // The card and its place in the preset category are one commit: a card is never saved with a
    // preset category that does not list it.
    FileCommit commit(m_dataDir, "uložení skladové karty " + code);
    // Both files are handed the same commit, and apply() comes last; an exception on the way, for
    // instance while reading the category, leaves it uncalled.
    StockCardFile(*file).write(card, &commit);
    if (card.KategorieVyber != kNoCategory) {
        if (const auto categoryFile = categoryFileFor(m_dataDir, card.KategorieVyber)) {
            // Read again rather than trusting the list read at load: the category may have changed since.
            KatPomocny = readCategoryCodes(*categoryFile);
            // Saving a card again must not list it twice: with codes A and B in the category,
            // saving B leaves the file alone, while saving C writes A, B, C.
            if (std::find(KatPomocny.begin(), KatPomocny.end(), code) == KatPomocny.end()) {
                KatPomocny.push_back(code);
                writeCategoryCodes(*categoryFile, KatPomocny, &commit);
            }
        }
    }
    commit.apply();
}

void Warehouse::PridatNovyEANClick() {
    // Remembered before the attempt, so the code enters the history even when the card exists
    // already or the code is refused.
    rememberCode(editor.EAN);
    createCard(editor.EAN);
}

void Warehouse::SmazatEANClick() {
    const std::string code = editor.EAN;
    if (code.empty() || refuseUnusableCode(code)) return;
    if (!m_dialogs.warnYesNo("Opravdu chcete smazat vybranou skladovou kartu?")) return;
    // A card file that is already gone is no error; the rebuild below just drops it from the
    // lists. Category files are not touched here, and a category still listing the code shows
    // kGoodsWithoutCard in its place.
    if (const auto file = findCardFile(m_dataDir, code)) {
        if (!removeFileDurably(*file))
            throw InOutError("Nelze smazat soubor " + file->string() + ": " + writeFailureReason(errno));
    }
    rebuildLists();
}

void Warehouse::ZaplacenoButClick() {
    UlozKartu(editor.EAN);
    // The save may have changed the name shown in the lists. This also runs after a figure was
    // refused as out of range, but not after a conversion error, which leaves by exception.
    rebuildLists();
}

// ---- categories ----

std::optional<std::string> Warehouse::selectedCategory() const {
    // Returns a copy of the name, so callers can go on using it after Kategorie has been refilled.
    if (!validIndex(KategorieIndex, Kategorie.size())) return std::nullopt;
    return Kategorie[static_cast<size_t>(KategorieIndex)];
}

// Reads the codes of a category and looks up a name for each at the same position. It clears the
// selection without updating the move buttons, so callers that change or switch the category do
// that afterwards.
void Warehouse::NactiKategorii(const std::string& name) {
    ZboziKategorie.clear();
    ZboziKategorieSoubory.clear();
    ZboziKategorieIndex = -1;
    // Sent while both lists are still empty, so that it also covers the early return below. A
    // listener should note the change and read the lists once the operation has finished.
    changes.notify(kCategoryGoods);
    // A category whose file has gone shows no goods (rather than those of the category shown before,
    // which the next change would write into this one).
    const auto file = findCategoryFile(m_dataDir, name);
    if (!file) return;
    ZboziKategorieSoubory = readCategoryCodes(*file);
    ZboziKategorie.reserve(ZboziKategorieSoubory.size());
    for (const auto& code : ZboziKategorieSoubory) {
        const auto card = findCardFile(m_dataDir, code);
        // A code without a card gets a placeholder instead of being skipped; otherwise the names
        // after it would slip against their codes and a click would pick the wrong goods.
        ZboziKategorie.push_back(card ? StockCardFile(*card).name(kUnnamedGoods)
                                      : std::string(kGoodsWithoutCard));
    }
}

void Warehouse::NactiKategorieButClick() {
    // Refreshes the editor's choices alone; Kategorie and its selection stay as they are.
    fillPresetChoices(namesOf(listCategories(m_dataDir)));
}

void Warehouse::fillPresetChoices(const std::vector<std::string>& categories) {
    KategorieVyberItems = categories;
    KategorieVyberItems.insert(KategorieVyberItems.begin(), std::string(kNoCategory));
    changes.notify(kPresetChoices);
}

std::optional<std::string> Warehouse::askNewCategoryName(const std::string& caption) {
    const std::string name = m_dialogs.inputBox(caption, caption, kCategoryNamePrefill);
    // Callers rely on this check when they dereference categoryFileFor for the returned name
    // without testing it.
    if (!isCategoryName(name)) {
        m_dialogs.showError("Zadané jméno kategorie je neplatné!");
        return std::nullopt;
    }
    if (findCategoryFile(m_dataDir, name)) {
        m_dialogs.showError("Zadaná kategorie již existuje!");
        return std::nullopt;
    }
    return name;
}

void Warehouse::PridatKategoriiButClick() {
    const auto name = askNewCategoryName("Zadejte jméno nové kategorie");
    if (!name) return;
    // An empty list of codes makes a category that exists but has no goods yet.
    writeCategoryCodes(*categoryFileFor(m_dataDir, *name), {});
    rebuildLists();
}

void Warehouse::PrejmenovatKategoriiButClick() {
    const auto selected = selectedCategory();
    if (!selected) return;
    const auto newName = askNewCategoryName("Zadejte nové jméno kategorie");
    if (!newName) return;
    const std::string& name = *newName;
    // The codes stay in the file and move with it. If the file has gone meanwhile, nothing is
    // renamed and the rebuild drops the old name.
    if (const auto from = findCategoryFile(m_dataDir, *selected)) {
        const auto to = *categoryFileFor(m_dataDir, name);
        if (!renameFile(*from, to))
            throw InOutError("Nelze přejmenovat soubor " + from->string() + ": " + writeFailureReason(errno));
    }
    rebuildLists();
}

void Warehouse::SmazatKategoriiButClick() {
    const auto selected = selectedCategory();
    if (!selected) return;
    if (!m_dialogs.warnYesNo("Opravdu chcete smazat vybranou Kategorii?")) return;
    if (const auto file = findCategoryFile(m_dataDir, *selected)) {
        if (!removeFileDurably(*file))
            throw InOutError("Nelze smazat soubor " + file->string() + ": " + writeFailureReason(errno));
    }
    rebuildLists();
}

// Needs a selected category, since the name is dereferenced untested, and ZboziKategorieSoubory
// must hold that category's codes because the whole list is written.
void Warehouse::writeSelectedCategory(FileCommit* commit) {
    const auto file = categoryFileFor(m_dataDir, *selectedCategory());
    if (file) writeCategoryCodes(*file, ZboziKategorieSoubory, commit);
}

void Warehouse::PridatZboziDoKatButClick() {
    const auto selected = selectedCategory();
    if (!selected || !validIndex(ZboziProPridaniIndex, ZboziSoubory.size())) return;
    // The code goes to the end of the list, also when the category has it already.
    ZboziKategorieSoubory.push_back(ZboziSoubory[static_cast<size_t>(ZboziProPridaniIndex)]);
    writeSelectedCategory();
    // Reloading fetches the name that belongs to the new code. It also clears the selection, so
    // the call after it turns both move buttons off.
    NactiKategorii(*selected);
    updateMoveButtons();
}

void Warehouse::SmazatZboziZKatButClick() {
    const auto selected = selectedCategory();
    if (!selected || !validIndex(ZboziKategorieIndex, ZboziKategorieSoubory.size())) return;
    const auto position = static_cast<size_t>(ZboziKategorieIndex);
    // The card's preset category and the category's list change together.
    FileCommit commit(m_dataDir, "odebrání zboží z kategorie " + *selected);
    if (const auto card = findCardFile(m_dataDir, ZboziKategorieSoubory[position])) {
        const StockCardFile file(*card);
        // Were the preset left in place, the next save of this card would put it back into the
        // category. A card preset to another category keeps its preset.
        if (equalsIgnoreCase(file.read(StockCard{}).KategorieVyber, *selected))
            file.writeCategory(kNoCategory, &commit);
    }
    // Removed by position rather than by code, so if the same code is listed twice only the chosen
    // entry goes.
    ZboziKategorieSoubory.erase(ZboziKategorieSoubory.begin() + static_cast<std::ptrdiff_t>(position));
    writeSelectedCategory(&commit);
    commit.apply();
    NactiKategorii(*selected);
    updateMoveButtons();
}

// Swaps the selected goods with a neighbour and saves the new order. Both positions need checking:
// with nothing selected, -1 moved by +1 gives 0, which may be valid, and entry 0 moved by -1 gives
// -1.
void Warehouse::moveEntry(int by) {
    const auto selected = selectedCategory();
    if (!selected) return;
    const int from = ZboziKategorieIndex;
    const int to = from + by;
    if (!validIndex(from, ZboziKategorieSoubory.size()) || !validIndex(to, ZboziKategorieSoubory.size()))
        return;
    std::swap(ZboziKategorieSoubory[static_cast<size_t>(from)],
              ZboziKategorieSoubory[static_cast<size_t>(to)]);
    writeSelectedCategory();
    NactiKategorii(*selected);
    // The reload cleared the selection. Selecting the goods at their new position lets repeated
    // presses keep moving the same entry.
    ZboziKategorieClick(to);
}

void Warehouse::ZmenaPoziceLeftClick() {
    moveEntry(-1);
}
void Warehouse::ZmenaPoziceRightClick() {
    moveEntry(+1);
}

// ---- list clicks ----

void Warehouse::updateMoveButtons() {
    // With three goods, position 0 can move only right, 1 both ways and 2 only left; a single
    // entry can move neither way.
    const bool selected = validIndex(ZboziKategorieIndex, ZboziKategorie.size());
    ZmenaPoziceLeftEnabled = selected && ZboziKategorieIndex > 0;
    ZmenaPoziceRightEnabled =
        selected && static_cast<size_t>(ZboziKategorieIndex) + 1 < ZboziKategorie.size();
}

void Warehouse::KategorieClick(int index) {
    KategorieIndex = validIndex(index, Kategorie.size()) ? index : -1;
    // When the index is invalid, the goods shown before stay in the lists, but adding, removing
    // and moving do nothing because each asks selectedCategory first.
    if (const auto selected = selectedCategory()) NactiKategorii(*selected);
    updateMoveButtons();
}

void Warehouse::ZboziKategorieClick(int index) {
    ZboziKategorieIndex = validIndex(index, ZboziKategorie.size()) ? index : -1;
    updateMoveButtons();
}

// Takes no index and uses the selection left by an earlier ZboziKategorieClick.
void Warehouse::ZboziKategorieDblClick() {
    updateMoveButtons();
    if (!validIndex(ZboziKategorieIndex, ZboziKategorieSoubory.size())) return;
    page = Page::SkladoveKarty;
    // The code must be in the editor before the load, as NactiKartu does not put it there and a
    // later save uses editor.EAN as the card's code.
    EANChange(ZboziKategorieSoubory[static_cast<size_t>(ZboziKategorieIndex)]);
    NactiKartu(editor.EAN);
}

void Warehouse::ZboziProPridaniClick(int index) {
    ZboziProPridaniIndex = validIndex(index, ZboziProPridani.size()) ? index : -1;
}

void Warehouse::ZboziProPridaniDblClick(int index) {
    ZboziProPridaniClick(index);
    if (ZboziProPridaniIndex < 0 || !validIndex(index, ZboziSoubory.size())) return;
    page = Page::SkladoveKarty;
    EANChange(ZboziSoubory[static_cast<size_t>(index)]);
    NactiKartu(editor.EAN);
}

void Warehouse::ZboziClick(int index) {
    ZboziIndex = validIndex(index, ZboziSoubory.size()) ? index : -1;
    if (ZboziIndex < 0) return;
    EANChange(ZboziSoubory[static_cast<size_t>(ZboziIndex)]);
    // Passes the editor's copy, not the list entry. If the card is missing and the operator agrees
    // to create it, rebuildLists clears ZboziSoubory while the code is still in use, and a
    // reference into that list would dangle.
    NactiKartu(editor.EAN);
}

// ---- editor ----

void Warehouse::EANChange(const std::string& text) {
    editor.EAN = text;
    // The colour is only a hint and does not stop loading or saving; isCardCode decides that. With
    // the check switched off the colour stays as it was last set.
    if (m_settings.values.EANCheck)
        editor.EANColour = JenPovoleneZnaky(text, kAllowedCodeCharacters) ? kWhite : kRed;
}

void Warehouse::EANKeyPress() {
    // Remembered first, because the load may throw or end with the operator declining a new card.
    rememberCode(editor.EAN);
    NactiKartu(editor.EAN);
}

void Warehouse::EANSelect(const std::string& code) {
    EANChange(code);
    rememberCode(code);
    NactiKartu(code);
}

void Warehouse::BarvaTlacitkaClick() {
    // When no colour comes back from the dialog, the current one stays.
    if (const auto colour = m_dialogs.chooseColour(editor.BarvaTlacitka)) editor.BarvaTlacitka = *colour;
}

void Warehouse::BarvaTextuClick() {
    if (const auto colour = m_dialogs.chooseColour(editor.BarvaTextu)) editor.BarvaTextu = *colour;
}

// Keeps the category name and KatPomocny in step. The list is empty both for no category and for a
// name whose file is not found, so codes of an earlier choice never linger.
void Warehouse::KategorieVyberChange(const std::string& name) {
    editor.KategorieVyber = name;
    const auto file = name == kNoCategory ? std::nullopt : findCategoryFile(m_dataDir, name);
    KatPomocny = file ? readCategoryCodes(*file) : std::vector<std::string>{};
}

} // namespace valmorka
