#pragma once

#include "app/error_log.h"
#include "store/commit.h"
#include "store/data_lock.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace valmorka {

// The data directory made ready for the app before anything reads it: locked for the whole run and
// cleared of what a crash left behind. `refusal` is the Czech reason when the app must not run.
struct AppDataDir {
    DataDirLock lock;
    RecoveryReport recovery;
    std::string refusal;
};

AppDataDir openDataDirForApp(const std::filesystem::path& dataDir, std::chrono::milliseconds waitForCommand);

// Notes in the error log what the recovery at start did, so the shop can see it afterwards.
void logRecovery(ErrorLog& log, const RecoveryReport& recovery);

} // namespace valmorka
