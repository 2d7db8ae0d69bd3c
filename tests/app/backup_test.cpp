// Backup and restore of a data directory: consistent while others write, restored with its journal's
// paths made the new place's, and hostile archives refused.
#include "app/backup.h"
#include "ports/child_process.h"
#include "store/account_file.h"
#include "store/commit.h"
#include "store/data_dir.h"
#include "store/errors.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// A shop with one card of 1000 pieces and EET off.
void shopOfOneCard(const fs::path& dir) {
    // Every later check of the stock starts from this shop, so the 1000 below and the figure the
    // tests pass to expectWhole must change together.
    writeBytes(dir / "Valmorka.cfg", "[Global]\r\nPouzivatEET=0\r\n");
    writeBytes(dir / "SkladoveKarty/A.dat",
               "[Global]\r\nJmeno=Rohlík\r\nCena=3,5\r\nDefaultKusu=1\r\nSazbaDPH=1\r\n"
               "Skladem=1000\r\n");
}

ProcessResult cli(const fs::path& dir, std::vector<std::string> args) {
    // The fixed options go in front, so `args` holds just the command and its words. The printout
    // lands beside the data directory, not in it, and so stays out of the backup.
    args.insert(args.begin(),
                {VALMORKA_CLI, "--data-dir", dir.string(), "--print-to", (dir / "../tisk.txt").string()});
    return runProcess(args);
}

// The archive, the journal and the stock of the restored shop tell one story: every journal line names an
// archived account, and the stock plus what was sold is what there was.
void expectWhole(const fs::path& dir, int64_t initialStock) {
    const auto journal = readListFile(dir / "Reports/NextReport.dat").value_or(std::vector<std::string>{});
    Amount sold;
    for (const std::string& line : journal) {
        // Existence alone would prove too little: a path still naming the original shop would be
        // found as well, as that shop lies on the same disk. A failed ASSERT leaves this helper
        // only; the calling test goes on.
        ASSERT_TRUE(line.starts_with(DataDir(dir).SystemDir())) << line;
        ASSERT_TRUE(fs::exists(line)) << line;
        for (const AccountLine& l : AccountFile(line).lines(AccountLine{}))
            sold += l.Kusu;
    }
    size_t archived = 0;
    if (fs::exists(dir / "Archiv")) {
        // A closed account has its receipt as .txt beside the .dat, so just the .dat files count
        // as accounts.
        for (const auto& e : fs::recursive_directory_iterator(dir / "Archiv"))
            archived += e.path().extension() == ".dat";
    }
    EXPECT_EQ(archived, journal.size());
    const Amount open = [&] {
        Amount a;
        for (const AccountLine& l : AccountFile(dir / "Ucet1.dat").lines(AccountLine{}))
            a += l.Kusu;
        return a;
    }();
    // Pieces leave the stock when they go on the account, before payment, so open lines count too.
    // Three paid sales of 2 give 994 + 6 + 0 = 1000.
    EXPECT_EQ(RecordFile(dir / "SkladoveKarty/A.dat").readAmount("Global", "Skladem", Amount{}) + sold + open,
              Amount::fromWhole(initialStock));
}

} // namespace

TEST(Backup, ARestoredShopReportsWhatTheOriginalDid) {
    TempDir dir;
    const fs::path shop = dir / "obchod";
    shopOfOneCard(shop);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(cli(shop, {"till", "add", "A", "2"}).exitCode, 0);
        ASSERT_EQ(cli(shop, {"till", "pay"}).exitCode, 0);
    }
    ASSERT_EQ(cli(shop, {"backup", (dir / "zaloha.tar.gz").string()}).exitCode, 0);
    ASSERT_EQ(cli(shop, {"restore", (dir / "zaloha.tar.gz").string(), (dir / "obnova").string()}).exitCode,
              0);
    const ProcessResult original = cli(shop, {"report", "generate"});
    const ProcessResult restored = cli(dir / "obnova", {"report", "generate"});
    EXPECT_EQ(restored.exitCode, 0) << restored.errors;
    EXPECT_EQ(restored.output, original.output);
    expectWhole(dir / "obnova", 1000);
    // Nothing of the backup's own work is left beside it, and a second restore over it is refused.
    EXPECT_FALSE(fs::exists(dir / "obnova" / "valmorka-zaloha.txt"));
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".valmorka-zaloha")) << e.path();
    // The target now has files in it, so the same command that succeeded above must end with 1.
    const ProcessResult again =
        cli(shop, {"restore", (dir / "zaloha.tar.gz").string(), (dir / "obnova").string()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.errors.find("jen do prázdného adresáře"), std::string::npos) << again.errors;
}

// The seller starts the command line as separate processes while the backup runs in the test's
// own, so consistency has to hold between processes and not just between threads.
TEST(Backup, ABackupTakenWhileTheShopSellsHoldsNoHalfSale) {
    TempDir dir;
    const fs::path shop = dir / "obchod";
    shopOfOneCard(shop);
    std::atomic<bool> selling{true};
    std::atomic<int> sales{0};
    std::thread seller([&] {
        while (selling) {
            if (cli(shop, {"till", "add", "A", "1"}).exitCode == 0) ++sales;
            // Payment follows every second successful sale, so a backup may meet an open account
            // with pieces on it or one just archived.
            if (sales % 2 == 0) cli(shop, {"till", "pay"});
        }
    });
    const auto stop = [&] {
        selling = false;
        seller.join();
    };
    for (int i = 0; i < 5; ++i) {
        const fs::path archive = dir / ("zaloha" + std::to_string(i) + ".tar.gz");
        const fs::path target = dir / ("obnova" + std::to_string(i));
        try {
            backupDataDir(DataDir(shop), archive);
            restoreDataDir(archive, target);
        } catch (const std::exception& e) {
            // FAIL returns from the test, and destroying a thread that was not joined ends the
            // whole program, so the seller is stopped first.
            stop();
            FAIL() << e.what();
        }
        expectWhole(target, 1000);
    }
    stop();
    EXPECT_GT(sales.load(), 0);
}

TEST(Backup, ABackupNeverCatchesACommitHalfWay) {
    TempDir dir;
    const DataDir shop(dir / "obchod");
    fs::create_directories(shop.root());
    int n = 0;
    const auto commit = [&] {
        // Two files that every commit changes together.
        FileCommit both(shop, "test");
        // Both files get the same number, so a pair such as 1 and 2 shows a commit cut in two.
        both.write(shop.file("a.dat"), std::to_string(n));
        both.write(shop.file("b.dat"), std::to_string(n));
        both.apply();
        ++n;
    };
    commit();
    // A commit lands while the first copy is half taken, and once more during the second.
    int commitsDuringCopy = 2;
    // The first commit wrote 0; the hook writes 1 and then 2, after which the counter is used up
    // and the files rest. The archive must therefore hold 2 twice: an equal pair of 1 would be
    // whole but out of date.
    backupDataDir(shop, dir / "zaloha.tar.gz", [&](const fs::path&) {
        if (commitsDuringCopy-- > 0) commit();
    });
    restoreDataDir(dir / "zaloha.tar.gz", dir / "obnova");
    EXPECT_EQ(readBytes(dir / "obnova/a.dat"), "2");
    EXPECT_EQ(readBytes(dir / "obnova/b.dat"), "2");
}

TEST(Backup, AnArchiveThatWouldWriteOutsideItsTargetIsRefused) {
    TempDir dir;
    fs::create_directories(dir / "zdroj/Reports");
    // The first two cases pack this marker file too, so that they are refused for the link and for
    // the path, not for a missing marker.
    writeBytes(dir / "zdroj/valmorka-zaloha.txt", "SystemDir=/nikde/\n");
    writeBytes(dir / "zdroj/Valmorka.cfg", "[Global]\r\n");
    fs::create_symlink("/etc/passwd", dir / "zdroj/odkaz");
    const struct {
        const char* name;
        std::vector<std::string> members;
    } cases[] = {
        {"a link", {"./Valmorka.cfg", "./valmorka-zaloha.txt", "./odkaz"}},
        {"a path up and out", {"../zdroj/Valmorka.cfg", "./valmorka-zaloha.txt"}},
        {"no backup of ours", {"./Valmorka.cfg"}},
    };
    for (const auto& c : cases) {
        const fs::path archive = dir / "cizi.tar.gz";
        std::vector<std::string> argv{"tar", "-czf", archive.string(), "-C", (dir / "zdroj").string()};
        // Without -P tar strips the leading "../" from the member's name. With it the name is
        // kept, and seen from `zdroj` it still leads to an existing file, so packing succeeds.
        if (std::string(c.name) == "a path up and out") argv.push_back("-P");
        argv.insert(argv.end(), c.members.begin(), c.members.end());
        ASSERT_EQ(runProcess(argv).exitCode, 0) << c.name;
        EXPECT_THROW(restoreDataDir(archive, dir / "cil"), InOutError) << c.name;
        // The cases share this target, so a refusal must leave no directory behind.
        EXPECT_FALSE(fs::exists(dir / "cil")) << c.name;
    }
}
