#pragma once

#include <string>
#include <vector>

namespace valmorka {

// The state the till screen keeps.
class Till {
public:
    // The selected account: "1", "2" or "3"; empty until the start-up selects account 1.
    std::string vybranyucet;
    // True while a storno receipt is composed.
    bool storno = false;
    // The text of the total label: the account total in decimal form followed by the currency.
    std::string CelkovaCena;
    // The text of the last composed or printed receipt.
    std::vector<std::string> PosledniUctenka;
};

} // namespace valmorka
