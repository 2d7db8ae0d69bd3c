/*
 * Drives the till through sales, a storno and a period closing, and checks the JSON records these
 * leave for the central database. Goods go onto the account, a button click closes it, and the
 * records are then read back from the outbox directory on disk. The clock, printer and dialogs are
 * test doubles that a test sets before the click. Lower down, the outbox's spare files, the
 * recovery of a staged commit and the plain text helpers are checked directly.
 */
#include "ports/dialogs.h"
#include "reports/closing.h"
#include "reports/report_ports.h"
#include "store/central_outbox.h"
#include "store/commit.h"
#include "store/errors.h"
#include "store/outbox.h"
#include "support/test_support.h"
#include "till/checkout.h"
#include "till/till.h"

#include <gtest/gtest.h>

#include <set>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// Every test starts from one stock card (kg, price 30, 10 in stock), next receipt number 7 and
// account 1 selected. The central database is switched on in memory after the settings are loaded.
struct CentralRecords : ::testing::Test {
    TestSystem t;

    void SetUp() override {
        t.clock.time = {2026, 12, 20, 14, 23, 5, 0};
        for (const char* d : {"SkladoveKarty", "Kategorie", "Archiv"})
            std::filesystem::create_directories(t.file(d));
        writeBytes(t.file("SkladoveKarty/kg.dat"),
                   "[Global]\r\nJmeno=Jablka \"zlatá\"\r\nCena=30\r\nSkladem=10\r\n");
        writeBytes(t.file("Valmorka.cfg"), "[Global]\r\nePor=7\r\n");
        t->settings.load(t.printer);
        t->settings.values.CentralniDB = "host=centrala.example dbname=obchod";
        t->settings.values.CentralniIdPokladny = "kasa-1";
        t->till.selectAccount(1);
    }
    std::vector<std::string> records() {
        std::vector<std::string> out;
        // A fresh Outbox reads the directory at each call, so the result shows what is on disk.
        // The tests rely on the order of waiting(): the older record comes first.
        for (const auto& f : Outbox(t->dataDir, CentralOutbox::kDirectory).waiting())
            out.push_back(readBytes(f));
        return out;
    }
    static bool has(const std::string& record, const std::string& part) {
        return record.find(part) != std::string::npos;
    }
};

} // namespace

TEST_F(CentralRecords, EachClosedAccountIsOneRecordOfItsOwnClosing) {
    // Raw amounts count ten-thousandths, so 15000 is 1.5000 pieces and 1.5 × 30 gives the total
    // 45.0000 expected below.
    t->till.Odskladnit2("kg", Amount::fromRaw(15000));
    t->checkout.ZaplacenoButClick();
    auto r = records();
    ASSERT_EQ(r.size(), 1u);
    for (const char* part :
         {R"("kind":"sale")", R"("till":"kasa-1")", R"("receipt":"7")", R"("storno":false)",
          R"("moment":"2026-12-20T14:23:05)", R"("total":"45.0000")", R"("name":"Jablka \"zlatá\"")",
          R"("quantity":"1.5000")", R"("vat_slot":1)", R"("vat_rate":"15")", R"("eet_status":"none")"})
        EXPECT_TRUE(has(r[0], part)) << part << " in " << r[0];

    // A storno gives its goods back: negative lines and total, a number of its own.
    t.clock.time.second = 30;
    t->till.Odskladnit2("kg", Amount::fromWhole(1));
    t->checkout.StornoButClick();
    r = records();
    ASSERT_EQ(r.size(), 2u);
    for (const char* part : {R"("receipt":"8")", R"("storno":true)", R"("total":"-30.0000")",
                             R"("quantity":"-1.0000")", R"("amount":"-30.0000")"})
        EXPECT_TRUE(has(r[1], part)) << part << " in " << r[1];
    // What stands before the receipt field must differ too, so two records can be told apart
    // without their receipt numbers.
    EXPECT_NE(r[0].substr(0, r[0].find(R"(,"receipt")")), r[1].substr(0, r[1].find(R"(,"receipt")")));
}

TEST_F(CentralRecords, AClosingThatIsWithdrawnLeavesNoRecordAndWithoutADatabaseNoneIsKept) {
    t->till.Odskladnit2("kg", Amount::fromWhole(1));
    t->settings.values.TiskUctenky = true;
    // The printer fails within the checkout, after the click has begun; the exception reaches the
    // caller and the record must be gone with the rest.
    t.printer.failOnBegin = true;
    EXPECT_THROW(t->checkout.ZaplacenoButClick(), InOutError);
    EXPECT_TRUE(records().empty());

    t.printer.failOnBegin = false;
    t->settings.values.CentralniDB.clear();
    t->checkout.ZaplacenoButClick();
    EXPECT_TRUE(records().empty());
}

// Spares made ahead (the upload's thread makes them) take the records of the commits: no new name, so
// no directory to flush within the checkout. An empty spare is no record; one that a withdrawn checkout
// left empty serves the next; a commit left staged by a stop is completed into its spare at the start.
TEST_F(CentralRecords, RecordsGoIntoSparesMadeAhead) {
    const Outbox outbox(t->dataDir, CentralOutbox::kDirectory);
    // Lists every file of the directory, empty spares included, whereas count() and waiting() pass
    // over the empty ones.
    const auto names = [&] {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(outbox.directory()))
            out.insert(e.path().filename().string());
        return out;
    };
    outbox.prepareSpares(2);
    const std::set<std::string> spares = names();
    ASSERT_EQ(spares.size(), 2u);
    EXPECT_EQ(outbox.count(), 0u);

    t->till.Odskladnit2("kg", Amount::fromWhole(1));
    t->settings.values.TiskUctenky = true;
    t.printer.failOnBegin = true;
    EXPECT_THROW(t->checkout.ZaplacenoButClick(), InOutError);
    EXPECT_TRUE(records().empty());
    t.printer.failOnBegin = false;
    // No goods are added again: the click closes the account that the withdrawn checkout left
    // open.
    t->checkout.ZaplacenoButClick();
    // An unchanged set of names proves that the record was written into a spare, and that the
    // spare was not renamed.
    EXPECT_EQ(names(), spares);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_TRUE(has(records()[0], R"("kind":"sale")"));

    {
        FileCommit commit(t->dataDir, "zkouška");
        // With a commit given, the record belongs to that commit; the returned path is already
        // that of the second spare.
        const std::filesystem::path record = outbox.add("{\"kind\":\"test\"}\n", &commit);
        EXPECT_TRUE(spares.contains(record.filename().string()));
        commit.stage(); // and the program stops
    }
    // The commit was staged but never applied, so recovery finishes it and reports it by its name.
    EXPECT_EQ(recoverDataDir(t->dataDir).completed, "zkouška");
    EXPECT_EQ(names(), spares);
    EXPECT_EQ(records().size(), 2u);
    // With no spare left, a record gets a file of its own as before.
    FileCommit commit(t->dataDir, "další");
    outbox.add("{}\n", &commit);
    commit.apply();
    EXPECT_EQ(names().size(), 3u);
    EXPECT_EQ(records().size(), 3u);
}

TEST_F(CentralRecords, APeriodClosingIsARecordWithItsFigures) {
    t->till.Odskladnit2("kg", Amount::fromWhole(2));
    t->checkout.ZaplacenoButClick();
    // The closing shares the fixture's settings, printer and clock, so it sees the sale just made.
    ReportPorts ports{t->dataDir, t->settings, t.dialogs, t->printer, t.clock, t.wait, t->mail, t.work};
    Closing closing(ports);
    // The answer has to be queued before the click, which asks its question while it runs.
    t.dialogs.answers.push_back(ButtonYes);
    t.clock.time.hour = 20;
    ASSERT_TRUE(closing.UzavritButClick(false));
    const auto r = records();
    ASSERT_EQ(r.size(), 2u);
    // Two pieces at 30 make 60.0000. The tax within it at 15 % is 60 × 15 / 115 = 7.82608…,
    // expected as 7.8260; rounding the total's tax would give 7.8261.
    for (const char* part : {R"("kind":"closing")", R"("moment":"2026-12-20T20:23:05)", R"("previous":null)",
                             R"("receipts":1)", R"("items":1)", R"("total":"60.0000")", R"("vat":"7.8260")"})
        EXPECT_TRUE(has(r[1], part)) << part << " in " << r[1];
}

TEST(CentralRecordText, AmountsTextsAndTheTillsStatus) {
    // -5 must keep its sign although its whole part is zero. INT64_MIN has no positive
    // counterpart, so its digits cannot be had by simply negating it.
    for (const auto& [raw, text] : std::vector<std::pair<int64_t, std::string>>{
             {0, "0.0000"}, {15000, "1.5000"}, {-5, "-0.0005"}, {INT64_MIN, "-922337203685477.5808"}})
        EXPECT_EQ(decimalText(Amount::fromRaw(raw)), text);
    // The length of 10 takes in the NUL before d and the literal's own terminator; neither appears
    // in the expected text, while the byte 1 is escaped.
    EXPECT_EQ(jsonString(std::string("a\"b\\c\n\x01\0d", 10)), R"("a\"b\\c\n\u0001d")");
    EXPECT_EQ(jsonString("\x9a"), "\"š\""); // a Windows-1250 byte of a hand-edited file
    // Czech needs three forms, for one, for a few and for many; with nothing waiting the text is
    // empty.
    for (const auto& [n, text] :
         std::vector<std::pair<size_t, std::string>>{{0, ""},
                                                     {1, "Centrála: 1 záznam čeká"},
                                                     {3, "Centrála: 3 záznamy čekají"},
                                                     {12, "Centrála: 12 záznamů čeká"}})
        EXPECT_EQ(centralWaitingText(n), text);
}
