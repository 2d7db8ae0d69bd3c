// valmorka-cli under EET 2.0: send, queue, request and verify, and the settings that cannot be sent.
#include "eet/eet_transport.h"
#include "net/http_client.h"
#include "ports/child_process.h"
#include "store/record_file.h"
#include "support/cli_runner.h"
#include "support/eet_support.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Points the configuration directory at an empty temporary one, replacing a value already set, so
// a user's own configuration does not reach the test. The directory lives as long as the object,
// which therefore has to outlast the runs of the program.
struct Home {
    TempDir dir;
    Home() { setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
};

} // namespace

// One sale is followed from a failed sending through the queue to its confirmation, and a second
// one is confirmed at once. The service starts only midway, so the first attempt meets a closed
// port.
TEST(Eet2Cli, SendRegistersOneSaleAndTheQueueSendsWhatWaits) {
    TimeZone prague("Europe/Prague");
    Home home;
    TempDir dir;
    // The port is chosen before a service exists because the settings have to name it from the
    // start; the fake service later opens on the same one.
    const int port = unusedPort();
    setUpEet2Dir(dir.path(), "127.0.0.1:" + std::to_string(port));

    // The amount is typed with a decimal comma. The sale keeps its receipt number and is queued,
    // yet the status is 1, since no confirmation came.
    const CliResult unreachable = runCli(dir, {"eet", "send", "--celkem", "105,50"});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_TRUE(unreachable.out.starts_with("Číslo účtenky: 1\n")) << unreachable.out;
    EXPECT_FALSE(contains(unreachable.out, "POK: "));
    EXPECT_TRUE(
        contains(unreachable.out, "\nErrorCode: -1\nChybaPopis: Nelze se připojit k serveru 127.0.0.1."))
        << unreachable.out;
    EXPECT_EQ(unreachable.err, "Tržba čeká ve frontě EET na další odeslání.\n");
    const CliResult listed = runCli(dir, {"eet", "queue"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(listed.out.starts_with("Čeká tržeb: 1\nEET 2.0 Účtenka 1, ")) << listed.out;
    EXPECT_TRUE(contains(listed.out, ", 105.50 Kč, pokusů: 1 (Nelze se připojit")) << listed.out;
    EXPECT_TRUE(contains(listed.out, ", čeká 0 h\n")) << listed.out;
    EXPECT_FALSE(contains(listed.out, "Pozor"));

    Eet2ServicePeer service("ok", port);
    // Had the service got another port, the resend would go to the old address and fail for the
    // wrong reason.
    ASSERT_EQ(service.port(), port);
    const CliResult resent = runCli(dir, {"eet", "queue", "--resend"});
    EXPECT_EQ(resent.status, 0) << resent.out;
    EXPECT_EQ(resent.out, "Potvrzeno: 1, bez POK: 0\nČeká tržeb: 0\n");
    // A negative amount has to be read as the value of --celkem, not as an option. Its number is
    // 2, so the resend above took no number of its own.
    const CliResult sent = runCli(dir, {"eet", "send", "--celkem", "-20"});
    EXPECT_EQ(sent.status, 0) << sent.out << sent.err;
    EXPECT_TRUE(std::regex_search(sent.out, std::regex("^Číslo účtenky: 2\nPOK: [0-9a-f-]{36}-ff\n")))
        << sent.out;
    // The attempt made before the service started is not in its log: the first line is the resend,
    // the second the new sale.
    const auto log = service.requests();
    ASSERT_EQ(log.size(), 2u);
    // The flag before the receipt number says whether this is the first sending. It is false for
    // sale 1, which had been tried before, and true for sale 2.
    EXPECT_TRUE(contains(log[0], " false 1 ")) << log[0];
    EXPECT_TRUE(contains(log[0], " 105.50 ")) << log[0];
    EXPECT_TRUE(contains(log[1], " true 2 ")) << log[1];
    EXPECT_TRUE(contains(log[1], " -20.00 ")) << log[1];
    // The --offline option is refused with status 2, apart from the status 1 of a sale that was
    // not confirmed.
    EXPECT_EQ(runCli(dir, {"eet", "send", "--celkem", "20", "--offline"}).status, 2);
}

// The printed message is checked in three ways: by its text, by xmlsec1 as an independent
// verifier, and by posting it to the fake service. The service runs from the start so that an
// unwanted sending would show in its log.
TEST(Eet2Cli, RequestPrintsTheSignedMessageAndSendsNothing) {
    TimeZone prague("Europe/Prague");
    Home home;
    TempDir dir;
    Eet2ServicePeer service;
    ASSERT_NE(service.port(), 0);
    setUpEet2Dir(dir.path(), service.host());
    RecordFile(dir / "Valmorka.cfg").writeInteger("Global", "ePor", 12);

    const CliResult printed = runCli(dir, {"eet", "request", "--celkem", "99,90", "--overeni"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_TRUE(printed.out.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soapenv:Envelope "))
        << printed.out;
    EXPECT_TRUE(contains(printed.out, "porad_cis=\"12\"")) << printed.out;
    EXPECT_TRUE(contains(printed.out, "celk_trzba=\"99.90\""));
    EXPECT_TRUE(contains(printed.out, "overeni=\"true\""));
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(RecordFile(dir / "Valmorka.cfg").readInteger("Global", "ePor", 0), 12); // no number taken

    // The output is saved as printed, since the signature holds only while the signed content
    // stays the same.
    writeBytes(dir / "request.xml", printed.out);
    // Nothing in the message declares which attribute is an ID, so xmlsec1 has to be told that Id
    // on the soap Body is one; without that it could not resolve the signature's reference.
    EXPECT_EQ(runProcess({"xmlsec1", "--verify", "--pubkey-cert-pem", eet2TestCert("taxpayer.pem").string(),
                          "--id-attr:Id", "http://schemas.xmlsoap.org/soap/envelope/:Body",
                          (dir / "request.xml").string()})
                  .exitCode,
              0);
    // As the service takes it: schema, signature, EIČ, size.
    CurlHttpClient http(TlsOptions{peerCert("ca.pem")}, "test");
    const std::string answer = postSoap(http, service.url(), "http://fs.gov.cz/eet/OdeslaniTrzby",
                                        printed.out, Timeouts{2000, 2000, 2000, 0});
    // Code 0 is the answer to a message in verification mode, which --overeni asked for; no POK is
    // given for it.
    EXPECT_TRUE(contains(answer, "kod=\"0\"")) << answer;
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_TRUE(contains(service.requests()[0], " verification")) << service.requests()[0];

    // With the EIČ emptied the command must stop before it prints anything, so standard output
    // stays empty and only the error is told.
    RecordFile(dir / "Valmorka.cfg").writeText("Global", "EETEic", "");
    const CliResult incomplete = runCli(dir, {"eet", "request", "--celkem", "1"});
    EXPECT_EQ(incomplete.status, 1);
    EXPECT_EQ(incomplete.err, "Nedefinovaná hodnota EIC_Popl.\n");
    EXPECT_EQ(incomplete.out, "");
}

TEST(Eet2Cli, VerifyKnowsAnAnswerOfEet2ByItsNamespace) {
    TempDir dir;
    // One PEM file holds both the issuing and the root certificate, so it can serve for both
    // options.
    const std::string ica = eet2Data("observed/ica-public-ca-rsa-06-2022+root-ca-rsa-05-2022.pem").string();
    // The moment of checking is fixed a few seconds after the answer was made, so the result does
    // not depend on today's date and the certificates' validity.
    const auto verify = [&dir](const std::filesystem::path& file, std::vector<std::string> more) {
        std::vector<std::string> args{"eet", "verify", file.string(), "--at", "2026-11-01T16:12:00"};
        args.insert(args.end(), more.begin(), more.end());
        return runCli(dir, args);
    };
    const auto observed = eet2Data("observed/playground-confirmation.xml");
    const CliResult given = verify(observed, {"--trusted", ica, "--root", ica});
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.out, "POK: c8e6e4cf-92bf-46ee-80fe-986a62bcad2a-ff\nPotvrzení testovacího prostředí "
                         "(test=\"true\").\nPodpis odpovědi je platný.\n");

    // The deployment's certificates by default.
    writeBytes(dir / "Cert" / "trusted_CA_eet2.pem", readBytes(ica));
    writeBytes(dir / "Cert" / "trusted_CA_eet2_ROOT.pem", readBytes(ica));
    EXPECT_EQ(verify(observed, {}).status, 0);
    std::string altered = readBytes(observed);
    // The replacement has the same length and leaves well-formed XML, so the refusal can come only
    // from the signature.
    altered.replace(altered.find("16:11:51"), 8, "16:11:52");
    writeBytes(dir / "altered.xml", altered);
    const CliResult refused = verify(dir / "altered.xml", {});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "Podpis odpovědi není platný")) << refused.err;
    const CliResult info = verify(eet2Data("observed/playground-verification.xml"), {});
    // An answer in verification mode confirms no sale, so the status is 1 even though its code is
    // 0.
    EXPECT_EQ(info.status, 1);
    EXPECT_TRUE(info.out.starts_with("Chyba : 0 - Datovou zpravu evidovane trzby v overovacim modu"))
        << info.out;
}

TEST(Eet2Cli, ValuesTheServiceCannotTakeAreRefusedWhenSet) {
    TempDir dir;
    // An EIČ is CZ with 8 to 10 digits: CZ00000019 has eight and passes, CZ12345 has five and is
    // refused. The unit number ends at 999999999, so 1000000000 is the first value past it. An
    // empty EIČ may be stored, an empty register ID may not.
    const struct {
        const char* key;
        const char* value;
        bool taken;
        const char* message; // its beginning
    } cases[] = {
        {"EETEic", "CZ00000019", true, ""},
        {"EETEic", "", true, ""},
        {"EETEic", "CZ 00000019", false, "EIČ poplatníka (EETEic) se píše jako CZ a 8 až 10 číslic"},
        {"EETEic", "00000019", false, "EIČ poplatníka (EETEic)"},
        {"EETEicPoverujiciho", "CZ12345", false, "EIČ pověřujícího poplatníka (EETEicPoverujiciho)"},
        {"EETIDPokladny", "Pokladna č.1", false, "ID pokladny (EETIDPokladny) smí mít 1 až 20 znaků"},
        {"EETIDPokladny", "", false, "ID pokladny (EETIDPokladny)"},
        {"EETIDPokladny", "5a/A-q/5:22d_2", true, ""},
        {"EETIDJednotky", "999999999", true, ""},
        {"EETIDJednotky", "1000000000", false,
         "EETIDJednotky: 1000000000 je mimo povolený rozsah 0 až 999999999."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        const CliResult r = runCli(dir, {"config", "set", c.key, c.value});
        EXPECT_EQ(r.status == 0, c.taken) << r.err;
        // An empty message is found in any text, so for accepted values this line asks nothing.
        EXPECT_TRUE(r.err.find(c.message) != std::string::npos) << r.err;
        if (c.taken) {
            // The default "?" tells a missing key from one stored as empty text, which the second
            // case needs.
            EXPECT_EQ(RecordFile(dir / "Valmorka.cfg").readText("Global", c.key, "?"), c.value);
        }
    }
}

TEST(Eet2Cli, AnUnusableCertificateIsToldAndNothingWaitsOnIt) {
    Home home;
    TempDir dir;
    // A named pipe stands in for the certificate: opening it for reading would block until
    // somebody writes, so the program has to look at the kind of file before it opens it.
    ASSERT_EQ(::mkfifo((dir / "fronta.p12").c_str(), 0600), 0);
    const std::string told = "Chyba: Certifikát pokladny " + (dir / "fronta.p12").string() +
                             " nelze použít: není to obyčejný soubor.\n";
    const CliResult codes =
        runCli(dir, {"eet", "codes", "--cert", (dir / "fronta.p12").string(), "--password", "eet", "--dic",
                     "CZ00000019", "--provozovna", "1", "--pokladna", "1", "--cislo", "1", "--datum",
                     "2027-01-05T10:00:00+01:00", "--celkem", "1"});
    EXPECT_EQ(codes.status, 1);
    EXPECT_EQ(codes.err, told);
    setUpEet2Dir(dir.path(), "127.0.0.1:" + std::to_string(unusedPort()));
    // The pipe now comes from the settings instead of the command line; the same message is
    // expected both ways.
    RecordFile(dir / "Valmorka.cfg").writeText("Global", "EETCertUser", (dir / "fronta.p12").string());
    const CliResult sent = runCli(dir, {"eet", "send", "--celkem", "1"});
    EXPECT_EQ(sent.status, 1);
    EXPECT_EQ(sent.err, told);
    // No receipt number was taken for a sale that could not be signed. The default is 1 too, so
    // the key may be missing or still hold 1.
    EXPECT_EQ(RecordFile(dir / "Valmorka.cfg").readInteger("Global", "ePor", 1), 1);
}
