#pragma once

#include "store/data_dir.h"
#include "store/errors.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

// Changes to several files of the data directory that a crash, a power cut or a full disk leaves
// either all made or none made, as small databases do it. The new contents are first written beside
// their files and flushed (which finds a full disk or a directory that cannot be written before any
// data file is touched); then one intent record holding every change with a checksum is written to
// the data directory's intent file and flushed: from that moment the operation counts as done. Only
// then are the files put in place, each by one rename, and the intent is cleared. A crash before the
// intent is on disk leaves every file as it was; a crash after it is completed by the next start
// (recoverDataDir). The intent names each staged file with the length and hash of its content (and
// holds the bytes of appends), not steps, so completing it twice changes nothing the second time.
// An operation whose intent is on disk but whose files could not all be put in place: it counts as
// done, and the next start completes it. Until then no further commit is made over the data, since
// whatever a caller reads now is the state before that operation.
class UnfinishedCommit : public InOutError {
public:
    using InOutError::InOutError;
};

// An interrupted operation that can be neither completed nor dropped: part of it is in place and a file
// it names has changed since. Its text says which file and what to do.
class UnsettledCommit : public InOutError {
public:
    using InOutError::InOutError;
};

class FileCommit {
public:
    // `what` names the operation in the shopkeeper's words ("prodej", "zaplacení účtu"), for the
    // report of a recovery.
    FileCommit(const DataDir& dataDir, std::string what);
    // A commit staged and neither made nor withdrawn stays committed: the next start completes it.
    ~FileCommit();
    FileCommit(const FileCommit&) = delete;
    FileCommit& operator=(const FileCommit&) = delete;

    // What the shop is told when a start has to complete this operation (a receipt that was
    // recorded, perhaps without being printed); kept in the intent.
    void setNotice(std::string text);

    // The new content of a file inside the data directory; a later change of the same file replaces
    // an earlier one. Missing parent directories are made.
    void write(const std::filesystem::path& file, std::string bytes);
    void remove(const std::filesystem::path& file);
    // Bytes added at the end of a file (made when missing): the intent holds only them, and they are
    // written in place, so a long list file such as the sales journal is not rewritten whole.
    void append(const std::filesystem::path& file, std::string bytes);
    // The new content of a file is one the caller has written and flushed already (`written`, on
    // the same file system, e.g. in a staging directory beside it): it is renamed into place rather
    // than read and written again, and is gone from where it was once the commit is staged.
    void moveIn(const std::filesystem::path& file, const std::filesystem::path& written);
    bool empty() const { return m_changes.empty() && !m_staging; }
    // Whether the commit changes the file so far (written, appended to, moved in or removed).
    bool changes(const std::filesystem::path& file) const;
    // What the file will hold once the commit is made: its new content when the commit changes it,
    // else what it holds now; nothing for a file that is (or will be) missing.
    std::optional<std::string> contentOf(const std::filesystem::path& file) const;

    // Everything of apply() up to the moment the operation counts as done: the new contents and the
    // intent are on disk, no data file has changed yet. For an operation whose outcome leaves the
    // program before its files change (a printed receipt): staged first, it is either made afterwards
    // or withdrawn, and a crash in between leaves it to the next start to complete. Throws as apply()
    // does before it begins; no further change may be added afterwards.
    void stage();
    bool staged() const { return m_staging != nullptr; }
    // Takes a staged commit back while nothing of it is in place: its intent is cleared on disk, so
    // no start completes it. WriteError when that cannot be made sure of: the commit stays staged.
    void withdraw();

    // Makes every change (staging it first unless it is staged). When it cannot begin (no room on the
    // disk, a directory that cannot be written, an earlier operation still unfinished) it throws
    // WriteError or InOutError, and no data file has changed; UnfinishedCommit when the operation is
    // committed but not yet complete. Files whose content is already the new one are not written.
    void apply();

private:
    struct Change {
        std::filesystem::path file;
        std::optional<std::string> bytes;             // nothing: remove
        bool append = false;                          // `bytes` go at the end of what the file holds
        std::optional<std::filesystem::path> written; // moveIn: the new content is this file
    };
    struct Staging;
    std::filesystem::path m_root;
    std::string m_what;
    std::string m_notice;
    std::vector<Change> m_changes;
    std::unique_ptr<Staging> m_staging;
};

struct RecoveryReport {
    std::string completed; // the interrupted operation that was completed; empty when none
    std::string dropped;   // one that was dropped: never committed, or its files changed since
    std::string notice;    // what the completed operation asks the shop to be told (FileCommit::setNotice)
    size_t temporaryFilesRemoved = 0;
};

// "Odstraněny dočasné soubory přerušených zápisů: N."
std::string temporaryFilesText(size_t removed);

// Run at every start with the data directory's lock held, before anything reads or writes the data:
// flushes a cleared intent the last run left unflushed (see settleFinishedCommit), completes
// an operation that was interrupted after its intent was on disk, drops one whose intent never got
// there, and removes the temporary files ".NAME.XXXXXX" that interrupted writes left behind (in the
// directories single files are written to: the root, Kategorie, Reports, EETFronta, the outboxes under
// Odchozi, the newest day of Archiv and of Reports; and those the intent names, committed or only
// preparing: the card directory, written only by commits, is not listed otherwise). Throws
// WriteError or InOutError when the interrupted operation cannot be completed (its intent stays for
// the next try).
RecoveryReport recoverDataDir(const DataDir& dataDir);

// What an operation is about to write into a directory, for the checks before its first write.
struct PlannedWrite {
    std::filesystem::path directory; // may not exist yet: it would be made
    uint64_t bytes = 0;
};

// Refuses, before anything is written, what cannot be written: a directory that cannot be written
// (or made) or a disk without room for the bytes and a spare. InOutError with a Czech text that says
// nothing was changed.
void requireRoomToWrite(const std::vector<PlannedWrite>& planned);

// Throws UnfinishedCommit while an operation of this run waits for the next start to be completed: an
// operation that reads the data first (to compose and print a receipt) asks before it begins.
void requireNoUnfinishedCommit(const DataDir& dataDir);

// The data directory's intent file. While no operation is in progress it is missing, or holds a
// cleared record (its first byte zero); while one stages its files, a preparing record naming their
// directories (first byte 'P'); once it is committed, its record (first byte 'V').
std::filesystem::path intentFile(const std::filesystem::path& dataDir);

// A finished commit clears its intent without waiting for the disk. Every later write of the data
// (the write layer's renames, removals, appends and new directories) calls this first, so that the
// clearing is on disk before that write is, and the next start (recoverDataDir) does the same for a
// clearing the last run left unflushed: an intent found pending is therefore never older than any
// write of the files it names, and a file in its prior state is there because the operation never
// reached it, not because a later write brought the old bytes back. False, with errno, when the
// clearing cannot be flushed: the write must not be made.
bool settleFinishedCommit();

// For tests and fuzzing: whether `bytes` is a complete intent record, and the files it changes
// (relative to the data directory).
std::optional<std::vector<std::string>> parseIntentFiles(std::string_view bytes);

} // namespace valmorka
