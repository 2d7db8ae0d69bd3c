#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace valmorka::cli {

// valmorka-cli [--data-dir DIR] COMMAND ...: 0 on success, 1 on failure (a Czech message on standard
// error), 2 on wrong usage. `programDir` is where the program file lies (the default data directory).
int run(const std::vector<std::string>& args, const std::string& programDir, std::ostream& out,
        std::ostream& err);

} // namespace valmorka::cli
