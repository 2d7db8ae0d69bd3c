/*
 * Moves stock cards between the data directory and a price list in CSV, and lists cards and
 * categories. Import reads the whole file into memory and hands it to importCards; export goes the
 * other way through exportCards. The listings look up card files through the data directory and
 * print tab-separated columns, so that other tools can split them.
 */
#include "cli_context.h"

#include "stock/card_csv.h"
#include "stock/card_files.h"
#include "stock/category_file.h"
#include "stock/stock_card.h"
#include "stock/stock_card_file.h"
#include "store/atomic_file.h"
#include "store/errors.h"
#include "store/record_file.h"

namespace valmorka::cli {

namespace {

// The price list is the operator's own file, wherever it lies; it is not a data file.
std::filesystem::path operatorFile(const std::string& name) {
    // An empty argument is refused as a usage error before any file is touched.
    if (name.empty()) throw UsageError{"Chybí jméno souboru."};
    return std::filesystem::path(name);
}

int importCommand(Context& ctx, Args a) {
    const auto path = operatorFile(a[0]);
    const auto bytes = readWholeFile(path);
    if (!bytes) {
        ctx.err << "Soubor nelze přečíst: " << path.string() << "\n";
        return 1;
    }
    const ImportReport report = importCards(ctx.system.dataDir, *bytes);
    for (const auto& p : report.problems)
        ctx.err << "řádek " << p.line << ": " << p.reason << "\n";
    ctx.out << "Založeno karet: " << report.created << ", upraveno karet: " << report.updated
            << ", chybných řádků: " << report.problems.size() << "\n";
    // One refused line is enough for exit code 1, whatever the counts of created and updated
    // cards: 5 created and 1 problem still gives 1.
    return report.problems.empty() ? 0 : 1;
}

int exportCommand(Context& ctx, Args a) {
    const auto path = operatorFile(a[0]);
    std::vector<std::string> warnings;
    // The complete text is built before the target is replaced, so a failure here leaves an
    // existing file as it was. Warnings go to the error stream and don't change the exit code.
    const std::string text = exportCards(ctx.system.dataDir, &warnings);
    replaceFileAtomically(path, text);
    for (const auto& w : warnings)
        ctx.err << w << "\n";
    return 0;
}

int listCardsCommand(Context& ctx, Args) {
    for (const auto& card : listCards(ctx.system.dataDir)) {
        // Supplies the values for fields the card file lacks, so an incomplete card still gets a
        // full row. It is built anew for each card.
        StockCard defaults;
        defaults.Jmeno = kNamelessCard;
        defaults.Skladem = Amount();
        const StockCard c = StockCardFile(card.path).read(defaults);
        ctx.out << card.name << "\t" << c.Jmeno << "\t" << formatAmount(c.Cena) << "\t"
                << formatAmount(c.Skladem) << "\n";
    }
    return 0;
}

int listCategoriesCommand(Context& ctx, Args a) {
    // Without an argument only the category names are listed; with one, the codes of that category
    // and the names of their goods.
    if (a.empty()) {
        for (const auto& category : listCategories(ctx.system.dataDir))
            ctx.out << category.name << "\n";
        return 0;
    }
    const auto file = findCategoryFile(ctx.system.dataDir, a[0]);
    if (!file) {
        ctx.err << "Kategorie neexistuje: " << a[0] << "\n";
        return 1;
    }
    for (const auto& code : readCategoryCodes(*file)) {
        // A category may hold a code with no card. Its row is still printed, with
        // kGoodsWithoutCard in place of the name, while a card without a name gets kUnnamedGoods.
        const auto card = findCardFile(ctx.system.dataDir, code);
        ctx.out << code << "\t"
                << (card ? StockCardFile(*card).name(kUnnamedGoods) : std::string(kGoodsWithoutCard)) << "\n";
    }
    return 0;
}

} // namespace

std::vector<Command> stockCommands() {
    return {
        {"card", "import", "SOUBOR.csv", 1, 1, importCommand},
        {"card", "export", "SOUBOR.csv", 1, 1, exportCommand, false},
        {"card", "list", "", 0, 0, listCardsCommand, false},
        {"category", "list", "[KATEGORIE]", 0, 1, listCategoriesCommand, false},
    };
}

} // namespace valmorka::cli
