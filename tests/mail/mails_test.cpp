/*
 * Presses the program's mail buttons and pays at the till in a test system whose saved
 * configuration points at an SMTP peer, then checks the dialogs, the waiting window and the mail
 * that arrived. Answers to prompts are queued before the click, and the questions and messages are
 * recorded for checking afterwards. The buttons send before they return, whereas the mail of a
 * checkout goes out in the background and has to be waited for before its result can be read.
 */
#include "mail/mails.h"
#include "store/record_file.h"
#include "support/peer_process.h"
#include "support/test_support.h"
#include "till/checkout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// A data directory whose saved configuration points at `port` on loopback.
struct MailSystem {
    TestSystem t;
    explicit MailSystem(int port) {
        // This address turns up as the sender of the mails, so it is set apart from the shop's own
        // address in EMail, which is only proposed as a recipient.
        writeBytes(t.file("Nasazeni.cfg"), "[Global]\r\nSupportMail=podpora@valmorka.example\r\n");
        RecordFile(t.file("Valmorka.cfg")).edit([port](RecordDocument& d) {
            d.writeText("Global", "SMTPServer", "127.0.0.1");
            d.writeText("Global", "SMTPPort", std::to_string(port));
            d.writeText("Global", "SMTPUserName", "");
            d.writeText("Global", "EMail", "provozovatel@example.cz");
            d.writeText("Global", "AdresaEmailemUctenky", "uctenky@example.cz");
        });
        // The load comes after both files are written, because it is what brings the addresses
        // above into the settings in memory.
        t.make().settings.load(t.printer);
    }
    System& operator*() { return *t; }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The full course of the waiting window for one mail sent by a button. Tests compare the whole
// list, on success and on failure, so a window left open or shown twice is noticed.
const std::vector<std::string> kWaitShown{"show Probíhá odesílání e-mailu...", "repaint", "close"};

} // namespace

TEST(Mails, TestMailGoesToTheTypedAddressWithTheAccountLastSaved) {
    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    MailSystem m(peer.port());
    System& s = *m;
    // Typed on the screen but not saved: sending still uses the saved account.
    s.settings.values.SMTPServer = "jiny.server.invalid";
    s.settings.values.SMTPPort = "1";
    // The typed address differs from the proposed one, so the recipient seen by the peer tells
    // which of the two was used.
    m.t.dialogs.inputs.push_back("majitel@example.cz");
    s.mails.TestEmailuButClick();

    ASSERT_EQ(m.t.dialogs.asked.size(), 1u);
    EXPECT_EQ(m.t.dialogs.asked[0].caption, "Zadejte cílovou adresu:");
    EXPECT_EQ(m.t.dialogs.asked[0].prompt, "E-Mail");
    EXPECT_EQ(m.t.dialogs.asked[0].prefilled, "provozovatel@example.cz");
    ASSERT_EQ(m.t.dialogs.shown.size(), 1u);
    EXPECT_EQ(m.t.dialogs.shown[0].kind, MessageKind::Information);
    EXPECT_EQ(m.t.dialogs.shown[0].text, "Zpráva v pořádku odeslána. \nStav: OK: Příjemců: 1 Příloh: 0");
    EXPECT_EQ(m.t.wait.events, kWaitShown);

    const std::string summary = peer.summary();
    EXPECT_TRUE(contains(summary, "rcpt: majitel@example.cz\n")) << summary;
    EXPECT_TRUE(contains(summary, "from: Valmorka <podpora@valmorka.example>\n")) << summary;
    EXPECT_TRUE(contains(summary, "subject: Valmorka - TEST\n")) << summary;
    EXPECT_FALSE(contains(summary, "attachment")) << summary;
    EXPECT_EQ(peer.file("1.plain"), "Zkušební test pro ověření správnosti nastavení SMTP.");
    EXPECT_EQ(
        peer.file("1.html"),
        "<b>Pokud čtete tuto zprávu, pak máte správně nastaveno odesílání pošty v programu Valmorka.</b>");
}

TEST(Mails, FailedTestMailShowsTheErrorAndClosesTheWaitingWindow) {
    const int nobody = unusedPort();
    MailSystem m(nobody);
    m.t.dialogs.inputs.push_back(std::nullopt); // cancel keeps the proposed address
    (*m).mails.TestEmailuButClick();
    ASSERT_EQ(m.t.dialogs.shown.size(), 1u);
    // Cancelling the prompt does not cancel the mail: the error speaks of a failed connection, so
    // sending was attempted.
    EXPECT_EQ(m.t.dialogs.shown[0].kind, MessageKind::Error);
    EXPECT_TRUE(m.t.dialogs.shown[0].text.starts_with(
        "Zpráva NEBYLA odeslána! \nChyba: Nelze se připojit k serveru "))
        << m.t.dialogs.shown[0].text;
    EXPECT_EQ(m.t.wait.events, kWaitShown);
}

TEST(Mails, ReceiptMailAttachesTheLastReceiptWhenThereIsOneAndShowsNoMessage) {
    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    MailSystem m(peer.port());
    System& s = *m;
    // The receipt address is in force as soon as it is typed.
    s.settings.values.AdresaEmailemUctenky = "pokladna@example.cz";
    writeBytes(m.t.file("LastReceipt.txt"), "Firma, s.r.o.\r\n");
    EXPECT_TRUE(s.mails.OdeslatUcetEmailemButClick()) << s.mail.StavEmailu;
    EXPECT_EQ(s.mail.StavEmailu, "OK: Příjemců: 1 Příloh: 1");
    // The outcome has three states: true, false, and empty while it is not known.
    EXPECT_EQ(s.mail.receiptMailSent.get(), true);
    std::string summary = peer.summary(1);
    EXPECT_TRUE(contains(summary, "rcpt: pokladna@example.cz\n")) << summary;
    EXPECT_TRUE(contains(summary, "subject: Valmorka - ÚČTENKA\n")) << summary;
    EXPECT_TRUE(contains(summary, "part: text/plain windows-1250 attachment LastReceipt.txt\n")) << summary;
    EXPECT_EQ(peer.file("1.plain"), "Účtenka");
    EXPECT_EQ(peer.file("1.html"), "<b>Poslední účtenka je v příloze.</b>");
    EXPECT_EQ(peer.file("1.att1"), "Firma, s.r.o.\r\n");

    // A missing receipt is no failure: the same mail goes out with no attachment and the click
    // still returns true.
    std::filesystem::remove(m.t.file("LastReceipt.txt"));
    EXPECT_TRUE(s.mails.OdeslatUcetEmailemButClick());
    EXPECT_EQ(s.mail.StavEmailu, "OK: Příjemců: 1 Příloh: 0");
    EXPECT_FALSE(contains(peer.summary(2), "attachment"));
    EXPECT_TRUE(m.t.dialogs.shown.empty());

    // A second system with nobody listening on its port. The failure is seen in the return value
    // and in receiptMailSent, and the waiting window closes all the same.
    MailSystem down(unusedPort());
    EXPECT_FALSE((*down).mails.OdeslatUcetEmailemButClick());
    EXPECT_EQ((*down).mail.receiptMailSent.get(), false);
    EXPECT_EQ(down.t.wait.events, kWaitShown);
}

TEST(Mails, LastReceiptMailUsesTheFirstHeaderLine) {
    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    MailSystem m(peer.port());
    System& s = *m;
    // Changed in memory only and never saved, yet it becomes both the subject and the end of the
    // plain text.
    s.settings.values.UcetHlavickaRadek[0] = "Potraviny U Lípy";
    writeBytes(m.t.file("LastReceipt.txt"), "Potraviny U Lípy\r\n");
    // Cancel again keeps the proposed address, which here is the one for receipts and not the
    // shop's own.
    m.t.dialogs.inputs.push_back(std::nullopt);
    s.mails.AdvSmoothButton1Click();
    ASSERT_EQ(m.t.dialogs.asked.size(), 1u);
    EXPECT_EQ(m.t.dialogs.asked[0].prefilled, "uctenky@example.cz");
    EXPECT_EQ(m.t.dialogs.texts(),
              (std::vector<std::string>{"Zpráva v pořádku odeslána. \nStav: OK: Příjemců: 1 Příloh: 1"}));
    const std::string summary = peer.summary();
    EXPECT_TRUE(contains(summary, "rcpt: uctenky@example.cz\n")) << summary;
    EXPECT_TRUE(contains(summary, "subject: Potraviny U Lípy\n")) << summary;
    EXPECT_EQ(peer.file("1.plain"), "Valmorka - Účet - Potraviny U Lípy");
    EXPECT_EQ(peer.file("1.html"), "Váš účet je přiložen jako příloha této zprávy.");
    EXPECT_EQ(m.t.wait.events, kWaitShown);
}

TEST(Mails, PayingMailsTheReceiptWhenEveryReceiptIsMailedAndStornoDoesNot) {
    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    MailSystem m(peer.port());
    System& s = *m;
    s.settings.values.PosilatUctenkyEmailem = true;
    s.till.selectAccount(1);
    s.checkout.ZaplacenoButClick();
    // Taken as the checkout left it, to be compared byte for byte with the attachment.
    const std::string receipt = readBytes(m.t.file("LastReceipt.txt"));
    // ZaplacenoButClick does not wait for delivery, so without this line the peer might not have
    // the message yet.
    s.mails.waitForBackgroundMail();
    ASSERT_TRUE(peer.received(1));
    EXPECT_EQ(s.mail.receiptMailSent.get(), true);
    EXPECT_TRUE(contains(peer.summary(1), "rcpt: uctenky@example.cz\n"));
    EXPECT_EQ(peer.file("1.att1"), receipt);
    // A mail in the background must not open the waiting window; the buttons above do.
    EXPECT_EQ(std::count(m.t.wait.events.begin(), m.t.wait.events.end(), kWaitShown[0]), 0);
    s.checkout.StornoButClick();
    // Waiting again gives a mail wrongly queued by the Storno time to arrive, so that its absence
    // means something.
    s.mails.waitForBackgroundMail();
    EXPECT_FALSE(peer.received(2));
}

// A server that never answers the message's end holds neither the sale nor the next one.
TEST(Mails, TheReceiptMailOfACheckoutNeverHoldsTheTill) {
    // The peer takes the whole message but never confirms it, so the first mail cannot finish
    // while the test runs.
    SmtpPeer peer({"--silent-at", "end"});
    ASSERT_NE(peer.port(), 0);
    MailSystem m(peer.port());
    System& s = *m;
    s.settings.values.PosilatUctenkyEmailem = true;
    s.till.selectAccount(1);
    s.checkout.ZaplacenoButClick();
    EXPECT_FALSE(s.mail.receiptMailSent.get()); // not known yet
    s.till.selectAccount(2);
    // The first mail is still unfinished at this point. If a checkout waited for earlier mails,
    // this call would be stuck behind it.
    s.checkout.ZaplacenoButClick();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!contains(peer.events(), "silent at end") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(contains(peer.events(), "silent at end"));
    // Even now that the peer has the whole message, the outcome stays empty: without the server's
    // confirmation the mail counts neither as sent nor as failed.
    EXPECT_FALSE(s.mail.receiptMailSent.get());
}
