/*
 * Reads archived accounts and stock cards into the plain structures the reports are made from.
 * Each reader fills a record of defaults first and passes it to the file class, so the reports
 * need not handle absent keys themselves. Reading all cards runs the single-card reader over the
 * directory's list.
 */
#include "reports/report_sources.h"

#include "reports/read_ahead.h"
#include "stock/card_files.h"
#include "stock/stock_card.h"
#include "stock/stock_card_file.h"
#include "store/account_file.h"
#include "store/errors.h"

namespace valmorka {

std::vector<SoldItem> readArchivedItems(const std::filesystem::path& file) {
    return readArchivedAccount(file).items;
}

ArchivedAccount readArchivedAccount(const std::filesystem::path& file) {
    // Covers code, name and rate; price and time get their zero where each line is converted
    // below.
    AccountLine defaults;
    defaults.EAN = "NOEAN";
    defaults.Jmeno = "?";
    defaults.DPH = 1;
    ArchivedAccount account;
    std::vector<SoldItem>& items = account.items;
    std::vector<AccountLine> lines;
    try {
        // Only InOutError becomes an empty account; any other exception reaches the caller.
        lines = AccountFile(file).lines(defaults, true, account.payment);
    } catch (const InOutError&) {
        // A journal line that names no readable account (a directory, a device) holds no sale.
        return account;
    }
    for (const AccountLine& line : lines) {
        SoldItem item;
        item.price = line.storedPrice(Amount());
        item.quantity = line.Kusu;
        item.rate = line.DPH;
        item.code = line.EAN;
        item.name = line.Jmeno;
        item.time = line.timeStamp(0);
        items.push_back(std::move(item));
    }
    return account;
}

CardFigures readCardFigures(const std::string& code, const std::filesystem::path& file) {
    StockCard defaults;
    defaults.Jmeno = kNamelessCard;
    defaults.Skladem = Amount();
    defaults.Cena = Amount();
    const StockCard card = StockCardFile(file).read(defaults);
    return CardFigures{code, card.Jmeno, card.Skladem, card.Cena};
}

std::vector<CardFigures> readAllCardFigures(const DataDir& dataDir) {
    const std::vector<NamedFile> files = listCards(dataDir);
    std::vector<CardFigures> cards;
    cards.reserve(files.size());
    // The result follows the order in which the second function is called. Both functions refer to
    // locals here, so they must not be used after readAhead returns.
    readAhead<CardFigures>(
        files.size(), [&files](size_t i) { return readCardFigures(files[i].name, files[i].path); },
        [&cards](size_t, CardFigures&& card) { cards.push_back(std::move(card)); });
    return cards;
}

} // namespace valmorka
