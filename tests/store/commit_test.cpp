// Multi-file commits: all or nothing whatever call of the write layer fails or is killed, and what
// the recovery at start makes of every state a crash can leave.
#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/errors.h"
#include "store/fault_injection.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

using Snapshot = std::map<std::string, std::string>;

// Every file under the directory, hidden ones included, except the lock and a cleared intent (or any
// intent, without `withIntent`).
Snapshot snapshot(const fs::path& root, bool withIntent = true) {
    Snapshot files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), root).generic_string();
        const std::string bytes = readBytes(e.path());
        if (rel == ".valmorka-lock" ||
            (rel == ".valmorka-intent" && (bytes.empty() || bytes[0] == '\0' || !withIntent)))
            continue;
        files[rel] = bytes;
    }
    return files;
}

std::string describe(const Snapshot& s) {
    std::string out;
    for (const auto& [name, bytes] : s)
        out += name + "=" + bytes.substr(0, 40) + "\n";
    return out;
}

// A checkout-like change: a file rewritten, one made in a new directory, one removed, one in a
// sub-directory rewritten, a line appended to a list.
struct Scene {
    TempDir dir;
    DataDir data{dir.path()};
    Snapshot before;
    Snapshot after;

    Scene() {
        writeBytes(dir / "Ucet1.dat", "[Data]\r\nPolozek=2\r\n");
        writeBytes(dir / "SkladoveKarty/8594.dat", "[Global]\r\nSkladem=10\r\n");
        writeBytes(dir / "Old.dat", "old");
        writeBytes(dir / "Reports/NextReport.dat", "C:\\Shop\\Archiv\\1.dat\r\n");
        before = snapshot(dir.path());
        after = before;
        after["Ucet1.dat"] = "[Data]\r\nPolozek=0\r\n";
        after["SkladoveKarty/8594.dat"] = "[Global]\r\nSkladem=8\r\n";
        after["Archiv/2017/03/01/142305.dat"] = "[Data]\r\nPolozek=2\r\n";
        after.erase("Old.dat");
        after["Reports/NextReport.dat"] += "C:\\Shop\\Archiv\\2.dat\r\n";
    }

    void commit() {
        FileCommit c(data, "zkouška");
        c.write(dir / "Ucet1.dat", after["Ucet1.dat"]);
        c.write(dir / "SkladoveKarty/8594.dat", after["SkladoveKarty/8594.dat"]);
        c.write(dir / "Archiv/2017/03/01/142305.dat", after["Archiv/2017/03/01/142305.dat"]);
        c.remove(dir / "Old.dat");
        c.append(dir / "Reports/NextReport.dat", "C:\\Shop\\Archiv\\2.dat\r\n");
        c.apply();
    }
};

} // namespace

TEST(Commit, MakesEveryChangeAndClearsItsIntent) {
    Scene s;
    s.commit();
    EXPECT_EQ(snapshot(s.dir.path()), s.after) << describe(snapshot(s.dir.path()));
    const RecoveryReport again = recoverDataDir(s.data);
    EXPECT_TRUE(again.completed.empty());
    EXPECT_TRUE(again.dropped.empty());
    EXPECT_EQ(snapshot(s.dir.path()), s.after);
}

// A staged commit is on disk and changes no data file: made, withdrawn, or left to the next start, which
// completes it and passes its notice on. While it is staged no other commit goes over it.
TEST(Commit, AStagedCommitIsMadeWithdrawnOrLeftToTheNextStart) {
    for (const char* end : {"apply", "withdraw", "leave"}) {
        SCOPED_TRACE(end);
        Scene s;
        {
            FileCommit c(s.data, "zkouška");
            c.setNotice("Účtenka č. 5 je zaznamenána.");
            c.write(s.dir / "Ucet1.dat", s.after["Ucet1.dat"]);
            c.remove(s.dir / "Old.dat");
            c.stage();
            EXPECT_TRUE(c.staged());
            Snapshot data = snapshot(s.dir.path(), false);
            std::erase_if(
                data, [](const auto& f) { return isStagedFileName(fs::path(f.first).filename().string()); });
            EXPECT_EQ(data, s.before);
            FileCommit other(s.data, "jiná");
            other.write(s.dir / "b.dat", "b");
            EXPECT_THROW(other.apply(), UnfinishedCommit);
            if (std::string(end) == "apply") c.apply();
            if (std::string(end) == "withdraw") c.withdraw();
        }
        const RecoveryReport start = recoverDataDir(s.data);
        const Snapshot now = snapshot(s.dir.path());
        if (std::string(end) == "withdraw") {
            EXPECT_EQ(now, s.before);
            EXPECT_EQ(start.completed, "");
            EXPECT_EQ(start.notice, "");
        } else {
            EXPECT_EQ(now.at("Ucet1.dat"), s.after["Ucet1.dat"]);
            EXPECT_FALSE(now.contains("Old.dat"));
            EXPECT_EQ(start.completed, std::string(end) == "leave" ? "zkouška" : "");
            EXPECT_EQ(start.notice, std::string(end) == "leave" ? "Účtenka č. 5 je zaznamenána." : "");
        }
        EXPECT_EQ(start.temporaryFilesRemoved, 0u);
    }
}

// A commit clears its intent without waiting for the disk; whatever this run writes next waits for
// that clearing first, else a power cut could bring the intent back over the newer write.
TEST(Commit, AClearedIntentIsOnDiskBeforeAnyLaterWrite) {
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> writes{
        {"replace", [](const fs::path& d) { replaceFileAtomically(d / "a.dat", "jiné"); }},
        {"remove", [](const fs::path& d) { removeFile(d / "a.dat"); }},
        {"append", [](const fs::path& d) { appendToFile(d / "b.txt", "řádek"); }},
        {"directory", [](const fs::path& d) { makeDirectories(d / "Nový"); }},
        {"rename", [](const fs::path& d) { renameFile(d / "a.dat", d / "c.dat"); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        TempDir dir;
        FileCommit c(DataDir(dir.path()), "zkouška");
        c.write(dir / "a.dat", "a");
        c.apply();
        recordDataFileCalls();
        write(dir.path());
        const auto events = stopRecordingDataFileCalls();
        ASSERT_FALSE(events.empty());
        const auto flushed = std::find_if(events.begin(), events.end(), [&](const DataFileEvent& e) {
            return e.call == DataFileCall::Flush && e.path == intentFile(dir.path()).string();
        });
        const auto changed = std::find_if(events.begin(), events.end(), [](const DataFileEvent& e) {
            return e.call != DataFileCall::Create && e.call != DataFileCall::Flush &&
                   !isStagedFileName(fs::path(e.path).filename().string());
        });
        ASSERT_NE(flushed, events.end());
        EXPECT_LT(flushed - events.begin(), changed - events.begin());
    }
}

TEST(Commit, UnchangedFilesAreNotWritten) {
    TempDir dir;
    writeBytes(dir / "a.dat", "same");
    failDataFileCallAt(0, 0);
    FileCommit c(DataDir(dir.path()), "nic");
    c.write(dir / "a.dat", "same");
    c.remove(dir / "missing.dat");
    c.apply();
    EXPECT_EQ(dataFileCallsCounted(), 0);
}

TEST(Commit, AFileOutsideTheDataDirectoryIsRefused) {
    TempDir dir;
    TempDir other;
    FileCommit c(DataDir(dir.path()), "ven");
    c.write(dir / "a.dat", "a");
    c.write(dir / "../x.dat", "x");
    EXPECT_THROW(c.apply(), InOutError);
    EXPECT_FALSE(fs::exists(dir / "a.dat"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x.dat"));
}

// A call that the system refuses (here: the disk is full) at any point: a commit that reports failure
// says why in Czech and changed nothing, one that returns made every change, and recovery keeps it
// that way.
TEST(Commit, ARefusedCallAnywhereLeavesAllOrNothing) {
    for (int n = 1;; ++n) {
        Scene s;
        failDataFileCallAt(n, ENOSPC);
        bool failed = false;
        try {
            s.commit();
        } catch (const WriteError& e) {
            failed = true;
            EXPECT_EQ(writeFailureReason(e.error()), "na disku není dost místa") << n;
        } catch (const InOutError& e) {
            failed = true;
            EXPECT_NE(std::string(e.what()).find("na disku není dost místa"), std::string::npos) << e.what();
        }
        const bool injected = dataFileCallsCounted() >= n;
        failDataFileCallAt(0, 0);
        if (failed) {
            // Nor a record that a backup would take for a commit in progress.
            const std::string intent =
                fs::exists(intentFile(s.dir.path())) ? readBytes(intentFile(s.dir.path())) : "";
            EXPECT_TRUE(intent.empty() || intent[0] == '\0') << "call " << n << " " << intent.substr(0, 20);
        }
        // A clearing that failed leaves an intent whose files are all done; the next start empties it.
        EXPECT_EQ(snapshot(s.dir.path(), false), failed ? s.before : s.after) << "call " << n;
        recoverDataDir(s.data);
        EXPECT_EQ(snapshot(s.dir.path()), failed ? s.before : s.after) << "call " << n;
        if (!injected) break;
    }
}

// A disk that goes bad at any call and stays bad: a commit that fails before its intent is on disk
// changed nothing; one that fails after says it is unfinished, never that nothing changed. Nothing
// further is committed over it (its contents would be built on the state before it), and the next
// start completes it.
TEST(Commit, AnOperationThatCannotBeFinishedBlocksTheNextUntilTheNextStart) {
    bool sawUnfinished = false;
    for (int n = 1;; ++n) {
        Scene s;
        failDataFileCallAt(n, EIO, true);
        bool unfinished = false;
        bool failed = false;
        try {
            s.commit();
        } catch (const UnfinishedCommit& e) {
            unfinished = true;
            EXPECT_NE(std::string(e.what()).find(
                          "„zkouška“ se nepodařilo dokončit; dokončí se při příštím spuštění"),
                      std::string::npos)
                << e.what();
        } catch (const Error&) {
            failed = true;
        }
        const bool injected = dataFileCallsCounted() >= n;
        if (failed) {
            EXPECT_EQ(snapshot(s.dir.path(), false), s.before) << "call " << n;
        }
        if (unfinished) {
            sawUnfinished = true;
            const Snapshot now = snapshot(s.dir.path());
            const bool onlyClearingLeft = snapshot(s.dir.path(), false) == s.after;
            const auto commitNext = [&] {
                FileCommit next(s.data, "další");
                next.write(s.dir / "Ucet1.dat", "[Data]\r\nPolozek=1\r\n");
                next.apply();
            };
            EXPECT_THROW(commitNext(), Error) << "call " << n;
            EXPECT_EQ(snapshot(s.dir.path()), now) << "call " << n;
            // The disk works again: still nothing is built on the state before the unfinished one.
            failDataFileCallAt(0, 0);
            if (!onlyClearingLeft) {
                EXPECT_THROW(requireNoUnfinishedCommit(s.data), UnfinishedCommit) << "call " << n;
                EXPECT_THROW(commitNext(), UnfinishedCommit) << "call " << n;
                EXPECT_EQ(snapshot(s.dir.path()), now) << "call " << n;
            }
        }
        failDataFileCallAt(0, 0);
        recoverDataDir(s.data);
        EXPECT_EQ(snapshot(s.dir.path()), failed ? s.before : s.after) << "call " << n;
        EXPECT_NO_THROW(requireNoUnfinishedCommit(s.data));
        if (!injected) break;
    }
    EXPECT_TRUE(sawUnfinished);
}

// The process killed just before each call of the write layer; the next start's recovery leaves the
// change undone or done, never half; recovering again changes nothing.
TEST(Commit, AKillAtEveryCallIsCompletedOrUndoneByRecovery) {
    int completed = 0;
    int undone = 0;
    std::string committedIntent;
    for (int n = 1;; ++n) {
        Scene s;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            killAtDataFileCall(n);
            try {
                s.commit();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_GT(n, 10);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << n;
        const std::string intent = readBytes(intentFile(s.dir.path()));
        if (committedIntent.empty() && parseIntentFiles(intent)) committedIntent = intent;

        const RecoveryReport report = recoverDataDir(s.data);
        const Snapshot now = snapshot(s.dir.path());
        if (now == s.after) {
            ++completed;
        } else {
            EXPECT_EQ(now, s.before) << "kill at call " << n << "\n" << describe(now);
            EXPECT_TRUE(report.completed.empty());
            ++undone;
        }
        const RecoveryReport again = recoverDataDir(s.data);
        EXPECT_TRUE(again.completed.empty() && again.dropped.empty()) << n;
        EXPECT_EQ(snapshot(s.dir.path()), now) << n;
    }
    EXPECT_GT(completed, 0);
    EXPECT_GT(undone, 0);
    ASSERT_FALSE(committedIntent.empty());
    EXPECT_EQ(*parseIntentFiles(committedIntent),
              (std::vector<std::string>{"Ucet1.dat", "SkladoveKarty/8594.dat", "Archiv/2017/03/01/142305.dat",
                                        "Old.dat", "Reports/NextReport.dat"}));
}

namespace {

// The intent of the scene as it stands on disk once committed, with no file changed yet, and the
// staged files it names.
struct Committed {
    std::string intent;
    Snapshot staged;

    bool empty() const { return intent.empty(); }
    // Puts the committed state into another scene.
    void put(Scene& s) const {
        writeBytes(intentFile(s.dir.path()), intent);
        for (const auto& [file, bytes] : staged)
            writeBytes(s.dir / file, bytes);
    }
};

Committed committedIntentOf() {
    for (int n = 1;; ++n) {
        Scene s;
        const pid_t child = ::fork();
        if (child == 0) {
            killAtDataFileCall(n);
            s.commit();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status)) return {};
        const std::string intent = readBytes(intentFile(s.dir.path()));
        if (!parseIntentFiles(intent)) continue;
        Committed c{intent, {}};
        for (const auto& [file, bytes] : snapshot(s.dir.path(), false)) {
            if (isStagedFileName(fs::path(file).filename().string())) c.staged[file] = bytes;
        }
        return c;
    }
}

} // namespace

TEST(Recovery, WhatItMakesOfEachStateACrashLeaves) {
    const Committed committed = committedIntentOf();
    ASSERT_FALSE(committed.empty());
    const std::string& intent = committed.intent;
    struct Case {
        const char* name;
        std::function<void(Scene&)> prepare;
        const char* expected; // "before", "after" or "foreign"
        bool completed;
        bool dropped;
    };
    const std::vector<Case> cases = {
        {"committed, nothing applied", [&](Scene& s) { committed.put(s); }, "after", true, false},
        {"committed, half applied, an append torn",
         [&](Scene& s) {
             committed.put(s);
             writeBytes(s.dir / "Ucet1.dat", s.after["Ucet1.dat"]);
             fs::remove(s.dir / "Old.dat");
             writeBytes(s.dir / "Reports/NextReport.dat", s.after["Reports/NextReport.dat"].substr(0, 30));
         },
         "after", true, false},
        {"committed, all else applied, the append's bytes zeros after a power cut",
         [&](Scene& s) {
             committed.put(s);
             for (const char* f : {"Ucet1.dat", "SkladoveKarty/8594.dat", "Archiv/2017/03/01/142305.dat"})
                 writeBytes(s.dir / f, s.after[f]);
             fs::remove(s.dir / "Old.dat");
             const std::string& list = s.after["Reports/NextReport.dat"];
             const size_t old = s.before["Reports/NextReport.dat"].size();
             writeBytes(s.dir / "Reports/NextReport.dat",
                        list.substr(0, old) + std::string(list.size() - old, '\0'));
         },
         "after", true, false},
        {"committed, the list appended to changed since",
         [&](Scene& s) {
             committed.put(s);
             writeBytes(s.dir / "SkladoveKarty/8594.dat", "[Global]\r\nSkladem=99\r\n");
             writeBytes(s.dir / "Reports/NextReport.dat", "C:\\Shop\\Archiv\\9.dat\r\n");
         },
         "foreign", false, true},
        {"committed, all applied, clearing lost",
         [&](Scene& s) {
             s.commit();
             writeBytes(intentFile(s.dir.path()), intent);
         },
         "after", false, false},
        {"committed, a staged file gone, nothing applied",
         [&](Scene& s) {
             committed.put(s);
             fs::remove(s.dir / committed.staged.begin()->first);
         },
         "before", false, true},
        {"torn while written",
         [&](Scene& s) { writeBytes(intentFile(s.dir.path()), intent.substr(0, intent.size() - 1)); },
         "before", false, true},
        {"torn in its header", [&](Scene& s) { writeBytes(intentFile(s.dir.path()), intent.substr(0, 20)); },
         "before", false, true},
        {"one byte flipped",
         [&](Scene& s) {
             std::string bad = intent;
             bad[bad.size() / 2] ^= 0x40;
             writeBytes(intentFile(s.dir.path()), bad);
         },
         "before", false, true},
        {"a file changed since",
         [&](Scene& s) {
             committed.put(s);
             writeBytes(s.dir / "SkladoveKarty/8594.dat", "[Global]\r\nSkladem=99\r\n");
         },
         "foreign", false, true},
    };
    for (const Case& c : cases) {
        Scene s;
        c.prepare(s);
        Snapshot expected = std::string(c.expected) == "after" ? s.after : s.before;
        if (std::string(c.expected) == "foreign") {
            expected["SkladoveKarty/8594.dat"] = "[Global]\r\nSkladem=99\r\n";
            if (std::string(c.name).find("appended") != std::string::npos)
                expected["Reports/NextReport.dat"] = "C:\\Shop\\Archiv\\9.dat\r\n";
        }
        const RecoveryReport report = recoverDataDir(s.data);
        EXPECT_EQ(snapshot(s.dir.path()), expected) << c.name << "\n" << describe(snapshot(s.dir.path()));
        EXPECT_EQ(report.completed.empty(), !c.completed) << c.name;
        EXPECT_EQ(report.dropped.empty(), !c.dropped) << c.name;
        if (c.completed) {
            EXPECT_EQ(report.completed, "zkouška");
        }
    }
}

// Part of an operation in place and a file it names changed by someone else: neither completed over
// that change nor dropped with its part left as if it were the whole; the start stops and names the file.
TEST(Recovery, NeverDropsAnOperationWhoseChangesArePartlyInPlace) {
    const Committed committed = committedIntentOf();
    ASSERT_FALSE(committed.empty());
    const std::string& intent = committed.intent;
    const struct {
        const char* name;
        std::function<void(Scene&)> change;
        const char* why;
    } cases[] = {
        {"the card rewritten",
         [](Scene& s) { writeBytes(s.dir / "SkladoveKarty/8594.dat", "[Global]\r\nSkladem=99\r\n"); },
         "jeho obsah se od přerušení změnil"},
        {"the journal a FIFO",
         [](Scene& s) {
             fs::remove(s.dir / "Reports/NextReport.dat");
             ASSERT_EQ(::mkfifo((s.dir / "Reports/NextReport.dat").c_str(), 0600), 0);
         },
         "není to obyčejný soubor"},
        {"the card's staged content gone",
         [&](Scene& s) {
             for (const auto& [file, bytes] : committed.staged) {
                 if (file.starts_with("SkladoveKarty/")) fs::remove(s.dir / file);
             }
         },
         "nemá svůj připravený nový obsah"},
    };
    for (const auto& c : cases) {
        Scene s;
        committed.put(s);
        writeBytes(s.dir / "Ucet1.dat", s.after["Ucet1.dat"]); // the account emptied, the rest not yet
        writeBytes(s.dir / "Archiv/2017/03/01/142305.dat", s.after["Archiv/2017/03/01/142305.dat"]);
        c.change(s);
        const Snapshot left = snapshot(s.dir.path());
        try {
            recoverDataDir(s.data);
            ADD_FAILURE() << c.name << ": settled";
        } catch (const InOutError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("„zkouška“ nelze dokončit"), std::string::npos) << text;
            EXPECT_NE(text.find(c.why), std::string::npos) << text;
        }
        EXPECT_EQ(snapshot(s.dir.path()), left) << c.name;
        EXPECT_EQ(readBytes(intentFile(s.dir.path())), intent) << c.name;
    }
    // Once the file is as it was, the next start completes the operation.
    Scene s;
    committed.put(s);
    writeBytes(s.dir / "Ucet1.dat", s.after["Ucet1.dat"]);
    writeBytes(s.dir / "SkladoveKarty/8594.dat", "[Global]\r\nSkladem=99\r\n");
    EXPECT_THROW(recoverDataDir(s.data), InOutError);
    writeBytes(s.dir / "SkladoveKarty/8594.dat", s.before["SkladoveKarty/8594.dat"]);
    EXPECT_EQ(recoverDataDir(s.data).completed, "zkouška");
    EXPECT_EQ(snapshot(s.dir.path()), s.after) << describe(snapshot(s.dir.path()));
}

TEST(Recovery, RemovesTemporaryFilesOfInterruptedWritesAndNothingElse) {
    TempDir dir;
    const std::vector<std::string> stale = {
        ".Ucet1.dat.aB3dE9", "Kategorie/.Pečivo.dat.ZZZZZZ", "Reports/.NextReport.dat.q1w2e3",
        "Archiv/2017/03/01/.142305.txt.QwErTy", "EETFronta/.ABCD1234-EF.dat.x1y2z3"};
    // The card directory is written only by commits, which name where they stage (a kill while one
    // stages is in AKillAtEveryCallIsCompletedOrUndoneByRecovery): it is not listed at every start.
    const std::vector<std::string> kept = {".bashrc.backup", ".valmorka-intent",
                                           "Ucet1.dat",      "Archiv/2017/03/01/142305.txt",
                                           ".notes.txt.old", "SkladoveKarty/.8594.dat.123456"};
    for (const auto& f : stale)
        writeBytes(dir / f, "x");
    for (const auto& f : kept)
        writeBytes(dir / f, "");
    writeBytes(dir / "Archiv/2016/12/31/120000.dat", "");
    const RecoveryReport report = recoverDataDir(DataDir(dir.path()));
    EXPECT_EQ(report.temporaryFilesRemoved, stale.size());
    for (const auto& f : stale)
        EXPECT_FALSE(fs::exists(dir / f)) << f;
    for (const auto& f : kept)
        EXPECT_TRUE(fs::exists(dir / f)) << f;
}

TEST(Commit, ASmallDiskRefusesWhatDoesNotFit) {
    TempDir dir;
    if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    writeBytes(dir / "Ucet1.dat", "old");
    const Snapshot before = snapshot(dir.path());
    FileCommit c(DataDir(dir.path()), "velký");
    c.write(dir / "Ucet1.dat", std::string(300 * 1024, 'x'));
    c.write(dir / "Archiv/big.dat", std::string(300 * 1024, 'y'));
    try {
        c.apply();
        ADD_FAILURE() << "no error";
    } catch (const InOutError& e) {
        EXPECT_NE(std::string(e.what()).find("Na disku není dost místa"), std::string::npos) << e.what();
    }
    EXPECT_EQ(snapshot(dir.path()), before);
    ::umount(dir.path().c_str());
}

// A cleared record does not keep its size for later starts to read; a file the operation wrote itself
// is moved into place, not copied.
TEST(Commit, ALargeRecordIsCutShortAndAWrittenFileIsMovedIn) {
    TempDir dir;
    writeBytes(dir / "Reports/copy.csv.part", "hotová kopie");
    FileCommit c(DataDir(dir.path()), "velký");
    c.append(dir / "Reports/NextReport.dat", std::string(200 * 1024, 'x'));
    c.moveIn(dir / "Reports/2017/copy.csv", dir / "Reports/copy.csv.part");
    c.apply();
    EXPECT_LE(fs::file_size(intentFile(dir.path())), 1u);
    EXPECT_EQ(readBytes(dir / "Reports/2017/copy.csv"), "hotová kopie");
    EXPECT_FALSE(fs::exists(dir / "Reports/copy.csv.part"));
    EXPECT_EQ(snapshot(dir.path()).size(), 2u); // nothing staged left behind
}
