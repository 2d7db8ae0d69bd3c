/*
 * Runs the command line inside the test process and hands back its status with both output streams
 * captured as strings.
 */
#include "support/cli_runner.h"

#include "cli.h"

#include <sstream>

namespace valmorka::test {

CliResult runCli(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--data-dir", dir.path().string()});
    std::ostringstream out, err;
    const int status = valmorka::cli::run(args, dir.path().string(), out, err);
    return {status, out.str(), err.str()};
}

} // namespace valmorka::test
