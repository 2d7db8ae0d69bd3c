/*
 * Runs tills against a real PostgreSQL server and checks that their records arrive once, survive
 * outages and add up to the tills' own figures. A till here is a data directory driven through the
 * command line: sales leave records in its outbox, and a push moves them into the database, where
 * the tests read them back with SQL. The fixture supplies one server per test, which a test may
 * stop and start again. The schema has to be made with "central init" while the server is up,
 * before the first push that is meant to succeed.
 */
#include "central/central_upload.h"
#include "store/central_outbox.h"
#include "store/data_dir.h"
#include "store/outbox.h"

#include "ports/child_process.h"
#include "support/cli_runner.h"
#include "support/peer_process.h"
#include "support/postgres_server.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// A till of its own data directory with the sample price list, selling through the command line.
struct CliTill {
    // Both cli and run work on this directory, so the settings, price list and outbox carry over
    // from one command to the next.
    TempDir dir;
    std::string id;

    // The file is written first because it replaces the whole configuration; the "config set"
    // calls then add to it. The checks are EXPECT, as a fatal ASSERT returns from its function and
    // cannot be used in a constructor.
    CliTill(std::string tillId, const std::string& conninfo) : id(std::move(tillId)) {
        writeBytes(dir / "Valmorka.cfg", "[Global]\r\nCharsPerLine=32\r\nTiskUctenky=0\r\n");
        EXPECT_EQ(cli({"card", "import", std::string(VALMORKA_SOURCE_DIR) + "/deploy/Cenik.csv"}).status, 0);
        EXPECT_EQ(cli({"config", "set", "CentralniIdPokladny", id}).status, 0);
        EXPECT_EQ(cli({"config", "set", "CentralniDB", conninfo}).status, 0);
    }
    CliResult cli(std::vector<std::string> args) { return runCli(dir, std::move(args)); }
    // The real program in a process of its own, as a second till program would be.
    ProcessResult run(std::vector<std::string> args) const {
        // The program and its data directory go in front, so callers pass just the command and its
        // own arguments.
        args.insert(args.begin(), {VALMORKA_CLI, "--data-dir", dir.path().string()});
        return runProcess(args);
    }
    // One receipt with a single line. An ASSERT here leaves this helper but not the calling test,
    // which notices a missing sale by its later counts.
    void sell(const std::string& code, const std::string& quantity, bool storno = false) {
        ASSERT_EQ(cli({"till", "add", code, quantity}).status, 0);
        ASSERT_EQ(cli({"till", storno ? "storno" : "pay"}).status, 0);
    }
    size_t waiting() { return Outbox(DataDir(dir.path()), CentralOutbox::kDirectory).count(); }
    // "Celková tržba: 123,5Kč" of `report generate`, as a decimal with a full stop.
    std::string reportTotal() {
        // The text between the label and "Kč" is cut out and its decimal comma replaced, because
        // the result is pasted into an SQL sum, where a comma would separate two values.
        const CliResult r = cli({"report", "generate"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string label = "Celková tržba: ";
        const auto from = r.out.find(label) + label.size();
        std::string total = r.out.substr(from, r.out.find("Kč", from) - from);
        for (char& c : total)
            if (c == ',') c = '.';
        return total;
    }
};

struct CentralDb : ::testing::Test {
    TempDir home;
    // A pointer, so that the server is created in SetUp after the check for PostgreSQL and not
    // while the fixture itself is being constructed.
    std::unique_ptr<PostgresServer> pg;

    void SetUp() override {
        VALMORKA_REQUIRE_POSTGRES();
        setenv("XDG_CONFIG_HOME", home.path().c_str(), 1); // the key that protects CentralniDB
        pg = std::make_unique<PostgresServer>();
    }
    // The number comes back as text, hence the comparisons with strings such as "2".
    std::string count(const std::string& table, const std::string& till) {
        return pg->scalar("SELECT count(*) FROM " + table + " WHERE till_id = '" + till + "'");
    }
};

} // namespace

TEST_F(CentralDb, InitMakesTheSchemaAndAPushSentTwiceChangesNothing) {
    CliTill till("kasa-1", pg->conninfo());
    const CliResult init = till.cli({"central", "init"});
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_EQ(till.cli({"central", "init"}).status, 0); // again: nothing breaks

    till.sell("101", "3");
    till.sell("103", "1,5");
    till.sell("102", "2", true);
    const CliResult closing =
        till.cli({"--print-to", (till.dir / "uzaverka.txt").string(), "close-period", "--yes", "--no-mail"});
    ASSERT_EQ(closing.status, 0) << closing.err;
    // Three sales, the storno among them, and one closing.
    ASSERT_EQ(till.waiting(), 4u);
    EXPECT_NE(till.cli({"central", "status"}).out.find("Čeká záznamů: 4"), std::string::npos);

    // A copy of every record, as a till whose removals never reached the disk would send them again.
    std::vector<std::pair<fs::path, std::string>> kept;
    // The copies must be taken before the push, which empties the outbox.
    for (const auto& f : Outbox(DataDir(till.dir.path()), CentralOutbox::kDirectory).waiting())
        kept.emplace_back(f, readBytes(f));
    const CliResult push = till.cli({"central", "push"});
    ASSERT_EQ(push.status, 0) << push.err;
    EXPECT_NE(push.out.find("Odesláno záznamů: 4, čeká: 0"), std::string::npos) << push.out;
    EXPECT_EQ(till.waiting(), 0u);

    // Sorted by receipt number and then item code, so that two snapshots can be compared row by
    // row.
    const auto snapshot = [&] {
        return pg->query("SELECT s.receipt_no, s.storno, s.total, i.code, i.quantity, i.amount, i.vat_rate "
                         "FROM sales s JOIN sale_items i USING (till_id, record_id) ORDER BY 1, 4");
    };
    const auto before = snapshot();
    // Receipt 1 is 3 × 3.5 = 10.5 and receipt 2 is 1.5 × 39.9 = 59.85. The storno of two pieces at
    // 4.9 is stored with negative quantity and amount, -9.8, so plain sums already subtract it.
    EXPECT_EQ(before, (std::vector<std::string>{"1|f|10.5000|101|3.0000|10.5000|15.00",
                                                "2|f|59.8500|103|1.5000|59.8500|15.00",
                                                "3|t|-9.8000|102|-2.0000|-9.8000|15.00"}));
    // The same bytes under the same file names make the next push send records the centre already
    // holds; neither the sales nor the closing may be doubled.
    for (const auto& [file, bytes] : kept)
        writeBytes(file, bytes);
    EXPECT_EQ(till.cli({"central", "push"}).status, 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(count("closings", "kasa-1"), "1");
    // The closing counts all three receipts, but its total leaves the storno out: 10.5 + 59.85 =
    // 70.35.
    EXPECT_EQ(pg->scalar("SELECT receipts || '|' || total FROM closings"), "3|70.3500");
    EXPECT_EQ(pg->scalar("SELECT count(*) FROM closing_vat"), "5");
    // The view keeps both figures: 70.35 paid, and 70.35 - 9.8 = 60.55 with the storno taken off.
    EXPECT_EQ(
        pg->scalar("SELECT paid_receipts || '|' || storno_receipts || '|' || paid_total || '|' || total "
                   "FROM sales_per_day"),
        "2|1|70.3500|60.5500");
    // All sales were made before the one closing, so the VAT of closed periods has to equal the
    // VAT of all items. Both sides are rounded to four places because they are compared as text.
    EXPECT_EQ(
        pg->scalar("SELECT round(sum(vat), 4) FROM vat_per_rate_per_period WHERE period_to IS NOT NULL"),
        pg->scalar("SELECT round(sum(vat), 4) FROM sale_items"));
}

TEST_F(CentralDb, AnUnreachableOrRefusingDatabaseKeepsTheRecordsAndTheTillSells) {
    CliTill till("kasa-2", pg->conninfo());
    ASSERT_EQ(till.cli({"central", "init"}).status, 0);
    pg->stop();
    // The sale itself has to succeed with the server down; only the push afterwards may fail.
    till.sell("101", "1");
    const CliResult down = till.cli({"central", "push"});
    EXPECT_EQ(down.status, 1);
    EXPECT_NE(down.err.find("Centrální databáze není dostupná"), std::string::npos) << down.err;
    EXPECT_NE(down.err.find("Technické podrobnosti: "), std::string::npos);
    EXPECT_EQ(till.waiting(), 1u);

    // A login the server refuses: the records stay as well, and the password is never shown.
    pg->start();
    ASSERT_EQ(till.cli({"config", "set", "CentralniDB",
                        "host=127.0.0.1 port=" + std::to_string(pg->port()) +
                            " user=valmorka dbname=nikde password=tajne"})
                  .status,
              0);
    const CliResult refused = till.cli({"central", "push"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.find("tajne"), std::string::npos) << refused.err;
    EXPECT_NE(till.cli({"central", "status"}).out.find("password=***"), std::string::npos);
    EXPECT_EQ(till.waiting(), 1u);

    // With the working connection back, one push delivers the sale kept since the outage together
    // with the new one, hence two rows.
    ASSERT_EQ(till.cli({"config", "set", "CentralniDB", pg->conninfo()}).status, 0);
    till.sell("102", "1");
    EXPECT_EQ(till.cli({"central", "push"}).status, 0);
    EXPECT_EQ(count("sales", "kasa-2"), "2");
}

TEST_F(CentralDb, PullCardsImportsTheCentralPriceListAndKeepsTheTillsOwnStock) {
    CliTill till("kasa-4", pg->conninfo());
    ASSERT_EQ(till.cli({"central", "init"}).status, 0);
    // Card 101 exists in the till and has no central stock (NULL), so its name and price change
    // while its 120 pieces stay. Card 900 is new and takes the central stock of 12. That gives one
    // card created and one changed.
    pg->query("INSERT INTO price_list (code, name, price, vat_slot, stock, unit, category) VALUES "
              "('101', 'Rohlík tukový', 3.9, 1, NULL, 'ks', 'Pečivo'), "
              "('900', 'Káva zrnková', 189.5, 2, 12, 'ks', 'Nápoje')");
    const CliResult pull = till.cli({"central", "pull-cards"});
    ASSERT_EQ(pull.status, 0) << pull.err;
    EXPECT_NE(pull.out.find("Založeno karet: 1, upraveno karet: 1"), std::string::npos) << pull.out;
    const std::string cards = till.cli({"card", "list"}).out;
    EXPECT_NE(cards.find("101\tRohlík tukový\t3,9\t120"), std::string::npos) << cards;
    EXPECT_NE(cards.find("900\tKáva zrnková\t189,5\t12"), std::string::npos) << cards;
}

// Three shops' tills sell at once; one cannot reach the centre for a while, one is killed in the
// middle of its upload. Afterwards the centre holds every sale once, and its views add up to what the
// tills' own reports say.
TEST_F(CentralDb, ThreeTillsSellingAtOnceEndWithEverySaleOnceAndTheViewsMatchTheirReports) {
    const std::string nowhere =
        "host=127.0.0.1 port=" + std::to_string(unusedPort()) + " user=valmorka dbname=postgres";
    CliTill a("prodejna-a", pg->conninfo()), b("prodejna-b", nowhere), c("prodejna-c", pg->conninfo());
    // One till makes the schema for all three; till B could not, as its setting points to a port
    // nobody listens on.
    ASSERT_EQ(a.cli({"central", "init"}).status, 0);

    constexpr int kSales = 40;
    // Codes repeat every four sales and quantities run 1, 2, 3. Sales 10, 20, 30 and 40 are
    // stornos, and a pushing till pushes after every fifth sale, eight times in all. The push
    // result is not checked, because till B's pushes are bound to fail. Each thread has a till of
    // its own, so the tills share nothing but the database.
    const auto sellAndPush = [](CliTill& till, int sales, bool push) {
        const char* codes[] = {"101", "102", "103", "104"};
        for (int i = 0; i < sales; ++i) {
            const ProcessResult add = till.run({"till", "add", codes[i % 4], std::to_string(i % 3 + 1)});
            ASSERT_EQ(add.exitCode, 0) << add.errors;
            const ProcessResult pay = till.run({"till", i % 10 == 9 ? "storno" : "pay"});
            ASSERT_EQ(pay.exitCode, 0) << pay.errors;
            if (push && i % 5 == 4) till.run({"central", "push"});
        }
    };
    std::thread ta([&] { sellAndPush(a, kSales, true); });
    std::thread tb([&] { sellAndPush(b, kSales, true); }); // its pushes fail: the centre is nowhere
    std::thread tc([&] { sellAndPush(c, kSales, false); });
    ta.join();
    tb.join();
    tc.join();
    // Stornos leave a record too, and the failed pushes removed none, so all 40 wait.
    EXPECT_EQ(b.waiting(), static_cast<size_t>(kSales));

    // Till C's upload is killed once part of it is in.
    const pid_t child = fork();
    // The child becomes the real program. If execl fails, _exit ends the child at once, so that it
    // does not go on running a second copy of this test.
    if (child == 0) {
        execl(VALMORKA_CLI, VALMORKA_CLI, "--data-dir", c.dir.path().c_str(), "central", "push", nullptr);
        _exit(127);
    }
    {
        // Watched over one connection, so that the kill comes within a record or two of the first.
        PGconn* watch = PQconnectdb(pg->conninfo().c_str());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polls without a pause until the first sale of till C is visible. The status is tested
        // before the value is read, and each result is cleared, since every PQexec allocates a new
        // one. At the deadline the loop ends and the kill is sent all the same.
        for (bool in = false; !in && std::chrono::steady_clock::now() < deadline;) {
            PGresult* r = PQexec(watch, "SELECT count(*) FROM sales WHERE till_id = 'prodejna-c'");
            in = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) != "0";
            PQclear(r);
        }
        kill(child, SIGKILL);
        PQfinish(watch);
    }
    int status = 0;
    // Waits until the process is really gone, so that nothing still changes the outbox when it is
    // counted.
    waitpid(child, &status, 0);
    const std::string partly = count("sales", "prodejna-c");
    EXPECT_NE(partly, "0");
    // An upload that finished before the kill would leave nothing to resume, and the test would
    // prove nothing about interruption.
    EXPECT_GT(c.waiting(), 0u) << "the upload ended before it was killed; " << partly << " sales were in";

    ASSERT_EQ(b.cli({"config", "set", "CentralniDB", pg->conninfo()}).status, 0);
    // Till C resumes after its kill and B sends its whole backlog. Exactly 40 sales per till means
    // that nothing was lost and nothing came in twice.
    for (CliTill* till : {&a, &b, &c}) {
        const CliResult push = till->cli({"central", "push"});
        EXPECT_EQ(push.status, 0) << till->id << ": " << push.err;
        EXPECT_EQ(till->waiting(), 0u);
        EXPECT_EQ(count("sales", till->id), std::to_string(kSales)) << till->id;
    }
    // Counts receipt numbers that occur more than once within one till; different tills may use
    // the same numbers.
    EXPECT_EQ(pg->scalar("SELECT count(*) FROM (SELECT till_id, receipt_no FROM sales GROUP BY 1, 2 "
                         "HAVING count(*) > 1) d"),
              "0");

    // The tills' reports count paid receipts; a storno's receipt is archived without lines.
    std::string sum = "0";
    // The server adds the totals as numeric, one till per round, which avoids binary rounding. The
    // final cast to four decimal places gives the sum the same text form as the view's.
    for (CliTill* till : {&a, &b, &c})
        sum = pg->scalar("SELECT (" + sum + ")::numeric + " + till->reportTotal());
    EXPECT_EQ(pg->scalar("SELECT sum(paid_total) FROM sales_per_day"),
              pg->scalar("SELECT " + sum + "::numeric(18,4)"));
    // Stornos are included on both sides here, unlike in paid_total above.
    EXPECT_EQ(pg->scalar("SELECT sum(amount) FROM goods_per_day"),
              pg->scalar("SELECT sum(total) FROM sales_per_day"));
    EXPECT_EQ(pg->scalar("SELECT sum(total) FROM cash_vs_card"),
              pg->scalar("SELECT sum(total) FROM sales_per_day"));
}

TEST_F(CentralDb, TheBackgroundUploadKeepsTryingWhileTheDatabaseIsDownAndSendsOnceItIsUp) {
    CliTill till("kasa-5", pg->conninfo());
    ASSERT_EQ(till.cli({"central", "init"}).status, 0);
    pg->stop();
    till.sell("101", "1");
    till.sell("102", "1");

    CentralUpload upload{DataDir(till.dir.path())};
    // Waits until more than the given number of rounds have finished, for at most 60 seconds, and
    // returns whether that happened.
    const auto nextRound = [&upload](size_t after) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (upload.rounds() <= after && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return upload.rounds() > after;
    };
    // Before configure there is no count at all, which differs from a count of zero.
    EXPECT_FALSE(upload.waiting());
    upload.configure(pg->conninfo(), till.id, "provozovna 1");
    ASSERT_TRUE(nextRound(0));
    EXPECT_EQ(upload.waiting(), 2u);
    EXPECT_NE(upload.lastError().find("Centrální databáze není dostupná"), std::string::npos);

    pg->start();
    // Read before the kick: a round that ended quickly would otherwise already be in the number,
    // and the wait would be for yet another one.
    const size_t rounds = upload.rounds();
    upload.kick();
    ASSERT_TRUE(nextRound(rounds));
    EXPECT_EQ(upload.waiting(), 0u) << upload.lastError();
    EXPECT_EQ(count("sales", "kasa-5"), "2");
    EXPECT_EQ(pg->scalar("SELECT shop FROM tills WHERE till_id = 'kasa-5'"), "provozovna 1");
}
