/*
 * Locks the data directory for the app, has recovery settle what an interrupted run left, and
 * hands back lock, report and refusal together. A recovery failure derived from std::exception
 * comes back as text in refusal, so the caller has to check that before using the directory.
 * Logging the report is a separate call.
 */
#include "app/data_guard.h"

#include "store/commit.h"
#include "store/errors.h"

namespace valmorka {

AppDataDir openDataDirForApp(const std::filesystem::path& dataDir, std::chrono::milliseconds waitForCommand) {
    AppDataDir out;
    const DataDirLock::Result locked = out.lock.lockForApp(dataDir, waitForCommand);
    if (locked != DataDirLock::Result::Acquired) {
        out.refusal = DataDirLock::message(locked, dataDir, true);
        return out;
    }
    // Reached only with the lock held. The std::exception handler has to stay last, since it would
    // also take the types derived from it.
    try {
        out.recovery = recoverDataDir(DataDir(dataDir));
    } catch (const UnsettledCommit& e) {
        out.refusal = e.what();
    } catch (const WriteError& e) {
        const std::string reason = writeFailureReason(e.error());
        out.refusal = "Operaci přerušenou při minulém běhu nelze dokončit: nelze zapsat do souboru " +
                      e.path() + (reason.empty() ? "" : " (" + reason + ")") +
                      ". Odstraňte příčinu a spusťte Valmorku znovu.";
    } catch (const std::exception& e) {
        out.refusal = std::string("Operaci přerušenou při minulém běhu nelze dokončit: ") + e.what() +
                      " Odstraňte příčinu a spusťte Valmorku znovu.";
    }
    // A refused start gives the lock up here, so the caller holds it only while refusal is empty.
    if (!out.refusal.empty()) out.lock.release();
    return out;
}

void logRecovery(ErrorLog& log, const RecoveryReport& recovery) {
    if (!recovery.completed.empty())
        log.append("Obnova", "Dokončena operace přerušená při minulém běhu: " + recovery.completed, "Form1",
                   "TForm1");
    if (!recovery.dropped.empty())
        log.append("Obnova", "Zrušena nedokončená operace z minulého běhu: " + recovery.dropped, "Form1",
                   "TForm1");
    if (recovery.temporaryFilesRemoved > 0)
        log.append("Obnova", temporaryFilesText(recovery.temporaryFilesRemoved), "Form1", "TForm1");
}

} // namespace valmorka
