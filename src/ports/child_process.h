#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

struct ProcessResult {
    bool started = false; // false when the program could not be run at all
    int exitCode = -1;    // -1 when it did not exit normally
    std::string output;   // standard output
    std::string errors;   // standard error
};

// Runs `argv[0]` (looked up in PATH) with the argument vector as given, never through a shell, feeds
// `input` to its standard input and waits for it to end.
ProcessResult runProcess(const std::vector<std::string>& argv, std::string_view input = {},
                         const std::vector<std::string>& extraEnvironment = {});

} // namespace valmorka
