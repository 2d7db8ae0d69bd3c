#pragma once

#include "store/date_time.h"

#include <filesystem>
#include <string>

namespace valmorka {

class System;

// Where the closing at `moment` archives an account: Archiv/<yyyy>/<mm>/<dd>/<hhnnss>.dat and the
// receipt text beside it as .txt. When that second is taken already (a .dat or .txt of the name
// exists), the name gains "-2", "-3", … so that no closing overwrites or shares another's files.
std::filesystem::path archiveFileFor(const std::filesystem::path& dataDir, const LocalDateTime& moment);

// Closes the selected account: its file moves into the day's archive directory, the receipt window's
// text is written beside it, the archived path is appended to the sales journal Reports/NextReport.dat,
// and an empty account takes its place. Returns the archived account's path. An account that never had
// a file archives no .dat but still gets its receipt text and journal line. InOutError or WriteError
// end the closing at the failing step.
std::filesystem::path UzavritUcetClick(System& system);

} // namespace valmorka
