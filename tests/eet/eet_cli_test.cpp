#include "support/cli_runner.h"
#include "support/eet_support.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// The text of the first element `name` of a file.
std::string elementText(const std::string& xml, const std::string& name) {
    const size_t open = xml.find("<" + name + " ");
    const size_t start = xml.find('>', open) + 1;
    return xml.substr(start, xml.find('<', start) - start);
}

} // namespace

TEST(EetCli, CodesOfTheOfficialSamples) {
    TempDir dir;
    for (const char* dic : {"CZ00000019", "CZ1212121218", "CZ683555118"}) {
        const std::string sample =
            readBytes(playground(std::string("requests/") + dic + ".v3.valid.v3.1.1.xml"));
        const CliResult r = runCli(
            dir, {"eet", "codes", "--cert",
                  playground(std::string("certs/EET_CA1_Playground-") + dic + ".p12").string(), "--password",
                  "eet", "--dic", dic, "--provozovna", "141", "--pokladna", "1patro-vpravo", "--cislo",
                  "141-18543-05", "--datum", "2019-08-11T15:36:14+02:00", "--celkem", "236,00"});
        ASSERT_EQ(r.status, 0) << dic << ": " << r.err;
        EXPECT_EQ(r.out, "PKP: " + elementText(sample, "pkp") + "\nBKP: " + elementText(sample, "bkp") + "\n")
            << dic;
    }
    const auto wrong =
        runCli(dir, {"eet", "codes", "--cert", playground("certs/EET_CA1_Playground-CZ00000019.p12").string(),
                     "--password", "spatne", "--dic", "CZ00000019", "--provozovna", "141", "--pokladna", "1",
                     "--cislo", "1", "--datum", "2019-08-11T15:36:14+02:00", "--celkem", "1"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "Chyba: Chybný privátní certifikát.\n");
    const auto badDate = runCli(dir, {"eet", "codes", "--cert", "x", "--password", "eet", "--dic",
                                      "CZ00000019", "--provozovna", "141", "--pokladna", "1", "--cislo", "1",
                                      "--datum", "11.08.2019 15:36", "--celkem", "1"});
    EXPECT_EQ(badDate.status, 2);
}

TEST(EetCli, VerifyTellsWhetherTheAnswerIsSigned) {
    TempDir dir;
    const std::string trusted = playground("certs/2qca16_rsa.der").string();
    const std::string root = playground("certs/rca15_rsa.der").string();
    const auto verify = [&](const char* file, std::vector<std::string> extra) {
        std::vector<std::string> args{"eet", "verify", playground(std::string("responses/") + file).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runCli(dir, args);
    };
    const auto valid = verify("signed-confirmation-2021.xml",
                              {"--at", "2021-09-27T12:00:00", "--trusted", trusted, "--root", root});
    EXPECT_EQ(valid.status, 0) << valid.err;
    EXPECT_EQ(valid.out, "FIK: 19468188-f3a0-47a3-932a-46bcf8ef4041-fa\nPodpis odpovědi je platný.\n");

    // The data directory's certificates by default.
    writeBytes(dir / "Cert" / "trusted_CA_prod.der", readBytes(trusted));
    writeBytes(dir / "Cert" / "trusted_CA_prod_ROOT.der", readBytes(root));
    EXPECT_EQ(verify("signed-confirmation-2021.xml", {"--at", "2021-09-27T12:00:00"}).status, 0);

    const auto expired = verify("signed-confirmation-2021.xml", {});
    EXPECT_EQ(expired.status, 1);
    EXPECT_EQ(expired.out, "");
    EXPECT_NE(expired.err.find("certificate has expired"), std::string::npos) << expired.err;
    for (const char* tampered : {"tampered-3.xml", "tampered-4.xml", "tampered-5.xml", "tampered-6.xml"})
        EXPECT_EQ(verify(tampered, {"--at", "2021-09-27T12:00:00"}).status, 1) << tampered;
    const auto error = verify("unsigned-error.xml", {"--at", "2021-09-27T12:00:00"});
    EXPECT_EQ(error.status, 1);
    EXPECT_EQ(error.out,
              "Chyba : -1 - Docasna technicka chyba zpracovani – odeslete prosim datovou zpravu pozdeji\n");

    std::filesystem::remove_all(dir / "Cert");
    const auto noCerts = verify("signed-confirmation-2021.xml", {});
    EXPECT_EQ(noCerts.status, 1);
    EXPECT_NE(noCerts.err.find("Nenalezen soubor TrustedCertFile"), std::string::npos);
    EXPECT_EQ(verify("signed-confirmation-2021.xml", {"--trusted", trusted}).status, 2);
}
