// Every operation that changes several files, killed with SIGKILL just before each of its data-file
// system calls: after the next start the shop's data are whole — a sale is on the account with its
// stock taken or not at all, a paid account is open with all its lines or archived and listed once in
// the journal with its receipt text and the next number, and no temporary file is left. Then the
// refusals that must leave every file as it was: a read-only Reports, a full disk, a locked directory.
#include "shop_of_four.h"

#include "ports/child_process.h"
#include "store/account_file.h"
#include "store/atomic_file.h"
#include "store/data_lock.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "support/eet_support.h"
#include "support/peer_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// An argument "@NAME" names the file NAME of the data directory. Printing goes into a file outside it.
ProcessResult cli(const fs::path& dir, std::vector<std::string> args, int killAt = 0) {
    static const TempDir printed;
    bool printTo = false;
    for (auto& a : args) {
        if (a.starts_with("@")) a = (dir / a.substr(1)).string();
        printTo = printTo || a == "--print-to";
    }
    if (!printTo) args.insert(args.begin(), {"--print-to", (printed / "tisk.txt").string()});
    args.insert(args.begin(), {VALMORKA_CLI, "--data-dir", dir.string()});
    std::vector<std::string> env;
    if (killAt > 0) env.push_back("VALMORKA_KILL_AT=" + std::to_string(killAt));
    return runProcess(args, {}, env);
}

struct Shop {
    std::vector<AccountLine> open;
    std::map<std::string, Amount> stock;
    std::vector<std::string> journal;
    std::vector<std::string> archived; // archive files, relative
    int32_t ePor = 0;
};

Shop read(const fs::path& dir) {
    Shop s;
    s.open = AccountFile(dir / "Ucet1.dat").lines(AccountLine{});
    for (const auto& e : fs::directory_iterator(dir / "SkladoveKarty"))
        s.stock[e.path().stem().string()] =
            RecordFile(e.path()).readAmount("Global", "Skladem", Amount::fromWhole(-999));
    s.journal = readListFile(dir / "Reports/NextReport.dat").value_or(std::vector<std::string>{});
    if (fs::exists(dir / "Archiv")) {
        for (const auto& e : fs::recursive_directory_iterator(dir / "Archiv")) {
            if (e.is_regular_file()) s.archived.push_back(fs::relative(e.path(), dir).generic_string());
        }
    }
    std::sort(s.archived.begin(), s.archived.end());
    s.ePor = RecordFile(dir / "Valmorka.cfg").readInteger("Global", "ePor", 1);
    return s;
}

// Whatever an interrupted write may leave: staged files and staging directories, at any depth.
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (isStagedFileName(name) || isStagingDirectoryName(name)) found.push_back(e.path().string());
    }
    return found;
}

Amount sumOf(const std::vector<AccountLine>& lines, const std::string& code) {
    Amount sum;
    for (const auto& l : lines) {
        if (l.EAN == code) sum += l.Kusu;
    }
    return sum;
}

Amount q(int64_t whole) {
    return Amount::fromWhole(whole);
}

struct Operation {
    const char* name;
    std::function<void(const fs::path&)> setUp;
    std::vector<std::string> args;
    // The shop after the next start, given the shop before; a failure message, or empty when whole.
    std::function<void(const fs::path&, const Shop& before, const Shop& after, bool& done)> check;
    // An operation of many calls is split into this many tests, each taking every shards-th call.
    int shards = 1;
};

// The stock of A and B plus what the open account holds of them stays what it was.
void stockIsConserved(const Shop& before, const Shop& after) {
    for (const char* code : {"A", "B"})
        EXPECT_EQ(after.stock.at(code) + sumOf(after.open, code),
                  before.stock.at(code) + sumOf(before.open, code))
            << code;
}

// Nothing of the operation happened.
void unchanged(const Shop& before, const Shop& after) {
    EXPECT_EQ(after.open.size(), before.open.size());
    EXPECT_EQ(after.stock, before.stock);
    EXPECT_EQ(after.journal, before.journal);
    EXPECT_EQ(after.archived, before.archived);
    EXPECT_EQ(after.ePor, before.ePor);
}

// The account was closed: archived once, in the journal once with its receipt text, an empty account
// in its place.
void closedOnce(const fs::path& dir, const Shop& before, const Shop& after, size_t archivedLines,
                const std::string& receiptHas) {
    EXPECT_TRUE(after.open.empty());
    EXPECT_TRUE(fs::exists(dir / "Ucet1.dat"));
    ASSERT_EQ(after.journal.size(), before.journal.size() + 1);
    const fs::path dat = after.journal.back();
    EXPECT_EQ(AccountFile(dat).lines(AccountLine{}).size(), archivedLines);
    fs::path txt = dat;
    txt.replace_extension(".txt");
    const auto receipt = readListFile(txt);
    ASSERT_TRUE(receipt) << txt;
    EXPECT_NE(joinLinesCrLf(*receipt).find(receiptHas), std::string::npos);
    EXPECT_EQ(after.archived.size(), before.archived.size() + 2);
}

const std::vector<Operation>& operations() {
    static const std::vector<Operation> ops{
        {"sale",
         accountOfFour,
         {"till", "add", "A", "3"},
         [](const fs::path&, const Shop& before, const Shop& after, bool& done) {
             stockIsConserved(before, after);
             done = after.open.size() == 5;
             if (!done) return unchanged(before, after);
             EXPECT_EQ(after.open.back().Kusu, q(3));
             EXPECT_EQ(after.stock.at("A"), before.stock.at("A") - q(3));
         }},
        {"removal",
         accountOfFour,
         {"till", "remove", "2"},
         [](const fs::path&, const Shop& before, const Shop& after, bool& done) {
             stockIsConserved(before, after);
             done = after.open.size() == 3;
             if (!done) return unchanged(before, after);
             EXPECT_EQ(after.stock.at("B"), before.stock.at("B") + q(2));
             EXPECT_EQ(after.open[1].EAN, "DIRECT");
         }},
        {"emptying",
         accountOfFour,
         {"till", "clear"},
         [](const fs::path&, const Shop& before, const Shop& after, bool& done) {
             stockIsConserved(before, after);
             done = after.open.empty();
             if (!done) return unchanged(before, after);
         }},
        {"checkout",
         accountOfFour,
         {"till", "pay"},
         [](const fs::path& dir, const Shop& before, const Shop& after, bool& done) {
             EXPECT_EQ(after.stock, before.stock);
             done = after.open.empty();
             if (!done) return unchanged(before, after);
             closedOnce(dir, before, after, 4, "Číslo účtenky: 7");
             EXPECT_EQ(after.ePor, 8);
         }},
        {"storno",
         accountOfFour,
         {"till", "storno"},
         [](const fs::path& dir, const Shop& before, const Shop& after, bool& done) {
             done = after.open.empty();
             if (!done) return unchanged(before, after);
             closedOnce(dir, before, after, 0, "*** !!! STORNO ÚČET !!! ***");
             closedOnce(dir, before, after, 0, "Číslo účtenky: 7");
             EXPECT_EQ(after.stock.at("A"), before.stock.at("A") + q(5));
             EXPECT_EQ(after.stock.at("B"), before.stock.at("B") + q(4));
             EXPECT_EQ(after.ePor, 8);
         }},
        {"import",
         [](const fs::path& dir) {
             writeBytes(dir / "SkladoveKarty/A.dat", kCard + "10\r\n");
             writeBytes(dir / "Kategorie/Pečivo.dat", "B\r\n");
             writeBytes(dir / "cenik.csv",
                        "kód;název;cena;sazba;množství;skladem;jednotka;písmo;barva;ptát;"
                        "kategorie\r\nA;Rohlík;4;1;1;20;ks;;;0;Pečivo\r\n"
                        "C;Chléb;30;1;1;5;ks;;;0;Pečivo\r\nD;Mléko;20;1;1;5;ks;;;0;Nápoje\r\n");
         },
         {"card", "import", "@cenik.csv"},
         [](const fs::path& dir, const Shop& before, const Shop& after, bool& done) {
             done = after.stock.size() == 3;
             // Each card listed by its preset category, whatever else happened.
             for (const auto& e : fs::directory_iterator(dir / "SkladoveKarty")) {
                 const std::string category = RecordFile(e.path()).readText("Global", "KategorieVyber", "-");
                 if (category == "-") continue;
                 const auto codes = readListFile(dir / "Kategorie" / (category + ".dat"));
                 ASSERT_TRUE(codes) << category;
                 EXPECT_NE(std::find(codes->begin(), codes->end(), e.path().stem().string()), codes->end());
             }
             if (!done) return unchanged(before, after);
             EXPECT_EQ(after.stock.at("A"), q(20));
         }},
        {"period closing",
         [](const fs::path& dir) {
             accountOfFour(dir);
             writeBytes(
                 dir / "Archiv/2017/03/01/100000.dat",
                 "[Data]\r\nPolozek=1\r\n[Data1]\r\nKusu=2\r\nEAN=A\r\nJmeno=Rohlík\r\nCena=3,5\r\nDPH=1\r\n"
                 "DateTime=1488362400\r\n");
         },
         {"close-period", "--yes", "--no-mail", "--print-to", "@malyreport.txt"},
         [](const fs::path& dir, const Shop& before, const Shop& after, bool& done) {
             size_t copies = 0;
             if (fs::exists(dir / "Reports")) {
                 for (const auto& e : fs::recursive_directory_iterator(dir / "Reports")) {
                     if (e.is_regular_file() && e.path().parent_path() != dir / "Reports") ++copies;
                 }
             }
             done = after.journal.empty();
             EXPECT_EQ(fs::exists(dir / "Uzaverky.dat"), done);
             EXPECT_EQ(copies, done ? 10u : 0u);
             if (!done) {
                 EXPECT_EQ(after.journal, before.journal);
             }
         },
         4},
    };
    return ops;
}

} // namespace

// An operation and the share of its calls one test takes.
struct KillShare {
    size_t operation;
    int shard;
};

void PrintTo(const KillShare& k, std::ostream* os) {
    *os << operations()[k.operation].name << ", share " << k.shard + 1;
}

std::vector<KillShare> killShares() {
    std::vector<KillShare> out;
    for (size_t i = 0; i < operations().size(); ++i) {
        for (int s = 0; s < operations()[i].shards; ++s)
            out.push_back({i, s});
    }
    return out;
}

class KilledOperation : public ::testing::TestWithParam<KillShare> {};

TEST_P(KilledOperation, IsWholeAfterTheNextStartWhereverItWasKilled) {
    const Operation& op = operations()[GetParam().operation];
    int done = 0;
    int undone = 0;
    int completedAtStart = 0;
    for (int n = 1 + GetParam().shard;; n += op.shards) {
        TempDir dir;
        op.setUp(dir.path());
        fs::create_directories(dir / "SkladoveKarty");
        const Shop before = read(dir.path());
        const ProcessResult run = cli(dir.path(), op.args, n);
        ASSERT_TRUE(run.started);
        if (run.exitCode != -1) {
            // Past the last call: the operation ran to its end.
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_GT(n, 8) << "too few calls counted";
            break;
        }
        SCOPED_TRACE("killed at call " + std::to_string(n));
        // The next start, by a reading command, which recovers first.
        const ProcessResult start = cli(dir.path(), {"till", "show"});
        ASSERT_EQ(start.exitCode, 0) << start.errors;
        const Shop after = read(dir.path());
        bool whole = false;
        op.check(dir.path(), before, after, whole);
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
        // A second start after one that completed the operation completes nothing twice.
        if (start.errors.find("Dokončena operace") != std::string::npos) {
            ASSERT_EQ(cli(dir.path(), {"till", "show"}).exitCode, 0);
            const Shop again = read(dir.path());
            EXPECT_EQ(again.stock, after.stock);
            EXPECT_EQ(again.journal, after.journal);
            EXPECT_EQ(again.ePor, after.ePor);
            EXPECT_EQ(again.open.size(), after.open.size());
            ++completedAtStart;
        }
        (whole ? done : undone)++;
        if (HasFailure()) return;
    }
    // Both outcomes were met, and some kills fell between the intent and the end, for a start to complete.
    EXPECT_GT(done, 0);
    EXPECT_GT(undone, 0);
    EXPECT_GT(completedAtStart, 0);
}

INSTANTIATE_TEST_SUITE_P(CrashSafety, KilledOperation, ::testing::ValuesIn(killShares()),
                         [](const ::testing::TestParamInfo<KillShare>& info) {
                             const Operation& op = operations()[info.param.operation];
                             std::string name = op.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             if (op.shards > 1) name += "_" + std::to_string(info.param.shard + 1);
                             return name;
                         });

// A checkout or a storno killed before each of its data-file calls, the next start, and a second
// payment of what stayed open: a receipt that came out is never left without its closing, so no
// receipt number is printed twice, and the start tells the cashier about a closing it completed.
class KilledReceipt : public ::testing::TestWithParam<const char*> {};

TEST_P(KilledReceipt, PrintsEachNumberOnceWhereverItWasKilled) {
    const std::string command = GetParam();
    const auto numberIn = [](const fs::path& printed) {
        const std::string text = readBytes(printed);
        const size_t at = text.find("Číslo účtenky: ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    int printedBeforeKill = 0;
    for (int n = 1;; ++n) {
        TempDir dir;
        TempDir paper;
        accountOfFour(dir.path());
        RecordFile(dir / "Valmorka.cfg").writeBool("Global", "TiskUctenky", true);
        const ProcessResult run =
            cli(dir.path(), {"--print-to", (paper / "1.txt").string(), "till", command}, n);
        ASSERT_TRUE(run.started);
        if (run.exitCode != -1) {
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            break;
        }
        SCOPED_TRACE("killed at call " + std::to_string(n));
        const ProcessResult start = cli(dir.path(), {"till", "show"});
        ASSERT_EQ(start.exitCode, 0) << start.errors;
        const std::string first = numberIn(paper / "1.txt");
        const bool open = !read(dir.path()).open.empty();
        if (!first.empty()) {
            ++printedBeforeKill;
            EXPECT_FALSE(open) << "receipt printed, account still open";
        }
        if (start.errors.find("Dokončena operace") != std::string::npos) {
            EXPECT_NE(start.errors.find("Při minulém běhu programu byla zaznamenána " +
                                        std::string(command == "storno" ? "storno účtenka" : "účtenka") +
                                        " č. 7 (účet 1) a účet byl uzavřen."),
                      std::string::npos)
                << start.errors;
        }
        if (open) {
            ASSERT_EQ(cli(dir.path(), {"--print-to", (paper / "2.txt").string(), "till", command}).exitCode,
                      0);
            EXPECT_NE(numberIn(paper / "2.txt"), first);
        }
        const Shop after = read(dir.path());
        EXPECT_TRUE(after.open.empty());
        EXPECT_EQ(after.journal.size(), 2u);
        EXPECT_EQ(after.ePor, 8);
        if (HasFailure()) return;
    }
    EXPECT_GT(printedBeforeKill, 0);
}

INSTANTIATE_TEST_SUITE_P(CrashSafety, KilledReceipt, ::testing::Values("pay", "storno"));

// A checkout under EET 2.0 killed before each of its data-file calls, then the next start and, while the
// account is still open, a second payment: the service never gets a second sale with other data for the
// same goods, and the account ends closed once under the one receipt number. Each test takes every
// third call.
class KilledEet2Checkout : public ::testing::TestWithParam<int> {};

TEST_P(KilledEet2Checkout, RegistersTheSaleOnceWhereverItWasKilled) {
    Eet2ServicePeer service;
    ASSERT_NE(service.port(), 0);
    int killedBeforeItsSale = 0;
    int killedAfterItsSale = 0;
    for (int n = 1 + GetParam();; n += 3) {
        TempDir dir;
        accountOfFour(dir.path());
        setUpEet2Dir(dir.path(), service.host());
        RecordFile(dir / "Valmorka.cfg").writeInteger("Global", "ePor", 7);
        fs::create_directories(dir / "SkladoveKarty");
        const size_t logBefore = service.requests().size();
        const ProcessResult run = cli(dir.path(), {"till", "pay"}, n);
        ASSERT_TRUE(run.started);
        if (run.exitCode != -1) {
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_GT(n, 8) << "too few calls counted";
            break;
        }
        SCOPED_TRACE("killed at call " + std::to_string(n));
        ASSERT_EQ(cli(dir.path(), {"till", "show"}).exitCode, 0);
        const bool soldBeforeKill = service.requests().size() > logBefore;
        (soldBeforeKill ? killedAfterItsSale : killedBeforeItsSale)++;
        if (!read(dir.path()).open.empty()) {
            const ProcessResult again = cli(dir.path(), {"till", "pay"});
            EXPECT_EQ(again.exitCode, 0) << again.errors;
        }
        const Shop after = read(dir.path());
        EXPECT_TRUE(after.open.empty());
        ASSERT_EQ(after.journal.size(), 2u); // the one before and this one
        fs::path receiptFile = after.journal.back();
        receiptFile.replace_extension(".txt");
        const std::string receipt =
            joinLinesCrLf(readListFile(receiptFile).value_or(std::vector<std::string>{}));
        EXPECT_NE(receipt.find("POK: "), std::string::npos) << receipt;
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir / "EETUcet1.dat"));

        std::set<std::string> sales;
        std::string number;
        const auto log = service.requests();
        for (size_t i = logBefore; i < log.size(); ++i) {
            std::istringstream in(log[i]);
            std::string field[8];
            for (auto& f : field)
                in >> f;
            EXPECT_EQ(field[7], "ok") << log[i];
            sales.insert(field[6]);
            number = field[3];
        }
        EXPECT_EQ(sales.size(), 1u) << "sales with other data: " << sales.size();
        EXPECT_NE(receipt.find("Číslo účtenky: " + number), std::string::npos) << number << "\n" << receipt;
        if (HasFailure()) return;
    }
    EXPECT_GT(killedBeforeItsSale, 0);
    EXPECT_GT(killedAfterItsSale, 0);
}

INSTANTIATE_TEST_SUITE_P(CrashSafety, KilledEet2Checkout, ::testing::Values(0, 1, 2));

namespace {

// Every file of the data directory with its bytes, the lock and the (empty) intent left out.
std::map<std::string, std::string> files(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).generic_string();
        if (!e.is_regular_file() || rel == ".valmorka-lock" || rel == ".valmorka-intent") continue;
        out[rel] = readBytes(e.path());
    }
    return out;
}

// Runs the command with Reports mounted read-only (in a mount namespace of its own), as root; the
// exit code, or nothing when this machine cannot do that.
std::optional<ProcessResult> withReadOnlyReports(const fs::path& dir, const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const std::string reports = (dir / "Reports").string();
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(reports.c_str(), reports.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, reports.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            ::_exit(99);
        ::dup2(out[1], 2);
        std::vector<std::string> all{VALMORKA_CLI, "--data-dir", dir.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(98);
    }
    ::close(out[1]);
    std::string errors;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        errors.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 99) return std::nullopt;
    ProcessResult r;
    r.started = true;
    r.exitCode = WEXITSTATUS(status);
    r.errors = errors;
    return r;
}

} // namespace

TEST(CrashSafety, AReadOnlyReportsDirectoryStopsTheCheckoutBeforeAnyFileChanges) {
    TempDir dir;
    accountOfFour(dir.path());
    const auto before = files(dir.path());
    const auto r = withReadOnlyReports(dir.path(), {"till", "pay"});
    if (!r) GTEST_SKIP() << "a read-only bind mount cannot be made here";
    EXPECT_EQ(r->exitCode, 1);
    EXPECT_NE(r->errors.find("Účet nelze uzavřít. Do adresáře " + (dir / "Reports").string() +
                             " nelze zapisovat (disk je jen pro čtení). Nic nebylo změněno."),
              std::string::npos)
        << r->errors;
    EXPECT_EQ(files(dir.path()), before);
}

TEST(CrashSafety, AFullDiskRefusesEachOperationInCzechAndChangesNothing) {
    TempDir dir;
    if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    accountOfFour(dir.path());
    writeBytes(dir / "cenik.csv",
               "kód;název;cena;sazba;množství;skladem;jednotka;písmo;barva;ptát;kategorie\r\n"
               "C;Chléb;30;1;1;5;ks;;;0;Pečivo\r\n");
    // Fill the disk to some 60 kB below the top.
    {
        struct statvfs vfs {};
        ASSERT_EQ(::statvfs(dir.path().c_str(), &vfs), 0);
        const uint64_t free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        writeBytes(dir / "vypln.bin", std::string(free - 60 * 1024, 'x'));
    }
    const auto before = files(dir.path());
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"till", "add", "A"},
                                               {"till", "pay"},
                                               {"till", "storno"},
                                               {"till", "clear"},
                                               {"card", "import", "@cenik.csv"}}) {
        const ProcessResult r = cli(dir.path(), args);
        EXPECT_EQ(r.exitCode, 1) << args[1] << r.errors;
        EXPECT_NE(r.errors.find("Na disku není dost místa"), std::string::npos)
            << args[1] << ": " << r.errors;
        EXPECT_EQ(files(dir.path()), before) << args[1];
    }
    ::umount(dir.path().c_str());
}

TEST(CrashSafety, ALockedDirectoryRefusesEveryChangeInCzech) {
    TempDir dir;
    accountOfFour(dir.path());
    const auto before = files(dir.path());
    DataDirLock app;
    ASSERT_EQ(app.lockForApp(dir.path(), std::chrono::milliseconds(0)), DataDirLock::Result::Acquired);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"till", "add", "A"},
                                               {"till", "pay"},
                                               {"till", "storno"},
                                               {"till", "clear"},
                                               {"close-period", "--yes"}}) {
        const ProcessResult r = cli(dir.path(), args);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_EQ(r.errors, DataDirLock::message(DataDirLock::Result::AppRunning, dir.path(), false) + "\n");
    }
    EXPECT_EQ(files(dir.path()), before);
}
