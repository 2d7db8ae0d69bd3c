#pragma once

#include "eet/eet_signer.h"
#include "support/test_support.h"

#include <filesystem>
#include <optional>
#include <string>

namespace valmorka::test {

// The EET service's published playground material (tests/data/eet) and our own test certificates
// (tests/peers/certs/eet).
std::filesystem::path playground(const std::string& relative);
std::filesystem::path eetTestCert(const std::string& name);

// A signer active with a PKCS#12 file (password "eet") and the given trusted certificates.
void activate(TEETSigner& signer, const std::filesystem::path& pfx,
              const std::vector<std::filesystem::path>& trusted = {});

// The process's time zone while it lives.
class TimeZone {
public:
    explicit TimeZone(const char* zone);
    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

// A shop that registers its sales with the fake EET service at `host` (host:port): the deployment's
// playground host and CA file, Cert\ with our test root and intermediate, our test taxpayer, EET in
// use without a cut-off. Builds the System again.
void setUpEetShop(TestSystem& t, const std::string& host);

// EET 2.0 material: the tax administration's published files (tests/data/eet2) and our own test
// certificates (tests/peers/certs/eet2).
std::filesystem::path eet2Data(const std::string& relative);
std::filesystem::path eet2TestCert(const std::string& name);

// A shop that registers with the fake EET 2.0 service at `host` (host:port): EET 2.0 in force (version 3
// over, EET2Od long past), the deployment's playground host and CA file, our test public CA as the
// signer's trusted certificates, taxpayer CZ00000019, unit 303, register Kasa01. The first builds the
// System again and fills the settings in force; the second writes them for the command line.
void setUpEet2Shop(TestSystem& t, const std::string& host);
void setUpEet2Dir(const std::filesystem::path& dir, const std::string& host);

// UTC seconds of a calendar moment given in UTC.
int64_t utcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

} // namespace valmorka::test
