#pragma once

#include <string>
#include <vector>

namespace valmorka {

// The state the till screen keeps.
class Till {
public:
    // The text of the last composed or printed receipt.
    std::vector<std::string> PosledniUctenka;
};

} // namespace valmorka
