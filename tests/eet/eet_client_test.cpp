/*
 * Takes TEET_Comp through set-up, signing, sending and the evaluation of answers, with a fake
 * service on loopback and with stored real answers. A test fills in the settings and the sale,
 * calls InitPoplatnik, then SendTrzba, SendAgain or EvaluateAnswer, and reads the outcome from
 * ResultData, which the next call replaces. Missing settings come back as false with a message,
 * while certificates that cannot be used are thrown as EEETSignerException. Client supplies
 * working settings and a fixed clock, so each test changes only what it is about.
 */
#include "eet/eet_comp.h"
#include "eet/eet_errors.h"
#include "net/http_client.h"
#include "ports/child_process.h"
#include "support/eet_support.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sys/stat.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A client set up for the test service: our test taxpayer, our test root and intermediate.
struct Client {
    // The order of the members matters: eet uses http and, through its lambda, clock, so both must
    // be built before it and destroyed after it. The time zone decides the +01:00 written into the
    // request.
    TimeZone prague{"Europe/Prague"};
    FixedClock clock;
    CurlHttpClient http{TlsOptions{peerCert("ca.pem")}, "test"};
    TEET_Comp eet{http, [this] { return clock.now(); }};

    // The default address serves the tests that send nothing; those that send pass the address of
    // their own peer.
    explicit Client(const std::string& url = "https://127.0.0.1:9/eet/services/EETServiceSOAP/v3") {
        eet.URL = url;
        eet.RootCertFile = eetTestCert("root.der").string();
        eet.TrustedCertFile = eetTestCert("intermediate.der").string();
        eet.Poplatnik = {eetTestCert("taxpayer.p12").string(), "eet", "CZ1212121218", "", 273, "Kasa01"};
        TEET_TrzbaData& s = eet.TrzbaData;
        s.Porad_cislo = "41";
        s.Datum_trzby = clock.now();
        s.Celk_trzba = 105;
        s.Zakl_dan1 = 50;
        s.Dan1 = 10.5;
        // The base is the gross 34 less the tax of 4.43, that is 29.57, which must appear in the
        // request rounded to two places.
        s.Zakl_dan2 = 34 - 4.43;
        s.Dan2 = 4.43;
    }
    const TEET_ResultData& result() const { return eet.ResultData(); }
};

// Five groups of eight hexadecimal digits are 40 digits, the 20 bytes of a SHA-1 digest, in upper
// case.
const std::regex kBkp("[0-9A-F]{8}-[0-9A-F]{8}-[0-9A-F]{8}-[0-9A-F]{8}-[0-9A-F]{8}");

int runProgram(const std::vector<std::string>& argv) {
    return runProcess(argv).exitCode;
}

} // namespace

// When several settings are missing only one is reported, the one furthest down this table. With
// the taxpayer and the root both missing, the root's row stands lower, so its message wins.
TEST(EetClient, MissingSettingsAreReportedLastRowFirst) {
    TempDir dir;
    const std::string nowhere = (dir / "chybi.p12").string();
    // Messages are compared by their beginning, so the rows about a missing file need not repeat
    // its path.
    const struct {
        const char* name;
        std::function<void(TEET_Comp&)> change;
        const char* message;
    } cases[] = {
        {"register id", [](TEET_Comp& c) { c.Poplatnik.Id_Pokladny.clear(); },
         "Nedefinovaná hodnota Id_Pokladny."},
        {"premises", [](TEET_Comp& c) { c.Poplatnik.Id_Provoz = 0; }, "Nedefinovaná hodnota Id_Provoz."},
        {"taxpayer", [](TEET_Comp& c) { c.Poplatnik.DIC_Popl.clear(); }, "Nedefinovaná hodnota DIC_Popl."},
        {"password", [](TEET_Comp& c) { c.Poplatnik.UserCertPassword.clear(); },
         "Nedefinované heslo k UserCertFile."},
        {"no certificate file", [&](TEET_Comp& c) { c.Poplatnik.UserCertFile = nowhere; },
         "Nenalezen soubor UserCertFile: "},
        {"no certificate", [](TEET_Comp& c) { c.Poplatnik.UserCertFile.clear(); },
         "Nedefinovaný UserCertFile."},
        {"no trusted file", [&](TEET_Comp& c) { c.TrustedCertFile = nowhere; },
         "Nenalezen soubor TrustedCertFile: "},
        {"no trusted", [](TEET_Comp& c) { c.TrustedCertFile.clear(); }, "Nedefinovaný TrustedCertFile."},
        {"no root file", [&](TEET_Comp& c) { c.RootCertFile = nowhere; }, "Nenalezen soubor RootCertFile: "},
        {"no root", [](TEET_Comp& c) { c.RootCertFile.clear(); }, "Nedefinovaný RootCertFile."},
        {"no URL", [](TEET_Comp& c) { c.URL.clear(); }, "Nedefinovaná URL adresa."},
        {"everything missing", [](TEET_Comp&) {}, "Nedefinovaná URL adresa."},
        {"taxpayer and root missing",
         [](TEET_Comp& c) {
             c.Poplatnik.DIC_Popl.clear();
             c.RootCertFile.clear();
         },
         "Nedefinovaný RootCertFile."},
    };
    for (const auto& c : cases) {
        Client client;
        // This row is recognised by its name because its own change does nothing; the settings are
        // cleared here instead.
        if (std::string(c.name) == "everything missing") {
            client.eet.URL.clear();
            client.eet.RootCertFile.clear();
            client.eet.TrustedCertFile.clear();
            client.eet.Poplatnik.ResetValues();
        } else {
            c.change(client.eet);
        }
        // A missing setting is an ordinary result, false with code -1, and not an exception.
        EXPECT_FALSE(client.eet.InitPoplatnik()) << c.name;
        EXPECT_EQ(client.result().ErrorCode, -1) << c.name;
        EXPECT_TRUE(client.result().ChybaPopis.starts_with(c.message))
            << c.name << ": " << client.result().ChybaPopis;
        // The second argument asks for codes without sending. Even those are refused after a
        // failed set-up, and no PKP or BKP may appear.
        EXPECT_FALSE(client.eet.SendTrzba(false, true)) << c.name;
        EXPECT_TRUE(client.result().PKP.empty() && client.result().BKP.empty()) << c.name;
    }
}

TEST(EetClient, CertificatesThatCannotBeUsedAreRaised) {
    TempDir dir;
    // Cutting the file to its first 900 bytes leaves a beginning that looks right but a container
    // that cannot be read to its end.
    writeBytes(dir / "poskozeny.p12", readBytes(eetTestCert("taxpayer.p12")).substr(0, 900));
    writeBytes(dir / "nesmysl.der", "not a certificate");
    std::filesystem::create_directory(dir / "adresar.p12");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a careless
    // open would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fronta.p12").c_str(), 0600), 0);
    // Reading /dev/zero has no end. The link shows that the check must look at what the name leads
    // to and not at the name itself.
    std::filesystem::create_symlink("/dev/zero", dir / "nuly.p12");
    writeBytes(dir / "obri.p12", "");
    // Growing an empty file gives two megabytes without writing them. It is an ordinary file, so
    // only its size can be the reason for refusing it.
    std::filesystem::resize_file(dir / "obri.p12", 2 * 1024 * 1024);
    // The message names the full path and the reason, so the person at the till can tell which
    // file to replace.
    const auto unusable = [&dir](const char* file, const char* reason) {
        return "Certifikát pokladny " + (dir / file).string() + " nelze použít: " + reason + ".";
    };
    const struct {
        const char* name;
        std::string pfx;
        std::string password;
        std::string trusted;
        std::string message;
    } cases[] = {
        {"wrong password", eetTestCert("taxpayer.p12"), "spatne", eetTestCert("intermediate.der"),
         "Chybný privátní certifikát."},
        {"damaged file", (dir / "poskozeny.p12").string(), "eet", eetTestCert("intermediate.der"),
         "Chybný privátní certifikát."},
        {"not PKCS#12", eetTestCert("taxpayer.pem"), "eet", eetTestCert("intermediate.der"),
         "Chybný privátní certifikát."},
        {"unusable trusted certificate", eetTestCert("taxpayer.p12"), "eet", (dir / "nesmysl.der").string(),
         "Chyba při verifikaci certifikátu"},
        // Whatever the name points to, nothing waits on it and the checkout stops as for a wrong password.
        {"a directory", (dir / "adresar.p12").string(), "eet", eetTestCert("intermediate.der"),
         unusable("adresar.p12", "není to obyčejný soubor")},
        {"a FIFO", (dir / "fronta.p12").string(), "eet", eetTestCert("intermediate.der"),
         unusable("fronta.p12", "není to obyčejný soubor")},
        {"a link to /dev/zero", (dir / "nuly.p12").string(), "eet", eetTestCert("intermediate.der"),
         unusable("nuly.p12", "není to obyčejný soubor")},
        {"two megabytes", (dir / "obri.p12").string(), "eet", eetTestCert("intermediate.der"),
         unusable("obri.p12", "je příliš velký")},
        {"an EC key", eet2TestCert("taxpayer-ec.p12").string(), "eet", eetTestCert("intermediate.der"),
         "Certifikát pokladny nemá klíč RSA o délce nejméně 2048 bitů, jaký EET vyžaduje."},
        {"a FIFO as the trusted certificate", eetTestCert("taxpayer.p12"), "eet",
         (dir / "fronta.p12").string(),
         "TrustedCertFile " + (dir / "fronta.p12").string() + " nelze použít: není to obyčejný soubor."},
    };
    for (const auto& c : cases) {
        Client client;
        client.eet.Poplatnik.UserCertFile = c.pfx;
        client.eet.Poplatnik.UserCertPassword = c.password;
        client.eet.TrustedCertFile = c.trusted;
        // Reaching ADD_FAILURE means that InitPoplatnik returned instead of throwing, which would
        // let the checkout go on without a usable key.
        try {
            client.eet.InitPoplatnik();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EEETSignerException& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
            // The password of the case must not turn up in a text that may be shown or logged.
            EXPECT_FALSE(contains(e.what(), c.password)) << c.name;
        }
        // A failed set-up must leave the signer inactive; otherwise the send below could still
        // sign.
        EXPECT_FALSE(client.eet.Signer().Active()) << c.name;
        // Not initialised: no control codes.
        EXPECT_FALSE(client.eet.SendTrzba(false, true)) << c.name;
        EXPECT_TRUE(client.result().PKP.empty()) << c.name;
    }
}

TEST(EetClient, SetUpReadsTheCertificateOfEveryKindOfFile) {
    // The kinds differ in the cipher inside the PKCS#12 file and in DER or PEM for the other two
    // certificates. An empty validTo marks the certificates made for these tests, whose dates are
    // not compared.
    const struct {
        const char* name;
        std::filesystem::path pfx;
        std::filesystem::path trusted;
        std::filesystem::path root;
        LocalDateTime validTo;
    } cases[] = {
        {"3DES, DER",
         eetTestCert("taxpayer.p12"),
         eetTestCert("intermediate.der"),
         eetTestCert("root.der"),
         {}},
        {"RC2 (legacy), PEM",
         eetTestCert("taxpayer-legacy.p12"),
         eetTestCert("intermediate.pem"),
         eetTestCert("root.pem"),
         {}},
        {"playground",
         playground("certs/EET_CA1_Playground-CZ00000019.p12"),
         playground("certs/2qca16_rsa.der"),
         playground("certs/rca15_rsa.der"),
         {2022, 8, 8, 19, 23, 42, 0}},
    };
    for (const auto& c : cases) {
        Client client;
        client.eet.Poplatnik.UserCertFile = c.pfx.string();
        client.eet.TrustedCertFile = c.trusted.string();
        client.eet.RootCertFile = c.root.string();
        ASSERT_TRUE(client.eet.InitPoplatnik()) << c.name << ": " << client.result().ChybaPopis;
        EXPECT_EQ(client.result().ErrorCode, 0);
        const TEETSignerKeyInfo& info = client.eet.Signer().PrivKeyInfo();
        EXPECT_EQ(info.Name, "p");
        // The year tells the rows apart: only the playground row fills it in, so only there are
        // the dates and that certificate's own subject and serial number expected.
        if (c.validTo.year > 1970) {
            EXPECT_EQ(info.Subject, "CZ00000019");
            EXPECT_EQ(info.SerialNumber, "a0:a7:ba:fd");
            EXPECT_EQ(client.eet.UserCertValidTo(), c.validTo);
            EXPECT_EQ(client.eet.UserCertValidFrom(), (LocalDateTime{2019, 8, 8, 19, 23, 42, 0}));
        } else {
            EXPECT_EQ(info.Subject, "CZ1212121218") << c.name;
            EXPECT_EQ(info.SerialNumber, "0a:0b:0c") << c.name;
        }
        EXPECT_TRUE(client.eet.Signer().VerifyCertIncluded());
        // Activation forgot the password: activating again needs it loaded again.
        client.eet.Signer().setActive(false);
        // Switching the signer off and on without loading the key again must fail, since the
        // password was not kept after the first activation.
        try {
            client.eet.Signer().setActive(true);
            ADD_FAILURE() << c.name;
        } catch (const EEETSignerException& e) {
            EXPECT_STREQ(e.what(), "Není zadáno heslo k certifikátu");
        }
    }
}

// An offline sale gets real codes from the taxpayer's key, but no FIK and no request, because both
// exist only once something is sent.
TEST(EetClient, OfflineGivesTheCodesAndSendsNothing) {
    Client client;
    ASSERT_TRUE(client.eet.InitPoplatnik());
    ASSERT_TRUE(client.eet.SendTrzba(false, true));
    const TEET_ResultData& r = client.result();
    EXPECT_EQ(r.ErrorCode, 0);
    // A 2048-bit RSA signature has 256 bytes. Base64 turns each started group of three into four
    // characters: 86 groups give 344, and the single byte left in the last group gives the "==".
    EXPECT_EQ(r.PKP.size(), 344u);
    EXPECT_TRUE(r.PKP.ends_with("=="));
    EXPECT_TRUE(std::regex_match(r.BKP, kBkp)) << r.BKP;
    // BKP is derived from PKP alone, so anyone holding the long code can recompute the short one.
    EXPECT_EQ(bkpOfPkp(r.PKP), r.BKP);
    EXPECT_TRUE(r.FIK.empty());
    EXPECT_TRUE(client.eet.RequestXML().empty());
    // PKCS #1 v1.5 is deterministic: the same sale gives the same codes.
    const std::string pkp = r.PKP;
    ASSERT_TRUE(client.eet.SendTrzba(false, true));
    EXPECT_EQ(client.result().PKP, pkp);
    // The receipt number is part of what is signed, so changing it must change the PKP.
    client.eet.TrzbaData.Porad_cislo = "42";
    ASSERT_TRUE(client.eet.SendTrzba(false, true));
    EXPECT_NE(client.result().PKP, pkp);
}

TEST(EetClient, EveryAnswerOfTheServiceIsEvaluated) {
    EetServicePeer service;
    ASSERT_NE(service.port(), 0);
    // The result and the code are separate: a verification send succeeds without a FIK, and an
    // answer meant for another message fails although its code stays 0. Tests of the code alone
    // would take such an answer for a confirmation.
    const struct {
        const char* mode;
        bool verification;
        bool result;
        int32_t code;
        const char* description; // its beginning
        bool fik;
        bool test;
        int warnings;
    } cases[] = {
        {"ok", false, true, 0, "", true, true, 0},
        {"ok-notest", false, true, 0, "", true, false, 0},
        {"warnings", false, true, 0, "", true, true, 2},
        {"ok", true, true, 0, "Informace: Datovou zpravu evidovane trzby v overovacim modu", false, false, 0},
        {"error:-1", false, false, -1, "Chyba : -1 - Docasna technicka chyba zpracovani", false, false, 0},
        {"error:8", false, false, 8, "Chyba : 8 - Datova zprava", false, false, 0},
        {"other-uuid", false, false, 0, "Potvrzení patří k jiné zprávě.", false, false, 0},
        {"other-bkp", false, false, 0, "Potvrzení patří k jiné tržbě", false, false, 0},
        {"unsigned", false, false, -1, "Neplatný podpis odpovědi!", false, false, 0},
        {"bad-signature", false, false, -1, "Neplatný podpis odpovědi!", false, false, 0},
        {"untrusted", false, false, -1, "Neplatný podpis odpovědi!", false, false, 0},
        {"wrapped", false, false, -1, "Neplatný podpis odpovědi!", false, false, 0},
        {"fault", false, false, -1, "Chyba zpracovani pozadavku na serveru", false, false, 0},
        {"status:503", false, false, -1, "Služba EET vrátila chybu HTTP 503.", false, false, 0},
        {"not-xml", false, false, -1, "Přijmutá odpoveď není XML", false, false, 0},
        {"dtd", false, false, -1, "Přijmutá odpoveď není XML", false, false, 0},
    };
    Client client(service.url());
    ASSERT_TRUE(client.eet.InitPoplatnik());
    for (const auto& c : cases) {
        // One client serves all the modes, so a FIK, warning or description left over from the
        // previous answer would fail the next row.
        service.setMode(c.mode);
        EXPECT_EQ(client.eet.SendTrzba(c.verification, false), c.result) << c.mode;
        const TEET_ResultData& r = client.result();
        EXPECT_EQ(r.ErrorCode, c.code) << c.mode << ": " << r.ChybaPopis;
        EXPECT_TRUE(r.ChybaPopis.starts_with(c.description)) << c.mode << ": " << r.ChybaPopis;
        EXPECT_EQ(!r.FIK.empty(), c.fik) << c.mode;
        if (c.fik) {
            // The 36 characters are the length of a UUID with its hyphens, followed by the suffix
            // -ff.
            EXPECT_TRUE(std::regex_match(r.FIK, std::regex("[0-9a-f-]{36}-ff"))) << r.FIK;
        }
        EXPECT_EQ(r.Test, c.test) << c.mode;
        // The codes are expected whatever the service answered, since they are made before the
        // send and the receipt needs them when there is no FIK.
        EXPECT_TRUE(std::regex_match(r.BKP, kBkp)) << c.mode;
        EXPECT_EQ(r.PKP.size(), 344u) << c.mode;
        if (c.warnings) {
            // Warnings come one to a line, each closed by CRLF, and do not stop the sale from
            // being confirmed.
            EXPECT_EQ(r.Varovani,
                      "DIC poplatnika v datove zprave se neshoduje s DIC v certifikatu - kód 1\r\n"
                      "Datum a cas prijeti trzby je vyrazne v minulosti - kód 5\r\n");
        } else {
            EXPECT_TRUE(r.Varovani.empty()) << c.mode;
        }
        // The password is eet, so it is looked for together with a closing quote, as it would
        // stand at the end of an attribute's value.
        EXPECT_FALSE(contains(client.eet.RequestXML(), "eet\"")) << c.mode; // no password anywhere
    }
    // Every request passed the service's checks: schema, signature, PKP, BKP.
    const auto log = service.requests();
    // One request for each row also shows that no failed answer made the client send again by
    // itself.
    ASSERT_EQ(log.size(), std::size(cases));
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_FALSE(contains(log[i], "rejected")) << log[i];
    // The document type's external entity was never fetched.
    EXPECT_FALSE(std::filesystem::exists(service.out / "leaked"));
}

TEST(EetClient, SignedRequestIsTheSaleAsTheServiceAndXmlsecSeeIt) {
    EetServicePeer service;
    ASSERT_NE(service.port(), 0);
    Client client(service.url());
    // This taxpayer number is left out of the default settings; once set, it must appear as
    // dic_poverujiciho in the request.
    client.eet.Poplatnik.DIC_Poverujiciho = "CZ683555118";
    client.eet.TrzbaData.Celk_trzba = -250;
    std::vector<std::string> hooks;
    // The hook before the send gets the request and the one after it gets the response, so the
    // recorded sizes prove both the order and which text was handed over.
    client.eet.OnBeforeSendRequest = [&](const std::string& method, const std::string& xml) {
        hooks.push_back("before " + method + " " + std::to_string(xml.size()));
    };
    client.eet.OnAfterSendRequest = [&](const std::string& method, const std::string& xml) {
        hooks.push_back("after " + method + " " + std::to_string(xml.size()));
    };
    ASSERT_TRUE(client.eet.InitPoplatnik());
    ASSERT_TRUE(client.eet.SendTrzba(false, false)) << client.result().ChybaPopis;
    // The peer numbers the requests from 1. The text must be equal byte for byte, since any
    // rewriting after signing could break the signature.
    const std::string sent = service.request(1);
    EXPECT_EQ(sent, client.eet.RequestXML());
    EXPECT_EQ(hooks, (std::vector<std::string>{"before OdeslaniTrzby " + std::to_string(sent.size()),
                                               "after OdeslaniTrzby " +
                                                   std::to_string(client.eet.ResponseXML().size())}));
    EXPECT_TRUE(sent.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soap:Envelope"))
        << sent.substr(0, 80);
    // Amounts are written with two decimals and a point, and those left unset go out as 0.00. The
    // reference #id-TheBody and the soap prefix list belong to the signed part, so a change here
    // concerns the signature too.
    for (const char* part :
         {"dic_popl=\"CZ1212121218\" dic_poverujiciho=\"CZ683555118\" id_provoz=\"273\" id_pokl=\"Kasa01\" "
          "porad_cis=\"41\" dat_trzby=\"2017-03-01T14:23:05+01:00\" celk_trzba=\"-250.00\" "
          "zakl_nepodl_dph=\"0.00\" zakl_dan1=\"50.00\" dan1=\"10.50\" zakl_dan2=\"29.57\" dan2=\"4.43\" "
          "zakl_dan3=\"0.00\" dan3=\"0.00\" cest_sluz=\"0.00\" pouzit_zboz1=\"0.00\" pouzit_zboz2=\"0.00\" "
          "pouzit_zboz3=\"0.00\" urceno_cerp_zuct=\"0.00\" cerp_zuct=\"0.00\" rezim=\"0\"",
          "prvni_zaslani=\"true\" overeni=\"false\"",
          "<ec:InclusiveNamespaces xmlns:ec=", "PrefixList=\"soap\"", "URI=\"#id-TheBody\"",
          "wsu:Id=\"id-TheCert\"", "SOAP-ENV:mustUnderstand=\"1\""})
        EXPECT_TRUE(contains(sent, part)) << part;
    // Encoders of base64 often break long lines; the digest must be on one line, and so must the
    // signature below.
    const std::string digest = sent.substr(sent.find("<ds:DigestValue>"), 80);
    EXPECT_FALSE(contains(digest, "\n"));
    const size_t value = sent.find("<ds:SignatureValue>");
    EXPECT_FALSE(contains(sent.substr(value, sent.find("</ds:SignatureValue>") - value), "\n"));

    // An XML Signature verifier of its own, given the taxpayer's certificate, accepts the message.
    TempDir dir;
    writeBytes(dir / "request.xml", sent);
    // Without a schema xmlsec1 does not know that the Body's Id attribute is an identifier. The
    // option tells it, so that the signature's reference to the body can be followed.
    EXPECT_EQ(runProgram({"xmlsec1", "--verify", "--pubkey-cert-pem", eetTestCert("taxpayer.pem").string(),
                          "--id-attr:Id", "http://schemas.xmlsoap.org/soap/envelope/:Body",
                          (dir / "request.xml").string()}),
              0);
    std::string altered = sent;
    // Both texts are 20 characters long, the new one thanks to its trailing space. The message
    // stays well formed and differs only in the amount, so it is the signature that must fail.
    altered.replace(altered.find("celk_trzba=\"-250.00\""), 20, "celk_trzba=\"-25.00\" ");
    writeBytes(dir / "altered.xml", altered);
    EXPECT_NE(runProgram({"xmlsec1", "--verify", "--pubkey-cert-pem", eetTestCert("taxpayer.pem").string(),
                          "--id-attr:Id", "http://schemas.xmlsoap.org/soap/envelope/:Body",
                          (dir / "altered.xml").string()}),
              0);
}

TEST(EetClient, TheStoredRealConfirmationIsEvaluatedAgainstItsRequest) {
    Client client;
    client.eet.Poplatnik.UserCertFile = playground("certs/EET_CA1_Playground-CZ00000019.p12").string();
    client.eet.TrustedCertFile = playground("certs/2qca16_rsa.der").string();
    client.eet.RootCertFile = playground("certs/rca15_rsa.der").string();
    ASSERT_TRUE(client.eet.InitPoplatnik());
    // The stored answer is judged as of the time it was made; at the present moment its
    // certificate would be out of date.
    client.eet.Signer().verificationTime = utcSeconds(2021, 9, 27, 12);
    // Only the message's UUID and the BKP are filled in, as these are what ties an answer to its
    // request.
    TrzbaType request;
    request.Hlavicka.uuid_zpravy = "E0E80D09-1A19-45DA-91D0-56121088ED49"; // compared without regard to case
    request.KontrolniKody.bkp = "36FA2953-0E365CE7-5829441B-8CAFFB11-A89C7372";
    const auto answer = [](const char* file) {
        return readBytes(playground(std::string("responses/") + file));
    };

    ASSERT_TRUE(client.eet.EvaluateAnswer(answer("signed-confirmation-2021.xml"), request))
        << client.result().ChybaPopis;
    EXPECT_EQ(client.result().FIK, "19468188-f3a0-47a3-932a-46bcf8ef4041-fa");
    EXPECT_TRUE(client.result().Test);

    // Altered confirmations fail on the signature, or already as XML in the case of
    // tampered-6.xml. The unsigned error keeps its own text instead, because an error promises
    // nothing that a signature would have to prove.
    const struct {
        const char* file;
        int32_t code;
        const char* description;
    } refused[] = {
        {"tampered-3.xml", -1, "Neplatný podpis odpovědi!"},
        {"tampered-4.xml", -1, "Neplatný podpis odpovědi!"},
        {"tampered-5.xml", -1, "Neplatný podpis odpovědi!"},
        {"tampered-6.xml", -1, "Přijmutá odpoveď není XML"},
        {"unsigned-error.xml", -1, "Chyba : -1 - Docasna technicka chyba zpracovani – odeslete prosim"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(client.eet.EvaluateAnswer(answer(c.file), request)) << c.file;
        EXPECT_EQ(client.result().ErrorCode, c.code) << c.file;
        EXPECT_TRUE(client.result().ChybaPopis.starts_with(c.description))
            << c.file << ": " << client.result().ChybaPopis;
        EXPECT_TRUE(client.result().FIK.empty()) << c.file;
    }
    // tampered-7.xml is the confirmation itself: refused for any sale but the one whose BKP it names.
    TrzbaType otherSale = request;
    // The answer is genuine and the UUID matches, so the BKP alone must be enough to refuse it for
    // this sale.
    otherSale.KontrolniKody.bkp = "ABA7EB19-7AD8D753-60ED57B3-9AC9957E-C192030B";
    EXPECT_FALSE(client.eet.EvaluateAnswer(answer("tampered-7.xml"), otherSale));
    EXPECT_TRUE(client.result().FIK.empty());
    // After the certificate's end it is no longer believed.
    client.eet.Signer().verificationTime = utcSeconds(2022, 6, 1);
    EXPECT_FALSE(client.eet.EvaluateAnswer(answer("signed-confirmation-2021.xml"), request));
    EXPECT_EQ(client.result().ChybaPopis, "Neplatný podpis odpovědi!");
}

// A till must not be held up by the service, so each way of not answering has to end within the
// limits set on the client.
TEST(EetClient, AServiceThatDoesNotAnswerCostsAtMostTheTimeOuts) {
    EetServicePeer service("silent");
    // This peer takes connections but says nothing at all, so the wait falls into the TLS
    // handshake and not into the reading of an answer.
    HttpPeer raw({"--raw-silent"});
    ASSERT_NE(service.port(), 0);
    ASSERT_NE(raw.port(), 0);
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"no answer", service.url()},
        {"no handshake",
         "https://127.0.0.1:" + std::to_string(raw.port()) + "/eet/services/EETServiceSOAP/v3"},
        {"nobody listens",
         "https://127.0.0.1:" + std::to_string(unusedPort()) + "/eet/services/EETServiceSOAP/v3"},
        {"plain HTTP",
         "http://127.0.0.1:" + std::to_string(service.port()) + "/eet/services/EETServiceSOAP/v3"},
    };
    for (const auto& c : cases) {
        Client client(c.url);
        // The three limits add up to 300 + 300 + 400 = 1000 milliseconds; the check below allows
        // 500 more for signing and a busy machine.
        client.eet.ConnectTimeout = 300;
        client.eet.SendTimeout = 300;
        client.eet.ReceiveTimeout = 400;
        ASSERT_TRUE(client.eet.InitPoplatnik());
        // The steady clock is not moved by changes of the system time, so the measured span is
        // real.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.eet.SendTrzba(false, false)) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000 + 500)) << c.name;
        EXPECT_EQ(client.result().ErrorCode, -1) << c.name;
        EXPECT_FALSE(client.result().ChybaPopis.empty()) << c.name;
        // The codes were made before the send and stay for the receipt.
        EXPECT_EQ(client.result().PKP.size(), 344u) << c.name;
        EXPECT_TRUE(std::regex_match(client.result().BKP, kBkp)) << c.name;
    }
}

TEST(EetClient, AFailedSaleIsSentAgainWithItsOwnDataAndCodes) {
    EetServicePeer service("error:-1");
    ASSERT_NE(service.port(), 0);
    Client client(service.url());
    ASSERT_TRUE(client.eet.InitPoplatnik());
    EXPECT_FALSE(client.eet.SendTrzba(false, false));
    // A copy is taken because the next send replaces the last request, and both are compared
    // below.
    const TrzbaType first = *client.eet.LastRequest();
    const std::string pkp = client.result().PKP;

    service.setMode("ok");
    // The clock moves from 14:23 to 16:23. Only the time of sending may follow it; the time of the
    // sale must stay, since it is part of the signed data.
    client.clock.time.hour += 2; // sent later, registered as sold when it was
    ASSERT_TRUE(client.eet.SendAgain(first)) << client.result().ChybaPopis;
    EXPECT_FALSE(client.result().FIK.empty());
    EXPECT_EQ(client.result().PKP, pkp);
    const TrzbaType again = *client.eet.LastRequest();
    // A resend is a new message with its own UUID and with the first-sending flag off, but it is
    // the same sale, so PKP and BKP are unchanged.
    EXPECT_NE(again.Hlavicka.uuid_zpravy, first.Hlavicka.uuid_zpravy);
    EXPECT_EQ(again.Hlavicka.dat_odesl.text, "2017-03-01T16:23:05+01:00");
    EXPECT_FALSE(again.Hlavicka.prvni_zaslani);
    EXPECT_EQ(again.Data.dat_trzby.text, "2017-03-01T14:23:05+01:00");
    EXPECT_EQ(again.KontrolniKody.bkp, first.KontrolniKody.bkp);
    const auto log = service.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(contains(log[1], " false 41 105.00 ok")) << log[1];
}

// A FIK counts only from the service's own signing certificate: not from anybody else the trusted CA
// certified, nor from a certificate of the service that is not meant for signing.
TEST(EetClient, OnlyTheServicesOwnSigningCertificateConfirms) {
    EetServicePeer service;
    ASSERT_NE(service.port(), 0);
    Client client(service.url());
    ASSERT_TRUE(client.eet.InitPoplatnik());
    const struct {
        const char* mode;
        const char* why; // empty: a FIK
    } cases[] = {
        {"ok", ""},
        {"other-holder", "Neplatný podpis odpovědi!"},
        {"not-signing", "Neplatný podpis odpovědi!"},
        {"untrusted", "Neplatný podpis odpovědi!"},
    };
    for (const auto& c : cases) {
        service.setMode(c.mode);
        const bool confirmed = client.eet.SendTrzba(false, false);
        // An empty reason stands for an accepted answer: *c.why is then the terminating zero. The
        // three checks together rule out a FIK beside an error and an error beside a FIK.
        EXPECT_EQ(confirmed, *c.why == 0) << c.mode;
        EXPECT_EQ(client.result().FIK.empty(), *c.why != 0) << c.mode;
        EXPECT_EQ(client.result().ChybaPopis, c.why) << c.mode;
    }
}

// What the service sends goes on paper and screen only as the schema and good sense allow.
TEST(EetClient, APeersTextsAreCheckedAndCleanedBeforeAnyoneSeesThem) {
    // The message about the FIK, and not the one about the signature, shows that the answer got
    // past the signature check and was refused for the form of its FIK. The bad value must not be
    // kept.
    EetServicePeer service("long-fik");
    ASSERT_NE(service.port(), 0);
    Client client(service.url());
    ASSERT_TRUE(client.eet.InitPoplatnik());
    EXPECT_FALSE(client.eet.SendTrzba(false, false));
    EXPECT_TRUE(client.result().FIK.empty());
    EXPECT_EQ(client.result().ChybaPopis, "Neplatný FIK v odpovědi.");

    service.setMode("noisy-error");
    EXPECT_FALSE(client.eet.SendTrzba(false, false));
    const std::string& told = client.result().ChybaPopis;
    // The error's own text is kept, but line breaks and tabs must be gone from it, as they could
    // upset the layout of a receipt or fake a further line.
    EXPECT_TRUE(told.starts_with("Chyba : 8 - Chyba  druhy radek xxx")) << told.substr(0, 40);
    EXPECT_EQ(told.find_first_of("\r\n\t"), std::string::npos);
    // The limit counts bytes, and an accented Czech letter takes two in UTF-8. However long the
    // service's text is, what is shown stays short.
    EXPECT_LT(told.size(), 340u);
}
