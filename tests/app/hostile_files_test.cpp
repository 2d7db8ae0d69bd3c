// Data files that are huge, FIFOs or directories: every command names the file and the reason, waits on
// nothing and changes nothing.
#include "ports/child_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// Runs the command-line program as a child process on `dir` and puts the fixed options in front,
// so that a case lists only its own words. Print-outs go to tisk.txt inside `dir`, and the tests
// take its absence as proof that nothing was printed.
ProcessResult cli(const fs::path& dir, std::vector<std::string> args) {
    // A command that waits on a FIFO would never end: `timeout` turns that into exit code 124.
    args.insert(args.begin(), {"timeout", "30", VALMORKA_CLI, "--data-dir", dir.string(), "--print-to",
                               (dir / "tisk.txt").string()});
    return runProcess(args);
}

// Every entry under `dir` with its bytes (a large file by its size), the print-out left out.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Sorted by path, so two snapshots compare equal whatever order the directory iterator
    // returns.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        // The lock file and the logs are left out as well: a refused command may touch them
        // without that counting as a change.
        if (name == "tisk.txt" || name == ".valmorka-lock" || name.ends_with(".log")) continue;
        // The type is checked before anything is opened. Reading a FIFO here would block the test
        // itself, which has no `timeout` around it, and files over 1 MiB go in by size so that the
        // 2 GB one is not loaded.
        if (!e.is_regular_file())
            files[name] = "(not a file)";
        else if (e.file_size() > (1u << 20))
            files[name] = "size " + std::to_string(e.file_size());
        else
            files[name] = readBytes(e.path());
    }
    return files;
}

enum class Kind { Fifo, Sparse, Directory };

// Puts the hostile entry in place of whatever stands at `file`; the parent directory must exist
// already. A failed ASSERT in here leaves only this function, not the test that called it.
void makeHostile(const fs::path& file, Kind kind) {
    // mkfifo fails on a name that is taken, so the old file goes first. A missing file is no
    // error.
    fs::remove(file);
    switch (kind) {
    case Kind::Fifo:
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        break;
    case Kind::Sparse:
        // Two gigabytes that take no disk: read whole they would take all the memory there is.
        writeBytes(file, "[Data]\r\nPolozek=1\r\n");
        // The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit
        // int holds. Growing the file this way leaves a hole after the short header, so it still
        // begins like a real account.
        fs::resize_file(file, uint64_t{2} << 30);
        break;
    case Kind::Directory:
        fs::create_directories(file);
        break;
    }
}

} // namespace

TEST(HostileFiles, EveryCommandNamesTheFileAndChangesNothing) {
    // `file` is relative to the data directory and is also the text looked for in the error
    // output; `reason` is a fragment of the message. The same FIFO is tried with different
    // commands because a file may be read at several points of the program.
    const struct {
        const char* name;
        const char* file;
        Kind kind;
        std::vector<std::string> command;
        const char* reason;
    } cases[] = {
        {"a sparse account of 2 GB", "Ucet1.dat", Kind::Sparse, {"till", "show"}, "je příliš velký"},
        {"an account that is a FIFO", "Ucet1.dat", Kind::Fifo, {"till", "show"}, "není to obyčejný soubor"},
        {"an account that is a FIFO, at the sale",
         "Ucet1.dat",
         Kind::Fifo,
         {"till", "add", "A", "1"},
         "není to obyčejný soubor"},
        {"a card that is a FIFO",
         "SkladoveKarty/A.dat",
         Kind::Fifo,
         {"till", "add", "A", "1"},
         "není to obyčejný soubor"},
        {"a journal that is a FIFO, at the checkout",
         "Reports/NextReport.dat",
         Kind::Fifo,
         {"till", "pay"},
         "není to obyčejný soubor"},
        {"a sparse journal, at the checkout",
         "Reports/NextReport.dat",
         Kind::Sparse,
         {"till", "pay"},
         "je příliš velký"},
        {"an intent record that is a FIFO",
         ".valmorka-intent",
         Kind::Fifo,
         {"config", "set", "ePor", "5"},
         "není to obyčejný soubor"},
        {"an intent record that is a FIFO, at the checkout",
         ".valmorka-intent",
         Kind::Fifo,
         {"till", "pay"},
         "není to obyčejný soubor"},
        {"settings that are a directory",
         "Valmorka.cfg",
         Kind::Directory,
         {"config", "set", "ePor", "5"},
         "není to obyčejný soubor"},
        {"a sparse category",
         "Kategorie/Pecivo.dat",
         Kind::Sparse,
         {"category", "list", "Pecivo"},
         "je příliš velký"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBytes(dir / "Valmorka.cfg", "[Global]\r\nPouzivatEET=0\r\nePor=1\r\n");
        writeBytes(dir / "SkladoveKarty/A.dat",
                   "[Global]\r\nJmeno=Rohlík\r\nCena=3,5\r\nDefaultKusu=1\r\nSazbaDPH=1\r\nSkladem=10\r\n");
        writeBytes(dir / "Ucet1.dat", "[Data]\r\nPolozek=0\r\n");
        // A sale made while all files are still sound gives the checkout cases something to pay.
        // The account cases skip it, since their account is about to be replaced.
        if (std::string(c.file) != "Ucet1.dat") {
            ASSERT_EQ(cli(dir.path(), {"till", "add", "A", "2"}).exitCode, 0);
        }
        // Reports or Kategorie may not exist yet. For a file at the top the parent is the data
        // directory itself, and the call does nothing.
        fs::create_directories((dir / c.file).parent_path());
        makeHostile(dir / c.file, c.kind);
        // Taken after the file was replaced, so that a difference later can only come from the
        // command.
        const auto before = snapshot(dir.path());

        const ProcessResult r = cli(dir.path(), c.command);
        // 1 is the program's own refusal; a command stuck on a FIFO would give 124 from `timeout`
        // instead.
        EXPECT_EQ(r.exitCode, 1) << r.errors;
        EXPECT_NE(r.errors.find(c.file), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find(c.reason), std::string::npos) << r.errors;
        EXPECT_EQ(snapshot(dir.path()), before);
        EXPECT_FALSE(fs::exists(dir / "tisk.txt")) << "nothing is printed";
    }
}

// A hand-edited figure that the program cannot hold would sell at 0 Kč or print as 0x: it is refused
// where it is read, with the file and the key named.
TEST(HostileFiles, HandEditedFiguresAreRefusedWithTheFileAndKeyNamed) {
    const std::string card =
        "[Global]\r\nJmeno=Rohlík\r\nCena=3,5\r\nDefaultKusu=1\r\nSazbaDPH=1\r\nSkladem=10\r\n";
    // Returns a copy of the sound card with one entry changed, so each case has a single fault.
    // `from` must occur in the card: otherwise find gives npos and replace throws.
    const auto with = [&card](const std::string& from, const std::string& to) {
        std::string c = card;
        c.replace(c.find(from), from.size(), to);
        return c;
    };
    const std::string line =
        "[Data]\r\nPolozek=1\r\n[Data1]\r\nKusu=2\r\nEAN=A\r\nJmeno=Rohlík\r\nCena=3,5\r\nDPH=1\r\n"
        "DateTime=1797848797\r\n";
    const struct {
        const char* name;
        std::string card;
        std::vector<std::string> command;
        const char* file;
        const char* refused;
    } cases[] = {
        {"a price beyond any amount",
         with("Cena=3,5", "Cena=1E300"),
         {"till", "add", "A"},
         "SkladoveKarty/A.dat",
         "Cena=1E300 není číslo"},
        {"a price that is no number",
         with("Cena=3,5", "Cena=NaN"),
         {"till", "add", "A"},
         "SkladoveKarty/A.dat",
         "Cena=NaN není číslo"},
        {"a preset quantity beyond any amount",
         with("DefaultKusu=1", "DefaultKusu=1E15"),
         {"till", "add", "A"},
         "SkladoveKarty/A.dat",
         "DefaultKusu=1E15 není číslo"},
        {"a stock that is no number",
         with("Skladem=10", "Skladem=deset"),
         {"till", "add", "A"},
         "SkladoveKarty/A.dat",
         "Skladem=deset není číslo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBytes(dir / "Valmorka.cfg", "[Global]\r\nPouzivatEET=0\r\nePor=1\r\n");
        writeBytes(dir / "SkladoveKarty/A.dat", c.card);
        writeBytes(dir / "Ucet1.dat", "[Data]\r\nPolozek=0\r\n");
        const auto before = snapshot(dir.path());
        const ProcessResult r = cli(dir.path(), c.command);
        EXPECT_EQ(r.exitCode, 1) << r.errors;
        // The whole path is expected here, not just the name within the data directory.
        EXPECT_NE(r.errors.find((dir / c.file).string()), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find(c.refused), std::string::npos) << r.errors;
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    // 200000 is a well-formed number, so its refusal shows that a quantity has an upper limit and
    // is not only checked for its form.
    for (const char* kusu : {"1E15", "NaN", "200000"}) {
        SCOPED_TRACE(kusu);
        TempDir dir;
        writeBytes(dir / "Valmorka.cfg", "[Global]\r\nPouzivatEET=0\r\nePor=1\r\n");
        writeBytes(dir / "SkladoveKarty/A.dat", card);
        std::string account = line;
        // 6 is the length of "Kusu=2", so only that entry is replaced: for 1E15 the line reads
        // Kusu=1E15 and the rest of the account stays as it was.
        account.replace(account.find("Kusu=2"), 6, std::string("Kusu=") + kusu);
        writeBytes(dir / "Ucet1.dat", account);
        const auto before = snapshot(dir.path());
        // The three commands run on the same directory one after another. Showing, paying and
        // cancelling must each refuse, and the one snapshot after the loop covers them all.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"till", "show"}, {"till", "pay"}, {"till", "storno"}}) {
            const ProcessResult r = cli(dir.path(), command);
            EXPECT_EQ(r.exitCode, 1) << command[1] << ": " << r.errors;
            // The message joins path, section, key and value, as in "Ucet1.dat [Data1]: hodnota
            // Kusu=NaN", so the operator can find the entry to correct.
            EXPECT_NE(r.errors.find((dir / "Ucet1.dat").string() + " [Data1]: hodnota Kusu=" + kusu),
                      std::string::npos)
                << command[1] << ": " << r.errors;
        }
        EXPECT_EQ(snapshot(dir.path()), before);
        EXPECT_FALSE(fs::exists(dir / "tisk.txt"));
    }
}
