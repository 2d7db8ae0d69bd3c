/*
 * Turns the sales journal and the stock cards into the period's figures and report files.
 * generateClosingReports drives the run: accounts are read on several threads, then added up on
 * the calling thread in journal order, where every item goes to the movement text, the summary and
 * the GoodsAggregation. The sales report is made from that aggregation, the goods report from the
 * cards or from an earlier result. One FileCommit puts the finished files in place at the end. The
 * caller's ClosingSummary is filled along the way, its rates first, because the rate column is
 * written from them.
 */
#include "reports/closing_reports.h"

#include "receipt/vat.h"
#include "reports/archive.h"
#include "reports/goods_aggregation.h"
#include "reports/read_ahead.h"
#include "reports/report_file.h"
#include "reports/report_sources.h"
#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/date_time.h"
#include "store/decimal.h"
#include "store/errors.h"

#include <array>
#include <cstdlib>
#include <optional>

namespace valmorka {

namespace {

// The product of two raw 64-bit amounts needs 128 bits. These types are a compiler extension, and
// __extension__ keeps pedantic builds from warning about them.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// The rate is 1-based and not checked here, so callers test isRate first; a rate of 0 would wrap
// round to a huge index.
std::string rateText(const ClosingSummary& s, int rate) {
    return s.rates[static_cast<size_t>(rate - 1)] + "%";
}

bool isRate(int r) {
    return r >= 1 && r <= 5;
}

// Out-of-range figures of one item name the account they came from.
[[noreturn]] void rethrowWithPlace(const std::string& file, int64_t item) {
    // Works only inside a catch block, since the bare throw raises the exception being handled
    // once more. A RangeError is replaced by one that names the item and account; any other type
    // passes through unchanged.
    try {
        throw;
    } catch (const RangeError&) {
        throw RangeError("Položka " + std::to_string(item) + " účtu " + file +
                         " má částku mimo rozsah, kterou nelze sečíst.");
    }
}

// An archived account with its items' texts in the movement (sold at, quantity, price, quantity ×
// price), made by the thread that read it.
struct ReadAccount {
    ArchivedAccount account;
    // Runs parallel to account.items: the texts at an index belong to the item at that index.
    std::vector<std::array<std::string, 4>> texts;
};

} // namespace

std::string receiptsLabel(int64_t receipts) {
    return "Účtenek: " + std::to_string(receipts);
}

SummaryLabels summaryLabels(const ClosingSummary& s) {
    SummaryLabels l;
    l.CelkovaCena = formatAmount(s.total) + "Kč";
    l.Uctenky = receiptsLabel(s.receipts);
    l.Polozky = "Položek: " + std::to_string(s.items);
    for (size_t r = 0; r < 5; ++r)
        l.DPH[r] = "DPH " + s.rates[r] + "%: " + formatAmount(s.vat[r]) + "Kč";
    if (s.payments)
        l.payments = {"Hotově: " + formatAmount(s.cash) + "Kč", "Kartou: " + formatAmount(s.card) + "Kč",
                      "Hotovost v pokladně: " + formatAmount(s.drawer()) + "Kč"};
    return l;
}

// The rate must be 1 to 5, as it indexes the configuration arrays unchecked. The result is for one
// unit; the caller multiplies it by the quantity.
Amount unitVat(const Config& config, int rate, Amount price) {
    const auto i = static_cast<size_t>(rate - 1);
    if (config.K[i] && !config.MatematickyOdpocet) {
        Amount coefficient;
        try {
            coefficient = TextNaCastku(config.Koef[i]);
        } catch (const ConversionError&) {
            throw ConversionError("Koeficient DPH " + std::to_string(rate) + " „" + config.Koef[i] +
                                  "“ není číslo.");
        }
        return price * coefficient;
    }
    int32_t R = 0;
    try {
        R = vatRateNumber(config.DPHSazba[i]);
    } catch (const ConversionError&) {
        throw ConversionError("Sazba DPH " + std::to_string(rate) + " „" + config.DPHSazba[i] +
                              "“ není celé číslo.");
    }
    // price − price / (1 + R/100) is price × R / (100 + R); rounded once, halves to even.
    Int128 n = static_cast<Int128>(price.raw()) * R;
    // With a price of 121 and R = 21 the raw price is 1210000, so n = 25410000, d = 121 and the
    // result is 210000, that is 21.
    Int128 d = 100 + static_cast<Int128>(R);
    if (d == 0) throw ConversionError("Sazba DPH " + config.DPHSazba[i] + " % nemá smysl (dělení nulou).");
    // The rounding below relies on a positive divisor, so for R under -100 both signs are turned.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    Int128 q = n / d;
    Int128 r = n % d;
    // C++ division cuts towards zero; this makes it round down, so that r lies between 0 and d -
    // 1. For example -7 / 2 gives -3 with remainder -1, corrected to -4 with remainder 1.
    if (r < 0) {
        r += d;
        --q;
    }
    // Halves go to the even neighbour: 5 / 2 stays at 2, while 7 / 2 goes from 3 to 4.
    if (2 * r > d || (2 * r == d && (q & 1) != 0)) ++q;
    if (q > INT64_MAX || q < INT64_MIN) throw RangeError("Amount out of range");
    return Amount::fromRaw(static_cast<int64_t>(q));
}

std::string exactProductText(Amount a, Amount b) {
    const Int128 p = static_cast<Int128>(a.raw()) * b.raw(); // ten-thousandths squared: 8 decimals
    // Zero is answered here because the digit loop would produce no digits for it.
    if (p == 0) return "0";
    const bool negative = p < 0;
    // Adding one before the negation and again after it gives the magnitude without ever negating
    // the lowest value of the type, which would overflow.
    UInt128 m = negative ? static_cast<UInt128>(-(p + 1)) + 1 : static_cast<UInt128>(p);
    std::string digits;
    while (m > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    }
    // digits × 10^-8 as a C decimal; the nearest double keeps every digit the 15-digit format shows.
    const std::string text = std::string(negative ? "-" : "") + digits + "e-8";
    // 1.5 × 2.5 arrives here as "375000000e-8" and is read as 3.75. The text has no decimal point,
    // so the locale's decimal sign cannot affect strtod.
    return formatDecimal(std::strtod(text.c_str(), nullptr));
}

// `summary` is reset and then filled in place, so after an exception it holds the figures reached
// so far. `sameCards` is used up: its goods table and bytes are moved out.
void generateClosingReports(const ClosingInputs& in, ClosingSummary& summary, Progress* progress,
                            GeneratedReports* made, GeneratedReports* sameCards) {
    const Config& c = in.config;
    const std::filesystem::path root = in.dataDir.root();
    summary = ClosingSummary{};
    summary.rates = c.DPHSazba;
    summary.payments = c.ZadavatPrijatouCastku;
    summary.openingFloat = openingFloat(c);

    // Everything is read and computed first, then the four files are put in place by one commit: a
    // generation that fails half-way leaves every report as it was, never some new and some old.
    const std::filesystem::path datka = GoodsAggregation::file(root);
    // A missing journal is an empty one; it is not made here, so after a closing it stays deleted.
    const SalesJournal journal(in.dataDir);
    const std::vector<std::string> lines = journal.lines();
    summary.receipts = static_cast<int64_t>(lines.size());
    if (progress) progress->report(0, lines.size());

    // The movement, a line for every item sold (a year's: 70 MB), is written aside as it is made, to
    // be moved in by the commit.
    GoodsAggregation goods;
    // Set inside the callback that writes the staged file, and read after the commit when `made`
    // wants the table.
    std::optional<ReportText::Made> moves;
    const StagedFile movementFile(ReportFile(root, Report::Movement).path(), [&](StagedWrite& file) {
        ReportText movement(Report::Movement, &file);
        // Runs on the threads of readAhead, so it may touch only its own result and `lines`, which
        // stays unchanged. Formatting the texts here spreads that work over those threads too.
        const auto read = [&lines](size_t j) {
            ReadAccount r{readArchivedAccount(lines[j]), {}};
            r.texts.reserve(r.account.items.size());
            for (const SoldItem& item : r.account.items)
                r.texts.push_back({formatDateTime("dd.mm.yyyy hh:nn:ss", SekundyNaDatum(item.time)),
                                   formatAmount(item.quantity), formatAmount(item.price),
                                   exactProductText(item.quantity, item.price)});
            return r;
        };
        // The second callback runs on this thread in journal order. The shared sums therefore need
        // no lock, and the goods aggregation sees each code's first sale first.
        readAhead<ReadAccount>(lines.size(), read, [&](size_t j, ReadAccount&& got) {
            {
                const ArchivedAccount& account = got.account;
                int64_t number = 0;
                Amount accountTotal;
                for (const SoldItem& item : account.items) {
                    // `number` is still the zero-based index here; once raised, it is the
                    // one-based item position used in the error message.
                    auto& texts = got.texts[static_cast<size_t>(number)];
                    ++number;
                    try {
                        accountTotal += item.quantity * item.price;
                        summary.total += item.quantity * item.price;
                        ++summary.items;
                        std::string rate;
                        // An item with a rate outside 1 to 5 adds no VAT and leaves the rate
                        // column empty, but still counts in the totals and the goods.
                        if (isRate(item.rate)) {
                            const auto r = static_cast<size_t>(item.rate - 1);
                            // The VAT is rounded per unit and then multiplied. Three pieces at 10
                            // with 21 % give 3 × 1.7355 = 5.2065, where rounding the whole line
                            // once would give 5.2066.
                            summary.vat[r] += unitVat(c, item.rate, item.price) * item.quantity;
                            rate = rateText(summary, item.rate);
                        }
                        movement.add({"", item.code, item.name, std::move(texts[0]), std::move(texts[1]),
                                      std::move(texts[2]), std::move(texts[3]), std::move(rate)});
                        goods.add(item.code, item.name, item.rate, item.quantity, item.price);
                        summary.quantity += item.quantity;
                    } catch (const RangeError&) {
                        rethrowWithPlace(lines[j], number);
                    }
                }
                // An account closed without a recorded payment was paid in cash, exactly.
                const Payment payment = account.payment.value_or(
                    Payment{PaymentMethod::Cash, amountToPay(accountTotal, c), Amount()});
                try {
                    (payment.method == PaymentMethod::Card ? summary.card : summary.cash) += payment.paid();
                } catch (const RangeError&) {
                    throw RangeError("Platba účtu " + lines[j] +
                                     " má částku mimo rozsah, kterou nelze sečíst.");
                }
            }
            if (progress) progress->report(j + 1, lines.size());
        });
        // Uses the columns of the item lines: the label stands under the time, the sums under
        // quantity and quantity × price.
        movement.add(
            {"", "", "", "Celkem:", formatAmount(summary.quantity), "", formatAmount(summary.total)});
        moves = std::move(movement).finish();
    });

    std::optional<ReportText::Made> stock;
    if (sameCards) {
        stock = ReportText::Made{std::move(sameCards->goodsBytes), std::move(sameCards->goods)};
    } else {
        ReportText text(Report::Goods);
        for (const CardFigures& card : readAllCardFigures(in.dataDir))
            text.add({"", card.code, card.name, formatAmount(card.stock), formatAmount(card.price),
                      exactProductText(card.stock, card.price)});
        stock = std::move(text).finish();
    }

    ReportText sales(Report::Sales);
    for (const auto& e : goods.entries()) {
        Amount total;
        try {
            // The entry's price is that of the code's first sale. One piece sold at 10 and a later
            // one at 12 make 20 here, but 22 in the movement.
            total = e.price * e.quantity;
        } catch (const RangeError&) {
            throw RangeError("Tržba za zboží " + e.code + " je mimo rozsah, který lze sečíst.");
        }
        std::vector<std::string> fields{
            "", e.code, e.name, formatAmount(e.quantity), formatAmount(e.price), formatAmount(total)};
        if (isRate(e.rate)) fields.push_back(rateText(summary, e.rate));
        sales.add(std::move(fields));
    }

    ReportText::Made sold = std::move(sales).finish();
    FileCommit commit(in.dataDir, "sestavení reportů");
    commit.write(datka, goods.fileBytes());
    commit.moveIn(movementFile.target(), movementFile.temporary());
    // The bytes are copied only if `made` still needs them below; otherwise they are moved.
    commit.write(ReportFile(root, Report::Goods).path(), made ? stock->bytes : std::move(stock->bytes));
    commit.write(ReportFile(root, Report::Sales).path(), std::move(sold.bytes));
    commit.apply();
    // Results are handed over only after the commit went through, so a failed one leaves `made`
    // untouched.
    if (made) {
        made->movement = std::move(moves->table);
        made->goods = std::move(stock->table);
        made->sales = std::move(sold.table);
        made->goodsBytes = std::move(stock->bytes);
    }
}

} // namespace valmorka
