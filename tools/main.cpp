/*
 * Collects the arguments, finds the directory of the executable and hands both to run, whose
 * result becomes the exit code.
 */
#include "cli.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Where /proc can't be read, the path is derived from argv[0] and the current directory.
    if (ec) exe = std::filesystem::absolute(argv[0], ec);
    return valmorka::cli::run(args, exe.parent_path().string(), std::cout, std::cerr);
}
