#pragma once

#include "support/test_support.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace valmorka::test {

inline const std::string kCard =
    "[Global]\r\nJmeno=Rohlík\r\nCena=3,5\r\nDefaultKusu=1\r\nSazbaDPH=1\r\nSkladem=";

// An account of two lines of card A, one of B and one direct line; A with 10 in stock, B with 5; the
// next receipt number 7, one sale in the journal.
inline void accountOfFour(const std::filesystem::path& dir) {
    writeBytes(dir / "SkladoveKarty/A.dat", kCard + "10\r\n");
    writeBytes(dir / "SkladoveKarty/B.dat", kCard + "5\r\n");
    writeBytes(dir / "Valmorka.cfg", "[Global]\r\nePor=7\r\nPouzivatEET=0\r\n");
    writeBytes(dir / "Reports/NextReport.dat", (dir / "Archiv/2017/03/01/100000.dat").string() + "\r\n");
    std::string account = "[Data]\r\nPolozek=4\r\n";
    const std::vector<std::pair<std::string, std::string>> lines{
        {"A", "1"}, {"B", "2"}, {"DIRECT", "1"}, {"A", "1,5"}};
    for (size_t i = 0; i < lines.size(); ++i)
        account += "[Data" + std::to_string(i + 1) + "]\r\nKusu=" + lines[i].second +
                   "\r\nEAN=" + lines[i].first +
                   "\r\nJmeno=Zboží\r\nCena=3,5\r\nDPH=1\r\nDateTime=1488378185\r\n";
    writeBytes(dir / "Ucet1.dat", account);
}

} // namespace valmorka::test
