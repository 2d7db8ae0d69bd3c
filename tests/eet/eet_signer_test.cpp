#include "eet/eet_errors.h"
#include "eet/eet_interface.h"
#include "eet/eet_signer.h"
#include "eet/soap_envelope.h"
#include "eet/xml_document.h"
#include "support/eet_support.h"

#include <gtest/gtest.h>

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
        const ControlCodes codes = computeControlCodes(signer, eetInterfaceV3().pkpPlaintext(d));
        EXPECT_EQ(codes.pkp, textContent(findElement(body, kNs, "pkp"))) << dic;
        EXPECT_EQ(codes.bkp, textContent(findElement(body, kNs, "bkp"))) << dic;
        std::string why;
        EXPECT_TRUE(verifyEnvelope(doc.get(), body, signer.trusted(), utcSeconds(2020, 1, 1), &why))
            << dic << ": " << why;
    }
}

TEST(EetSigner, TheRealConfirmationVerifiesOnlyWhileItsCertificateWasValidAndTamperedCopiesNever) {
    TrustedCertificates ica;
    ica.add(readBytes(playground("certs/2qca16_rsa.der")));
    ica.add(readBytes(playground("certs/rca15_rsa.der")));
    const int64_t before = utcSeconds(2021, 9, 27, 12);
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
    EXPECT_FALSE(verifyEnvelope(doc.get(), soapBody(doc.get()), other, before));
}
