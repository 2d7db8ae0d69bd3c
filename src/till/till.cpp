#include "till/till.h"

#include "app/system.h"
#include "stock/card_files.h"
#include "store/decimal.h"
#include "store/errors.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "store/text.h"

#include <algorithm>
#include <cstdio>

namespace valmorka {

namespace {

constexpr const char* kData = "Data";
constexpr const char* kNotEnoughStock =
    "Nedostatek zboží na skladě. Není povolen prodej do mínusu v Nastavení.";

std::string lineSection(int i) {
    return "Data" + std::to_string(i);
}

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

// A line's section with its keys in the order they are written.
std::string lineText(int n, const AccountLine& line) {
    return "[" + lineSection(n) + "]\r\nKusu=" + formatAmount(line.Kusu) + "\r\nEAN=" + line.EAN +
           "\r\nJmeno=" + line.Jmeno + "\r\nCena=" + line.Cena + "\r\nDPH=" + std::to_string(line.DPH) +
           "\r\nDateTime=" + line.DateTime + "\r\n";
}

std::string singleLine(std::string s) {
    for (char& c : s) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return s;
}

} // namespace

struct Till::Card {
    std::filesystem::path file;
    bool PozadovatMnozstvi = false;
    std::string Jmeno;
    Amount Cena;
    Amount DefaultKusu;
    int32_t SazbaDPH = 1;
    Amount Skladem;
};

Till::Till(System& system) : m_system(system) {}

int Till::addListener(std::function<void()> listener) {
    return m_listeners.add(std::move(listener));
}

void Till::removeListener(int id) {
    m_listeners.remove(id);
}

void Till::changed() {
    m_listeners.notify();
}

int32_t accountLineCount(const RecordDocument& account) {
    const int32_t stored = account.readInteger(kData, "Polozek", 0);
    const auto sections = static_cast<int64_t>(account.sectionCount());
    return static_cast<int32_t>(std::clamp<int64_t>(stored, 0, sections));
}

std::string accountEntryMarkup(Amount quantity, const std::string& name, Amount price,
                               const std::string& currency, const std::string& rate) {
    const std::string q = formatAmount(quantity);
    return "<Font face=\"Courier\"><b>" + q + "x</b> <font color=\"#3300CC\">" + htmlEscaped(name) +
           "</font> (" + q + "x " + formatAmount(price) + htmlEscaped(currency) + ")= <b>" +
           formatAmount(quantity * price) + htmlEscaped(currency) + "</b> <i>[" + rate + "]</i></font>";
}

// ---- accounts ----

std::filesystem::path Till::accountFile() const {
    return m_system.dataDir.file("Ucet" + vybranyucet + ".dat");
}

bool Till::isAccountButtonYellow(int account) const {
    return vybranyucet == std::to_string(account);
}

void Till::selectAccount(int account) {
    vybranyucet = std::to_string(account);
    NacistUcet();
}

void Till::NacistUcet() {
    UctenkaViditelnaIndex = -1;
    try {
        if (vybranyucet == "1" || vybranyucet == "2" || vybranyucet == "3") NacistUctenku(accountFile());
    } catch (...) {
        changed();
        throw;
    }
    changed();
}

void Till::NacistUctenku(const std::filesystem::path& file) {
    const Config& c = m_system.settings.values;
    UctenkaViditelna.clear();
    CelkovaCena = "0" + c.Mena;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        m_system.vat.Celk_trzba = 0;
        return;
    }
    const RecordDocument doc = RecordFile(file).load();
    const RecordIndex index(doc);
    const int32_t n = accountLineCount(doc);
    Amount total;
    for (int32_t i = 1; i <= n; ++i) {
        const std::string section = lineSection(i);
        const Amount q = index.readAmount(section, "Kusu", Amount::fromWhole(1));
        const std::string name = index.readText(section, "Jmeno", "Neoznačené zboží");
        const Amount p = TextNaCastku(index.readText(section, "Cena", "0"));
        const int32_t v = index.readInteger(section, "DPH", 1);
        const std::string rate =
            (v >= 1 && v <= 5) ? c.DPHSazba[static_cast<size_t>(v - 1)] + "%" : std::string();
        UctenkaViditelna.push_back(accountEntryMarkup(q, name, p, c.Mena, rate));
        total += q * p;
    }
    CelkovaCena = formatAmount(total) + c.Mena;
    m_system.vat.Celk_trzba = total.toDouble();
}

void Till::PridatZbozi(const std::string& code, const std::string& name, int32_t vatIndex, Amount quantity,
                       Amount price) {
    const int32_t now = DatumNaSekundy(m_system.ports.clock.now());
    RecordFile(accountFile()).edit([&](RecordDocument& doc) {
        const int32_t n = accountLineCount(doc) + 1;
        doc.writeInteger(kData, "Polozek", n);
        const std::string section = lineSection(n);
        if (doc.hasSection(section)) {
            // A leftover section of that number: its keys are replaced one by one.
            doc.writeAmount(section, "Kusu", quantity);
            doc.writeText(section, "EAN", code);
            doc.writeText(section, "Jmeno", name);
            doc.writeAmount(section, "Cena", price);
            doc.writeInteger(section, "DPH", vatIndex);
            doc.writeInteger(section, "DateTime", now);
        } else {
            doc.appendLines(lineText(n, AccountLine{quantity, singleLine(code), singleLine(name),
                                                    formatAmount(price), vatIndex, std::to_string(now)}));
        }
    });
    NacistUcet();
}

bool Till::PriSkladnit2(const std::string& code, Amount quantity) {
    const auto file = findCardFile(m_system.dataDir, code);
    if (!file) {
        notFound(code);
        return false;
    }
    RecordFile(*file).edit([&](RecordDocument& doc) {
        doc.writeAmount("Global", "Skladem", doc.readAmount("Global", "Skladem", Amount()) + quantity);
    });
    return true;
}

std::vector<AccountLine> Till::readAccountLines() const {
    std::vector<AccountLine> lines;
    const RecordDocument doc = RecordFile(accountFile()).load();
    const RecordIndex index(doc);
    const int32_t n = accountLineCount(doc);
    for (int32_t i = 1; i <= n; ++i) {
        const std::string section = lineSection(i);
        AccountLine line;
        line.Kusu = index.readAmount(section, "Kusu", Amount());
        line.EAN = index.readText(section, "EAN", "Bez EANu");
        line.Jmeno = index.readText(section, "Jmeno", "?");
        line.Cena = index.readText(section, "Cena", "0");
        line.DPH = index.readInteger(section, "DPH", 0);
        line.DateTime = index.readText(section, "DateTime", "");
        lines.push_back(std::move(line));
    }
    return lines;
}

void Till::OdebratButListekClick() {
    if (UctenkaViditelnaIndex < 0 || UctenkaViditelnaIndex >= static_cast<int>(UctenkaViditelna.size())) {
        m_system.ports.dialogs.showError("Není vybráno žádné zboží ke zrušení.");
        return;
    }
    const size_t selected = static_cast<size_t>(UctenkaViditelnaIndex);
    const std::vector<AccountLine> lines = readAccountLines();
    if (selected < lines.size()) PriSkladnit2(lines[selected].EAN, lines[selected].Kusu);

    // The kept lines move up and keep their keys; the whole account is replaced in one step, so the
    // staging copies the lines pass through never reach the disk.
    std::vector<std::string> erase;
    std::string moved;
    int kept = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        erase.push_back(lineSection(static_cast<int>(i) + 1));
        if (i == selected) continue;
        moved += lineText(++kept, lines[i]);
    }
    RecordFile(accountFile()).edit([&](RecordDocument& doc) {
        doc.eraseSections(erase);
        doc.appendLines(moved);
        doc.writeInteger(kData, "Polozek", kept);
    });
    NacistUcet();
    NacistKategorii();
}

void Till::VyprazdnitUcetButClick() {
    const std::vector<AccountLine> lines = readAccountLines();
    for (const AccountLine& line : lines)
        PriSkladnit2(line.EAN, line.Kusu);
    std::vector<std::string> erase;
    for (size_t i = 1; i <= lines.size(); ++i)
        erase.push_back(lineSection(static_cast<int>(i)));
    RecordFile(accountFile()).edit([&](RecordDocument& doc) {
        doc.eraseSections(erase);
        doc.writeInteger(kData, "Polozek", 0);
    });
    NacistUcet();
}

// ---- goods panel ----

void Till::FormShow() {
    Kategorie = listFileBases(categoriesDir(m_system.dataDir), ".dat");
    for (int k = 0; k < kCategoryButtons; ++k) {
        CategoryButton& b = katButtons[static_cast<size_t>(k)];
        b.visible = static_cast<int>(Kategorie.size()) > KatOd + k;
        if (b.visible) b.caption = Kategorie[static_cast<size_t>(KatOd + k)];
    }
    for (int k = 0; k < kCategoryButtons; ++k) {
        if (katButtons[static_cast<size_t>(k)].yellow) {
            selectCategory(k + 1);
            break;
        }
    }
    // Categories made on the warehouse screen while the till runs must become reachable too, so the
    // forward button follows the list both ways.
    KatRIGHTEnabled = static_cast<int>(Kategorie.size()) > KatOd + kCategoryButtons;
    if (KategorieSoubory.size() <= kGoodsButtons) ZboziRIGHTEnabled = false;
    if (!m_system.settings.eetInUse(m_system.ports.clock.now())) m_system.settings.reloadReceiptNumber();
    changed();
}

void Till::selectCategory(int button) {
    const int index = KatOd + button - 1;
    if (button < 1 || button > kCategoryButtons || index < 0 || index >= static_cast<int>(Kategorie.size()))
        return;
    vybranakat = Kategorie[static_cast<size_t>(index)];
    try {
        NacistKategorii();
    } catch (...) {
        for (int k = 0; k < kCategoryButtons; ++k)
            katButtons[static_cast<size_t>(k)].yellow = (k == button - 1);
        changed();
        throw;
    }
    for (int k = 0; k < kCategoryButtons; ++k)
        katButtons[static_cast<size_t>(k)].yellow = (k == button - 1);
    changed();
}

void Till::NacistKategorii() {
    if (const auto file = findCategoryFile(m_system.dataDir, vybranakat)) {
        if (auto lines = readListFile(*file)) KategorieSoubory = std::move(*lines);
    }
    for (GoodsButton& b : goodsButtons)
        b.visible = false;
    const Config& c = m_system.settings.values;
    // Most codes name their file exactly; the others are looked up in one listing of the cards,
    // made once for the page rather than once per button.
    std::optional<CardIndex> cards;
    auto cardFile = [&](const std::string& code) -> std::optional<std::filesystem::path> {
        if (!isCardCode(code)) return std::nullopt;
        std::error_code ec;
        const auto exact = cardsDir(m_system.dataDir) / (code + ".dat");
        if (std::filesystem::is_regular_file(exact, ec)) return exact;
        if (!cards) cards = CardIndex::scan(m_system.dataDir);
        return cards->find(code);
    };
    const int shown = std::min(kGoodsButtons, static_cast<int>(KategorieSoubory.size()) - ZboziOd);
    try {
        for (int k = 0; k < shown; ++k) {
            GoodsButton& b = goodsButtons[static_cast<size_t>(k)];
            const std::string& code = KategorieSoubory[static_cast<size_t>(ZboziOd + k)];
            const auto file = cardFile(code);
            const RecordDocument card = file ? RecordFile(*file).load() : RecordDocument();
            b.badge = card.readText("Global", "Cena", "0") + c.Mena;
            b.hint = code;
            b.caption = card.readText("Global", "Jmeno", "?");
            b.face = TextNaBarvu(card.readText("Global", "Barva", k == 0 ? "0000FF" : "FFFF00"));
            b.text = TextNaBarvu(card.readText("Global", "Pismo", "000000"));
            b.visible = true;
            if (c.ZobrazitStavSkladu)
                b.caption += " [" + formatDecimal(card.readDecimal("Global", "Skladem", 0)) + "]";
        }
    } catch (...) {
        changed();
        throw;
    }
    ZboziRIGHTEnabled = static_cast<int>(KategorieSoubory.size()) > ZboziOd + kGoodsButtons;
    changed();
}

void Till::KatRIGHTClick() {
    KatOd += kCategoryButtons;
    KatLEFTEnabled = true;
    KatRIGHTEnabled = static_cast<int>(Kategorie.size()) > KatOd + kCategoryButtons;
    FormShow();
}

void Till::KatLEFTClick() {
    KatOd -= kCategoryButtons;
    if (KatOd <= 0) {
        KatOd = 0;
        KatLEFTEnabled = false;
    } else {
        KatLEFTEnabled = true;
    }
    KatRIGHTEnabled = true;
    FormShow();
}

void Till::ZboziRIGHTClick() {
    ZboziOd += kGoodsButtons;
    ZboziLEFTEnabled = true;
    ZboziRIGHTEnabled = static_cast<int>(KategorieSoubory.size()) > ZboziOd + kGoodsButtons;
    FormShow();
}

void Till::ZboziLEFTClick() {
    ZboziOd -= kGoodsButtons;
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
    const auto file = findCardFile(m_system.dataDir, code);
    if (!file) return std::nullopt;
    const RecordDocument doc = RecordFile(*file).load();
    Card card;
    card.file = *file;
    card.PozadovatMnozstvi = doc.readBool("Global", "PozadovatMnozstvi", false);
    card.Jmeno = doc.readText("Global", "Jmeno", "beze jména");
    card.Cena = doc.readAmount("Global", "Cena", Amount());
    card.DefaultKusu = doc.readAmount("Global", "DefaultKusu", Amount::fromWhole(1));
    card.SazbaDPH = doc.readInteger("Global", "SazbaDPH", 1);
    card.Skladem = doc.readAmount("Global", "Skladem", Amount());
    return card;
}

void Till::notFound(const std::string& code) {
    m_system.ports.dialogs.showPlain("Dané zboží s EAN/PLU " + code + " nenalezeno!");
}

bool Till::refusedByStockRule(const Card& card) {
    if (card.Skladem > Amount() || m_system.settings.values.ProdejMinus) return false;
    m_system.ports.dialogs.showError(kNotEnoughStock);
    return true;
}

Amount Till::askQuantity(const Card& card) {
    return TextNaCastku(m_system.ports.dialogs.numberBox(
        "Zadejte množství", "Zadejte množství (včetně desetinné čásky):", formatAmount(card.DefaultKusu)));
}

void Till::resetQuantityAfterSale() {
    if (m_system.settings.values.PoProdejiVracetMnozstvi) ProdejKusu = "1,00";
}

SaleResult Till::Odskladnit(const std::string& code) {
    SaleResult result = SaleResult::NotFound;
    if (const auto card = readCard(code)) {
        const Amount quantity = card->PozadovatMnozstvi ? askQuantity(*card) : card->DefaultKusu;
        if (refusedByStockRule(*card)) return SaleResult::Refused;
        const RecordFile file(card->file);
        file.edit([&](RecordDocument& doc) {
            doc.writeAmount("Global", "Skladem", doc.readAmount("Global", "Skladem", Amount()) - quantity);
        });
        PridatZbozi(code, card->Jmeno, card->SazbaDPH, quantity, card->Cena);
        result = SaleResult::Sold;
    } else {
        notFound(code);
    }
    NacistKategorii();
    return result;
}

SaleResult Till::Odskladnit2(const std::string& code, Amount quantity) {
    const auto card = readCard(code);
    if (!card) {
        notFound(code);
        return SaleResult::NotFound;
    }
    RecordFile(card->file).edit([&](RecordDocument& doc) {
        doc.writeAmount("Global", "Skladem", doc.readAmount("Global", "Skladem", Amount()) - quantity);
    });
    PridatZbozi(code, card->Jmeno, card->SazbaDPH, quantity, card->Cena);
    return SaleResult::Sold;
}

SaleResult Till::EANEnter() {
    const std::string code = EAN;
    if (!code.empty()) m_system.ports.history.add(kEanHistorySection, kEanHistoryKey, code);
    const auto card = readCard(code);
    if (!card) {
        notFound(code);
        return SaleResult::NotFound;
    }
    if (card->PozadovatMnozstvi) {
        ProdejKusu = formatAmount(askQuantity(*card));
        changed();
    }
    if (refusedByStockRule(*card)) return SaleResult::Refused;
    const SaleResult result = Odskladnit2(code, TextNaCastku(ProdejKusu));
    EAN.clear();
    eanFieldRed = false;
    resetQuantityAfterSale();
    changed();
    return result;
}

SaleResult Till::PridatDoUctuButClick() {
    const SaleResult result = Odskladnit2(EAN, TextNaCastku(ProdejKusu));
    resetQuantityAfterSale();
    changed();
    return result;
}

void Till::setEAN(const std::string& text) {
    EAN = text;
    if (m_system.settings.values.EANCheck) eanFieldRed = !JenPovoleneZnaky(text, kAllowedCodeCharacters);
}

void Till::PridatPolozkuClick() {
    const Amount price = TextNaCastku(CenaPolozky);
    const Amount quantity = TextNaCastku(PrimeProdejKusu);
    PridatZbozi(kDirectCode, JmenoPolozky, DPHSazbaPolozky + 1, quantity, price);
}

std::string Till::clockText(const std::string& previous, int hour, int minute) {
    const char separator = (previous.size() >= 3 && previous[2] == ' ') ? ':' : ' ';
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d%c%02d", hour, separator, minute);
    return buf;
}

} // namespace valmorka
