// Paying and stornoing under EET 2.0 with the fake service: the receipt's lines, the queue of sales
// without a POK, and the sale of an account whose checkout did not reach its closing.
#include "eet/eet_errors.h"
#include "receipt/eet_pending.h"
#include "receipt/eet_queue.h"
#include "receipt/eet_submission.h"
#include "receipt_fixture.h"
#include "store/list_file.h"
#include "support/eet_support.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <sys/stat.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// The fields of a line of the fake service's log: N uuid prvni_zaslani porad_cis dat_trzby celk_trzba
// DATA outcome.
struct Logged {
    std::string uuid, first, number, moment, total, data, outcome;
};

// The running number at the start of a line is read and dropped. The outcome is the rest of the
// line with the space before it, hence " ok" in the checks.
std::vector<Logged> logged(const Eet2ServicePeer& service) {
    std::vector<Logged> out;
    for (const std::string& line : service.requests()) {
        std::istringstream in(line);
        std::string n;
        Logged l;
        in >> n >> l.uuid >> l.first >> l.number >> l.moment >> l.total >> l.data;
        std::getline(in, l.outcome);
        out.push_back(l);
    }
    return out;
}

// A shop under EET 2.0 on 5 January 2027, its service the fake one on `port` (running or not).
struct Shop {
    // Declared before t, so it is constructed first and destroyed last. In January 10:00 in Prague
    // is 09:00 UTC, the time given to the service in kServiceNow.
    TimeZone prague{"Europe/Prague"};
    TestSystem t;

    // Nobody needs to listen on the port yet, but the address is fixed here: a test that starts
    // the service later must start it on the same port.
    explicit Shop(int port) {
        setUpEet2Shop(t, "127.0.0.1:" + std::to_string(port));
        t.clock.time = {2027, 1, 5, 10, 0, 0, 0};
        t->settings.values.TiskUctenky = true;
        t->till.vybranyucet = "1";
    }
    // Writes account 1 to disk as a single item first, then has the till load it. Tests call it
    // again before a further payment, because a closing leaves the account empty.
    void sell(const std::string& price) {
        t->till.vybranyucet = "1";
        writeAccount(t, 1, {{"1", "Víno", price, "1"}});
        t->till.NacistUcet();
    }
    void pay(const std::string& price) {
        sell(price);
        t->checkout.ZaplacenoButClick();
    }
    const std::vector<std::string>& receipt() { return t->receiptWindow.Ucet(); }
    // The "(none)" of an absent line has 6 characters, so it cannot pass for a POK line, which has
    // 5 + 39.
    std::string lineStarting(const std::string& prefix) {
        const auto& lines = receipt();
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return l.starts_with(prefix); });
        return it == lines.end() ? std::string("(none)") : *it;
    }
    bool has(const std::string& line) {
        return std::find(receipt().begin(), receipt().end(), line) != receipt().end();
    }
    std::vector<QueuedSale> queue() { return t->eetSubmission.queue().list(); }
    // Read from the file, not from the settings in memory. It is the number of the next receipt:
    // after receipt 1 it is 2.
    int storedReceiptNumber() { return RecordFile(t.file("Valmorka.cfg")).readInteger("Global", "ePor", 0); }
    // A closing adds one line. A journal that cannot be read, as before the first closing, counts
    // as zero lines.
    size_t journal() {
        return readListFile(t.file("Reports/NextReport.dat")).value_or(std::vector<std::string>{}).size();
    }
};

const std::vector<std::string> kServiceNow{"--now", "2027-01-05T09:00:00Z"};

} // namespace

// The service lives through all the cases while each case builds a new shop, so the log grows by
// one request a case and its size equals the receipt number.
TEST(Eet2Checkout, TheReceiptNamesTheTaxpayerUnitRegisterNumberAndPok) {
    Eet2ServicePeer service("ok", 0, kServiceNow);
    ASSERT_NE(service.port(), 0);
    // Rounding goes to whole crowns before the sale is sent: 105,40 becomes 105.00 and 105,50
    // becomes 106.00, while without rounding 105.40 goes out as it is.
    const struct {
        bool rounding;
        const char* price;
        const char* sent; // what the customer pays
    } cases[] = {{false, "105,40", "105.40"}, {true, "105,40", "105.00"}, {true, "105,50", "106.00"}};
    int number = 1;
    for (const auto& c : cases) {
        Shop shop(service.port());
        shop.t->settings.values.Zaokrouhlovat = c.rounding;
        shop.t->settings.values.EETEicPoverujiciho = "CZ683555118";
        // A new shop starts its own count; the number is written into its file so that the
        // receipts run 1, 2, 3 across the shops.
        RecordFile(shop.t.file("Valmorka.cfg")).writeInteger("Global", "ePor", number);
        shop.pay(c.price);
        const std::string pok = shop.lineStarting("POK: ");
        EXPECT_EQ(pok.size(), 5u + 39u) << pok;
        for (const std::string& line :
             {std::string("EIČ poplatníka: CZ00000019"), std::string("EIČ pověřujícího: CZ683555118"),
              std::string("Evidenční jednotka: 303"), std::string("Pokladna: Kasa01"),
              "Číslo účtenky: " + std::to_string(number)})
            EXPECT_TRUE(shop.has(line)) << line;
        // These lines belong to receipts of the other interface, the one with BKP, PKP and FIK,
        // and must not be mixed into this one.
        for (const char* none : {"BKP: ", "PKP: ", "FIK: ", "Běžný režim", "DIČ "})
            EXPECT_EQ(shop.lineStarting(none), "(none)") << none;
        const auto log = logged(service);
        ASSERT_EQ(log.size(), static_cast<size_t>(number));
        EXPECT_EQ(log.back().total, c.sent);
        EXPECT_EQ(log.back().number, std::to_string(number));
        EXPECT_EQ(log.back().moment, "2027-01-05T10:00:00+01:00");
        EXPECT_EQ(log.back().outcome, " ok");
        // A confirmed and closed sale leaves nothing to finish: no queue entry and no
        // EETUcet1.dat, the file that ties account 1 to a sale registered but not closed.
        EXPECT_TRUE(shop.queue().empty());
        EXPECT_FALSE(std::filesystem::exists(shop.t.file("EETUcet1.dat")));
        EXPECT_EQ(shop.journal(), 1u);
        ++number;
    }
}

TEST(Eet2Checkout, ASaleThatFindsNoServiceIsKeptAndGetsItsPokOneCheckoutLater) {
    const int port = unusedPort();
    Shop shop(port);
    shop.pay("105");
    EXPECT_EQ(shop.lineStarting("POK: "), "(none)");
    for (const std::string& line : kEetWillBeSent)
        EXPECT_TRUE(shop.has(line)) << line;
    EXPECT_TRUE(shop.has("Číslo účtenky: 1"));
    auto waiting = shop.queue();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].version, EetVersion::V4);
    EXPECT_EQ(waiting[0].requestV4.Data.porad_cis, "1");
    EXPECT_EQ(waiting[0].tries, 1);
    EXPECT_TRUE(waiting[0].complete);
    // The queue reports the moment in UTC seconds, so the sale made at 10:00 in Prague is found at
    // 9:00.
    EXPECT_EQ(shop.t->eetSubmission.oldestWaitingSale(), utcSeconds(2027, 1, 5, 9));

    // The clock moves between the sales so that the log can tell them apart: sale 1 is sent again
    // at 10:10 and must still carry 10:00.
    shop.t.clock.time.minute = 5;
    shop.pay("50");
    EXPECT_TRUE(shop.has("Číslo účtenky: 2"));
    EXPECT_EQ(shop.queue().size(), 2u);

    Eet2ServicePeer service("ok", port, kServiceNow);
    ASSERT_EQ(service.port(), port);
    shop.t.clock.time.minute = 10;
    shop.pay("20");
    EXPECT_EQ(shop.lineStarting("POK: ").size(), 5u + 39u);
    EXPECT_TRUE(shop.has("Číslo účtenky: 3"));
    EXPECT_TRUE(shop.queue().empty());
    const auto log = logged(service);
    ASSERT_EQ(log.size(), 3u);
    // The sale of the present checkout goes first, marked as a first sending. The waiting ones
    // follow in the order of their numbers, marked as repeated.
    EXPECT_EQ(log[0].number + " " + log[0].first, "3 true");
    EXPECT_EQ(log[1].number + " " + log[1].first + " " + log[1].moment + " " + log[1].total,
              "1 false 2027-01-05T10:00:00+01:00 105.00");
    EXPECT_EQ(log[2].number + " " + log[2].first + " " + log[2].total, "2 false 50.00");
    for (const auto& l : log)
        EXPECT_EQ(l.outcome, " ok") << l.number;
}

TEST(Eet2Checkout, StornoIsANegativeSaleOfItsOwnNumberAndMoment) {
    Eet2ServicePeer service("ok", 0, kServiceNow);
    ASSERT_NE(service.port(), 0);
    Shop shop(service.port());
    shop.pay("105");
    shop.t.clock.time.minute = 7;
    // The payment emptied the account, so the same goods are entered again. The storno then turns
    // the sign of the account's total and takes the next number and the current time.
    shop.sell("105");
    shop.t->checkout.StornoButClick();
    EXPECT_TRUE(shop.has("Číslo účtenky: 2"));
    EXPECT_EQ(shop.lineStarting("POK: ").size(), 5u + 39u);
    const auto log = logged(service);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].number + " " + log[1].moment + " " + log[1].total,
              "2 2027-01-05T10:07:00+01:00 -105.00");
    EXPECT_EQ(shop.storedReceiptNumber(), 3);
    EXPECT_EQ(shop.journal(), 2u);
}

TEST(Eet2Checkout, AnAccountRegisteredButNotClosedIsPaidWithThatSaleAndCannotChangeMeanwhile) {
    // The first pass has the sale confirmed before the interruption, so its POK already exists. In
    // the second the sale waits in the queue, and the later payment has to get the POK.
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "confirmed" : "kept in the queue");
        const int port = unusedPort();
        std::unique_ptr<Eet2ServicePeer> service;
        if (reachable) service = std::make_unique<Eet2ServicePeer>("ok", port, kServiceNow);
        Shop shop(port);
        shop.sell("105");
        // Composed and registered, but the closing never came (as after a crash or a full disk).
        shop.t->checkout.VygenerujButClick();
        const std::string pokLine = shop.lineStarting("POK: ");
        // A new object reads the record from the data directory, so this is what a restarted till
        // would find too. confirmed() tells whether the service has accepted the sale.
        const auto kept = EetPendingSales(shop.t->dataDir).find("1");
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->confirmed(), reachable);
        EXPECT_EQ(shop.queue().size(), reachable ? 0u : 1u);

        // The account cannot change now.
        shop.t.dialogs.shown.clear();
        shop.t->till.VyprazdnitUcetButClick();
        EXPECT_EQ(AccountFile(shop.t.file("Ucet1.dat")).lines({}).size(), 1u);
        ASSERT_EQ(shop.t.dialogs.texts().size(), 1u);
        EXPECT_TRUE(
            shop.t.dialogs.texts()[0].starts_with("Účet 1 je už zaevidován v EET jako tržba (účtenka č. 1)"))
            << shop.t.dialogs.texts()[0];

        // In the second pass the service starts only now, on the port the shop already uses. The
        // clock then goes to 10:20, yet the log below must still show 10:00, the moment of the
        // registered sale.
        if (!service) service = std::make_unique<Eet2ServicePeer>("ok", port, kServiceNow);
        shop.t.clock.time.minute = 20;
        shop.t->checkout.ZaplacenoButClick();
        EXPECT_TRUE(shop.has("Číslo účtenky: 1"));
        EXPECT_EQ(shop.lineStarting("POK: ").size(), 5u + 39u);
        if (reachable) {
            EXPECT_EQ(shop.lineStarting("POK: "), pokLine);
        }
        // Two checkouts ran over this account, yet one number is used up and one journal line
        // written.
        EXPECT_EQ(shop.storedReceiptNumber(), 2);
        EXPECT_EQ(shop.journal(), 1u);
        EXPECT_TRUE(AccountFile(shop.t.file("Ucet1.dat")).lines({}).empty());
        EXPECT_FALSE(std::filesystem::exists(shop.t.file("EETUcet1.dat")));
        EXPECT_TRUE(shop.queue().empty());
        // The service saw one sale: once, or sent again with its data unchanged.
        const auto log = logged(*service);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].number + " " + log[0].moment + " " + log[0].first,
                  reachable ? "1 2027-01-05T10:00:00+01:00 true" : "1 2027-01-05T10:00:00+01:00 false");
    }
}

TEST(Eet2Checkout, ARegisteredSaleIsNeverPaidAgainAsAnotherOne) {
    Eet2ServicePeer service("ok", 0, kServiceNow);
    ASSERT_NE(service.port(), 0);
    Shop shop(service.port());
    shop.sell("105");
    shop.t->checkout.VygenerujButClick();
    ASSERT_TRUE(EetPendingSales(shop.t->dataDir).find("1"));

    // Changed behind the till's back: paying it would register other goods under that sale.
    writeAccount(shop.t, 1, {{"2", "Víno", "105", "1"}});
    // The account now holds two pieces at 105, which make 210, while the registered sale is for
    // 105.00. The till has to load the changed file before it can notice.
    shop.t->till.NacistUcet();
    shop.t.dialogs.shown.clear();
    EXPECT_THROW(shop.t->checkout.ZaplacenoButClick(), EetPendingSaleConflict);
    ASSERT_EQ(shop.t.dialogs.texts().size(), 1u);
    EXPECT_TRUE(
        shop.t.dialogs.texts()[0].starts_with("Účet 1 má v EET zaevidovanou tržbu (účtenka č. 1, 105.00 Kč)"))
        << shop.t.dialogs.texts()[0];
    // The refused payment closes nothing and sends nothing: the one request is still that of the
    // composition above.
    EXPECT_EQ(shop.journal(), 0u);
    EXPECT_EQ(logged(service).size(), 1u);

    // A storno cancels what was registered: a negative sale of its own, and the account is closed.
    shop.t->checkout.StornoButClick();
    EXPECT_TRUE(shop.has("Číslo účtenky: 2"));
    EXPECT_FALSE(std::filesystem::exists(shop.t.file("EETUcet1.dat")));
    const auto log = logged(service);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].total, "-210.00");
}

TEST(Eet2Checkout, ACheckoutAtTheStartOfEet2IsRegisteredUnderOneInterfaceOrNone) {
    Eet2ServicePeer service("ok", 0, kServiceNow);
    ASSERT_NE(service.port(), 0);
    Shop shop(service.port());
    // The moment of the switch as the deployment ships it, version 3 long over.
    writeBytes(shop.t.file("Nasazeni.cfg"), "[Global]\r\nEET2HostTest=" + std::string("127.0.0.1:") +
                                                std::to_string(service.port()) +
                                                "\r\nExtraCAFile=" + peerCert("ca.pem") + "\r\n");
    // make() builds the system anew from its files, which would lose the settings changed only in
    // memory, so they are carried over by hand.
    const Config values = shop.t->settings.values;
    shop.t.make();
    shop.t->settings.values = values;
    shop.t.clock.time = {2026, 12, 31, 23, 59, 59, 800};
    // The clock moves by 50 ms at each reading, so four steps take it from 23:59:59.800 to
    // midnight in the middle of the checkout. A checkout that asked the time again for each
    // decision would begin under one interface and end under the other.
    shop.t.clock.stepPerReading = 50;
    RecordFile(shop.t.file("Valmorka.cfg")).writeInteger("Global", "ePor", 7);
    // The number was written straight into the file, so the running settings have to read it
    // again.
    shop.t->settings.reloadReceiptNumber();
    shop.pay("105");
    // Decided before midnight: not registered, and the number taken once, at the closing.
    EXPECT_TRUE(shop.has("Číslo účtenky: 7"));
    EXPECT_EQ(shop.lineStarting("POK: "), "(none)");
    EXPECT_EQ(shop.lineStarting("EIČ "), "(none)");
    EXPECT_EQ(shop.storedReceiptNumber(), 8);
    EXPECT_TRUE(logged(service).empty());
    EXPECT_TRUE(shop.queue().empty());

    // The clock now stands still, already past midnight. The next checkout falls wholly under EET
    // 2.0: it is registered and continues with number 8.
    shop.t.clock.stepPerReading = 0;
    shop.pay("50");
    EXPECT_TRUE(shop.has("Číslo účtenky: 8"));
    EXPECT_EQ(shop.lineStarting("POK: ").size(), 5u + 39u);
    EXPECT_EQ(shop.storedReceiptNumber(), 9);
    EXPECT_EQ(logged(service).size(), 1u);
}

TEST(Eet2Checkout, TheServicesWarningsAreToldOnceARun) {
    Eet2ServicePeer service("warnings", 0, kServiceNow);
    ASSERT_NE(service.port(), 0);
    Shop shop(service.port());
    shop.pay("105");
    shop.pay("50");
    EXPECT_EQ(shop.lineStarting("POK: ").size(), 5u + 39u);
    // The service answers both sales with the warning and both are confirmed, but only the first
    // one brings up a dialog.
    ASSERT_EQ(shop.t.dialogs.texts().size(), 1u);
    EXPECT_TRUE(
        shop.t.dialogs.texts()[0].starts_with("EET přijala tržbu s varováním:\nEIČ v nastavení se neshoduje "
                                              "s EIČ v certifikátu pokladny. (kód 1: "))
        << shop.t.dialogs.texts()[0];
}

TEST(Eet2Checkout, AnUnusableCertificateStopsTheCheckoutAsAWrongPasswordDoes) {
    TempDir dir;
    // A plain open of a FIFO for reading blocks until somebody writes to it, so a till that did
    // not look at the kind of file first would hang here.
    ASSERT_EQ(::mkfifo((dir / "fronta.p12").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string file;
        std::string password;
    } cases[] = {
        {"wrong password", eet2TestCert("taxpayer.p12").string(), "spatne"},
        {"a FIFO", (dir / "fronta.p12").string(), "eet"},
        {"a directory", dir.path().string(), "eet"},
        {"an EC key", eet2TestCert("taxpayer-ec.p12").string(), "eet"},
    };
    for (const auto& c : cases) {
        // Nobody listens on this port, so a sale that got as far as being sent would turn up in
        // the queue. The empty queue below shows that the checkout stopped earlier.
        const int port = unusedPort();
        Shop shop(port);
        shop.t->settings.values.EETCertUser = c.file;
        shop.t->settings.values.EETCertUserPass = c.password;
        RecordFile(shop.t.file("Valmorka.cfg")).writeInteger("Global", "ePor", 4);
        shop.sell("105");
        EXPECT_THROW(shop.t->checkout.ZaplacenoButClick(), EEETSignerException) << c.name;
        EXPECT_EQ(shop.storedReceiptNumber(), 4) << c.name; // no number used
        EXPECT_EQ(shop.t->till.readAccountLines().size(), 1u) << c.name;
        EXPECT_TRUE(shop.queue().empty()) << c.name;
        EXPECT_EQ(shop.journal(), 0u) << c.name;
    }
}
