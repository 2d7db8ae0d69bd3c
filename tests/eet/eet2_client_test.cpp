// The EET 2.0 client (interface 4.1) against the fake service, the tax administration's own samples and
// the confirmation observed on its playground.
#include "eet/eet_comp.h"
#include "eet/eet_errors.h"
#include "eet/eet_interface.h"
#include "eet/eet_transport.h"
#include "eet/soap_envelope.h"
#include "eet/xml_document.h"
#include "net/http_client.h"
#include "ports/child_process.h"
#include "store/base64.h"
#include "support/eet_support.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

using namespace valmorka;
using namespace valmorka::test;

namespace {

constexpr const char* kNs = "http://fs.gov.cz/eet/schema/v4";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The service's time for the fake, in UTC: the client's clock below.
const std::vector<std::string> kServiceNow{"--now", "2027-01-05T09:00:00Z"};

// A client of interface 4.1 set up for the fake service: our test taxpayer CZ00000019, our test public
// CA in place of I.CA, a sale of 105 Kč on 5 January 2027.
struct Client {
    // The order of the members matters: they are built from top to bottom, and eet uses both http
    // and the clock. The zone comes first because the clock's 10:00 is a local time, which in
    // January is the 09:00 UTC given to the fake service.
    TimeZone prague{"Europe/Prague"};
    FixedClock clock;
    // This CA vouches for the TLS connection only; the certificates for the signature of an answer
    // are set separately below.
    CurlHttpClient http{TlsOptions{peerCert("ca.pem")}, "test"};
    // The clock is asked at each call, so a test can move it after the client is built. The lambda
    // holds this, so a copied Client would still read the clock of the original.
    TEET_Comp eet{http, [this] { return clock.now(); }, eetInterfaceV4()};

    // The default address is for tests that evaluate stored answers and send nothing.
    explicit Client(const std::string& url = "https://127.0.0.1:9/eet/services/EETServiceSOAP/v4") {
        clock.time = {2027, 1, 5, 10, 0, 0, 0};
        eet.URL = url;
        eet.RootCertFile = eet2TestCert("root.pem").string();
        eet.TrustedCertFile = eet2TestCert("public-ca.pem").string();
        eet.Poplatnik.UserCertFile = eet2TestCert("taxpayer.p12").string();
        eet.Poplatnik.UserCertPassword = "eet";
        eet.Poplatnik.EIC_Popl = "CZ00000019";
        eet.Poplatnik.Id_Jednotky = 303;
        eet.Poplatnik.Id_Pokladny = "Kasa01";
        eet.TrzbaData.Porad_cislo = "41";
        // The moment of the sale is taken once, here; moving the clock later changes only the time
        // of sending.
        eet.TrzbaData.Datum_trzby = clock.now();
        eet.TrzbaData.Celk_trzba = 105;
    }
    const TEET_ResultData& result() const { return eet.ResultData(); }
    // Needs a message to have been built, as LastMessage() is dereferenced without a check, and
    // std::get throws if it is not one of interface 4.1. The copy returned outlives the next
    // sending.
    TrzbaV4Type last() const { return std::get<TrzbaV4Type>(*eet.LastMessage()); }
};

int runProgram(const std::vector<std::string>& argv) {
    return runProcess(argv).exitCode;
}

// Checks the signature with the key of the given certificate, not with one the message brings
// along. The Id attribute of the soap Body is named because nothing in the XML declares it an ID.
// Returns 0 when the signature holds.
int xmlsecVerify(const std::filesystem::path& file, const std::filesystem::path& certificate) {
    return runProgram({"xmlsec1", "--verify", "--pubkey-cert-pem", certificate.string(), "--id-attr:Id",
                       "http://schemas.xmlsoap.org/soap/envelope/:Body", file.string()});
}

// A version 4 UUID, with 4 at the head of its third group and 8, 9, a or b at the head of its
// fourth, followed by -ff or -03.
const std::regex kPok("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}-(ff|03)");

// The observed playground confirmation answers this message.
TrzbaV4Type observedRequest() {
    // Only the message's UUID is filled in, because a confirmation is matched to its request by
    // it; the other fields keep their defaults.
    TrzbaV4Type t;
    t.Hlavicka.uuid_zpravy = "4a4b8444-dd2d-4cf1-9a45-1743f06cfb89";
    return t;
}

// I.CA Public CA/RSA 06/2022 and I.CA Root CA/RSA 05/2022, to which the observed signer chains.
struct Ica : TrustedCertificates {
    Ica() { add(readBytes(eet2Data("observed/ica-public-ca-rsa-06-2022+root-ca-rsa-05-2022.pem"))); }
};

} // namespace

// One client sends a message for each mode of the fake service, and the result is compared with a
// table. A result must not carry over a POK, a warning or an error from the case before it.
TEST(Eet2Client, EveryAnswerOfTheServiceIsEvaluated) {
    Eet2ServicePeer service("ok", 0, kServiceNow);
    ASSERT_NE(service.port(), 0);
    // The production flag is the client's view, while the mode decides what the service answers.
    // "ok" is marked test="true", so a client set to production refuses it; "prod" lacks the mark,
    // so a client set to testing refuses that. A failure found by the client itself has the code
    // -1. So has error 0 outside verification mode, as it confirms nothing.
    const struct {
        const char* mode;
        bool production; // the endpoint the client takes for the production one
        bool verification;
        bool result;
        int32_t code;
        const char* description; // its beginning
        bool pok;
        const char* warnings;
    } cases[] = {
        {"ok", false, false, true, 0, "", true, ""},
        {"prod", true, false, true, 0, "", true, ""},
        {"ok", true, false, false, -1, "Potvrzení testovacího prostředí EET nelze přijmout od produkční",
         false, ""},
        {"prod", false, false, false, -1, "Potvrzení testovacího prostředí EET nemá příznak test", false, ""},
        {"warnings", false, false, true, 0, "", true,
         "EIČ v nastavení se neshoduje s EIČ v certifikátu pokladny. (kód 1: EIC poplatnika v datove zprave "
         "se "
         "neshoduje s EIC v certifikatu)\r\nDatum a čas tržby jsou výrazně v minulosti: zkontrolujte hodiny "
         "počítače. (kód 5: Datum a cas uskutecneni trzby je vyrazne v minulosti)\r\n"},
        {"ok", false, true, true, 0, "Informace: Zpráva v ověřovacím režimu byla zpracována", false, ""},
        {"error:-1", false, false, false, -1, "Chyba -1: Dočasná technická chyba na straně EET", false, ""},
        {"error:2", false, false, false, 2, "Chyba 2: EET nepřijala zprávu: kódování XML", false, ""},
        {"error:3", false, false, false, 3, "Chyba 3: EET nepřijala zprávu: nevyhověla kontrole XML", false,
         ""},
        {"error:4", false, false, false, 4, "Chyba 4: EET nepřijala zprávu: neplatný podpis", false, ""},
        {"error:6", false, false, false, 6, "Chyba 6: EET nepřijala zprávu: EIČ poplatníka", false, ""},
        {"error:7", false, false, false, 7, "Chyba 7: EET nepřijala zprávu: datová zpráva je příliš velká",
         false, ""},
        {"error:8", false, false, false, 8, "Chyba 8: EET zprávu nezpracovala", false, ""},
        {"error:0", false, false, false, -1, "Chyba 0: Zpráva v ověřovacím režimu", false, ""},
        {"other-uuid", false, false, false, -1, "Potvrzení patří k jiné zprávě.", false, ""},
        {"other-org", false, false, false, -1,
         "Neplatný podpis odpovědi! (certifikát podpisu nepatří organizaci", false, ""},
        {"unsigned", false, false, false, -1, "Neplatný podpis odpovědi! (odpověď není podepsána)", false,
         ""},
        {"wrapped", false, false, false, -1, "Neplatný podpis odpovědi!", false, ""},
        {"fault", false, false, false, -1, "Chyba zpracovani pozadavku na serveru", false, ""},
        {"status:500", false, false, false, -1, "Služba EET vrátila chybu HTTP 500.", false, ""},
        {"not-xml", false, false, false, -1, "Přijmutá odpoveď není XML", false, ""},
        {"dtd", false, false, false, -1, "Přijmutá odpoveď není XML", false, ""},
    };
    Client client(service.url());
    ASSERT_TRUE(client.eet.InitPoplatnik()) << client.result().ChybaPopis;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode + std::string(c.production ? " (production)" : ""));
        service.setMode(c.mode);
        // The flag is read anew at each sending, so one initialised client serves for both kinds
        // of case.
        client.eet.Production = c.production;
        EXPECT_EQ(client.eet.SendTrzba(c.verification, false), c.result);
        const TEET_ResultData& r = client.result();
        EXPECT_EQ(r.ErrorCode, c.code) << r.ChybaPopis;
        EXPECT_TRUE(r.ChybaPopis.starts_with(c.description)) << r.ChybaPopis;
        EXPECT_EQ(!r.POK.empty(), c.pok);
        if (c.pok) {
            EXPECT_TRUE(std::regex_match(r.POK, kPok)) << r.POK;
        }
        // The result is marked as a test only where a POK was accepted from the testing endpoint;
        // a refused answer leaves the mark off.
        EXPECT_EQ(r.Test, c.pok && !c.production);
        // These codes belong to the older interface and stay empty under this one.
        EXPECT_TRUE(r.FIK.empty() && r.BKP.empty() && r.PKP.empty());
        EXPECT_EQ(r.Varovani, c.warnings);
    }
    // Every request passed the service's checks: schema, signature, EIČ, size.
    const auto log = service.requests();
    // One request for each case also shows that the client does not repeat a sending by itself,
    // whatever comes back.
    ASSERT_EQ(log.size(), std::size(cases));
    for (const std::string& line : log)
        EXPECT_FALSE(contains(line, "rejected")) << line;
    // No answer, the one with a DTD among them, may cause a file of this name to appear in the
    // service's directory.
    EXPECT_FALSE(std::filesystem::exists(service.out / "leaked"));
}

// The optional fields are filled so that their attributes show in the message. Its text is then
// compared with the form of the official samples, and its signature is checked by xmlsec1, which
// shares no code with the client.
TEST(Eet2Client, TheRequestIsSignedAsTheServiceSamplesAreAndXmlsecAgrees) {
    Eet2ServicePeer service("ok", 0, kServiceNow);
    ASSERT_NE(service.port(), 0);
    Client client(service.url());
    client.eet.Poplatnik.EIC_Poverujiciho = "CZ683555118";
    client.eet.Poplatnik.Povereni_vice_popl = true;
    client.eet.TrzbaData.Celk_trzba = -250;
    client.eet.TrzbaData.Cerp_zuct = 20.5;
    ASSERT_TRUE(client.eet.InitPoplatnik());
    ASSERT_TRUE(client.eet.SendTrzba(false, false)) << client.result().ChybaPopis;
    // The service numbers its saved requests from 1, whereas the log is indexed from 0; both mean
    // the same message here.
    const std::string sent = service.request(1);
    // The client keeps exactly the bytes it sent.
    EXPECT_EQ(sent, client.eet.RequestXML());
    EXPECT_FALSE(contains(service.requests().at(0), "rejected")) << service.requests().at(0);

    // Only the body is signed, with the samples' prefixes and lists; nothing else in the header.
    const std::string id = client.last().Hlavicka.uuid_zpravy;
    // The body's Id is "id-" and the message's UUID without hyphens; the signature's reference
    // must name the same value, or it would point at nothing.
    std::string hex = id;
    std::erase(hex, '-');
    for (const std::string& part :
         {std::string("<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                      "xmlns:v4=\"http://fs.gov.cz/eet/schema/v4\"><soapenv:Header><wsse:Security "),
          std::string("<ec:InclusiveNamespaces xmlns:ec=\"http://www.w3.org/2001/10/xml-exc-c14n#\" "
                      "PrefixList=\"soapenv v4\"/>"),
          std::string("<ec:InclusiveNamespaces xmlns:ec=\"http://www.w3.org/2001/10/xml-exc-c14n#\" "
                      "PrefixList=\"v4\"/>"),
          "<ds:Reference URI=\"#id-" + hex + "\">", "wsu:Id=\"id-" + hex + "\"",
          std::string(
              "<v4:Data eic_popl=\"CZ00000019\" eic_poverujiciho=\"CZ683555118\" povereni_vice_popl=\"true\" "
              "id_jednotky=\"303\" id_pokl=\"Kasa01\" porad_cis=\"41\" "
              "dat_trzby=\"2027-01-05T10:00:00+01:00\" "
              "celk_trzba=\"-250.00\" cerp_zuct=\"20.50\"/>")})
        EXPECT_TRUE(contains(sent, part)) << part << "\n" << sent;
    // The data that was not filled in must leave no attribute behind, not even an empty one.
    for (const char* absent :
         {"mustUnderstand", "Timestamp", "KontrolniKody", "rezim", "zakl_", "urceno_cerp_zuct"})
        EXPECT_FALSE(contains(sent, absent)) << absent;
    EXPECT_LE(sent.size(), kEetV4MessageLimit);

    TempDir dir;
    writeBytes(dir / "request.xml", sent);
    EXPECT_EQ(xmlsecVerify(dir / "request.xml", eet2TestCert("taxpayer.pem")), 0);
    std::string altered = sent;
    // Both texts have 20 characters, the shorter amount being made up with a space.
    // Canonicalisation drops spaces between attributes, so the amount is the only change the
    // signature sees.
    altered.replace(altered.find("celk_trzba=\"-250.00\""), 20, "celk_trzba=\"-25.00\" ");
    writeBytes(dir / "altered.xml", altered);
    EXPECT_NE(xmlsecVerify(dir / "altered.xml", eet2TestCert("taxpayer.pem")), 0);
}

// Each sample is verified as it stands, then with one digit of its amount changed. The second half
// shows that the first does not pass merely because nothing is checked.
TEST(Eet2Client, TheOfficialSamplesVerifyAndAnAlteredOneDoesNot) {
    for (const char* eic : {"CZ00000019", "CZ683555118", "CZ8551015704"}) {
        SCOPED_TRACE(eic);
        const std::string xml = readBytes(eet2Data(std::string(eic) + ".eet.v4.req.xml"));
        // The taxpayer's certificate pinned: the playground's CA is not published here.
        TrustedCertificates pinned;
        pinned.add(readBytes(eet2Data(std::string("derived/playground-") + eic + ".cert.pem")));
        // The pinned certificate is not a root and its issuer is not at hand, so the chain has to
        // be allowed to end at it; otherwise no chain could be completed.
        pinned.allowPartialChains();
        // Gives false as well when the XML cannot be parsed or has no soap body. The body points
        // into doc, which must live until the check is done. The time is fixed so that the
        // certificates' validity does not depend on today.
        const auto verifies = [&pinned](const std::string& bytes) {
            XmlDocument doc = parseUntrustedXml(bytes);
            xmlNode* body = doc ? soapBody(doc.get()) : nullptr;
            std::string why;
            return body && verifyEnvelope(doc.get(), body, pinned, utcSeconds(2026, 7, 1, 9), &why);
        };
        EXPECT_TRUE(verifies(xml));
        std::string altered = xml;
        // The searched text has 12 characters, so this is the position of the first digit of the
        // amount.
        const size_t amount = altered.find("celk_trzba=\"") + 12;
        // A 1 becomes 2 and anything else becomes 1, so the amount differs whatever it was.
        altered[amount] = altered[amount] == '1' ? '2' : '1';
        EXPECT_FALSE(verifies(altered));
    }
}

// A stored answer is first read by the free function, then evaluated by a client against the
// request it belongs to. Changed copies, the wrong endpoint and a later date must each be refused.
TEST(Eet2Client, TheObservedConfirmationCountsOnlyAsItCame) {
    const std::string observed = readBytes(eet2Data("observed/playground-confirmation.xml"));
    // 15:12 UTC is 16:12 in Prague, some seconds after the 16:11:51 that the answer carries.
    const int64_t atObservation = utcSeconds(2026, 11, 1, 15, 12);
    const VerifiedAnswer read = readVerifiedAnswer(observed, Ica(), atObservation, eetInterfaceV4());
    EXPECT_TRUE(read.signatureValid) << read.why;
    EXPECT_EQ(confirmationCodeOf(read.answer), "c8e6e4cf-92bf-46ee-80fe-986a62bcad2a-ff");
    EXPECT_EQ(answerVersion(observed), EetVersion::V4);

    Client client;
    client.eet.TrustedCertFile =
        eet2Data("observed/ica-public-ca-rsa-06-2022+root-ca-rsa-05-2022.pem").string();
    client.eet.RootCertFile = client.eet.TrustedCertFile;
    ASSERT_TRUE(client.eet.InitPoplatnik());
    // The signature is judged at this moment, not at the client's clock, which stands in January
    // 2027.
    client.eet.Signer().verificationTime = atObservation;
    ASSERT_TRUE(client.eet.EvaluateAnswer(observed, observedRequest())) << client.result().ChybaPopis;
    EXPECT_EQ(client.result().POK, "c8e6e4cf-92bf-46ee-80fe-986a62bcad2a-ff");
    EXPECT_TRUE(client.result().Test);

    // The signer's organisation is part of its certificate, which I.CA's signature covers.
    const size_t tokenStart = observed.find("MIIH");
    const size_t tokenEnd = observed.find('<', tokenStart);
    std::string der = *base64Decode(observed.substr(tokenStart, tokenEnd - tokenStart));
    const std::string organisation = "Gener\xc3\xa1ln\xc3\xad";
    ASSERT_NE(der.find(organisation), std::string::npos);
    // Only the last letter changes, from í to é, and both take two bytes in UTF-8. The lengths
    // within the DER stay right, so the certificate can still be parsed and fails by its issuer's
    // signature alone.
    der.replace(der.find(organisation), organisation.size(), "Gener\xc3\xa1ln\xc3\xa9");
    std::string otherSigner = observed;
    otherSigner.replace(tokenStart, tokenEnd - tokenStart, base64Encode(der));

    std::string otherBody = observed;
    // The searched text and its replacement both have 29 characters; only the last second differs.
    otherBody.replace(otherBody.find("dat_prij=\"2026-11-01T16:11:51"), 29, "dat_prij=\"2026-11-01T16:11:52");
    // The third answer is the unchanged one that was accepted above; it is refused merely because
    // the client now stands for production.
    const struct {
        const char* name;
        std::string answer;
        bool production;
        const char* why;
    } refused[] = {
        {"a byte of the body", otherBody, false, "Neplatný podpis odpovědi!"},
        {"the signer's organisation", otherSigner, false, "Neplatný podpis odpovědi!"},
        {"test=\"true\" from production", observed, true,
         "Potvrzení testovacího prostředí EET nelze přijmout"},
    };
    for (const auto& c : refused) {
        client.eet.Production = c.production;
        EXPECT_FALSE(client.eet.EvaluateAnswer(c.answer, observedRequest())) << c.name;
        // A refusal must also clear the POK left by the accepted answer before it.
        EXPECT_TRUE(client.result().POK.empty()) << c.name;
        EXPECT_TRUE(client.result().ChybaPopis.starts_with(c.why))
            << c.name << ": " << client.result().ChybaPopis;
    }
    // Later than the signer's certificate, the answer would not be taken either.
    client.eet.Production = false;
    client.eet.Signer().verificationTime = utcSeconds(2027, 6, 9);
    EXPECT_FALSE(client.eet.EvaluateAnswer(observed, observedRequest()));

    // The verification-mode answer: unsigned by design, its code 0 read, no POK.
    const std::string verification = readBytes(eet2Data("observed/playground-verification.xml"));
    const VerifiedAnswer info = readVerifiedAnswer(verification, Ica(), atObservation, eetInterfaceV4());
    // The answer is returned even when its signature is not valid, so a caller has to look at
    // signatureValid before relying on what it says.
    EXPECT_FALSE(info.signatureValid);
    ASSERT_TRUE(errorOf(info.answer));
    EXPECT_EQ(errorOf(info.answer)->kod, 0);
    EXPECT_EQ(confirmationCodeOf(info.answer), "");
}

// Each case spoils one value of an otherwise valid client and expects the sending to be refused
// with its own message. The service is there only to show, by its empty log, that nothing was
// sent.
TEST(Eet2Client, ValuesThatCannotBeSentStopTheSaleBeforeAnythingLeaves) {
    Eet2ServicePeer service("ok", 0, kServiceNow);
    ASSERT_NE(service.port(), 0);
    // The change is applied before InitPoplatnik, so it also reaches the loading of the
    // certificate. The amount past the range is the one case with the code -9; the others give -1.
    // The large certificate travels within the message and carries it over the size limit.
    const struct {
        const char* name;
        std::function<void(Client&)> change;
        int32_t code;
        const char* description;
    } cases[] = {
        {"no EIČ", [](Client& c) { c.eet.Poplatnik.EIC_Popl.clear(); }, -1, "Nedefinovaná hodnota EIC_Popl."},
        {"EIČ without CZ", [](Client& c) { c.eet.Poplatnik.EIC_Popl = "00000019"; }, -1,
         "Neplatná hodnota EIC_Popl: 00000019."},
        {"mandating EIČ", [](Client& c) { c.eet.Poplatnik.EIC_Poverujiciho = "CZ 683555118"; }, -1,
         "Neplatná hodnota EIC_Poverujiciho"},
        {"no unit", [](Client& c) { c.eet.Poplatnik.Id_Jednotky = 0; }, -1,
         "Nedefinovaná hodnota Id_Jednotky."},
        {"a Czech letter in the register", [](Client& c) { c.eet.Poplatnik.Id_Pokladny = "Pokladna č.1"; },
         -1, "Neplatná hodnota Id_Pokladny"},
        {"an amount past the range", [](Client& c) { c.eet.TrzbaData.Celk_trzba = 100000000; }, -9,
         "Částka 100000000.00 je mimo rozsah"},
        {"a message of more than 12 kB",
         [](Client& c) { c.eet.Poplatnik.UserCertFile = eet2TestCert("taxpayer-big.p12").string(); }, -1,
         "Zpráva pro EET má "},
    };
    for (const auto& c : cases) {
        // A new client for each case keeps one spoiled value from causing the next refusal.
        Client client(service.url());
        c.change(client);
        // The result is not checked here, because some values may be refused already at this step;
        // what counts is that SendTrzba fails and tells the reason.
        client.eet.InitPoplatnik();
        EXPECT_FALSE(client.eet.SendTrzba(false, false)) << c.name;
        EXPECT_EQ(client.result().ErrorCode, c.code) << c.name;
        EXPECT_TRUE(client.result().ChybaPopis.starts_with(c.description))
            << c.name << ": " << client.result().ChybaPopis;
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST(Eet2Client, AServiceThatDoesNotAnswerCostsAtMostTheTimeOuts) {
    Eet2ServicePeer service("silent", 0, kServiceNow);
    ASSERT_NE(service.port(), 0);
    // The two addresses fail differently: the first takes the connection and stays silent, the
    // second has nobody listening.
    for (const std::string& url : {service.url(), "https://127.0.0.1:" + std::to_string(unusedPort()) +
                                                      "/eet/services/EETServiceSOAP/v4"}) {
        Client client(url);
        client.eet.ConnectTimeout = 300;
        client.eet.SendTimeout = 300;
        client.eet.ReceiveTimeout = 400;
        ASSERT_TRUE(client.eet.InitPoplatnik());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.eet.SendTrzba(false, false)) << url;
        // The three limits add up to 300 + 300 + 400 = 1000 ms, and 500 ms are allowed for a slow
        // machine. A steady clock is used because the system time may be changed during the run.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000 + 500)) << url;
        EXPECT_EQ(client.result().ErrorCode, -1) << url;
        // The request is kept for sending again.
        ASSERT_TRUE(client.eet.LastMessage()) << url;
        // The message must be there after a failure, since the queue sends the same sale again
        // from it.
        EXPECT_EQ(client.last().Data.porad_cis, "41");
    }
}

// The first sending meets a temporary error, the second succeeds two hours later. The sale's own
// data must stay as it was, while the header is made anew.
TEST(Eet2Client, ASaleSentAgainKeepsItsDataAndGetsANewHeader) {
    Eet2ServicePeer service("error:-1", 0, kServiceNow);
    ASSERT_NE(service.port(), 0);
    Client client(service.url());
    ASSERT_TRUE(client.eet.InitPoplatnik());
    EXPECT_FALSE(client.eet.SendTrzba(false, false));
    // The copy is taken before the next sending, which puts its own message in the place of this
    // one.
    const TrzbaV4Type first = client.last();

    service.setMode("ok");
    // The clock goes from 10:00 to 12:00, so the time of sending can be told from the time of the
    // sale.
    client.clock.time.hour += 2;
    ASSERT_TRUE(client.eet.SendAgain(EetRequest(first))) << client.result().ChybaPopis;
    EXPECT_FALSE(client.result().POK.empty());
    const TrzbaV4Type again = client.last();
    // A new UUID is needed for each sending, as a confirmation is matched to its message by it.
    EXPECT_NE(again.Hlavicka.uuid_zpravy, first.Hlavicka.uuid_zpravy);
    EXPECT_EQ(again.Hlavicka.dat_odesl.text, "2027-01-05T12:00:00+01:00");
    EXPECT_FALSE(again.Hlavicka.prvni_zaslani);
    const auto log = service.requests();
    ASSERT_EQ(log.size(), 2u);
    // Splits a log line at white space. The tests below use field 2, the first-sending flag, field
    // 4, the time of the sale, and field 6, the attributes of Data.
    const auto fields = [](const std::string& line) {
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string w; in >> w;)
            f.push_back(w);
        return f;
    };
    const auto a = fields(log[0]);
    const auto b = fields(log[1]);
    // Guards the indexes used below, so a line cut short ends the test instead of reading past the
    // vector.
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(a[2], "true");
    EXPECT_EQ(b[2], "false");
    EXPECT_EQ(a[6], b[6]); // every attribute of Data as it first went
    // The sale keeps its 10:00 although the clock stood at 12:00 when it went out again.
    EXPECT_EQ(b[4], "2027-01-05T10:00:00+01:00");
}

// The fake service checks what the real one checks: it takes the tax administration's own samples
// (their schema and signatures) and refuses one of them changed by an amount.
TEST(Eet2Client, TheFakeServiceTakesTheOfficialSamples) {
    // The service's clock is set to the time of the samples. The issuer is named as well, since
    // the samples' certificates do not come from the test CA that issued the client's.
    Eet2ServicePeer service(
        "ok", 0,
        {"--now", "2026-07-01T09:02:18Z", "--taxpayer-issuer", "playground EETv2 NCA SubCA RSA 05/2026"});
    ASSERT_NE(service.port(), 0);
    CurlHttpClient http(TlsOptions{peerCert("ca.pem")}, "test");
    // Posts the bytes as they are, past the client, so the signature checked is the one of the
    // sample itself.
    const auto post = [&](const std::string& xml) {
        return postSoap(http, service.url(), "http://fs.gov.cz/eet/OdeslaniTrzby", xml,
                        Timeouts{2000, 2000, 2000, 0});
    };
    for (const char* eic : {"CZ00000019", "CZ683555118", "CZ8551015704"})
        EXPECT_TRUE(contains(post(readBytes(eet2Data(std::string(eic) + ".eet.v4.req.xml"))), "pok=\""))
            << eic;
    std::string altered = readBytes(eet2Data("CZ00000019.eet.v4.req.xml"));
    // Both texts have 22 characters and differ in one digit, 188580 against 188581, so the message
    // still meets the schema and only its signature fails.
    altered.replace(altered.find("celk_trzba=\"188580.00\""), 22, "celk_trzba=\"188581.00\"");
    EXPECT_TRUE(contains(post(altered), "kod=\"4\""));
    const auto log = service.requests();
    // A refused message is logged too, so the altered sample is the fourth line.
    ASSERT_EQ(log.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(log[i].ends_with(" ok")) << log[i];
    EXPECT_TRUE(contains(log[3], "rejected 4")) << log[3];
}

// The hour that autumn repeats: the moment the clock gives carries the offset of its own instant, under
// both interfaces (the sale's and the sending's time alike).
TEST(Eet2Client, TheRepeatedAutumnHourIsSentWithTheOffsetOfItsInstant) {
    // The offsets come from the process's time zone, so it has to be set before a moment is
    // converted.
    TimeZone prague("Europe/Prague");
    // On 25 October 2026 the clocks go back at 01:00 UTC, so 00:30 and 01:30 UTC both read 02:30
    // and differ only in their offset. 00:59:59 and 01:00 are the last and the first second on
    // either side. In March 01:00 UTC reads 03:00, as the hour from 02:00 is left out.
    const struct {
        int64_t utc;
        const char* text;
    } cases[] = {
        {utcSeconds(2026, 10, 25, 0, 30), "2026-10-25T02:30:00+02:00"},
        {utcSeconds(2026, 10, 25, 1, 30), "2026-10-25T02:30:00+01:00"},
        {utcSeconds(2026, 10, 25, 0, 59, 59), "2026-10-25T02:59:59+02:00"},
        {utcSeconds(2026, 10, 25, 1, 0), "2026-10-25T02:00:00+01:00"},
        {utcSeconds(2026, 3, 29, 1, 0), "2026-03-29T03:00:00+02:00"},
    };
    for (const auto& c : cases) {
        const LocalDateTime moment = localMomentOfUtc(c.utc);
        EXPECT_EQ(FormatEETDateTime(moment), c.text);
        // The way back gives the same instant, so the moment must hold more than the digits of the
        // clock: 02:30 alone would fit two instants.
        EXPECT_EQ(utcSecondsOf(moment), c.utc) << c.text;
        // The type used in the messages must write the same text as the formatting function, so
        // that the two cannot drift apart.
        EetDateTime sold;
        sold.set(moment);
        EXPECT_EQ(sold.text, c.text);
    }
}
