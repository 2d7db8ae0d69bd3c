/*
 * Sends mail to an SMTP peer process on loopback and checks both what the peer received and the
 * Czech status text left in StavEmailu. Most tests start a peer, build a MailFixture on its port,
 * send, and then read the peer's summary, event log or saved parts, which are numbered from 1 by
 * message. The last tests fill a MailJob instead and pass it to deliverMail or to BackgroundMail,
 * to check how long a stalled delivery may last and in which order queued mails go out.
 */
#include "mail/background_mail.h"
#include "mail/mail_sender.h"
#include "store/encoding.h"
#include "store/list_file.h"
#include "support/peer_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// A sender with its transport and a temporary directory. The directory is also where the HTML
// header and footer are looked up, so a file written for one fixture cannot leak into the mail of
// another. The account gets only a server and a port; tests that log in fill in the rest before
// sending.
struct MailFixture {
    TempDir dir;
    MailSender sender;
    MailTransport transport;

    explicit MailFixture(int port) {
        transport.account.server = "127.0.0.1";
        transport.account.port = port;
        transport.htmlDir = dir.path();
    }
    bool send(const std::string& to, const std::string& subject = "Valmorka - TEST",
              const std::string& plain = "Zkušební text", const std::string& html = "<b>Zkouška</b>") {
        // Addresses and names are filled in step, one name for each address. Clearing first keeps
        // a second send on the same fixture from adding to the recipients of the first.
        sender.clearLists();
        sender.Prijemci.push_back(to);
        sender.JmenaPrijemcu.push_back("Valmorka");
        return sender.OdeslatEmail(transport, "Valmorka", "podpora@example.cz", subject, plain, html);
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Swaps the two bytes of each UTF-16 unit: Č, U+010C, goes from 0C 01 to 01 0C. Surrogate pairs
// need no extra care, because the order of the two units is the same in both byte orders. Writing
// the bound as i + 1 < size keeps an empty string from underflowing.
std::string utf16Be(const std::string& utf8) {
    std::string le = utf8ToUtf16Le(utf8);
    for (size_t i = 0; i + 1 < le.size(); i += 2)
        std::swap(le[i], le[i + 1]);
    return le;
}

} // namespace

TEST(MailSender, OneMessageWithBothAlternativesAndTheAttachmentsInOrder) {
    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    MailFixture f(peer.port());
    // The last footer line has no line break here, yet the HTML expected below ends in CR LF: the
    // sender adds it.
    writeBytes(f.dir / "HTMLPaticka.htm", "<hr>\r\n<i>Podpis</i>");
    writeBytes(f.dir / "LastReceipt.txt", "Firma, s.r.o.\r\nCelkem: 99,99Kč\r\n");
    std::string binary;
    // As 7 and 256 share no factor, the bytes run through all 256 values, NUL, CR and LF included,
    // so an attachment treated as text on the way would no longer match.
    for (int i = 0; i < 5000; ++i)
        binary += static_cast<char>(i * 7 % 256);
    writeBytes(f.dir / "Report.pdf", binary);

    f.sender.clearLists();
    f.sender.Prijemci.push_back("obchod@example.cz");
    f.sender.JmenaPrijemcu.push_back("Valmorka");
    // Chybi.csv is never created. The mail still succeeds and the status counts all three listed
    // names, while the message carries parts for the two existing files only, in list order.
    f.sender.Prilohy = {(f.dir / "LastReceipt.txt").string(), (f.dir / "Chybi.csv").string(),
                        (f.dir / "Report.pdf").string()};
    ASSERT_TRUE(f.sender.OdeslatEmail(f.transport, "Valmorka", "podpora@example.cz", "Valmorka - ÚČTENKA",
                                      "Účtenka", "<b>Poslední účtenka je v příloze.</b>"))
        << f.sender.StavEmailu;
    EXPECT_EQ(f.sender.StavEmailu, "OK: Příjemců: 1 Příloh: 3");

    const std::string s = peer.summary();
    // The part lines form a single string, so their order is checked as well, and also that
    // nothing stands between them, such as a part for the missing file.
    for (const char* line :
         {"mail_from: podpora@example.cz\n", "rcpt: obchod@example.cz\n", "auth: none\n",
          "subject: Valmorka - ÚČTENKA\n", "from: Valmorka <podpora@example.cz>\n",
          "reply-to: Valmorka <podpora@example.cz>\n", "to: Valmorka <obchod@example.cz>\n",
          "x-mailer: Bralix\n", "date-parses: yes\n", "message-id: yes\n",
          "part: multipart/mixed - - -\n"
          "part: multipart/alternative - - -\n"
          "part: text/plain utf-8 - -\n"
          "part: text/html utf-8 - -\n"
          "part: text/plain utf-8 attachment LastReceipt.txt\n"
          "part: application/pdf - attachment Report.pdf\n"
          "defects: 0\n"})
        EXPECT_TRUE(contains(s, line)) << line << "\nin\n" << s;
    EXPECT_EQ(peer.file("1.plain"), "Účtenka");
    // No header file: the caller's HTML, then the footer's lines, each ending in CR LF.
    EXPECT_EQ(peer.file("1.html"), "<b>Poslední účtenka je v příloze.</b><hr>\r\n<i>Podpis</i>\r\n");
    EXPECT_EQ(peer.file("1.att1"), readBytes(f.dir / "LastReceipt.txt"));
    EXPECT_EQ(peer.file("1.att2"), binary);
}

TEST(MailSender, EmptyTextLongCzechSubjectAndNamesStillMakeAWellFormedMessage) {
    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    MailFixture f(peer.port());
    const std::string subject =
        "Uzávěrka – přehled tržeb, pohybů zboží a stavu skladu za měsíc říjen: žluťoučký kůň";
    f.sender.clearLists();
    f.sender.Prijemci.push_back("jana@example.cz");
    // A comma separates addresses in a mail header, so without quotes this name would break the
    // recipient in two. The quotation marks in the sender's name below must in turn be escaped
    // with backslashes.
    f.sender.JmenaPrijemcu.push_back("Jana Nováková, účetní");
    // Both texts are empty, yet both alternatives must still be present in the message.
    ASSERT_TRUE(
        f.sender.OdeslatEmail(f.transport, "Obchod \"U Lípy\"", "podpora@example.cz", subject, "", ""))
        << f.sender.StavEmailu;
    const std::string s = peer.summary();
    EXPECT_TRUE(contains(s, "subject: " + subject + "\n")) << s;
    EXPECT_TRUE(contains(s, "to: \"Jana Nováková, účetní\" <jana@example.cz>\n")) << s;
    EXPECT_TRUE(contains(s, "from: \"Obchod \\\"U Lípy\\\"\" <podpora@example.cz>\n")) << s;
    // Without attachments the alternatives are the outermost part; there is no multipart/mixed
    // around them as in the test above.
    EXPECT_TRUE(contains(
        s, "part: multipart/alternative - - -\npart: text/plain utf-8 - -\npart: text/html utf-8 - -\n"
           "defects: 0\n"))
        << s;
    // Header lines stay within the line limit of mail.
    for (const auto& line : splitLines(peer.file("1.eml")))
        EXPECT_LE(line.size(), 998u);
}

TEST(MailSender, HeaderAndFooterFilesInEveryEncoding) {
    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    // Every character here, the dash included, exists in Windows-1250, so the four files hold the
    // same text and must all give the same HTML. The last line has no line break; the one expected
    // before the caller's HTML is added by the sender.
    const std::string header = "Hlavička – ěščřžýáíé\r\n<p>druhý řádek</p>";
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"Windows-1250", utf8ToCp1250(header)},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + header},
        {"UTF-16LE with BOM", "\xFF\xFE" + utf8ToUtf16Le(header)},
        {"UTF-16BE with BOM", "\xFE\xFF" + utf16Be(header)},
    };
    // One peer serves all four mails and numbers them on, while each file gets a fresh fixture.
    // The third encoding is therefore read from 3.html.
    int n = 0;
    for (const auto& file : files) {
        MailFixture f(peer.port());
        writeBytes(f.dir / "HTMLHlavicka.htm", file.bytes);
        ASSERT_TRUE(f.send("obchod@example.cz", "x", "x", "<b>Text</b>"))
            << file.name << ": " << f.sender.StavEmailu;
        EXPECT_EQ(peer.file(std::to_string(++n) + ".html"), header + "\r\n<b>Text</b>") << file.name;
    }
}

TEST(MailSender, LogsInOnlyWithAUserNameAndOnlyWithLogin) {
    // A login takes place only when a user name is set and the server offers LOGIN. In the other
    // three rows the mail is still delivered, without authentication, so a missing mechanism is
    // not an error.
    const struct {
        const char* name;
        std::vector<std::string> server;
        std::string user;
        std::string expectedAuth;
    } cases[] = {
        {"login offered, user set", {"--auth", "uzivatel:heslo"}, "uzivatel", "auth: LOGIN uzivatel\n"},
        {"login offered, no user", {"--auth", "uzivatel:heslo"}, "", "auth: none\n"},
        {"only PLAIN offered",
         {"--auth", "uzivatel:heslo", "--exclude-mechanism", "LOGIN"},
         "uzivatel",
         "auth: none\n"},
        {"no AUTH offered", {}, "uzivatel", "auth: none\n"},
    };
    for (const auto& c : cases) {
        SmtpPeer peer(c.server);
        ASSERT_NE(peer.port(), 0) << c.name;
        MailFixture f(peer.port());
        f.transport.account.userName = c.user;
        f.transport.account.password = "heslo";
        f.transport.account.allowPlainLogin = true; // these servers speak no TLS
        ASSERT_TRUE(f.send("obchod@example.cz")) << c.name << ": " << f.sender.StavEmailu;
        EXPECT_TRUE(contains(peer.summary(), c.expectedAuth)) << c.name << "\n" << peer.summary();
    }
}

// With a user name the password goes only over TLS, unless the shop allowed otherwise.
TEST(MailSender, APasswordGoesOnlyOverAnEncryptedConnection) {
    // A STARTTLS that is offered and then refused counts the same as none offered: the send fails
    // rather than going on in the clear. Only allowPlain changes that.
    const struct {
        const char* name;
        std::vector<std::string> server;
        bool allowPlain;
        bool sent;
    } cases[] = {
        {"no STARTTLS offered", {"--auth", "uzivatel:heslo"}, false, false},
        {"STARTTLS answered with 454",
         {"--starttls", peerCert("server.pem"), peerCert("server.key"), "--refuse-starttls", "--auth",
          "uzivatel:heslo"},
         false,
         false},
        {"no STARTTLS, plain login allowed", {"--auth", "uzivatel:heslo"}, true, true},
    };
    for (const auto& c : cases) {
        SmtpPeer peer(c.server);
        ASSERT_NE(peer.port(), 0) << c.name;
        MailFixture f(peer.port());
        f.transport.account.userName = "uzivatel";
        f.transport.account.password = "heslo";
        f.transport.account.allowPlainLogin = c.allowPlain;
        // The authority is known in all rows, so a refusal here cannot come from a certificate
        // that fails to verify.
        f.transport.tls.extraCaFile = peerCert("ca.pem");
        EXPECT_EQ(f.send("obchod@example.cz"), c.sent) << c.name << ": " << f.sender.StavEmailu;
        if (!c.sent) {
            EXPECT_TRUE(contains(f.sender.StavEmailu,
                                 "nenabízí šifrované spojení a přihlášení bez šifrování není "
                                 "povoleno"))
                << c.name << ": " << f.sender.StavEmailu;
            // The status text alone would not prove that the password stayed at home. The peer's
            // log must show that no AUTH command arrived, and no message either.
            EXPECT_FALSE(contains(peer.events(), "AUTH")) << c.name << ": " << peer.events();
            EXPECT_FALSE(peer.received()) << c.name;
        }
    }
}

TEST(MailSender, StartTlsWhenOfferedWithTheCertificateVerified) {
    SmtpPeer peer(
        {"--starttls", peerCert("server.pem"), peerCert("server.key"), "--auth", "uzivatel:tajne heslo"});
    ASSERT_NE(peer.port(), 0);
    MailFixture f(peer.port());
    // Plain login is not allowed here, so the password may go out only because the connection is
    // encrypted by then.
    f.transport.account.userName = "uzivatel";
    f.transport.account.password = "tajne heslo";
    f.transport.tls.extraCaFile = peerCert("ca.pem");
    ASSERT_TRUE(f.send("obchod@example.cz")) << f.sender.StavEmailu;
    EXPECT_TRUE(contains(peer.summary(), "tls: yes\n")) << peer.summary();
    EXPECT_TRUE(contains(peer.summary(), "auth: LOGIN uzivatel\n")) << peer.summary();

    // A certificate nobody vouches for ends the dialogue before the password is sent.
    MailFixture untrusted(peer.port());
    // Only the account is copied, not the extra authority file, so this fixture has the right
    // password but no way to verify the peer's certificate.
    untrusted.transport.account = f.transport.account;
    EXPECT_FALSE(untrusted.send("obchod@example.cz"));
    EXPECT_TRUE(untrusted.sender.StavEmailu.starts_with("Certifikát serveru 127.0.0.1 nelze ověřit."))
        << untrusted.sender.StavEmailu;
    EXPECT_FALSE(contains(untrusted.sender.StavEmailu, "tajne"));
    // The log covers both connections. Its single line is the login of the first one, so the
    // second ended before AUTH.
    EXPECT_EQ(peer.events(), "AUTH LOGIN uzivatel ok\n");
}

TEST(MailSender, ImplicitTlsOnPort465) {
    SmtpPeer peer({"--port", "465", "--implicit-tls", peerCert("server.pem"), peerCert("server.key")});
    // Ports below 1024 often need special rights, and 465 may also be taken, so a failed bind
    // skips the test instead of failing it.
    if (peer.port() == 0) GTEST_SKIP() << "port 465 cannot be bound here";
    // Nothing but the port number asks for TLS from the first byte: no other setting tells the
    // sender that this peer will not begin in plain text.
    MailFixture f(465);
    f.transport.tls.extraCaFile = peerCert("ca.pem");
    ASSERT_TRUE(f.send("obchod@example.cz")) << f.sender.StavEmailu;
    EXPECT_TRUE(contains(peer.summary(), "tls: yes\n"));
}

TEST(MailSender, FailuresGiveFalseAndSayWhy) {
    SmtpPeer rejecting({"--reject-rcpt", "nikdo@example.cz", "--auth", "uzivatel:heslo"});
    SmtpPeer closing({"--close-at", "DATA"});
    ASSERT_NE(rejecting.port(), 0);
    ASSERT_NE(closing.port(), 0);
    // The rows with a bad recipient address use this port as well. They must report the address
    // and not a failed connection, which shows that addresses are checked before connecting.
    const int nobody = unusedPort();
    // The rows run from refusals by the server, through lost or impossible connections, to
    // settings rejected on this side. Each row gets its own fixture, but the two peers are shared.
    const struct {
        const char* name;
        int port;
        std::string server;
        std::string user;
        std::string password;
        std::string recipient;
        std::string status; // its beginning
    } cases[] = {
        {"rejected recipient", rejecting.port(), "127.0.0.1", "", "", "nikdo@example.cz",
         "Server odmítl příjemce: 550 5.1.1 <nikdo@example.cz>: Recipient address rejected: User unknown"},
        {"refused login", rejecting.port(), "127.0.0.1", "uzivatel", "spatne-heslo", "obchod@example.cz",
         "Server odmítl přihlášení: 535 5.7.8 Authentication credentials invalid"},
        {"closed mid-dialogue", closing.port(), "127.0.0.1", "", "", "obchod@example.cz",
         "Server 127.0.0.1:" + std::to_string(closing.port()) + " ukončil spojení."},
        {"nobody listens", nobody, "127.0.0.1", "", "", "obchod@example.cz",
         "Nelze se připojit k serveru 127.0.0.1:" + std::to_string(nobody) + "."},
        {"no server set", 25, "", "", "", "obchod@example.cz", "Není nastaven SMTP server."},
        {"server with a path", 25, "smtp.example.cz/x?y@z", "", "", "obchod@example.cz",
         "Neplatný název SMTP serveru: smtp.example.cz/x?y@z"},
        {"port out of range", 70000, "127.0.0.1", "", "", "obchod@example.cz",
         "Neplatný port SMTP serveru: 70000"},
        {"command in the address", nobody, "127.0.0.1", "", "", "a@example.cz>\r\nRCPT TO:<b@example.cz",
         "Neplatná adresa příjemce: a@example.cz>  RCPT TO:<b@example.cz"},
        {"empty address", nobody, "127.0.0.1", "", "", "", "Neplatná adresa příjemce: "},
    };
    for (const auto& c : cases) {
        MailFixture f(c.port);
        f.transport.account.server = c.server;
        f.transport.account.userName = c.user;
        f.transport.account.password = c.password;
        f.transport.account.allowPlainLogin = true; // the peers here speak no TLS
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(f.send(c.recipient)) << c.name;
        // A failure must come promptly; none of these rows may sit waiting for a time limit to run
        // out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
        // In the row with a command in the address, CR and LF each turn into a space, which is why
        // two spaces stand before RCPT in the expected text. The line break can then neither start
        // a new SMTP command nor split the status.
        EXPECT_TRUE(f.sender.StavEmailu.starts_with(c.status)) << c.name << ": " << f.sender.StavEmailu;
        // Three rows use this port, and the recipient singles out the one that gets as far as
        // connecting.
        if (c.port == nobody && c.server == "127.0.0.1" && c.recipient == "obchod@example.cz") {
            // libcurl's English detail stands apart, after the Czech sentence.
            EXPECT_TRUE(f.sender.StavEmailu.starts_with(c.status + "\nTechnické podrobnosti: "))
                << f.sender.StavEmailu;
        }
        // A search for an empty password would succeed in any text, so only rows with a password
        // are checked for leaking it.
        if (!c.password.empty()) {
            EXPECT_FALSE(contains(f.sender.StavEmailu, c.password)) << c.name;
        }
    }
    EXPECT_FALSE(rejecting.received());
    EXPECT_FALSE(closing.received());
}

TEST(MailSender, AServersRefusalIsShownWithoutControlCodesAndCutShort) {
    SmtpPeer peer({"--reject-rcpt", "nikdo@example.cz", "--reject-text", "\x1b[2J\x07Nope " + std::string(3000, 'x')});
    ASSERT_NE(peer.port(), 0);
    MailFixture f(peer.port());
    EXPECT_FALSE(f.send("nikdo@example.cz"));
    // The server's answer is cut to 300 characters: "550 [2JNope " takes 12, which leaves 288
    // times x, and the ellipsis comes on top. Of the control sequence only the ESC and BEL bytes
    // are dropped; its printable rest stays.
    EXPECT_EQ(f.sender.StavEmailu, "Server odmítl příjemce: 550 [2JNope " + std::string(300 - 12, 'x') + "…");
}

TEST(MailSender, TwentyMegabyteAttachmentArrivesWhole) {
    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    MailFixture f(peer.port());
    std::string big(20 * 1024 * 1024, '\0');
    // A fixed seed and the wraparound of unsigned arithmetic give the same bytes in every run. The
    // top byte is taken because the low bits of such a generator repeat after a short period: the
    // lowest byte would start over after 256 steps.
    uint32_t x = 12345;
    for (char& c : big) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    writeBytes(f.dir / "Velka.dat", big);
    f.sender.clearLists();
    f.sender.Prijemci.push_back("obchod@example.cz");
    f.sender.JmenaPrijemcu.push_back("Valmorka");
    f.sender.Prilohy.push_back((f.dir / "Velka.dat").string());
    ASSERT_TRUE(
        f.sender.OdeslatEmail(f.transport, "Valmorka", "podpora@example.cz", "Velká příloha", "x", "x"))
        << f.sender.StavEmailu;
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 20 MB.
    EXPECT_TRUE(peer.file("1.att1") == big);
}

namespace {
// A job that can be sent as it is, with no user name and no attachments; tests add what they need.
// Recipients and names belong together by position.
MailJob jobTo(int port) {
    MailJob job;
    job.transport.account.server = "127.0.0.1";
    job.transport.account.port = port;
    job.senderAddress = "podpora@example.cz";
    job.subject = "Valmorka - TEST";
    job.plainText = "Zkouška";
    job.recipients = {"obchod@example.cz"};
    job.recipientNames = {"Valmorka"};
    return job;
}

// The peer is a separate process, so its log is polled. The text may stand anywhere in the log.
// After 10 seconds the answer is false, so a missing event fails the test instead of hanging it.
bool waitForEvent(const SmtpPeer& peer, const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (contains(peer.events(), line)) return true;
        std::this_thread::yield();
    }
    return false;
}
} // namespace

// The stall limit holds in every phase, the wait for the answer to the message's final dot included,
// however long the whole delivery may take.
TEST(MailSender, ASilentServerIsLeftAtTheStallLimitInEveryPhase) {
    // Each name is the step at which the peer stops answering; "end" is the one after the
    // message's final dot.
    for (const char* where : {"greeting", "EHLO", "MAIL", "DATA", "end"}) {
        SCOPED_TRACE(where);
        SmtpPeer peer({"--silent-at", where});
        ASSERT_NE(peer.port(), 0);
        MailJob job = jobTo(peer.port());
        job.limits = Timeouts{1000, 1000, 1000, 120000};
        const auto start = std::chrono::steady_clock::now();
        // deliverMail returns a text only on failure, so an empty result would mean that the mail
        // was accepted.
        const std::optional<std::string> failure = deliverMail(job);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->starts_with("Server 127.0.0.1:" + std::to_string(peer.port()) + " neodpovídá."))
            << *failure;
        // Makes sure the peer got to the intended step; otherwise a stall in an earlier one would
        // pass as success.
        EXPECT_TRUE(contains(peer.events(), std::string("silent at ") + where)) << peer.events();
    }
}

TEST(MailSender, AMailInTheBackgroundIsCutShortWhenTheProgramEnds) {
    SmtpPeer peer({"--silent-at", "end"});
    ASSERT_NE(peer.port(), 0);
    // Declared outside the block because the callback may still run while the queue is being
    // destroyed. It starts empty, and an empty optional does not equal false, so the last check
    // also proves that the callback was called.
    std::optional<bool> sent;
    std::chrono::steady_clock::time_point ending;
    {
        BackgroundMail background;
        background.post(jobTo(peer.port()), [&sent](bool ok) { sent = ok; });
        // Until the peer reports its silence the delivery might not have begun, and the test would
        // then end a waiting job instead of one in progress.
        ASSERT_TRUE(waitForEvent(peer, "silent at end")) << peer.events();
        EXPECT_FALSE(background.idle());
        ending = std::chrono::steady_clock::now();
    }
    // The time measured is that of the queue's destructor, which has to break off the transfer
    // rather than wait for the server.
    EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(5));
    EXPECT_EQ(sent, false);
}

TEST(MailSender, BackgroundMailsGoOneAfterAnotherAndTakeTheirAttachmentAsItWas) {
    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    BackgroundMail background;
    std::vector<bool> outcomes;
    for (const char* text : {"první", "druhá"}) {
        MailJob job = jobTo(peer.port());
        // The text travels inside the job under the same name both times. Were it a shared file,
        // the second text could replace the first before that was sent.
        job.attachedData.push_back({"LastReceipt.txt", text});
        background.post(std::move(job), [&outcomes](bool ok) { outcomes.push_back(ok); });
    }
    // The callbacks, the last outcome and the peer's files are looked at only after this wait,
    // since post returns before the mail is delivered.
    background.waitIdle();
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true}));
    ASSERT_TRUE(background.lastOutcome());
    EXPECT_EQ(background.lastOutcome()->status, "OK: Příjemců: 1 Příloh: 1");
    // The peer numbers messages as they arrive, so the first text in message 1 shows that the
    // order of posting was kept.
    EXPECT_EQ(peer.file("1.att1"), "první");
    EXPECT_EQ(peer.file("2.att1"), "druhá");
    EXPECT_TRUE(contains(peer.summary(2), "LastReceipt.txt")) << peer.summary(2);
}
