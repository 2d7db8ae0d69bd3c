/*
 * Checks signing and signature verification against sample requests, responses and test
 * certificates. A TEETSigner is given a PKCS#12 key store and trusted certificates, then
 * activated, and only then can it sign; the control codes it yields must equal those in the
 * samples. verifyEnvelope is tried with different anchors and moments, because both decide the
 * result besides the signature itself. Refusals are compared by their exact message, and the
 * reading of ASN.1 certificate times is covered at the end.
 */
#include "eet/eet_errors.h"
#include "eet/eet_interface.h"
#include "eet/eet_signer.h"
#include "eet/soap_envelope.h"
#include "eet/xml_document.h"
#include "store/base64.h"
#include "support/eet_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace valmorka;
using namespace valmorka::test;

namespace {
const char* kNs = "http://fs.mfcr.cz/eet/schema/v3";
}

TEST(EetSigner, OfficialSamplesGiveTheirControlCodesAndVerify) {
    for (const char* dic : {"CZ00000019", "CZ1212121218", "CZ683555118"}) {
        const std::string xml =
            readBytes(playground(std::string("requests/") + dic + ".v3.valid.v3.1.1.xml"));
        XmlDocument doc = parseUntrustedXml(xml);
        ASSERT_TRUE(doc) << dic;
        xmlNode* body = soapBody(doc.get());
        ASSERT_TRUE(body) << dic;
        xmlNode* data = findElement(body, kNs, "Data");
        // Only the fields that enter the signed plaintext are filled. Amount and date are taken
        // over as text, since one character formatted differently would change both codes.
        TrzbaDataType d;
        d.dic_popl = attribute(data, "dic_popl");
        d.id_provoz = std::stoi(attribute(data, "id_provoz"));
        d.id_pokl = attribute(data, "id_pokl");
        d.porad_cis = attribute(data, "porad_cis");
        d.dat_trzby.setText(attribute(data, "dat_trzby"));
        d.celk_trzba = attribute(data, "celk_trzba");
        TEETSigner signer;
        activate(signer, playground(std::string("certs/EET_CA1_Playground-") + dic + ".p12"),
                 {playground("certs/EET_CA1_Playground-ca.crt")});
        // The signature has no random part, so it can be compared with the one in the sample.
        const ControlCodes codes = computeControlCodes(signer, eetInterfaceV3().pkpPlaintext(d));
        EXPECT_EQ(codes.pkp, textContent(findElement(body, kNs, "pkp"))) << dic;
        EXPECT_EQ(codes.bkp, textContent(findElement(body, kNs, "bkp"))) << dic;
        std::string why;
        // The moment is fixed, so the result doesn't depend on the day the test runs.
        EXPECT_TRUE(verifyEnvelope(doc.get(), body, signer.trusted(), utcSeconds(2020, 1, 1), &why))
            << dic << ": " << why;
    }
}

TEST(EetSigner, TheRealConfirmationVerifiesOnlyWhileItsCertificateWasValidAndTamperedCopiesNever) {
    TrustedCertificates ica;
    ica.add(readBytes(playground("certs/2qca16_rsa.der")));
    ica.add(readBytes(playground("certs/rca15_rsa.der")));
    const int64_t before = utcSeconds(2021, 9, 27, 12);
    // The altered and unsigned files are checked at the same moment at which the genuine one
    // passes, so expiry can't be what makes them fail.
    const struct {
        const char* file;
        std::optional<int64_t> at;
        bool valid;
    } cases[] = {
        {"signed-confirmation-2021.xml", before, true},
        {"signed-confirmation-2021.xml", utcSeconds(2022, 5, 13, 12), false},
        {"signed-confirmation-2021.xml", std::nullopt, false}, // now: long expired
        {"tampered-3.xml", before, false},                     // reference to another Id
        {"tampered-4.xml", before, false},                     // digest
        {"tampered-5.xml", before, false},                     // signature value
        {"unsigned-error.xml", before, false},
    };
    for (const auto& c : cases) {
        XmlDocument doc = parseUntrustedXml(readBytes(playground(std::string("responses/") + c.file)));
        // These files must still parse and have a body, so that the refusal comes from
        // verifyEnvelope and not from an earlier step.
        ASSERT_TRUE(doc) << c.file;
        xmlNode* body = soapBody(doc.get());
        ASSERT_TRUE(body) << c.file;
        std::string why;
        EXPECT_EQ(verifyEnvelope(doc.get(), body, ica, c.at, &why), c.valid) << c.file << ": " << why;
    }
    // Broken XML is not read at all.
    EXPECT_FALSE(parseUntrustedXml(readBytes(playground("responses/tampered-6.xml"))));
    // The playground's client CA is no anchor for the service's signature.
    TrustedCertificates other;
    other.add(readBytes(playground("certs/EET_CA1_Playground-ca.crt")));
    XmlDocument doc = parseUntrustedXml(readBytes(playground("responses/signed-confirmation-2021.xml")));
    // Same file and moment as the first row above; only the anchors differ.
    EXPECT_FALSE(verifyEnvelope(doc.get(), soapBody(doc.get()), other, before));
}

TEST(EetSigner, ActivationStepsAndTheirMessages) {
    const std::string pfx = readBytes(eetTestCert("taxpayer.p12"));
    // Gives the message of the refusal, or "(nothing)" if the step went through. Exceptions of
    // other types escape and fail the test.
    const auto refusal = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const EEETSignerException& e) {
            return std::string(e.what());
        }
        return std::string("(nothing)");
    };
    TEETSigner signer;
    EXPECT_EQ(refusal([&] { signer.LoadPFXCertFromStream(pfx, ""); }), "Není zadáno heslo k certifikátu");
    // The load refused above left nothing behind, so activation complains of the missing password
    // too.
    EXPECT_EQ(refusal([&] { signer.setActive(true); }), "Není zadáno heslo k certifikátu");
    EXPECT_EQ(refusal([&] { signer.SignString("x"); }), "Signer není aktivován");
    EXPECT_EQ(refusal([&] { signer.GetRawCertDataAsBase64String(); }), "Signer není aktivován");
    signer.LoadPFXCertFromStream(pfx, "eet");
    // One certificate is PEM and the other DER; both forms must be accepted.
    signer.AddTrustedCertFromStream(readBytes(eetTestCert("root.pem")));
    signer.AddTrustedCertFromStream(readBytes(eetTestCert("intermediate.der")));
    signer.setActive(true);
    EXPECT_TRUE(signer.Active());
    EXPECT_TRUE(signer.VerifyCertIncluded());
    // 256 bytes is the length of a signature by a 2048-bit RSA key.
    EXPECT_EQ(signer.SignString("CZ1212121218|273|Kasa01|1|2017-03-01T14:23:05+01:00|105.00").size(), 256u);
    EXPECT_EQ(signer.SignString("a"), signer.SignString("a"));
    // An active signer takes no new key store; it has to be deactivated first, as below.
    EXPECT_NE(refusal([&] { signer.LoadPFXCertFromStream(pfx, "eet"); }), "(nothing)");
    // The certificate handed out for the security token is the taxpayer's own, not its issuer's.
    const auto der = base64Decode(signer.GetRawCertDataAsBase64String());
    ASSERT_TRUE(der);
    // PEM breaks its base64 into lines, usually of 64 characters, so only a shorter beginning can
    // be found in the file in one piece.
    EXPECT_NE(
        readBytes(eetTestCert("taxpayer.pem")).find(signer.GetRawCertDataAsBase64String().substr(0, 60)),
        std::string::npos);

    signer.setActive(false);
    EXPECT_FALSE(signer.Active());
    signer.LoadPFXCertFromStream(pfx, "eet");
    // The PEM frame is right but its content is nonsense. Adding it raises nothing; the refusal
    // comes on activation.
    signer.AddTrustedCertFromStream("-----BEGIN CERTIFICATE-----\nnesmysl\n-----END CERTIFICATE-----\n");
    EXPECT_EQ(refusal([&] { signer.setActive(true); }), "Chyba při verifikaci certifikátu");
    EXPECT_FALSE(signer.Active());
    EXPECT_FALSE(signer.VerifyCertIncluded());
    // A failed activation leaves nothing waiting.
    EXPECT_EQ(refusal([&] { signer.setActive(true); }), "Není zadáno heslo k certifikátu");
    // Loading takes these bytes without complaint, as they are opened only on activation.
    signer.LoadPFXCertFromStream("not PKCS#12", "eet");
    EXPECT_EQ(refusal([&] { signer.setActive(true); }), "Chybný privátní certifikát.");
}

TEST(EetSigner, CertificateTimesAreReadAsWritten) {
    // The short form has a two-digit year: 49 means 2049 and 50 means 1950. Missing seconds become
    // 0. A fraction is dropped and an offset is not applied: 19:23:42.5+0100 stays 19:23:42.
    const struct {
        const char* text;
        bool generalized;
        LocalDateTime expected;
    } cases[] = {
        {"490101120000Z", false, {2049, 1, 1, 12, 0, 0, 0}},
        {"500101120000Z", false, {1950, 1, 1, 12, 0, 0, 0}},
        {"2208081923Z", false, {2022, 8, 8, 19, 23, 0, 0}}, // no seconds
        {"20220808192342Z", true, {2022, 8, 8, 19, 23, 42, 0}},
        {"20220808192342.5+0100", true, {2022, 8, 8, 19, 23, 42, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(asn1TimeToDateTime(c.text, c.generalized), c.expected) << c.text;
    // The third text has the letter O in place of a zero, the fourth has month 13.
    for (const auto& [text, generalized, message] : std::vector<std::tuple<const char*, bool, const char*>>{
             {"220808", false, "Invalid ASN1 UTC date format (too short)."},
             {"2022080819", true, "Invalid ASN1 generic date format (too short)."},
             {"22O8081923Z", false, "Invalid ASN1 date format (invalid char)."},
             {"221308081923Z", false, "Invalid ASN1 date format (invalid date)."}}) {
        try {
            asn1TimeToDateTime(text, generalized);
            // Reached only if nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << text;
        } catch (const EEETSignerException& e) {
            EXPECT_STREQ(e.what(), message) << text;
        }
    }
}
