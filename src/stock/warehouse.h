#pragma once

#include "store/changes.h"
#include "store/colour.h"
#include "store/data_dir.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

class FileCommit;

class Dialogs;
class History;
class Settings;

// Where the code field keeps its history of entered codes.
inline constexpr const char* kCodeHistorySection = "ValmorkaSkladLastEAN";
inline constexpr const char* kCodeHistoryKey = "LastEAN";

// The fields of the card editor as the screen shows them: the numbers as typed text.
struct CardEditor {
    std::string EAN;
    Colour EANColour = rgb(0xFF, 0xFF, 0xFF); // background of the code field
    std::string Jmeno;
    std::string CenaPolozky = "0,00";
    int DPHSazbaPolozky = -1; // position in the rate list; -1 none chosen
    std::string DefaultKusu = "1,00";
    std::string Skladem = "1,00"; // a leading minus stays: cards are sold into the minus
    Colour BarvaTlacitka = rgb(0x00, 0x00, 0xFF);
    Colour BarvaTextu = rgb(0xFF, 0xFF, 0xFF);
    bool PozadovatMnozstvi = false;
    std::string JednotkaProdej = "ks"; // not shown; carries the card's unit through load and save
    std::string KategorieVyber = "-";
};

// The warehouse screen without its widgets: the lists it fills from the card and category files, the
// card editor, and every operation on cards and categories. Nothing is cached between operations:
// each reads and writes the files it needs. Messages and questions go through `Dialogs`.
class Warehouse {
public:
    enum class Page { NastaveniKategorii, SkladoveKarty };

    Warehouse(const DataDir& dataDir, const Settings& settings, Dialogs& dialogs, History& history);

    // Lists; a visible list and its hidden parallel list always have the same entry selected.
    std::vector<std::string> Kategorie;             // category names, directory order
    std::vector<std::string> Zbozi;                 // card names ...
    std::vector<std::string> ZboziSoubory;          // ... and their codes
    std::vector<std::string> ZboziProPridani;       // a copy of the card names
    std::vector<std::string> ZboziKategorie;        // goods of the selected category ...
    std::vector<std::string> ZboziKategorieSoubory; // ... and their codes
    std::vector<std::string> KategorieVyberItems;   // "-", then the category names alphabetically
    std::vector<std::string> KatPomocny;            // codes of the editor's preset category
    std::array<std::string, 5> DPHSazbaItems;       // the five configured rate texts

    int KategorieIndex = -1;
    int ZboziKategorieIndex = -1;
    int ZboziIndex = -1;
    int ZboziProPridaniIndex = -1;
    bool ZmenaPoziceLeftEnabled = false;
    bool ZmenaPoziceRightEnabled = false;
    Page page = Page::NastaveniKategorii;
    std::string MenaLabel;
    CardEditor editor;

    // Told whenever the lists of cards and categories, the preset choices or the goods of the selected
    // category are refilled, with those of the parts below, so that a screen refills its widgets only
    // then; the rest of the state a screen shows after every operation.
    static constexpr Changes::Parts kLists = 1;
    static constexpr Changes::Parts kPresetChoices = 2;
    static constexpr Changes::Parts kCategoryGoods = 4;
    Changes changes;

    std::string previewCaption() const { return editor.Jmeno; }
    std::string previewBadge() const;
    std::vector<std::string> codeHistory() const;

    // Window
    void FormShow();
    void rebuildLists();
    void releaseLists();
    // Refills the rate list from the configuration in force; the chosen slot stays chosen.
    void reloadRates();

    // Cards
    void NactiKartu(const std::string& code);
    void createCard(const std::string& code);
    void UlozKartu(const std::string& code);
    void PridatNovyEANClick();
    void SmazatEANClick();
    void ZaplacenoButClick();

    // Categories
    void NactiKategorii(const std::string& name);
    void NactiKategorieButClick();
    void PridatKategoriiButClick();
    void PrejmenovatKategoriiButClick();
    void SmazatKategoriiButClick();
    void PridatZboziDoKatButClick();
    void SmazatZboziZKatButClick();
    void ZmenaPoziceLeftClick();
    void ZmenaPoziceRightClick();

    // Clicks on the lists (an index of -1 or past the end is no selection)
    void KategorieClick(int index);
    void ZboziKategorieClick(int index);
    void ZboziKategorieDblClick();
    void ZboziProPridaniClick(int index);
    void ZboziProPridaniDblClick(int index);
    void ZboziClick(int index);

    // Editor fields
    void EANChange(const std::string& text);
    void EANKeyPress();
    void EANSelect(const std::string& code);
    void JmenoChange(const std::string& text) { editor.Jmeno = text; }
    void CenaPolozkyChange(const std::string& text) { editor.CenaPolozky = text; }
    void BarvaTlacitkaClick();
    void BarvaTextuClick();
    void KategorieVyberChange(const std::string& name);

private:
    // Asks for a category name under `caption`; nothing (after the error box) when it cannot be used.
    std::optional<std::string> askNewCategoryName(const std::string& caption);
    void fillPresetChoices(const std::vector<std::string>& categories);
    std::optional<std::string> selectedCategory() const;
    void updateMoveButtons();
    void moveEntry(int by);
    void writeSelectedCategory(FileCommit* commit = nullptr);
    bool refuseUnusableCode(const std::string& code);
    void rememberCode(const std::string& code);

    const DataDir& m_dataDir;
    const Settings& m_settings;
    Dialogs& m_dialogs;
    History& m_history;
};

// The message for a code that cannot name a stock card file.
extern const char* const kUnusableCodeMessage;

} // namespace valmorka
