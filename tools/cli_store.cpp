/*
 * Gives direct access to single values in the record files and makes or unpacks a backup of the
 * data directory. The ini commands resolve their file through dataFile and then do one operation
 * on a RecordFile. None of these handlers loads the settings.
 */
#include "cli_context.h"

#include "app/backup.h"
#include "store/record_file.h"

namespace valmorka::cli {

std::vector<Command> storeCommands() {
    return {
        {"ini", "get", "SOUBOR SEKCE KLÍČ [VÝCHOZÍ]", 3, 4,
         [](Context& ctx, Args a) {
             // The default is optional: with three arguments a missing value prints as an empty
             // line, with four as a[3].
             ctx.out << RecordFile(dataFile(ctx, a[0])).readText(a[1], a[2], a.size() > 3 ? a[3] : "")
                     << "\n";
             return 0;
         },
         false},
        {"ini", "set", "SOUBOR SEKCE KLÍČ HODNOTA", 4, 4,
         [](Context& ctx, Args a) {
             RecordFile(dataFile(ctx, a[0])).writeText(a[1], a[2], a[3]);
             return 0;
         }},
        {"ini", "erase", "SOUBOR SEKCE", 2, 2,
         [](Context& ctx, Args a) {
             RecordFile(dataFile(ctx, a[0])).eraseSection(a[1]);
             return 0;
         }},
        // Reads only: the copy is consistent also while the app or a command changes the data.
        {"backup", "", "SOUBOR.tar.gz", 1, 1,
         [](Context& ctx, Args a) {
             backupDataDir(ctx.system.dataDir, a[0]);
             ctx.out << "Záloha " << a[0] << " je hotová.\n";
             return 0;
         },
         false},
        {"restore", "", "SOUBOR.tar.gz ADRESÁŘ", 2, 2,
         [](Context& ctx, Args a) {
             // Unpacks into the directory named on the command line, not into the data directory
             // in use.
             restoreDataDir(a[0], a[1]);
             ctx.out << "Záloha je obnovena do " << a[1] << ".\n";
             return 0;
         },
         false},
    };
}

} // namespace valmorka::cli
