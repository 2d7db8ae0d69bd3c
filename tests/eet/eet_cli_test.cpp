/*
 * Runs the program's commands through runCli and checks the exit status and the exact Czech text
 * on standard output and standard error. The commands of one test share a TempDir holding the
 * settings, certificates, waiting sales and journal, so each command finds what the earlier ones
 * left and their order matters. Tests that reach the service write its loopback port into
 * Nasazeni.cfg first, then read the EetServicePeer's log to see what arrived. Across these tests
 * status 0 goes with success, 1 with a refusal or failure and 2 with arguments that cannot be
 * used.
 */
#include "store/list_file.h"
#include "store/record_file.h"
#include "support/cli_runner.h"
#include "support/eet_support.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// The text of the first element `name` of a file.
std::string elementText(const std::string& xml, const std::string& name) {
    // The space after the name keeps a longer name with the same beginning from matching, and it
    // also means that the element must have at least one attribute.
    const size_t open = xml.find("<" + name + " ");
    // For `<pkp a="b">XYZ</pkp>` the text starts just past the first '>' and ends before the next
    // '<', giving XYZ. If the element is absent, npos + 1 wraps to 0 and the result is whatever
    // precedes the first '<'.
    const size_t start = xml.find('>', open) + 1;
    return xml.substr(start, xml.find('<', start) - start);
}

} // namespace

// The signature behind PKP is deterministic, so signing the sale of a published sample with the
// same taxpayer's key must reproduce the sample's codes character for character.
TEST(EetCli, CodesOfTheOfficialSamples) {
    TempDir dir;
    for (const char* dic : {"CZ00000019", "CZ1212121218", "CZ683555118"}) {
        const std::string sample =
            readBytes(playground(std::string("requests/") + dic + ".v3.valid.v3.1.1.xml"));
        // These values repeat the sale in the sample file. A change to any signed one gives
        // another PKP, and with it another BKP.
        const CliResult r = runCli(
            dir, {"eet", "codes", "--cert",
                  playground(std::string("certs/EET_CA1_Playground-") + dic + ".p12").string(), "--password",
                  "eet", "--dic", dic, "--provozovna", "141", "--pokladna", "1patro-vpravo", "--cislo",
                  "141-18543-05", "--datum", "2019-08-11T15:36:14+02:00", "--celkem", "236,00"});
        ASSERT_EQ(r.status, 0) << dic << ": " << r.err;
        EXPECT_EQ(r.out, "PKP: " + elementText(sample, "pkp") + "\nBKP: " + elementText(sample, "bkp") + "\n")
            << dic;
    }
    // A wrong password is a failure of the work, status 1, and the message does not repeat the
    // password.
    const auto wrong =
        runCli(dir, {"eet", "codes", "--cert", playground("certs/EET_CA1_Playground-CZ00000019.p12").string(),
                     "--password", "spatne", "--dic", "CZ00000019", "--provozovna", "141", "--pokladna", "1",
                     "--cislo", "1", "--datum", "2019-08-11T15:36:14+02:00", "--celkem", "1"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "Chyba: Chybný privátní certifikát.\n");
    // The certificate is just "x", yet the status is 2 and not 1: a date in the wrong form is
    // turned down as a mistake in the arguments.
    const auto badDate = runCli(dir, {"eet", "codes", "--cert", "x", "--password", "eet", "--dic",
                                      "CZ00000019", "--provozovna", "141", "--pokladna", "1", "--cislo", "1",
                                      "--datum", "11.08.2019 15:36", "--celkem", "1"});
    EXPECT_EQ(badDate.status, 2);
}

TEST(EetCli, VerifyTellsWhetherTheAnswerIsSigned) {
    TempDir dir;
    const std::string trusted = playground("certs/2qca16_rsa.der").string();
    const std::string root = playground("certs/rca15_rsa.der").string();
    // Extra options go behind the file name, so each call below differs only in the answer and in
    // how the check is set up.
    const auto verify = [&](const char* file, std::vector<std::string> extra) {
        std::vector<std::string> args{"eet", "verify", playground(std::string("responses/") + file).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runCli(dir, args);
    };
    // The moment of the check is fixed with --at because the certificate that signed this answer
    // has expired since; the same file is refused further down without it.
    const auto valid = verify("signed-confirmation-2021.xml",
                              {"--at", "2021-09-27T12:00:00", "--trusted", trusted, "--root", root});
    EXPECT_EQ(valid.status, 0) << valid.err;
    EXPECT_EQ(valid.out, "FIK: 19468188-f3a0-47a3-932a-46bcf8ef4041-fa\nPodpis odpovědi je platný.\n");

    // The data directory's certificates by default.
    writeBytes(dir / "Cert" / "trusted_CA_prod.der", readBytes(trusted));
    // These two names are where verify looks when --trusted and --root are not given, so the next
    // call passes on the same certificates without naming them.
    writeBytes(dir / "Cert" / "trusted_CA_prod_ROOT.der", readBytes(root));
    EXPECT_EQ(verify("signed-confirmation-2021.xml", {"--at", "2021-09-27T12:00:00"}).status, 0);

    // Without --at the expired certificate counts. Standard output must stay empty, so that no FIK
    // is shown from an answer that was not accepted.
    const auto expired = verify("signed-confirmation-2021.xml", {});
    EXPECT_EQ(expired.status, 1);
    EXPECT_EQ(expired.out, "");
    EXPECT_NE(expired.err.find("certificate has expired"), std::string::npos) << expired.err;
    for (const char* tampered : {"tampered-3.xml", "tampered-4.xml", "tampered-5.xml", "tampered-6.xml"})
        EXPECT_EQ(verify(tampered, {"--at", "2021-09-27T12:00:00"}).status, 1) << tampered;
    // An error answer is understood even though it carries no signature. Its text goes to standard
    // output, but the status is still 1 because nothing was confirmed.
    const auto error = verify("unsigned-error.xml", {"--at", "2021-09-27T12:00:00"});
    EXPECT_EQ(error.status, 1);
    EXPECT_EQ(error.out,
              "Chyba : -1 - Docasna technicka chyba zpracovani – odeslete prosim datovou zpravu pozdeji\n");

    // With the default certificates gone, the trusted one is reported as missing.
    std::filesystem::remove_all(dir / "Cert");
    const auto noCerts = verify("signed-confirmation-2021.xml", {});
    EXPECT_EQ(noCerts.status, 1);
    EXPECT_NE(noCerts.err.find("Nenalezen soubor TrustedCertFile"), std::string::npos);
    // Naming one certificate of the pair without the other is a mistake in the arguments, hence 2.
    EXPECT_EQ(verify("signed-confirmation-2021.xml", {"--trusted", trusted}).status, 2);
}

namespace {

// A data directory that registers its sales with the fake EET service on `port` of loopback.
void setUpEetShop(const TempDir& dir, int port) {
    // EETKonec=0 lifts the built-in end of the registration; without it a send is refused, as the
    // table in SendSaysWhyNoSaleIsRegistered shows.
    writeBytes(dir / "Nasazeni.cfg", "[Global]\r\nEETHostTest=127.0.0.1:" + std::to_string(port) +
                                         "\r\nExtraCAFile=" + peerCert("ca.pem") + "\r\nEETKonec=0\r\n");
    writeBytes(dir / "Cert" / "trusted_CA_prod_ROOT.der", readBytes(eetTestCert("root.der")));
    writeBytes(dir / "Cert" / "trusted_CA_prod.der", readBytes(eetTestCert("intermediate.der")));
    // ASSERT_EQ needs a function returning void, and a failure here ends this helper but not the
    // test that called it.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"PouzivatEET", "1"},
             {"Testovaci", "1"},
             {"EETCertUser", eetTestCert("taxpayer.p12").string()},
             {"EETCertUserPass", "eet"},
             {"EETDic", "CZ1212121218"},
             {"EETIDProvozovny", "273"}})
        ASSERT_EQ(runCli(dir, {"config", "set", key, value}).status, 0) << key;
}

} // namespace

TEST(EetCli, SendRegistersOneSaleAndTheQueueSendsWhatWaits) {
    TimeZone prague("Europe/Prague");
    TempDir dir;
    TempDir home;
    // A fresh directory keeps the user's own configuration out of the run.
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    // The port is chosen before anything listens on it: the first send must fail to connect, and
    // the service started later must take the same port because Nasazeni.cfg already names it.
    const int port = unusedPort();
    setUpEetShop(dir, port);

    // The failed sale still uses up receipt number 1 and gets its BKP, so a receipt can be issued
    // without a FIK.
    const CliResult unreachable = runCli(dir, {"eet", "send", "--celkem", "105,50"});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_TRUE(unreachable.out.starts_with("Číslo účtenky: 1\nBKP: ")) << unreachable.out;
    EXPECT_NE(unreachable.out.find("\nErrorCode: -1\nChybaPopis: Nelze se připojit k serveru 127.0.0.1."),
              std::string::npos)
        << unreachable.out;
    EXPECT_EQ(unreachable.err, "Tržba čeká ve frontě EET na další odeslání.\n");
    EXPECT_NE(unreachable.out.find("\nUserCertValidTo: "), std::string::npos) << unreachable.out;
    const CliResult listed = runCli(dir, {"eet", "queue"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(listed.out.starts_with("Čeká tržeb: 1\nÚčtenka 1, ")) << listed.out;
    EXPECT_NE(listed.out.find(", 105.50 Kč, pokusů: 1 (Nelze se připojit"), std::string::npos) << listed.out;
    // libcurl's English stays out of the Czech sentence, on a line of its own.
    EXPECT_NE(listed.out.find("\n    Technické podrobnosti: "), std::string::npos) << listed.out;
    // "(Failed" would mean that the library's message had slipped into the brackets of the Czech
    // sentence.
    EXPECT_EQ(listed.out.find("(Failed"), std::string::npos) << listed.out;
    EXPECT_NE(unreachable.out.find("\nTechnické podrobnosti: "), std::string::npos) << unreachable.out;

    EetServicePeer service("ok", port);
    ASSERT_EQ(service.port(), port);
    const CliResult resent = runCli(dir, {"eet", "queue", "--resend"});
    EXPECT_EQ(resent.status, 0);
    EXPECT_EQ(resent.out, "Potvrzeno: 1, bez FIK: 0\nČeká tržeb: 0\n");
    // The waiting sale kept number 1, so this one gets 2. A negative amount is a valid sale.
    const CliResult sent = runCli(dir, {"eet", "send", "--celkem", "-20"});
    EXPECT_EQ(sent.status, 0) << sent.out;
    EXPECT_TRUE(sent.out.starts_with("Číslo účtenky: 2\nFIK: ")) << sent.out;
    const auto log = service.requests();
    ASSERT_EQ(log.size(), 2u);
    // The flag before the receipt number tells a first sending: false for the sale resent from the
    // queue, true for the one that went straight through.
    EXPECT_NE(log[0].find(" false 1 105.50 ok"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find(" true 2 -20.00 ok"), std::string::npos) << log[1];
    EXPECT_EQ(runCli(dir, {"eet", "send", "--celkem", "dvacet"}).status, 2);
}

TEST(EetCli, SendSaysWhyNoSaleIsRegistered) {
    // The reason depends on both the deployment file and PouzivatEET. 4102441200 is 23:00 UTC on
    // 31 December 2099, which is midnight of 1 January 2100 in Prague, the moment the second
    // message names; hence the fixed time zone below.
    const struct {
        const char* deployment; // Nasazeni.cfg's keys; nullptr: the built-in moments
        const char* used;
        const char* err;
    } cases[] = {
        {"EET2Od=0", "1", "EET se již nepoužívá: evidence tržeb skončila (EETKonec v Nasazeni.cfg).\n"},
        {"EET2Od=4102441200", "1",
         "EET se nyní nepoužívá: evidence tržeb skončila (EETKonec v Nasazeni.cfg), EET 2.0 začne 1. 1. 2100 "
         "0:00 "
         "(EET2Od v Nasazeni.cfg).\n"},
        {"EETKonec=0", "0", "EET se nepoužívá (PouzivatEET v nastavení).\n"},
        {nullptr, "0", "EET se nepoužívá (PouzivatEET v nastavení).\n"},
    };
    TimeZone prague("Europe/Prague");
    for (const auto& c : cases) {
        // A new directory for each case keeps the previous Nasazeni.cfg and setting from leaking
        // into it.
        TempDir dir;
        if (c.deployment)
            writeBytes(dir / "Nasazeni.cfg", std::string("[Global]\r\n") + c.deployment + "\r\n");
        ASSERT_EQ(runCli(dir, {"config", "set", "PouzivatEET", c.used}).status, 0);
        const CliResult r = runCli(dir, {"eet", "send", "--celkem", "10", "--offline"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err) << (c.deployment ? c.deployment : "-") << " " << c.used;
    }
}

// The printer fails after the sale went to the service: the sale is closed once, with one receipt
// number, and the receipt can be printed again.
TEST(EetCli, PayAndStornoWhoseReceiptDoesNotPrintAreRegisteredAndClosedOnce) {
    TimeZone prague("Europe/Prague");
    TempDir dir;
    TempDir home;
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    EetServicePeer service;
    ASSERT_NE(service.port(), 0);
    setUpEetShop(dir, service.port());
    ASSERT_EQ(runCli(dir, {"config", "set", "TiskUctenky", "1"}).status, 0);
    writeBytes(dir / "SkladoveKarty" / "R1.dat", "[Global]\r\nJmeno=Rohlík\r\nCena=3,5\r\nSkladem=10\r\n");
    // The missing parent directory makes the printing fail while the sale itself can go through.
    const std::string nowhere = (dir / "chybi" / "tisk.txt").string(); // no such directory
    // A journal that does not exist yet reads as an empty list, so the sizes below count the
    // closed accounts.
    const auto journal = [&] {
        return readListFile(dir / "Reports" / "NextReport.dat").value_or(std::vector<std::string>{});
    };
    // ePor holds the next receipt number: 2 after the first sale, 3 after the storno. A number
    // used twice or skipped would show here.
    const auto ePor = [&] { return runCli(dir, {"config", "get", "ePor"}).out; };

    ASSERT_EQ(runCli(dir, {"till", "add", "R1", "2"}).status, 0);
    const CliResult paid = runCli(dir, {"--print-to", nowhere, "till", "pay"});
    // Status 1 reports the printing only; the checks below prove that the account was closed.
    EXPECT_EQ(paid.status, 1);
    EXPECT_NE(paid.err.find("Účtenku se nepodařilo vytisknout.\nChyba: Nelze zapsat do souboru " + nowhere),
              std::string::npos)
        << paid.err;
    EXPECT_NE(paid.err.find("\nTržba je zaevidována v EET a účet je uzavřen. Až bude tiskárna připravena, "
                            "vytiskněte účtenku tlačítkem „Tisk posl. účtenky“.\n"),
              std::string::npos)
        << paid.err;
    EXPECT_EQ(journal().size(), 1u);
    EXPECT_EQ(ePor(), "2\n");
    EXPECT_EQ(runCli(dir, {"till", "show"}).out, "Celkem: 0Kč\n");

    ASSERT_EQ(runCli(dir, {"till", "add", "R1"}).status, 0);
    const CliResult storno = runCli(dir, {"--print-to", nowhere, "till", "storno"});
    EXPECT_EQ(storno.status, 1);
    EXPECT_NE(storno.err.find("\nStorno je zaevidováno v EET a účet je uzavřen."), std::string::npos)
        << storno.err;
    EXPECT_EQ(journal().size(), 2u);
    EXPECT_EQ(ePor(), "3\n");
    // From 10 pieces the sale took 2 and the storno returned 1, which leaves 9.
    EXPECT_EQ(RecordFile(dir / "SkladoveKarty" / "R1.dat").readText("Global", "Skladem", ""), "9");

    const auto log = service.requests();
    ASSERT_EQ(log.size(), 2u);
    // Two pieces at 3.50 make 7.00, and the storno of one makes -3.50. Exactly two requests mean
    // that the failed printing sent nothing again.
    EXPECT_NE(log[0].find(" true 1 7.00 ok"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find(" true 2 -3.50 ok"), std::string::npos) << log[1];

    const auto printed = dir / "tisk.txt";
    // The last receipt is the storno, and its FIK must have been stored although the first
    // printing failed.
    ASSERT_EQ(runCli(dir, {"--print-to", printed.string(), "receipt", "reprint"}).status, 0);
    EXPECT_NE(readBytes(printed).find("*** !!! STORNO ÚČET !!! ***"), std::string::npos);
    EXPECT_NE(readBytes(printed).find("FIK: "), std::string::npos);
}
