/*
 * Turns a semicolon-separated price list into stock cards, and the stored cards back into such a
 * list. An import has two passes: the rows are first decoded, parsed and checked for repeated
 * codes, and only then are the good ones written, a block of rows to a commit. The card index and
 * the category lists live across the blocks, so a later block builds on what earlier ones wrote.
 * Both passes add problems under their line numbers to one report. An export writes its fields in
 * the column order that the row parser reads by position.
 */
#include "stock/card_csv.h"

#include "stock/card_files.h"
#include "stock/category_file.h"
#include "stock/stock_card.h"
#include "stock/stock_card_file.h"
#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/encoding.h"
#include "store/errors.h"
#include "store/text.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace valmorka {

// The eleven names stand in the order parseRow reads its fields, by index, and exportCards writes
// them. The import does not compare a file's header with this text, so a change of order has to be
// made in all three places.
const char* const kCardCsvHeader = "kód;název;cena;sazba DPH;výchozí množství;skladem;jednotka;barva textu;"
                                   "barva tlačítka;požadovat množství;předvolená kategorie";

namespace {

constexpr size_t kColumns = 11;

// A price list's text. A file written in UTF-8 with a few broken bytes must not be taken whole for
// Windows-1250 ("BadĂ˝Name"): when its other lines read as UTF-8, it is UTF-8, and the lines that do
// not are named and left out.
struct PriceListText {
    std::string text;
    std::unordered_set<size_t> brokenLines; // 1-based
};

// Pure ASCII reads the same in UTF-8 and Windows-1250, so only a line with a byte of 0x80 or more
// is evidence for either.
bool hasHighByte(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

PriceListText decodePriceList(std::string_view bytes) {
    const bool bom = bytes.starts_with("\xEF\xBB\xBF");
    // UTF-16 marks and wholly valid UTF-8 need no look at single lines. A file with the UTF-8 mark
    // goes on even when it is valid, and then simply yields no broken lines.
    if (!bom && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || isValidUtf8(bytes)))
        return {decodeFileText(bytes).text, {}};
    if (bom) bytes.remove_prefix(3);
    std::vector<std::string_view> lines;
    // With `<=` a text ending in a newline yields one more, empty line: "a\nb\n" gives "a", "b"
    // and "". Empty input gives a single empty line.
    for (size_t start = 0; start <= bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    size_t utf8Lines = 0;
    PriceListText out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!isValidUtf8(lines[i]))
            out.brokenLines.insert(i + 1);
        else if (hasHighByte(lines[i]))
            ++utf8Lines;
    }
    // Without a mark the lines vote: three valid non-ASCII lines against two broken ones make the
    // file UTF-8, while two against two send the whole of it to decodeFileText. A mark settles the
    // matter whatever the count.
    if (!bom && utf8Lines <= out.brokenLines.size()) return {decodeFileText(bytes).text, {}};
    for (size_t i = 0; i < lines.size(); ++i) {
        // A broken line loses its text but keeps its newline; otherwise the line numbers of all
        // later records would slip.
        if (i > 0) out.text += '\n';
        if (!out.brokenLines.contains(i + 1)) out.text += lines[i];
    }
    return out;
}
constexpr size_t kMaxNameChars = 2047; // what a record file gives back

std::string inQuotes(std::string_view s) {
    return "„" + std::string(s) + "“";
}

// The code is kept beside the card because StockCard has no field for it: it lives only in the
// file's name.
struct ParsedRow {
    std::string code;
    StockCard card;
};

// Wants exactly six hexadecimal digits before TextNaBarvu sees the text, since that call throws on
// what it cannot convert and a bad field should become a row message.
std::optional<Colour> parseColourField(const std::string& text) {
    if (text.size() != 6) return std::nullopt;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return TextNaBarvu(text);
}

std::optional<bool> parseYesNo(const std::string& text) {
    const std::string t = foldCase(text);
    // An empty field counts as no, so the column may be left blank; any other unknown word is an
    // error.
    if (t.empty() || t == "0" || t == "ne") return false;
    if (t == "1" || t == "ano") return true;
    return std::nullopt;
}

// The row's card, or the reason it cannot be imported.
std::variant<ParsedRow, std::string> parseRow(std::vector<std::string> fields) {
    // What an export guarded against a spreadsheet's formulas comes back as it was; a name carries no
    // printer or terminal commands.
    for (const size_t text : {size_t{0}, size_t{1}, size_t{6}, size_t{10}}) {
        // The column count is checked only further down, hence the bounds tests. The code in
        // column 0 keeps its control characters, so that isCardCode judges it as it was given and
        // not a quietly altered one.
        if (text < fields.size()) fields[text] = fromSpreadsheetText(fields[text]);
        if (text > 0 && text < fields.size()) fields[text] = withoutControls(fields[text]);
    }
    if (fields.size() < kColumns)
        return "očekává se " + std::to_string(kColumns) + " sloupců, řádek jich má " +
               std::to_string(fields.size());
    // Surplus columns pass when they are empty, as trailing semicolons leave them: 13 fields with
    // the last two blank are accepted, 13 with text in the last are refused.
    for (size_t i = kColumns; i < fields.size(); ++i) {
        if (!fields[i].empty())
            return "očekává se " + std::to_string(kColumns) + " sloupců, řádek jich má " +
                   std::to_string(fields.size());
    }
    ParsedRow row;
    row.code = fields[0];
    if (row.code.empty()) return std::string("chybí kód zboží");
    if (!isCardCode(row.code))
        return "kód " + inQuotes(row.code) +
               " nelze použít jako jméno souboru (nesmí obsahovat \\ / : * ? \" < > | ani řídicí znaky, "
               "nesmí být tvořen jen tečkami ani příliš dlouhý)";

    StockCard& card = row.card;
    // A card without a name takes its code. The limit below counts code points, not bytes, so an
    // accented letter counts once.
    card.Jmeno = fields[1].empty() ? row.code : fields[1];
    if (codePointCount(card.Jmeno) > kMaxNameChars) return std::string("název je delší než 2047 znaků");

    // Gives nothing both for text that is no number and for a negative value where none is
    // allowed, so the two share one message. Ranges are checked by the callers, which can then
    // name the limit.
    const auto number = [&](size_t column, bool mayBeNegative) -> std::optional<Amount> {
        const auto value = parseAmount(fields[column]);
        if (!value || (!mayBeNegative && *value < Amount::fromRaw(0))) return std::nullopt;
        return value;
    };
    const auto badNumber = [&](const char* what, size_t column) {
        return std::string(what) + " " + inQuotes(fields[column]) +
               " (číslo s desetinnou čárkou, např. 12,5)";
    };
    // The row's message starts in lower case: "řádek 3: cena 1E20 je mimo povolený rozsah …".
    const auto outOfRange = [](const AmountRange& range, Amount value) {
        // The refusal must not be empty: its first character is lowered and its last one dropped
        // to fit the text into a report line.
        std::string text = range.refusal(value);
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        text.pop_back();
        return text;
    };
    if (auto v = number(2, false))
        card.Cena = *v;
    else
        return badNumber("neplatná cena", 2);
    if (!kPriceRange.contains(card.Cena)) return outOfRange(kPriceRange, card.Cena);

    const std::string& rate = fields[3];
    // One digit exactly, so "05" is refused, and so is an empty field, unlike an empty unit or
    // colour.
    if (rate.size() != 1 || rate[0] < '0' || rate[0] > '5')
        return "neplatná sazba DPH " + inQuotes(rate) + " (číslo 1 až 5, 0 bez sazby)";
    card.SazbaDPH = rate[0] - '0';

    if (auto v = number(4, false))
        card.DefaultKusu = *v;
    else
        return badNumber("neplatné prodejní množství", 4);
    if (!kQuantityRange.contains(card.DefaultKusu)) return outOfRange(kQuantityRange, card.DefaultKusu);
    // Stock is the one figure that may be negative.
    if (auto v = number(5, true))
        card.Skladem = *v;
    else
        return badNumber("neplatný stav skladu", 5);
    if (!kStockRange.contains(card.Skladem)) return outOfRange(kStockRange, card.Skladem);

    // An empty unit or colour leaves StockCard's initial value (ks, white text, blue face). Since
    // the whole card is written, an update with a blank field resets the stored value and does not
    // keep it.
    if (!fields[6].empty()) {
        const auto unit = std::find_if(kUnits.begin(), kUnits.end(),
                                       [&](std::string_view u) { return equalsIgnoreCase(u, fields[6]); });
        if (unit == kUnits.end())
            return "neznámá jednotka " + inQuotes(fields[6]) + " (ks, mg, g, dkg, kg, cl, dcl, ml nebo l)";
        // Stores the spelling of the table, so "KG" in the file becomes "kg" on the card.
        card.Jednotka = std::string(*unit);
    }
    if (!fields[7].empty()) {
        const auto colour = parseColourField(fields[7]);
        if (!colour)
            return "neplatná barva textu " + inQuotes(fields[7]) + " (šest šestnáctkových číslic RRGGBB)";
        card.Pismo = *colour;
    }
    if (!fields[8].empty()) {
        const auto colour = parseColourField(fields[8]);
        if (!colour)
            return "neplatná barva tlačítka " + inQuotes(fields[8]) + " (šest šestnáctkových číslic RRGGBB)";
        card.Barva = *colour;
    }
    const auto ask = parseYesNo(fields[9]);
    if (!ask) return "neplatná hodnota " + inQuotes(fields[9]) + " ve sloupci požadovat množství (1 nebo 0)";
    card.PozadovatMnozstvi = *ask;

    card.KategorieVyber = fields[10].empty() ? std::string(kNoCategory) : fields[10];
    // "-" stands for no category and has to be let through here, because isCategoryName refuses
    // it.
    if (card.KategorieVyber != kNoCategory && !isCategoryName(card.KategorieVyber))
        return "neplatné jméno předvolené kategorie " + inQuotes(card.KategorieVyber);
    return row;
}

// Rows are imported in commits of this many: each commit holds its cards and the categories they
// join, so a crash never leaves a card without its place in its preset category.
constexpr size_t kRowsPerCommit = 256;

// A preset category as the import is making it.
struct CategoryList {
    std::filesystem::path file;
    std::vector<std::string> codes;
    // Holds the same codes as `codes`, for a quick duplicate test. The comparison is exact, so
    // spellings that differ in letter case are separate entries.
    std::unordered_set<std::string> present;
    bool changed = false;
};

// Reads each category from disk once and then keeps it in memory for the whole import. A copy is a
// full snapshot, which importTogether uses to undo a failed attempt.
class CategoryLists {
public:
    explicit CategoryLists(const DataDir& dataDir) : m_dataDir(&dataDir) {}

    // Appends the code to its preset category unless the category lists it already.
    void add(const std::string& category, const std::string& code) {
        auto it = m_lists.find(foldCase(category));
        if (it == m_lists.end()) {
            CategoryList list;
            // The dereference needs a name that isCategoryName accepts; parseRow has checked it
            // and the caller filters out "-".
            list.file = *categoryFileFor(*m_dataDir, category);
            list.codes = readCategoryCodes(list.file);
            list.present.insert(list.codes.begin(), list.codes.end());
            std::error_code ec;
            list.changed = !std::filesystem::exists(list.file, ec); // a missing category is made
            it = m_lists.emplace(foldCase(category), std::move(list)).first;
        }
        CategoryList& list = it->second;
        // Codes already listed keep their place, and new ones go to the end.
        if (list.present.insert(code).second) {
            list.codes.push_back(code);
            list.changed = true;
        }
    }
    // Every category changed since the last call, into the commit.
    void writeChanged(FileCommit& commit) {
        for (auto& [folded, list] : m_lists) {
            if (!list.changed) continue;
            writeCategoryCodes(list.file, list.codes, &commit);
            // Cleared before the commit is applied; if applying fails, the caller's snapshot
            // brings the flag back.
            list.changed = false;
        }
    }

private:
    // A pointer and not a reference, so that the object stays assignable for the rollback.
    const DataDir* m_dataDir;
    std::map<std::string, CategoryList> m_lists; // by folded name
};

std::string failedWrite(const std::exception& e, const std::filesystem::path& card) {
    if (auto* w = dynamic_cast<const WriteError*>(&e)) {
        const std::string reason = writeFailureReason(w->error());
        // Only the path tells the writes apart: in a commit of one row, a path other than the
        // card's is taken for its category's.
        const std::string what =
            w->path() == card.string() ? "nelze zapsat skladovou kartu " : "nelze zapsat kategorii ";
        return what + w->path() + (reason.empty() ? "" : " (" + reason + ")");
    }
    return "nelze zapsat skladovou kartu " + card.string() + " (" + e.what() + ")";
}

} // namespace

ImportReport importCards(const DataDir& dataDir, std::string_view fileBytes) {
    ImportReport report;
    const PriceListText decoded = decodePriceList(fileBytes);
    const std::vector<CsvRecord> records = parseCsv(decoded.text, kPriceListCsv);
    if (records.empty()) {
        report.problems.push_back({1, "soubor je prázdný, chybí záhlaví i karty"});
        return report;
    }

    std::vector<std::pair<size_t, ParsedRow>> rows;
    std::unordered_map<std::string, size_t> lineOfCode; // folded code -> line
    // Record 0 is the header and is passed over unread; columns go by position.
    for (size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        // Reported once from brokenLines below, so its blanked text must not raise a second
        // problem.
        if (decoded.brokenLines.contains(record.line)) continue;
        if (record.unclosedQuote) {
            // The field is both flag and line number: zero means no open quote, and otherwise it
            // is the line where the quote began, which may differ from the record's own.
            report.problems.push_back(
                {record.unclosedQuote, "uvozovky otevřené na tomto řádku nejsou uzavřeny; řádek přeskočen"});
            continue;
        }
        auto parsed = parseRow(record.fields);
        if (auto* reason = std::get_if<std::string>(&parsed)) {
            report.problems.push_back({record.line, std::move(*reason)});
            continue;
        }
        ParsedRow& row = std::get<ParsedRow>(parsed);
        const auto [it, fresh] = lineOfCode.emplace(foldCase(row.code), record.line);
        if (!fresh) {
            report.problems.push_back(
                {record.line,
                 "kód " + inQuotes(row.code) + " je v souboru už na řádku " + std::to_string(it->second)});
            continue;
        }
        rows.emplace_back(record.line, std::move(row));
    }
    for (const size_t line : decoded.brokenLines)
        report.problems.push_back({line, "řádek není platný text v kódování UTF-8; řádek přeskočen"});
    std::stable_sort(report.problems.begin(), report.problems.end(),
                     [](const auto& a, const auto& b) { return a.line < b.line; });

    CardIndex index = CardIndex::scan(dataDir);
    CategoryLists categories(dataDir);
    // `row` points into `rows`, which must not change while blocks are written. `existed` is taken
    // before the write and decides between updated and created.
    struct Planned {
        size_t line;
        const ParsedRow* row;
        std::filesystem::path file;
        bool existed;
    };
    // Imports `rows` as one commit; false (and nothing written, the category lists as they were)
    // when it cannot be made.
    auto importTogether = [&](const std::vector<Planned>& planned, std::string* failure) {
        CategoryLists before = categories;
        FileCommit commit(dataDir, "import ceníku");
        try {
            for (const Planned& p : planned) {
                StockCardFile(p.file).write(p.row->card, &commit);
                if (p.row->card.KategorieVyber != kNoCategory)
                    categories.add(p.row->card.KategorieVyber, p.row->code);
            }
            categories.writeChanged(commit);
            commit.apply();
        } catch (const UnfinishedCommit&) {
            throw; // the block counts as imported; nothing more is written until the next start
        } catch (const Error& e) {
            // The attempt may have added codes and cleared flags; without the restore, the retry
            // row by row would take them for already written.
            categories = std::move(before);
            if (failure) *failure = failedWrite(e, planned.front().file);
            return false;
        }
        // Counted only after apply() has succeeded, so a block that fails and is repeated row by
        // row is not counted twice.
        for (const Planned& p : planned) {
            if (p.existed) {
                ++report.updated;
            } else {
                ++report.created;
                index.add(p.row->code, p.file);
            }
        }
        return true;
    };
    for (size_t from = 0; from < rows.size(); from += kRowsPerCommit) {
        std::vector<Planned> planned;
        for (size_t r = from; r < std::min(rows.size(), from + kRowsPerCommit); ++r) {
            const auto& [line, row] = rows[r];
            // The code has passed isCardCode in parseRow, so fileFor has a path to give. With 600
            // rows the blocks are 0–255, 256–511 and 512–599.
            planned.push_back({line, &row, *index.fileFor(row.code), index.find(row.code).has_value()});
        }
        if (importTogether(planned, nullptr)) continue;
        // One of them cannot be written: each row on its own, so that only the bad ones are left out.
        for (const Planned& p : planned) {
            std::string failure;
            if (!importTogether({p}, &failure)) report.problems.push_back({p.line, failure});
        }
    }
    // Write failures were appended after the first sort, so the list is put in line order again.
    std::sort(report.problems.begin(), report.problems.end(),
              [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
    return report;
}

std::string exportCards(const DataDir& dataDir, std::vector<std::string>* warnings) {
    std::string text = std::string(kCardCsvHeader) + "\r\n";
    for (const auto& entry : listCards(dataDir)) {
        std::optional<std::string> colourError;
        const StockCard card = StockCardFile(entry.path).read(StockCard{}, &colourError);
        if (colourError && warnings)
            warnings->push_back("karta " + inQuotes(entry.name) + ": neplatná barva, vypsána výchozí (" +
                                *colourError + ")");
        // The four fields passed through spreadsheetText are the ones parseRow turns back with
        // fromSpreadsheetText (0, 1, 6 and 10); the two sets must stay the same.
        text += formatCsvRecord(
            {spreadsheetText(entry.name), spreadsheetText(card.Jmeno), formatAmount(card.Cena),
             std::to_string(card.SazbaDPH), formatAmount(card.DefaultKusu), formatAmount(card.Skladem),
             spreadsheetText(card.Jednotka), BarvaNaText(card.Pismo), BarvaNaText(card.Barva),
             card.PozadovatMnozstvi ? "1" : "0", spreadsheetText(card.KategorieVyber)},
            kPriceListCsv);
        text += "\r\n";
    }
    // One encoding serves the whole file: a single character outside Windows-1250 turns all of it
    // into UTF-8 with a mark, which decodePriceList then takes as settled.
    return encodeFileText(text, fitsCp1250(text) ? FileEncoding::Windows1250 : FileEncoding::Utf8Bom);
}

} // namespace valmorka
