#pragma once

#include <filesystem>
#include <functional>

namespace valmorka {

class DataDir;

// A backup of a whole data directory as a .tar.gz, and its restoration into an empty directory.
//
// The copy is consistent: no operation that changes several files is half in it. When nothing holds
// the data directory, the copy is taken under its lock; while the app or a command holds it, the copy is
// taken again until no commit began or ended while it was taken (the intent record stayed the same). The
// archive is written beside its target and renamed into place, so a failed backup leaves no half file.
// Throws InOutError (Czech) when the data cannot be copied or the archive not written.
// `afterEachFile` is told every file as it is copied (for tests: a write in the middle of a copy).
void backupDataDir(const DataDir& dataDir, const std::filesystem::path& archive,
                   const std::function<void(const std::filesystem::path&)>& afterEachFile = {});

// Restores `archive` into `target`, which must be missing or empty; the sales journal's paths are made
// those of the new place. An archive with anything but regular files and directories inside it, or a
// path that leaves the target, is refused before anything is written (InOutError).
void restoreDataDir(const std::filesystem::path& archive, const std::filesystem::path& target);

} // namespace valmorka
