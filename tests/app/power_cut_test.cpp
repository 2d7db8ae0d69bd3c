// A checkout, a storno and a period closing by the real valmorka-cli, and a setting saved after the
// checkout, with every data-file call they make recorded, then replayed against a disk that loses
// what was not flushed (support/disk_model.h): at every point of the calls, for several ways a power
// cut can take unflushed names and data, the directory is started (recovered) and checked. The
// account is untouched or closed exactly once under one receipt number (closed whenever its receipt
// came out), a closing is all or nothing with its copies, and a setting saved after a checkout stays.
#include "shop_of_four.h"

#include "ports/child_process.h"
#include "store/account_file.h"
#include "store/commit.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "support/disk_model.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// The shop of the crash tests, its receipts printed, its journal's sale archived.
void shop(const fs::path& dir) {
    accountOfFour(dir);
    RecordFile(dir / "Valmorka.cfg").writeBool("Global", "TiskUctenky", true);
    writeBytes(dir / "Archiv/2017/03/01/100000.dat",
               "[Data]\r\nPolozek=1\r\n[Data1]\r\nKusu=2\r\nEAN=A\r\nJmeno=Rohlík\r\nCena=3,5\r\nDPH=1\r\n"
               "DateTime=1488362400\r\n");
}

// The programs run one after the other on one data directory, their calls recorded in one trace.
struct TracedRuns {
    TempDir dir;
    TempDir outside; // the trace and the printed receipts
    std::vector<DataFileEvent> events;
    std::vector<size_t> ends; // how many calls were made when each program had ended

    fs::path printed() const { return outside / "tisk.txt"; }

    void run(std::vector<std::string> args) {
        args.insert(args.begin(), {VALMORKA_CLI, "--data-dir", dir.path().string()});
        const ProcessResult r = runProcess(args, {}, {"VALMORKA_TRACE=" + (outside / "trace").string()});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        events = parseDataFileTrace(readBytes(outside / "trace"));
        ends.push_back(events.size());
    }
    // Calls made up to and including the one that put the receipt on paper.
    size_t printedAt() const {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].to == printed().string() || events[i].path == printed().string()) return i + 1;
        }
        return SIZE_MAX;
    }
};

// After `calls` calls the power goes: every distinct state the disk can then hold is started and given
// to `check`, with the directory the run's absolute paths lie in and the calls made. Returns how
// many states were checked.
size_t everyPowerCut(const fs::path& initial, const TracedRuns& runs,
                     const std::function<void(const fs::path& dir, size_t calls)>& check,
                     const std::function<int(size_t calls)>& context) {
    DiskModel disk(runs.dir.path(), initial);
    std::set<std::pair<DiskModel::Image, int>> seen;
    for (size_t calls = 0; calls <= runs.events.size(); ++calls) {
        if (calls > 0) disk.apply(runs.events[calls - 1]);
        std::vector<PowerCut> cuts{PowerCut(PowerCut::Kind::KeepAll), PowerCut(PowerCut::Kind::LoseAll),
                                   PowerCut(PowerCut::Kind::KeepNamesLoseData),
                                   PowerCut(PowerCut::Kind::KeepDataLoseNames)};
        for (uint32_t seed = 0; seed < 32; ++seed)
            cuts.emplace_back(PowerCut::Kind::Random, static_cast<uint32_t>(calls * 131 + seed));
        for (PowerCut& cut : cuts) {
            DiskModel::Image image = disk.imageAfter(cut);
            if (!seen.emplace(image, context(calls)).second) continue;
            TempDir after;
            DiskModel::write(image, after.path());
            SCOPED_TRACE("power cut after call " + std::to_string(calls) + " of " +
                         std::to_string(runs.events.size()));
            try {
                recoverDataDir(DataDir(after.path()));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the start failed: " << e.what();
                return seen.size();
            }
            check(after.path(), calls);
            if (::testing::Test::HasFailure()) return seen.size();
        }
    }
    return seen.size();
}

// A path of the run's directory (as the journal names it) inside the directory that was started.
fs::path inside(const fs::path& started, const TracedRuns& runs, const std::string& path) {
    return started / fs::path(path).lexically_relative(runs.dir.path());
}

std::vector<std::string> journalOf(const fs::path& dir) {
    return readListFile(dir / "Reports/NextReport.dat").value_or(std::vector<std::string>{});
}

size_t archivedFiles(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir / "Archiv"))
        n += e.is_regular_file() ? 1 : 0;
    return n;
}

int ePor(const fs::path& dir) {
    return static_cast<int>(RecordFile(dir / "Valmorka.cfg").readInteger("Global", "ePor", -1));
}

std::string stock(const fs::path& dir, const char* code) {
    return RecordFile(dir / "SkladoveKarty" / (std::string(code) + ".dat"))
        .readText("Global", "Skladem", "?");
}

// Closed once: the journal one line longer, naming the archived account with `lines` lines and its
// receipt (number 7, with `receiptHas`), which is also the last receipt; nothing else archived.
void closedOnce(const fs::path& dir, const TracedRuns& runs, size_t lines, const std::string& receiptHas) {
    EXPECT_TRUE(AccountFile(dir / "Ucet1.dat").lines(AccountLine{}).empty());
    const auto journal = journalOf(dir);
    ASSERT_EQ(journal.size(), 2u);
    const fs::path dat = inside(dir, runs, journal[1]);
    EXPECT_EQ(AccountFile(dat).lines(AccountLine{}).size(), lines);
    const auto receipt = readListFile(fs::path(dat).replace_extension(".txt"));
    ASSERT_TRUE(receipt) << dat;
    const std::string text = joinLinesCrLf(*receipt);
    EXPECT_NE(text.find("Číslo účtenky: 7"), std::string::npos) << text;
    EXPECT_NE(text.find(receiptHas), std::string::npos) << text;
    EXPECT_EQ(readListFile(dir / "LastReceipt.txt"), receipt);
    EXPECT_EQ(archivedFiles(dir), 3u); // the earlier sale's account, this one's and its receipt
}

void untouched(const fs::path& dir, const fs::path& initial) {
    EXPECT_EQ(readBytes(dir / "Ucet1.dat"), readBytes(initial / "Ucet1.dat"));
    EXPECT_EQ(readBytes(dir / "Reports/NextReport.dat"), readBytes(initial / "Reports/NextReport.dat"));
    EXPECT_EQ(archivedFiles(dir), 1u);
    EXPECT_FALSE(fs::exists(dir / "LastReceipt.txt"));
}

} // namespace

// Paid, then `config set ePor 7` puts Valmorka.cfg back to its bytes from before the checkout: a start
// must not take the checkout's cleared intent for one still to be completed over the newer setting.
TEST(PowerCut, ACheckoutClosesOnceAndASettingSavedAfterItStays) {
    TracedRuns runs;
    shop(runs.dir.path());
    TempDir initial;
    fs::copy(runs.dir.path(), initial.path(), fs::copy_options::recursive);
    runs.run({"--print-to", runs.printed().string(), "till", "pay"});
    runs.run({"config", "set", "ePor", "7"});
    ASSERT_EQ(readBytes(runs.dir / "Valmorka.cfg"), readBytes(initial / "Valmorka.cfg"));
    const size_t printedAt = runs.printedAt();
    ASSERT_LT(printedAt, runs.ends[0]);
    // What the run (not the disk) had got to decides what must hold.
    const auto context = [&](size_t calls) {
        return (calls >= printedAt ? 1 : 0) + (calls >= runs.ends[0] ? 2 : 0) +
               (calls >= runs.ends[1] ? 4 : 0);
    };
    int closed = 0;
    int open = 0;
    const size_t states = everyPowerCut(
        initial.path(), runs,
        [&](const fs::path& dir, size_t calls) {
            const bool isOpen = !AccountFile(dir / "Ucet1.dat").lines(AccountLine{}).empty();
            (isOpen ? open : closed)++;
            EXPECT_FALSE(isOpen && calls >= printedAt) << "receipt printed, account open";
            if (isOpen) {
                untouched(dir, initial.path());
                EXPECT_EQ(ePor(dir), 7);
                return;
            }
            closedOnce(dir, runs, 4, "CELKEM K ÚHRADĚ:");
            if (calls >= runs.ends[1])
                EXPECT_EQ(ePor(dir), 7) << "the setting saved after the checkout is lost";
            else if (calls < runs.ends[0])
                EXPECT_EQ(ePor(dir), 8);
            else
                EXPECT_TRUE(ePor(dir) == 7 || ePor(dir) == 8) << ePor(dir);
            EXPECT_EQ(stock(dir, "A"), "10");
        },
        context);
    EXPECT_GT(open, 0);
    EXPECT_GT(closed, 0);
    RecordProperty("states", static_cast<int>(states));
    RecordProperty("calls", static_cast<int>(runs.events.size()));
}

TEST(PowerCut, AStornoClosesOnceWithItsReturns) {
    TracedRuns runs;
    shop(runs.dir.path());
    TempDir initial;
    fs::copy(runs.dir.path(), initial.path(), fs::copy_options::recursive);
    runs.run({"--print-to", runs.printed().string(), "till", "storno"});
    const size_t printedAt = runs.printedAt();
    int closed = 0;
    int open = 0;
    const size_t states = everyPowerCut(
        initial.path(), runs,
        [&](const fs::path& dir, size_t calls) {
            const bool isOpen = !AccountFile(dir / "Ucet1.dat").lines(AccountLine{}).empty();
            (isOpen ? open : closed)++;
            EXPECT_FALSE(isOpen && calls >= printedAt) << "receipt printed, account open";
            EXPECT_FALSE(isOpen && calls >= runs.ends[0]) << "storno reported, account open";
            if (isOpen) {
                untouched(dir, initial.path());
                EXPECT_EQ(stock(dir, "A"), "10");
                EXPECT_EQ(stock(dir, "B"), "5");
                EXPECT_EQ(ePor(dir), 7);
                return;
            }
            closedOnce(dir, runs, 0, "*** !!! STORNO ÚČET !!! ***");
            EXPECT_EQ(stock(dir, "A"), "15");
            EXPECT_EQ(stock(dir, "B"), "9");
            EXPECT_EQ(ePor(dir), 8);
        },
        [&](size_t calls) { return (calls >= printedAt ? 1 : 0) + (calls >= runs.ends[0] ? 2 : 0); });
    EXPECT_GT(open, 0);
    EXPECT_GT(closed, 0);
    RecordProperty("states", static_cast<int>(states));
    RecordProperty("calls", static_cast<int>(runs.events.size()));
}

TEST(PowerCut, AClosingIsAllOrNothingWithItsCopies) {
    TracedRuns runs;
    shop(runs.dir.path());
    TempDir initial;
    fs::copy(runs.dir.path(), initial.path(), fs::copy_options::recursive);
    runs.run({"close-period", "--yes", "--no-mail", "--print-to", runs.printed().string()});
    int closed = 0;
    int open = 0;
    const size_t states = everyPowerCut(
        initial.path(), runs,
        [&](const fs::path& dir, size_t calls) {
            size_t copies = 0;
            for (const auto& e : fs::recursive_directory_iterator(dir / "Reports"))
                copies += e.is_regular_file() && e.path().parent_path() != dir / "Reports" ? 1 : 0;
            const bool isClosed = fs::exists(dir / "Uzaverky.dat");
            (isClosed ? closed : open)++;
            EXPECT_FALSE(!isClosed && calls >= runs.ends[0]) << "closing reported, period open";
            if (isClosed) {
                EXPECT_EQ(copies, 10u);
                EXPECT_FALSE(fs::exists(dir / "Reports/NextReport.dat"));
            } else {
                EXPECT_EQ(copies, 0u);
                EXPECT_EQ(readBytes(dir / "Reports/NextReport.dat"),
                          readBytes(initial / "Reports/NextReport.dat"));
            }
        },
        [&](size_t calls) { return calls >= runs.ends[0] ? 1 : 0; });
    EXPECT_GT(open, 0);
    EXPECT_GT(closed, 0);
    RecordProperty("states", static_cast<int>(states));
    RecordProperty("calls", static_cast<int>(runs.events.size()));
}

// Every directory the checkout's archive and the closing's reports make is on disk by its name before
// anything is written into it.
TEST(PowerCut, NothingIsWrittenIntoADirectoryWhoseNameIsNotOnDisk) {
    TracedRuns runs;
    shop(runs.dir.path());
    TempDir initial;
    fs::copy(runs.dir.path(), initial.path(), fs::copy_options::recursive);
    runs.run({"--print-to", runs.printed().string(), "till", "pay"});
    runs.run({"close-period", "--yes", "--no-mail", "--print-to", runs.printed().string()});
    DiskModel disk(runs.dir.path(), initial.path());
    for (const auto& e : runs.events)
        disk.apply(e);
    EXPECT_EQ(disk.writtenIntoUnflushedDirectories(), std::vector<std::string>{});
}
