/*
 * Builds the shop data that the benchmarks read: stock cards, categories, archived accounts and
 * the sales journal. Every value is computed from a running index, so each run gets the same data.
 * Cards, categories and sales are tied together by the code 859<4000000 + n>, and the sales cycle
 * through the first 2,000 codes, so at least that many cards are needed for every sold item to
 * have one. The journal is written after the accounts it lists.
 */
#include "report_month.h"

#include "store/atomic_file.h"
#include "store/encoding.h"
#include "store/list_file.h"

#include <fstream>
#include <string>
#include <vector>

namespace valmorka::bench {

namespace {

// Written without waiting for the disk: the data of a benchmark need not survive a power cut, and a
// year's 200,000 files flushed one by one take minutes.
void writePlain(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

void writeCards(const std::filesystem::path& dir, int count) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "SkladoveKarty");
    for (int c = 0; c < count; ++c) {
        // Card 7, for example, gets the code 8594000007, the price 17,5, DPHSazba 2 and a stock of
        // 2. Stock runs from -5 to 44, so some cards are below zero. Names are converted because
        // the files hold Windows-1250 text.
        const std::string text = "[Global]\r\nJmeno=" + utf8ToCp1250("Zboží č. " + std::to_string(c)) +
                                 "\r\nCena=" + std::to_string(10 + c % 90) +
                                 ",5\r\nDPHSazba=" + std::to_string(1 + c % 2) +
                                 "\r\nSkladem=" + std::to_string(c % 50 - 5) + "\r\nJednotka=ks\r\n";
        writePlain(dir / "SkladoveKarty" / ("859" + std::to_string(4000000 + c) + ".dat"), text);
    }
}

namespace {

void writeSales(const std::filesystem::path& dir, int months) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "Reports");
    std::vector<std::string> journal;
    // Runs on through all accounts and months, so codes, quantities and prices do not start again
    // with each account.
    int item = 0;
    for (int m = 0; m < months; ++m) {
        for (int a = 0; a < 9000; ++a) {
            // 300 accounts a day make 30 days in every month.
            const int day = 1 + a / 300;
            // Month 0 is March 2017; m = 10 gives (10 + 2) / 12 = 1 and so January 2018.
            const int year = 2017 + (m + 2) / 12;
            const std::string mm = std::to_string((m + 2) % 12 + 1);
            const fs::path d = dir / "Archiv" / std::to_string(year) / (mm.size() < 2 ? "0" + mm : mm) /
                               ((day < 10 ? "0" : "") + std::to_string(day));
            // Only the first account of a day needs to create the directory.
            if (a % 300 == 0) fs::create_directories(d);
            // Steps of 97 seconds from 08:00:00 give each account of a day its own file name. The
            // last, 299 * 97 = 29003, becomes 160323.dat.
            const int second = (a % 300) * 97;
            char name[16];
            std::snprintf(name, sizeof name, "%02d%02d%02d.dat", 8 + second / 3600, second / 60 % 60,
                          second % 60);
            std::string text = "[Data]\r\nPolozek=5\r\n";
            for (int i = 1; i <= 5; ++i, ++item) {
                // 2,000 is not a multiple of 7, so a code meets both prices: item 0 sells code 0
                // at 10,9 and item 2000 sells it at 10,5.
                const int code = item % 2000;
                text += "[Data" + std::to_string(i) + "]\r\nKusu=" + std::to_string(1 + item % 3) +
                        "\r\nEAN=859" + std::to_string(4000000 + code) +
                        "\r\nJmeno=" + utf8ToCp1250("Zboží č. " + std::to_string(code)) +
                        "\r\nCena=" + std::to_string(10 + code % 90) + (item % 7 ? ",5" : ",9") +
                        "\r\nDPH=" + std::to_string(1 + code % 2) +
                        "\r\nDateTime=" + std::to_string(1488355200 + (m * 9000 + a) * 280) + "\r\n";
            }
            writePlain(d / name, text);
            journal.push_back((d / name).string());
        }
    }
    writeListFile(dir / "Reports" / "NextReport.dat", journal);
}

} // namespace

void writeMonth(const std::filesystem::path& dir) {
    writeCards(dir, 10000);
    writeSales(dir, 1);
}

void writeShop(const std::filesystem::path& dir) {
    writeCards(dir, 100000);
    std::filesystem::create_directories(dir / "Kategorie");
    for (int c = 0; c < 1000; ++c) {
        std::vector<std::string> codes;
        // c * 100 + k covers 0 to 99,999 once, so each card belongs to exactly one category.
        for (int k = 0; k < 100; ++k)
            codes.push_back("859" + std::to_string(4000000 + c * 100 + k));
        writePlain(dir / "Kategorie" / ("Kategorie " + std::to_string(c) + ".dat"), listFileBytes(codes));
    }
}

void writeYear(const std::filesystem::path& dir) {
    writeShop(dir);
    writeSales(dir, 12);
}

} // namespace valmorka::bench
