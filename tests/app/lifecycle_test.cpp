/*
 * Drives the start and the end of the program as a small state machine, with a RecordingHost in
 * place of the real windows. Each `tick` does the work of the current state: the first goes from
 * START to RUN, a tick in RUN does nothing, and after `requestEnd` the next one saves the last
 * receipt and goes to HALT, where one more closes the splash. The state changes even when a step
 * throws. Answers to dialogs are queued on the TestSystem before the tick that asks, and the
 * host's calls are compared as strings, so their order counts.
 */
#include "app/lifecycle.h"
#include "app/system.h"
#include "store/errors.h"
#include "support/peer_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// Writes down each call as a string with its argument where that matters, such as "interval 1000",
// so one vector comparison checks both which calls came and in what order.
struct RecordingHost : LifecycleHost {
    std::vector<std::string> calls;
    // Lets a test make the update check fail. It runs after the call is recorded, so the call is
    // in the list even when the hook throws.
    std::function<void()> onCheckForUpdate;
    void setTimerInterval(int ms) override { calls.push_back("interval " + std::to_string(ms)); }
    void showStartupScreen() override { calls.push_back("show splash"); }
    void hideStartupScreen() override { calls.push_back("hide splash"); }
    void closeStartupScreen() override { calls.push_back("close splash"); }
    void showTill() override { calls.push_back("show till"); }
    void selectFirstAccount() override { calls.push_back("account 1"); }
    void selectFirstCategory() override { calls.push_back("category 1"); }
    void checkForUpdate() override {
        calls.push_back("update check");
        if (onCheckForUpdate) onCheckForUpdate();
    }
    void showSettings() override { calls.push_back("show settings"); }
    void showSettingsEmailPage() override { calls.push_back("email page"); }
    void releaseScreenLists() override { calls.push_back("release lists"); }
};

} // namespace

TEST(Lifecycle, FirstRunPreparesTheDataDirectoryAndAsksForMail) {
    TestSystem t;
    RecordingHost host;
    Lifecycle& life = t->lifecycle;
    EXPECT_EQ(life.StavSystemu(), "START");
    // One millisecond brings the first tick almost at once; after the start the timer slows to a
    // second.
    EXPECT_EQ(life.intervalMs(), 1);
    t.dialogs.answers.push_back(ButtonNo);
    life.tick(host);
    EXPECT_EQ(life.StavSystemu(), "RUN");
    EXPECT_EQ(life.intervalMs(), 1000);
    // The interval changes before the till is shown, and the splash goes only when the till has
    // its first account and category. The mail question comes after the update check and leaves no
    // trace here, since the answer is No.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"show splash", "interval 1000", "show till", "account 1",
                                                    "category 1", "hide splash", "update check"}));
    for (const char* d : {"SkladoveKarty", "Kategorie", "Archiv"})
        EXPECT_TRUE(std::filesystem::is_directory(t.file(d)));
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].text, "Není nastaven SMTP server. Chcete jej nyní nastavit?");
    EXPECT_EQ(t.dialogs.shown[0].kind, MessageKind::Confirmation);
    EXPECT_TRUE(t->receiptWindow.PosledniUctenka.empty());
    host.calls.clear();
    life.tick(host); // RUN does nothing
    EXPECT_TRUE(host.calls.empty());
}

TEST(Lifecycle, MailQuestionAnswers) {
    TestSystem t;
    writeBytes(t.file("Nasazeni.cfg"), "[Global]\r\nSMTPRelay=relay.example.cz\r\nMailPresetPassword=pw\r\n");
    // Made again after the file is written, so that the system starts with these deployment
    // settings.
    t.make();
    RecordingHost host;
    t.dialogs.answers.push_back(ButtonYes);
    t->lifecycle.tick(host);
    // Yes leads to the mail page of the settings, as the last two calls of the start.
    EXPECT_EQ(std::vector<std::string>(host.calls.end() - 2, host.calls.end()),
              (std::vector<std::string>{"show settings", "email page"}));
    EXPECT_EQ(t->settings.values.SMTPServer, "relay.example.cz");
    // With Yes the relay is filled in as the server but the preset password is not; with No,
    // below, the password is taken over too.
    EXPECT_EQ(t->settings.values.SMTPPassWord, "");

    TestSystem no;
    writeBytes(no.file("Nasazeni.cfg"),
               "[Global]\r\nSMTPRelay=relay.example.cz\r\nMailPresetPassword=pw\r\n");
    no.make();
    RecordingHost host2;
    no.dialogs.answers.push_back(ButtonNo);
    no->lifecycle.tick(host2);
    EXPECT_EQ(host2.calls.back(), "update check");
    EXPECT_EQ(no->settings.values.SMTPPassWord, "pw");
    // The preset lives only in memory until someone saves the settings, so the next start would
    // ask again.
    EXPECT_FALSE(std::filesystem::exists(no.file("Valmorka.cfg")));
}

TEST(Lifecycle, TheShippedDeploymentTemplateAsksForMailOnlyUntilThePresetIsSaved) {
    TestSystem t;
    std::filesystem::copy_file(std::filesystem::path(VALMORKA_SOURCE_DIR) / "deploy/Nasazeni.cfg",
                               t.file("Nasazeni.cfg"));
    t.make();
    EXPECT_EQ(t->deployment.creditText, "Valmorka © "); // the blank before the year survives reading
    RecordingHost host;
    t.dialogs.answers.push_back(ButtonNo);
    t->lifecycle.tick(host);
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    t->settings.save(); // the operator saves the settings with the preset in the mail fields

    t.dialogs.shown.clear();
    t.make(); // the next start
    RecordingHost next;
    t->lifecycle.tick(next);
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST(Lifecycle, ConfiguredMailServerAsksNothingAndLastReceiptIsRestored) {
    TestSystem t;
    writeBytes(t.file("Valmorka.cfg"), "[Global]\r\nSMTPServer=smtp.example.cz\r\n");
    // The file holds one byte for each Czech letter, such as 0xE8 for č, and the text becomes
    // UTF-8 in memory. The line end after the last line must not add an empty third one.
    writeBytes(t.file("LastReceipt.txt"), "Firma\r\nCELKEM K \xDAHRAD\xCC: 7K\xE8\r\n");
    RecordingHost host;
    t->lifecycle.tick(host);
    EXPECT_TRUE(t.dialogs.shown.empty());
    EXPECT_EQ(t->receiptWindow.PosledniUctenka, (std::vector<std::string>{"Firma", "CELKEM K ÚHRADĚ: 7Kč"}));
}

TEST(Lifecycle, AFailedStepEndsTheStartupButTheStateIsRun) {
    TestSystem t;
    // A plain file in the way makes the creation of the Kategorie directory fail, which happens
    // before the till is shown.
    writeBytes(t.file("Kategorie"), "a file where the directory should be");
    RecordingHost host;
    EXPECT_THROW(t->lifecycle.tick(host), InOutError);
    // State and interval are already those of a running program when the step throws. As a tick in
    // RUN does nothing, the failed start is not tried again every second.
    EXPECT_EQ(t->lifecycle.StavSystemu(), "RUN");
    EXPECT_EQ(t->lifecycle.intervalMs(), 1000);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "show till"), 0);

    // A failing update check keeps the mail question from being asked.
    TestSystem u;
    RecordingHost host2;
    host2.onCheckForUpdate = [] { throw InOutError("download failed"); };
    EXPECT_THROW(u->lifecycle.tick(host2), InOutError);
    EXPECT_TRUE(u.dialogs.shown.empty());
}

TEST(Lifecycle, ShutdownSavesTheLastReceiptThenHalts) {
    TestSystem t;
    RecordingHost host;
    t.dialogs.answers.push_back(ButtonNo);
    t->lifecycle.tick(host);
    t->receiptWindow.PosledniUctenka = {"Rohlík", "Děkujeme"};
    t->mail.Prijemci = {"a@example.cz"};
    // Only asks for the end; the saving and the change of state happen in the next tick.
    t->lifecycle.requestEnd();
    host.calls.clear();
    t->lifecycle.tick(host);
    EXPECT_EQ(t->lifecycle.StavSystemu(), "HALT");
    EXPECT_EQ(t->lifecycle.intervalMs(), 3000);
    // Written back in the single-byte form that the start reads, 0xED for í and 0xEC for ě, with a
    // line end after each line.
    EXPECT_EQ(readBytes(t.file("LastReceipt.txt")), "Rohl\xEDk\r\nD\xECkujeme\r\n");
    // Receipt and recipients are emptied only after the save; clearing the receipt earlier would
    // leave an empty file.
    EXPECT_TRUE(t->receiptWindow.PosledniUctenka.empty());
    EXPECT_TRUE(t->mail.Prijemci.empty());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"show splash", "interval 3000", "release lists"}));
    host.calls.clear();
    // The second tick in HALT comes after the 3000 ms interval, so the closing splash stays up for
    // about three seconds.
    t->lifecycle.tick(host);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"close splash"}));
}

TEST(Lifecycle, AnEmptyLastReceiptGivesAnEmptyFileAndAFailedSaveStillHalts) {
    TestSystem t;
    RecordingHost host;
    // The end is requested before any start tick, so this one goes straight to the shutdown. An
    // empty receipt still writes the file, without even a line end.
    t->lifecycle.requestEnd();
    t->lifecycle.tick(host);
    EXPECT_EQ(readBytes(t.file("LastReceipt.txt")), "");

    TestSystem u;
    // A directory under the file's name makes the save fail. The state must be HALT all the same,
    // or the program could not be ended.
    std::filesystem::create_directory(u.file("LastReceipt.txt"));
    u->lifecycle.requestEnd();
    EXPECT_THROW(u->lifecycle.tick(host), WriteError);
    EXPECT_EQ(u->lifecycle.StavSystemu(), "HALT");
}

TEST(Lifecycle, TheCashierLearnsOfAReceiptThatTheStartRecordedOnceTheTillIsUp) {
    TestSystem t;
    RecordingHost host;
    // The text is held back until the start has brought up the till, and is then shown ahead of
    // the mail question.
    t->lifecycle.tellWhenShown("Při minulém běhu programu byla zaznamenána účtenka č. 5 (účet 1).");
    t.dialogs.answers.push_back(ButtonNo);
    t->lifecycle.tick(host);
    ASSERT_EQ(t.dialogs.shown.size(), 2u);
    EXPECT_EQ(t.dialogs.shown[0].kind, MessageKind::Information);
    EXPECT_EQ(t.dialogs.shown[0].text, "Při minulém běhu programu byla zaznamenána účtenka č. 5 (účet 1).");
    EXPECT_EQ(t.dialogs.shown[1].kind, MessageKind::Confirmation); // the mail question still comes
}

// A report or closing mail that failed at the last run goes again at the start, once the till is up;
// one the server refuses for good stays and does not hold back those after it.
TEST(Lifecycle, TheStartSendsTheMailsThatWait) {
    SmtpPeer peer({"--reject-rcpt", "odmitnuty@example.cz"});
    // Port 0 means the peer did not come up, and nothing below could work without it.
    ASSERT_NE(peer.port(), 0);
    TestSystem t;
    writeBytes(t.file("Valmorka.cfg"), "[Global]\r\nSMTPServer=127.0.0.1\r\nSMTPUserName=\r\nSMTPPort=" +
                                           std::to_string(peer.port()) + "\r\n");
    t.make();
    MailJob job;
    job.senderAddress = "podpora@valmorka.example";
    job.recipients = {"majitel@example.cz"};
    job.subject = "Report - Valmorka - UZÁVĚRKA";
    job.attachedData = {{"14-23-05-MalyReportTisk.txt", "Malý report"}};
    MailJob refused = job;
    refused.recipients = {"odmitnuty@example.cz"};
    // The refused mail is kept first on purpose: the second can only arrive if the permanent
    // refusal did not stop the round.
    t->mailOutbox.keep(composeMail(refused), job.subject);
    t->mailOutbox.keep(composeMail(job), job.subject);
    RecordingHost host;
    t->lifecycle.tick(host);
    EXPECT_TRUE(peer.received(1));
    EXPECT_NE(peer.summary().find("rcpt: majitel@example.cz\n"), std::string::npos);
    // The delivered mail has left the outbox, and only the refused one remains.
    ASSERT_EQ(t->mailOutbox.count(), 1u);
    EXPECT_EQ(t->mailOutbox.list()[0].mail.recipients, std::vector<std::string>{"odmitnuty@example.cz"});
    // The cashier is told of the sending while the start is busy with it.
    EXPECT_NE(std::find(t.wait.events.begin(), t.wait.events.end(), "show Odesíláme čekající e-maily..."),
              t.wait.events.end());
}
