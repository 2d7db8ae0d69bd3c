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

// UTC seconds of a calendar moment given in UTC.
int64_t utcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

} // namespace valmorka::test
