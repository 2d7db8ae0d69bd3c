#pragma once

#include <filesystem>
#include <string>

namespace valmorka {

// The desktop's "open" action and program start.
class Shell {
public:
    virtual ~Shell() = default;
    // Opens a file with its associated program or a web address in the browser; false on failure.
    virtual bool openDocument(const std::string& fileOrUrl) = 0;
    // Starts a program without arguments, detached; false on failure.
    virtual bool startProgram(const std::filesystem::path& program) = 0;
};

} // namespace valmorka
