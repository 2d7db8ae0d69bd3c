#pragma once

#include "ports/background_work.h"
#include "ports/document.h"
#include "settings/config.h"
#include "store/amount.h"
#include "store/data_dir.h"

#include <array>
#include <cstdint>
#include <string>

namespace valmorka {

// The period's figures of the last generation.
struct ClosingSummary {
    int64_t receipts = 0; // journal lines, the missing archive files included
    int64_t items = 0;
    Amount total;
    Amount quantity;
    std::array<Amount, 5> vat{};
    std::array<std::string, 5> rates; // DPHSazba as it stood at the generation
    // Where the till records payments (ZadavatPrijatouCastku at the generation): what came in, less
    // what stornos paid back, in cash and by card, and the opening float the drawer started with.
    bool payments = false;
    Amount cash;
    Amount card;
    Amount openingFloat;
    // What should be in the drawer: the float and the cash taken.
    Amount drawer() const { return openingFloat + cash; }
};

// The summary panel's labels.
struct SummaryLabels {
    std::string CelkovaCena = "0Kč";
    std::string Uctenky = "Účtenek: 0.";
    std::string Polozky = "Položek: 0.";
    std::array<std::string, 5> DPH{"DPH 1:", "DPH 2:", "DPH 3:", "DPH 4:", "DPH 5:"};
    // "Hotově: …", "Kartou: …", "Hotovost v pokladně: …" where payments are recorded; otherwise empty.
    std::array<std::string, 3> payments;
};

SummaryLabels summaryLabels(const ClosingSummary& summary);
std::string receiptsLabel(int64_t receipts);

// The VAT in one unit at price `price` of rate index `rate` (1–5): by the rate's coefficient when its
// switch K is on and MatematickyOdpocet off, otherwise price − price / (1 + rate / 100), rounded to four
// decimals. ConversionError for a coefficient or rate text that does not convert.
Amount unitVat(const Config& config, int rate, Amount price);

// quantity × price exactly (up to eight decimals), in the data files' number format.
std::string exactProductText(Amount a, Amount b);

// Everything the generation reads, taken before it starts, so that it can run off the interface thread.
struct ClosingInputs {
    DataDir dataDir;
    Config config;
};

// Builds the three reports from the sales journal and the stock cards: Grid2.csv (movement, with its
// total line), Grid.csv (goods), Grid3.csv (sales) and Reports/Datka.dat (the goods aggregation, written
// once). `summary.receipts` is set as soon as the journal is read, the rest at the end. A conversion
// error of a VAT rate stops the generation at the first item of that rate; report files not yet
// rewritten keep their old content.
//
// `made`, when given, receives the three grids as ReportFile::readTable reads the files back, and the
// goods report's bytes. `sameCards`, when given, is such an earlier generation's over cards that
// cannot have changed since (a closing's generation after its commit): its goods report is written
// and shown again as it was, without reading every card once more; its goods grid is taken over.
struct GeneratedReports {
    Table goods;
    Table movement;
    Table sales;
    std::string goodsBytes;
};
void generateClosingReports(const ClosingInputs& inputs, ClosingSummary& summary, Progress* progress,
                            GeneratedReports* made = nullptr, GeneratedReports* sameCards = nullptr);

} // namespace valmorka
