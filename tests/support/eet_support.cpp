/*
 * Prepares what the EET tests need: paths of test material, an active signer, a process time zone
 * and whole shops pointed at a fake service. For a shop, the deployment file and the certificates
 * go into its directory first; then make() builds the System and the settings are filled in on it.
 * The EET 2.0 variant for the command line writes those settings to a file instead.
 */
#include "support/eet_support.h"

#include "support/peer_process.h"

#include <cstdlib>
#include <ctime>

namespace valmorka::test {

std::filesystem::path playground(const std::string& relative) {
    return std::filesystem::path(VALMORKA_TEST_DATA) / "eet" / relative;
}

std::filesystem::path eetTestCert(const std::string& name) {
    return PeerProcess::peersDir() / "certs" / "eet" / name;
}

void activate(TEETSigner& signer, const std::filesystem::path& pfx,
              const std::vector<std::filesystem::path>& trusted) {
    signer.LoadPFXCertFromFile(pfx, "eet");
    for (const auto& t : trusted)
        signer.AddTrustedCertFromFileName(t);
    signer.setActive(true);
}

// The old value is copied because setenv() may invalidate what getenv() returned; tzset() makes
// the C library take up the new zone. The change is process-wide, so nested objects must end in
// reverse order.
TimeZone::TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) m_old = old;
    setenv("TZ", zone, 1);
    tzset();
}

TimeZone::~TimeZone() {
    // A TZ that was unset is put back as unset, not as an empty string, which the C library reads
    // differently.
    if (m_old)
        setenv("TZ", m_old->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

void setUpEetShop(TestSystem& t, const std::string& host) {
    writeBytes(t.file("Nasazeni.cfg"), "[Global]\r\nEETHostTest=" + host +
                                           "\r\nExtraCAFile=" + peerCert("ca.pem") + "\r\nEETKonec=0\r\n");
    writeBytes(t.file("Cert/trusted_CA_prod_ROOT.der"), readBytes(eetTestCert("root.der")));
    writeBytes(t.file("Cert/trusted_CA_prod.der"), readBytes(eetTestCert("intermediate.der")));
    t.make();
    // Taken after make(), since that call builds the System these settings belong to.
    Config& c = t->settings.values;
    c.PouzivatEET = true;
    c.Testovaci = true;
    c.Ostry = false;
    c.EETCertUser = eetTestCert("taxpayer.p12").string();
    c.EETCertUserPass = "eet";
    c.EETDic = "CZ1212121218";
    c.EETIDProvozovny = 273;
    c.EETIDPokladny = "Kasa01";
}

std::filesystem::path eet2Data(const std::string& relative) {
    return std::filesystem::path(VALMORKA_TEST_DATA) / "eet2" / relative;
}

std::filesystem::path eet2TestCert(const std::string& name) {
    return PeerProcess::peersDir() / "certs" / "eet2" / name;
}

namespace {

void writeEet2Deployment(const std::filesystem::path& dir, const std::string& host) {
    writeBytes(dir / "Nasazeni.cfg", "[Global]\r\nEET2HostTest=" + host + "\r\nEET2HostProd=" + host +
                                         "\r\nExtraCAFile=" + peerCert("ca.pem") +
                                         "\r\nEETKonec=1\r\nEET2Od=1\r\n");
    writeBytes(dir / "Cert/trusted_CA_eet2.pem", readBytes(eet2TestCert("public-ca.pem")));
    writeBytes(dir / "Cert/trusted_CA_eet2_ROOT.pem", readBytes(eet2TestCert("root.pem")));
}

} // namespace

void setUpEet2Shop(TestSystem& t, const std::string& host) {
    writeEet2Deployment(t.dir.path(), host);
    t.make();
    Config& c = t->settings.values;
    c.PouzivatEET = true;
    c.Testovaci = true;
    c.Ostry = false;
    c.EETCertUser = eet2TestCert("taxpayer.p12").string();
    c.EETCertUserPass = "eet";
    c.EETEic = "CZ00000019";
    c.EETIDJednotky = 303;
    c.EETIDPokladny = "Kasa01";
}

// Keep these values equal to those in setUpEet2Shop(), or the command line and the System in the
// process describe different shops.
void setUpEet2Dir(const std::filesystem::path& dir, const std::string& host) {
    writeEet2Deployment(dir, host);
    writeBytes(dir / "Valmorka.cfg",
               "[Global]\r\nPouzivatEET=1\r\nTestovaci=1\r\nOstry=0\r\nEETCertUser=" +
                   eet2TestCert("taxpayer.p12").string() +
                   "\r\nEETCertUserPass=eet\r\nEETEic=CZ00000019\r\nEETIDJednotky=303\r\n"
                   "EETIDPokladny=Kasa01\r\n");
}

// For 2 January 1970, 01:00:05, this is 1 * 86400 + 3600 + 5 = 90005.
int64_t utcSeconds(int year, int month, int day, int hour, int minute, int second) {
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

} // namespace valmorka::test
