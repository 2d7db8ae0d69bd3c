#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace valmorka {

// Where an installed program finds its files, and where a program run from its build tree does.
// An installed program lives in …/bin with …/share/valmorka beside it (/usr/bin and
// /usr/share/valmorka from the Debian package, or the same below a root it was unpacked into).
bool isInstalledProgram(const std::filesystem::path& programDir);
// …/share/valmorka of an installed program: the deployment template, the sample price list, the manual.
std::filesystem::path sharedDataDir(const std::filesystem::path& programDir);

// The data directory: the --data-dir option, else $VALMORKA_DATA, else for an installed program
// $XDG_DATA_HOME/Valmorka ($HOME/.local/share/Valmorka; made when missing), else the program's own
// directory. `why` gets the Czech reason when there is none (no usable home directory).
std::optional<std::filesystem::path> chooseDataDir(const std::optional<std::string>& option,
                                                   const std::filesystem::path& programDir, std::string* why);

} // namespace valmorka
