#pragma once

#include "support/test_support.h"

#include <string>
#include <vector>

namespace valmorka::test {

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// valmorka-cli in the process, on `dir` as its data directory.
CliResult runCli(const TempDir& dir, std::vector<std::string> args);

} // namespace valmorka::test
