// An answer of the EET service (or of anybody on the way): reading and verifying it fails only with
// the client's own errors, never with a crash.
#include "eet/eet_comp.h"
#include "eet/eet_interface.h"
#include "eet/eet_signer.h"
#include "eet/soap_envelope.h"
#include "store/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace valmorka;

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const TrustedCertificates& trusted() {
    static TrustedCertificates* t = [] {
        auto* certs = new TrustedCertificates();
        certs->add(fileBytes(VALMORKA_TEST_DATA "/eet/certs/2qca16_rsa.der"));
        certs->add(fileBytes(VALMORKA_TEST_DATA "/eet/certs/rca15_rsa.der"));
        return certs;
    }();
    return *t;
}

// The signer of EET 2.0's answers chains to these.
const TrustedCertificates& trustedV4() {
    static TrustedCertificates* t = [] {
        auto* certs = new TrustedCertificates();
        certs->add(
            fileBytes(VALMORKA_TEST_DATA "/eet2/observed/ica-public-ca-rsa-06-2022+root-ca-rsa-05-2022.pem"));
        return certs;
    }();
    return *t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (startXmlSecurity(), true);
    (void)started;
    // Before the stored confirmation's certificate expired.
    constexpr int64_t k2021 = 1'620'000'000;
    constexpr int64_t k2026 = 1'793'000'000;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        (void)readVerifiedAnswer(bytes, trusted(), k2021);
    } catch (const Error&) {
        // The client's own errors (not XML, a SOAP fault, a certificate it cannot read): the caller
        // reports them. Anything else escaping would be a fault.
    }
    try {
        (void)answerVersion(bytes);
        (void)readVerifiedAnswer(bytes, trustedV4(), k2026, eetInterfaceV4());
    } catch (const Error&) {
    }
    return 0;
}
