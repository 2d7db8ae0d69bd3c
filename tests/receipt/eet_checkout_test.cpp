/*
 * Drives payments and stornos of a shop under the EET interface whose receipts carry BKP, PKP and
 * FIK, mostly against a fake service on loopback. Shop writes an account file, has the till load
 * it and presses the button; the checkout then composes the receipt, sends the sale, queues it
 * when the service cannot be reached, prints and closes the account. The tests follow this through
 * the receipt window, the queue, the stored receipt number, the journal and the service's log.
 * Where the service comes up later, it must take the port the shop was built with.
 */
#include "app/lifecycle.h"
#include "eet/eet_errors.h"
#include "receipt/eet_queue.h"
#include "receipt/eet_submission.h"
#include "receipt/receipt_printing.h"
#include "receipt_fixture.h"
#include "store/encoding.h"
#include "store/list_file.h"
#include "support/eet_support.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace valmorka;
using namespace valmorka::test;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A shop whose EET service is (or will be) the fake one on `port` of loopback.
struct Shop {
    TimeZone prague{"Europe/Prague"};
    TestSystem t;
    int port;

    explicit Shop(int servicePort) : port(servicePort) {
        setUpEetShop(t, "127.0.0.1:" + std::to_string(port));
        // A reference, so the values change in the live settings. The rate of 21 % is what later
        // splits 105 into a base of 86.78 and a tax of 18.22.
        Config& c = t->settings.values;
        c.BezDPH = false;
        c.PouzitDPH = true;
        c.DPHSazba = {"21", "15", "10", "0", "0"};
        c.TiskUctenky = true;
    }
    // Sells on account 1 and pays ("ZAPLACENO").
    void pay(const std::string& price = "105") {
        sell(price);
        t->checkout.ZaplacenoButClick();
    }
    void storno(const std::string& price = "105") {
        sell(price);
        t->checkout.StornoButClick();
    }
    // The file has to be written before NacistUcet() loads it. Each payment or storno enters its
    // goods afresh, because the closing before it emptied the account.
    void sell(const std::string& price) {
        t->till.vybranyucet = "1";
        writeAccount(t, 1, {{"1", "Víno", price, "1"}});
        t->till.NacistUcet();
    }
    const std::vector<std::string>& receipt() { return t->receiptWindow.Ucet(); }
    std::string lineStarting(const std::string& prefix) {
        const auto& lines = receipt();
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return l.starts_with(prefix); });
        return it == lines.end() ? std::string("(none)") : *it;
    }
    std::vector<QueuedSale> queue() { return t->eetSubmission.queue().list(); }
    int storedReceiptNumber() { return RecordFile(t.file("Valmorka.cfg")).readInteger("Global", "ePor", 0); }
};

// One group of eight upper-case hexadecimal digits and four more after hyphens, 40 digits in all.
const std::regex kBkpLine("BKP: [0-9A-F]{8}(-[0-9A-F]{8}){4}");

} // namespace

TEST(EetCheckout, ASaleThatFindsNoServiceWaitsAndGetsItsFikOneCheckoutLater) {
    // The port is chosen first and left without a listener, so the first two checkouts fail to
    // connect; the service is started on it later in the test.
    const int port = unusedPort();
    Shop shop(port);
    shop.pay("105");

    // The receipt carries this sale's codes, no FIK.
    EXPECT_TRUE(std::regex_match(shop.lineStarting("BKP: "), kBkpLine)) << shop.lineStarting("BKP: ");
    EXPECT_EQ(shop.lineStarting("PKP: ").size(), 5u + 344u);
    EXPECT_EQ(shop.lineStarting("FIK: "), "(none)");
    EXPECT_EQ(shop.lineStarting("Číslo účtenky: "), "Číslo účtenky: 1");
    EXPECT_EQ(shop.storedReceiptNumber(), 2);
    auto waiting = shop.queue();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].request.Data.porad_cis, "1");
    EXPECT_EQ(waiting[0].request.Data.celk_trzba, "105.00");
    // The queue must hold the very codes that were printed, because the customer already has the
    // receipt.
    EXPECT_EQ("BKP: " + waiting[0].request.KontrolniKody.bkp, shop.lineStarting("BKP: "));
    EXPECT_EQ(waiting[0].tries, 1);
    // No answer came, so there is no code from the service and -1 stands in its place. A refusal
    // stores the service's own code, as the 5 in the test of refused sales.
    EXPECT_EQ(waiting[0].lastCode, -1);
    EXPECT_TRUE(contains(waiting[0].lastError, "Nelze se připojit")) << waiting[0].lastError;

    // Still unreachable: the next receipt takes the next number and waits as well.
    shop.pay("50");
    EXPECT_EQ(shop.lineStarting("Číslo účtenky: "), "Číslo účtenky: 2");
    EXPECT_EQ(shop.queue().size(), 2u);

    // The service is back: the next checkout gets its own FIK, then the waiting ones get theirs.
    EetServicePeer service("ok", port);
    ASSERT_EQ(service.port(), port);
    shop.pay("20");
    EXPECT_TRUE(shop.lineStarting("FIK: ").size() > 5) << shop.lineStarting("FIK: ");
    // Once a sale has its FIK, the receipt leaves out the PKP.
    EXPECT_EQ(shop.lineStarting("PKP: "), "(none)");
    EXPECT_EQ(shop.lineStarting("Číslo účtenky: "), "Číslo účtenky: 3");
    EXPECT_TRUE(shop.queue().empty());
    const auto log = service.requests();
    ASSERT_EQ(log.size(), 3u);
    // The log shows whether a sale is sent for the first time. The new sale goes first with true;
    // the waiting ones follow with false, the oldest first, keeping their own numbers and amounts.
    EXPECT_TRUE(contains(log[0], " true 3 20.00 ok")) << log[0];
    EXPECT_TRUE(contains(log[1], " false 1 105.00 ok")) << log[1];
    EXPECT_TRUE(contains(log[2], " false 2 50.00 ok")) << log[2];
    // The resent sale is the one the first receipt was printed for: same codes as in its queue file.
    EXPECT_TRUE(contains(service.request(2), ">" + waiting[0].request.KontrolniKody.pkp + "<"));
}

TEST(EetCheckout, StornoIsRegisteredNegativeWithItsOwnNumber) {
    EetServicePeer service;
    ASSERT_NE(service.port(), 0);
    Shop shop(service.port());
    shop.pay("105");
    shop.storno("105");
    EXPECT_TRUE(shop.lineStarting("FIK: ").size() > 5);
    EXPECT_EQ(shop.lineStarting("Číslo účtenky: "), "Číslo účtenky: 2");
    EXPECT_TRUE(contains(shop.lineStarting("*** "), "STORNO"));
    const auto log = service.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(contains(log[1], " true 2 -105.00 ok")) << log[1];
    // The tax is split from the price that includes it: 105 / 1.21 = 86.78, and 105 - 86.78 =
    // 18.22. A storno turns the sign of both parts.
    EXPECT_TRUE(contains(service.request(2), "zakl_dan1=\"-86.78\" dan1=\"-18.22\"")) << service.request(2);
    EXPECT_TRUE(shop.queue().empty());
    EXPECT_EQ(shop.storedReceiptNumber(), 3);
}

TEST(EetCheckout, AFewWaitingSalesGoPerCheckoutAndRefusedOnesWait) {
    const int port = unusedPort();
    Shop shop(port);
    for (int i = 0; i < 5; ++i)
        shop.pay(std::to_string(10 + i));
    // The sales have the numbers 1 to 5 and the prices 10 to 14, which is how the log and the
    // queue are read below.
    ASSERT_EQ(shop.queue().size(), 5u);
    {
        // The service refuses one of them outright.
        EetServicePeer refusing("error:5", port);
        ASSERT_EQ(refusing.port(), port);
        // With a limit of 1 only the oldest sale is tried. The refusing service ends with this
        // block, which frees the port for the next one.
        EXPECT_EQ(shop.t->eetSubmission.resendWaitingSales(1).failed, 1u);
    }
    auto waiting = shop.queue();
    ASSERT_EQ(waiting.size(), 5u);
    EXPECT_EQ(waiting[0].lastCode, 5);
    // One try was the checkout's own failed send, the other the refused resend.
    EXPECT_EQ(waiting[0].tries, 2);
    EXPECT_TRUE(waiting[0].refused());

    EetServicePeer service("ok", port);
    ASSERT_EQ(service.port(), port);
    shop.pay("99");
    // Its own sale, then three waiting ones (not the refused one).
    const auto log = service.requests();
    // The refused sale 1 is passed over and does not use up a place, so sales 2, 3 and 4 go along
    // with the new one. Sale 5 is beyond the limit and stays in the queue with sale 1.
    ASSERT_EQ(log.size(), 1u + EetSubmission::kResendsPerCheckout);
    EXPECT_TRUE(contains(log[1], " false 2 11.00 ok")) << log[1];
    waiting = shop.queue();
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].request.Data.porad_cis, "1");
    EXPECT_EQ(waiting[1].request.Data.porad_cis, "5");

    // Asked for explicitly, the refused one goes too.
    const EetResendOutcome all = shop.t->eetSubmission.resendWaitingSales(10, true);
    EXPECT_EQ(all.confirmed, 2u);
    EXPECT_EQ(all.waiting, 0u);
    EXPECT_TRUE(shop.queue().empty());
}

TEST(EetCheckout, OfflineVerificationAndIncompleteSettingsQueueNothing) {
    const int port = unusedPort();
    // The port has no listener, so an ordinary sale would end up in the queue; that it stays empty
    // shows that these are not taken for sales to be sent. codes tells whether the PKP is still
    // computed: offline and in verification it is, with incomplete settings only the bare prefix
    // of 5 characters is printed.
    const struct {
        const char* name;
        std::function<void(Shop&)> change;
        bool codes;
    } cases[] = {
        {"offline", [](Shop& s) { s.t->eet.OFFLine = true; }, true},
        {"verification", [](Shop& s) { s.t->eet.Overeni = true; }, true},
        {"no taxpayer", [](Shop& s) { s.t->settings.values.EETDic.clear(); }, false},
        {"no endpoint ticked", [](Shop& s) { s.t->settings.values.Testovaci = false; }, false},
    };
    for (const auto& c : cases) {
        Shop shop(port);
        c.change(shop);
        shop.pay();
        EXPECT_EQ(shop.lineStarting("PKP: ").size(), c.codes ? 5u + 344u : 5u) << c.name;
        EXPECT_EQ(shop.lineStarting("FIK: "), "(none)") << c.name;
        EXPECT_TRUE(shop.queue().empty()) << c.name;
        EXPECT_EQ(shop.lineStarting("Číslo účtenky: "), "Číslo účtenky: 1") << c.name;
        // The receipt number is used up even though nothing was registered.
        EXPECT_EQ(shop.storedReceiptNumber(), 2) << c.name;
    }
}

TEST(EetCheckout, ARelativeCertificatePathIsTakenFromTheDataDirectory) {
    EetServicePeer service;
    ASSERT_NE(service.port(), 0);
    Shop shop(service.port());
    writeBytes(shop.t.file("Cert/certifikat.p12"), readBytes(eetTestCert("taxpayer.p12")));
    shop.t->settings.values.EETCertUser = "Cert/certifikat.p12";
    shop.pay();
    EXPECT_TRUE(shop.lineStarting("FIK: ").size() > 5) << shop.t->eet.result.ChybaPopis;
}

TEST(EetCheckout, AWrongCertificatePasswordStopsTheCheckout) {
    const int port = unusedPort();
    Shop shop(port);
    shop.t->settings.values.EETCertUserPass = "spatne";
    shop.sell("105");
    // The exception must reach the caller and not turn into a receipt without codes. It comes
    // before printing, closing and queueing, so the account can be paid once the password is put
    // right.
    EXPECT_THROW(shop.t->checkout.ZaplacenoButClick(), EEETSignerException);
    EXPECT_TRUE(shop.t.printer.jobs.empty());
    EXPECT_EQ(shop.t->till.readAccountLines().size(), 1u); // the account stays open
    EXPECT_TRUE(shop.queue().empty());
}

// The printer fails after the composition has registered the sale: paying again would register the
// goods a second time, so the sale is closed as if printed and the receipt waits for the reprint.
TEST(EetCheckout, AReceiptThatDoesNotPrintAfterTheSaleIsRegisteredClosesTheAccount) {
    EetServicePeer service;
    ASSERT_NE(service.port(), 0);
    // Stands in for both an unreachable EET service and an unreachable mail server, so a
    // connection to either fails at once.
    const int nobody = unusedPort();
    const struct {
        const char* name;
        bool storno;
        bool serviceUp;
        bool onlyTheCopyFails;
        const char* failed;
        const char* consequence;
    } cases[] = {
        {"paid, FIK", false, true, false, "Účtenku", "Tržba je zaevidována v EET"},
        {"paid, service unreachable", false, false, false, "Účtenku", "Tržba čeká ve frontě EET na odeslání"},
        {"storno, FIK", true, true, false, "Účtenku", "Storno je zaevidováno v EET"},
        {"storno, service unreachable", true, false, false, "Účtenku",
         "Storno čeká ve frontě EET na odeslání"},
        {"paid, FIK, the copy fails", false, true, true, "Kopii účtenky", "Tržba je zaevidována v EET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The service is shared by the cases, so each one counts only the requests it adds itself.
        const size_t requestsBefore = service.requests().size();
        Shop shop(c.serviceUp ? service.port() : nobody);
        writeBytes(shop.t.file("SkladoveKarty/8594000000001.dat"),
                   "[Global]\r\nJmeno=Víno\r\nCena=105\r\nSkladem=10\r\n");
        Config& cfg = shop.t->settings.values;
        cfg.PosilatUctenkyEmailem = true; // tried and failed: only the mail status tells
        cfg.SMTPServer = "127.0.0.1";
        cfg.SMTPPort = std::to_string(nobody);
        cfg.AdresaEmailemUctenky = "uctenky@example.cz";
        // With failAfterJobs at 1 the receipt itself prints and its copy fails, which leaves one
        // job. With failOnBegin not even the first job starts, and none is left.
        if (c.onlyTheCopyFails) {
            cfg.KopieUctenky = true;
            shop.t.printer.failAfterJobs = 1;
        } else {
            shop.t.printer.failOnBegin = true;
        }
        // The printing error still reaches the caller, although the account has been closed by
        // then.
        if (c.storno)
            EXPECT_THROW(shop.storno("105"), InOutError);
        else
            EXPECT_THROW(shop.pay("105"), InOutError);

        // The whole list is compared, so this must be the only dialog. Its text is put together
        // from the document that failed, the printer's error and the state of the sale.
        EXPECT_EQ(shop.t.dialogs.texts(),
                  std::vector<std::string>{std::string(c.failed) +
                                           " se nepodařilo vytisknout.\nChyba: Printer is not ready\n" +
                                           c.consequence +
                                           " a účet je uzavřen. Až bude tiskárna připravena, vytiskněte "
                                           "účtenku tlačítkem „Tisk posl. účtenky“."});
        EXPECT_EQ(shop.t.printer.jobs.size(), c.onlyTheCopyFails ? 1u : 0u);
        // Registered once, closed once.
        EXPECT_EQ(service.requests().size(), requestsBefore + (c.serviceUp ? 1 : 0));
        EXPECT_EQ(shop.queue().size(), c.serviceUp ? 0u : 1u);
        EXPECT_EQ(shop.storedReceiptNumber(), 2);
        EXPECT_EQ(readBytes(shop.t.file("Ucet1.dat")), "[Data]\r\nPolozek=0\r\n");
        EXPECT_TRUE(shop.t->till.UctenkaViditelna.empty());
        const auto journal =
            readListFile(shop.t.file("Reports/NextReport.dat")).value_or(std::vector<std::string>{});
        ASSERT_EQ(journal.size(), 1u);
        // A journal line is the path of the closing's record, and the receipt lies beside it under
        // the same name with .txt. A payment records its one item, a storno none.
        EXPECT_EQ(RecordFile(journal[0]).readInteger("Data", "Polozek", -1), c.storno ? 0 : 1);
        const auto archivedReceipt = readListFile(std::filesystem::path(journal[0]).replace_extension(".txt"))
                                         .value_or(std::vector<std::string>{});
        // The reprint works from the last receipt, so it has to be the same text as the archived
        // one.
        EXPECT_EQ(readListFile(shop.t.file("LastReceipt.txt")), archivedReceipt);
        EXPECT_NE(std::find(archivedReceipt.begin(), archivedReceipt.end(), "Číslo účtenky: 1"),
                  archivedReceipt.end());
        EXPECT_EQ(
            RecordFile(shop.t.file("SkladoveKarty/8594000000001.dat")).readText("Global", "Skladem", ""),
            c.storno ? "12" : "10");
        // The receipt mail goes in the background; the till never waits for it.
        const auto& waits = shop.t.wait.events;
        EXPECT_EQ(std::count(waits.begin(), waits.end(), "show Probíhá odesílání e-mailu..."), 0);
        // The result of the mail is set in the background and can be read only after this wait. It
        // is false for a payment, where sending failed, and has no value for a storno, which sends
        // no mail.
        shop.t->mails.waitForBackgroundMail();
        EXPECT_EQ(shop.t->mail.receiptMailSent.get(), c.storno ? std::nullopt : std::optional<bool>(false));

        // The reprint gives the receipt that was archived, codes and all.
        shop.t.printer.failOnBegin = false;
        // Both ways of failing are switched off and the jobs cleared. In the case of the copy one
        // job is already there, and it would otherwise be taken for the reprint.
        shop.t.printer.failAfterJobs.reset();
        shop.t.printer.jobs.clear();
        shop.t->checkout.TiskPosledniUctenkyButClick();
        ASSERT_EQ(shop.t.printer.jobs.size(), 1u);
        // The archive keeps the lines unwrapped, while the printer gets them broken to the width
        // of the paper, so the expected text is wrapped the same way.
        EXPECT_EQ(shop.t.printer.jobs[0], wrapLines(archivedReceipt, shop.t->settings.values.CharsPerLine));
    }
}

// Offline, nothing exists for the service: the account stays open, and paying again is a sale of its
// own (the first number is left unused, as for any composition that stops).
TEST(EetCheckout, AReceiptThatDoesNotPrintInOfflineModeKeepsTheAccountOpen) {
    Shop shop(unusedPort());
    shop.t->eet.OFFLine = true;
    shop.t.printer.failOnBegin = true;
    EXPECT_THROW(shop.pay("105"), InOutError);
    EXPECT_EQ(shop.t.dialogs.texts(),
              std::vector<std::string>{"Účtenku se nepodařilo vytisknout.\nChyba: Printer is not ready\nÚčet "
                                       "zůstává otevřený."});
    // With nothing registered, an open account does no harm: its item is still there and no
    // closing reached the journal.
    EXPECT_EQ(shop.t->till.readAccountLines().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(shop.t.file("Reports/NextReport.dat")));

    shop.t.printer.failOnBegin = false;
    // Paid without entering the goods again, because the till still holds the open account. The
    // new composition takes number 2.
    shop.t->checkout.ZaplacenoButClick();
    EXPECT_EQ(shop.lineStarting("Číslo účtenky: "), "Číslo účtenky: 2");
    EXPECT_EQ(readListFile(shop.t.file("Reports/NextReport.dat"))->size(), 1u);
    EXPECT_TRUE(shop.queue().empty());
}

TEST(EetCheckout, SetUpWarnsOfTheCertificatesEnd) {
    Shop shop(unusedPort());
    shop.t->settings.values.EETCertUser = playground("certs/EET_CA1_Playground-CZ00000019.p12").string();
    shop.t->settings.values.EETDic = "CZ00000019";
    // From 20 July to 8 August there are 19 days, which is inside the month of warning, while the
    // certificate is still valid.
    shop.t.clock.time = {2022, 7, 20, 10, 0, 0, 0};
    shop.pay();
    // The composer's set-up and the send's own: twice per sale, and the sale completes.
    EXPECT_EQ(shop.t.dialogs.texts(),
              std::vector<std::string>(2,
                                       "Blíží se konec platnosti certifikátu (méně, než měsíc). Platnost do: "
                                       "08.08.2022"));
    EXPECT_EQ(shop.t->eet.mInfo.at(0), "Init OK");
    EXPECT_FALSE(shop.t.printer.jobs.empty());
}

namespace {
// Satisfies the lifecycle's calls to the screen with empty bodies, so a start-up can run in a test
// without windows.
struct QuietHost : LifecycleHost {
    void setTimerInterval(int) override {}
    void showStartupScreen() override {}
    void hideStartupScreen() override {}
    void closeStartupScreen() override {}
    void showTill() override {}
    void selectFirstAccount() override {}
    void selectFirstCategory() override {}
    void checkForUpdate() override {}
    void showSettings() override {}
    void showSettingsEmailPage() override {}
    void releaseScreenLists() override {}
};
} // namespace

TEST(EetCheckout, WaitingSalesGoAtStartUp) {
    const int port = unusedPort();
    Shop shop(port);
    shop.pay("105");
    // make() below starts a new till from the files alone, so the settings changed in memory must
    // be saved first or it would not know the shop's EET set-up.
    shop.t->settings.save();
    ASSERT_EQ(shop.queue().size(), 1u);

    EetServicePeer service("ok", port);
    ASSERT_EQ(service.port(), port);
    shop.t.make();
    // Drops what the checkout before the restart has recorded, so that the comparison below sees
    // only the windows of the start-up.
    shop.t.wait.events.clear();
    // The answer has to be ready before tick(), which runs the start-up to the end and meets the
    // question on the way.
    shop.t.dialogs.answers.push_back(ButtonNo); // no mail set-up
    QuietHost host;
    shop.t->lifecycle.tick(host);
    EXPECT_EQ(shop.t->lifecycle.StavSystemu(), "RUN");
    EXPECT_TRUE(shop.queue().empty());
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_TRUE(contains(service.requests()[0], " false 1 105.00 ok")) << service.requests()[0];
    EXPECT_EQ(shop.t.wait.events,
              (std::vector<std::string>{"show Odesíláme čekající tržby EET...", "repaint", "close"}));

    // A certificate that no longer opens leaves the sale waiting and the till starting.
    shop.pay("50"); // registered: nothing waits
    // A queue file without the data of a sale still counts as waiting, with complete false, so the
    // next start-up has a reason to open the certificate.
    writeBytes(shop.t.file("EETFronta/00000000-11111111-22222222-33333333-44444444.dat"), "[Trzba]\r\n");
    // Written to the file and not to the settings, because the till is built anew right after.
    RecordFile(shop.t.file("Valmorka.cfg")).writeText("Global", "EETCertUserPass", "spatne");
    shop.t.make();
    shop.t.dialogs.answers.push_back(ButtonNo);
    shop.t->lifecycle.tick(host);
    EXPECT_EQ(shop.t->lifecycle.StavSystemu(), "RUN");
    EXPECT_EQ(shop.queue().size(), 1u);
    EXPECT_FALSE(shop.queue()[0].complete);
    // One request came from the first start-up and one from the sale of 50; the second start-up
    // sent nothing.
    EXPECT_EQ(service.requests().size(), 2u);
    // The error log is stored as UTF-16, so it is converted before the Czech text can be searched
    // for.
    const std::string log = readBytes(shop.t->errorLog.fileFor(shop.t.clock.time));
    EXPECT_NE(utf16ToUtf8(log, false).find("Chybný privátní certifikát."), std::string::npos);
}

// A send stopped by incomplete settings has no request of its own: the previous, confirmed sale must not
// be queued in its place.
TEST(EetCheckout, AnIncompleteSendDoesNotQueueThePreviousSale) {
    EetServicePeer service;
    ASSERT_NE(service.port(), 0);
    Shop shop(service.port());
    // This sale has to be confirmed first: its request and codes are then what an unfinished
    // second send could wrongly take over.
    shop.pay("105");
    ASSERT_TRUE(shop.lineStarting("FIK: ").size() > 5);
    ASSERT_TRUE(shop.queue().empty());
    const std::string firstBkp = shop.lineStarting("BKP: ");
    shop.t->settings.values.EETDic.clear();
    shop.pay("50");
    // The bare prefix shows that the codes of the first sale were cleared and not printed again on
    // this receipt.
    EXPECT_EQ(shop.lineStarting("BKP: "), "BKP: ");
    EXPECT_EQ(shop.t->eet.registration, EetRegistration::None);
    const auto waiting = shop.queue();
    // The streamed text is evaluated only when the check fails, that is when the queue has an
    // entry, so waiting[0] exists whenever it is read.
    EXPECT_TRUE(waiting.empty()) << "queued: BKP " << waiting[0].request.KontrolniKody.bkp
                                 << " celk " << waiting[0].request.Data.celk_trzba << " (first sale " << firstBkp
                                 << ")";
}
