#pragma once

#include "store/amount.h"
#include "store/data_dir.h"
#include "store/payment.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

// What the reports take from other parts' files, each behind one function.

// One item of an archived account with the reports' defaults for missing keys: "EAN" NOEAN, "Jmeno" ?,
// "Cena" and "Kusu" 0, "DPH" 1, "DateTime" 0.
struct SoldItem {
    std::string code;
    std::string name;
    Amount price;
    Amount quantity;
    int32_t rate = 1;
    int32_t time = 0;
};

// The items of an archived account; none when the file is gone. A damaged "Polozek" counts no more
// items than the file has sections.
std::vector<SoldItem> readArchivedItems(const std::filesystem::path& file);

// The items of an archived account and how it was paid, from one read; the payment is none when the
// account was closed without it (or the file is gone).
struct ArchivedAccount {
    std::vector<SoldItem> items;
    std::optional<Payment> payment;
};
ArchivedAccount readArchivedAccount(const std::filesystem::path& file);

// A stock card as the reports show it: "Jmeno" (default "beze jména"), "Skladem" and "Cena" (default 0).
struct CardFigures {
    std::string code;
    std::string name;
    Amount stock;
    Amount price;
};

CardFigures readCardFigures(const std::string& code, const std::filesystem::path& file);
// Every card of SkladoveKarty in directory order.
std::vector<CardFigures> readAllCardFigures(const DataDir& dataDir);

} // namespace valmorka
